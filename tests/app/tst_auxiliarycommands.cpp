/*
 * Exercises the main window's auxiliary commands through real clicks, keys and emitted signals,
 * and checks what reaches the desktop opener, the help window and the prompt responder. TestOpener
 * replaces the desktop opener while it lives, so a test can read back each target and the thread
 * it was opened on. WindowFixture supplies the window, its site table and a scripted responder
 * whose prompts are counted. init() and cleanup() put the cursor back to the arrow, and cleanup()
 * also deletes the shared help window, so every test starts without one.
 */
#include "app/ApplicationSetup.h"
#include "app/DesktopOpenThread.h"
#include "app/MainWindow.h"
#include "app/ReminderTemplateDialog.h"
#include "core/check/LinkHistory.h"
#include "core/check/ReminderMail.h"
#include "core/register/SiteSchema.h"
#include "harness/TestMain.h"
#include "platform/ConnectionCheck.h"
#include "platform/DesktopOpener.h"
#include "platform/ScreenCursor.h"
#include "support/UserSettingsFile.h"
#include "support/WindowFixture.h"
#include "widgets/ColumnListBox.h"
#include "widgets/DbLineEdit.h"
#include "widgets/DbMemo.h"
#include "widgets/HelpWindow.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QThread>
#include <QUrl>
#include <QWaitCondition>

namespace {

// Stands in for the desktop's opener while it lives: records every target and the thread it was
// opened on. While held, each opener waits until released, like a desktop that takes its time.
class TestOpener
{
public:
    TestOpener()
    {
        // The lambda captures this, so the destructor must uninstall it before the object goes
        // away.
        setDesktopOpenerForTesting([this](const QString &target) { open(target); });
    }
    ~TestOpener()
    {
        // Releasing before uninstalling lets an opener still blocked in open() return; otherwise
        // its thread would wait on a condition that is about to be destroyed.
        release();
        setDesktopOpenerForTesting({});
    }
    TestOpener(const TestOpener &) = delete;
    TestOpener &operator=(const TestOpener &) = delete;

    // Openers that start after this call block in open() until release() or the destructor.
    void hold()
    {
        QMutexLocker lock(&m_mutex);
        m_held = true;
    }
    void release()
    {
        QMutexLocker lock(&m_mutex);
        m_held = false;
        m_released.wakeAll();
    }
    QStringList targets() const
    {
        QMutexLocker lock(&m_mutex);
        return m_targets;
    }
    QList<QThread *> threads() const
    {
        QMutexLocker lock(&m_mutex);
        return m_threads;
    }
    int waiting() const
    {
        QMutexLocker lock(&m_mutex);
        return m_waiting;
    }

private:
    // Runs on the opener's thread, not the test thread. It records the target and thread under the
    // lock, counts itself as waiting while held, and QWaitCondition::wait gives up the mutex while
    // it sleeps, so the getters and release() stay callable meanwhile.
    void open(const QString &target)
    {
        QMutexLocker lock(&m_mutex);
        m_targets << target;
        m_threads << QThread::currentThread();
        ++m_waiting;
        while (m_held)
            m_released.wait(&m_mutex);
        --m_waiting;
    }

    // Mutable so the const getters can lock it.
    mutable QMutex m_mutex;
    QWaitCondition m_released;
    bool m_held = false;
    int m_waiting = 0;
    QStringList m_targets;
    QList<QThread *> m_threads;
};

SiteRow partnerSite()
{
    SiteRow row;
    row.name = QStringLiteral("Partner");
    row.url = QStringLiteral("stored.example/old.htm");
    row.shortCheck = QStringLiteral("mysite.com");
    return row;
}

// The user's web pages for "D" and the footer; with the logo's address too, which a window that
// is shown would fetch.
const QString DemoPage = QStringLiteral("https://intranet.example/pellwick/tour.html");
const QString HomePage = QStringLiteral("https://intranet.example/pellwick/");
const QString LogoAddress = QStringLiteral("https://intranet.example/pellwick/logo.png");
// WebSettings sets only the demonstration and home pages. AllWebSettings adds the logo address and
// is used only where the window is never shown.
const QByteArray WebSettings = "[Web]\nDemoPage=" + DemoPage.toUtf8() + "\nHomePage=" + HomePage.toUtf8() + "\n";
const QByteArray AllWebSettings = WebSettings + "LogoAddress=" + LogoAddress.toUtf8() + "\n";

// Clicks the button and returns the thread it started.
QPointer<DesktopOpenThread> clickBrowse(MainWindow *mainWindow, QPushButton *button)
{
    // The returned QPointer turns null once the thread object is destroyed, and tests wait for
    // that before reading the opener's targets.
    QTest::mouseClick(button, Qt::LeftButton);
    return QPointer<DesktopOpenThread>(mainWindow->browseThread().data());
}

QString helpText(const HelpWindow *window)
{
    // Empty text when the window holds no QTextBrowser child.
    const auto *browser = window->findChild<QTextBrowser *>();
    return browser ? browser->toPlainText() : QString();
}

void sendHover(QWidget *widget, QEvent::Type type)
{
    // A synthetic Enter at the widget's centre, or a Leave, is sent straight to the widget, so the
    // hover rule is tried without moving the real pointer.
    if (type == QEvent::Enter) {
        const QPointF inside(widget->width() / 2.0, widget->height() / 2.0);
        // QEnterEvent takes the point in widget, window and screen coordinates, all derived from
        // the same centre.
        QEnterEvent enter(inside, widget->mapTo(widget->window(), inside), widget->mapToGlobal(inside));
        QCoreApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &leave);
    }
}

} // namespace

