#include "core/check/PageClient.h"
#include "harness/TestMain.h"
#include "platform/Clock.h"

#include "CheckRunHarness.h"

#include <QElapsedTimer>
#include <QProgressBar>

using namespace CheckRunHarness;

// Partner servers that do not play fair: a body that never ends, one of hundreds of megabytes, a
// page that drips in a few bytes at a time, a server that accepts and never answers, a redirect
// loop. Every site still ends with a result, Abort and closing the window take effect at once, and
// an address's user name and password never leave the machine.
//
// The bounds on time here are generous, so that a slow machine does not fail them: they are
// there to catch a run that hangs (a drip would hold it for a minute), not to measure. The
// figures are measured by bench/bench_hostilerun.
class TestHostilePages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void everyHostilePageEndsWithAFailedFetch();
    void abortStopsASlowDrip();
    void closingTheWindowStopsASlowDrip();
    void userInformationIsNeverSent();
};

namespace {

// A page that drips in a few bytes at a time, far below the read time-out: only the overall
// limit, Abort or closing the window end it.
constexpr int DripIntervalMs = 200;

// Well below the minute a drip would hold the run without the stop through the transfer.
constexpr qint64 StopBoundMs = 8000;

// Three sites; the middle one drips, and has an earlier result that it must keep when its fetch
// is stopped.
QList<SiteRow> dripSites(TestHttpServer &server)
{
    serveNumberedPages(server, 3);
    server.setDrip(sitePath(1), "<p>mysite.com</p>\n", DripIntervalMs);
    QList<SiteRow> rows = numberedSites(server, 3);
    rows[1].imageIndex = 3;
    return rows;
}

} // namespace

void TestHostilePages::initTestCase()
{
    Clock::setTodayForTesting(Today);
}

void TestHostilePages::cleanupTestCase()
{
    Clock::setTodayForTesting(QDate());
}

void TestHostilePages::everyHostilePageEndsWithAFailedFetch()
{
    TestHttpServer server;
    server.setEndless(QStringLiteral("/endless.htm"));
    server.setLargeBody(QStringLiteral("/huge.htm"), qint64(300) * 1024 * 1024);
    server.setLargeBody(QStringLiteral("/justover.htm"), PageClient::MaxBodyBytes + 1);
    server.setLargeBody(QStringLiteral("/atthecap.htm"), PageClient::MaxBodyBytes, "mysite.com ");
    server.setSilent(QStringLiteral("/silent.htm"));
    server.setRedirect(QStringLiteral("/loop.htm"), QStringLiteral("/loop.htm"));
    server.setRoute(QStringLiteral("/good.htm"), 200, "<p>mysite.com</p>");
    const QList<SiteRow> rows{
        servedSite(QStringLiteral("a endless body"), server, QStringLiteral("/endless.htm")),
        servedSite(QStringLiteral("b 300 MB body"), server, QStringLiteral("/huge.htm")),
        servedSite(QStringLiteral("c one byte over the cap"), server, QStringLiteral("/justover.htm")),
        servedSite(QStringLiteral("d exactly the cap"), server, QStringLiteral("/atthecap.htm")),
        servedSite(QStringLiteral("e accepts, never answers"), server, QStringLiteral("/silent.htm")),
        servedSite(QStringLiteral("f redirect loop"), server, QStringLiteral("/loop.htm")),
        servedSite(QStringLiteral("g good page"), server, QStringLiteral("/good.htm")),
    };
    WindowFixture fixture(rows);
    MainWindow *mainWindow = fixture.mainWindow();

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(mainWindow->runAllButton(), Qt::LeftButton);
    const QPointer<CheckRunWorker> worker(mainWindow->checkWorker());
    QVERIFY(worker);
    QTRY_VERIFY_WITH_TIMEOUT(!worker, PageClient::OverallLimitMs + 30000);
    // The silent server costs the read time-out; none of the others may hold the run for long.
    QVERIFY2(clock.elapsed() < PageClient::OverallLimitMs, qPrintable(QString::number(clock.elapsed())));

    const QList<SiteRow> stored = RegisterFiles::read(fixture.dir());
    QCOMPARE(stored.size(), rows.size());
    // A body of exactly the cap is kept and compared like any page; every other hostile page is
    // a failed fetch.
    for (const SiteRow &row : stored) {
        const bool compared = row.name.startsWith(QLatin1Char('d')) || row.name.startsWith(QLatin1Char('g'));
        QCOMPARE(row.imageIndex, compared ? 7 : 6);
        QCOMPARE(row.lastFound, compared ? Today : PreviousFound);
    }
    QCOMPARE(mainWindow->statusLabel()->text(), QStringLiteral("Done"));
    QVERIFY(fixture.responder.prompts().isEmpty());
}

