/*
 * Reads and writes the register's SQLite file directly, bypassing the program's record rules.
 * write lets the program's Table create the current layout, then inserts rows over a separate
 * connection. writePreviousLayout builds the older table by hand. Every function opens a
 * connection of its own. Empty strings are stored as NULL and dates as ISO text, and read turns
 * both back the same way.
 */
#include "support/RegisterFiles.h"

#include "core/register/SiteSchema.h"

#include <QDir>
#include <QTest>

#include <functional>
#include <sqlite3.h>
#include <stdexcept>

namespace {

// Owns one connection, closed on destruction. Failures to open or to run SQL throw
// std::runtime_error.
class Db
{
public:
    explicit Db(const QString &dir)
    {
        const QByteArray path = QDir(dir).filePath(SiteSchema::FileName).toUtf8();
        if (sqlite3_open(path.constData(), &m_db) != SQLITE_OK)
            throw std::runtime_error("cannot open test register");
    }
    ~Db() { sqlite3_close(m_db); }
    void exec(const char *sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            // The message is copied before sqlite3_free releases it.
            const std::string message = error ? error : "sqlite error";
            sqlite3_free(error);
            throw std::runtime_error(message);
        }
    }
    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
};

void bindText(sqlite3_stmt *statement, int position, const QString &text)
{
    // Empty text becomes NULL, which columnText reads back as an empty QString.
    if (text.isEmpty()) {
        sqlite3_bind_null(statement, position);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `utf8` dies when this
    // function returns.
    sqlite3_bind_text(statement, position, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void bindDate(sqlite3_stmt *statement, int position, const QDate &date)
{
    // An invalid date binds NULL; a valid one binds "yyyy-MM-dd" text, which read parses with the
    // same format.
    bindText(statement, position, date.isValid() ? date.toString(Qt::ISODate) : QString());
}

QString columnText(sqlite3_stmt *statement, int column)
{
    // sqlite3_column_text gives null for a NULL value, which becomes an empty QString.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return text ? QString::fromUtf8(text) : QString();
}

// Inserts every row in one transaction. Both layouts start with Name, URL, Added and LastFound
// at positions 1 to 4; `bindRest` binds the positions after those.
void insertRows(Db &db, const char *sql, const QList<SiteRow> &rows,
    const std::function<void(sqlite3_stmt *, const SiteRow &)> &bindRest)
{
    db.exec("BEGIN");
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db.handle(), sql, -1, &insert, nullptr);
    for (const SiteRow &row : rows) {
        // Resets the statement so it can run again. Bindings persist, but every position is bound
        // anew for each row.
        sqlite3_reset(insert);
        bindText(insert, 1, row.name);
        bindText(insert, 2, row.url);
        bindDate(insert, 3, row.added);
        bindDate(insert, 4, row.lastFound);
        bindRest(insert, row);
        // An insert that succeeds returns SQLITE_DONE; anything else throws with SQLite's message.
        if (sqlite3_step(insert) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db.handle()));
    }
    sqlite3_finalize(insert);
    db.exec("COMMIT");
}

} // namespace

void RegisterFiles::write(const QString &dir, const QList<SiteRow> &rows)
{
    {
        // The Table lives in this inner scope only, so it is gone before Db opens its own
        // connection.
        Table table(SiteSchema::TableName, SiteSchema::fields(), KeyIndex{SiteSchema::IndexName, SiteSchema::Name});
        table.setDatabaseFile(QDir(dir).filePath(SiteSchema::FileName));
        table.connectDatabase();
        // An existing table is kept, so its rows stay and the new ones are added.
        if (!table.exists())
            table.create();
    }
    Db db(dir);
    insertRows(db,
        "INSERT INTO LinkCheck (Name, URL, Added, LastFound, ShortCheck, LongCheck, ImageIndex, Notes) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        rows, [](sqlite3_stmt *insert, const SiteRow &row) {
            // Positions 5 to 8 follow the current layout's column order in the INSERT.
            bindText(insert, 5, row.shortCheck);
            bindText(insert, 6, row.longCheck);
            sqlite3_bind_int(insert, 7, row.imageIndex);
            bindText(insert, 8, row.notes);
        });
}