// The small commands of the main window: help, the demonstration page, opening a partner page,
// e-mailing a contact, the pointer over the buttons that stay live during a run, the footer link
// and the look at the connection when the window is made.
class TestAuxiliaryCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void f1OpensTheMainWindowTopicFromAnywhere_data();
    void f1OpensTheMainWindowTopicFromAnywhere();
    void helpButtonOpensTheContents();

    void openLinkTakesTheEditorTextAsTyped_data();
    void openLinkTakesTheEditorTextAsTyped();
    void emailStartsAMessageToTheContact_data();
    void emailStartsAMessageToTheContact();
    void reminderTemplateFillsTheMail_data();
    void reminderTemplateFillsTheMail();
    void reminderTemplateIsEditedFromTheEnvelopesMenu();
    void reminderTemplateThatCannotBeSavedKeepsTheDialog();
    void demoWithoutSettingOpensTheHelpsTour();
    void demoOpensThePageOfTheSettings();
    void browseThreadsRunOnTheirOwnAndEndWithTheDefaultCursor();

    void hoverRule_data();
    void hoverRule();
    void hoverRuleFollowsTheRealPointer();

    void footerWithoutSettingLinksToTheHelp();
    void footerLinksToTheHomePageOfTheSettings();
    void footerOpensOnlyLinksLeadingOut_data();
    void footerOpensOnlyLinksLeadingOut();
    void failureToOpenIsReportedOnce_data();
    void failureToOpenIsReportedOnce();
    void noWebAddressIsUsedUnlessSet();

    void connectionIsLookedAtWithoutWaitingOrAsking();
};

void TestAuxiliaryCommands::initTestCase()
{
    // ctest names the help folder; run by hand, the pages are taken from the sources.
    if (qEnvironmentVariableIsEmpty(HelpFolderVariable))
        qputenv(HelpFolderVariable,
            QFile::encodeName(QDir::cleanPath(QStringLiteral(PELLWICK_TEST_DATA "/../../resources/help"))));
}

void TestAuxiliaryCommands::init()
{
    // The hover and browse tests compare exact cursor shapes, so each test starts from the arrow.
    ScreenCursor::set(Qt::ArrowCursor);
}

void TestAuxiliaryCommands::cleanup()
{
    // The next test's check that instance() is null then holds, since the instance is held in a
    // QPointer.
    delete HelpWindow::instance();
    ScreenCursor::set(Qt::ArrowCursor);
}

void TestAuxiliaryCommands::f1OpensTheMainWindowTopicFromAnywhere_data()
{
    QTest::addColumn<QString>("focus");

    QTest::newRow("Run All") << QStringLiteral("runAllButton");
    QTest::newRow("site list") << QStringLiteral("siteList");
    QTest::newRow("URL editor") << QStringLiteral("urlEdit");
    QTest::newRow("preferred code memo") << QStringLiteral("preferredCodeMemo");
}

void TestAuxiliaryCommands::f1OpensTheMainWindowTopicFromAnywhere()
{
    QFETCH(QString, focus);

    WindowFixture fixture({partnerSite()});
    MainWindow *mainWindow = fixture.mainWindow();
    QWidget *target = nullptr;
    // The row's name picks one of four widgets; any unknown name falls through to the memo.
    if (focus == QLatin1String("runAllButton"))
        target = mainWindow->runAllButton();
    else if (focus == QLatin1String("siteList"))
        target = mainWindow->siteList();
    else if (focus == QLatin1String("urlEdit"))
        target = mainWindow->urlEdit();
    else
        target = mainWindow->preferredCodeMemo();
    QVERIFY(target);

    mainWindow->activateWindow();
    // F1 goes to the focus widget, so the window must be active and the target must really hold
    // focus before the key is sent.
    QVERIFY(QTest::qWaitForWindowActive(mainWindow));
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    QVERIFY(!HelpWindow::instance());

    // Each of the four rows must end on topic 120 and its page, whichever widget had focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);

    HelpWindow *help = HelpWindow::instance();
    QVERIFY(help);
    QVERIFY(help->isVisible());
    QCOMPARE(help->requestedTopic(), 120);
    QCOMPARE(help->currentPage(), QStringLiteral("main-window.html"));
    QVERIFY(help->message().isEmpty());
    QCOMPARE(help->currentTitle(), QStringLiteral("The main window"));
    const QString text = helpText(help);
    QVERIFY2(text.contains(QStringLiteral("Run Selected")) && text.contains(QStringLiteral("Delete All...")),
        qPrintable(text.left(300)));
    // Opening help raises no prompt.
    QVERIFY(fixture.responder.prompts().isEmpty());
}

