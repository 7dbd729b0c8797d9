#include "core/register/SiteSchema.h"
#include "harness/TestMain.h"
#include "platform/Clock.h"
#include "platform/ScreenCursor.h"
#include "widgets/DbLineEdit.h"
#include "widgets/RecordNavigator.h"

#include "CheckRunHarness.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QToolButton>

using namespace CheckRunHarness;

// Run All, Run Selected and Abort as the user drives them, and the window around a run: which
// sites are checked in which order, the progress bar, the selection, the pending-edit prompt and
// the running state of the controls.
class TestRunCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void runSelectedChecksExactlyTheSelection();
    void runAllSelectsAndChecksEverySite();
    void runSelectedWithNothingSelected();
    void abortDuringASlowFetch();
    void pendingInsertPostedWithOk();
    void pendingInsertRefused();
    void pendingInsertCancelled();
    void runAllTwiceQuicklyStartsOneRun();
};

namespace {

// The controls whose state a run sets, with their state during and after it. The help and demo
// buttons stay usable throughout.
QStringList controlsOutOfState(MainWindow *mainWindow, bool during)
{
    struct Expected
    {
        const char *name;
        QWidget *control;
        bool during;
        bool after;
    };
    const QList<Expected> controls{
        {"recordPanel", mainWindow->recordPanel(), false, true},
        {"siteList", mainWindow->siteList(), false, true},
        {"runAllButton", mainWindow->runAllButton(), false, true},
        {"runSelectedButton", mainWindow->runSelectedButton(), false, false},
        {"setDefaultsButton", mainWindow->setDefaultsButton(), false, true},
        {"abortButton", mainWindow->abortButton(), true, false},
        {"useDefaultButton", mainWindow->useDefaultButton(), false, true},
        {"importButton", mainWindow->importButton(), false, true},
        {"exportButton", mainWindow->exportButton(), false, true},
        {"deleteAllButton", mainWindow->deleteAllButton(), false, true},
        {"showLastResultsButton", mainWindow->showLastResultsButton(), false, true},
        {"clearResultsButton", mainWindow->clearResultsButton(), false, true},
        {"removeSpacesCheckBox", mainWindow->removeSpacesCheckBox(), false, true},
        {"recordNavigator", mainWindow->recordNavigator(), false, true},
        {"helpButton", mainWindow->helpButton(), true, true},
        {"demoButton", mainWindow->demoButton(), true, true},
    };
    QStringList wrong;
    for (const Expected &expected : controls) {
        if (expected.control->isEnabled() != (during ? expected.during : expected.after))
            wrong << QString::fromLatin1(expected.name);
    }
    return wrong;
}

const QString PendingEditText = QStringLiteral(
    "You are currently in Edit or Append mode.  Click \"OK\" to post and run, or \"Cancel\" to cancel the change "
    "and run.");

// Starts a new site through the navigator and types its fields, leaving it unposted.
void typeNewSite(MainWindow *mainWindow, const QString &name, const QString &url)
{
    mainWindow->recordNavigator()->button(RecordNavigator::Action::Insert)->click();
    QTest::keyClicks(mainWindow->nameEdit(), name);
    QTest::keyClicks(mainWindow->urlEdit(), url);
    QTest::keyClicks(mainWindow->minimumRequiredEdit(), QStringLiteral("mysite.com"));
}

} // namespace

void TestRunCommands::initTestCase()
{
    Clock::setTodayForTesting(Today);
}

void TestRunCommands::cleanupTestCase()
{
    Clock::setTodayForTesting(QDate());
}

