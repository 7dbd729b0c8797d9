#pragma once

#include "platform/Table.h"

#include <QObject>
#include <QPointer>

#include <functional>

class Table;

// Binds editors to the current record of a table. Typing into a bound editor puts the record
// into edit state (automatic edit).
class DataSource : public QObject
{
    Q_OBJECT

public:
    explicit DataSource(Table *table, QObject *parent = nullptr) : QObject(parent), m_table(table) { }
    Table *table() const { return m_table; }

private:
    QPointer<Table> m_table;
};

// The shared half of every data-aware editor: follows one field of the current record, shows
// it through `show`, and hands the editor's text (read through `read`) to the record when a
// post is coming or the editor loses the focus.
class FieldLink : public QObject
{
    Q_OBJECT

public:
    FieldLink(QObject *editor, std::function<void(const QString &)> show, std::function<QString()> read);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_source; }
    void setFieldName(const QString &name);
    QString fieldName() const { return m_field; }

    // The user changed the editor's text: start editing the record and remember the change.
    void userEdited();
    // The program put new text in the editor; while the record is edited it is what the next
    // post stores.
    void programEdited();
    // Writes a remembered change into the field.
    void handOver();
    bool canEdit() const;
    bool isDirty() const { return m_dirty; }
    // The field's value as text, or empty when unbound.
    QString fieldText() const;
    // Re-reads the field into the editor, dropping any remembered change.
    void refresh();

signals:
    void editableChanged(bool editable);

private:
    Table *table() const;
    void reconnect();

    std::function<void(const QString &)> m_show;
    std::function<QString()> m_read;
    QPointer<DataSource> m_source;
    QString m_field;
    bool m_dirty = false;
    QList<QMetaObject::Connection> m_connections;
};
