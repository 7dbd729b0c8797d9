#include "core/register/SiteSchema.h"
#include "harness/TestMain.h"
#include "platform/Clock.h"
#include "platform/ScreenCursor.h"
#include "widgets/DbLineEdit.h"
#include "widgets/RecordNavigator.h"

#include "CheckRunHarness.h"

#include <QApplication>
#include <QCloseEvent>
#include <QProgressBar>
#include <QToolButton>
#include <QWindow>

using namespace CheckRunHarness;

// How a run ends when something other than the sites goes wrong: the window closed under it, the
// user's close request while it lasts, the register refusing a write.
class TestRunLifecycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void closeRequestRefusedWhileRunning();
    void closingTheWindowDuringARunStopsItAndKeepsWhatWasStored();
    void closingTheWindowDuringThePendingEditPrompt();
    void storeErrorEndsTheRunCleanly_data();
    void storeErrorEndsTheRunCleanly();
    void closingTheWindowWhileTheRunReportsAnError();
};

namespace {

// What the window system sends when the user clicks the title bar's close button: a close event
// to the native window, which passes it on to the widget as a spontaneous one.
void requestCloseAsTheUser(QWidget *window)
{
    QCloseEvent request;
    QCoreApplication::sendEvent(window->windowHandle(), &request);
}

} // namespace

void TestRunLifecycle::initTestCase()
{
    Clock::setTodayForTesting(Today);
}

void TestRunLifecycle::cleanupTestCase()
{
    Clock::setTodayForTesting(QDate());
}

// While a run lasts the window's Close is off: the user's request to close it is refused and the
// run goes on. Once the run is over the same request closes the window.
void TestRunLifecycle::closeRequestRefusedWhileRunning()
{
    TestHttpServer server;
    serveNumberedPages(server, 2);
    server.setDelay(sitePath(0), 800);
    WindowFixture fixture(numberedSites(server, 2));
    MainWindow *mainWindow = fixture.mainWindow();

    QTest::mouseClick(mainWindow->runAllButton(), Qt::LeftButton);
    const QPointer<CheckRunWorker> worker(mainWindow->checkWorker());
    QVERIFY(worker);
    QTRY_COMPARE(server.requestCount(sitePath(0)), 1);
    requestCloseAsTheUser(mainWindow);
    QVERIFY(mainWindow->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!worker, 30000);

    QCOMPARE(requestedPaths(server), (QStringList{sitePath(0), sitePath(1)}));
    QVERIFY(mainWindow->siteTable()->isActive());
    requestCloseAsTheUser(mainWindow);
    QVERIFY(!mainWindow->isVisible());
    QVERIFY(!mainWindow->siteTable()->isActive());
}

// The window closed by another path than its Close command during a run: the fetch under way is
// stopped, that site keeps the result it had, the results stored before stay, the window is
// restored, and only then does the register close.
void TestRunLifecycle::closingTheWindowDuringARunStopsItAndKeepsWhatWasStored()
{
    TestHttpServer server;
    serveNumberedPages(server, 3);
    server.setDelay(sitePath(1), 5000);
    WindowFixture fixture(numberedSites(server, 3));
    MainWindow *mainWindow = fixture.mainWindow();

    QTest::mouseClick(mainWindow->runAllButton(), Qt::LeftButton);
    QPointer<CheckRunWorker> worker(mainWindow->checkWorker());
    QVERIFY(worker);
    QTRY_COMPARE(server.requestCount(sitePath(1)), 1);
    QVERIFY(mainWindow->siteRegister()->checkRunWriting());

    mainWindow->close();

    QVERIFY(!mainWindow->isVisible());
    QVERIFY(!worker || worker->isFinished());
    QVERIFY(!mainWindow->checkWorker());
    QVERIFY(!mainWindow->siteTable()->isActive());
    QVERIFY(!mainWindow->siteRegister()->checkRunWriting());
    QVERIFY(!mainWindow->siteRegister()->addedDateKept());
    QVERIFY(!mainWindow->abortRequested());
    QCOMPARE(mainWindow->statusLabel()->text(), QStringLiteral("Done"));
    QCOMPARE(ScreenCursor::shape(), Qt::ArrowCursor);
    QCOMPARE(requestedPaths(server), (QStringList{sitePath(0), sitePath(1)}));
    const QList<SiteRow> rows = RegisterFiles::read(fixture.dir());
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).imageIndex, 7);
    QCOMPARE(rows.at(0).lastFound, Today);
    QCOMPARE(rows.at(1).imageIndex, 0);
    QCOMPARE(rows.at(1).lastFound, PreviousFound);
    QCOMPARE(rows.at(2).imageIndex, 0);
    QTRY_VERIFY(!worker); // it frees itself
    QVERIFY(fixture.responder.prompts().isEmpty());
}