// 4 of 10 items selected: exactly those are fetched, in list order; the bar reads 25, 50, 75 and
// 100 after them and does not move across the others; the same 4 are selected afterwards.
void TestRunCommands::runSelectedChecksExactlyTheSelection()
{
    TestHttpServer server;
    serveNumberedPages(server, 10);
    server.setDelay(sitePath(1), 300);
    WindowFixture fixture(numberedSites(server, 10));
    MainWindow *mainWindow = fixture.mainWindow();
    ColumnListBox *list = mainWindow->siteList();
    QVERIFY(!mainWindow->runSelectedButton()->isEnabled());
    clickListRow(list, 8);
    clickListRow(list, 1, Qt::ControlModifier);
    clickListRow(list, 4, Qt::ControlModifier);
    clickListRow(list, 3, Qt::ControlModifier);
    QCOMPARE(selectedRows(list), (QList<int>{1, 3, 4, 8}));
    QVERIFY(mainWindow->runSelectedButton()->isEnabled());

    mainWindow->progressBar()->setValue(60);
    QList<int> bar;
    connect(mainWindow->progressBar(), &QProgressBar::valueChanged, mainWindow, [&bar](int value) { bar << value; });

    QTest::mouseClick(mainWindow->runSelectedButton(), Qt::LeftButton);
    const QPointer<CheckRunWorker> worker(mainWindow->checkWorker());
    QVERIFY(worker);
    QTRY_COMPARE(server.requestCount(sitePath(1)), 1);
    QCOMPARE(worker->priority(), QThread::NormalPriority);
    QVERIFY(mainWindow->abortButton()->isEnabled()); // the worker enables Abort for Run Selected
    QTRY_VERIFY_WITH_TIMEOUT(!worker, 30000);

    QCOMPARE(mainWindow->statusLabel()->text(), QStringLiteral("Done"));
    QCOMPARE(requestedPaths(server), (QStringList{sitePath(1), sitePath(3), sitePath(4), sitePath(8)}));
    QCOMPARE(bar, (QList<int>{0, 25, 50, 75, 100}));
    QCOMPARE(mainWindow->progressBar()->text(), QStringLiteral("4 of 4"));
    QCOMPARE(selectedRows(list), (QList<int>{1, 3, 4, 8}));
    const QList<SiteRow> rows = RegisterFiles::read(fixture.dir());
    for (int i = 0; i < 10; ++i) {
        const int expected = QList<int>{1, 3, 4, 8}.contains(i) ? 7 : 0;
        QCOMPARE(rows.at(i).imageIndex, expected);
        QCOMPARE(list->imageValue(i), expected);
        QCOMPARE(list->displayedImageValue(i), expected);
    }
    QVERIFY(!mainWindow->runSelectedButton()->isEnabled());
    clickListRow(list, 0); // a click in the list enables it again
    QVERIFY(mainWindow->runSelectedButton()->isEnabled());
}

// Run All with two items selected selects every item and checks every site; all stay selected.
void TestRunCommands::runAllSelectsAndChecksEverySite()
{
    TestHttpServer server;
    serveNumberedPages(server, 5);
    WindowFixture fixture(numberedSites(server, 5));
    MainWindow *mainWindow = fixture.mainWindow();
    clickListRow(mainWindow->siteList(), 1);
    clickListRow(mainWindow->siteList(), 3, Qt::ControlModifier);

    RUN_TO_END(mainWindow, mainWindow->runAllButton());

    QCOMPARE(requestedPaths(server), (QStringList{sitePath(0), sitePath(1), sitePath(2), sitePath(3), sitePath(4)}));
    QCOMPARE(selectedRows(mainWindow->siteList()), (QList<int>{0, 1, 2, 3, 4}));
    for (const SiteRow &row : RegisterFiles::read(fixture.dir()))
        QCOMPARE(row.imageIndex, 7);
    QCOMPARE(mainWindow->progressBar()->value(), 100);
    QCOMPARE(controlsOutOfState(mainWindow, false), QStringList());
}

