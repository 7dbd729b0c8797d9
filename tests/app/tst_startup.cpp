/*
 * Tests starting the program in two ways. Most slots build the window in this process through
 * WindowFixture and check where the register file is made, the one-time upgrade of an older
 * layout, how a damaged register or a blocked repair is reported, the first state of the window,
 * its sizes and its keyboard order. The remaining slots launch the real executable through
 * ProgramStarts, each with its own runtime folder, and check the instance lock and its socket: a
 * second start hands over and ends, a killed or stopped first instance, a damaged lock, and a
 * folder that cannot be written. Each process slot ends its programs with terminate and expects a
 * normal exit with code 0.
 */
#include "app/MainWindow.h"
#include "core/register/SiteSchema.h"
#include "harness/TestMain.h"
#include "support/WindowFixture.h"
#include "widgets/ColumnListBox.h"
#include "widgets/DbLineEdit.h"
#include "widgets/DbMemo.h"
#include "widgets/RecordNavigator.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <csignal>
#include <sqlite3.h>

// The program started as a user starts it, as a process of its own: a runtime folder of its own
// (where the instance lock and its socket live), a working folder, no screen.
struct ProgramStarts
{
    // A new, uniquely named folder for each ProgramStarts, so the lock and socket of one slot's
    // programs never meet those of another slot.
    QTemporaryDir runtime;
    QTemporaryDir work;
    // A copy of this test's environment; the constructor overrides only the two variables the
    // program must see differently.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    ProgramStarts()
    {
        // Owner-only permissions, as the XDG rules ask of a runtime folder; other permissions may
        // draw a warning on standard error, and several slots require that standard error stays
        // empty.
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        // The offscreen platform lets the window open with no display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    // Full path of a name inside the runtime folder, used to plant a damaged lock file or to wait
    // for the running instance's socket.
    QString runtimeFile(const QString &name) const { return QDir(runtime.path()).filePath(name); }

    // Starts the executable with no arguments, in the given folder or in the work folder when none
    // is given. True only means the process started, not that it is ready, so callers then wait
    // for the register file or the socket to appear.
    bool start(QProcess &process, const QString &folder = QString()) const
    {
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(folder.isEmpty() ? work.path() : folder);
        process.start(QStringLiteral(PELLWICK_EXECUTABLE), {});
        return process.waitForStarted();
    }
};

// Starting the program: the register in the starting directory, its upgrade and maintenance,
// the window's first state, one instance at a time.
class TestStartup : public QObject
{
    Q_OBJECT

private:
    // Stored out of order and with mixed letter case. The fifth field is the image value the list
    // shows, so after sorting, item 0 (alpha) shows 5 and item 2 (gamma) shows 2.
    static QList<SiteRow> threeSites()
    {
        return {
            {QStringLiteral("gamma"), QStringLiteral("gamma.example"), QStringLiteral("mysite.com"), {}, 2, {}, {}, {}},
            {QStringLiteral("alpha"), QStringLiteral("alpha.example"), QStringLiteral("mysite.com"), {}, 5, {}, {}, {}},
            {QStringLiteral("Beta"), QStringLiteral("beta.example"), QStringLiteral("mysite.com"), {}, 0, {}, {}, {}}};
    }

    // Texts of every list item in list order, read with text() rather than displayedText().
    static QStringList listTexts(const MainWindow *mainWindow)
    {
        QStringList texts;
        for (int i = 0; i < mainWindow->siteList()->count(); ++i)
            texts << mainWindow->siteList()->text(i);
        return texts;
    }

private slots:
    void emptyDirectoryGivesAnEmptyRegisterThere()
    {
        // Default fixture: an empty directory, shown at once.
        WindowFixture fixture;
        MainWindow *mainWindow = fixture.mainWindow();
        QVERIFY(QFile::exists(fixture.filePath(SiteSchema::FileName)));
        // The working folder is reported with a trailing separator.
        QCOMPARE(mainWindow->workDir(), QDir::currentPath() + QLatin1Char('/'));
        QCOMPARE(mainWindow->siteList()->count(), 0);
        QVERIFY(!mainWindow->runAllButton()->isEnabled());
        QVERIFY(!mainWindow->deleteAllButton()->isEnabled());
        QVERIFY(!mainWindow->runSelectedButton()->isEnabled());
        QVERIFY(!mainWindow->abortButton()->isEnabled());
        QCOMPARE(mainWindow->statusLabel()->text(), QStringLiteral("Idle"));
        QCOMPARE(mainWindow->progressBar()->value(), 0);
        QVERIFY(!mainWindow->removeSpacesCheckBox()->isChecked());
        QVERIFY(fixture.responder.prompts().isEmpty());
        // Nothing is left in insert or edit: the new empty register is browsed.
        QCOMPARE(mainWindow->siteTable()->state(), Table::State::Browse);
    }

