/*
 * Reads rows from a database through Qt's SQL layer. open() checks the driver and, for SQLite, the
 * file. It then opens a connection under this reader's own name, asks for a read-only session
 * where the driver has a statement for it, and lists tables with quoted references. Last it runs
 * either SELECT * on the chosen table or a caller's statement that refusalOfStatement accepts.
 * readRow() then steps the forward-only query, lets RowWindow skip or stop rows, and turns each
 * value into text with valueText; codeOnly and identifierQuotes serve the statement check and the
 * table quoting.
 */
#include "DatabaseReader.h"

#include "platform/TextCodecs.h"

#include "SourceColumns.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

namespace {

// Shared by all readers so that each reader's connection name differs; the atomic increment keeps
// the numbers distinct even when readers are made on several threads.
QAtomicInteger<quint64> connectionCount;

// The statement with its comments and the text inside quotes blanked out, so that keywords and
// semicolons are looked for only in the statement's own words. Nothing when a quote or comment
// is left open.
std::optional<QString> codeOnly(const QString &statement)
{
    QString code;
    code.reserve(statement.size());
    for (qsizetype i = 0; i < statement.size(); ++i) {
        const QChar c = statement[i];
        const QChar next = i + 1 < statement.size() ? statement[i + 1] : QChar();
        // A line comment runs up to the newline; the loop's step then skips the newline itself,
        // and one space stands for the whole comment so the words on either side stay apart. An
        // unclosed line comment at the very end is allowed.
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            while (i < statement.size() && statement[i] != QLatin1Char('\n'))
                ++i;
            code += QLatin1Char(' ');
            continue;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = statement.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return std::nullopt;
            i = end + 1;
            code += QLatin1Char(' ');
            continue;
        }
        // Single, double and back quotes and square brackets each open a quoted run. For example
        // 'a;b' leaves no semicolon behind, and a column named "into" in quotes is not taken for
        // the keyword.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            qsizetype j = i + 1;
            for (;; ++j) {
                if (j >= statement.size())
                    return std::nullopt;
                if (statement[j] == close) {
                    // A doubled quote stands for itself inside the quotes.
                    if (j + 1 < statement.size() && statement[j + 1] == close && close != QLatin1Char(']')) {
                        ++j;
                        continue;
                    }
                    break;
                }
            }
            // The placeholder keeps a word on each side of the quotes, so SELECT'x'FROM t still
            // splits into separate words.
            code += QStringLiteral(" q ");
            i = j;
            continue;
        }
        code += c;
    }
    return code;
}

bool isMySql(const QString &driver)
{
    return driver == QLatin1String("QMYSQL") || driver == QLatin1String("QMYSQL3")
        || driver == QLatin1String("QMARIADB");
}

struct IdentifierQuotes
{
    QChar open;
    QChar close;
};

// The quotes around an identifier in the SQL of `driverName`. SQLite and PostgreSQL read the
// standard's double quote, MySQL and MariaDB the backquote (a double quote makes a string there).
// Another driver (ODBC reaches many databases) shows its quote in a name it quotes itself; one
// that shows none gets the standard's.
IdentifierQuotes identifierQuotes(const QString &driverName, const QSqlDriver *driver)
{
    const QChar doubleQuote(QLatin1Char('"'));
    if (isMySql(driverName))
        return {QLatin1Char('`'), QLatin1Char('`')};
    if (driverName == QLatin1String("QSQLITE") || driverName == QLatin1String("QPSQL"))
        return {doubleQuote, doubleQuote};
    // The driver is asked to quote a one-letter name. When it answers with three characters around
    // the 'a' (such as [a] or `a`), and the pair is one of the three tested below, that pair is
    // used; anything else falls back to double quotes.
    const QString probe = driver->escapeIdentifier(QStringLiteral("a"), QSqlDriver::TableName);
    if (probe.size() == 3 && probe[1] == QLatin1Char('a')) {
        const QChar open = probe[0];
        const QChar close = probe[2];
        if ((open == close && (open == doubleQuote || open == QLatin1Char('`')))
            || (open == QLatin1Char('[') && close == QLatin1Char(']')))
            return {open, close};
    }
    return {doubleQuote, doubleQuote};
}

QString valueText(const QVariant &value)
{
    // A NULL becomes an empty string, the same text as an empty value.
    if (value.isNull())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime: {
        const QDateTime when = value.toDateTime();
        // A date-time at exactly 00:00:00 loses its time part, so it reads as a plain date; any
        // other time keeps hours, minutes and seconds, without milliseconds or zone.
        return when.time() == QTime(0, 0) ? when.date().toString(Qt::ISODate)
                                          : when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // Bytes the driver hands back undecoded are decoded with the character set TextCodecs::detect
    // guesses for them.
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return TextCodecs::decode(bytes, TextCodecs::detect(bytes));
    }
    default:
        return value.toString();
    }
}

} // namespace

