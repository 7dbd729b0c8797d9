#include "core/register/SiteSchema.h"
#include "harness/TestMain.h"
#include "platform/Clock.h"
#include "widgets/DbLineEdit.h"
#include "widgets/RecordNavigator.h"

#include "CheckRunHarness.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTcpServer>
#include <QToolTip>

using namespace CheckRunHarness;
using namespace Qt::StringLiterals;

// The partner pages a check run asks for, as the user meets them in the window: a host without
// "www.", an address saved with its scheme, one whose "www." form answers, a missing page; which
// address was fetched shows in the list's tool tip over the site.
class TestPartnerAddresses : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void runFetchesEachSiteFromItsAddress_data();
    void runFetchesEachSiteFromItsAddress();
    void typedAddressKeepsAnyScheme_data();
    void typedAddressKeepsAnyScheme();
};

namespace {

const QString ListHint = u"List of current links to verify.  Use Ctrl and/or Shft to select multiple links to check."_s;
constexpr char Page[] = "<p>Links: <a href=\"http://www.mysite.com\">mysite.com</a></p>";

SiteRow site(const QString &name, const QString &url)
{
    SiteRow row;
    row.name = name;
    row.url = url;
    row.shortCheck = u"mysite.com"_s;
    row.added = PreviousAdded;
    row.lastFound = PreviousFound;
    return row;
}

// The tool tip the list shows when the pointer rests on the row.
QString toolTipOver(ColumnListBox *list, int row)
{
    QToolTip::hideText();
    const QPoint at = list->itemRect(row).center();
    QHelpEvent event(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

void TestPartnerAddresses::initTestCase()
{
    Clock::setTodayForTesting(Today);
}

void TestPartnerAddresses::runFetchesEachSiteFromItsAddress_data()
{
    QTest::addColumn<QByteArray>("transfers");
    QTest::newRow("one at a time") << QByteArray("1");
    QTest::newRow("eight at once") << QByteArray("8");
}

void TestPartnerAddresses::runFetchesEachSiteFromItsAddress()
{
    QFETCH(QByteArray, transfers);

    TestHttpServer server;
    for (const QString &path : {u"/nowww.htm"_s, u"/scheme.htm"_s, u"/www.htm"_s})
        server.setRoute(path, 200, Page);
    server.setRoute(u"/missing.htm"_s, 404, Page);
    const QString port = QString::number(server.port());
    const QString noWww = u"127.0.0.1:"_s + port + u"/nowww.htm"_s; // "www.127.0.0.1" resolves nowhere
    const QString withScheme = server.url(u"/scheme.htm"_s); // saved by another program as typed
    const QString withWww = server.hostAndPort() + u"/www.htm"_s; // "www.localhost" reaches the server
    const QString missing = server.hostAndPort() + u"/missing.htm"_s; // answers 404 under "www."
    const TransfersSetting setting(transfers);
    WindowFixture fixture({site(u"a no www"_s, noWww), site(u"b scheme"_s, withScheme), site(u"c www"_s, withWww),
        site(u"d missing"_s, missing)});
    MainWindow *mainWindow = fixture.mainWindow();
    ColumnListBox *list = mainWindow->siteList();
    QCOMPARE(toolTipOver(list, 0), ListHint); // nothing checked yet

    RUN_TO_END(mainWindow, mainWindow->runAllButton());

    const QList<SiteRow> rows = RegisterFiles::read(fixture.dir());
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(0).imageIndex, 7);
    QCOMPARE(rows.at(0).lastFound, Today);
    QCOMPARE(rows.at(1).imageIndex, 7);
    QCOMPARE(rows.at(2).imageIndex, 7);
    QCOMPARE(rows.at(3).imageIndex, 6);
    QCOMPARE(rows.at(3).lastFound, PreviousFound);
    // Each page was asked for once: the 404 is the missing page's result, not a reason to try
    // another address.
    for (const QString &path : {u"/nowww.htm"_s, u"/scheme.htm"_s, u"/www.htm"_s, u"/missing.htm"_s})
        QCOMPARE(server.requestCount(path), 1);
    QCOMPARE(pageRequestCount(server), 4);
    for (const RecordedRequest &request : pageRequests(server)) {
        const QByteArray host
            = request.path == u"/www.htm" || request.path == u"/missing.htm" ? "www.localhost:" : "127.0.0.1:";
        QCOMPARE(request.header("Host"), host + port.toLatin1());
    }

    QCOMPARE(toolTipOver(list, 0),
        ListHint + u"\n\nLast check fetched http://"_s + noWww + u"\n(http://www."_s + noWww
            + u" could not be reached)"_s);
    QCOMPARE(toolTipOver(list, 1), ListHint + u"\n\nLast check fetched "_s + withScheme);
    QCOMPARE(toolTipOver(list, 2), ListHint + u"\n\nLast check fetched http://www."_s + withWww);
    QCOMPARE(toolTipOver(list, 3), ListHint + u"\n\nLast check fetched http://www."_s + missing);

    // A site deleted and another added in its place does not take over what was fetched for it.
    mainWindow->siteTable()->findRow(list->key(3));
    fixture.responder.queue(MessageBoxes::Answer::Ok);
    mainWindow->recordNavigator()->trigger(RecordNavigator::Action::Delete);
    QCOMPARE(list->count(), 3);
    QCOMPARE(mainWindow->fetchedAddresses().size(), 3);
}

void TestPartnerAddresses::typedAddressKeepsAnyScheme_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");

    QTest::newRow("https, as pasted from a browser")
        << u"https://partner.example/links"_s << u"https://partner.example/links"_s;
    QTest::newRow("https with www") << u"https://www.partner.example/links"_s << u"https://www.partner.example/links"_s;
    QTest::newRow("http with www") << u"http://www.partner.example/links"_s << u"partner.example/links"_s;
    QTest::newRow("http on a host without www")
        << u"http://blog.partner.example/links"_s << u"blog.partner.example/links"_s;
}

// What the user types or pastes into "Find your Link at" is saved without "http://www.",
// "http://" or "www.", and with any other scheme as written.
void TestPartnerAddresses::typedAddressKeepsAnyScheme()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);

    WindowFixture fixture({site(u"partner"_s, u"old.example/links"_s)});
    MainWindow *mainWindow = fixture.mainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    clickListRow(mainWindow->siteList(), 0);
    mainWindow->urlEdit()->setFocus();
    retype(mainWindow->urlEdit(), typed);
    QTest::keyClick(mainWindow->urlEdit(), Qt::Key_Return);

    QCOMPARE(mainWindow->siteTable()->state(), Table::State::Browse);
    QCOMPARE(RegisterFiles::read(fixture.dir()).at(0).url, saved);
}

PELLWICK_TEST_MAIN(TestPartnerAddresses)
#include "tst_partneraddresses.moc"
