/*
 * Drives the main window through whole check runs against a local HTTP server, then checks what
 * ends up in the register file, in the site list, in the record panel and on the wire. Each test
 * gives a TestHttpServer its routes and hands WindowFixture one or more sites served by it. It
 * then starts the run with a button through RUN_TO_END and reads the register back with
 * RegisterFiles::read. initTestCase pins the clock to Today for the whole case, so LastFound can
 * be compared with a fixed date; the one test that moves the clock puts it back itself.
 */
#include "core/register/SiteSchema.h"
#include "harness/TestMain.h"
#include "platform/Clock.h"
#include "widgets/ColumnListBox.h"
#include "widgets/DbLineEdit.h"

#include "CheckRunHarness.h"

#include <QCheckBox>
#include <QScopeGuard>
#include <QTcpServer>

using namespace CheckRunHarness;

// What one check run stores for a site, against pages served by a real HTTP server: the result
// image in the register and in the list, LastFound, Added, and what went over the wire.
class TestCheckResults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // Each _data slot fills the table that its test of the same name reads with QFETCH, and the
    // test runs once per row.
    void resultOfAFetchedPage_data();
    void resultOfAFetchedPage();
    void failedFetch_data();
    void failedFetch();
    void redirects_data();
    void redirects();
    void requestCarriesTheClientSettings();
    void lastFoundNeverMovesBack();
    void tableAfterTheRun_data();
    void tableAfterTheRun();
    void recordShownIsAHighlightedSite_data();
    void recordShownIsAHighlightedSite();
};

void TestCheckResults::initTestCase()
{
    // Pinned before any test runs, so a found page stamps LastFound with the constant Today that
    // the tests compare against, not the real date.
    Clock::setTodayForTesting(Today);
}

void TestCheckResults::cleanupTestCase()
{
    // Passing an invalid QDate clears the date pinned in initTestCase.
    Clock::setTodayForTesting(QDate());
}

namespace {
// The minimum string most rows look for; each page holds it, or not, in the place its row name
// describes.
const QString MinimumString = QStringLiteral("mysite.com");
const QString LinkCode = QStringLiteral("<a href=\"http://www.mysite.com\">My Site</a>");
const QString TextCode = QStringLiteral("Best Widgets Online");
} // namespace