// The name is a fixed prefix followed by the counter's incremented value, so the first reader made
// gets 1.
DatabaseReader::DatabaseReader() : m_connectionName(QStringLiteral("pellwick-import-%1").arg(++connectionCount))
{ }

DatabaseReader::~DatabaseReader()
{
    // Every query and handle of the connection must be gone before it is removed.
    m_query.reset();
    // contains() covers a reader whose open() stopped before addDatabase. database(..., false)
    // fetches the handle without opening it, so that it can be closed before removal.
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

// Builds user@host:port/database, leaving out each part that is unset. For example driver QPSQL,
// user u, host db, port 5432 and database sales give "QPSQL u@db:5432/sales"; port 0 drops
// ":5432".
QString DatabaseReader::describe(const DatabaseConnection &connection)
{
    QString where = connection.database;
    if (!connection.host.isEmpty())
        where = connection.host + (connection.port > 0 ? QStringLiteral(":%1").arg(connection.port) : QString())
            + QLatin1Char('/') + where;
    if (!connection.user.isEmpty())
        where = connection.user + QLatin1Char('@') + where;
    return QStringLiteral("%1 %2").arg(connection.driver, where);
}

// For example a"b with double quotes gives "a""b", and a]b with brackets gives [a]]b].
QString DatabaseReader::quoteIdentifier(const QString &name, QChar open, QChar close)
{
    QString inside = name;
    inside.replace(close, QString(2, close));
    return open + inside + close;
}

QString DatabaseReader::refusalOfStatement(const QString &statement)
{
    const std::optional<QString> code = codeOnly(statement);
    if (!code)
        return QStringLiteral("The statement leaves a quote or comment open.");
    // Trailing semicolons and the space around them are dropped, so "select 1 ;;" still counts as
    // one statement.
    QString words = code->trimmed();
    while (words.endsWith(QLatin1Char(';')))
        words = words.chopped(1).trimmed();
    if (words.isEmpty())
        return QStringLiteral("The statement is empty.");
    // The first word must be exactly SELECT. "selection" and "select_x" are refused because their
    // seventh character continues the word, while "select*" passes.
    if (!words.startsWith(QLatin1String("select"), Qt::CaseInsensitive)
        || (words.size() > 6 && (words[6].isLetterOrNumber() || words[6] == QLatin1Char('_'))))
        return QStringLiteral("Only a SELECT statement can be used to read records.");
    // Quotes and comments are already blanked, so any semicolon left after the trailing ones
    // separates two statements.
    if (words.contains(QLatin1Char(';')))
        return QStringLiteral("Only one statement can be used to read records.");
    // INTO is looked for as a whole word anywhere in the remaining code. An identifier named into
    // inside quotes was blanked and does not count.
    static const QRegularExpression into(QStringLiteral("\\binto\\b"), QRegularExpression::CaseInsensitiveOption);
    if (into.match(words).hasMatch())
        return QStringLiteral("A SELECT ... INTO statement writes a table; only reading is allowed.");
    return {};
}

bool DatabaseReader::open(const SourceOptions &options)
{
    const DatabaseConnection &connection = options.connection;
    // The row window and label are set first, so every failure message below already names the
    // connection.
    m_window = RowWindow(options);
    m_label = describe(connection);
    if (connection.driver.isEmpty() || !QSqlDatabase::isDriverAvailable(connection.driver))
        return fail(FormatError::Kind::MissingTool, m_label,
            QStringLiteral("The database driver %1 is not installed.").arg(connection.driver));

    const bool sqlite = connection.driver == QLatin1String("QSQLITE");
    if (sqlite) {
        // Opening a missing file would create an empty database.
        const QFileInfo file(connection.database);
        if (!file.isFile())
            return fail(FormatError::Kind::CannotOpen, m_label, QStringLiteral("The database file does not exist."));
        // A zero-byte file is refused as Empty rather than handed to the driver.
        if (file.size() == 0)
            return fail(FormatError::Kind::Empty, m_label, QStringLiteral("The database file is empty."));
    }

    // The connection is registered under this reader's name; host, port, user and connect options
    // must be set before open() to take effect.
    QSqlDatabase db = QSqlDatabase::addDatabase(connection.driver, m_connectionName);
    db.setDatabaseName(connection.database);
    if (!connection.host.isEmpty())
        db.setHostName(connection.host);
    if (connection.port > 0)
        db.setPort(connection.port);
    if (!connection.user.isEmpty())
        db.setUserName(connection.user);
    if (sqlite)
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    else if (connection.driver == QLatin1String("QODBC"))
        db.setConnectOptions(QStringLiteral("SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY")); // a driver may ignore it
    // Handed to the driver only at the moment of connecting; the driver keeps what it needs.
    if (!db.open(connection.user, connection.password))
        return fail(FormatError::Kind::Connection, m_label, db.lastError().text());

    if (sqlite) {
        // The driver opens any file; whether it is a database shows at the first read.
        QSqlQuery probe(db);
        // sqlite_master exists in every SQLite database, so a failure here means the file is not
        // one.
        if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
            return fail(FormatError::Kind::Malformed, m_label, probe.lastError().text());
    }
    // Reading needs no write: in a read-only session neither the statement nor a function it
    // calls can change the source.
    QString readOnly;
    if (connection.driver == QLatin1String("QPSQL"))
        readOnly = QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
    else if (isMySql(connection.driver))
        readOnly = QStringLiteral("SET SESSION TRANSACTION READ ONLY");
    // For drivers other than PostgreSQL and MySQL/MariaDB, no session statement is sent.
    if (!readOnly.isEmpty()) {
        QSqlQuery session(db);
        if (!session.exec(readOnly))
            return fail(FormatError::Kind::Connection, m_label, session.lastError().text());
    }

    const IdentifierQuotes quotes = identifierQuotes(connection.driver, db.driver());
    m_tableNames.clear();
    m_tableReferences.clear();
    // addTable keeps the first reference for a display name, so a name listed twice, or as both
    // table and view, is added once.
    const auto addTable = [this](const QString &name, const QString &reference) {
        if (m_tableReferences.contains(name))
            return;
        m_tableNames.append(name);
        m_tableReferences.insert(name, reference);
    };
    if (connection.driver == QLatin1String("QPSQL")) {
        // The driver names a table outside "public" as schema.table, which cannot be told from a
        // table whose name holds a dot; the schema is kept apart here.
        QSqlQuery list(db);
        if (!list.exec(QStringLiteral("SELECT table_schema, table_name FROM information_schema.tables"
                                      " WHERE table_type IN ('BASE TABLE', 'VIEW', 'FOREIGN')"
                                      " AND table_schema NOT IN ('pg_catalog', 'information_schema')")))
            return fail(FormatError::Kind::Malformed, m_label, list.lastError().text());
        while (list.next()) {
            const QString schema = list.value(0).toString();
            const QString name = list.value(1).toString();
            // A table in "public" shows by its bare name and any other as schema.name, while its
            // reference quotes both parts apart. For example schema a.b and table c give the name
            // a.b.c and the reference "a.b"."c".
            addTable(schema == QLatin1String("public") ? name : schema + QLatin1Char('.') + name,
                quoteIdentifier(schema, quotes.open, quotes.close) + QLatin1Char('.')
                    + quoteIdentifier(name, quotes.open, quotes.close));
        }
    } else {
        // Tables and views are listed together; addTable drops a repeated name.
        for (const QString &name : db.tables(QSql::Tables) + db.tables(QSql::Views))
            addTable(name, quoteIdentifier(name, quotes.open, quotes.close));
    }
    // Sorted without regard to case; when no table is chosen, the first name in this order is
    // read.
    m_tableNames.sort(Qt::CaseInsensitive);

    QString statement = connection.query.trimmed();
    if (statement.isEmpty()) {
        if (m_tableNames.isEmpty())
            return fail(FormatError::Kind::Empty, m_label, QStringLiteral("The database holds no table."));
        // A chosen name must be one listed above, and only its quoted reference, never the name as
        // typed, reaches the SQL.
        const QString table = options.table.isEmpty() ? m_tableNames.first() : options.table;
        if (!m_tableReferences.contains(table))
            return fail(
                FormatError::Kind::Malformed, m_label, QStringLiteral("The database has no table \"%1\".").arg(table));
        statement = QStringLiteral("SELECT * FROM ") + m_tableReferences.value(table);
    } else if (const QString refusal = refusalOfStatement(statement); !refusal.isEmpty()) {
        return fail(FormatError::Kind::Unsupported, m_label, refusal);
    }

    // The query is kept in m_query so that readRow can continue it. Forward-only is set before
    // exec so the driver need not keep rows already passed.
    m_query.emplace(db);
    m_query->setForwardOnly(true);
    if (!m_query->exec(statement))
        return fail(FormatError::Kind::Malformed, m_label, m_query->lastError().text());
    // isSelect() is false for a statement that gives no result set, even if it ran.
    if (!m_query->isSelect())
        return fail(FormatError::Kind::Unsupported, m_label, QStringLiteral("The statement gives no rows to read."));
    const QSqlRecord record = m_query->record();
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names.append(record.fieldName(i));
    // Titles come from the result's field names, and readRow reads as many values as there are
    // titles.
    m_titles = SourceColumns::titlesFrom(names);
    return true;
}

bool DatabaseReader::readRow(QStringList &values)
{
    // No query means open() never reached the point of running the statement.
    if (!m_query)
        return false;
    // RowWindow decides for each fetched row: done() ends reading before the next fetch, and a
    // false take() skips the row.
    while (!m_window.done() && m_query->next()) {
        if (!m_window.take())
            continue;
        values.clear();
        for (int i = 0; i < m_titles.size(); ++i)
            values.append(valueText(m_query->value(i)));
        return true;
    }
    // next() returns false both at the end of the rows and on a driver error; lastError tells the
    // two apart.
    if (m_query->lastError().isValid())
        return fail(FormatError::Kind::Malformed, m_label, m_query->lastError().text());
    return false;
}
