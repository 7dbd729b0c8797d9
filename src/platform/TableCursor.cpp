#include "platform/Table.h"
#include "platform/TableStatement.h"

#include <sqlite3.h>

// The cursor: opening and closing, the walk in key order, key and row searches, and the reads of
// many records at once that leave the current record where it is.

// --- opening -------------------------------------------------------------------------------

void Table::open()
{
    requireConnected();
    if (isActive())
        return;
    finalizeStatements();
    readStoredFields();
    if (!m_fieldStored.at(m_keyField))
        throw PlatformError(QStringLiteral("Table '%1' has no field '%2'").arg(m_tableName, m_key.field));
    m_state = State::Browse;
    try {
        startWalk();
    } catch (...) {
        m_state = State::Inactive;
        throw;
    }
    emit stateChanged();
    emit recordChanged();
}

void Table::close()
{
    if (!isActive())
        return;
    resetStatements();
    if (m_inTransaction) {
        // A transaction left open is abandoned: none of its changes is kept.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_inTransaction = false;
    }
    m_state = State::Inactive;
    m_modified = false;
    // Captions belong to the open table: the next opening shows every field under its name.
    m_labels.clear();
    clearRecord();
    m_eof = true;
    emit stateChanged();
    emit recordChanged();
}

// --- positioning ---------------------------------------------------------------------------

void Table::clearRecord()
{
    m_values = QList<QVariant>(m_fields.size());
    m_changed = QList<bool>(m_fields.size(), false);
    m_rowid = -1;
}

// Makes the statement's next row the current record. Without a row (or on an error) the current
// record stays as it was.
bool Table::loadFrom(Statement &statement)
{
    if (!statement.step())
        return false;
    m_rowid = statement.int64(0);
    for (int i = 0; i < m_fields.size(); ++i)
        m_values[i] = statement.column(i + 1, m_fields.at(i).type);
    return true;
}

void Table::settle()
{
    if (!isEditing())
        return;
    emit updateRecordRequested();
    if (m_modified)
        post();
    else
        cancel();
}

void Table::startWalk()
{
    Statement &walk = statement(m_walk, [this] {
        return QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 COLLATE NOCASE, rowid")
            .arg(columnList(), quoted(m_tableName), quoted(m_key.field));
    });
    m_walking = loadFrom(walk);
    m_eof = !m_walking;
    if (!m_walking)
        clearRecord();
}

void Table::first()
{
    requireActive();
    settle();
    startWalk();
    emit recordChanged();
}

// After a write or a key search the walk has lost its place: find the record that follows the
// current one in key order with an index seek instead of restarting from the top.
void Table::seekAfterCurrent()
{
    const QVariant key = m_values.at(m_keyField);
    Statement *seek = nullptr;
    if (key.isNull()) {
        seek = &statement(m_seekNextFromNull, [this] {
            return QStringLiteral("SELECT %1 FROM %2 WHERE (%3 IS NULL AND rowid > ?1) OR %3 IS NOT NULL "
                                  "ORDER BY %3 COLLATE NOCASE, rowid LIMIT 1")
                .arg(columnList(), quoted(m_tableName), quoted(m_key.field));
        });
        seek->bind(1, m_rowid);
    } else {
        seek = &statement(m_seekNext, [this] {
            return QStringLiteral(
                "SELECT %1 FROM %2 WHERE %3 COLLATE NOCASE > ?1 OR (%3 COLLATE NOCASE = ?1 AND rowid > ?2) "
                "ORDER BY %3 COLLATE NOCASE, rowid LIMIT 1")
                .arg(columnList(), quoted(m_tableName), quoted(m_key.field));
        });
        seek->bind(1, key);
        seek->bind(2, m_rowid);
    }
    if (!loadFrom(*seek))
        m_eof = true;
    seek->reset();
}

void Table::next()
{
    requireActive();
    settle();
    if (m_rowid < 0) {
        m_eof = true;
        return;
    }
    if (m_walking) {
        if (!loadFrom(*m_walk)) {
            m_eof = true;
            m_walking = false;
            m_walk->reset();
            return;
        }
    } else {
        seekAfterCurrent();
        if (m_eof)
            return;
    }
    m_eof = false;
    emit recordChanged();
}

int Table::recordCount() const
{
    if (!isActive())
        return 0;
    auto *self = const_cast<Table *>(this);
    Statement &count = self->statement(
        self->m_count, [this] { return QStringLiteral("SELECT count(*) FROM %1").arg(quoted(m_tableName)); });
    count.step();
    const int result = int(count.int64(0));
    count.reset();
    return result;
}

bool Table::findKey(const QString &key)
{
    requireActive();
    settle();
    Statement &find = statement(m_find, [this] {
        return QStringLiteral("SELECT %1 FROM %2 WHERE %3 COLLATE NOCASE = ?1")
            .arg(columnList(), quoted(m_tableName), quoted(m_key.field));
    });
    find.bind(1, key);
    return moveToFound(find);
}