    void registerFollowsTheStartingDirectory()
    {
        // Built but not yet shown, so the current directory can be changed between construction
        // and show.
        WindowFixture fixture({}, false);
        const QString start = QDir::currentPath();
        QTemporaryDir elsewhere;
        QDir::setCurrent(elsewhere.path()); // as a file dialog might
        fixture.show();
        QDir::setCurrent(start);
        QVERIFY(QFile::exists(fixture.filePath(SiteSchema::FileName)));
        QVERIFY(!QFile::exists(QDir(elsewhere.path()).filePath(SiteSchema::FileName)));
        // The register must not be made beside the executable either, unless that is the very
        // folder the test started in.
        QVERIFY(!QFile::exists(QDir(QCoreApplication::applicationDirPath()).filePath(SiteSchema::FileName))
            || QCoreApplication::applicationDirPath() == start);
    }

    void storedSitesAreListedAndRunAllHasTheFocus()
    {
        WindowFixture fixture(threeSites());
        MainWindow *mainWindow = fixture.mainWindow();
        // Sorted with letter case ignored, so "Beta" falls between "alpha" and "gamma".
        QCOMPARE(listTexts(mainWindow), (QStringList{"alpha", "Beta", "gamma"}));
        QCOMPARE(mainWindow->siteList()->imageValue(0), 5);
        QCOMPARE(mainWindow->siteList()->imageValue(2), 2);
        // Nothing is selected at start, which is why Run Selected is expected disabled just below.
        QCOMPARE(mainWindow->siteList()->selectedCount(), 0);
        QVERIFY(mainWindow->runAllButton()->isEnabled());
        QVERIFY(mainWindow->deleteAllButton()->isEnabled());
        QVERIFY(!mainWindow->runSelectedButton()->isEnabled());
        QCOMPARE(QApplication::focusWidget(), mainWindow->runAllButton());
        // The record panel shows the alphabetically last site.
        QCOMPARE(mainWindow->siteTable()->text(SiteSchema::Name), QStringLiteral("gamma"));
        // The code memo is bound to the same data source as the site record.
        QCOMPARE(mainWindow->preferredCodeMemo()->dataSource(), mainWindow->siteSource());
    }

    void previousLayoutIsUpgradedOnceAtStart()
    {
        QTemporaryDir dir;
        QList<SiteRow> rows = threeSites();
        // Every image value is zeroed first, so the value read back after the upgrade can be
        // checked as 0.
        for (SiteRow &row : rows)
            row.imageIndex = 0;
        RegisterFiles::writePreviousLayout(dir.path(), rows);
        {
            WindowFixture start(WindowFixture::ExistingDirectory{dir.path()});
            QCOMPARE(listTexts(start.mainWindow()), (QStringList{"alpha", "Beta", "gamma"}));
            // The upgrade runs silently: no prompt is raised.
            QVERIFY(start.responder.prompts().isEmpty());
        }
        // Eleven columns once the upgrade has run.
        QCOMPARE(RegisterFiles::columns(dir.path()).size(), 11);
        const QList<SiteRow> stored = RegisterFiles::read(dir.path());
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored[1].url, QStringLiteral("beta.example"));
        QCOMPARE(stored[1].imageIndex, 0);

