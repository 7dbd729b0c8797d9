#include "app/MainWindow.h"
#include "core/register/SiteSchema.h"
#include "harness/TestMain.h"
#include "platform/DesktopOpener.h"
#include "support/WindowFixture.h"
#include "widgets/DbLineEdit.h"
#include "widgets/DbMemo.h"
#include "widgets/HelpWindow.h"
#include "widgets/RecordNavigator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

// A register that cannot be opened: the user learns why and what to do, and the window that stays
// (so that the message can be read and help reached) does nothing with the register it does not
// have.
namespace {

// Where the window is started, and why that folder cannot hold a register.
QString unusableFolder(const QString &kind, const QString &scratch)
{
    if (kind == QLatin1String("a system folder"))
        return QStringLiteral("/proc"); // nobody, not even the administrator, makes files there
    if (kind == QLatin1String("a file where the folder should be")) {
        QFile file(QDir(scratch).filePath(QStringLiteral("data")));
        file.open(QIODevice::WriteOnly);
        return QDir(scratch).filePath(QStringLiteral("data/pellwick"));
    }
    return QDir(scratch).filePath(QStringLiteral("removed")); // a folder that has gone since
}

} // namespace

class TestUnopenedRegister : public QObject
{
    Q_OBJECT

private:
    // The window started in `folder`, its register failing to open.
    static std::unique_ptr<WindowFixture> startIn(const QString &folder, const QString &scratch)
    {
        auto fixture = std::make_unique<WindowFixture>(WindowFixture::ExistingDirectory{scratch}, false);
        fixture->mainWindow()->setWorkDir(folder + QLatin1Char('/'));
        fixture->responder.expectOk();
        fixture->show();
        return fixture;
    }

private slots:
    void init()
    {
        setDesktopOpenerForTesting([](const QString &) {});
    }
    void cleanup() { setDesktopOpenerForTesting({}); }

    void unwritableFolderIsNamedAndTheDesktopOptionSuggested_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a system folder") << "a system folder";
        QTest::newRow("a file where the folder should be") << "a file where the folder should be";
        QTest::newRow("a folder that has gone") << "a folder that has gone";
    }

    void unwritableFolderIsNamedAndTheDesktopOptionSuggested()
    {
        QFETCH(QString, kind);
        QTemporaryDir scratch;
        const QString folder = unusableFolder(kind, scratch.path());
        std::unique_ptr<WindowFixture> fixture = startIn(folder, scratch.path());
        const ScriptedResponder &responder = fixture->responder;
        QCOMPARE(responder.prompts().size(), 1);
        const MessageBoxes::Prompt &said = responder.prompts().first();
        QCOMPARE(said.caption, QStringLiteral("Pellwick"));
        QVERIFY2(
            said.text.startsWith(QStringLiteral("The folder %1 is not writable").arg(QDir::toNativeSeparators(folder))),
            qPrintable(said.text));
        QVERIFY2(said.text.contains(QStringLiteral("--desktop")), qPrintable(said.text));
        QVERIFY2(said.text.contains(SiteSchema::FileName), qPrintable(said.text));
        QVERIFY(fixture->mainWindow()->isVisible());
        QVERIFY(!fixture->table()->isActive());
    }

    // Only an unwritable folder is explained so: a damaged register keeps its own message.
    void damagedRegisterInAWritableFolderKeepsItsMessage()
    {
        QTemporaryDir dir;
        {
            QFile file(QDir(dir.path()).filePath(SiteSchema::FileName));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("Not a register at all\n").repeated(100));
        }
        std::unique_ptr<WindowFixture> fixture = startIn(dir.path(), dir.path());
        QCOMPARE(fixture->responder.prompts().size(), 1);
        const QString said = fixture->responder.prompts().first().text;
        QVERIFY2(!said.contains(QStringLiteral("not writable")), qPrintable(said));
        QVERIFY2(said.contains(SiteSchema::FileName), qPrintable(said));
        // Nothing was left behind by the question whether the folder can be written.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{SiteSchema::FileName});
    }

    // Every command, button and key of the window, used on the register that could not be opened,
    // shows nothing: no "closed table" error, no box at all.
    void commandsOnTheUnopenedRegisterDoNothing()
    {
        QTemporaryDir scratch;
        std::unique_ptr<WindowFixture> fixture = startIn(QStringLiteral("/proc"), scratch.path());
        MainWindow *mainWindow = fixture->mainWindow();
        QCOMPARE(fixture->responder.prompts().size(), 1);
        fixture->responder.clear();

        const QList<QPushButton *> commands{mainWindow->runAllButton(), mainWindow->runSelectedButton(),
            mainWindow->abortButton(), mainWindow->setDefaultsButton(), mainWindow->useDefaultButton(),
            mainWindow->importButton(), mainWindow->exportButton(), mainWindow->deleteAllButton(),
            mainWindow->showLastResultsButton(), mainWindow->clearResultsButton(), mainWindow->openPageButton(),
            mainWindow->emailButton()};
        for (QPushButton *command : commands) {
            QVERIFY2(!command->isEnabled(), qPrintable(command->text() + command->toolTip()));
            QTest::mouseClick(command, Qt::LeftButton);
            command->click();
        }
        for (int i = 0; i < 5; ++i) {
            QToolButton *button = mainWindow->recordNavigator()->button(RecordNavigator::Action(i));
            QVERIFY(!button->isEnabled());
            QTest::mouseClick(button, Qt::LeftButton);
        }
        // Typing into the editors and the keys that post, add or settle a record.
        for (QWidget *editor :
            {static_cast<QWidget *>(mainWindow->nameEdit()), static_cast<QWidget *>(mainWindow->urlEdit()),
                static_cast<QWidget *>(mainWindow->preferredCodeMemo())}) {
            editor->setFocus();
            QTest::keyClicks(editor, QStringLiteral("typed"));
            QTest::keyClick(editor, Qt::Key_Return);
        }
        for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_S), QKeySequence(Qt::CTRL | Qt::Key_N),
                 QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_Delete)})
            QTest::keySequence(mainWindow, keys);
        QVERIFY2(
            fixture->responder.prompts().isEmpty(), qPrintable(fixture->responder.texts().join(QStringLiteral(" | "))));
        QVERIFY(!fixture->table()->isActive());

        // Help stays at hand.
        QVERIFY(mainWindow->helpButton()->isEnabled());
        mainWindow->helpButton()->click();
        QTRY_VERIFY(HelpWindow::instance() && HelpWindow::instance()->isVisible());
        HelpWindow::instance()->close();

        // Closing the window after all that says nothing either.
        mainWindow->close();
        QVERIFY(fixture->responder.prompts().isEmpty());
    }
};

PELLWICK_TEST_MAIN(TestUnopenedRegister)
#include "tst_unopenedregister.moc"