void TestAuxiliaryCommands::helpButtonOpensTheContents()
{
    WindowFixture fixture;
    MainWindow *mainWindow = fixture.mainWindow();

    QTest::mouseClick(mainWindow->helpButton(), Qt::LeftButton);

    HelpWindow *help = HelpWindow::instance();
    QVERIFY(help);
    QVERIFY(help->isVisible());
    // The help button asks for topic 110, which the topic list maps to the contents page.
    QCOMPARE(help->requestedTopic(), 110);
    QCOMPARE(help->currentPage(), QStringLiteral("index.html"));
    QVERIFY(help->message().isEmpty());
    const QString text = helpText(help);
    QVERIFY2(text.contains(QStringLiteral("The main window")) && text.contains(QStringLiteral("The result pictures")),
        qPrintable(text.left(300)));

    // F1 afterwards turns the same help window to the main window's page.
    mainWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(mainWindow));
    QTest::keyClick(mainWindow->runAllButton(), Qt::Key_F1);
    // F1 turns the existing window to a new topic rather than making a second one.
    QCOMPARE(HelpWindow::instance(), help);
    QCOMPARE(help->requestedTopic(), 120);
    QCOMPARE(help->currentPage(), QStringLiteral("main-window.html"));

    // Only when the snapshot variable is set is the contents page shown again and saved as an
    // image.
    if (qEnvironmentVariableIsSet("PELLWICK_SNAPSHOT_DIR")) {
        QTest::mouseClick(mainWindow->helpButton(), Qt::LeftButton);
        help->grab().save(QDir(qEnvironmentVariable("PELLWICK_SNAPSHOT_DIR")).filePath(QStringLiteral("help.png")));
    }
}

void TestAuxiliaryCommands::openLinkTakesTheEditorTextAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("target");

    QTest::newRow("page address") << QStringLiteral("partner.example/links.htm")
                                  << QStringLiteral("http://partner.example/links.htm");
    QTest::newRow("with www") << QStringLiteral("www.partner.example/links.htm")
                              << QStringLiteral("http://www.partner.example/links.htm");
    QTest::newRow("spaces and query") << QStringLiteral("Partner.Example/our links.htm?a=1&b=\"2\"")
                                      << QStringLiteral("http://Partner.Example/our links.htm?a=1&b=\"2\"");
    QTest::newRow("emptied editor") << QString() << QStringLiteral("http://");
    // An address with a scheme of its own is opened as it stands.
    QTest::newRow("https address") << QStringLiteral("https://partner.example/links.htm")
                                   << QStringLiteral("https://partner.example/links.htm");
}

void TestAuxiliaryCommands::openLinkTakesTheEditorTextAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, target);

    TestOpener opener;
    WindowFixture fixture({partnerSite()});
    MainWindow *mainWindow = fixture.mainWindow();
    QCOMPARE(mainWindow->urlEdit()->text(), QStringLiteral("stored.example/old.htm"));

    mainWindow->urlEdit()->setFocus();
    mainWindow->urlEdit()->selectAll();
    // Select all and Delete clear the stored address before the row's text is typed.
    QTest::keyClick(mainWindow->urlEdit(), Qt::Key_Delete);
    QTest::keyClicks(mainWindow->urlEdit(), typed);
    QCOMPARE(mainWindow->urlEdit()->text(), typed);
    // Typing put the site table into edit mode, and the test checks below that opening does not
    // post it.
    QVERIFY(mainWindow->siteTable()->isEditing());

    QPointer<DesktopOpenThread> thread = clickBrowse(mainWindow, mainWindow->openPageButton());
    QVERIFY(thread);
    // Waits until the thread object is destroyed before the targets are read.
    QTRY_VERIFY(thread.isNull());

    QCOMPARE(opener.targets(), QStringList{target});
    // The opener ran off the GUI thread.
    QVERIFY(opener.threads().first() != QThread::currentThread());
    // Opening saved nothing: the record is still being edited and holds the stored address.
    QVERIFY(mainWindow->siteTable()->isEditing());
    // The register file on disk still holds the stored URL, not the typed one.
    QCOMPARE(RegisterFiles::read(fixture.dir()).first().url, QStringLiteral("stored.example/old.htm"));
    QVERIFY(fixture.responder.prompts().isEmpty());
}

void TestAuxiliaryCommands::emailStartsAMessageToTheContact_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed"); // typed into the e-mail editor and not saved; null: nothing typed
    QTest::addColumn<QString>("target");

    // A typed but unsaved address wins over the stored one, and no address at all gives a bare
    // mailto:.
    QTest::newRow("stored address") << QStringLiteral("anna@partner.example") << QString()
                                    << QStringLiteral("mailto:anna@partner.example");
    QTest::newRow("no address") << QString() << QString() << QStringLiteral("mailto:");
    QTest::newRow("address typed, not saved")
        << QStringLiteral("old@partner.example") << QStringLiteral("new@partner.example")
        << QStringLiteral("mailto:new@partner.example");
}

void TestAuxiliaryCommands::emailStartsAMessageToTheContact()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, target);

    TestOpener opener;
    WindowFixture fixture({partnerSite()});
    MainWindow *mainWindow = fixture.mainWindow();
    Table *table = fixture.table();
    // An empty stored value skips editing, leaving the contact e-mail field blank.
    if (!stored.isEmpty()) {
        table->edit();
        table->setText(SiteSchema::Contactemail, stored);
        table->post();
    }
    QCOMPARE(mainWindow->contactEmailEdit()->text(), stored);
    // Null and empty differ here: only a null typed value skips typing.
    if (!typed.isNull()) {
        mainWindow->contactEmailEdit()->setFocus();
        mainWindow->contactEmailEdit()->selectAll();
        // selectAll() followed by typing replaces the shown address without posting it.
        QTest::keyClicks(mainWindow->contactEmailEdit(), typed);
    }

    QPointer<DesktopOpenThread> thread = clickBrowse(mainWindow, mainWindow->emailButton());
    QVERIFY(thread);
    QTRY_VERIFY(thread.isNull());

    QCOMPARE(opener.targets(), QStringList{target});
    QVERIFY(opener.threads().first() != QThread::currentThread());
    QVERIFY(fixture.responder.prompts().isEmpty());
}