        // A field of its own added by some other tool survives the next start: no second rewrite.
        {
            // A raw SQLite connection, outside the program, adds a column the program does not
            // know.
            sqlite3 *db = nullptr;
            sqlite3_open(QDir(dir.path()).filePath(SiteSchema::FileName).toUtf8().constData(), &db);
            QCOMPARE(
                sqlite3_exec(db, "ALTER TABLE LinkCheck ADD COLUMN Marker TEXT", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        {
            WindowFixture start(WindowFixture::ExistingDirectory{dir.path()});
            QCOMPARE(start.mainWindow()->siteList()->count(), 3);
        }
        // The extra column is still there after the second start, so that start did not rebuild
        // the table.
        QVERIFY(RegisterFiles::columns(dir.path()).contains(QStringLiteral("Marker")));
    }

    void damagedRegisterIsReportedAndLeftAlone()
    {
        QTemporaryDir dir;
        // 22 bytes repeated 100 times, 2200 bytes that do not open as a database.
        const QByteArray junk = QByteArray("Not a register at all\n").repeated(100);
        {
            QFile file(QDir(dir.path()).filePath(SiteSchema::FileName));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(junk);
        }
        {
            WindowFixture start(WindowFixture::ExistingDirectory{dir.path()}, false);
            // The answer is queued before show, because the prompt is raised while the window is
            // being shown.
            start.responder.expectOk();
            start.show();
            const ScriptedResponder &responder = start.responder;
            MainWindow &mainWindow = *start.mainWindow();
            QCOMPARE(responder.prompts().size(), 1);
            // The prompt is captioned with the program's name and names the register file in its
            // text.
            QCOMPARE(responder.prompts()[0].caption, QStringLiteral("Pellwick"));
            QVERIFY2(
                responder.prompts()[0].text.contains(SiteSchema::FileName), qPrintable(responder.prompts()[0].text));
            QCOMPARE(mainWindow.siteList()->count(), 0);
            QVERIFY(mainWindow.isVisible());
            QVERIFY(!mainWindow.runAllButton()->isEnabled());
            mainWindow.close();
            QCOMPARE(responder.prompts().size(), 1); // closing raises nothing more
        }
        // The file is left byte for byte as it was: the program neither repairs nor replaces it.
        QFile file(QDir(dir.path()).filePath(SiteSchema::FileName));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), junk);
    }

