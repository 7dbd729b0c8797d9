#pragma once

#include <QLineEdit>

class DataSource;
class FieldLink;

// A one-line editor of one field of the current record.
class DbLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit DbLineEdit(QWidget *parent = nullptr);

    void setDataSource(DataSource *source);
    void setFieldName(const QString &name);
    // Shows `text` as if typed: while the record is edited, the next post stores it.
    void setEditorText(const QString &text);
    FieldLink *link() const { return m_link; }

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void updateLimits();

    FieldLink *m_link;
};