// With a template, the envelope's message carries the site's subject and body, every value
// encoded as text; without one, or with an emptied one, it is the plain message as before.
void TestAuxiliaryCommands::reminderTemplateFillsTheMail_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("target");

    // A whitespace-only template counts as no template and gives the bare mailto: to the contact.
    QTest::newRow("no template") << QString() << QString() << QStringLiteral("mailto:anna@partner.example");
    QTest::newRow("emptied template") << QStringLiteral("  ") << QStringLiteral("\n")
                                      << QStringLiteral("mailto:anna@partner.example");
    // The '&' and '#' of the site name become %26 and %23, so they cannot split the query. Body
    // line breaks become %0D%0A, and the contact name's CR LF stays encoded inside the body value.
    // An unknown placeholder is kept with its braces, percent-encoded.
    QTest::newRow("every field")
        << QStringLiteral("Our link on {name}")
        << QStringLiteral("Dear {contact},\n{result} since {missingSince}: {url}\n{unknown}")
        << QStringLiteral("mailto:anna@partner.example?subject=Our%20link%20on%20Links%20%26%20More%20%231"
                          "&body=Dear%20Anna%0D%0ABcc%3A%20evil%40example.org%2C%0D%0AThe%20link%20is%20missing"
                          "%20since%2012%20Dec%202026%3A%20http%3A%2F%2Fstored.example%2Fold.htm%0D%0A%7Bunknown%7D");
    // Non-ASCII letters become UTF-8 percent escapes and '?' becomes %3F. A null body adds no body
    // parameter.
    QTest::newRow("non-ASCII, question mark")
        << QStringLiteral("Grüße? {name}") << QString()
        << QStringLiteral("mailto:anna@partner.example?subject=Gr%C3%BC%C3%9Fe%3F%20Links%20%26%20More%20%231");
}

void TestAuxiliaryCommands::reminderTemplateFillsTheMail()
{
    QFETCH(QString, subject);
    QFETCH(QString, body);
    QFETCH(QString, target);

    TestOpener opener;
    // Starts from empty settings; a null subject leaves the template unsaved, which is the "no
    // template" row.
    const UserSettingsFile settings("");
    if (!subject.isNull())
        QVERIFY(ReminderMail::save({subject, body}));
    SiteRow site = partnerSite();
    // A name with '&' and '#' shows that values are encoded rather than pasted raw.
    site.name = QStringLiteral("Links & More #1");
    WindowFixture fixture({site});
    MainWindow *mainWindow = fixture.mainWindow();
    Table *table = fixture.table();
    table->edit();
    table->setText(SiteSchema::Contactemail, QStringLiteral("anna@partner.example"));
    // A contact name from an imported file, trying to add a header.
    table->setText(SiteSchema::ContactName, QStringLiteral("Anna\r\nBcc: evil@example.org"));
    table->post();
    // The history entries below refer to the site by this row id, so it must be valid.
    const qint64 rowId = table->rowId();
    QVERIFY(rowId >= 0);
    // Found on the 10th, missing on the 12th and the 14th.
    LinkHistory &history = mainWindow->siteRegister()->history();
    // Run ids count 1, 2, 3 in the order the entries are appended.
    qint64 run = 0;
    // One found check, then two missing ones. The expected {missingSince} is the earlier missing
    // day, not the later one.
    for (const auto &[day, picture] : {std::pair{10, ResultPicture::BothFound},
             std::pair{12, ResultPicture::NeitherFound}, std::pair{14, ResultPicture::NeitherFound}}) {
        LinkCheckEntry entry;
        entry.siteRow = rowId;
        entry.checkedAt = QDateTime(QDate(2026, 12, day), QTime(10, 30), Qt::UTC);
        entry.runId = ++run;
        entry.picture = picture;
        history.append(entry);
    }

    // The envelope builds its mailto: from the template, the posted record and this history.
    QPointer<DesktopOpenThread> thread = clickBrowse(mainWindow, mainWindow->emailButton());
    QVERIFY(thread);
    QTRY_VERIFY(thread.isNull());

    QCOMPARE(opener.targets(), QStringList{target});
    QVERIFY(fixture.responder.prompts().isEmpty());
}

