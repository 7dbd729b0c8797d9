/*
 * Tests the SQL writer. It checks how string literals and identifiers are quoted, the exact script
 * for one row, the table an empty export creates, and the distinct names given to clashing titles.
 * It then loads a script of hostile rows into sqlite3 and into a throwaway PostgreSQL server and
 * reads every value back, through Qt's SQLite driver and through psql's JSON output.
 * ScratchPostgres ties the server to its own lifetime: the constructor sets it up and starts it,
 * the destructor stops it, and psql connects over the socket in the test's folder.
 */
#include "formats/SqlWriter.h"
#include "harness/TestMain.h"

#include "WriterFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace WriterFixtures;

namespace {

// Gives the script bytes written to the buffer, or an empty array when runExport fails.
QByteArray exportSql(const TargetOptions &options, const QList<QVariantList> &rows)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SqlWriter writer(&buffer);
    if (!runExport(writer, options, rows))
        return {};
    return buffer.data();
}

// Every hostile value as Name and Notes of its own row; ImageIndex numbers the rows.
QList<QVariantList> hostileRows()
{
    QList<QVariantList> rows;
    // The counter goes into ImageIndex, so ordering by that column restores the order of
    // hostileValues().
    int i = 0;
    for (const Hostile &hostile : hostileValues()) {
        // Name keeps the register's 32 characters, as VARCHAR(32) asks.
        rows << siteRow(hostile.text.left(32), hostile.text, i++);
    }
    return rows;
}

QString expectedName(int i)
{
    // Applies the same 32-character cut as hostileRows, without the control characters the writer
    // leaves out of literals.
    return withoutControls(hostileValues()[i].text.left(32));
}