// The record a search found becomes the current one; none found leaves the current one as it was.
bool Table::moveToFound(Statement &find)
{
    const bool found = loadFrom(find);
    find.reset();
    if (!found)
        return false;
    // The walk has lost its place; a walk statement left pending would keep reading an old
    // snapshot of the file and hold back the write-ahead log.
    if (m_walking)
        m_walk->reset();
    m_walking = false;
    m_eof = false;
    emit recordChanged();
    return true;
}

bool Table::findRow(qint64 rowId)
{
    requireActive();
    settle();
    Statement &find = findRowStatement();
    find.bind(1, rowId);
    return moveToFound(find);
}

namespace {
// The key index compares with SQLite's NOCASE collation, which folds the ASCII letters only;
// matching keys outside SQLite must fold the same way to find what findKey finds.
QString foldedKey(const QString &key)
{
    QString folded = key;
    for (QChar &c : folded) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return folded;
}
} // namespace

QList<QVariant> Table::fieldValues(const QString &field, QList<qint64> *rowIds) const
{
    requireActive();
    const int index = fieldIndex(field);
    if (!m_fieldStored.value(index, false))
        throw PlatformError(QStringLiteral("%1: Field '%2' not found").arg(m_tableName, m_fields.at(index).name));
    Statement read(m_db,
        QStringLiteral("SELECT %1, rowid FROM %2 ORDER BY %3 COLLATE NOCASE, rowid")
            .arg(quoted(m_fields.at(index).name), quoted(m_tableName), quoted(m_key.field)));
    QList<QVariant> values;
    if (rowIds)
        rowIds->clear();
    while (read.step()) {
        values << read.column(0, m_fields.at(index).type);
        if (rowIds)
            rowIds->append(read.int64(1));
    }
    return values;
}

QHash<QString, QVariant> Table::lookupValues(const QStringList &keys, const QString &field) const
{
    requireActive();
    const int index = fieldIndex(field);
    if (!m_fieldStored.value(index, false))
        throw PlatformError(QStringLiteral("%1: Field '%2' not found").arg(m_tableName, m_fields.at(index).name));
    Statement read(m_db,
        QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 IS NOT NULL")
            .arg(quoted(m_key.field), quoted(m_fields.at(index).name), quoted(m_tableName)));
    QHash<QString, QVariant> byKey;
    while (read.step())
        byKey.insert(foldedKey(read.column(0, FieldType::String).toString()), read.column(1, m_fields.at(index).type));
    QHash<QString, QVariant> result;
    result.reserve(keys.size());
    for (const QString &key : keys) {
        const auto found = byKey.constFind(foldedKey(key));
        if (found != byKey.constEnd())
            result.insert(key, found.value());
    }
    return result;
}

void Table::readRecords(const QStringList &fields, const std::function<bool(const QList<QVariant> &)> &visit) const
{
    readRecordsWithRowIds(fields, [&visit](qint64, const QList<QVariant> &values) { return visit(values); });
}

// The columns that read these fields, in their order; a field the file does not store reads as NULL.
// `indexes` receives each field's index.
QStringList Table::selectedColumns(const QStringList &fields, QList<int> &indexes) const
{
    QStringList columns;
    for (const QString &field : fields) {
        const int index = fieldIndex(field);
        indexes << index;
        columns << (m_fieldStored.value(index, false) ? quoted(m_fields.at(index).name) : QStringLiteral("NULL"));
    }
    return columns;
}

void Table::readRecordsWithRowIds(
    const QStringList &fields, const std::function<bool(qint64, const QList<QVariant> &)> &visit) const
{
    requireActive();
    QList<int> indexes;
    QStringList columns = selectedColumns(fields, indexes);
    // The row id comes last, after the fields asked for.
    columns << QStringLiteral("rowid");
    Statement read(m_db,
        QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 COLLATE NOCASE, rowid")
            .arg(columns.join(QLatin1String(", ")), quoted(m_tableName), quoted(m_key.field)));
    QList<QVariant> values(indexes.size());
    while (read.step()) {
        for (int i = 0; i < indexes.size(); ++i)
            values[i] = read.column(i, m_fields.at(indexes.at(i)).type);
        if (!visit(read.int64(int(indexes.size())), values))
            return;
    }
}

void Table::readRecordsByRowIds(const QList<qint64> &rowIds, const QStringList &fields,
    const std::function<bool(qint64, const QList<QVariant> &)> &visit) const
{
    requireActive();
    QList<int> indexes;
    QStringList columns = selectedColumns(fields, indexes);
    if (columns.isEmpty())
        columns << QStringLiteral("NULL");
    Statement read(m_db,
        QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1").arg(columns.join(QLatin1String(", ")), quoted(m_tableName)));
    QList<QVariant> values(indexes.size());
    for (const qint64 rowId : rowIds) {
        read.bind(1, rowId);
        const bool found = read.step();
        if (found) {
            for (int i = 0; i < indexes.size(); ++i)
                values[i] = read.column(i, m_fields.at(indexes.at(i)).type);
        }
        read.reset();
        if (found && !visit(rowId, values))
            return;
    }
}
