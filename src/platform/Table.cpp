#include "platform/Table.h"

#include "platform/LockedFiles.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>

// A prepared statement kept for the life of the open table; values are always bound, never
// spliced into the SQL.
class Table::Statement
{
public:
    Statement(sqlite3 *db, const QString &sql) : m_db(db)
    {
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr) != SQLITE_OK) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            throw PlatformError(message);
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        return *this;
    }

    void bind(int position, const QVariant &value)
    {
        int rc = SQLITE_OK;
        if (value.isNull()) {
            rc = sqlite3_bind_null(m_stmt, position);
        } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong) {
            rc = sqlite3_bind_int64(m_stmt, position, value.toLongLong());
        } else {
            const QByteArray utf8 = value.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, position, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            throw PlatformError(QString::fromUtf8(sqlite3_errmsg(m_db)));
    }

    // True while a row is available; errors are thrown with the database's message.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        m_lastError = sqlite3_extended_errcode(m_db);
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_reset(m_stmt);
        throw PlatformError(message);
    }

    int lastError() const { return m_lastError; }

    qint64 int64(int column) const { return sqlite3_column_int64(m_stmt, column); }

    QVariant column(int column, FieldType type) const
    {
        switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER:
            if (type == FieldType::Integer)
                return QVariant(int(sqlite3_column_int64(m_stmt, column)));
            break;
        default:
            break;
        }
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        const QString value = QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column));
        if (type == FieldType::Integer)
            return QVariant(value.toInt());
        return QVariant(value);
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    int m_lastError = SQLITE_OK;
};

namespace {

QString sqlType(const FieldDef &field)
{
    switch (field.type) {
    case FieldType::String:
        return QStringLiteral("VARCHAR(%1)").arg(field.size);
    case FieldType::Memo:
        return QStringLiteral("TEXT");
    case FieldType::Integer:
        return QStringLiteral("INTEGER");
    case FieldType::Date:
        return QStringLiteral("DATE");
    }
    return QStringLiteral("TEXT");
}

QString sqlLiteral(const QVariant &value)
{
    if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong)
        return QString::number(value.toLongLong());
    QString text = value.toString();
    text.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// Keeps the first `size` characters. A character is a code point: one outside the BMP (an emoji)
// counts once, though it takes two UTF-16 units, and is never cut in half.
QString cut(const QString &text, int size)
{
    if (size <= 0 || text.size() <= size)
        return text;
    qsizetype end = 0;
    for (int kept = 0; kept < size && end < text.size(); ++kept) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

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
        if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString().trimmed();
            if (text.isEmpty())
                return {};
            bool ok = false;
            const int number = text.toInt(&ok);
            if (!ok)
                throw PlatformError(QStringLiteral("'%1' is not a valid integer value for field '%2'").arg(text, field.name));
            return QVariant(number);
        }
        return QVariant(value.toInt());
    }
    case FieldType::Date: {
        QDate date = value.typeId() == QMetaType::QDate ? value.toDate()
                                                        : QDate::fromString(value.toString().trimmed(), Qt::ISODate);
        if (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())
            return {};
        if (value.typeId() == QMetaType::QDateTime)
            date = value.toDateTime().date();
        if (!date.isValid())
            throw PlatformError(QStringLiteral("'%1' is not a valid date for field '%2'").arg(value.toString(), field.name));
        return QVariant(date.toString(Qt::ISODate));
    }
    }
    return value;
}

} // namespace

Table::Table(QString tableName, QList<FieldDef> fields, KeyIndex key, QObject *parent)
    : QObject(parent), m_tableName(std::move(tableName)), m_fields(std::move(fields)), m_key(std::move(key))
{
    m_keyField = fieldIndex(m_key.field);
    clearRecord();
}

Table::~Table()
{
    disconnectDatabase();
}

// --- database ------------------------------------------------------------------------------

void Table::setDatabaseFile(const QString &path)
{
    if (isConnected())
        throw PlatformError(QStringLiteral("Cannot change the database file while it is connected"));
    m_file = path;
}