void TestCheckResults::resultOfAFetchedPage_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shortCheck");
    QTest::addColumn<QString>("longCheck");
    QTest::addColumn<bool>("removeSpaces");
    // image is the result index expected in both the register and the list; stamped says whether
    // LastFound must become Today or stay at PreviousFound.
    QTest::addColumn<int>("image");
    QTest::addColumn<bool>("stamped");

    // Each of the six outcomes of a compared page, first with the box unticked...
    QTest::newRow("both found") << QByteArray("<p><a href=\"http://www.mysite.com\">My Site</a></p>") << MinimumString
                                << LinkCode << false << 2 << true;
    // A page holding the preferred code but not the minimum string still counts as found: image 3,
    // and LastFound is stamped.
    QTest::newRow("only preferred found")
        << QByteArray("<p>Best Widgets Online, the shop</p>") << MinimumString << TextCode << false << 3 << true;
    QTest::newRow("only minimum found") << QByteArray("<p>Visit mysite.com today</p>") << MinimumString << TextCode
                                        << false << 4 << true;
    QTest::newRow("minimum found, no preferred code")
        << QByteArray("<p>Visit mysite.com today</p>") << MinimumString << QString() << false << 7 << true;
    // When a preferred code is given and nothing is found the result is 1; without one (next row)
    // it is 6. The image therefore depends on whether a preferred code exists, not only on the
    // page.
    QTest::newRow("neither found") << QByteArray("<p>Nothing about us here</p>") << MinimumString << TextCode << false
                                   << 1 << false;
    QTest::newRow("minimum not found, no preferred code")
        << QByteArray("<p>Nothing about us here</p>") << MinimumString << QString() << false << 6 << false;
    // The page and the check string differ in letter case from each other and the row still
    // expects 7, so matching ignores case on both sides.
    QTest::newRow("letter case ignored") << QByteArray("<P>Visit MySite.COM today</P>") << QStringLiteral("MYSITE.com")
                                         << QString() << false << 7 << true;
    // The preferred code holds a CR LF and a leading space where the page has a single space;
    // result 3 shows the line break does not stop the match.
    QTest::newRow("code typed over two lines") << QByteArray("<p>Best Widgets Online</p>") << MinimumString
                                               << QStringLiteral("Best Widgets\r\n Online") << false << 3 << true;

    // ... and with "Remove Spaces" ticked, where tags and spaces no longer count.
    QTest::newRow("spaces: link compared by its text")
        << QByteArray("<a href='http://mysite.com/'>My   Site</a> and more text") << MinimumString << LinkCode << true
        << 3 << true;
    // On this page the link markup uses single quotes, a trailing slash and no www, so LinkCode's
    // markup is never found and only the minimum inside the href is (4). With the box ticked (row
    // above), the text My Site matches once tags and spaces are dropped, giving 3.
    QTest::newRow("no spaces option: same page, markup compared")
        << QByteArray("<a href='http://mysite.com/'>My   Site</a> and more text") << MinimumString << LinkCode << false
        << 4 << true;
    // With the box ticked, a minimum that appears only inside a tag's attribute is not found: 6
    // and no stamp. Unticked (next row), the same page gives 7.
    QTest::newRow("spaces: minimum only inside a tag") << QByteArray("<a href=\"http://www.mysite.com\">Partners</a>")
                                                       << MinimumString << QString() << true << 6 << false;
    QTest::newRow("no spaces option: minimum inside a tag")
        << QByteArray("<a href=\"http://www.mysite.com\">Partners</a>") << MinimumString << QString() << false << 7
        << true;
    // With spaces removed on both sides, the page's my site.com meets the minimum and the link
    // text meets LinkCode, giving 2.
    QTest::newRow("spaces: both found") << QByteArray("<b>my site.com</b> <i>My Site</i>") << MinimumString << LinkCode
                                        << true << 2 << true;
    QTest::newRow("spaces: only minimum found")
        << QByteArray("<p>Visit my site . com</p>") << MinimumString << TextCode << true << 4 << true;
    QTest::newRow("spaces: neither found")
        << QByteArray("<p>Nothing here</p>") << MinimumString << TextCode << true << 1 << false;
    // When tags no longer count, a preferred code made only of a tag does not match the page's
    // <br>, so only the minimum is found: 4.
    QTest::newRow("spaces: a lone tag as preferred code")
        << QByteArray("<p>Visit mysite.com</p><br>") << MinimumString << QStringLiteral("<br>") << true << 4 << true;
    // Only spaces are dropped: the tab between Best and Widgets keeps the text code from matching,
    // and with no minimum on the page the result is 1.
    QTest::newRow("spaces: tabs stay") << QByteArray("<p>Best\tWidgets Online</p>") << MinimumString << TextCode << true
                                       << 1 << false;

    // Short pages are not compared, whatever they hold; ten bytes are.
    QTest::newRow("empty body") << QByteArray() << MinimumString << QString() << false << 5 << false;
    // Nine bytes is below the limit: even a page that holds its whole check string gets 5 and no
    // stamp.
    QTest::newRow("9 bytes, holding the minimum")
        << QByteArray("mysite.co") << QStringLiteral("mysite.co") << QString() << false << 5 << false;
    // Ten bytes is the shortest page that is compared; the same kind of page as above now gives 7.
    QTest::newRow("10 bytes, holding the minimum")
        << QByteArray("mysite.com") << MinimumString << QString() << false << 7 << true;
    // Ten bytes that form five characters are compared (6, not 5), so the length limit counts
    // bytes, not characters.
    QTest::newRow("10 bytes, 5 characters")
        << QByteArray("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9") << MinimumString << QString() << false << 6 << false;
}

