/*
 * Reads rows for import from a database through Qt's SQL module. open checks the driver and, for
 * SQLite, the file, then connects under a connection name that belongs to this reader alone. It
 * then either builds SELECT * over the chosen table or vets the user's statement with
 * refusalOfStatement and codeOnly, and runs the statement forward-only. readRow steps the query
 * through the row window and turns each value into text with valueText. When readRow returns false
 * with an error set, the read failed; without one, the rows are simply done, which is how the
 * import run tells the two apart. The connection and its query live until the reader is destroyed.
 */
#include "DatabaseReader.h"

#include "SourceColumns.h"
#include "TextCodecs.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

namespace {

// Shared by all readers and atomic, so two readers made at once still get different connection
// names; the first reader's name ends in 1.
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
        // A line comment runs to the newline, and the newline is skipped along with it; one space
        // stands in so that the words on either side stay apart.
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            while (i < statement.size() && statement[i] != QLatin1Char('\n'))
                ++i;
            code += QLatin1Char(' ');
            continue;
        }
        // A block comment becomes one space, and i is left on its closing slash so that the loop's
        // step lands just past it. An unclosed block comment makes the whole statement unusable.
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = statement.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return std::nullopt;
            i = end + 1;
            code += QLatin1Char(' ');
            continue;
        }
        // Single, double and back quotes and square brackets all enclose text or names. Whatever
        // is inside, semicolons and the word into included, is replaced by a placeholder word with
        // spaces around it, so SELECT 'a;b' FROM t becomes SELECT  q  FROM t.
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
            code += QStringLiteral(" q ");
            i = j;
            continue;
        }
        code += c;
    }
    return code;
}

QString valueText(const QVariant &value)
{
    // A null value becomes empty text, the same as an empty value.
    if (value.isNull())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    // A timestamp at exactly midnight is written as its date alone (yyyy-MM-dd); any other keeps
    // hours to seconds, without milliseconds or time zone.
    case QMetaType::QDateTime: {
        const QDateTime when = value.toDateTime();
        return when.time() == QTime(0, 0) ? when.date().toString(Qt::ISODate)
                                          : when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // Raw bytes are taken as text in whichever encoding TextCodecs detects in them.
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return TextCodecs::decode(bytes, TextCodecs::detect(bytes));
    }
    default:
        return value.toString();
    }
}

} // namespace

// Each reader registers its own named connection, so readers open at the same time never share a
// connection or remove each other's.
DatabaseReader::DatabaseReader()
    : m_connectionName(QStringLiteral("pellwick-import-%1").arg(++connectionCount))
{
}

