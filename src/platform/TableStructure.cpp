/*
 * Turns the field list into SQL and keeps the stored table in step with it. createSql() and
 * indexSql() build the DDL that both create() and restructure() run inside a savepoint, so a
 * failing step rolls back every change before it. restructure() copies the columns that the old
 * and new layouts share into a scratch table, drops the original, renames the scratch table and
 * builds the index again. repair() reindexes and checks integrity, optimise() vacuums the file,
 * and setExclusive() opens or commits an exclusive transaction around other work.
 */
#include "platform/Table.h"
#include "platform/TableStatement.h"

#include <QDir>

#include <sqlite3.h>

// The table's structure: creating it, rewriting it into a new layout, repairing and compacting
// the file, and holding it exclusively while that is done.

namespace {

// Maps the field type to its column type, so a String field of size 30 gives VARCHAR(30). A value
// outside the switch falls back to TEXT.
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

// Used for DEFAULT clauses, where DDL takes no bound parameters. Int and LongLong are written
// bare. Everything else becomes quoted text with each apostrophe doubled, so O'Brien becomes
// 'O''Brien' and a bool true becomes 'true'.
QString sqlLiteral(const QVariant &value)
{
    if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong)
        return QString::number(value.toLongLong());
    QString text = value.toString();
    text.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

} // namespace

// Takes the name as a parameter so that restructure() can build a scratch copy with the same
// columns. A required String field of size 20 gives its quoted name, then VARCHAR(20) NOT NULL. A
// DEFAULT clause is added only when the default value is not null.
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

// NOCASE makes the unique index treat "abc" and "ABC" as the same key, so inserting the second one
// fails.
QString Table::indexSql() const
{
    return QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3 COLLATE NOCASE)")
        .arg(quoted(m_key.name), quoted(m_tableName), quoted(m_key.field));
}

bool Table::exists() const
{
    requireConnected();
    Statement probe(
        m_db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"));
    probe.bind(1, m_tableName);
    return probe.step();
}

void Table::create()
{
    requireClosed("create");
    // The savepoint makes the table and its index appear together or not at all. ROLLBACK TO
    // leaves the savepoint open, so the RELEASE that follows is needed to close it before the
    // error goes on.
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
        throw PlatformError(
            QStringLiteral("Table '%1' does not exist in \"%2\"").arg(m_tableName, QDir::toNativeSeparators(m_file)));
    m_fieldStored.clear();
    for (const FieldDef &field : m_fields)
        m_fieldStored << m_storedFields.contains(field.name, Qt::CaseInsensitive);
}

// Only columns present in both layouts are copied. New columns take their default or NULL, and
// dropped ones lose their data. Any failing step, such as a new NOT NULL column with no default
// while rows exist, is rolled back, leaving the table as it was.
void Table::restructure()
{
    requireClosed("restructure");
    readStoredFields();
    QStringList kept;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fieldStored.at(i))
            kept << quoted(m_fields.at(i).name);
    }
    // For "Customers" this gives "Customers_restructure". A leftover table of that name is dropped
    // first.
    const QString scratch = m_tableName + QLatin1String("_restructure");
    exec(QStringLiteral("SAVEPOINT restructure"));
    try {
        exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoted(scratch)));
        exec(createSql(scratch));
        exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
                 .arg(quoted(scratch), kept.join(QLatin1String(", ")), quoted(m_tableName)));
        exec(QStringLiteral("DROP TABLE %1").arg(quoted(m_tableName)));
        exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoted(scratch), quoted(m_tableName)));
        // Dropping the original removed its index, and the scratch table was created without one,
        // so the index is built again on the renamed table.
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
    // integrity_check yields the single row "ok" when the file is sound. Otherwise it yields one
    // row per problem, and only the first of these is reported.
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
    // The exclusive state holds an open transaction, and SQLite refuses to VACUUM inside a
    // transaction.
    if (m_exclusive)
        throw PlatformError(QStringLiteral("Cannot optimise the table '%1' while it is exclusive").arg(m_tableName));
    // VACUUM fails while other statements are still active, so the kept statements are finalized
    // first.
    finalizeStatements();
    exec(QStringLiteral("VACUUM"));
}

void Table::emptyTable()
{
    requireClosed("empty");
    // With no WHERE clause every row is removed, while the columns and the index stay.
    exec(QStringLiteral("DELETE FROM %1").arg(quoted(m_tableName)));
}

void Table::setExclusive(bool exclusive)
{
    requireConnected();
    // Asking for the state already held does nothing, so nested BEGIN or stray COMMIT statements
    // are never sent.
    if (exclusive == m_exclusive)
        return;
    if (exclusive) {
        if (sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(QStringLiteral("Cannot use the table '%1' exclusively").arg(m_tableName));
        m_exclusive = true;
        return;
    }
    // The flag is cleared before the commit, so that after a failed commit and its rollback the
    // table no longer counts as exclusive.
    m_exclusive = false;
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw PlatformError(QStringLiteral("Cannot write the changes to the table '%1': %2").arg(m_tableName, message));
    }
}