// Runs one site whose page is the row's body and checks the result in the register file, in the
// value the list holds and in the picture it draws.
void TestCheckResults::resultOfAFetchedPage()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, shortCheck);
    QFETCH(QString, longCheck);
    QFETCH(bool, removeSpaces);
    QFETCH(int, image);
    QFETCH(bool, stamped);

    TestHttpServer server;
    server.setRoute(QStringLiteral("/links.htm"), 200, body, "text/html; charset=utf-8");
    WindowFixture fixture(
        {servedSite(QStringLiteral("Partner"), server, QStringLiteral("/links.htm"), shortCheck, longCheck)});
    MainWindow *mainWindow = fixture.mainWindow();
    // Set before the run starts, since the option is taken from the window when the run begins.
    mainWindow->removeSpacesCheckBox()->setChecked(removeSpaces);

    RUN_TO_END(mainWindow, mainWindow->runAllButton());

    QCOMPARE(mainWindow->statusLabel()->text(), QStringLiteral("Done"));
    // Exactly one request per page, whatever the result: a negative or short page is not fetched
    // again.
    QCOMPARE(server.requestCount(QStringLiteral("/links.htm")), 1);
    const QList<SiteRow> rows = RegisterFiles::read(fixture.dir());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).imageIndex, image);
    QCOMPARE(mainWindow->siteList()->imageValue(0), image);
    // The drawn value is checked apart from the stored one, so a list that keeps the result but
    // still shows an older picture fails.
    QCOMPARE(mainWindow->siteList()->displayedImageValue(0), image);
    // Only a found result moves LastFound to Today; every other row must keep the PreviousFound
    // the fixture started with.
    QCOMPARE(rows.at(0).lastFound, stamped ? Today : PreviousFound);
    QCOMPARE(rows.at(0).added, PreviousAdded);
    // The check strings are stored as they were.
    QCOMPARE(rows.at(0).shortCheck, shortCheck);
    QCOMPARE(rows.at(0).longCheck, longCheck);
    // The picture is the report: no message box for any result.
    QVERIFY(fixture.responder.prompts().isEmpty());
}

void TestCheckResults::failedFetch_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("404") << QStringLiteral("404");
    QTest::newRow("500") << QStringLiteral("500");
    QTest::newRow("redirect loop") << QStringLiteral("loop");
    QTest::newRow("connection refused") << QStringLiteral("refused");
    QTest::newRow("server silent for over 10 s") << QStringLiteral("silent");
}

// Every failed fetch gives 6 and leaves LastFound alone, even when the answer's body holds the
// minimum string.
void TestCheckResults::failedFetch()
{
    QFETCH(QString, kind);

    TestHttpServer server;
    const QString path = QStringLiteral("/links.htm");
    const QByteArray foundBody = "<p>Our partner mysite.com</p>";
    // The site is built once and only the server's answer changes per kind, so each row differs in
    // nothing but how the fetch fails.
    SiteRow site = servedSite(QStringLiteral("Partner"), server, path);
    if (kind == QLatin1String("404")) {
        // The 404 and 500 bodies hold the minimum string: a body that arrives with an error status
        // must still give 6, not a found result.
        server.setRoute(path, 404, foundBody);
    } else if (kind == QLatin1String("500")) {
        server.setRoute(path, 500, foundBody);
    } else if (kind == QLatin1String("loop")) {
        // A path that redirects to itself never ends; the request count below shows how far the
        // chain is followed.
        server.setRedirect(path, path);
    } else if (kind == QLatin1String("refused")) {
        // Listening and closing at once yields a local port with nothing behind it, so the
        // connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        // The address keeps the register's form, host and port without a scheme, but points at the
        // closed port, so the test server sees no request.
        site.url = QStringLiteral("localhost:%1%2").arg(port).arg(path);
    } else if (kind == QLatin1String("silent")) {
        // This route takes the request but never answers; the run must still end with Done and
        // result 6.
        server.setSilent(path);
    }
    WindowFixture fixture({site});
    MainWindow *mainWindow = fixture.mainWindow();

    RUN_TO_END(mainWindow, mainWindow->runAllButton());

    QCOMPARE(mainWindow->statusLabel()->text(), QStringLiteral("Done"));
    const QList<SiteRow> rows = RegisterFiles::read(fixture.dir());
    QCOMPARE(rows.at(0).imageIndex, 6);
    QCOMPARE(mainWindow->siteList()->imageValue(0), 6);
    QCOMPARE(rows.at(0).lastFound, PreviousFound);
    QCOMPARE(rows.at(0).added, PreviousAdded);
    QVERIFY(fixture.responder.prompts().isEmpty());
    // A refused connection never reaches the test server, so only the other kinds have a request
    // count to check.
    if (kind == QLatin1String("loop"))
        QCOMPARE(server.requestCount(path), 16); // the request and 15 redirects followed, then given up
    else if (kind != QLatin1String("refused"))
        QCOMPARE(server.requestCount(path), 1);
}