void Table::connectDatabase()
{
    if (isConnected())
        return;
    const QString absolutePath = QFileInfo(m_file).absoluteFilePath();
    const QByteArray path = absolutePath.toUtf8();
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto refuse = [&](const QString &reason) {
        sqlite3_close_v2(db);
        throw PlatformError(QStringLiteral("Cannot open the database file \"%1\": %2")
                                .arg(QDir::toNativeSeparators(m_file), reason));
    };
    if (rc != SQLITE_OK)
        refuse(db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc)));
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 3000);
    // Reading the schema first proves the file is a database before anything is written to it.
    // Write-ahead logging with NORMAL sync keeps every committed change when the program is
    // killed, at a fraction of the cost of syncing each post.
    for (const char *sql : {"SELECT count(*) FROM sqlite_master", "PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"}) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            refuse(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    m_db = db;
    // From here on SQLite holds locks on the file and its companions, which any other open and
    // close of them in this process would release.
    m_heldFile = absolutePath;
    LockedFiles::add(m_heldFile, {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")});
}

void Table::disconnectDatabase()
{
    if (!m_db)
        return;
    close();
    finalizeStatements();
    if (m_exclusive)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_exclusive = false;
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    LockedFiles::remove(m_heldFile);
    m_heldFile.clear();
}

void Table::requireConnected() const
{
    if (!m_db)
        throw PlatformError(QStringLiteral("The database is not connected"));
}

void Table::requireClosed(const char *operation) const
{
    requireConnected();
    if (isActive())
        throw PlatformError(QStringLiteral("Cannot %1 the table '%2' while it is open").arg(QLatin1String(operation), m_tableName));
}

void Table::requireActive() const
{
    if (!isActive())
        throw PlatformError(QStringLiteral("Cannot perform this operation on a closed table '%1'").arg(m_tableName));
}

void Table::fail(const QString &what) const
{
    throw PlatformError(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(m_db))));
}

void Table::exec(const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(m_db));
        sqlite3_free(error);
        throw PlatformError(message);
    }
}

Table::Statement &Table::statement(std::unique_ptr<Statement> &slot, const QString &sql)
{
    if (!slot)
        slot = std::make_unique<Statement>(m_db, sql);
    return slot->reset();
}