DatabaseReader::~DatabaseReader()
{
    // Every query and handle of the connection must be gone before it is removed.
    m_query.reset();
    if (QSqlDatabase::contains(m_connectionName)) {
        // Fetched with open set to false, so that closing a connection that never opened does not
        // try to connect first.
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

// Host, port and user are added only when given. For example, QPSQL with user u, host h, port 5432
// and database d gives "QPSQL u@h:5432/d", while a SQLite file gives the driver and the file path
// alone.
QString DatabaseReader::describe(const DatabaseConnection &connection)
{
    QString where = connection.database;
    if (!connection.host.isEmpty())
        where = connection.host + (connection.port > 0 ? QStringLiteral(":%1").arg(connection.port) : QString()) + QLatin1Char('/') + where;
    if (!connection.user.isEmpty())
        where = connection.user + QLatin1Char('@') + where;
    return QStringLiteral("%1 %2").arg(connection.driver, where);
}

// The check works on codeOnly's text, so quoted strings and comments can neither hide a keyword
// nor fake one. Trailing semicolons and spaces are dropped first; any semicolon left after that
// means a second statement.
QString DatabaseReader::refusalOfStatement(const QString &statement)
{
    const std::optional<QString> code = codeOnly(statement);
    if (!code)
        return QStringLiteral("The statement leaves a quote or comment open.");
    QString words = code->trimmed();
    while (words.endsWith(QLatin1Char(';')))
        words = words.chopped(1).trimmed();
    if (words.isEmpty())
        return QStringLiteral("The statement is empty.");
    // The character after SELECT must not continue a word, so a statement beginning SELECTED or
    // SELECT_X is refused, while SELECT* or SELECT( passes.
    if (!words.startsWith(QLatin1String("select"), Qt::CaseInsensitive)
        || (words.size() > 6 && (words[6].isLetterOrNumber() || words[6] == QLatin1Char('_'))))
        return QStringLiteral("Only a SELECT statement can be used to read records.");
    if (words.contains(QLatin1Char(';')))
        return QStringLiteral("Only one statement can be used to read records.");
    // Matched as a whole word, so a column named into_x or points_into does not trip it; an INTO
    // inside quotes was already blanked by codeOnly.
    static const QRegularExpression into(QStringLiteral("\\binto\\b"), QRegularExpression::CaseInsensitiveOption);
    if (into.match(words).hasMatch())
        return QStringLiteral("A SELECT ... INTO statement writes a table; only reading is allowed.");
    return {};
}

bool DatabaseReader::open(const SourceOptions &options)
{
    const DatabaseConnection &connection = options.connection;
    m_window = RowWindow(options);
    // Set before any check so that every failure below names the connection; describe leaves the
    // password out.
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
        if (file.size() == 0)
            return fail(FormatError::Kind::Empty, m_label, QStringLiteral("The database file is empty."));
    }

    QSqlDatabase db = QSqlDatabase::addDatabase(connection.driver, m_connectionName);
    db.setDatabaseName(connection.database);
    if (!connection.host.isEmpty())
        db.setHostName(connection.host);
    if (connection.port > 0)
        db.setPort(connection.port);
    if (!connection.user.isEmpty())
        db.setUserName(connection.user);
    // Read-only, so the import cannot write to the file.
    if (sqlite)
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    // Handed to the driver only at the moment of connecting; the driver keeps what it needs.
    if (!db.open(connection.user, connection.password))
        return fail(FormatError::Kind::Connection, m_label, db.lastError().text());

    if (sqlite) {
        // The driver opens any file; whether it is a database shows at the first read.
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
            return fail(FormatError::Kind::Malformed, m_label, probe.lastError().text());
    }
    // Views count as tables here. The list is sorted without regard to case, so with no table
    // chosen the first name alphabetically is read.
    m_tableNames = db.tables(QSql::Tables) + db.tables(QSql::Views);
    m_tableNames.sort(Qt::CaseInsensitive);

    QString statement = connection.query.trimmed();
    if (statement.isEmpty()) {
        if (m_tableNames.isEmpty())
            return fail(FormatError::Kind::Empty, m_label, QStringLiteral("The database holds no table."));
        const QString table = options.table.isEmpty() ? m_tableNames.first() : options.table;
        // The chosen name must match a listed one exactly, letter case included, before the driver
        // quotes it into the statement.
        if (!m_tableNames.contains(table))
            return fail(FormatError::Kind::Malformed, m_label, QStringLiteral("The database has no table \"%1\".").arg(table));
        statement = QStringLiteral("SELECT * FROM %1").arg(db.driver()->escapeIdentifier(table, QSqlDriver::TableName));
    } else if (const QString refusal = refusalOfStatement(statement); !refusal.isEmpty()) {
        return fail(FormatError::Kind::Unsupported, m_label, refusal);
    }

    // Forward-only has to be set before exec; it lets the driver hand rows over without keeping
    // them for going back.
    m_query.emplace(db);
    m_query->setForwardOnly(true);
    if (!m_query->exec(statement))
        return fail(FormatError::Kind::Malformed, m_label, m_query->lastError().text());
    // A statement that passed the check but yields no result set is still refused here.
    if (!m_query->isSelect())
        return fail(FormatError::Kind::Unsupported, m_label, QStringLiteral("The statement gives no rows to read."));
    const QSqlRecord record = m_query->record();
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names.append(record.fieldName(i));
    m_titles = SourceColumns::titlesFrom(names);
    return true;
}

bool DatabaseReader::readRow(QStringList &values)
{
    if (!m_query)
        return false;
    // The window decides which rows count: done ends reading early, and a false take skips a row
    // without returning it. Each returned row holds as many values as there are titles.
    while (!m_window.done() && m_query->next()) {
        if (!m_window.take())
            continue;
        values.clear();
        for (int i = 0; i < m_titles.size(); ++i)
            values.append(valueText(m_query->value(i)));
        return true;
    }
    // next() also returns false when the driver fails. The query's error tells that apart from the
    // end of the result, and the reader then reports a failure rather than a plain end.
    if (m_query->lastError().isValid())
        return fail(FormatError::Kind::Malformed, m_label, m_query->lastError().text());
    return false;
}