void TestCheckResults::redirects_data()
{
    QTest::addColumn<int>("hops");
    QTest::addColumn<int>("image");

    QTest::newRow("3 redirects") << 3 << 7;
    QTest::newRow("15 redirects") << 15 << 7;
    // One hop over the limit: the final page is never asked for and the result is 6, yet every hop
    // before it was requested once.
    QTest::newRow("16 redirects") << 16 << 6;
}

// A chain of redirects is followed to the page at its end, up to 15 of them.
void TestCheckResults::redirects()
{
    QFETCH(int, hops);
    QFETCH(int, image);

    TestHttpServer server;
    // Builds hop0 up to hop(hops-1), each pointing at the next and the last at /final.htm; for
    // hops = 3 the chain is hop0, hop1, hop2, final.
    for (int hop = 0; hop < hops; ++hop) {
        const QString from = QStringLiteral("/hop%1.htm").arg(hop);
        const QString to = hop + 1 < hops ? QStringLiteral("/hop%1.htm").arg(hop + 1) : QStringLiteral("/final.htm");
        // Relative and absolute locations alike; the first hop leaves the "www." host behind.
        server.setRedirect(from, hop == 0 ? server.url(to) : to, hop % 2 ? 301 : 302);
    }
    server.setRoute(QStringLiteral("/final.htm"), 200, "<p>Partner of mysite.com</p>");
    WindowFixture fixture({servedSite(QStringLiteral("Partner"), server, QStringLiteral("/hop0.htm"))});
    MainWindow *mainWindow = fixture.mainWindow();

    RUN_TO_END(mainWindow, mainWindow->runAllButton());

    QCOMPARE(RegisterFiles::read(fixture.dir()).at(0).imageIndex, image);
    // The final page is requested once when the chain reaches it, and not at all when the chain is
    // too long.
    QCOMPARE(server.requestCount(QStringLiteral("/final.htm")), image == 7 ? 1 : 0);
    for (int hop = 0; hop < hops; ++hop)
        QCOMPARE(server.requestCount(QStringLiteral("/hop%1.htm").arg(hop)), 1);
}

// Requests go out as HTTP/1.0 to "http://www." and the stored address, with the browser-like user
// agent and Accept header, and never with a cookie, not even one the site has just set.
void TestCheckResults::requestCarriesTheClientSettings()
{
    TestHttpServer server;
    // The first answer both redirects and sets a cookie, so the follow-up request is where a
    // cookie would show if one were kept.
    server.setRoute(QStringLiteral("/links.htm"), 302, QByteArray(), QByteArray(),
        {{"Location", "/final.htm"}, {"Set-Cookie", "visitor=42; Path=/"}});
    server.setRoute(QStringLiteral("/final.htm"), 200, "<p>mysite.com</p>");
    WindowFixture fixture({servedSite(QStringLiteral("Partner"), server, QStringLiteral("/links.htm"))});
    MainWindow *mainWindow = fixture.mainWindow();

    RUN_TO_END(mainWindow, mainWindow->runAllButton());

    const QList<RecordedRequest> requests = server.requests();
    // The host's robots.txt goes out the same way.
    QCOMPARE(requests.size(), 3);
    // The recorded order is page, redirected page, then robots.txt, so robots.txt is asked for
    // after the pages.
    QCOMPARE(requests.at(0).requestLine, QByteArray("GET /links.htm HTTP/1.0"));
    QCOMPARE(requests.at(1).requestLine, QByteArray("GET /final.htm HTTP/1.0"));
    QCOMPARE(requests.at(2).requestLine, QByteArray("GET /robots.txt HTTP/1.0"));
    for (const RecordedRequest &request : requests) {
        QCOMPARE(request.header("Host"), QStringLiteral("www.localhost:%1").arg(server.port()).toLatin1());
        QCOMPARE(request.header("User-Agent"), QByteArray("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT"));
        QCOMPARE(request.header("Accept"), QByteArray("text/html, */*"));
        QVERIFY(!request.hasHeader("Cookie"));
        QVERIFY(!request.hasHeader("Range"));
        QVERIFY(!request.hasHeader("Authorization"));
    }
    // The redirected page holds the minimum and no preferred code is set, so the result is 7.
    QCOMPARE(RegisterFiles::read(fixture.dir()).at(0).imageIndex, 7);
}