// The sqlite3 shell reads its input line by line and drops the CR of a CR LF line end, also
// inside a string literal; the script itself keeps it (PostgreSQL's psql stores it).
QString asSqliteShellReads(QString text)
{
    // "a\r\nb" becomes "a\nb", while a lone CR is kept.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// PostgreSQL in a folder of its own, on a Unix socket only, for as long as the object lives.
class ScratchPostgres
{
public:
    explicit ScratchPostgres(const QString &dir) : m_dir(dir)
    {
        // A fallback folder, used when initdb is not on the PATH.
        const QString bin = QStringLiteral("/usr/lib/postgresql/15/bin/");
        QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
        if (initdb.isEmpty() && QFile::exists(bin + QStringLiteral("initdb")))
            initdb = bin + QStringLiteral("initdb");
        if (initdb.isEmpty()) {
            m_why = QStringLiteral("PostgreSQL (initdb) is not installed");
            return;
        }
        // pg_ctl is taken from the same folder as initdb, so both come from one install.
        m_bin = QFileInfo(initdb).absolutePath() + QLatin1Char('/');
        // PostgreSQL refuses to run as root; the postgres account then runs it.
        if (::geteuid() == 0) {
            // Without a postgres account the server cannot run, and the reason is kept for the
            // skip.
            if (runTool(QStringLiteral("id"), {QStringLiteral("postgres")}).exitCode != 0) {
                m_why = QStringLiteral("running as root without a postgres account to run the server");
                return;
            }
            // This prefix makes run go through runuser. The chown lets that account write the data
            // folder.
            m_prefix = {QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")};
            runTool(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("postgres"), m_dir});
        }
        // trust means no password, tester is the superuser psql logs in as, and UTF8 lets
        // non-ASCII values be stored. --no-sync skips the flush to disk.
        const ToolRun init = run(m_bin + QStringLiteral("initdb"),
            {QStringLiteral("-D"), m_dir + QStringLiteral("/data"), QStringLiteral("-A"), QStringLiteral("trust"),
                QStringLiteral("-U"), QStringLiteral("tester"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                QStringLiteral("--no-sync")});
        if (init.exitCode != 0) {
            m_why = QStringLiteral("initdb failed: ") + QString::fromLocal8Bit(init.err);
            return;
        }
        // No TCP: the port only names the socket, which lives in this test's own folder.
        m_port = QStringLiteral("5432");
        const ToolRun start = run(m_bin + QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), m_dir + QStringLiteral("/data"), QStringLiteral("-w"), QStringLiteral("-l"),
                m_dir + QStringLiteral("/log"), QStringLiteral("-o"),
                QStringLiteral("-c listen_addresses= -k %1 -p %2").arg(m_dir, m_port), QStringLiteral("start")});
        if (start.exitCode != 0) {
            m_why = QStringLiteral("the server did not start: ") + QString::fromLocal8Bit(start.err + start.out);
            return;
        }
        // Set only after a successful start, so the destructor never stops a server that did not
        // start.
        m_running = true;
    }
    ~ScratchPostgres()
    {
        // Immediate mode stops at once, without waiting for sessions to end.
        if (m_running)
            run(m_bin + QStringLiteral("pg_ctl"),
                {QStringLiteral("-D"), m_dir + QStringLiteral("/data"), QStringLiteral("-m"),
                    QStringLiteral("immediate"), QStringLiteral("stop")});
    }
    bool running() const { return m_running; }
    QString why() const { return m_why; }
    ToolRun psql(const QStringList &arguments)
    {
        // Goes through run, so it takes the same runuser prefix as the server tools. A folder
        // after -h means a Unix socket. -X skips the user's startup file, and ON_ERROR_STOP turns
        // the first failing statement into a non-zero exit.
        return run(QStringLiteral("psql"),
            QStringList{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"), m_dir, QStringLiteral("-p"),
                m_port, QStringLiteral("-U"), QStringLiteral("tester"), QStringLiteral("-d"),
                QStringLiteral("postgres"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1")}
                + arguments);
    }

private:
    ToolRun run(const QString &program, const QStringList &arguments)
    {
        // When not root, the tools run directly as the current user.
        if (m_prefix.isEmpty())
            return runTool(program, arguments);
        return runTool(QStringLiteral("runuser"), m_prefix + QStringList{program} + arguments);
    }

    QString m_dir;
    QString m_bin;
    QString m_port;
    QStringList m_prefix;
    QString m_why;
    bool m_running = false;
};

} // namespace

class SqlWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void stringLiteral_data();
    void stringLiteral();
    void identifier_data();
    void identifier();
    void script();
    void emptyExportCreatesTheTable();
    void repeatedTitlesStayApart();
    void sqliteLoadsTheScript();
    void postgresLoadsTheScript();
};

void SqlWriterTest::stringLiteral_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("literal");
    QTest::newRow("plain") << QStringLiteral("abc") << QStringLiteral("'abc'");
    // A single quote is doubled, and doubling is the only escape a literal needs.
    QTest::newRow("quote") << QStringLiteral("O'Brien") << QStringLiteral("'O''Brien'");
    // The quote is doubled, so the whole value stays one literal and no statement follows it.
    QTest::newRow("injection") << QStringLiteral("x'); DROP TABLE t; --") << QStringLiteral("'x''); DROP TABLE t; --'");
    // A backslash gets no special meaning: only the quote after it is doubled.
    QTest::newRow("backslash is plain") << QStringLiteral("a\\'b") << QStringLiteral("'a\\''b'");
    QTest::newRow("double quote") << QStringLiteral("\"q\"") << QStringLiteral("'\"q\"'");
    // Line breaks stay inside the literal as they are.
    QTest::newRow("line breaks kept inside") << QStringLiteral("a\r\nb") << QStringLiteral("'a\r\nb'");
    // NUL, ESC, BEL and DEL are dropped.
    QTest::newRow("NUL and controls left out") << (QStringLiteral("a") + QChar(0)
        + QStringLiteral("\x1b\a\x7f"
                         "b")) << QStringLiteral("'ab'");
    QTest::newRow("non-ASCII") << QStringLiteral("Zoë \U0001F600") << QStringLiteral("'Zoë \U0001F600'");
}