// The template is written in a dialog from the envelope's context menu: OK keeps it, Cancel
// keeps what was there, and the next mail uses it.
void TestAuxiliaryCommands::reminderTemplateIsEditedFromTheEnvelopesMenu()
{
    TestOpener opener;
    const UserSettingsFile settings("");
    WindowFixture fixture({partnerSite()});
    MainWindow *mainWindow = fixture.mainWindow();
    QPushButton *envelope = mainWindow->emailButton();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));

    // Sends a context-menu event to the envelope and triggers its single action. The lambda
    // returns null if the menu is not shown with exactly that one entry, so the QVERIFY below
    // fails instead of dereferencing a missing dialog.
    const auto openDialog = [&]() -> ReminderTemplateDialog * {
        const QPoint inside = envelope->rect().center();
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, inside, envelope->mapToGlobal(inside));
        QCoreApplication::sendEvent(envelope, &menuEvent);
        QMenu *menu = mainWindow->emailMenu();
        if (!menu || !menu->isVisible() || menu->actions().size() != 1
            || menu->actions().first()->text() != QLatin1String("Edit Reminder Template..."))
            return nullptr;
        menu->actions().first()->trigger();
        // Closing the menu leaves the modal dialog as the only popup.
        menu->close();
        return mainWindow->reminderTemplateDialog().data();
    };

    QPointer<ReminderTemplateDialog> dialog = openDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->isModal());
    QVERIFY(dialog->subjectEdit()->text().isEmpty());
    QVERIFY(dialog->bodyEdit()->toPlainText().isEmpty());
    // The dialog's label must name every placeholder the mail understands.
    const QString fieldsText = dialog->findChild<QLabel *>(QStringLiteral("fieldsLabel"))->text();
    for (const char *field : {"{name}", "{url}", "{contact}", "{result}", "{missingSince}"})
        QVERIFY2(fieldsText.contains(QLatin1String(field)), field);

    QTest::keyClicks(dialog->subjectEdit(), QStringLiteral("Link on {name}"));
    QTest::keyClicks(dialog->bodyEdit(), QStringLiteral("Hello {contact},"));
    // Return in the body editor is saved as a plain "\n", as the load check below shows.
    QTest::keyClick(dialog->bodyEdit(), Qt::Key_Return);
    QTest::keyClicks(dialog->bodyEdit(), QStringLiteral("see {url}"));
    if (qEnvironmentVariableIsSet("PELLWICK_SNAPSHOT_DIR"))
        dialog->grab().save(
            QDir(qEnvironmentVariable("PELLWICK_SNAPSHOT_DIR")).filePath(QStringLiteral("reminder-template.png")));
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    // OK saves and destroys the dialog.
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(ReminderMail::load().subject, QStringLiteral("Link on {name}"));
    QCOMPARE(ReminderMail::load().body, QStringLiteral("Hello {contact},\nsee {url}"));

    // Opened again it shows the saved template; Cancel leaves it as it is.
    dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->subjectEdit()->text(), QStringLiteral("Link on {name}"));
    QCOMPARE(dialog->bodyEdit()->toPlainText(), QStringLiteral("Hello {contact},\nsee {url}"));
    dialog->subjectEdit()->setText(QStringLiteral("changed"));
    // Cancel discards the changed subject; the saved template stays as it was.
    QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(ReminderMail::load().subject, QStringLiteral("Link on {name}"));

    QPointer<DesktopOpenThread> thread = clickBrowse(mainWindow, envelope);
    QVERIFY(thread);
    QTRY_VERIFY(thread.isNull());
    // The site has no contact e-mail or name, so the address part is empty and {contact} becomes
    // nothing, leaving "Hello ,".
    QCOMPARE(opener.targets(),
        QStringList{QStringLiteral(
            "mailto:?subject=Link%20on%20Partner&body=Hello%20%2C%0D%0Asee%20http%3A%2F%2Fstored.example%2Fold.htm")});
    QVERIFY(fixture.responder.prompts().isEmpty());
}

// A template that cannot be written is reported, and the dialog stays open with what was typed.
void TestAuxiliaryCommands::reminderTemplateThatCannotBeSavedKeepsTheDialog()
{
    const UserSettingsFile settings("");
    // A folder at the template's file path makes writing the file fail.
    QVERIFY(QDir().mkpath(ReminderMail::filePath()));
    WindowFixture fixture({partnerSite()});
    MainWindow *mainWindow = fixture.mainWindow();
    // Answers the one error prompt expected.
    fixture.responder.queue(MessageBoxes::Answer::Ok);

    mainWindow->editReminderTemplate();
    QPointer<ReminderTemplateDialog> dialog = mainWindow->reminderTemplateDialog();
    QVERIFY(dialog);
    QTest::keyClicks(dialog->subjectEdit(), QStringLiteral("Link on {name}"));
    QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);

    QCOMPARE(fixture.responder.prompts().size(), 1);
    QCOMPARE(fixture.responder.prompts().at(0).text,
        QStringLiteral("Cannot save the reminder template to \"%1\".").arg(ReminderMail::filePath()));
    QCOMPARE(fixture.responder.prompts().at(0).caption, QStringLiteral("Error"));
    // After the failed save the dialog is still open and still holds what was typed.
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->subjectEdit()->text(), QStringLiteral("Link on {name}"));
    dialog->reject();
    QTRY_VERIFY(dialog.isNull());
}

// Without a demonstration page in the settings, "D" shows the help's tour of a first site and
// its check: nothing leaves the machine.
void TestAuxiliaryCommands::demoWithoutSettingOpensTheHelpsTour()
{
    TestOpener opener;
    WindowFixture fixture;
    MainWindow *mainWindow = fixture.mainWindow();

    QTest::mouseClick(mainWindow->demoButton(), Qt::LeftButton);

    // No browse thread starts, because the page opens inside the help window.
    QVERIFY(mainWindow->browseThread().isNull());
    HelpWindow *help = HelpWindow::instance();
    QVERIFY(help);
    QVERIFY(help->isVisible());
    // Without a demonstration page setting, "D" asks for topic 150, the help's tour page.
    QCOMPARE(help->requestedTopic(), 150);
    QCOMPARE(help->currentPage(), QStringLiteral("getting-started.html"));
    QVERIFY(help->message().isEmpty());
    QVERIFY(helpText(help).contains(QStringLiteral("Your first site and check")));
    // Gives any stray opener thread time to appear before asserting that none ran.
    QTest::qWait(100);
    QCOMPARE(opener.targets(), QStringList());
    QVERIFY(fixture.responder.prompts().isEmpty());
}