// Its text is made only when it is prepared: a check run positions by row id once per site, and
// making the column list again each time would cost more than the search itself.
Table::Statement &Table::findRowStatement()
{
    if (!m_findRow)
        m_findRow = std::make_unique<Statement>(
            m_db, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1").arg(columnList(), quoted(m_tableName)));
    return m_findRow->reset();
}

std::array<std::unique_ptr<Table::Statement> *, 9> Table::statementSlots()
{
    return {&m_walk, &m_seekNext, &m_seekNextFromNull, &m_seekPrevious, &m_find, &m_findRow, &m_insert, &m_delete, &m_count};
}

void Table::resetStatements()
{
    for (auto *slot : statementSlots()) {
        if (*slot)
            (*slot)->reset();
    }
    for (auto &update : m_updates)
        update.second->reset();
    m_walking = false;
}

void Table::finalizeStatements()
{
    for (auto *slot : statementSlots())
        slot->reset();
    m_updates.clear();
    m_walking = false;
}

// --- structure -----------------------------------------------------------------------------

QString Table::quoted(const QString &identifier) const
{
    QString text = identifier;
    text.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString Table::createSql(const QString &tableName) const
{
    QStringList columns;
    for (const FieldDef &field : m_fields) {
        QString column = quoted(field.name) + QLatin1Char(' ') + sqlType(field);
        if (field.required)
            column += QLatin1String(" NOT NULL");
        if (!field.defaultValue.isNull())
            column += QLatin1String(" DEFAULT ") + sqlLiteral(field.defaultValue);
        columns << column;
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(tableName), columns.join(QLatin1String(", ")));
}

QString Table::indexSql() const
{
    return QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3 COLLATE NOCASE)")
        .arg(quoted(m_key.name), quoted(m_tableName), quoted(m_key.field));
}

bool Table::exists() const
{
    requireConnected();
    Statement probe(m_db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"));
    probe.bind(1, m_tableName);
    return probe.step();
}

void Table::create()
{
    requireClosed("create");
    exec(QStringLiteral("SAVEPOINT create_table"));
    try {
        exec(createSql(m_tableName));
        exec(indexSql());
        exec(QStringLiteral("RELEASE create_table"));
    } catch (...) {
        exec(QStringLiteral("ROLLBACK TO create_table"));
        exec(QStringLiteral("RELEASE create_table"));
        throw;
    }
}

void Table::readStoredFields()
{
    m_storedFields.clear();
    Statement info(m_db, QStringLiteral("SELECT name FROM pragma_table_info(?1)"));
    info.bind(1, m_tableName);
    while (info.step())
        m_storedFields << info.column(0, FieldType::String).toString();
    if (m_storedFields.isEmpty())
        throw PlatformError(QStringLiteral("Table '%1' does not exist in \"%2\"").arg(m_tableName, QDir::toNativeSeparators(m_file)));
    m_fieldStored.clear();
    for (const FieldDef &field : m_fields)
        m_fieldStored << m_storedFields.contains(field.name, Qt::CaseInsensitive);
}

void Table::restructure()
{
    requireClosed("restructure");
    readStoredFields();
    QStringList kept;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fieldStored.at(i))
            kept << quoted(m_fields.at(i).name);
    }
    const QString scratch = m_tableName + QLatin1String("_restructure");
    exec(QStringLiteral("SAVEPOINT restructure"));
    try {
        exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoted(scratch)));
        exec(createSql(scratch));
        exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
                 .arg(quoted(scratch), kept.join(QLatin1String(", ")), quoted(m_tableName)));
        exec(QStringLiteral("DROP TABLE %1").arg(quoted(m_tableName)));
        exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoted(scratch), quoted(m_tableName)));
        exec(indexSql());
        exec(QStringLiteral("RELEASE restructure"));
    } catch (const PlatformError &error) {
        exec(QStringLiteral("ROLLBACK TO restructure"));
        exec(QStringLiteral("RELEASE restructure"));
        throw PlatformError(QStringLiteral("Cannot restructure the table '%1': %2").arg(m_tableName, error.message()));
    }
    m_storedFields.clear();
}

void Table::repair()
{
    requireClosed("repair");
    finalizeStatements();
    exec(QStringLiteral("REINDEX %1").arg(quoted(m_tableName)));
    Statement check(m_db, QStringLiteral("PRAGMA integrity_check"));
    QStringList problems;
    while (check.step()) {
        const QString line = check.column(0, FieldType::String).toString();
        if (line != QLatin1String("ok"))
            problems << line;
    }
    if (!problems.isEmpty())
        throw PlatformError(QStringLiteral("The table '%1' is damaged: %2").arg(m_tableName, problems.first()));
}

void Table::optimise()
{
    requireClosed("optimise");
    if (m_exclusive)
        throw PlatformError(QStringLiteral("Cannot optimise the table '%1' while it is exclusive").arg(m_tableName));
    finalizeStatements();
    exec(QStringLiteral("VACUUM"));
}

void Table::emptyTable()
{
    requireClosed("empty");
    exec(QStringLiteral("DELETE FROM %1").arg(quoted(m_tableName)));
}

void Table::setExclusive(bool exclusive)
{
    requireConnected();
    if (exclusive == m_exclusive)
        return;
    if (exclusive) {
        if (sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(QStringLiteral("Cannot use the table '%1' exclusively").arg(m_tableName));
        m_exclusive = true;
        return;
    }
    m_exclusive = false;
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw PlatformError(QStringLiteral("Cannot write the changes to the table '%1': %2").arg(m_tableName, message));
    }
}

// --- opening -------------------------------------------------------------------------------

