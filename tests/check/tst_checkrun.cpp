#include "core/check/CheckRun.h"
#include "core/register/SiteSchema.h"
#include "harness/TestMain.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/Table.h"
#include "support/PageRequests.h"
#include "support/RegisterFiles.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

// The check run on the register alone, without a window: a register file in a temporary folder,
// partner pages on a local server, the run started on a thread of its own and its reports
// collected as they come.
class TestCheckRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void storesEachResultAndReportsIt_data();
    void storesEachResultAndReportsIt();
    void walksTheSitesInTheOrderGiven();
    void siteWhoseRecordHasGoneCountsAsReached();
    void abortStopsTheFetchUnderWay();
    void abortBeforeTheStartChecksNothing();
    void oneTransferFetchesOnePageAtATime();
    void failedWriteTakesBothFieldsBack_data();
    void failedWriteTakesBothFieldsBack();
    void writesGoThroughTheTablesEvents();
    void refusalByARuleEndsTheRunWithoutText();
    void executeFetchesOnTheCallersThread();
    void detachedRunLeavesTheRegisterAlone();
};

namespace {

const QDate PreviousAdded(2020, 1, 2);
const QDate PreviousFound(2021, 2, 3);
const QDate Today(2024, 3, 15);

constexpr char LinkPage[] = "<p>Links: <a href=\"http://www.mysite.com\">mysite.com</a></p>";

QString sitePath(int index)
{
    return QStringLiteral("/site%1.htm").arg(index, 2, 10, QLatin1Char('0'));
}

SiteRow servedSite(const QString &name, const TestHttpServer &server, const QString &path)
{
    SiteRow row;
    row.name = name;
    row.url = server.hostAndPort() + path; // kept without "http://www.", as the register keeps it
    row.shortCheck = QStringLiteral("mysite.com");
    row.added = PreviousAdded;
    row.lastFound = PreviousFound;
    return row;
}

// `count` sites named site00, site01, ... each on its own page, every page holding the minimum
// string; with `ownHosts`, each on a host name of its own, so that pages may be fetched at once.
QList<SiteRow> numberedSites(TestHttpServer &server, int count, bool ownHosts = false)
{
    QList<SiteRow> rows;
    for (int i = 0; i < count; ++i) {
        server.setRoute(sitePath(i), 200, LinkPage);
        SiteRow row = servedSite(QStringLiteral("site%1").arg(i, 2, 10, QLatin1Char('0')), server, sitePath(i));
        if (ownHosts)
            row.url = QStringLiteral("p%1.localhost:%2%3").arg(i).arg(server.port()).arg(sitePath(i));
        rows << row;
    }
    return rows;
}

// A register file in a temporary folder, opened through the register's table with nothing
// attached to its events.
class Register
{
public:
    explicit Register(const QList<SiteRow> &rows, const QByteArray &sql = {})
    {
        RegisterFiles::write(m_dir.path(), rows);
        if (!sql.isEmpty())
            RegisterFiles::exec(m_dir.path(), sql);
        m_table.reset(SiteSchema::makeTable(nullptr));
        m_table->setDatabaseFile(QDir(m_dir.path()).filePath(SiteSchema::FileName));
        m_table->connectDatabase();
        m_table->open();
    }

    Table &table() { return *m_table; }
    QList<SiteRow> rows() const { return RegisterFiles::read(m_dir.path()); }

    // The row ids of the sites, in name order.
    QList<qint64> rowIds() const
    {
        QList<qint64> ids;
        m_table->fieldValues(SiteSchema::Name, &ids);
        return ids;
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Table> m_table;
};

// Everything a run reported, in order.
struct Reports
{
    QList<CheckedSite> stored;
    QList<QPair<int, int>> progress;
    QList<CheckRunEnd> ends;
};

void collect(CheckRun &run, Reports &reports)
{
    QObject::connect(
        &run, &CheckRun::siteStored, &run, [&reports](const CheckedSite &site) { reports.stored << site; });
    QObject::connect(&run, &CheckRun::progressed, &run,
        [&reports](int processed, int total) { reports.progress << qMakePair(processed, total); });
    QObject::connect(&run, &CheckRun::finished, &run, [&reports](const CheckRunEnd &end) { reports.ends << end; });
}

CheckRunOptions transfers(int atOnce)
{
    CheckRunOptions options;
    options.transfersAtOnce = atOnce;
    return options;
}

// Runs `run` on its own thread until it reports its end.
#define RUN_TO_END(run, reports)                                                                                       \
    do {                                                                                                               \
        collect((run), (reports));                                                                                     \
        (run).start();                                                                                                 \
        QTRY_COMPARE_WITH_TIMEOUT((reports).ends.size(), 1, 30000);                                                    \
    } while (false)

} // namespace

void TestCheckRun::initTestCase()
{
    Clock::setTodayForTesting(Today);
}

void TestCheckRun::cleanupTestCase()
{
    Clock::setTodayForTesting(QDate());
}

void TestCheckRun::storesEachResultAndReportsIt_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("longCheck");
    QTest::addColumn<bool>("removeSpaces");
    QTest::addColumn<ResultPicture>("picture");
    QTest::addColumn<bool>("stamped");

