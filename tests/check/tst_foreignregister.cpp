#include "harness/TestMain.h"
#include "platform/Clock.h"

#include "CheckRunHarness.h"

#include <QDir>

#include <iterator>
#include <sqlite3.h>

using namespace CheckRunHarness;

// A register written by another program may hold in its text fields bytes that are not UTF-8, or
// blobs, or a null Name. A check run still checks every record exactly once and gives each its
// own result, leaves every byte of the fields it does not change as it was, and the list shows
// every Name legibly.
class TestForeignRegister : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void everyRecordGetsItsOwnResult();
    void runSelectedChecksTheClickedRecord();
};

namespace {

struct StoredResult
{
    int imageIndex = -1;
    QString lastFound;
};

// Every field of every record except the two a run writes, by row id, as type and bytes: what
// another program reading the file would get.
QHash<qint64, QStringList> untouchedFields(const QString &dir)
{
    QHash<qint64, QStringList> fields;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(
            QDir(dir).filePath(QStringLiteral("LinkCheck.db")).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        const char *columns[] = {"Name", "URL", "Added", "ContactName", "Contactemail", "ContactCompany", "ShortCheck",
            "LongCheck", "Notes"};
        QByteArray sql = "SELECT rowid";
        for (const char *column : columns)
            sql += QByteArray(", typeof(") + column + "), hex(" + column + ")";
        sql += " FROM LinkCheck";
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList values;
            for (int i = 0; i < int(std::size(columns)); ++i) {
                values << QString::fromLatin1(reinterpret_cast<const char *>(sqlite3_column_text(statement, 1 + 2 * i)))
                        + QLatin1Char(':')
                        + QString::fromLatin1(
                            reinterpret_cast<const char *>(sqlite3_column_text(statement, 2 + 2 * i)));
            }
            fields.insert(sqlite3_column_int64(statement, 0), values);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return fields;
}

// ImageIndex and LastFound of every record by row id, read as another program would.
QHash<qint64, StoredResult> storedResults(const QString &dir)
{
    QHash<qint64, StoredResult> results;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(
            QDir(dir).filePath(QStringLiteral("LinkCheck.db")).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT rowid, ImageIndex, LastFound FROM LinkCheck", -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto *date = reinterpret_cast<const char *>(sqlite3_column_text(statement, 2));
            results.insert(sqlite3_column_int64(statement, 0),
                {sqlite3_column_int(statement, 1), date ? QString::fromUtf8(date) : QString()});
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return results;
}

// The records, each with its own page on the server; `P` stands for the server's host and port.
// Row 1: a Name that is not UTF-8; 2: a blob Name, blob Notes; 3: a null Name and a LongCheck that
// is not UTF-8; 4: a URL stored as a blob, Notes that are not UTF-8; 5: a URL that is not UTF-8
// (its page cannot be found); 6: a second Name that is not UTF-8, differing from row 1's only in
// the bad byte, so that both read alike.
QByteArray foreignRows(const QByteArray &hostAndPort)
{
    QByteArray sql
        = "INSERT INTO LinkCheck (rowid, Name, URL, Added, LastFound, ShortCheck, LongCheck, ImageIndex, Notes) VALUES "
          "(1, CAST(x'436166e92041' AS TEXT), 'P/r1.htm', '2020-01-02', '2021-02-03', 'mysite.com', NULL, 0, NULL),"
          "(2, x'426c6f62ff', 'P/r2.htm', '2020-01-02', '2021-02-03', 'mysite.com', NULL, 0, x'0001ff'),"
          "(3, NULL, 'P/r3.htm', '2020-01-02', '2021-02-03', 'mysite.com', CAST(x'3c623ee92f' AS TEXT), 0, NULL),"
          "(4, 'Plain', CAST('P/r4.htm' AS BLOB), '2020-01-02', '2021-02-03', 'mysite.com', NULL, 0, "
          "CAST(x'6e6f7465e9' AS TEXT)),"
          "(5, 'Zed', 'P/r5' || CAST(x'ff' AS TEXT) || '.htm', '2020-01-02', '2021-02-03', 'mysite.com', NULL, 0, "
          "NULL),"
          "(6, CAST(x'436166fe2041' AS TEXT), 'P/r6.htm', '2020-01-02', '2021-02-03', 'mysite.com', NULL, 0, NULL)";
    return sql.replace("'P/", "'" + hostAndPort + "/");
}

// The results the rows above must get: found (7) where the page holds the minimum string, 4 where
// the preferred code (the bytes that are not UTF-8) is not there, 6 where the page is not found.
// Row 6's page does not hold it: the two Names that read alike get different results.
const QHash<qint64, int> ExpectedImages{{1, 7}, {2, 7}, {3, 4}, {4, 7}, {5, 6}, {6, 6}};

void servePages(TestHttpServer &server)
{
    for (const char *path : {"/r1.htm", "/r2.htm", "/r3.htm", "/r4.htm"})
        server.setRoute(QString::fromLatin1(path), 200, "<p>Partner of mysite.com</p>");
    server.setRoute(QStringLiteral("/r6.htm"), 200, "<p>Partner of somebody else</p>");
}

} // namespace

void TestForeignRegister::initTestCase()
{
    Clock::setTodayForTesting(Today);
}

void TestForeignRegister::cleanupTestCase()
{
    Clock::setTodayForTesting(QDate());
}

void TestForeignRegister::everyRecordGetsItsOwnResult()
{
    TestHttpServer server;
    servePages(server);
    WindowFixture fixture({}, false);
    RegisterFiles::write(fixture.dir(), {});
    RegisterFiles::exec(fixture.dir(), foreignRows(server.hostAndPort().toLatin1()));
    fixture.show();
    MainWindow *mainWindow = fixture.mainWindow();
    ColumnListBox *list = mainWindow->siteList();
    QCOMPARE(list->count(), 6);

    // Every Name is shown: the bytes that are not UTF-8 as replacement marks, the null one empty.
    const QString mark(QChar(QChar::ReplacementCharacter));
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->text(i);
    for (const QString &name : {QStringLiteral("Caf") + mark + QStringLiteral(" A"), QStringLiteral("Blob") + mark,
             QStringLiteral("Plain"), QStringLiteral("Zed"), QString()})
        QVERIFY2(shown.contains(name), qPrintable(shown.join(QLatin1Char('|'))));
    QCOMPARE(shown.count(QStringLiteral("Caf") + mark + QStringLiteral(" A")), 2);
    const QHash<qint64, QStringList> before = untouchedFields(fixture.dir());
    QCOMPARE(before.size(), 6);

    RUN_TO_END(mainWindow, mainWindow->runAllButton());

    // Not a byte of what the run does not change has moved, nor any type (a blob stays a blob).
    QCOMPARE(untouchedFields(fixture.dir()), before);

    // Each page was fetched once: no record was checked twice, none was left out.
    for (const QString &path : {QStringLiteral("/r1.htm"), QStringLiteral("/r2.htm"), QStringLiteral("/r3.htm"),
             QStringLiteral("/r4.htm"), QStringLiteral("/r6.htm")})
        QCOMPARE(server.requestCount(path), 1);
    QCOMPARE(pageRequestCount(server), 6);

    const QHash<qint64, StoredResult> results = storedResults(fixture.dir());
    QCOMPARE(results.size(), 6);
    for (auto expected = ExpectedImages.cbegin(); expected != ExpectedImages.cend(); ++expected) {
        const StoredResult result = results.value(expected.key());
        QCOMPARE(result.imageIndex, expected.value());
        QCOMPARE(result.lastFound, expected.value() == 6 ? QStringLiteral("2021-02-03") : Today.toString(Qt::ISODate));
    }
    // The list shows each record's own result on its own item, after the run and again when the
    // stored results are shown anew.
    for (int i = 0; i < list->count(); ++i)
        QCOMPARE(list->imageValue(i), results.value(list->key(i)).imageIndex);
    QTest::mouseClick(mainWindow->clearResultsButton(), Qt::LeftButton);
    QTest::mouseClick(mainWindow->showLastResultsButton(), Qt::LeftButton);
    for (int i = 0; i < list->count(); ++i)
        QCOMPARE(list->displayedImageValue(i), results.value(list->key(i)).imageIndex);
    QVERIFY(fixture.responder.prompts().isEmpty());
}

// A click on the item of a record whose Name is not text makes that record the current one, and
// Run Selected checks that record and no other.
void TestForeignRegister::runSelectedChecksTheClickedRecord()
{
    TestHttpServer server;
    servePages(server);
    WindowFixture fixture({}, false);
    RegisterFiles::write(fixture.dir(), {});
    RegisterFiles::exec(fixture.dir(), foreignRows(server.hostAndPort().toLatin1()));
    fixture.show();
    MainWindow *mainWindow = fixture.mainWindow();
    ColumnListBox *list = mainWindow->siteList();

    for (const qint64 rowId : {2, 3, 6}) {
        int item = -1;
        for (int i = 0; i < list->count(); ++i) {
            if (list->key(i) == rowId)
                item = i;
        }
        QVERIFY(item >= 0);
        server.clearRequests();
        clickListRow(list, item);
        QCOMPARE(mainWindow->siteTable()->rowId(), rowId);
        RUN_TO_END(mainWindow, mainWindow->runSelectedButton());
        QCOMPARE(requestedPaths(server), QStringList{QStringLiteral("/r%1.htm").arg(rowId)});
        QCOMPARE(storedResults(fixture.dir()).value(rowId).imageIndex, ExpectedImages.value(rowId));
    }
}

PELLWICK_TEST_MAIN(TestForeignRegister)
#include "tst_foreignregister.moc"