// With the only selected item deselected again, Run Selected fetches nothing and the run ends as
// every run ends.
void TestRunCommands::runSelectedWithNothingSelected()
{
    TestHttpServer server;
    serveNumberedPages(server, 3);
    WindowFixture fixture(numberedSites(server, 3));
    MainWindow *mainWindow = fixture.mainWindow();
    clickListRow(mainWindow->siteList(), 2);
    clickListRow(mainWindow->siteList(), 2, Qt::ControlModifier);
    QCOMPARE(selectedRows(mainWindow->siteList()), QList<int>());
    mainWindow->progressBar()->setValue(40);
    QList<int> bar;
    connect(mainWindow->progressBar(), &QProgressBar::valueChanged, mainWindow, [&bar](int value) { bar << value; });

    RUN_TO_END(mainWindow, mainWindow->runSelectedButton());

    QCOMPARE(pageRequestCount(server), 0);
    QCOMPARE(bar, (QList<int>{0, 100}));
    QVERIFY(!mainWindow->progressBar()->isTextVisible()); // no count of nothing
    QCOMPARE(mainWindow->statusLabel()->text(), QStringLiteral("Done"));
    QCOMPARE(selectedRows(mainWindow->siteList()), QList<int>());
    QCOMPARE(controlsOutOfState(mainWindow, false), QStringList());
}

// Abort while a page is being fetched: that fetch stops, the site keeps the result it had before
// the run, the next one is not fetched, and the run ends with "Done" and the bar where it stopped,
// with its count. The window is in its running state while the fetch lasts.
void TestRunCommands::abortDuringASlowFetch()
{
    TestHttpServer server;
    serveNumberedPages(server, 3);
    server.setDelay(sitePath(0), 5000);
    WindowFixture fixture(numberedSites(server, 3));
    MainWindow *mainWindow = fixture.mainWindow();

    QTest::mouseClick(mainWindow->runAllButton(), Qt::LeftButton);
    const QPointer<CheckRunWorker> worker(mainWindow->checkWorker());
    QVERIFY(worker);
    QTRY_COMPARE(server.requestCount(sitePath(0)), 1);

    QCOMPARE(mainWindow->statusLabel()->text(), QStringLiteral("Running"));
    QVERIFY(mainWindow->progressBar()->isTextVisible());
    QCOMPARE(mainWindow->progressBar()->text(), QStringLiteral("0 of 3"));
    QCOMPARE(controlsOutOfState(mainWindow, true), QStringList());
    QCOMPARE(ScreenCursor::shape(), Qt::WaitCursor);
    QVERIFY(mainWindow->siteRegister()->checkRunWriting());
    QVERIFY(mainWindow->siteRegister()->addedDateKept());
    QCOMPARE(worker->priority(), QThread::LowPriority);

    QTest::mouseClick(mainWindow->abortButton(), Qt::LeftButton);
    QCOMPARE(mainWindow->statusLabel()->text(), QStringLiteral("Aborting..."));
    QVERIFY(mainWindow->abortRequested());
    QTRY_VERIFY_WITH_TIMEOUT(!worker, 30000);

    QCOMPARE(mainWindow->statusLabel()->text(), QStringLiteral("Done"));
    QCOMPARE(mainWindow->progressBar()->value(), 0);
    QCOMPARE(mainWindow->progressBar()->text(), QStringLiteral("0 of 3"));
    QCOMPARE(requestedPaths(server), QStringList{sitePath(0)});
    const QList<SiteRow> rows = RegisterFiles::read(fixture.dir());
    QCOMPARE(rows.at(0).imageIndex, 0);
    QCOMPARE(rows.at(0).lastFound, PreviousFound);
    QCOMPARE(rows.at(1).imageIndex, 0);
    QCOMPARE(rows.at(2).imageIndex, 0);
    QVERIFY(!mainWindow->abortRequested());
    QVERIFY(!mainWindow->siteRegister()->checkRunWriting());
    QVERIFY(!mainWindow->siteRegister()->addedDateKept());
    QCOMPARE(ScreenCursor::shape(), Qt::ArrowCursor);
    QCOMPARE(controlsOutOfState(mainWindow, false), QStringList());
    QCOMPARE(selectedRows(mainWindow->siteList()), (QList<int>{0, 1, 2}));
    QVERIFY(!mainWindow->checkWorker());

    // The next run starts afresh: nothing is left of the abort.
    RUN_TO_END(mainWindow, mainWindow->runAllButton());
    QCOMPARE(pageRequestCount(server), 4);
    QCOMPARE(mainWindow->progressBar()->value(), 100);
    QCOMPARE(mainWindow->progressBar()->text(), QStringLiteral("3 of 3"));
}

