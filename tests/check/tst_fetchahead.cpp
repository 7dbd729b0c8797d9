#include "core/register/SiteSchema.h"
#include "harness/TestMain.h"
#include "platform/Clock.h"

#include "CheckRunHarness.h"

#include <QProgressBar>
#include <QTcpServer>

using namespace CheckRunHarness;

// A run fetches several partner pages at once and still hands every result back in list order:
// what the register, the list and the window show afterwards is what one page at a time gives.
class TestFetchAhead : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void settingIsRead_data();
    void settingIsRead();
    void sameResultsOneAtATimeAndEightAtOnce();
    void transfersAtOnceBoundTheServersLoad_data();
    void transfersAtOnceBoundTheServersLoad();
    void stoppingStoresNothingPastTheLastSiteShown_data();
    void stoppingStoresNothingPastTheLastSiteShown();
};

namespace {

// `count` sites, each on a host of its own, whose pages answer after uneven delays so that they
// arrive out of list order.
QList<SiteRow> sitesOnOwnHosts(TestHttpServer &server, int count)
{
    QList<SiteRow> rows;
    for (int i = 0; i < count; ++i) {
        const QString path = sitePath(i);
        server.setRoute(path, 200, "<p>Links: <a href=\"http://www.mysite.com\">mysite.com</a></p>");
        server.setDelay(path, 100 + (i * 37) % 300);
        rows << siteOnHost(
            QStringLiteral("site%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("host%1").arg(i), server, path);
    }
    return rows;
}

// The number of sites, from the top of the list, that hold the found result; every site after
// them must still hold what it had before the run (result 0, the old LastFound), and the list must
// show what the register holds.
int checkedPrefix(const QList<SiteRow> &stored, const ColumnListBox *list)
{
    int checked = 0;
    while (checked < stored.size() && stored.at(checked).imageIndex == 7)
        ++checked;
    for (int i = 0; i < stored.size(); ++i) {
        const bool isChecked = i < checked;
        if (stored.at(i).imageIndex != (isChecked ? 7 : 0)
            || stored.at(i).lastFound != (isChecked ? Today : PreviousFound)
            || list->imageValue(i) != stored.at(i).imageIndex)
            return -1;
    }
    return checked;
}

// What a run left behind, as far as anybody can see it.
struct RunPicture
{
    QList<SiteRow> stored; // the register's rows, in name order
    QList<int> listPictures; // every list item's result picture
    QString current; // the Name of the record the table stands on
    int progress = 0;
    QString status;

    static RunPicture of(const WindowFixture &fixture)
    {
        MainWindow *mainWindow = fixture.mainWindow();
        RunPicture picture;
        picture.stored = RegisterFiles::read(fixture.dir());
        for (int i = 0; i < mainWindow->siteList()->count(); ++i)
            picture.listPictures << mainWindow->siteList()->imageValue(i);
        picture.current = mainWindow->siteTable()->text(SiteSchema::Name);
        picture.progress = mainWindow->progressBar()->value();
        picture.status = mainWindow->statusLabel()->text();
        return picture;
    }
};

// A port on the loopback address where nothing listens: connections to it are refused.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

void TestFetchAhead::initTestCase()
{
    Clock::setTodayForTesting(Today);
}

void TestFetchAhead::cleanupTestCase()
{
    Clock::setTodayForTesting(QDate());
}

void TestFetchAhead::settingIsRead_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("transfers");
    QTest::newRow("one at a time") << QByteArray("1") << 1;
    QTest::newRow("four") << QByteArray("4") << 4;
    QTest::newRow("spaces around") << QByteArray(" 3 ") << 3;
    QTest::newRow("zero: one") << QByteArray("0") << 1;
    QTest::newRow("negative: one") << QByteArray("-2") << 1;
    QTest::newRow("above sixteen: sixteen") << QByteArray("40") << 16;
    QTest::newRow("not a number: the default") << QByteArray("many") << 8;
    QTest::newRow("empty: the default") << QByteArray("") << 8;
}

void TestFetchAhead::settingIsRead()
{
    QFETCH(QByteArray, value);
    QFETCH(int, transfers);
    {
        const TransfersSetting setting(value);
        QCOMPARE(CheckRunSettings::transfersAtOnce(), transfers);
    }
    QTemporaryDir emptyConfig;
    qputenv("XDG_CONFIG_HOME", emptyConfig.path().toUtf8());
    QCOMPARE(CheckRunSettings::transfersAtOnce(), CheckRunSettings::DefaultTransfersAtOnce);
    qunsetenv("XDG_CONFIG_HOME");
}

// Every kind of page, three times over on hosts of their own and in an order that makes the pages
// arrive out of list order when fetched together: the slow and the silent ones hold back the
// hand-back while later pages are already in. Both runs leave the same register, list and window;
// the eight-at-once run also gives each kind its own result.
void TestFetchAhead::sameResultsOneAtATimeAndEightAtOnce()
{
    TestHttpServer server;
    const QByteArray both = "<p><a href=\"http://www.mysite.com\">My Site</a></p>";
    const QString longCheck = QStringLiteral("<a href=\"http://www.mysite.com\">My Site</a>");
    struct Kind
    {
        QString name;
        int image;
        bool stamped;
    };
    const QList<Kind> kinds{{QStringLiteral("found"), 2, true}, {QStringLiteral("minimum"), 4, true},
        {QStringLiteral("missing"), 1, false}, {QStringLiteral("short"), 5, false},
        {QStringLiteral("status404"), 6, false}, {QStringLiteral("refused"), 6, false},
        {QStringLiteral("redirected"), 2, true}, {QStringLiteral("slow"), 2, true},
        {QStringLiteral("silent"), 6, false}};
    const quint16 refusedPort = closedPort();
    QList<SiteRow> rows;
    QHash<QString, Kind> kindOfSite;
    for (int round = 0; round < 3; ++round) {
        for (const Kind &kind : kinds) {
            const QString name = QStringLiteral("%1 %2").arg(round).arg(kind.name);
            const QString path = QStringLiteral("/%1-%2.htm").arg(kind.name).arg(round);
            SiteRow row = siteOnHost(name, QStringLiteral("h%1%2").arg(kind.name).arg(round), server, path);
            row.shortCheck = QStringLiteral("mysite.com");
            row.longCheck = longCheck;
            if (kind.name == u"found" || kind.name == u"slow")
                server.setRoute(path, 200, both);
            else if (kind.name == u"minimum")
                server.setRoute(path, 200, "<p>see mysite.com for more</p>");
            else if (kind.name == u"missing")
                server.setRoute(path, 200, "<p>no link to be found here</p>");
            else if (kind.name == u"short")
                server.setRoute(path, 200, "tiny");
            else if (kind.name == u"status404")
                server.setRoute(path, 404, both);
            else if (kind.name == u"refused")
                row.url = QStringLiteral("refused%1.localhost:%2%3").arg(round).arg(refusedPort).arg(path);
            else if (kind.name == u"redirected")
                server.setRedirect(path, QStringLiteral("/found-%1.htm").arg(round));
            else if (kind.name == u"silent")
                server.setSilent(path);
            if (kind.name == u"slow")
                server.setDelay(path, 600);
            kindOfSite.insert(name, kind);
            rows << row;
        }
    }

    QList<RunPicture> pictures;
    for (const QByteArray &transfers : {QByteArray("1"), QByteArray("8")}) {
        const TransfersSetting setting(transfers);
        WindowFixture fixture(rows);
        MainWindow *mainWindow = fixture.mainWindow();
        RUN_TO_END(mainWindow, mainWindow->runAllButton());
        pictures << RunPicture::of(fixture);
    }

    const RunPicture &single = pictures.at(0);
    const RunPicture &parallel = pictures.at(1);
    QCOMPARE(parallel.stored.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const SiteRow &one = single.stored.at(i);
        const SiteRow &eight = parallel.stored.at(i);
        QCOMPARE(eight.name, one.name);
        QCOMPARE(eight.imageIndex, one.imageIndex);
        QCOMPARE(eight.lastFound, one.lastFound);
        QCOMPARE(eight.added, one.added);
        const Kind kind = kindOfSite.value(eight.name);
        QCOMPARE(eight.imageIndex, kind.image);
        QCOMPARE(eight.lastFound, kind.stamped ? Today : PreviousFound);
        QCOMPARE(eight.added, PreviousAdded);
    }
    QCOMPARE(parallel.listPictures, single.listPictures);
    QCOMPARE(parallel.current, single.current);
    QCOMPARE(parallel.progress, 100);
    QCOMPARE(parallel.progress, single.progress);
    QCOMPARE(parallel.status, single.status);
}

void TestFetchAhead::transfersAtOnceBoundTheServersLoad_data()
{
    QTest::addColumn<QByteArray>("transfers");
    QTest::addColumn<int>("atMost");
    QTest::newRow("one at a time") << QByteArray("1") << 1;
    QTest::newRow("eight at once") << QByteArray("8") << 8;
}

// Twenty sites on one host and twenty on hosts of their own, every answer held back a while: the
// run never has two requests open at one host, never more than the setting allows in all, and
// with more than one allowed it does use them.
void TestFetchAhead::transfersAtOnceBoundTheServersLoad()
{
    QFETCH(QByteArray, transfers);
    QFETCH(int, atMost);

    TestHttpServer server;
    QList<SiteRow> rows;
    for (int i = 0; i < 40; ++i) {
        const QString path = sitePath(i);
        server.setRoute(path, 200, "<p>Links: <a href=\"http://www.mysite.com\">mysite.com</a></p>");
        server.setDelay(path, 60);
        // Every other site on the one busy host, so that the two kinds interleave in the list.
        const QString host = i % 2 == 0 ? QStringLiteral("busy") : QStringLiteral("own%1").arg(i);
        rows << siteOnHost(QStringLiteral("site%1").arg(i, 2, 10, QLatin1Char('0')), host, server, path);
    }
    const TransfersSetting setting(transfers);
    WindowFixture fixture(rows);
    MainWindow *mainWindow = fixture.mainWindow();
    RUN_TO_END(mainWindow, mainWindow->runAllButton());

    QCOMPARE(pageRequestCount(server), 40);
    QCOMPARE(server.mostAtOnce("www.busy.localhost"), 1);
    QVERIFY2(server.mostAtOnce() <= atMost, qPrintable(QString::number(server.mostAtOnce())));
    if (atMost > 1)
        QVERIFY2(server.mostAtOnce() > 1, "the pages were fetched one at a time");
    else
        QCOMPARE(requestedPaths(server), [] {
            QStringList paths;
            for (int i = 0; i < 40; ++i)
                paths << sitePath(i);
            return paths;
        }());
    for (const SiteRow &row : RegisterFiles::read(fixture.dir()))
        QCOMPARE(row.imageIndex, 7);
}

void TestFetchAhead::stoppingStoresNothingPastTheLastSiteShown_data()
{
    QTest::addColumn<bool>("byClosing");
    QTest::newRow("Abort") << false;
    QTest::newRow("closing the window") << true;
}

// Abort, or closing the window, while pages are being fetched ahead: the sites with a new result
// are exactly the first ones of the list, up to the last one shown; the list shows what the
// register holds; no request is left open at the server, nor made after the run. Closing waits
// for the run before the register closes.
void TestFetchAhead::stoppingStoresNothingPastTheLastSiteShown()
{
    QFETCH(bool, byClosing);

    TestHttpServer server;
    const int sites = 60;
    const TransfersSetting setting("8");
    WindowFixture fixture(sitesOnOwnHosts(server, sites));
    MainWindow *mainWindow = fixture.mainWindow();
    ColumnListBox *list = mainWindow->siteList();

    QTest::mouseClick(mainWindow->runAllButton(), Qt::LeftButton);
    const QPointer<CheckRunWorker> worker(mainWindow->checkWorker());
    QVERIFY(worker);
    // The list is redrawn only at the end, but its values follow each stored result.
    QTRY_VERIFY_WITH_TIMEOUT(list->imageValue(5) == 7, 20000);
    if (byClosing) {
        mainWindow->close();
        QVERIFY(!mainWindow->isVisible());
        QVERIFY(!worker || worker->isFinished());
        QVERIFY(!mainWindow->siteTable()->isActive());
        QVERIFY(!mainWindow->siteRegister()->checkRunWriting());
    } else {
        QTest::mouseClick(mainWindow->abortButton(), Qt::LeftButton);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!worker, 20000);

    const int checked = checkedPrefix(RegisterFiles::read(fixture.dir()), list);
    QVERIFY2(checked >= 6 && checked < sites, qPrintable(QString::number(checked)));
    QTRY_COMPARE_WITH_TIMEOUT(server.openRequests(), 0, 2000);
    const int requestsAfterTheRun = pageRequestCount(server);
    QTest::qWait(400);
    QCOMPARE(pageRequestCount(server), requestsAfterTheRun);
    QCOMPARE(mainWindow->statusLabel()->text(), QStringLiteral("Done"));
    QVERIFY(fixture.responder.prompts().isEmpty());
}

PELLWICK_TEST_MAIN(TestFetchAhead)
#include "tst_fetchahead.moc"