QString Table::columnList() const
{
    QStringList columns{QStringLiteral("rowid")};
    for (int i = 0; i < m_fields.size(); ++i)
        columns << (m_fieldStored.at(i) ? quoted(m_fields.at(i).name) : QStringLiteral("NULL"));
    return columns.join(QLatin1String(", "));
}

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

QString Table::displayLabel(const QString &name) const
{
    const QString key = m_fields.at(fieldIndex(name)).name;
    return m_labels.value(key, key);
}

void Table::setDisplayLabel(const QString &name, const QString &label)
{
    m_labels.insert(m_fields.at(fieldIndex(name)).name, label);
}

int Table::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    throw PlatformError(QStringLiteral("%1: Field '%2' not found").arg(m_tableName, name));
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
    Statement &walk = statement(m_walk, QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 COLLATE NOCASE, rowid")
                                            .arg(columnList(), quoted(m_tableName), quoted(m_key.field)));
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
        seek = &statement(m_seekNextFromNull,
                          QStringLiteral("SELECT %1 FROM %2 WHERE (%3 IS NULL AND rowid > ?1) OR %3 IS NOT NULL "
                                         "ORDER BY %3 COLLATE NOCASE, rowid LIMIT 1")
                              .arg(columnList(), quoted(m_tableName), quoted(m_key.field)));
        seek->bind(1, m_rowid);
    } else {
        seek = &statement(m_seekNext,
                          QStringLiteral("SELECT %1 FROM %2 WHERE %3 COLLATE NOCASE > ?1 OR (%3 COLLATE NOCASE = ?1 AND rowid > ?2) "
                                         "ORDER BY %3 COLLATE NOCASE, rowid LIMIT 1")
                              .arg(columnList(), quoted(m_tableName), quoted(m_key.field)));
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
    Statement &count = self->statement(self->m_count, QStringLiteral("SELECT count(*) FROM %1").arg(quoted(m_tableName)));
    count.step();
    const int result = int(count.int64(0));
    count.reset();
    return result;
}

bool Table::findKey(const QString &key)
{
    requireActive();
    settle();
    Statement &find = statement(m_find, QStringLiteral("SELECT %1 FROM %2 WHERE %3 COLLATE NOCASE = ?1")
                                            .arg(columnList(), quoted(m_tableName), quoted(m_key.field)));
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

void Table::beginTransaction()
{
    requireActive();
    if (m_inTransaction || m_exclusive)
        throw PlatformError(QStringLiteral("A transaction on the table '%1' is already under way").arg(m_tableName));
    // IMMEDIATE takes the write lock now, so that no other program's write can make the
    // transaction fail half-way.
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(QStringLiteral("Cannot start writing to the table '%1'").arg(m_tableName));
    m_inTransaction = true;
}

void Table::commitTransaction()
{
    if (!m_inTransaction)
        return;
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        rollbackTransaction();
        throw PlatformError(QStringLiteral("Cannot write the changes to the table '%1': %2").arg(m_tableName, message));
    }
    m_inTransaction = false;
}