    void failedMaintenanceIsReportedOnceAndStartGoesOn()
    {
        // Not shown yet, so the writing connection can be opened before the window's start runs.
        WindowFixture fixture(threeSites(), false);
        // Another program in the middle of writing keeps the register from being repaired.
        sqlite3 *writer = nullptr;
        sqlite3_open(fixture.filePath(SiteSchema::FileName).toUtf8().constData(), &writer);
        // BEGIN IMMEDIATE takes the write lock and keeps it until COMMIT, so the window's repair
        // cannot write while the sites can still be read.
        QCOMPARE(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        fixture.responder.expectOk();
        fixture.show();
        // The lock is released only after show has returned, so it is held for the whole start.
        sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(writer);

        QCOMPARE(fixture.responder.prompts().size(), 1);
        QCOMPARE(fixture.responder.prompts()[0].caption, QStringLiteral("Error"));
        QCOMPARE(fixture.responder.prompts()[0].buttons, MessageBoxes::Buttons::Ok);
        // The sites are still listed and Run All is enabled despite the failed repair.
        QCOMPARE(fixture.mainWindow()->siteList()->count(), 3);
        QVERIFY(fixture.mainWindow()->runAllButton()->isEnabled());
    }

    void closingClosesTheRegister()
    {
        WindowFixture fixture(threeSites());
        fixture.mainWindow()->close();
        // Closing the window both deactivates the table and drops its connection.
        QVERIFY(!fixture.table()->isActive());
        QVERIFY(!fixture.table()->isConnected());
    }

    void layoutFollowsTheDesign()
    {
        WindowFixture fixture;
        MainWindow *mainWindow = fixture.mainWindow();
        // A width of 660 is shared between the command column (99), the record panel (382) and the
        // list area, with margins and spacing.
        QCOMPARE(mainWindow->windowTitle(), QStringLiteral("Pellwick 1.86"));
        QCOMPARE(mainWindow->minimumSize(), QSize(588, 368));
        QCOMPARE(mainWindow->size(), QSize(660, 441));
        QCOMPARE(mainWindow->commandColumn()->width(), 99);
        QCOMPARE(mainWindow->recordPanel()->width(), 382);
        const int listWidth = mainWindow->listArea()->width();
        mainWindow->resize(860, 441);
        QTest::qWait(0);
        QCOMPARE(mainWindow->commandColumn()->width(), 99);
        QCOMPARE(mainWindow->recordPanel()->width(), 382);
        // All 200 extra pixels go to the list area; the two side columns keep their widths.
        QCOMPARE(mainWindow->listArea()->width(), listWidth + 200);
        // The qWait(0) after each resize lets the layout settle before the widths are read.
        mainWindow->resize(100, 100); // refused below the minimum, and nothing is pushed out of the window
        QTest::qWait(0);
        QCOMPARE(mainWindow->size(), QSize(588, 368));
        // The record panel's right edge sits exactly at the layout's right margin.
        QCOMPARE(mainWindow->recordPanel()->geometry().right(),
            mainWindow->width() - 1 - mainWindow->layout()->contentsMargins().right());
        QCOMPARE(mainWindow->checkAndNotesTabs()->currentIndex(), 0);
        QCOMPARE(mainWindow->checkAndNotesTabs()->tabText(0), QStringLiteral("Preferred HTML Code"));
        // The record navigator is fixed at 22 pixels high.
        QCOMPARE(mainWindow->recordNavigator()->height(), 22);
        QCOMPARE(mainWindow->recordNavigator()->button(RecordNavigator::Action::Delete)->toolTip(),
            QStringLiteral("Delete record"));
        QCOMPARE(mainWindow->contactEmailEdit()->toolTip(), QStringLiteral("Contact email address."));
    }

    void keyboardOrderRunsThroughTheColumns()
    {
        WindowFixture fixture(threeSites());
        MainWindow *mainWindow = fixture.mainWindow();
        // This list includes Run Selected and Abort, since the focus chain holds disabled widgets
        // as well.
        const QList<QWidget *> expected{mainWindow->siteList(), mainWindow->runAllButton(),
            mainWindow->runSelectedButton(), mainWindow->abortButton(), mainWindow->removeSpacesCheckBox(),
            mainWindow->setDefaultsButton(), mainWindow->useDefaultButton(), mainWindow->importButton(),
            mainWindow->exportButton(), mainWindow->deleteAllButton(), mainWindow->demoButton(),
            mainWindow->helpButton(), mainWindow->nameEdit(), mainWindow->urlEdit(), mainWindow->minimumRequiredEdit(),
            mainWindow->contactNameEdit(), mainWindow->contactCompanyEdit(), mainWindow->contactEmailEdit()};
        QWidget *widget = mainWindow->siteList();
        for (int i = 1; i < expected.size(); ++i) {
            QWidget *next = widget->nextInFocusChain();
            // Widgets outside the list are skipped. If the walk comes back round to the starting
            // widget, the next expected one is missing and the comparison fails.
            while (!expected.contains(next) && next != widget)
                next = next->nextInFocusChain();
            QCOMPARE(next, expected.at(i));
            widget = next;
        }
    }

    // The Tab key itself, round the whole window: every stop in the order the columns give, the
    // memo of the page on show last, and no stop on the tab bar of the memo pages.
    void tabKeyVisitsEveryStopInOrder_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("Preferred HTML Code shown") << 0;
        QTest::newRow("Notes shown") << 1;
    }

    void tabKeyVisitsEveryStopInOrder()
    {
        QFETCH(int, page);

        WindowFixture fixture(threeSites());
        MainWindow *mainWindow = fixture.mainWindow();
        mainWindow->checkAndNotesTabs()->setCurrentIndex(page);
        mainWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(mainWindow));