QList<SiteRow> RegisterFiles::read(const QString &dir)
{
    Db db(dir);
    sqlite3_stmt *select = nullptr;
    // COLLATE NOCASE orders names without regard to case, so "alpha" comes before "Beta".
    sqlite3_prepare_v2(db.handle(),
        "SELECT Name, URL, Added, LastFound, ShortCheck, LongCheck, ImageIndex, Notes FROM LinkCheck "
        "ORDER BY Name COLLATE NOCASE",
        -1, &select, nullptr);
    QList<SiteRow> rows;
    while (sqlite3_step(select) == SQLITE_ROW) {
        SiteRow row;
        row.name = columnText(select, 0);
        row.url = columnText(select, 1);
        row.added = QDate::fromString(columnText(select, 2), Qt::ISODate);
        row.lastFound = QDate::fromString(columnText(select, 3), Qt::ISODate);
        row.shortCheck = columnText(select, 4);
        row.longCheck = columnText(select, 5);
        // sqlite3_column_int gives 0 for NULL, the same as SiteRow's default.
        row.imageIndex = sqlite3_column_int(select, 6);
        row.notes = columnText(select, 7);
        rows << row;
    }
    sqlite3_finalize(select);
    return rows;
}

void RegisterFiles::writePreviousLayout(const QString &dir, const QList<SiteRow> &rows, const QString &phone)
{
    Db db(dir);
    // Created by hand, without Table. There is no ImageIndex or Notes column, so those fields of
    // `rows` are dropped.
    db.exec("CREATE TABLE LinkCheck (Name VARCHAR(32), URL VARCHAR(200), Added DATE, LastFound DATE, "
            "ContactName VARCHAR(32), Contactemail VARCHAR(64), ContactPhone VARCHAR(15), ContactCompany VARCHAR(32), "
            "ShortCheck VARCHAR(64), LongCheck TEXT)");
    // The index is unique without regard to case, so two names differing only in case make
    // insertRows throw.
    db.exec("CREATE UNIQUE INDEX Nameidx ON LinkCheck (Name COLLATE NOCASE)");
    insertRows(db,
        "INSERT INTO LinkCheck (Name, URL, Added, LastFound, ContactName, Contactemail, ContactPhone, "
        "ContactCompany, ShortCheck, LongCheck) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
        rows, [&phone](sqlite3_stmt *insert, const SiteRow &row) {
            bindText(insert, 5, row.name + QStringLiteral(" contact"));
            bindText(insert, 6, QStringLiteral("webmaster@") + row.url.section(QLatin1Char('/'), 0, 0));
            // Every row gets the same phone.
            bindText(insert, 7, phone);
            bindText(insert, 8, row.name + QStringLiteral(" Ltd"));
            bindText(insert, 9, row.shortCheck);
            bindText(insert, 10, row.longCheck);
        });
}

QStringList RegisterFiles::columns(const QString &dir)
{
    Db db(dir);
    sqlite3_stmt *info = nullptr;
    sqlite3_prepare_v2(db.handle(), "SELECT name FROM pragma_table_info('LinkCheck')", -1, &info, nullptr);
    QStringList names;
    while (sqlite3_step(info) == SQLITE_ROW)
        names << columnText(info, 0);
    sqlite3_finalize(info);
    return names;
}

void RegisterFiles::exec(const QString &dir, const QByteArray &sql)
{
    sqlite3 *db = nullptr;
    const QByteArray path = QDir(dir).filePath(SiteSchema::FileName).toUtf8();
    // QCOMPARE and QVERIFY2 fail the test and return, instead of throwing as Db does.
    QCOMPARE(sqlite3_open(path.constData(), &db), SQLITE_OK);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
    // The message is copied and the connection closed before the check, so a failing check returns
    // with nothing left open.
    const QString message = error ? QString::fromUtf8(error) : QString();
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}
