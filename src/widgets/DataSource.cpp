/*
 * Keeps one editor in step with one field of the table's current record, reaching the editor only
 * through the show and read callbacks. Setting the source or the field reconnects and re-reads.
 * userEdited starts the record's edit and marks a change. handOver writes that change when the
 * table asks for the record to be updated.
 */
#include "widgets/DataSource.h"

#include "platform/Table.h"
#include "widgets/Guarded.h"

FieldLink::FieldLink(QObject *editor, std::function<void(const QString &)> show, std::function<QString()> read) :
    QObject(editor),
    m_show(std::move(show)),
    m_read(std::move(read))
{ }

Table *FieldLink::table() const
{
    return m_source ? m_source->table() : nullptr;
}

void FieldLink::setDataSource(DataSource *source)
{
    m_source = source;
    reconnect();
}

void FieldLink::setFieldName(const QString &name)
{
    m_field = name;
    reconnect();
}

// Old connections are dropped first, so a link never refreshes from a table it no longer follows.
// Without a table the editor is still cleared and made read-only.
void FieldLink::reconnect()
{
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    if (Table *t = table()) {
        m_connections << connect(t, &Table::recordChanged, this, &FieldLink::refresh);
        m_connections << connect(t, &Table::stateChanged, this, [this] { emit editableChanged(canEdit()); });
        m_connections << connect(t, &Table::fieldChanged, this, [this](const QString &name) {
            // Names match without regard to case: a change of "NAME" refreshes a link set to
            // "name".
            if (name.compare(m_field, Qt::CaseInsensitive) == 0)
                refresh();
        });
        m_connections << connect(t, &Table::updateRecordRequested, this, &FieldLink::handOver);
    }
    refresh();
    emit editableChanged(canEdit());
}

bool FieldLink::canEdit() const
{
    const Table *t = table();
    return t && t->isActive() && !m_field.isEmpty();
}

QString FieldLink::fieldText() const
{
    const Table *t = table();
    if (!t || !t->isActive() || m_field.isEmpty())
        return {};
    return t->text(m_field);
}

void FieldLink::refresh()
{
    m_dirty = false;
    m_show(fieldText());
}

void FieldLink::userEdited()
{
    Table *t = table();
    if (!canEdit())
        return;
    if (!t->isEditing()) {
        // Starting the edit may start a new record (an empty table), which reloads every
        // editor: keep what the user just typed.
        const QString typed = m_read();
        if (!runGuarded([t] { t->edit(); })) {
            // runGuarded has already shown the failure. Refreshing puts back the stored value and
            // clears the change mark, so the typed text is not kept as pending.
            refresh();
            return;
        }
        if (m_read() != typed)
            m_show(typed);
    }
    m_dirty = true;
}

void FieldLink::programEdited()
{
    const Table *t = table();
    m_dirty = t && t->isEditing();
}

void FieldLink::handOver()
{
    Table *t = table();
    if (!m_dirty || !t || !t->isEditing())
        return;
    m_dirty = false;
    t->setText(m_field, m_read());
}