void Table::rollbackTransaction()
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    resetStatements();
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (isEditing())
        cancel();
    // The record in memory may hold values that were written and are now gone again.
    const qint64 current = m_rowid;
    if (current < 0)
        return;
    Statement &find = findRowStatement();
    find.bind(1, current);
    if (!loadFrom(find))
        clearRecord();
    find.reset();
    emit recordChanged();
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
    Statement read(m_db, QStringLiteral("SELECT %1, rowid FROM %2 ORDER BY %3 COLLATE NOCASE, rowid")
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
    Statement read(m_db, QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 IS NOT NULL")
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

void Table::readRecordsWithRowIds(const QStringList &fields,
                                  const std::function<bool(qint64, const QList<QVariant> &)> &visit) const
{
    requireActive();
    QList<int> indexes;
    QStringList columns;
    for (const QString &field : fields) {
        const int index = fieldIndex(field);
        indexes << index;
        columns << (m_fieldStored.value(index, false) ? quoted(m_fields.at(index).name) : QStringLiteral("NULL"));
    }
    // The row id comes last, after the fields asked for.
    columns << QStringLiteral("rowid");
    Statement read(m_db, QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 COLLATE NOCASE, rowid")
                             .arg(columns.join(QLatin1String(", ")), quoted(m_tableName), quoted(m_key.field)));
    QList<QVariant> values(indexes.size());
    while (read.step()) {
        for (int i = 0; i < indexes.size(); ++i)
            values[i] = read.column(i, m_fields.at(indexes.at(i)).type);
        if (!visit(read.int64(int(indexes.size())), values))
            return;
    }
}

// --- fields --------------------------------------------------------------------------------

QVariant Table::value(const QString &name) const
{
    return m_values.at(fieldIndex(name));
}

QVariant Table::oldValue(const QString &name) const
{
    const int index = fieldIndex(name);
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
    if (m_rowid < 0) {
        insert();
        return;
    }
    if (beforeEdit)
        beforeEdit();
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
    m_saved = m_values;
    m_savedRowid = m_rowid;
    clearRecord();
    for (int i = 0; i < m_fields.size(); ++i) {
        if (!m_fields.at(i).defaultValue.isNull())
            m_values[i] = normalised(m_fields.at(i), m_fields.at(i).defaultValue);
    }
    m_modified = false;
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
        if (m_fieldStored.at(i) && (inserting || m_changed.at(i)))
            written << i;
    }
    if (!inserting && written.isEmpty())
        return;
    // A walk in progress would see the write half-way: it is restarted by seeking instead.
    resetStatements();
    Statement *write = nullptr;
    if (inserting) {
        QStringList names;
        QStringList marks;
        for (int i = 0; i < written.size(); ++i) {
            names << quoted(m_fields.at(written.at(i)).name);
            marks << QStringLiteral("?%1").arg(i + 1);
        }
        write = &statement(m_insert, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                         .arg(quoted(m_tableName), names.join(QLatin1String(", ")), marks.join(QLatin1String(", "))));
    } else {
        QStringList assignments;
        for (int i = 0; i < written.size(); ++i)
            assignments << QStringLiteral("%1 = ?%2").arg(quoted(m_fields.at(written.at(i)).name)).arg(i + 1);
        const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                                .arg(quoted(m_tableName), assignments.join(QLatin1String(", ")))
                                .arg(written.size() + 1);
        write = &statement(m_updates[sql], sql);
        write->bind(int(written.size()) + 1, m_rowid);
    }
    int position = 1;
    for (const int field : std::as_const(written))
        write->bind(position++, m_values.at(field));
    try {
        write->step();
    } catch (const PlatformError &error) {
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
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).required && m_fieldStored.at(i) && m_values.at(i).isNull())
            throw PlatformError(QStringLiteral("Field '%1' must have a value").arg(m_fields.at(i).name));
    }
    if (beforePost)
        beforePost();
    try {
        writeRecord();
    } catch (const PlatformError &error) {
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
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_state == State::Edit)
        cancel();
    if (m_rowid < 0)
        throw PlatformError(QStringLiteral("Cannot perform this operation on an empty table '%1'").arg(m_tableName));
    resetStatements();
    Statement &remove = statement(m_delete, QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(quoted(m_tableName)));
    remove.bind(1, m_rowid);
    remove.step();
    remove.reset();

    // The record after the deleted one takes its place; after the last, the one before it.
    seekAfterCurrent();
    if (m_eof) {
        Statement &previous = statement(m_seekPrevious,
                                        QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 COLLATE NOCASE DESC, rowid DESC LIMIT 1")
                                            .arg(columnList(), quoted(m_tableName), quoted(m_key.field)));
        if (!loadFrom(previous))
            clearRecord();
        previous.reset();
    }
    m_eof = m_rowid < 0;
    emit recordChanged();
    if (afterDelete)
        afterDelete();
}