// The window closed while the run's own pending-edit prompt is open, further down the main
// thread's stack: the run cannot be waited for there, so it is cut loose and ends without
// touching the window again or fetching anything.
void TestRunLifecycle::closingTheWindowDuringThePendingEditPrompt()
{
    TestHttpServer server;
    serveNumberedPages(server, 2);
    WindowFixture fixture(numberedSites(server, 2));
    MainWindow *mainWindow = fixture.mainWindow();
    mainWindow->recordNavigator()->button(RecordNavigator::Action::Insert)->click();
    QTest::keyClicks(mainWindow->nameEdit(), QStringLiteral("newsite"));

    fixture.responder.onNextPrompt([mainWindow](const MessageBoxes::Prompt &) { mainWindow->close(); });
    fixture.responder.queue(MessageBoxes::Answer::Ok);
    QTest::mouseClick(mainWindow->runAllButton(), Qt::LeftButton);
    const QPointer<CheckRunWorker> worker(mainWindow->checkWorker());
    QVERIFY(worker);
    QTRY_VERIFY_WITH_TIMEOUT(!worker, 30000);

    QCOMPARE(fixture.responder.prompts().size(), 1); // no error about the closed register follows
    QVERIFY(!mainWindow->isVisible());
    QVERIFY(!mainWindow->siteTable()->isActive());
    QCOMPARE(pageRequestCount(server), 0);
    QCOMPARE(ScreenCursor::shape(), Qt::ArrowCursor);
    QCOMPARE(RegisterFiles::read(fixture.dir()).size(), 2);
}

void TestRunLifecycle::storeErrorEndsTheRunCleanly_data()
{
    QTest::addColumn<QByteArray>("trigger");
    QTest::addColumn<QDate>("lastFound");
    QTest::addColumn<QByteArray>("transfers");

    const QByteArray refuseResult = "CREATE TRIGGER refuse BEFORE UPDATE ON LinkCheck "
                                    "WHEN NEW.Name = 'site01' AND NEW.ImageIndex IS NOT OLD.ImageIndex "
                                    "BEGIN SELECT RAISE(ABORT, 'disk quota exceeded'); END;";
    // LastFound and the result are written together or not at all.
    QTest::newRow("result write refused") << refuseResult << PreviousFound << QByteArray("1");
    QTest::newRow("LastFound write refused")
        << QByteArray("CREATE TRIGGER refuse BEFORE UPDATE ON LinkCheck "
                      "WHEN NEW.Name = 'site01' AND NEW.LastFound IS NOT OLD.LastFound "
                      "BEGIN SELECT RAISE(ABORT, 'disk quota exceeded'); END;")
        << PreviousFound << QByteArray("1");
    QTest::newRow("result write refused, eight at once") << refuseResult << PreviousFound << QByteArray("8");
}