void SqlWriterTest::stringLiteral()
{
    QFETCH(QString, value);
    QFETCH(QString, literal);
    QCOMPARE(SqlWriter::stringLiteral(value), literal);
}

void SqlWriterTest::identifier_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << QStringLiteral("Name") << QStringLiteral("\"Name\"");
    QTest::newRow("spaces and dots") << QStringLiteral("Your Link Found At...")
                                     << QStringLiteral("\"Your Link Found At...\"");
    // A double quote inside a name is doubled.
    QTest::newRow("double quote") << QStringLiteral("a\"b") << QStringLiteral("\"a\"\"b\"");
    // A line break in a name becomes a space.
    QTest::newRow("line break") << QStringLiteral("a\nb") << QStringLiteral("\"a b\"");
}

void SqlWriterTest::identifier()
{
    QFETCH(QString, name);
    QFETCH(QString, quoted);
    QCOMPARE(SqlWriter::identifier(name), quoted);
}

void SqlWriterTest::script()
{
    TargetOptions options = siteOptions();
    // Keeps columns 0 to 3 and 8 to 9: Name, the link title, Added, LastFound, LongCheck and
    // ImageIndex, in the order the row's values follow.
    options.columns = options.columns.mid(0, 4) + options.columns.mid(8, 2);
    const QByteArray sql
        = exportSql(options, {{QStringLiteral("It's"), QString(), QDate(2026, 3, 7), QDate(), QStringLiteral("x"), 0}});
    // The null string and the invalid date both become NULL. The valid date is written as a quoted
    // ISO text, and the number is written bare.
    QCOMPARE(sql,
        QByteArray("-- SMExport 4.40\n"
                   "CREATE TABLE \"LinkCheck\" (\n"
                   "  \"Name\" VARCHAR(32),\n"
                   "  \"Your Link Found At...\" VARCHAR(200),\n"
                   "  \"Added\" DATE,\n"
                   "  \"LastFound\" DATE,\n"
                   "  \"LongCheck\" TEXT,\n"
                   "  \"ImageIndex\" INTEGER\n"
                   ");\n"
                   "BEGIN;\n"
                   "INSERT INTO \"LinkCheck\" (\"Name\", \"Your Link Found At...\", \"Added\", \"LastFound\", "
                   "\"LongCheck\", \"ImageIndex\") VALUES ('It''s', NULL, '2026-03-07', NULL, 'x', 0);\n"
                   "COMMIT;\n"));
}

void SqlWriterTest::emptyExportCreatesTheTable()
{
    const QByteArray sql = exportSql(siteOptions(), {});
    QVERIFY(sql.contains("CREATE TABLE \"LinkCheck\" ("));
    QVERIFY(!sql.contains("INSERT"));
    // Even an empty export writes an empty transaction after the table.
    QVERIFY(sql.endsWith("BEGIN;\nCOMMIT;\n"));
}

void SqlWriterTest::repeatedTitlesStayApart()
{
    TargetOptions options = siteOptions();
    // "name" clashes with "Name" regardless of case, so the second title gets " (2)".
    options.columns[1].title = QStringLiteral("name");
    const QByteArray sql = exportSql(options, {});
    QVERIFY(sql.contains("  \"Name\" VARCHAR(32),\n  \"name (2)\" VARCHAR(200),\n"));
}