    QTest::newRow("minimum found, no code")
        << QByteArray(LinkPage) << QString() << false << ResultPicture::MinimumFound << true;
    QTest::newRow("both found") << QByteArray(LinkPage) << QStringLiteral("Links:") << false << ResultPicture::BothFound
                                << true;
    QTest::newRow("only minimum found") << QByteArray(LinkPage) << QStringLiteral("elsewhere") << false
                                        << ResultPicture::OnlyMinimumFound << true;
    QTest::newRow("neither found") << QByteArray("<p>nothing of ours here</p>") << QStringLiteral("elsewhere") << false
                                   << ResultPicture::NeitherFound << false;
    QTest::newRow("minimum not found") << QByteArray("<p>nothing of ours here</p>") << QString() << false
                                       << ResultPicture::MinimumNotFound << false;
    QTest::newRow("found only with spaces removed")
        << QByteArray("<p>my site.com</p>") << QString() << true << ResultPicture::MinimumFound << true;
    QTest::newRow("too short for a page")
        << QByteArray("<p></p>") << QString() << false << ResultPicture::BadUrl << false;
}

// One site per kind of page, between two ordinary ones: the stored result and LastFound, the
// reports of each stored site and of the progress, and the end of a run that went through.
void TestCheckRun::storesEachResultAndReportsIt()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, longCheck);
    QFETCH(bool, removeSpaces);
    QFETCH(ResultPicture, picture);
    QFETCH(bool, stamped);

    TestHttpServer server;
    QList<SiteRow> rows = numberedSites(server, 3);
    server.setRoute(sitePath(1), 200, page);
    rows[1].longCheck = longCheck;
    if (removeSpaces)
        rows[1].shortCheck = QStringLiteral("my site.com");
    Register store(rows);
    CheckRunOptions options;
    options.removeSpaces = removeSpaces;
    CheckRun run(store.table(), store.rowIds(), options);
    Reports reports;
    RUN_TO_END(run, reports);

    const CheckRunEnd end = reports.ends.at(0);
    QVERIFY(!end.failed);
    QVERIFY(!end.stoppedEarly);
    QVERIFY(!end.detached);
    const QList<SiteRow> stored = store.rows();
    QCOMPARE(stored.at(1).imageIndex, storedValue(picture));
    QCOMPARE(stored.at(1).lastFound, stamped ? Today : PreviousFound);
    QCOMPARE(stored.at(1).added, PreviousAdded);
    for (const int other : {0, 2}) {
        QCOMPARE(stored.at(other).imageIndex, storedValue(ResultPicture::MinimumFound));
        QCOMPARE(stored.at(other).lastFound, Today);
    }

    QCOMPARE(reports.stored.size(), 3);
    const QList<qint64> ids = store.rowIds();
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(reports.stored.at(i).position, i);
        QCOMPARE(reports.stored.at(i).rowId, ids.at(i));
        QCOMPARE(reports.stored.at(i).fetchedUrl, QStringLiteral("http://www.") + rows.at(i).url);
        QVERIFY(reports.stored.at(i).passedOver.isEmpty());
    }
    QCOMPARE(reports.stored.at(1).picture, picture);
    QCOMPARE(reports.progress, (QList<QPair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
}

// The sites are checked and stored in the order they are given, not in the register's order.
void TestCheckRun::walksTheSitesInTheOrderGiven()
{
    TestHttpServer server;
    Register store(numberedSites(server, 4));
    const QList<qint64> ids = store.rowIds();
    CheckRun run(store.table(), {ids.at(3), ids.at(0), ids.at(2)}, transfers(1));
    Reports reports;
    RUN_TO_END(run, reports);

    QCOMPARE(requestedPaths(server), (QStringList{sitePath(3), sitePath(0), sitePath(2)}));
    QCOMPARE(reports.stored.size(), 3);
    QCOMPARE(reports.stored.at(0).rowId, ids.at(3));
    QCOMPARE(reports.stored.at(1).rowId, ids.at(0));
    QCOMPARE(reports.stored.at(2).rowId, ids.at(2));
    const QList<SiteRow> stored = store.rows();
    QCOMPARE(stored.at(1).imageIndex, storedValue(ResultPicture::NotChecked));
    QCOMPARE(stored.at(1).lastFound, PreviousFound);
    for (const int checked : {0, 2, 3})
        QCOMPARE(stored.at(checked).imageIndex, storedValue(ResultPicture::MinimumFound));
}

// A site removed from the register after the list was filled is counted as reached, but neither
// fetched nor given a result; the sites around it are.
void TestCheckRun::siteWhoseRecordHasGoneCountsAsReached()
{
    TestHttpServer server;
    Register store(numberedSites(server, 3));
    QList<qint64> ids = store.rowIds();
    const qint64 gone = ids.at(2) + 1000;
    CheckRun run(store.table(), {ids.at(0), gone, ids.at(2)}, transfers(8));
    Reports reports;
    RUN_TO_END(run, reports);

    QCOMPARE(requestedPaths(server), (QStringList{sitePath(0), sitePath(2)}));
    QCOMPARE(reports.stored.size(), 2);
    QCOMPARE(reports.stored.at(0).position, 0);
    QCOMPARE(reports.stored.at(1).position, 2);
    QCOMPARE(reports.progress, (QList<QPair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    QVERIFY(!reports.ends.at(0).stoppedEarly);
}

// Abort while a page is being fetched: that fetch stops, its site keeps the result and LastFound it
// had, nothing after it is fetched, and the end says the walk stopped early.
void TestCheckRun::abortStopsTheFetchUnderWay()
{
    TestHttpServer server;
    Register store(numberedSites(server, 3));
    server.setDelay(sitePath(1), 5000);
    CheckRun run(store.table(), store.rowIds(), transfers(1));
    Reports reports;
    collect(run, reports);
    run.start();
    QTRY_COMPARE(server.requestCount(sitePath(1)), 1);
    run.abort();
    QVERIFY(run.isAbortRequested());
    QTRY_COMPARE_WITH_TIMEOUT(reports.ends.size(), 1, 4000); // well before the page would come

    const CheckRunEnd end = reports.ends.at(0);
    QVERIFY(end.stoppedEarly);
    QVERIFY(!end.failed);
    QCOMPARE(requestedPaths(server), (QStringList{sitePath(0), sitePath(1)}));
    const QList<SiteRow> stored = store.rows();
    QCOMPARE(stored.at(0).imageIndex, storedValue(ResultPicture::MinimumFound));
    QCOMPARE(stored.at(1).imageIndex, storedValue(ResultPicture::NotChecked));
    QCOMPARE(stored.at(1).lastFound, PreviousFound);
    QCOMPARE(stored.at(2).imageIndex, storedValue(ResultPicture::NotChecked));
    QCOMPARE(reports.stored.size(), 1);
    QCOMPARE(reports.progress.last(), qMakePair(1, 3));
}

// A run aborted before it starts fetches nothing and stores nothing.
void TestCheckRun::abortBeforeTheStartChecksNothing()
{
    TestHttpServer server;
    Register store(numberedSites(server, 2));
    CheckRun run(store.table(), store.rowIds(), transfers(8));
    run.abort();
    Reports reports;
    RUN_TO_END(run, reports);

    QVERIFY(reports.ends.at(0).stoppedEarly);
    QCOMPARE(pageRequestCount(server), 0);
    QVERIFY(reports.stored.isEmpty());
    QCOMPARE(reports.progress, (QList<QPair<int, int>>{{0, 2}}));
    for (const SiteRow &row : store.rows())
        QCOMPARE(row.imageIndex, storedValue(ResultPicture::NotChecked));
}

// With one transfer no page is asked for before the one before it has been stored, even when
// every site has a host of its own; with eight, pages are fetched at once.
void TestCheckRun::oneTransferFetchesOnePageAtATime()
{
    for (const int atOnce : {1, 8}) {
        TestHttpServer server;
        Register store(numberedSites(server, 12, true));
        for (int i = 0; i < 12; ++i)
            server.setDelay(sitePath(i), 50);
        bool requestedAhead = false;
        CheckRun run(store.table(), store.rowIds(), transfers(atOnce));
        Reports reports;
        // As each site is stored, the server has seen the requests of that site and the ones
        // before it; with one transfer, no others.
        connect(&run, &CheckRun::siteStored, this, [&](const CheckedSite &site) {
            if (pageRequestCount(server) > site.position + 1)
                requestedAhead = true;
        });
        RUN_TO_END(run, reports);

        QCOMPARE(reports.stored.size(), 12);
        QCOMPARE(pageRequestCount(server), 12);
        if (atOnce == 1) {
            QCOMPARE(server.mostAtOnce(), 1);
            QVERIFY(!requestedAhead);
        } else {
            QVERIFY2(server.mostAtOnce() > 1, qPrintable(QString::number(server.mostAtOnce())));
            QVERIFY(requestedAhead);
        }
    }
}

void TestCheckRun::failedWriteTakesBothFieldsBack_data()
{
    QTest::addColumn<QByteArray>("trigger");
    QTest::addColumn<int>("transfersAtOnce");

    const QByteArray refuseResult = "CREATE TRIGGER refuse BEFORE UPDATE ON LinkCheck "
                                    "WHEN NEW.Name = 'site01' AND NEW.ImageIndex IS NOT OLD.ImageIndex "
                                    "BEGIN SELECT RAISE(ABORT, 'disk quota exceeded'); END;";
    const QByteArray refuseDate = "CREATE TRIGGER refuse BEFORE UPDATE ON LinkCheck "
                                  "WHEN NEW.Name = 'site01' AND NEW.LastFound IS NOT OLD.LastFound "
                                  "BEGIN SELECT RAISE(ABORT, 'disk quota exceeded'); END;";
    QTest::newRow("result refused") << refuseResult << 1;
    QTest::newRow("LastFound refused") << refuseDate << 1;
    QTest::newRow("result refused, eight at once") << refuseResult << 8;
}

// The register refuses one of the writes of a site: neither LastFound nor the result of that site
// is kept, no later site is stored, and the run ends early with the register's message. The table
// is left out of its edit.
void TestCheckRun::failedWriteTakesBothFieldsBack()
{
    QFETCH(QByteArray, trigger);
    QFETCH(int, transfersAtOnce);

    TestHttpServer server;
    Register store(numberedSites(server, 3), trigger);
    CheckRun run(store.table(), store.rowIds(), transfers(transfersAtOnce));
    Reports reports;
    RUN_TO_END(run, reports);

    const CheckRunEnd end = reports.ends.at(0);
    QVERIFY(end.failed);
    QVERIFY2(end.failure.contains(QStringLiteral("disk quota exceeded")), qPrintable(end.failure));
    QVERIFY(end.stoppedEarly);
    if (transfersAtOnce == 1)
        QCOMPARE(requestedPaths(server), (QStringList{sitePath(0), sitePath(1)}));
    const QList<SiteRow> stored = store.rows();
    QCOMPARE(stored.at(0).imageIndex, storedValue(ResultPicture::MinimumFound));
    QCOMPARE(stored.at(0).lastFound, Today);
    QCOMPARE(stored.at(1).imageIndex, storedValue(ResultPicture::NotChecked));
    QCOMPARE(stored.at(1).lastFound, PreviousFound);
    QCOMPARE(stored.at(2).imageIndex, storedValue(ResultPicture::NotChecked));
    QCOMPARE(stored.at(2).lastFound, PreviousFound);
    QCOMPARE(reports.stored.size(), 1);
    // The failed site was reached but not stored: the last report is of the site before it.
    QCOMPARE(reports.progress.last(), qMakePair(1, 3));
    QCOMPARE(store.table().state(), Table::State::Browse);
}

// Every write is posted through the table, so the rules attached to its events see each one:
// LastFound and the result, one post each.
void TestCheckRun::writesGoThroughTheTablesEvents()
{
    TestHttpServer server;
    QList<SiteRow> rows = numberedSites(server, 2);
    server.setRoute(sitePath(1), 200, "<p>nothing of ours here</p>");
    Register store(rows);
    QStringList posts;
    store.table().beforePost = [&] {
        posts << store.table().text(SiteSchema::Name) + QLatin1Char(':') + store.table().text(SiteSchema::ImageIndex);
    };
    CheckRun run(store.table(), store.rowIds(), transfers(8));
    Reports reports;
    RUN_TO_END(run, reports);

    // site00 is found (LastFound, then the result); site01 is not (the result only).
    QCOMPARE(posts, (QStringList{QStringLiteral("site00:0"), QStringLiteral("site00:7"), QStringLiteral("site01:6")}));
    QVERIFY(!reports.ends.at(0).failed);
}

// A rule that refuses a write has told the user why itself: the run ends early with no text of its
// own to report.
void TestCheckRun::refusalByARuleEndsTheRunWithoutText()
{
    TestHttpServer server;
    Register store(numberedSites(server, 3));
    store.table().beforePost = [&] {
        if (store.table().text(SiteSchema::Name) == QLatin1String("site01"))
            throw SilentAbort();
    };
    CheckRun run(store.table(), store.rowIds(), transfers(1));
    Reports reports;
    RUN_TO_END(run, reports);

    const CheckRunEnd end = reports.ends.at(0);
    QVERIFY(end.failed);
    QVERIFY(end.failure.isEmpty());
    QVERIFY(end.stoppedEarly);
    QCOMPARE(reports.stored.size(), 1);
    QCOMPARE(store.rows().at(1).lastFound, PreviousFound);
    QCOMPARE(store.table().state(), Table::State::Browse);
}

// A front with a thread of its own runs the fetches there; the register's work still happens on
// the table's thread, and the end is returned instead of reported.
void TestCheckRun::executeFetchesOnTheCallersThread()
{
    TestHttpServer server;
    Register store(numberedSites(server, 3));
    CheckRun run(store.table(), store.rowIds(), transfers(8));
    Reports reports;
    collect(run, reports);
    QList<bool> storedOnTableThread;
    connect(&run, &CheckRun::siteStored, this,
        [&](const CheckedSite &) { storedOnTableThread << (QThread::currentThread() == thread()); });
    std::optional<CheckRunEnd> end;
    std::unique_ptr<QThread> front(QThread::create([&] { end = run.execute(); }));
    front->start();
    QTRY_VERIFY_WITH_TIMEOUT(front->isFinished(), 30000);

    QVERIFY(end);
    QVERIFY(!end->failed);
    QVERIFY(!end->stoppedEarly);
    QVERIFY(reports.ends.isEmpty());
    QCOMPARE(storedOnTableThread, (QList<bool>{true, true, true}));
    for (const SiteRow &row : store.rows())
        QCOMPARE(row.imageIndex, storedValue(ResultPicture::MinimumFound));
}

// A run cut loose while a page is being fetched: its fetch stops, and the run neither writes to
// the register nor reports anything again, even once the register has been closed under it;
// deleting it waits for its thread.
void TestCheckRun::detachedRunLeavesTheRegisterAlone()
{
    TestHttpServer server;
    Register store(numberedSites(server, 3));
    server.setDelay(sitePath(1), 5000);
    QElapsedTimer timer;
    timer.start();
    auto run = std::make_unique<CheckRun>(store.table(), store.rowIds(), transfers(1));
    Reports reports;
    collect(*run, reports);
    run->start();
    QTRY_COMPARE(server.requestCount(sitePath(1)), 1);
    QCOMPARE(reports.stored.size(), 1);

    run->detach();
    store.table().close();
    run.reset();

    QVERIFY2(timer.elapsed() < 4000, "the fetch under way was not stopped");
    QCoreApplication::processEvents();
    QCOMPARE(reports.stored.size(), 1);
    QVERIFY(reports.ends.isEmpty());
    QCOMPARE(requestedPaths(server), (QStringList{sitePath(0), sitePath(1)}));
    const QList<SiteRow> stored = store.rows();
    QCOMPARE(stored.at(0).imageIndex, storedValue(ResultPicture::MinimumFound));
    QCOMPARE(stored.at(1).imageIndex, storedValue(ResultPicture::NotChecked));
    QCOMPARE(stored.at(2).imageIndex, storedValue(ResultPicture::NotChecked));
}

PELLWICK_TEST_GUILESS_MAIN(TestCheckRun)
#include "tst_checkrun.moc"