// The register refuses one of the run's writes: the run ends there, the window comes back from
// its running state with Close usable again, and the user is told why. Results stored before the
// failure stay; the site whose write failed keeps its LastFound as well as its result; no further
// site is stored, and one page at a time, none is even fetched.
void TestRunLifecycle::storeErrorEndsTheRunCleanly()
{
    QFETCH(QByteArray, trigger);
    QFETCH(QDate, lastFound);
    QFETCH(QByteArray, transfers);

    const TransfersSetting setting(transfers);
    TestHttpServer server;
    serveNumberedPages(server, 3);
    const QList<SiteRow> sites = numberedSites(server, 3);
    WindowFixture fixture(sites, false);
    RegisterFiles::exec(fixture.dir(), trigger);
    fixture.show();
    MainWindow *mainWindow = fixture.mainWindow();
    QCOMPARE(mainWindow->siteList()->count(), 3);

    fixture.responder.expectOk();
    RUN_TO_END(mainWindow, mainWindow->runAllButton());

    QCOMPARE(fixture.responder.prompts().size(), 1);
    const MessageBoxes::Prompt message = fixture.responder.prompts().at(0);
    QVERIFY2(message.text.startsWith(QStringLiteral("The check run stopped early because of an error:")),
        qPrintable(message.text));
    QVERIFY2(message.text.contains(QStringLiteral("disk quota exceeded")), qPrintable(message.text));
    QCOMPARE(message.caption, QApplication::applicationDisplayName());

    if (transfers == "1")
        QCOMPARE(requestedPaths(server), (QStringList{sitePath(0), sitePath(1)}));
    const QList<SiteRow> rows = RegisterFiles::read(fixture.dir());
    QCOMPARE(rows.at(0).imageIndex, 7);
    QCOMPARE(rows.at(1).imageIndex, 0);
    QCOMPARE(mainWindow->siteList()->imageValue(1), 0); // the list shows what was stored
    QCOMPARE(rows.at(1).lastFound, lastFound);
    QCOMPARE(rows.at(2).imageIndex, 0);

    QCOMPARE(mainWindow->siteTable()->state(), Table::State::Browse);
    QCOMPARE(mainWindow->statusLabel()->text(), QStringLiteral("Done"));
    // The run stopped early: the bar stays where it stopped, with its count.
    QCOMPARE(mainWindow->progressBar()->value(), 33);
    QCOMPARE(mainWindow->progressBar()->text(), QStringLiteral("1 of 3"));
    QVERIFY(!mainWindow->siteRegister()->checkRunWriting());
    QVERIFY(!mainWindow->siteRegister()->addedDateKept());
    QVERIFY(mainWindow->recordPanel()->isEnabled());
    QVERIFY(mainWindow->siteList()->isEnabled());
    QVERIFY(mainWindow->runAllButton()->isEnabled());
    QVERIFY(!mainWindow->abortButton()->isEnabled());
    QCOMPARE(mainWindow->siteList()->isUpdating(), false);
    QCOMPARE(ScreenCursor::shape(), Qt::ArrowCursor);
    QCOMPARE(mainWindow->siteList()->imageValue(0), 7);
    requestCloseAsTheUser(mainWindow);
    QVERIFY(!mainWindow->isVisible());
}

// The window closed while the message about a failed run is still open: the run has ended, but
// its last step is that message, further down the main thread's stack; closing must not wait for
// it, and the run ends as soon as the message is answered.
void TestRunLifecycle::closingTheWindowWhileTheRunReportsAnError()
{
    const TransfersSetting oneAtATime("1");
    TestHttpServer server;
    serveNumberedPages(server, 2);
    WindowFixture fixture(numberedSites(server, 2), false);
    RegisterFiles::exec(fixture.dir(),
        "CREATE TRIGGER refuse BEFORE UPDATE ON LinkCheck "
        "BEGIN SELECT RAISE(ABORT, 'disk quota exceeded'); END;");
    fixture.show();
    MainWindow *mainWindow = fixture.mainWindow();
    fixture.responder.onNextPrompt([mainWindow](const MessageBoxes::Prompt &) { mainWindow->close(); });

    fixture.responder.expectOk();
    RUN_TO_END(mainWindow, mainWindow->runAllButton());

    QCOMPARE(fixture.responder.prompts().size(), 1);
    QVERIFY(fixture.responder.prompts().at(0).text.contains(QStringLiteral("disk quota exceeded")));
    QVERIFY(!mainWindow->isVisible());
    QVERIFY(!mainWindow->siteTable()->isActive());
    QCOMPARE(requestedPaths(server), QStringList{sitePath(0)});
    QCOMPARE(ScreenCursor::shape(), Qt::ArrowCursor);
}

PELLWICK_TEST_MAIN(TestRunLifecycle)
#include "tst_runlifecycle.moc"
