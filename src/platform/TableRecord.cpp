/*
 * Keeps the current record's values and runs its edit cycle. setValue turns each input into its
 * stored form and marks the field as changed. edit and insert save the record so that cancel can
 * restore it, and post checks required fields, runs the events and writes through writeRecord.
 * remove deletes the record and moves to a neighbour in key order. The state lives in m_values,
 * m_saved, m_changed and m_state: edit or insert must come before any set, and post or cancel
 * returns the table to Browse.
 */
#include "platform/Table.h"
#include "platform/TableStatement.h"

#include <sqlite3.h>

// Record editing: the fields of the current record, and edit, insert, post, cancel and delete.

namespace {

// Keeps the first `size` characters. A character is a code point: one outside the BMP (an emoji)
// counts once, though it takes two UTF-16 units, and is never cut in half.
QString cut(const QString &text, int size)
{
    // A size of zero or less means no limit. Text no longer than size in UTF-16 units can hold no
    // more than size code points, so it is returned as it is.
    if (size <= 0 || text.size() <= size)
        return text;
    qsizetype end = 0;
    // Each step keeps one code point. With "a😀b" and size 2, end goes to 1 and then to 3, giving
    // "a😀".
    for (int kept = 0; kept < size && end < text.size(); ++kept) {
        // A high surrogate with no low surrogate after it counts as one character of its own.
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

// Gives the form a value is stored and compared in: null for null or empty text, String text cut
// to its size, an int for Integer, ISO text for Date. Text that cannot be read as the field's type
// throws PlatformError.
QVariant normalised(const FieldDef &field, const QVariant &value)
{
    if (value.isNull())
        return {};
    switch (field.type) {
    case FieldType::String: {
        const QString text = cut(value.toString(), field.size);
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case FieldType::Memo: {
        const QString text = value.toString();
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case FieldType::Integer: {
        // Text is trimmed and then read strictly: " 12 " gives 12 and "12a" throws. Values that
        // are not text go through toInt, which gives 0 when they do not convert.
        if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString().trimmed();
            if (text.isEmpty())
                return {};
            bool ok = false;
            const int number = text.toInt(&ok);
            if (!ok)
                throw PlatformError(
                    QStringLiteral("'%1' is not a valid integer value for field '%2'").arg(text, field.name));
            return QVariant(number);
        }
        return QVariant(value.toInt());
    }
    case FieldType::Date: {
        // The blank-text check must come before the validity check, so that empty text stores null
        // instead of raising an error. A QDateTime keeps only its date, and every date is stored
        // as "YYYY-MM-DD" text.
        QDate date = value.typeId() == QMetaType::QDate ? value.toDate()
                                                        : QDate::fromString(value.toString().trimmed(), Qt::ISODate);
        if (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())
            return {};
        if (value.typeId() == QMetaType::QDateTime)
            date = value.toDateTime().date();
        if (!date.isValid())
            throw PlatformError(
                QStringLiteral("'%1' is not a valid date for field '%2'").arg(value.toString(), field.name));
        return QVariant(date.toString(Qt::ISODate));
    }
    }
    return value;
}

} // namespace

// --- fields --------------------------------------------------------------------------------

QVariant Table::value(const QString &name) const
{
    return m_values.at(fieldIndex(name));
}

QVariant Table::oldValue(const QString &name) const
{
    const int index = fieldIndex(name);
    // A new record has no stored values yet. During an edit, m_saved holds the record as it was
    // loaded.
    if (m_state == State::Insert)
        return {};
    if (m_state == State::Edit)
        return m_saved.at(index);
    return m_values.at(index);
}

QString Table::text(const QString &name) const
{
    return value(name).toString();
}

int Table::integer(const QString &name) const
{
    return value(name).toInt();
}

QDate Table::date(const QString &name) const
{
    return QDate::fromString(value(name).toString(), Qt::ISODate);
}

void Table::setValue(const QString &name, const QVariant &value)
{
    const int index = fieldIndex(name);
    if (!isEditing())
        throw PlatformError(QStringLiteral("The table '%1' is not in edit or insert mode").arg(m_tableName));
    if (!m_fieldStored.value(index, false))
        throw PlatformError(QStringLiteral("%1: Field '%2' not found").arg(m_tableName, m_fields.at(index).name));
    const QVariant stored = normalised(m_fields.at(index), value);
    // A set that leaves the value unchanged, in both value and nullness, marks nothing and emits
    // nothing, so the next post does not write that field.
    if (stored == m_values.at(index) && stored.isNull() == m_values.at(index).isNull())
        return;
    m_values[index] = stored;
    m_changed[index] = true;
    m_modified = true;
    emit fieldChanged(m_fields.at(index).name);
}

void Table::setText(const QString &name, const QString &text)
{
    setValue(name, QVariant(text));
}

void Table::setInteger(const QString &name, int value)
{
    setValue(name, QVariant(value));
}

void Table::setDate(const QString &name, const QDate &date)
{
    setValue(name, date.isValid() ? QVariant(date) : QVariant());
}

// --- changes -------------------------------------------------------------------------------

void Table::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void Table::edit()
{
    requireActive();
    if (isEditing())
        return;
    // With no current record there is nothing to edit, so a new record is started instead.
    if (m_rowid < 0) {
        insert();
        return;
    }
    if (beforeEdit)
        beforeEdit();
    // This snapshot is what cancel restores.
    m_saved = m_values;
    m_savedRowid = m_rowid;
    m_modified = false;
    m_changed.fill(false);
    setState(State::Edit);
}

void Table::insert()
{
    requireActive();
    settle();
    if (beforeInsert)
        beforeInsert();
    // The record being left is saved, so that cancel returns to it. Defaults go through normalised
    // but are not marked as changed, because an insert writes every stored field anyway.
    m_saved = m_values;
    m_savedRowid = m_rowid;
    clearRecord();
    for (int i = 0; i < m_fields.size(); ++i) {
        if (!m_fields.at(i).defaultValue.isNull())
            m_values[i] = normalised(m_fields.at(i), m_fields.at(i).defaultValue);
    }
    m_modified = false;
    // The walk no longer sits on the current record, so a later next() has to seek.
    m_walking = false;
    m_state = State::Insert;
    emit stateChanged();
    emit recordChanged();
}

void Table::cancel()
{
    if (!isEditing())
        return;
    m_values = m_saved;
    m_rowid = m_savedRowid;
    m_modified = false;
    m_changed.fill(false);
    m_state = State::Browse;
    emit stateChanged();
    emit recordChanged();
}

// A new record is written whole. An edited record writes only the fields that were set to another
// value: a field nobody changed keeps its stored bytes and type exactly (text that is not valid
// UTF-8, or a BLOB, that another program wrote), and an unchanged record is not written at all.
void Table::writeRecord()
{
    const bool inserting = m_state == State::Insert;
    QList<int> written;
    for (int i = 0; i < m_fields.size(); ++i) {
        // Fields that the stored table lacks are never written, even on insert.
        if (m_fieldStored.at(i) && (inserting || m_changed.at(i)))
            written << i;
    }
    // An edit that changed nothing leaves the file alone, and post still returns to Browse.
    if (!inserting && written.isEmpty())
        return;
    // A walk in progress would see the write half-way: it is restarted by seeking instead.
    resetStatements();
    Statement *write = nullptr;
    // Every insert writes the same fields (all that are stored), and an update the fields it
    // changed: the statements are prepared once per set of fields and kept.
    if (inserting) {
        // Every insert writes the same list of fields, so the text built on the first insert
        // serves all later ones.
        write = &statement(m_insert, [this, &written] {
            QStringList names;
            QStringList marks;
            for (int i = 0; i < written.size(); ++i) {
                names << quoted(m_fields.at(written.at(i)).name);
                marks << QStringLiteral("?%1").arg(i + 1);
            }
            return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(quoted(m_tableName), names.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
        });
    } else {
        // One statement is kept per list of changed fields. For fields {2, 5} the text is like
        // UPDATE t SET "b" = ?1, "e" = ?2 WHERE rowid = ?3.
        write = &statement(m_updates[written], [this, &written] {
            QStringList assignments;
            for (int i = 0; i < written.size(); ++i)
                assignments << QStringLiteral("%1 = ?%2").arg(quoted(m_fields.at(written.at(i)).name)).arg(i + 1);
            return QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                .arg(quoted(m_tableName), assignments.join(QLatin1String(", ")))
                .arg(written.size() + 1);
        });
        // The row id takes the last parameter, after the written values in positions 1 to n.
        write->bind(int(written.size()) + 1, m_rowid);
    }
    int position = 1;
    for (const int field : std::as_const(written))
        write->bind(position++, m_values.at(field));
    try {
        write->step();
    } catch (const PlatformError &error) {
        // A unique-index violation can only come from the key index, so it is reported with the
        // duplicate-key message.
        if (write->lastError() == SQLITE_CONSTRAINT_UNIQUE)
            throw PlatformError(m_duplicateKeyFormat.arg(m_key.name, m_tableName));
        throw;
    }
    if (m_state == State::Insert)
        m_rowid = sqlite3_last_insert_rowid(m_db);
    write->reset();
}

void Table::post()
{
    requireActive();
    if (!isEditing())
        return;
    emit updateRecordRequested();
    // This check runs after updateRecordRequested, so text still pending in editors counts. Fields
    // that the file does not store are not checked.
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).required && m_fieldStored.at(i) && m_values.at(i).isNull())
            throw PlatformError(QStringLiteral("Field '%1' must have a value").arg(m_fields.at(i).name));
    }
    if (beforePost)
        beforePost();
    try {
        writeRecord();
    } catch (const PlatformError &error) {
        // A handler can turn the failure into a SilentAbort. Either way the state stays Edit or
        // Insert, so the caller may correct the record and post again.
        ErrorAction action = ErrorAction::Fail;
        if (onPostError)
            onPostError(error, action);
        if (action == ErrorAction::Abort)
            throw SilentAbort();
        throw;
    }
    m_modified = false;
    m_changed.fill(false);
    m_eof = false;
    m_state = State::Browse;
    emit stateChanged();
    emit recordChanged();
    if (afterPost)
        afterPost();
}

void Table::remove()
{
    requireActive();
    // A record that was never posted has nothing stored, so deleting it simply discards it.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    // An unposted edit is dropped, and the stored version of the record is the one deleted.
    if (m_state == State::Edit)
        cancel();
    if (m_rowid < 0)
        throw PlatformError(QStringLiteral("Cannot perform this operation on an empty table '%1'").arg(m_tableName));
    if (beforeDelete)
        beforeDelete();
    resetStatements();
    Statement &remove = statement(
        m_delete, [this] { return QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(quoted(m_tableName)); });
    remove.bind(1, m_rowid);
    remove.step();
    remove.reset();

    // The record after the deleted one takes its place; after the last, the one before it.
    seekAfterCurrent();
    // seekAfterCurrent relies on m_values and m_rowid still holding the deleted record's key and
    // row id. A deleted last record leaves m_eof set, so the search falls back to the record with
    // the highest key.
    if (m_eof) {
        Statement &previous = statement(m_seekPrevious, [this] {
            return QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 COLLATE NOCASE DESC, rowid DESC LIMIT 1")
                .arg(columnList(), quoted(m_tableName), quoted(m_key.field));
        });
        // If the table is now empty, clearRecord sets m_rowid to -1, and the line below then sets
        // eof.
        if (!loadFrom(previous))
            clearRecord();
        previous.reset();
    }
    m_eof = m_rowid < 0;
    emit recordChanged();
    if (afterDelete)
        afterDelete();
}