void SqlWriterTest::sqliteLoadsTheScript()
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("sites.sql"));
    const QString database = dir.filePath(QStringLiteral("loaded.sqlite"));
    SqlWriter writer;
    QVERIFY(runExport(writer, siteOptions(script), hostileRows()));
    {
        // A table made first shows that loading the script leaves other tables alone, and this run
        // also shows whether sqlite3 exists.
        const ToolRun keep = runTool(QStringLiteral("sqlite3"),
            {database, QStringLiteral("CREATE TABLE Keep (x); INSERT INTO Keep VALUES (1);")});
        if (!keep.found)
            QSKIP("sqlite3 is not installed, so no outside program can load the script");
    }
    QFile file(script);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The script is fed on standard input, and -bail stops at the first error.
    const ToolRun load = runTool(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), database}, file.readAll());
    QVERIFY2(load.exitCode == 0 && load.err.isEmpty(), load.err.constData());

    {
        // A named connection, used inside this block so that db and its queries are gone before
        // removeDatabase is called.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(database);
        QVERIFY(db.open());
        QSqlQuery keep(QStringLiteral("SELECT count(*) FROM Keep"), db);
        QVERIFY(keep.next());
        QCOMPARE(keep.value(0).toInt(), 1);
        QSqlQuery query(QStringLiteral("SELECT \"Name\", \"Notes\", \"Added\", \"ImageIndex\", \"Company\", "
                                       "typeof(\"ImageIndex\") FROM \"LinkCheck\" ORDER BY \"ImageIndex\""),
            db);
        int i = 0;
        while (query.next()) {
            QCOMPARE(query.value(0).toString(), asSqliteShellReads(expectedName(i)));
            QCOMPARE(query.value(1).toString(), asSqliteShellReads(withoutControls(hostileValues()[i].text)));
            QCOMPARE(query.value(2).toString(), QStringLiteral("2026-03-07"));
            QCOMPARE(query.value(3).toInt(), i);
            // Company is expected to be NULL for every row.
            QVERIFY(query.value(4).isNull());
            // ImageIndex must be stored as an integer, not as text.
            QCOMPARE(query.value(5).toString(), QStringLiteral("integer"));
            ++i;
        }
        // Every hostile row was loaded.
        QCOMPARE(i, hostileValues().size());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

void SqlWriterTest::postgresLoadsTheScript()
{
    QTemporaryDir dir;
    // Others may enter and read the folder, so a server run as the postgres account can reach it.
    QVERIFY(QFile::setPermissions(dir.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
            | QFileDevice::ExeOther));
    const QString script = dir.filePath(QStringLiteral("sites.sql"));
    SqlWriter writer;
    QVERIFY(runExport(writer, siteOptions(script), hostileRows()));
    // psql is checked before any server is set up.
    if (QStandardPaths::findExecutable(QStringLiteral("psql")).isEmpty())
        QSKIP("psql is not installed, so PostgreSQL cannot load the script");
    ScratchPostgres server(dir.path());
    if (!server.running())
        QSKIP(qPrintable(server.why()));
    const ToolRun load = server.psql({QStringLiteral("-f"), script});
    QVERIFY2(load.exitCode == 0 && load.err.isEmpty(), load.err.constData());
    // -At prints the bare value, so the output is just the JSON array.
    const ToolRun names = server.psql({QStringLiteral("-At"), QStringLiteral("-c"),
        QStringLiteral("SELECT json_agg(json_build_array(\"Name\", \"Notes\", \"Added\", \"ImageIndex\") "
                       "ORDER BY \"ImageIndex\") FROM \"LinkCheck\"")});
    QVERIFY2(names.exitCode == 0, names.err.constData());
    const QJsonArray rows = QJsonDocument::fromJson(names.out).array();
    QCOMPARE(rows.size(), hostileValues().size());
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonArray row = rows[i].toArray();
        // psql stores the CR of CR LF, so the names compare without asSqliteShellReads.
        QCOMPARE(row[0].toString(), expectedName(i));
        QCOMPARE(row[1].toString(), withoutControls(hostileValues()[i].text));
        QCOMPARE(row[2].toString(), QStringLiteral("2026-03-07"));
        QCOMPARE(row[3].toInt(), i);
    }
}

PELLWICK_TEST_MAIN(SqlWriterTest)
#include "tst_sqlwriter.moc"