// Abort while a page drips in: the fetch stops at once, the dripping site keeps the result it had
// before the run, the sites before it keep theirs from this run, and none after it is fetched.
void TestHostilePages::abortStopsASlowDrip()
{
    TestHttpServer server;
    WindowFixture fixture(dripSites(server));
    MainWindow *mainWindow = fixture.mainWindow();

    QTest::mouseClick(mainWindow->runAllButton(), Qt::LeftButton);
    const QPointer<CheckRunWorker> worker(mainWindow->checkWorker());
    QVERIFY(worker);
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(sitePath(1)), 1, 20000);
    QTest::qWait(3 * DripIntervalMs); // the drip is under way

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(mainWindow->abortButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!worker, 30000);
    QVERIFY2(clock.elapsed() < StopBoundMs, qPrintable(QString::number(clock.elapsed())));

    QCOMPARE(mainWindow->statusLabel()->text(), QStringLiteral("Done"));
    QCOMPARE(mainWindow->progressBar()->value(), 33); // where the run stopped
    QCOMPARE(mainWindow->progressBar()->text(), QStringLiteral("1 of 3"));
    QCOMPARE(requestedPaths(server), (QStringList{sitePath(0), sitePath(1)}));
    const QList<SiteRow> rows = RegisterFiles::read(fixture.dir());
    QCOMPARE(rows.at(0).imageIndex, 7);
    QCOMPARE(rows.at(0).lastFound, Today);
    QCOMPARE(rows.at(1).imageIndex, 3);
    QCOMPARE(rows.at(1).lastFound, PreviousFound);
    QCOMPARE(rows.at(2).imageIndex, 0);
    QCOMPARE(mainWindow->siteList()->imageValue(1), 3); // the list goes on showing the result it had
    QVERIFY(!mainWindow->abortRequested());
    QVERIFY(fixture.responder.prompts().isEmpty());
}

// Closing the window while a page drips in: the window goes at once, with what was stored before.
void TestHostilePages::closingTheWindowStopsASlowDrip()
{
    TestHttpServer server;
    WindowFixture fixture(dripSites(server));
    MainWindow *mainWindow = fixture.mainWindow();

    QTest::mouseClick(mainWindow->runAllButton(), Qt::LeftButton);
    const QPointer<CheckRunWorker> worker(mainWindow->checkWorker());
    QVERIFY(worker);
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(sitePath(1)), 1, 20000);
    QTest::qWait(3 * DripIntervalMs);

    QElapsedTimer clock;
    clock.start();
    mainWindow->close();
    QVERIFY2(clock.elapsed() < StopBoundMs, qPrintable(QString::number(clock.elapsed())));

    QVERIFY(!mainWindow->isVisible());
    QVERIFY(!mainWindow->siteTable()->isActive());
    QVERIFY(!worker || worker->isFinished());
    QCOMPARE(requestedPaths(server), (QStringList{sitePath(0), sitePath(1)}));
    const QList<SiteRow> rows = RegisterFiles::read(fixture.dir());
    QCOMPARE(rows.at(0).imageIndex, 7);
    QCOMPARE(rows.at(1).imageIndex, 3);
    QCOMPARE(rows.at(1).lastFound, PreviousFound);
    QCOMPARE(rows.at(2).imageIndex, 0);
    QTRY_VERIFY(!worker);
}

// A stored address may carry a user name and password ("user:secret@host/page"): the page is
// fetched from the host without them, and no request carries them in any form.
void TestHostilePages::userInformationIsNeverSent()
{
    TestHttpServer server;
    server.setRoute(QStringLiteral("/p.htm"), 200, "<p>mysite.com</p>");
    SiteRow site = servedSite(QStringLiteral("Partner"), server, QStringLiteral("/p.htm"));
    site.url = QStringLiteral("user:s3cret@") + site.url;
    WindowFixture fixture({site});
    MainWindow *mainWindow = fixture.mainWindow();

    RUN_TO_END(mainWindow, mainWindow->runAllButton());

    // Neither the page's request nor that of its host's robots.txt.
    const QList<RecordedRequest> requests = server.requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).requestLine, QByteArray("GET /p.htm HTTP/1.0"));
    QCOMPARE(requests.at(1).requestLine, QByteArray("GET /robots.txt HTTP/1.0"));
    for (const RecordedRequest &request : requests) {
        QVERIFY(!request.hasHeader("Authorization"));
        for (const auto &header : request.headers)
            QVERIFY2(!header.second.contains("s3cret"), header.second.constData());
    }
    QCOMPARE(RegisterFiles::read(fixture.dir()).at(0).imageIndex, 7);
    // The stored address is the user's: it is kept as it was.
    QCOMPARE(RegisterFiles::read(fixture.dir()).at(0).url, site.url);
}

PELLWICK_TEST_MAIN(TestHostilePages)
#include "tst_hostilepages.moc"