void TestAuxiliaryCommands::demoOpensThePageOfTheSettings()
{
    TestOpener opener;
    const UserSettingsFile settings(WebSettings);
    WindowFixture fixture;
    MainWindow *mainWindow = fixture.mainWindow();

    QPointer<DesktopOpenThread> thread = clickBrowse(mainWindow, mainWindow->demoButton());
    QVERIFY(thread);
    QTRY_VERIFY(thread.isNull());

    QCOMPARE(opener.targets(), QStringList{DemoPage});
    // With the setting, the page goes to the opener and no help window is made.
    QVERIFY(!HelpWindow::instance());
}

// A run shows the hourglass; a page opened meanwhile shows the arrow with a small hourglass while
// the opener starts and then the default cursor, replacing the run's hourglass. The window does
// not wait for any of it, and several openers may be under way at once.
void TestAuxiliaryCommands::browseThreadsRunOnTheirOwnAndEndWithTheDefaultCursor()
{
    TestOpener opener;
    // Held before any click, so both openers block and can be seen running at the same time.
    opener.hold();
    const UserSettingsFile settings(WebSettings);
    WindowFixture fixture({partnerSite()});
    MainWindow *mainWindow = fixture.mainWindow();
    // Stands for a run's hourglass.
    ScreenCursor::set(Qt::WaitCursor);

    QPointer<DesktopOpenThread> demo = clickBrowse(mainWindow, mainWindow->demoButton());
    QPointer<DesktopOpenThread> link = clickBrowse(mainWindow, mainWindow->openPageButton());
    QVERIFY(demo && link && demo != link);
    // browseThread() keeps only the latest thread, here the one from the second click.
    QCOMPARE(mainWindow->browseThread().data(), link.data());
    // Both clicks came back while both openers are still busy.
    QTRY_COMPARE(opener.waiting(), 2);
    QVERIFY(demo->isRunning() && link->isRunning());
    // While the openers run, the small hourglass replaces the run's hourglass, and the window
    // stays enabled.
    QTRY_COMPARE(ScreenCursor::shape(), Qt::BusyCursor);
    QVERIFY(mainWindow->isEnabled());

    opener.release();
    QTRY_VERIFY(demo.isNull() && link.isNull());
    // The arrow comes back once both threads end, not the run's hourglass.
    QCOMPARE(ScreenCursor::shape(), Qt::ArrowCursor);
    QVERIFY(mainWindow->browseThread().isNull());
    QStringList targets = opener.targets();
    // Sorted because the two threads may finish in either order.
    targets.sort();
    QCOMPARE(targets, (QStringList{QStringLiteral("http://stored.example/old.htm"), DemoPage}));
}

void TestAuxiliaryCommands::hoverRule_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("before");
    QTest::addColumn<bool>("entering");
    QTest::addColumn<int>("after");

    // Only WaitCursor and BusyCursor swap: entering turns Wait into Busy and leaving turns Busy
    // back into Wait. Every other shape is left as it was.
    const struct
    {
        const char *name;
        Qt::CursorShape before;
        bool entering;
        Qt::CursorShape after;
    } cases[] = {
        {"enter during a run", Qt::WaitCursor, true, Qt::BusyCursor},
        {"leave during a run", Qt::BusyCursor, false, Qt::WaitCursor},
        {"enter when idle", Qt::ArrowCursor, true, Qt::ArrowCursor},
        {"leave when idle", Qt::ArrowCursor, false, Qt::ArrowCursor},
        {"enter with the small hourglass", Qt::BusyCursor, true, Qt::BusyCursor},
        {"leave with the hourglass", Qt::WaitCursor, false, Qt::WaitCursor},
        {"enter with another cursor", Qt::CrossCursor, true, Qt::CrossCursor},
        {"leave with another cursor", Qt::CrossCursor, false, Qt::CrossCursor},
    };
    // Each of the three buttons is paired with all eight cases, 24 rows in all.
    for (const char *button : {"Abort", "help", "demo"}) {
        for (const auto &c : cases)
            QTest::addRow("%s: %s", button, c.name)
                << QString::fromLatin1(button) << int(c.before) << c.entering << int(c.after);
    }
}

void TestAuxiliaryCommands::hoverRule()
{
    QFETCH(QString, button);
    QFETCH(int, before);
    QFETCH(bool, entering);
    QFETCH(int, after);

    WindowFixture fixture;
    MainWindow *mainWindow = fixture.mainWindow();
    // Any name other than "Abort" or "help" selects the demo button.
    QPushButton *target = button == QLatin1String("Abort") ? mainWindow->abortButton()
        : button == QLatin1String("help")                  ? mainWindow->helpButton()
                                                           : mainWindow->demoButton();
    // A run keeps Abort live; the rule is the same either way.
    mainWindow->abortButton()->setEnabled(true);
    ScreenCursor::set(Qt::CursorShape(before));

    sendHover(target, entering ? QEvent::Enter : QEvent::Leave);

    QCOMPARE(int(ScreenCursor::shape()), after);
    // The other buttons of the column have no such rule.
    ScreenCursor::set(Qt::WaitCursor);
    // Entering Run All and Set Defaults leaves the hourglass untouched.
    sendHover(mainWindow->runAllButton(), QEvent::Enter);
    sendHover(mainWindow->setDefaultsButton(), QEvent::Enter);
    QCOMPARE(ScreenCursor::shape(), Qt::WaitCursor);
}

