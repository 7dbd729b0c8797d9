#include "platform/Table.h"

#include "platform/LockedFiles.h"
#include "platform/TableStatement.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <sqlite3.h>

// The table's connection to its file, the statements it keeps prepared and the SQL text they are
// made of. Structure and repair, the cursor and record editing each have a file of their own
// (TableStructure.cpp, TableCursor.cpp, TableRecord.cpp).

Table::Table(QString tableName, QList<FieldDef> fields, KeyIndex key, QObject *parent) :
    QObject(parent),
    m_tableName(std::move(tableName)),
    m_fields(std::move(fields)),
    m_key(std::move(key))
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
        throw PlatformError(
            QStringLiteral("Cannot open the database file \"%1\": %2").arg(QDir::toNativeSeparators(m_file), reason));
    };
    if (rc != SQLITE_OK)
        refuse(db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc)));
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 3000);
    // Reading the schema first proves the file is a database before anything is written to it.
    // Write-ahead logging with NORMAL sync keeps every committed change when the program is
    // killed, at a fraction of the cost of syncing each post.
    for (const char *sql :
        {"SELECT count(*) FROM sqlite_master", "PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"}) {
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
        throw PlatformError(
            QStringLiteral("Cannot %1 the table '%2' while it is open").arg(QLatin1String(operation), m_tableName));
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

// --- statements ----------------------------------------------------------------------------

Table::Statement &Table::statement(std::unique_ptr<Statement> &slot, const std::function<QString()> &sql)
{
    if (!slot)
        slot = std::make_unique<Statement>(m_db, sql());
    return slot->reset();
}

// A check run positions by row id once per site, and making the column list again each time would
// cost more than the search itself.
Table::Statement &Table::findRowStatement()
{
    return statement(m_findRow,
        [this] { return QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1").arg(columnList(), quoted(m_tableName)); });
}

std::array<std::unique_ptr<Table::Statement> *, 9> Table::statementSlots()
{
    return {&m_walk, &m_seekNext, &m_seekNextFromNull, &m_seekPrevious, &m_find, &m_findRow, &m_insert, &m_delete,
        &m_count};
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
    m_besideStatements.clear();
    m_walking = false;
}

Table::Statement &Table::besideStatement(const QString &sql, const QList<QVariant> &values) const
{
    requireConnected();
    std::unique_ptr<Statement> &slot = m_besideStatements[sql];
    if (!slot)
        slot = std::make_unique<Statement>(m_db, sql);
    slot->reset();
    for (qsizetype i = 0; i < values.size(); ++i)
        slot->bind(int(i) + 1, values.at(i));
    return *slot;
}

void Table::execute(const QString &sql, const QList<QVariant> &values)
{
    Statement &statement = besideStatement(sql, values);
    while (statement.step()) { }
    statement.reset();
}

void Table::select(const QString &sql, const QList<QVariant> &values,
    const std::function<bool(const QList<QVariant> &)> &visit) const
{
    Statement &statement = besideStatement(sql, values);
    // Reset on every way out, so that the statement holds no read lock once the walk is over.
    const auto done = qScopeGuard([&statement] { statement.reset(); });
    while (statement.step()) {
        QList<QVariant> row;
        const int columns = statement.columnCount();
        row.reserve(columns);
        for (int column = 0; column < columns; ++column)
            row << statement.anyValue(column);
        if (!visit(row))
            break;
    }
}

QString Table::quoted(const QString &identifier) const
{
    QString text = identifier;
    text.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString Table::columnList() const
{
    QStringList columns{QStringLiteral("rowid")};
    for (int i = 0; i < m_fields.size(); ++i)
        columns << (m_fieldStored.at(i) ? quoted(m_fields.at(i).name) : QStringLiteral("NULL"));
    return columns.join(QLatin1String(", "));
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
    // Callers nearly always spell the name as the layout does: that is the cheap comparison.
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).name == name)
            return i;
    }
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    throw PlatformError(QStringLiteral("%1: Field '%2' not found").arg(m_tableName, name));
}

// --- transactions --------------------------------------------------------------------------

void Table::beginTransaction()
{
    requireActive();
    if (m_inTransaction || m_exclusive)
        throw PlatformError(QStringLiteral("A transaction on the table '%1' is already under way").arg(m_tableName));
    // A statement still reading (a walk in progress) holds the file as it was when the walk began;
    // once another program has written since, the write lock cannot be had on that old view. The
    // walk finds its place again by seeking.
    resetStatements();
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
    // Some failures of a write (a full disk, an I/O error) make SQLite undo the whole transaction
    // at once: nothing of it is left to commit.
    if (sqlite3_get_autocommit(m_db)) {
        rollbackTransaction();
        throw PlatformError(
            QStringLiteral("Cannot write the changes to the table '%1': they were undone after an error")
                .arg(m_tableName));
    }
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