// LastFound moves to the day of a check that found something and stays there through later
// failed and negative checks; Added never changes.
void TestCheckResults::lastFoundNeverMovesBack()
{
    const QString path = QStringLiteral("/links.htm");
    TestHttpServer server;
    server.setRoute(path, 200, "<p>mysite.com</p>");
    // The page holds only the minimum while a preferred code is set, so the first run gives 4,
    // which counts as found.
    WindowFixture fixture({servedSite(QStringLiteral("Partner"), server, path, MinimumString, TextCode)});
    MainWindow *mainWindow = fixture.mainWindow();
    const QDate firstDay(2024, 5, 1);
    // Restores Today however the test ends, since this test moves the clock that later tests rely
    // on.
    const auto restoreToday = qScopeGuard([] { Clock::setTodayForTesting(Today); });

    Clock::setTodayForTesting(firstDay);
    RUN_TO_END(mainWindow, mainWindow->runAllButton());
    QCOMPARE(RegisterFiles::read(fixture.dir()).at(0).imageIndex, 4);
    QCOMPARE(RegisterFiles::read(fixture.dir()).at(0).lastFound, firstDay);

    struct Later
    {
        int status;
        QByteArray body;
        int image;
    };
    // None of these later checks may move LastFound: a 404 whose body holds the minimum (6), a
    // page with neither string (1) and a page under ten bytes (5).
    const QList<Later> later{{404, "<p>mysite.com</p>", 6}, {200, "<p>nothing for you</p>", 1}, {200, "tiny", 5}};
    int day = 2;
    for (const Later &check : later) {
        server.setRoute(path, check.status, check.body);
        // Each check runs one day later, 2 to 4 May, so a LastFound wrongly stamped by any of them
        // would no longer equal firstDay.
        Clock::setTodayForTesting(QDate(2024, 5, day++));
        RUN_TO_END(mainWindow, mainWindow->runAllButton());
        const SiteRow row = RegisterFiles::read(fixture.dir()).at(0);
        QCOMPARE(row.imageIndex, check.image);
        QCOMPARE(row.lastFound, firstDay);
        QCOMPARE(row.added, PreviousAdded);
    }

    // A page with only the preferred code is found again (3), and LastFound moves forward to that
    // day.
    server.setRoute(path, 200, "<p>Best Widgets Online</p>");
    const QDate foundAgain(2024, 6, 9);
    Clock::setTodayForTesting(foundAgain);
    RUN_TO_END(mainWindow, mainWindow->runAllButton());
    QCOMPARE(RegisterFiles::read(fixture.dir()).at(0).imageIndex, 3);
    QCOMPARE(RegisterFiles::read(fixture.dir()).at(0).lastFound, foundAgain);
    QCOMPARE(RegisterFiles::read(fixture.dir()).at(0).added, PreviousAdded);
}

void TestCheckResults::tableAfterTheRun_data()
{
    QTest::addColumn<int>("checked");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("current");

    QTest::newRow("found") << 1 << QByteArray("<p>mysite.com</p>") << 200 << QStringLiteral("beta");
    QTest::newRow("not found") << 1 << QByteArray("<p>nothing at all</p>") << 200 << QStringLiteral("beta");
    QTest::newRow("failed") << 1 << QByteArray("<p>mysite.com</p>") << 404 << QStringLiteral("beta");
    QTest::newRow("short") << 1 << QByteArray("short") << 200 << QStringLiteral("beta");
    QTest::newRow("failed on the last site") << 2 << QByteArray() << 500 << QStringLiteral("Gamma");
    QTest::newRow("failed on the first site") << 0 << QByteArray() << 500 << QStringLiteral("alpha");
}