        // Unlike the chain order, Run Selected (disabled with nothing selected) and Abort are not
        // expected as Tab stops.
        QList<QWidget *> expected{mainWindow->siteList(), mainWindow->runAllButton(),
            mainWindow->removeSpacesCheckBox(), mainWindow->setDefaultsButton(), mainWindow->useDefaultButton(),
            mainWindow->importButton(), mainWindow->exportButton(), mainWindow->deleteAllButton(),
            mainWindow->demoButton(), mainWindow->helpButton(), mainWindow->nameEdit(), mainWindow->urlEdit(),
            mainWindow->minimumRequiredEdit(), mainWindow->contactNameEdit(), mainWindow->contactCompanyEdit(),
            mainWindow->contactEmailEdit()};
        // The five navigator buttons are stops only when enabled and accepting Tab focus, which
        // depends on the record on show, so they are taken from the window rather than written
        // out.
        for (int i = 0; i < 5; ++i) {
            QWidget *button = mainWindow->recordNavigator()->button(RecordNavigator::Action(i));
            if (button->isEnabled() && (button->focusPolicy() & Qt::TabFocus))
                expected << button;
        }
        // Only the memo of the page on show is a stop.
        expected << (page == 0 ? static_cast<QWidget *>(mainWindow->preferredCodeMemo())
                               : static_cast<QWidget *>(mainWindow->notesMemo()));
        // The last Tab wraps round to the list; the loop presses Tab once for each entry after the
        // first.
        expected << mainWindow->siteList();

        // The list's focus is on the view inside it.
        auto focused = [mainWindow] {
            QWidget *widget = QApplication::focusWidget();
            // The view inside the list takes the focus, so it is counted as the list itself.
            return widget && widget == mainWindow->siteList()->focusProxy() ? mainWindow->siteList() : widget;
        };
        mainWindow->siteList()->setFocus();
        QList<QWidget *> visited{focused()};
        for (int i = 1; i < expected.size(); ++i) {
            // The key goes to whatever widget has the focus, as a real keypress would.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << focused();
        }
        auto names = [](const QList<QWidget *> &widgets) {
            QStringList result;
            for (QWidget *widget : widgets)
                result << (widget ? QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(':')
                            + widget->objectName() + QLatin1Char(':') + widget->property("text").toString()
                                  : QStringLiteral("none"));
            return result;
        };
        // Class, object name and text are compared first, for a readable failure message; the
        // pointers are compared after.
        QCOMPARE(names(visited), names(expected));
        QCOMPARE(visited, expected);
    }