void TestAuxiliaryCommands::hoverRuleFollowsTheRealPointer()
{
    WindowFixture fixture;
    MainWindow *mainWindow = fixture.mainWindow();
    // The real pointer is moved here, unlike with sendHover, so the window must be exposed first.
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    ScreenCursor::set(Qt::WaitCursor);

    QTest::mouseMove(mainWindow->statusLabel(), mainWindow->statusLabel()->rect().center());
    // The status label is outside the rule, so the hourglass stays.
    QCOMPARE(ScreenCursor::shape(), Qt::WaitCursor);
    QTest::mouseMove(mainWindow->helpButton(), mainWindow->helpButton()->rect().center());
    QTRY_COMPARE(ScreenCursor::shape(), Qt::BusyCursor);
    QTest::mouseMove(mainWindow->demoButton(), mainWindow->demoButton()->rect().center());
    // Moving from help straight to demo keeps the small hourglass.
    QTRY_COMPARE(ScreenCursor::shape(), Qt::BusyCursor);
    QTest::mouseMove(mainWindow->statusLabel(), mainWindow->statusLabel()->rect().center());
    // Leaving the demo button turns the small hourglass back into the hourglass.
    QTRY_COMPARE(ScreenCursor::shape(), Qt::WaitCursor);
}

// Without a home page in the settings the footer's link is the installed help's contents.
void TestAuxiliaryCommands::footerWithoutSettingLinksToTheHelp()
{
    TestOpener opener;
    WindowFixture fixture;
    MainWindow *mainWindow = fixture.mainWindow();
    QLabel *footer = mainWindow->footerLabel();

    QTextDocument document;
    // The label's HTML is rendered to plain text so its three lines can be compared one by one.
    document.setHtml(footer->text());
    QCOMPARE(document.toPlainText().split(QLatin1Char('\n')),
        (QStringList{QStringLiteral("Visit Harrowby Software at"), QStringLiteral("Pellwick Help"),
            QStringLiteral("for additional tools")}));
    QVERIFY(footer->text().contains(QStringLiteral("<b>Harrowby Software</b>")));
    QVERIFY(footer->alignment() & Qt::AlignHCenter);

    // The middle line is the link: a click on it opens the help's contents.
    QTest::mouseClick(footer, Qt::LeftButton, {}, footer->rect().center());
    // The link opens the help inside the program, so no browse thread starts and the opener sees
    // nothing.
    QTRY_VERIFY(HelpWindow::instance());
    QCOMPARE(HelpWindow::instance()->requestedTopic(), 110);
    QCOMPARE(HelpWindow::instance()->currentPage(), QStringLiteral("index.html"));
    QVERIFY(mainWindow->browseThread().isNull());
    QCOMPARE(opener.targets(), QStringList());
}

void TestAuxiliaryCommands::footerLinksToTheHomePageOfTheSettings()
{
    TestOpener opener;
    const UserSettingsFile settings(WebSettings);
    WindowFixture fixture;
    QLabel *footer = fixture.mainWindow()->footerLabel();

    QTextDocument document;
    document.setHtml(footer->text());
    // With a home page set, the middle line shows only its host.
    QCOMPARE(document.toPlainText().split(QLatin1Char('\n')),
        (QStringList{QStringLiteral("Visit Harrowby Software at"), QStringLiteral("intranet.example"),
            QStringLiteral("for additional tools")}));

    QTest::mouseClick(footer, Qt::LeftButton, {}, footer->rect().center());
    // The home page goes to the opener and no help window is made.
    QTRY_COMPARE(opener.targets(), QStringList{HomePage});
    QVERIFY(!HelpWindow::instance());
}

void TestAuxiliaryCommands::footerOpensOnlyLinksLeadingOut_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opened");

    // Any link with a scheme goes to the opener, mailto in any case included. Relative pages,
    // javascript: links and empty links are dropped.
    QTest::newRow("web page") << QStringLiteral("http://www.partner.example/") << true;
    QTest::newRow("secure page") << QStringLiteral("https://www.partner.example/") << true;
    QTest::newRow("other scheme") << QStringLiteral("ftp://files.partner.example/") << true;
    QTest::newRow("mail") << QStringLiteral("mailto:anna@partner.example") << true;
    QTest::newRow("mail in capitals") << QStringLiteral("MailTo:anna@partner.example") << true;
    QTest::newRow("relative page") << QStringLiteral("index.html") << false;
    QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestAuxiliaryCommands::footerOpensOnlyLinksLeadingOut()
{
    QFETCH(QString, link);
    QFETCH(bool, opened);

    TestOpener opener;
    WindowFixture fixture;
    // Emits the signal directly, as a click on such a link would, so links absent from the label
    // can be tried.
    emit fixture.mainWindow()->footerLabel()->linkActivated(link);
    if (opened) {
        QTRY_COMPARE(opener.targets(), QStringList{link});
    } else {
        QVERIFY(fixture.mainWindow()->browseThread().isNull());
        QCOMPARE(opener.targets(), QStringList{});
    }
}