// A new site typed but not yet posted when Run All is clicked: OK posts it under the full record
// rules (the list is rebuilt with only the new site selected), so the run checks that one site with
// its new values; afterwards the selection from before the prompt comes back.
void TestRunCommands::pendingInsertPostedWithOk()
{
    TestHttpServer server;
    serveNumberedPages(server, 3);
    server.setRoute(QStringLiteral("/new.htm"), 200, "<p>mysite.com</p>");
    WindowFixture fixture(numberedSites(server, 3));
    MainWindow *mainWindow = fixture.mainWindow();
    typeNewSite(
        mainWindow, QStringLiteral("newsite"), QStringLiteral("http://www.") + server.hostAndPort() + "/new.htm");
    QCOMPARE(mainWindow->siteTable()->state(), Table::State::Insert);
    QVERIFY(mainWindow->runAllButton()->isEnabled());

    QString statusAtPrompt;
    fixture.responder.onNextPrompt(
        [&](const MessageBoxes::Prompt &) { statusAtPrompt = mainWindow->statusLabel()->text(); });
    fixture.responder.queue(MessageBoxes::Answer::Ok);
    RUN_TO_END(mainWindow, mainWindow->runAllButton());

    QCOMPARE(fixture.responder.prompts().size(), 1);
    const MessageBoxes::Prompt prompt = fixture.responder.prompts().at(0);
    QCOMPARE(prompt.text, PendingEditText);
    QCOMPARE(prompt.caption, QStringLiteral("Error"));
    QCOMPARE(prompt.buttons, MessageBoxes::Buttons::OkCancel);
    QCOMPARE(statusAtPrompt, QStringLiteral("Idle")); // the prompt comes before the running state

    QCOMPARE(requestedPaths(server), QStringList{QStringLiteral("/new.htm")});
    const QList<SiteRow> rows = RegisterFiles::read(fixture.dir());
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(0).name, QStringLiteral("newsite"));
    QCOMPARE(rows.at(0).url, server.hostAndPort() + "/new.htm"); // normalised by the rules
    QCOMPARE(rows.at(0).added, Today); // stamped by the user's post
    QCOMPARE(rows.at(0).imageIndex, 7);
    QCOMPARE(rows.at(0).lastFound, Today);
    for (int i = 1; i < 4; ++i)
        QCOMPARE(rows.at(i).imageIndex, 0);
    // Run All had selected the three items of the list as it stood before the prompt.
    QCOMPARE(selectedRows(mainWindow->siteList()), (QList<int>{0, 1, 2}));
    QCOMPARE(mainWindow->statusLabel()->text(), QStringLiteral("Done"));
}

