#include "app/MainWindow.h"
#include "core/register/SiteSchema.h"
#include "support/FormFixture.h"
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
    QTemporaryDir runtime;
    QTemporaryDir work;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    ProgramStarts()
    {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    QString runtimeFile(const QString &name) const { return QDir(runtime.path()).filePath(name); }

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
    static QList<SiteRow> threeSites()
    {
        return {
            {QStringLiteral("gamma"), QStringLiteral("gamma.example"), QStringLiteral("mysite.com"), {}, 2, {}, {}, {}},
            {QStringLiteral("alpha"), QStringLiteral("alpha.example"), QStringLiteral("mysite.com"), {}, 5, {}, {}, {}},
            {QStringLiteral("Beta"), QStringLiteral("beta.example"), QStringLiteral("mysite.com"), {}, 0, {}, {}, {}}};
    }

    static QStringList listTexts(const MainWindow *form)
    {
        QStringList texts;
        for (int i = 0; i < form->siteList()->count(); ++i)
            texts << form->siteList()->text(i);
        return texts;
    }

private slots:
    void emptyDirectoryGivesAnEmptyRegisterThere()
    {
        FormFixture fixture;
        MainWindow *form = fixture.form();
        QVERIFY(QFile::exists(fixture.filePath(SiteSchema::FileName)));
        QCOMPARE(form->workDir, QDir::currentPath() + QLatin1Char('/'));
        QCOMPARE(form->siteList()->count(), 0);
        QVERIFY(!form->runAllButton()->isEnabled());
        QVERIFY(!form->deleteAllButton()->isEnabled());
        QVERIFY(!form->runSelectedButton()->isEnabled());
        QVERIFY(!form->abortButton()->isEnabled());
        QCOMPARE(form->statusLabel()->text(), QStringLiteral("Idle"));
        QCOMPARE(form->progressBar()->value(), 0);
        QVERIFY(!form->removeSpacesCheckBox()->isChecked());
        QVERIFY(fixture.responder.prompts().isEmpty());
        QCOMPARE(form->siteTable()->state(), Table::State::Browse);
    }

    void registerFollowsTheStartingDirectory()
    {
        FormFixture fixture({}, false);
        const QString start = QDir::currentPath();
        QTemporaryDir elsewhere;
        QDir::setCurrent(elsewhere.path()); // as a file dialog might
        fixture.show();
        QDir::setCurrent(start);
        QVERIFY(QFile::exists(fixture.filePath(SiteSchema::FileName)));
        QVERIFY(!QFile::exists(QDir(elsewhere.path()).filePath(SiteSchema::FileName)));
        QVERIFY(!QFile::exists(QDir(QCoreApplication::applicationDirPath()).filePath(SiteSchema::FileName))
            || QCoreApplication::applicationDirPath() == start);
    }

    void storedSitesAreListedAndRunAllHasTheFocus()
    {
        FormFixture fixture(threeSites());
        MainWindow *form = fixture.form();
        QCOMPARE(listTexts(form), (QStringList{"alpha", "Beta", "gamma"}));
        QCOMPARE(form->siteList()->imageValue(0), 5);
        QCOMPARE(form->siteList()->imageValue(2), 2);
        QCOMPARE(form->siteList()->selectedCount(), 0);
        QVERIFY(form->runAllButton()->isEnabled());
        QVERIFY(form->deleteAllButton()->isEnabled());
        QVERIFY(!form->runSelectedButton()->isEnabled());
        QCOMPARE(QApplication::focusWidget(), form->runAllButton());
        // The record panel shows the alphabetically last site.
        QCOMPARE(form->siteTable()->text(SiteSchema::Name), QStringLiteral("gamma"));
        QCOMPARE(form->preferredCodeMemo()->dataSource(), form->siteSource());
    }

    void previousLayoutIsUpgradedOnceAtStart()
    {
        QTemporaryDir dir;
        QList<SiteRow> rows = threeSites();
        for (SiteRow &row : rows)
            row.imageIndex = 0;
        RegisterFiles::writePreviousLayout(dir.path(), rows);
        {
            FormFixture start(FormFixture::ExistingDirectory{dir.path()});
            QCOMPARE(listTexts(start.form()), (QStringList{"alpha", "Beta", "gamma"}));
            QVERIFY(start.responder.prompts().isEmpty());
        }
        QCOMPARE(RegisterFiles::columns(dir.path()).size(), 11);
        const QList<SiteRow> stored = RegisterFiles::read(dir.path());
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored[1].url, QStringLiteral("beta.example"));
        QCOMPARE(stored[1].imageIndex, 0);

        // A field of its own added by some other tool survives the next start: no second rewrite.
        {
            sqlite3 *db = nullptr;
            sqlite3_open(QDir(dir.path()).filePath(SiteSchema::FileName).toUtf8().constData(), &db);
            QCOMPARE(
                sqlite3_exec(db, "ALTER TABLE LinkCheck ADD COLUMN Marker TEXT", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        {
            FormFixture start(FormFixture::ExistingDirectory{dir.path()});
            QCOMPARE(start.form()->siteList()->count(), 3);
        }
        QVERIFY(RegisterFiles::columns(dir.path()).contains(QStringLiteral("Marker")));
    }

    void damagedRegisterIsReportedAndLeftAlone()
    {
        QTemporaryDir dir;
        const QByteArray junk = QByteArray("Not a register at all\n").repeated(100);
        {
            QFile file(QDir(dir.path()).filePath(SiteSchema::FileName));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(junk);
        }
        {
            FormFixture start(FormFixture::ExistingDirectory{dir.path()}, false);
            start.responder.expectOk();
            start.show();
            const ScriptedResponder &responder = start.responder;
            MainWindow &form = *start.form();
            QCOMPARE(responder.prompts().size(), 1);
            QCOMPARE(responder.prompts()[0].caption, QStringLiteral("Pellwick"));
            QVERIFY2(
                responder.prompts()[0].text.contains(SiteSchema::FileName), qPrintable(responder.prompts()[0].text));
            QCOMPARE(form.siteList()->count(), 0);
            QVERIFY(form.isVisible());
            QVERIFY(!form.runAllButton()->isEnabled());
            form.close();
            QCOMPARE(responder.prompts().size(), 1); // closing raises nothing more
        }
        QFile file(QDir(dir.path()).filePath(SiteSchema::FileName));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), junk);
    }

    void failedMaintenanceIsReportedOnceAndStartGoesOn()
    {
        FormFixture fixture(threeSites(), false);
        // Another program in the middle of writing keeps the register from being repaired.
        sqlite3 *writer = nullptr;
        sqlite3_open(fixture.filePath(SiteSchema::FileName).toUtf8().constData(), &writer);
        QCOMPARE(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        fixture.responder.expectOk();
        fixture.show();
        sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(writer);

        QCOMPARE(fixture.responder.prompts().size(), 1);
        QCOMPARE(fixture.responder.prompts()[0].caption, QStringLiteral("Error"));
        QCOMPARE(fixture.responder.prompts()[0].buttons, MessageBoxes::Buttons::Ok);
        QCOMPARE(fixture.form()->siteList()->count(), 3);
        QVERIFY(fixture.form()->runAllButton()->isEnabled());
    }

    void closingClosesTheRegister()
    {
        FormFixture fixture(threeSites());
        fixture.form()->close();
        QVERIFY(!fixture.table()->isActive());
        QVERIFY(!fixture.table()->isConnected());
    }

    void layoutFollowsTheDesign()
    {
        FormFixture fixture;
        MainWindow *form = fixture.form();
        QCOMPARE(form->windowTitle(), QStringLiteral("Pellwick 1.86"));
        QCOMPARE(form->minimumSize(), QSize(588, 368));
        QCOMPARE(form->size(), QSize(660, 441));
        QCOMPARE(form->commandColumn()->width(), 99);
        QCOMPARE(form->recordPanel()->width(), 382);
        const int listWidth = form->listArea()->width();
        form->resize(860, 441);
        QTest::qWait(0);
        QCOMPARE(form->commandColumn()->width(), 99);
        QCOMPARE(form->recordPanel()->width(), 382);
        QCOMPARE(form->listArea()->width(), listWidth + 200);
        form->resize(100, 100); // refused below the minimum, and nothing is pushed out of the window
        QTest::qWait(0);
        QCOMPARE(form->size(), QSize(588, 368));
        QCOMPARE(
            form->recordPanel()->geometry().right(), form->width() - 1 - form->layout()->contentsMargins().right());
        QCOMPARE(form->checkAndNotesTabs()->currentIndex(), 0);
        QCOMPARE(form->checkAndNotesTabs()->tabText(0), QStringLiteral("Preferred HTML Code"));
        QCOMPARE(form->recordNavigator()->height(), 22);
        QCOMPARE(form->recordNavigator()->button(RecordNavigator::Action::Delete)->toolTip(),
            QStringLiteral("Delete record"));
        QCOMPARE(form->contactEmailEdit()->toolTip(), QStringLiteral("Contact email address."));
    }

    void keyboardOrderRunsThroughTheColumns()
    {
        FormFixture fixture(threeSites());
        MainWindow *form = fixture.form();
        const QList<QWidget *> expected{form->siteList(), form->runAllButton(), form->runSelectedButton(),
            form->abortButton(), form->removeSpacesCheckBox(), form->setDefaultsButton(), form->useDefaultButton(),
            form->importButton(), form->exportButton(), form->deleteAllButton(), form->demoButton(), form->helpButton(),
            form->nameEdit(), form->urlEdit(), form->minimumRequiredEdit(), form->contactNameEdit(),
            form->contactCompanyEdit(), form->contactEmailEdit()};
        QWidget *widget = form->siteList();
        for (int i = 1; i < expected.size(); ++i) {
            QWidget *next = widget->nextInFocusChain();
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

        FormFixture fixture(threeSites());
        MainWindow *form = fixture.form();
        form->checkAndNotesTabs()->setCurrentIndex(page);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));

        QList<QWidget *> expected{form->siteList(), form->runAllButton(), form->removeSpacesCheckBox(),
            form->setDefaultsButton(), form->useDefaultButton(), form->importButton(), form->exportButton(),
            form->deleteAllButton(), form->demoButton(), form->helpButton(), form->nameEdit(), form->urlEdit(),
            form->minimumRequiredEdit(), form->contactNameEdit(), form->contactCompanyEdit(), form->contactEmailEdit()};
        for (int i = 0; i < 5; ++i) {
            QWidget *button = form->recordNavigator()->button(RecordNavigator::Action(i));
            if (button->isEnabled() && (button->focusPolicy() & Qt::TabFocus))
                expected << button;
        }
        expected << (page == 0 ? static_cast<QWidget *>(form->preferredCodeMemo())
                               : static_cast<QWidget *>(form->notesMemo()));
        expected << form->siteList();

        // The list's focus is on the view inside it.
        auto focused = [form] {
            QWidget *widget = QApplication::focusWidget();
            return widget && widget == form->siteList()->focusProxy() ? form->siteList() : widget;
        };
        form->siteList()->setFocus();
        QList<QWidget *> visited{focused()};
        for (int i = 1; i < expected.size(); ++i) {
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
        const QString lock = starts.runtimeFile(QStringLiteral("Pellwick.Mutex.lock"));
        if (damage == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(lock));
        } else {
            QFile file(lock);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (damage == QLatin1String("garbage"))
                file.write("\xFF\xFE garbage\n\n\n");
        }

        QProcess first;
        QVERIFY(starts.start(first));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(starts.work.path()).filePath(SiteSchema::FileName)), 10000);
        QVERIFY(first.state() == QProcess::Running);
        if (takenOver) {
            QProcess second;
            QVERIFY(starts.start(second));
            QVERIFY(second.waitForFinished(5000));
            QCOMPARE(second.exitCode(), 0);
        }
        first.terminate();
        QVERIFY(first.waitForFinished(5000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        const QString said = QString::fromLocal8Bit(first.readAllStandardError());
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
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(starts.work.path()).filePath(SiteSchema::FileName)), 10000);

        // The second start hands over to the running window, which answers, and ends without a word.
        QProcess second;
        QVERIFY(starts.start(second));
        QVERIFY(second.waitForFinished(5000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.readAllStandardError(), QByteArray());

        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(5000));

        QProcess third;
        QVERIFY(starts.start(third));
        QVERIFY(!third.waitForFinished(1500)); // still running: it took the lock
        // The killed instance left its socket behind; the new holder of the lock listens in its place.
        QProcess fourth;
        QVERIFY(starts.start(fourth));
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
        QVERIFY(starts.start(program, QStringLiteral("/proc")));
        QVERIFY(!program.waitForFinished(2500)); // the box waits for the user
        program.terminate();
        QVERIFY(program.waitForFinished(5000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    // The running instance holds the lock but does not answer (here: stopped): the second start
    // cannot bring its window forward and says so, instead of ending in silence.
    void secondStartSaysWhyNothingOpened()
    {
        const ProgramStarts starts;

        QProcess first;
        QVERIFY(starts.start(first));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(starts.runtimeFile(QStringLiteral("Pellwick.Mutex.socket"))), 10000);
        ::kill(pid_t(first.processId()), SIGSTOP);
        const auto resume = qScopeGuard([&first] { ::kill(pid_t(first.processId()), SIGCONT); });

        QProcess second;
        QVERIFY(starts.start(second));
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        const QString said = QString::fromLocal8Bit(second.readAllStandardError());
        QVERIFY2(
            said.contains(QStringLiteral("Pellwick is already running, but its window could not be brought forward")),
            qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("did not answer")), qPrintable(said));

        ::kill(pid_t(first.processId()), SIGCONT);
        first.terminate();
        QVERIFY(first.waitForFinished(5000));
        QCOMPARE(first.exitCode(), 0);
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