// A browser or e-mail program that fails to open is reported once, naming what could not be
// opened and why; the window goes on as before.
void TestAuxiliaryCommands::failureToOpenIsReportedOnce_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("target");

    QTest::newRow("open link") << "globe" << QStringLiteral("http://stored.example/old.htm");
    QTest::newRow("e-mail") << "envelope" << QStringLiteral("mailto:");
    QTest::newRow("demo") << "demo" << DemoPage;
    QTest::newRow("footer link") << "footer" << HomePage;
}

void TestAuxiliaryCommands::failureToOpenIsReportedOnce()
{
    QFETCH(QString, command);
    QFETCH(QString, target);

    const QString reason = QStringLiteral("no program is set up to open it");
    // Every open fails with the same reason, which the prompt must quote.
    setFailingDesktopOpenerForTesting([reason](const QString &) { return reason; });
    // The normal opener hook is cleared on every exit, failed checks included.
    const auto restore = qScopeGuard([] { setDesktopOpenerForTesting({}); });
    const UserSettingsFile settings(WebSettings);
    WindowFixture fixture({partnerSite()});
    MainWindow *mainWindow = fixture.mainWindow();
    // The globe opens the current record's URL, so the Partner record must be found first.
    QVERIFY(fixture.table()->findKey(QStringLiteral("Partner")));
    // Answers the one error prompt expected.
    fixture.responder.queue(MessageBoxes::Answer::Ok);

    // The command name picks globe, envelope or demo; anything else emits the footer link.
    if (command == QLatin1String("globe"))
        QTest::mouseClick(mainWindow->openPageButton(), Qt::LeftButton);
    else if (command == QLatin1String("envelope"))
        QTest::mouseClick(mainWindow->emailButton(), Qt::LeftButton);
    else if (command == QLatin1String("demo"))
        QTest::mouseClick(mainWindow->demoButton(), Qt::LeftButton);
    else
        emit mainWindow->footerLabel()->linkActivated(HomePage);

    QTRY_COMPARE(fixture.responder.prompts().size(), 1);
    // The prompt names the target and the reason, in that order.
    QCOMPARE(fixture.responder.prompts().at(0).text, QStringLiteral("Cannot open \"%1\": %2.").arg(target, reason));
    QCOMPARE(fixture.responder.prompts().at(0).caption, QStringLiteral("Error"));
    // Waits a further 200 ms to check that no second report arrives.
    QTest::qWait(200);
    QCOMPARE(fixture.responder.prompts().size(), 1);
}

// A window as the program makes it reaches for no web address of its own: no logo is fetched,
// and the footer leads to the help. The settings file's addresses are taken as they stand.
void TestAuxiliaryCommands::noWebAddressIsUsedUnlessSet()
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    // Switches to an empty temporary working folder for this test; the scope guard restores the
    // old one on every exit.
    QDir::setCurrent(dir.path());
    const auto back = qScopeGuard([&previous] { QDir::setCurrent(previous); });
    // A scripted responder stands ready for any prompt, since no WindowFixture provides one here.
    ScriptedResponder responder;
    {
        // Settings with no web section: no logo is fetched, the footer links to the help's
        // contents, and no http address appears.
        const UserSettingsFile settings("[CheckRun]\nTransfersAtOnce=4\n");
        MainWindow mainWindow;
        QVERIFY(mainWindow.logoAddress().isEmpty());
        QVERIFY(mainWindow.footerLabel()->text().contains(QStringLiteral("href=\"help:contents\"")));
        QVERIFY(!mainWindow.footerLabel()->text().contains(QStringLiteral("http")));
    }
    {
        // With every web address set, the logo and home page are taken exactly as written.
        const UserSettingsFile settings(AllWebSettings);
        MainWindow mainWindow;
        QCOMPARE(mainWindow.logoAddress(), LogoAddress);
        QVERIFY(mainWindow.footerLabel()->text().contains(QStringLiteral("href=\"%1\"").arg(HomePage)));
    }
}

// There is nothing to dial here: the window looks at the connection on another thread, never
// waits for the answer and never asks the user anything.
void TestAuxiliaryCommands::connectionIsLookedAtWithoutWaitingOrAsking()
{
    WindowFixture fixture({}, false);
    MainWindow *mainWindow = fixture.mainWindow();
    QVERIFY(mainWindow->connectionCheck());
    // The window is made but not yet shown, and the connection state starts as Unknown.
    QCOMPARE(mainWindow->connectionCheck()->state(), ConnectionCheck::State::Unknown);

    fixture.show();
    QVERIFY(mainWindow->isVisible());
    // Once the window is shown, the state leaves Unknown on its own, without any prompt.
    QTRY_VERIFY(mainWindow->connectionCheck()->state() != ConnectionCheck::State::Unknown);
    const bool connected = mainWindow->connectionCheck()->state() == ConnectionCheck::State::Connected;
    // The result only has to agree with ConnectionCheck::isConnected(), so the test passes with or
    // without a network.
    QCOMPARE(connected, ConnectionCheck::isConnected());
    QVERIFY(fixture.responder.prompts().isEmpty());
}

PELLWICK_TEST_MAIN(TestAuxiliaryCommands)
#include "tst_auxiliarycommands.moc"