// OK with a change the rules refuse: the rule's message, then no fetch, and the window never
// enters its running state; the typed record stays open.
void TestRunCommands::pendingInsertRefused()
{
    TestHttpServer server;
    serveNumberedPages(server, 3);
    WindowFixture fixture(numberedSites(server, 3));
    MainWindow *mainWindow = fixture.mainWindow();
    mainWindow->progressBar()->setValue(30);
    typeNewSite(mainWindow, QString(), server.hostAndPort() + "/new.htm");

    fixture.responder.queue(MessageBoxes::Answer::Ok); // post the edit in progress
    fixture.responder.expectOk(); // which is refused
    RUN_TO_END(mainWindow, mainWindow->runAllButton());

    QCOMPARE(fixture.responder.texts(), (QStringList{PendingEditText, QStringLiteral("Site Name cannot be blank.")}));
    QCOMPARE(pageRequestCount(server), 0);
    QCOMPARE(mainWindow->siteTable()->state(), Table::State::Insert);
    QCOMPARE(mainWindow->urlEdit()->text(), server.hostAndPort() + "/new.htm");
    QCOMPARE(mainWindow->statusLabel()->text(), QStringLiteral("Idle"));
    QCOMPARE(mainWindow->progressBar()->value(), 0);
    QVERIFY(!mainWindow->abortButton()->isEnabled());
    QVERIFY(mainWindow->recordPanel()->isEnabled());
    QVERIFY(mainWindow->siteList()->isEnabled());
    QVERIFY(!mainWindow->siteRegister()->checkRunWriting());
    QVERIFY(!mainWindow->siteRegister()->addedDateKept());
    QCOMPARE(ScreenCursor::shape(), Qt::ArrowCursor);
    QCOMPARE(RegisterFiles::read(fixture.dir()).size(), 3);
    QVERIFY(!mainWindow->checkWorker());
}

// Cancel drops the typed site and the run checks the selection as it was.
void TestRunCommands::pendingInsertCancelled()
{
    TestHttpServer server;
    serveNumberedPages(server, 3);
    server.setRoute(QStringLiteral("/new.htm"), 200, "<p>mysite.com</p>");
    WindowFixture fixture(numberedSites(server, 3));
    MainWindow *mainWindow = fixture.mainWindow();
    clickListRow(mainWindow->siteList(), 1);
    typeNewSite(mainWindow, QStringLiteral("newsite"), server.hostAndPort() + "/new.htm");
    QVERIFY(mainWindow->runSelectedButton()->isEnabled());

    fixture.responder.queue(MessageBoxes::Answer::Cancel);
    RUN_TO_END(mainWindow, mainWindow->runSelectedButton());

    QCOMPARE(fixture.responder.texts(), QStringList{PendingEditText});
    QCOMPARE(requestedPaths(server), QStringList{sitePath(1)});
    const QList<SiteRow> rows = RegisterFiles::read(fixture.dir());
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(1).imageIndex, 7);
    QCOMPARE(mainWindow->siteList()->count(), 3);
    QCOMPARE(selectedRows(mainWindow->siteList()), QList<int>{1});
    QCOMPARE(mainWindow->siteTable()->state(), Table::State::Browse);
}

// The second of two quick clicks arrives before the worker has disabled the button: it starts
// nothing, and every site is fetched once. Once that run has ended, the next click runs again.
void TestRunCommands::runAllTwiceQuicklyStartsOneRun()
{
    TestHttpServer server;
    serveNumberedPages(server, 3);
    WindowFixture fixture(numberedSites(server, 3));
    MainWindow *mainWindow = fixture.mainWindow();

    QTest::mouseClick(mainWindow->runAllButton(), Qt::LeftButton);
    const QPointer<CheckRunWorker> worker(mainWindow->checkWorker());
    QVERIFY(worker);
    QVERIFY(mainWindow->runAllButton()->isEnabled()); // the worker has not reached its running state yet
    QTest::mouseClick(mainWindow->runAllButton(), Qt::LeftButton);
    QCOMPARE(mainWindow->checkWorker(), worker.data());
    QTRY_VERIFY_WITH_TIMEOUT(!worker, 30000);

    QCOMPARE(requestedPaths(server), (QStringList{sitePath(0), sitePath(1), sitePath(2)}));
    QCOMPARE(mainWindow->statusLabel()->text(), QStringLiteral("Done"));

    RUN_TO_END(mainWindow, mainWindow->runAllButton());
    QCOMPARE(pageRequestCount(server), 6);
}

PELLWICK_TEST_MAIN(TestRunCommands)
#include "tst_runcommands.moc"