// Whatever the result, once the run is over the record panel shows the site the list highlights:
// the one checked, not the next one in name order that a failed fetch or a short page moves the
// table on to while the run lasts. An edit made then goes to the site the user sees chosen.
void TestCheckResults::tableAfterTheRun()
{
    QFETCH(int, checked);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, current);

    TestHttpServer server;
    // Every site gets the same answer, so only the site selected decides the result.
    for (int i = 0; i < 3; ++i)
        server.setRoute(sitePath(i), status, body);
    // Gamma is capitalised yet sits at index 2 after beta, so the list's name order ignores letter
    // case.
    WindowFixture fixture({servedSite(QStringLiteral("alpha"), server, sitePath(0)),
        servedSite(QStringLiteral("beta"), server, sitePath(1)),
        servedSite(QStringLiteral("Gamma"), server, sitePath(2))});
    MainWindow *mainWindow = fixture.mainWindow();
    // A single row is highlighted and Run Selected checks just that one, as the request list below
    // confirms.
    clickListRow(mainWindow->siteList(), checked);

    RUN_TO_END(mainWindow, mainWindow->runSelectedButton());

    QCOMPARE(requestedPaths(server), QStringList{sitePath(checked)});
    QCOMPARE(mainWindow->siteTable()->text(SiteSchema::Name), current);
    // The table must be back in Browse after the run's writes, not left in an edit.
    QCOMPARE(mainWindow->siteTable()->state(), Table::State::Browse);
    // The record panel shows that record again once the run is over.
    QCOMPARE(mainWindow->nameEdit()->text(), current);
    // The URL is compared with the table's current record, so the panel and the table show the
    // same site.
    QCOMPARE(mainWindow->urlEdit()->text(), mainWindow->siteTable()->text(SiteSchema::URL));
    QCOMPARE(selectedRows(mainWindow->siteList()), QList<int>{checked});
    QCOMPARE(mainWindow->siteList()->itemIndex(), checked);
    QCOMPARE(mainWindow->siteList()->text(checked), current);
}

void TestCheckResults::recordShownIsAHighlightedSite_data()
{
    QTest::addColumn<QList<int>>("clicks"); // rows clicked in turn, every click after the first with Ctrl
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("shown");

    QTest::newRow("focus on a highlighted site") << QList<int>{3, 1} << QList<int>{1, 3} << 1;
    QTest::newRow("focus on the last highlighted") << QList<int>{1, 3} << QList<int>{1, 3} << 3;
    // Clicking row 2 twice with Ctrl adds it and takes it out again, leaving the focus on a row
    // that is not highlighted; the panel then falls back to the first highlighted row, 1.
    QTest::newRow("focus on a site taken out again") << QList<int>{3, 1, 2, 2} << QList<int>{1, 3} << 1;
}

// Several sites run, the last one failing: the panel shows the highlighted site that has the
// list's focus, or the first highlighted one when the focus is on a site not highlighted.
void TestCheckResults::recordShownIsAHighlightedSite()
{
    QFETCH(QList<int>, clicks);
    QFETCH(QList<int>, selected);
    QFETCH(int, shown);

    TestHttpServer server;
    QList<SiteRow> rows;
    for (int i = 0; i < 5; ++i) {
        // Site 3 answers 404, so the last of the highlighted sites to run fails.
        server.setRoute(sitePath(i), i == 3 ? 404 : 200, "<p>mysite.com</p>");
        rows << servedSite(QStringLiteral("site%1").arg(i), server, sitePath(i));
    }
    WindowFixture fixture(rows);
    MainWindow *mainWindow = fixture.mainWindow();
    // The first click is plain and sets the highlight afresh; each later click holds Ctrl to add
    // or remove a row.
    for (qsizetype i = 0; i < clicks.size(); ++i)
        clickListRow(mainWindow->siteList(), clicks.at(i), i == 0 ? Qt::NoModifier : Qt::ControlModifier);
    QCOMPARE(selectedRows(mainWindow->siteList()), selected);

    RUN_TO_END(mainWindow, mainWindow->runSelectedButton());

    // Running must leave the highlight exactly as the clicks set it.
    QCOMPARE(selectedRows(mainWindow->siteList()), selected);
    QCOMPARE(mainWindow->siteList()->itemIndex(), shown);
    QCOMPARE(mainWindow->siteTable()->text(SiteSchema::Name), QStringLiteral("site%1").arg(shown));
    QCOMPARE(mainWindow->nameEdit()->text(), QStringLiteral("site%1").arg(shown));
}

PELLWICK_TEST_MAIN(TestCheckResults)
#include "tst_checkresults.moc"
