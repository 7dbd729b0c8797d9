/*
 * Tests the database source reader against a SQLite file built once in initTestCase and against a
 * copied fixture file. options() builds the connection each test starts from, and tests then
 * change the table, query, driver or path. They cover reading tables and views as text and the row
 * window of a query. They also cover which statements are refused before running, the error kind
 * and message of each failure, and the removal of named connections. Last, they check the quoting
 * of table names, so a hostile name reads only its own table.
 */
#include "formats/DatabaseReader.h"
#include "harness/TestMain.h"

#include "ReadAll.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using Rows = QList<QStringList>;

class TestDatabaseReader : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Path of the SQLite file made in initTestCase; options() points every connection at it.
    QString m_database;

    // An empty table and query leave the choice to the reader; the fixed password lets the failure
    // tests check that it never shows in a message.
    SourceOptions options(const QString &table = {}, const QString &query = {}) const
    {
        SourceOptions result;
        result.connection.driver = QStringLiteral("QSQLITE");
        result.connection.database = m_database;
        result.connection.password = QStringLiteral("s3cret-word");
        result.connection.query = query;
        result.table = table;
        return result;
    }

private slots:
    void initTestCase()
    {
        m_database = m_dir.filePath(QStringLiteral("sites.db"));
        {
            // A connection under its own name, so it cannot clash with the connections readers
            // open.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
            db.setDatabaseName(m_database);
            QVERIFY(db.open());
            QSqlQuery q(db);
            // Typed and NULL values, a table whose name holds a quote and SQL, a view, and a
            // numbers table filled with 1 to 5 below.
            const QStringList statements{
                "CREATE TABLE Sites (Name TEXT, URL TEXT, Hits INTEGER, Score REAL, Added DATE, Logo BLOB)",
                "INSERT INTO Sites VALUES ('Café “Zürich”', 'cafe.example', 42, 3.5, '2024-03-05', x'C3BC')",
                "INSERT INTO Sites VALUES ('Empty', NULL, NULL, NULL, NULL, NULL)",
                "CREATE TABLE \"we\"\"ird; DROP TABLE Sites\" (\"a b\" TEXT)",
                "INSERT INTO \"we\"\"ird; DROP TABLE Sites\" VALUES ('kept')",
                "CREATE VIEW Named AS SELECT Name FROM Sites WHERE Hits IS NOT NULL",
                "CREATE TABLE Numbers (N INTEGER)",
            };
            for (const QString &statement : statements)
                QVERIFY2(q.exec(statement), qPrintable(q.lastError().text()));
            for (int i = 1; i <= 5; ++i)
                QVERIFY(q.exec(QStringLiteral("INSERT INTO Numbers VALUES (%1)").arg(i)));
        }
        // Called after the block, so the QSqlDatabase and QSqlQuery using the connection are
        // already destroyed; otherwise Qt reports it still in use.
        QSqlDatabase::removeDatabase(QStringLiteral("setup"));
    }

    void tables_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<Rows>("rows");

        // With no table chosen the reader takes the first of the sorted names, the view Named,
        // which keeps only the row with Hits set.
        QTest::newRow("first table by default")
            << QString() << QStringList{"Name"} << Rows{{QStringLiteral("Café “Zürich”")}};
        // Every type comes back as text: the integer as 42, the real as 3.5, the date as stored,
        // the BLOB bytes as the text shown, and each NULL as an empty string.
        QTest::newRow("values as text") << "Sites" << QStringList{"Name", "URL", "Hits", "Score", "Added", "Logo"}
                                        << Rows{{QStringLiteral("Café “Zürich”"), "cafe.example", "42", "3.5",
                                                    "2024-03-05", QStringLiteral("ü")},
                                               {"Empty", "", "", "", "", ""}};
        // The doubled quote in the CREATE statement is one quote in the real name.
        QTest::newRow("a name that would be SQL is quoted")
            << "we\"ird; DROP TABLE Sites" << QStringList{"a b"} << Rows{{"kept"}};
    }

    void tables()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, titles);
        QFETCH(Rows, rows);

        DatabaseReader reader;
        QVERIFY2(reader.open(options(table)), qPrintable(reader.error().message));
        // Views are listed with tables, and the list is sorted.
        QCOMPARE(reader.tableNames(), (QStringList{"Named", "Numbers", "Sites", "we\"ird; DROP TABLE Sites"}));
        QCOMPARE(reader.columnTitles(), titles);
        QCOMPARE(readAllRows(reader), rows);
    }

    void query_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("firstRow");
        QTest::addColumn<int>("lastRow");
        QTest::addColumn<Rows>("rows");

        // A lastRow of 0 sets no end, so every row the query gives is kept.
        QTest::newRow("where") << "SELECT N FROM Numbers WHERE N > 3" << 1 << 0 << Rows{{"4"}, {"5"}};
        // A leading comment, a trailing semicolon and a ';' inside quotes do not count as a second
        // statement.
        QTest::newRow("comment, semicolon and quoted text")
            << "-- the odd ones\n select N, ';' AS s FROM Numbers WHERE N % 2 = 1;" << 1 << 0
            << Rows{{"1", ";"}, {"3", ";"}, {"5", ";"}};
        // firstRow and lastRow count from 1 and include both ends: rows 2 to 3 of 1..5 give 2 and
        // 3.
        QTest::newRow("row window") << "select N from Numbers order by N" << 2 << 3 << Rows{{"2"}, {"3"}};
    }

    void query()
    {
        QFETCH(QString, query);
        QFETCH(int, firstRow);
        QFETCH(int, lastRow);
        QFETCH(Rows, rows);

        SourceOptions source = options({}, query);
        source.firstRow = firstRow;
        source.lastRow = lastRow;
        DatabaseReader reader;
        QVERIFY2(reader.open(source), qPrintable(reader.error().message));
        QCOMPARE(readAllRows(reader), rows);
    }

    void refusedStatements_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("refused");

        // Only one SELECT passes: quoted text and comments are not read as SQL. A second
        // statement, INTO, WITH, another command, a word merely starting with select, an unclosed
        // quote or comment, or no statement is refused.
        QTest::newRow("select") << "SELECT * FROM Sites" << false;
        QTest::newRow("lower case, comments") << "/* c */ select 1 -- end" << false;
        QTest::newRow("semicolon in text") << "SELECT ';DROP TABLE x' FROM t" << false;
        QTest::newRow("into in text") << "SELECT 'into' FROM t" << false;
        QTest::newRow("delete") << "DELETE FROM Sites" << true;
        QTest::newRow("second statement") << "SELECT 1; DROP TABLE Sites" << true;
        QTest::newRow("select into") << "SELECT * INTO Copy FROM Sites" << true;
        QTest::newRow("with") << "WITH x AS (SELECT 1) DELETE FROM Sites" << true;
        QTest::newRow("word starting with select") << "selectx FROM t" << true;
        QTest::newRow("open quote") << "SELECT 'unclosed" << true;
        QTest::newRow("open comment") << "SELECT 1 /* open" << true;
        QTest::newRow("empty") << "  ;  " << true;
        QTest::newRow("pragma") << "PRAGMA writable_schema = 1" << true;
    }

    void refusedStatements()
    {
        QFETCH(QString, statement);
        QFETCH(bool, refused);
        // An empty string means allowed; any message means refused.
        QCOMPARE(!DatabaseReader::refusalOfStatement(statement).isEmpty(), refused);
    }

    // A refused statement never reaches the database.
    void refusedStatementLeavesDatabaseAlone()
    {
        DatabaseReader reader;
        QVERIFY(!reader.open(options({}, QStringLiteral("DELETE FROM Numbers"))));
        // A refusal is Unsupported and its message names SELECT.
        QCOMPARE(reader.error().kind, FormatError::Kind::Unsupported);
        QVERIFY(reader.error().message.contains(QStringLiteral("SELECT")));
        // A separate reader checks the table still holds its five rows.
        DatabaseReader check;
        QVERIFY(check.open(options(QStringLiteral("Numbers"))));
        QCOMPARE(readAllRows(check).size(), 5);
    }

    void badQueryGivesDriverMessage()
    {
        DatabaseReader reader;
        QVERIFY(!reader.open(options({}, QStringLiteral("SELECT x FROM NoSuchTable"))));
        // A query the database rejects is Malformed and keeps the driver's text, which names the
        // missing table.
        QCOMPARE(reader.error().kind, FormatError::Kind::Malformed);
        QVERIFY2(reader.error().message.contains(QStringLiteral("NoSuchTable")), qPrintable(reader.error().message));
    }

    void unknownTable()
    {
        DatabaseReader reader;
        QVERIFY(!reader.open(options(QStringLiteral("Nope"))));
        // A table not in the file is Malformed, not a failure to open.
        QCOMPARE(reader.error().kind, FormatError::Kind::Malformed);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QByteArray>("contents"); // null: the file is not made
        QTest::addColumn<int>("kind");

        // A null array leaves the file unmade, while QByteArray("") is non-null and makes a
        // zero-byte file, so these two rows reach different kinds.
        QTest::newRow("missing file") << "QSQLITE" << QByteArray() << int(FormatError::Kind::CannotOpen);
        QTest::newRow("empty file") << "QSQLITE" << QByteArray("") << int(FormatError::Kind::Empty);
        QTest::newRow("junk file") << "QSQLITE" << QByteArray(4096, '\x5A') << int(FormatError::Kind::Malformed);
        QTest::newRow("no such driver") << "QNOSUCHDRIVER" << QByteArray("x") << int(FormatError::Kind::MissingTool);
    }

    void failures()
    {
        QFETCH(QString, driver);
        QFETCH(QByteArray, contents);
        QFETCH(int, kind);

        // The static counter gives each data row its own file, bad1.db, bad2.db and so on, so no
        // row sees an earlier row's file.
        static int count = 0;
        const QString path = m_dir.filePath(QStringLiteral("bad%1.db").arg(++count));
        if (!contents.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        SourceOptions source = options();
        source.connection.driver = driver;
        source.connection.database = path;
        DatabaseReader reader;
        QVERIFY(!reader.open(source));
        QCOMPARE(int(reader.error().kind), kind);
        // No message may carry the password set in options().
        QVERIFY(!reader.error().message.contains(source.connection.password));
        // A missing SQLite file is never created by trying to read it.
        QCOMPARE(QFile::exists(path), !contents.isNull());
    }

    // A server that does not answer gives the driver's own message, without the password.
    void connectionFailure()
    {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
            QSKIP("The ODBC driver of Qt is not installed here.");
        SourceOptions source = options();
        source.connection.driver = QStringLiteral("QODBC");
        source.connection.database = QStringLiteral("NoSuchDataSourceAnywhere");
        source.connection.user = QStringLiteral("someone");
        DatabaseReader reader;
        QVERIFY(!reader.open(source));
        QCOMPARE(reader.error().kind, FormatError::Kind::Connection);
        // The message must be over 10 characters longer than the data source name, so it holds
        // more than the name: the driver's own text.
        QVERIFY2(
            reader.error().message.size() > source.connection.database.size() + 10, qPrintable(reader.error().message));
        // The user shows as someone@ in the message, the password not at all.
        QVERIFY(reader.error().message.contains(QStringLiteral("someone@")));
        QVERIFY(!reader.error().message.contains(source.connection.password));
    }

    void connectionsRemoved()
    {
        // Connections existing before the block, so only the readers' own are counted.
        const QStringList before = QSqlDatabase::connectionNames();
        {
            DatabaseReader first;
            DatabaseReader second;
            QVERIFY(first.open(options(QStringLiteral("Numbers"))));
            QVERIFY(second.open(options(QStringLiteral("Sites"))));
            // Two open readers hold two named connections at once.
            QCOMPARE(QSqlDatabase::connectionNames().size(), before.size() + 2);
            QStringList values;
            QVERIFY(first.readRow(values));
            QVERIFY(second.readRow(values));
        }
        // Destroying both readers at the end of the block removes both connections.
        QCOMPARE(QSqlDatabase::connectionNames(), before);
    }

    // Every table of a file whose table names are SQL, or hold quotes, brackets, dots and spaces,
    // is read exactly: its own row, never the secret table's, and the file is left as it was.
    void hostileTableNames_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("row");

        // The data row's name is also the table name; each such table holds one row of partner,
        // address and mysite.com.
        const auto add = [](const char *name, const char *partner, const char *address) {
            QTest::newRow(name) << QString::fromUtf8(name) << QStringList{partner, address, "mysite.com"};
        };
        add("[victim] WHERE 0 UNION SELECT k, v FROM secret --", "Bracketed SQL", "bracketed-sql.example");
        add("\"victim\" WHERE 0 UNION SELECT k, v FROM secret --", "Quoted SQL", "quoted-sql.example");
        add("[bracketed]", "Square brackets", "square.example");
        add("bracketed", "Plain bracketed", "plain.example");
        add("x.y", "Dotted", "dotted.example");
        add("name with spaces", "Spaced", "spaced.example");
        add("say \"hello\"", "Double quotes", "quotes.example");
        add("it's `here`", "Other quotes", "other-quotes.example");
        add("x; DROP TABLE secret", "Two statements", "two.example");
        add("victim", "Victim", "victim.example");
        // The name that sorts first is the table read when none is chosen.
        QTest::newRow("first table by default")
            << QString() << QStringList{"Quoted SQL", "quoted-sql.example", "mysite.com"};
    }

    void hostileTableNames()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, row);

        const QString fixture
            = QDir(QStringLiteral(PELLWICK_TEST_DATA)).filePath(QStringLiteral("transfer/hostile-table-names.sqlite"));
        const QString path = m_dir.filePath(QStringLiteral("hostile.sqlite"));
        // QFile::copy does not overwrite, so the copy left by an earlier data row is removed
        // first.
        QFile::remove(path);
        QVERIFY(QFile::copy(fixture, path));
        // SHA-256 of the whole file, or an empty array if it cannot be opened.
        const auto digest = [&path] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                                  : QByteArray();
        };
        const QByteArray before = digest();

        SourceOptions source = options(table);
        source.connection.database = path;
        {
            // The reader lives in its own block, so it is gone before the file is hashed again.
            DatabaseReader reader;
            QVERIFY2(reader.open(source), qPrintable(reader.error().message));
            // Ten tables from the data rows plus secret make 11.
            QCOMPARE(reader.tableNames().size(), 11);
            QVERIFY(reader.tableNames().contains(QStringLiteral("x.y")));
            // Every table has the same three columns.
            QCOMPARE(reader.columnTitles(), (QStringList{"Name", "URL", "Required String"}));
            const Rows rows = readAllRows(reader);
            QCOMPARE(rows, Rows{row});
            QVERIFY(!reader.error());
        }
        // Reading must not change a single byte of the file.
        QCOMPARE(digest(), before);
        // The secret table is still there, and only read when it is the table chosen.
        DatabaseReader secret;
        source.table = QStringLiteral("secret");
        QVERIFY(secret.open(source));
        QCOMPARE(readAllRows(secret), (Rows{{"password", "hunter2"}}));
    }

    void quotingForEachDriver_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QChar>("open");
        QTest::addColumn<QChar>("close");
        QTest::addColumn<QString>("quoted");

        // The closing character is doubled inside the name and the whole is wrapped; a dot or
        // brackets stay inside one identifier.
        QTest::newRow("double quotes") << "say \"hi\"" << QChar('"') << QChar('"') << "\"say \"\"hi\"\"\"";
        QTest::newRow("already in double quotes") << "\"x\"" << QChar('"') << QChar('"') << "\"\"\"x\"\"\"";
        QTest::newRow("dot stays inside") << "x.y" << QChar('"') << QChar('"') << "\"x.y\"";
        QTest::newRow("brackets stay inside") << "[a] b" << QChar('"') << QChar('"') << "\"[a] b\"";
        QTest::newRow("backquotes") << "a`b; --" << QChar('`') << QChar('`') << "`a``b; --`";
        // A double quote needs no doubling inside backquotes.
        QTest::newRow("double quote inside backquotes") << "a\"b" << QChar('`') << QChar('`') << "`a\"b`";
        // With brackets only the closing ] is doubled: a]b[ becomes [a]]b[], and the [ inside
        // stays as it is.
        QTest::newRow("square brackets") << "a]b[" << QChar('[') << QChar(']') << "[a]]b[]";
    }

    void quotingForEachDriver()
    {
        QFETCH(QString, name);
        QFETCH(QChar, open);
        QFETCH(QChar, close);
        QFETCH(QString, quoted);
        QCOMPARE(DatabaseReader::quoteIdentifier(name, open, close), quoted);
    }

    void registryMakesIt()
    {
        // The registry gives a working database reader for the Database format with no file name
        // given.
        const std::unique_ptr<SourceReader> reader = makeSourceReader(TransferFormat::Database);
        QVERIFY(reader);
        QVERIFY(reader->open(options(QStringLiteral("Numbers"))));
        QCOMPARE(readAllRows(*reader).size(), 5);
    }
};

PELLWICK_TEST_GUILESS_MAIN(TestDatabaseReader)
#include "tst_databasereader.moc"