    // A damaged lock never keeps the user out: the program starts. A lock file it could take over
    // keeps the next start out again; one it could not use is reported.
    void damagedLockFileDoesNotLockTheUserOut_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("takenOver");
        QTest::newRow("empty file") << "empty" << true;
        QTest::newRow("garbage") << "garbage" << true;
        QTest::newRow("a folder of that name") << "folder" << false;
    }

    void damagedLockFileDoesNotLockTheUserOut()
    {
        QFETCH(QString, damage);
        QFETCH(bool, takenOver);

        const ProgramStarts starts;
        // The file the program uses as its instance lock in the runtime folder.
        const QString lock = starts.runtimeFile(QStringLiteral("Pellwick.Mutex.lock"));
        if (damage == QLatin1String("folder")) {
            // A folder at the lock's path is a lock that cannot be used as a file.
            QVERIFY(QDir().mkpath(lock));
        } else {
            QFile file(lock);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (damage == QLatin1String("garbage"))
                file.write("\xFF\xFE garbage\n\n\n");
        }

        QProcess first;
        QVERIFY(starts.start(first));
        // The register file appearing is taken as a sign that the first program got past its
        // start; up to ten seconds are allowed.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(starts.work.path()).filePath(SiteSchema::FileName)), 10000);
        QVERIFY(first.state() == QProcess::Running);
        // Only a lock that was taken over keeps a second start out: that start must end by itself
        // with code 0.
        if (takenOver) {
            QProcess second;
            QVERIFY(starts.start(second));
            QVERIFY(second.waitForFinished(5000));
            QCOMPARE(second.exitCode(), 0);
        }
        // terminate asks the program to end, and it must end normally with code 0, not be killed.
        first.terminate();
        QVERIFY(first.waitForFinished(5000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        const QString said = QString::fromLocal8Bit(first.readAllStandardError());
        // A taken-over lock is not reported. An unusable one is reported with its path and the
        // words "starts without it".
        if (takenOver)
            QVERIFY2(!said.contains(QStringLiteral("lock file")), qPrintable(said));
        else
            QVERIFY2(said.contains(lock) && said.contains(QStringLiteral("starts without it")), qPrintable(said));
    }

    void secondInstanceEndsAtOnceAndAKilledOneLeavesNoLock()
    {
        const ProgramStarts starts;

        QProcess first;
        QVERIFY(starts.start(first));
        // Waits until the first program is running before starting the second.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(starts.work.path()).filePath(SiteSchema::FileName)), 10000);

        // The second start hands over to the running window, which answers, and ends without a word.
        QProcess second;
        QVERIFY(starts.start(second));
        QVERIFY(second.waitForFinished(5000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.readAllStandardError(), QByteArray());

        ::kill(pid_t(first.processId()), SIGKILL);
        // A killed program runs no cleanup, so its lock and socket stay behind.
        QVERIFY(first.waitForFinished(5000));

        QProcess third;
        QVERIFY(starts.start(third));
        // Still running after 1.5 seconds shows that the third start took the lock rather than
        // handing over and ending.
        QVERIFY(!third.waitForFinished(1500)); // still running: it took the lock
        // The killed instance left its socket behind; the new holder of the lock listens in its place.
        QProcess fourth;
        QVERIFY(starts.start(fourth));
        // The fourth start must reach the third through its socket and end quietly, which shows
        // the stale socket was replaced.
        QVERIFY(fourth.waitForFinished(8000));
        QCOMPARE(fourth.exitCode(), 0);
        QCOMPARE(fourth.readAllStandardError(), QByteArray());
        third.terminate(); // as a session ending does: the window closes and the program ends normally
        QVERIFY(third.waitForFinished(5000));
        QCOMPARE(third.exitStatus(), QProcess::NormalExit);
        QCOMPARE(third.exitCode(), 0);
    }

    // Started in a folder nobody can write in, the program shows why in a box during its start; a
    // session that ends then ends the program, box and all, at the first request.
    void startInAnUnwritableFolderEndsWithTheSession()
    {
        const ProgramStarts starts;
        QProcess program;
        // /proc cannot be written in, so the register cannot be made there.
        QVERIFY(starts.start(program, QStringLiteral("/proc")));
        QVERIFY(!program.waitForFinished(2500)); // the box waits for the user
        program.terminate();
        QVERIFY(program.waitForFinished(5000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        // Even with the box open, terminate ends the program normally with code 0.
        QCOMPARE(program.exitCode(), 0);
    }

    // The running instance holds the lock but does not answer (here: stopped): the second start
    // cannot bring its window forward and says so, instead of ending in silence.
    void secondStartSaysWhyNothingOpened()
    {
        const ProgramStarts starts;

        QProcess first;
        QVERIFY(starts.start(first));
        // Waits for the socket, since a stopped instance must already be listening for the second
        // start to reach it.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(starts.runtimeFile(QStringLiteral("Pellwick.Mutex.socket"))), 10000);
        ::kill(pid_t(first.processId()), SIGSTOP);
        // Resumes the first instance on any early return from a failed check, so it is not left
        // stopped.
        const auto resume = qScopeGuard([&first] { ::kill(pid_t(first.processId()), SIGCONT); });

        QProcess second;
        QVERIFY(starts.start(second));
        // The second start first waits for an answer that never comes, hence the long limit.
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        const QString said = QString::fromLocal8Bit(second.readAllStandardError());
        QVERIFY2(
            said.contains(QStringLiteral("Pellwick is already running, but its window could not be brought forward")),
            qPrintable(said));
        // The message must also give the reason: the running instance did not answer.
        QVERIFY2(said.contains(QStringLiteral("did not answer")), qPrintable(said));

        ::kill(pid_t(first.processId()), SIGCONT);
        // The first instance was resumed just above, so it can receive terminate and end normally.
        first.terminate();
        QVERIFY(first.waitForFinished(5000));
        QCOMPARE(first.exitCode(), 0);
    }
};

// Entry point for this test class, through the project's own test main macro.
PELLWICK_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
