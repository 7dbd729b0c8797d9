#pragma once

#include <QWidget>

class DataSource;
class QToolButton;

// A row of buttons that insert, delete, edit, post and cancel the current record of a data
// source. Deleting asks first. Each button is enabled only when its operation makes sense.
class RecordNavigator : public QWidget
{
    Q_OBJECT

public:
    enum class Action { Insert, Delete, Edit, Post, Cancel };

    explicit RecordNavigator(QWidget *parent = nullptr);
    void setDataSource(DataSource *source);
    QToolButton *button(Action action) const;
    // Carries out `action` as a click on its button would (the delete question included).
    void trigger(Action action);

private:
    void updateButtons();

    DataSource *m_source = nullptr;
    QList<QToolButton *> m_buttons;
    QList<QMetaObject::Connection> m_connections;
};
