/*
 * Drives the main window from the keyboard alone: button letters, Ctrl+N and Ctrl+S on the record,
 * Enter in a one-line field, and the Delete All question. Each test builds a WindowFixture over a
 * register of sites made by site(), activates the window so its shortcuts fire, and sends keys
 * with QTest. It then checks the table's state, the register as RegisterFiles::read finds it on
 * disk, and the boxes the fixture's responder recorded. init and cleanup bracket every test around
 * HelpWindow::instance(), so a help window opened by one test cannot be seen by the next.
 */
#include "app/MainWindow.h"
#include "core/register/SiteSchema.h"
#include "harness/TestMain.h"
#include "support/WindowActions.h"
#include "support/WindowFixture.h"
#include "widgets/ColumnListBox.h"
#include "widgets/DbLineEdit.h"
#include "widgets/HelpWindow.h"
#include "widgets/MessageBoxes.h"
#include "widgets/RecordNavigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

// The main window from the keyboard: a letter of its own for every button, Ctrl+N and Ctrl+S for
// the record, Enter in a one-line field to save, and a Delete All question that Enter answers
// with Cancel.
class TestMainWindowKeys : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyButtonHasALetterOfItsOwn();
    void altAndTheLetterPressTheButton_data();
    void altAndTheLetterPressTheButton();
    void ctrlNAddsAndCtrlSSaves();
    void ctrlSWithARefusedRecordKeepsIt();
    void enterInAOneLineFieldSaves_data();
    void enterInAOneLineFieldSaves();
    void keysDoNothingDuringARunLock();
    void enterAtDeleteAllKeepsTheSites();
};

namespace {

// Builds a row whose URL comes from the name, so "alpha" gives "alpha.example/links.htm", with the
// same Minimum Required text for every site.
SiteRow site(const QString &name)
{
    SiteRow row;
    row.name = name;
    row.url = name + u".example/links.htm"_s;
    row.shortCheck = u"mysite.com"_s;
    return row;
}

QStringList names(const QList<SiteRow> &rows)
{
    // Keeps the rows' order, so a comparison checks both which sites are held and their order.
    QStringList result;
    for (const SiteRow &row : rows)
        result << row.name;
    return result;
}

// The window, shown and active, so that its shortcuts are live.
void activate(MainWindow *mainWindow)
{
    // activateWindow only asks for activation, so the wait makes sure key presses reach live
    // shortcuts. A QVERIFY failure here is recorded but only returns from this helper.
    mainWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(mainWindow));
}

} // namespace

void TestMainWindowKeys::init()
{
    // A help window left over from an earlier test would make the help and demo checks pass
    // without any key press.
    QVERIFY(!HelpWindow::instance());
}

void TestMainWindowKeys::cleanup()
{
    // Deleting a null pointer does nothing, so this also holds when the test opened no help
    // window.
    delete HelpWindow::instance();
}

// Every button and the check box carry exactly one marked letter, and no two share one.
void TestMainWindowKeys::everyButtonHasALetterOfItsOwn()
{
    WindowFixture fixture;
    MainWindow *mainWindow = fixture.mainWindow();
    const QList<QAbstractButton *> buttons{mainWindow->runAllButton(), mainWindow->runSelectedButton(),
        mainWindow->abortButton(), mainWindow->removeSpacesCheckBox(), mainWindow->setDefaultsButton(),
        mainWindow->useDefaultButton(), mainWindow->importButton(), mainWindow->exportButton(),
        mainWindow->deleteAllButton(), mainWindow->demoButton(), mainWindow->helpButton(),
        mainWindow->showLastResultsButton(), mainWindow->clearResultsButton()};
    // Maps each mnemonic to the caption that claimed it, so a clash message can name both
    // captions.
    QHash<QKeySequence, QString> taken;
    for (QAbstractButton *button : buttons) {
        const QString text = button->text();
        // An escaped "&&" also counts as two here, so such a caption fails too.
        QCOMPARE(text.count(QLatin1Char('&')), 1);
        // Gives Alt plus the marked letter, for example "&Help" yields Alt+H, or an empty sequence
        // when there is no marked letter.
        const QKeySequence key = QKeySequence::mnemonic(text);
        QVERIFY2(!key.isEmpty(), qPrintable(text));
        QVERIFY2(!taken.contains(key), qPrintable(text + u" and "_s + taken.value(key)));
        taken.insert(key, text);
    }
    // Every other captioned button of the window (none, as it stands) would have to fit in too.
    for (QAbstractButton *button : mainWindow->findChildren<QAbstractButton *>()) {
        // Only the listed buttons are entered in `taken`; the other marked buttons are checked
        // against them but not against each other.
        if (buttons.contains(button) || !button->text().contains(QLatin1Char('&')))
            continue;
        const QKeySequence key = QKeySequence::mnemonic(button->text());
        QVERIFY2(!taken.contains(key), qPrintable(button->text()));
    }
    // The captions read as before, without the mark.
    QCOMPARE(QString(mainWindow->deleteAllButton()->text()).remove(QLatin1Char('&')), u"Delete All..."_s);
    QCOMPARE(QString(mainWindow->showLastResultsButton()->text()).remove(QLatin1Char('&')), u"Show Last Results"_s);
}

void TestMainWindowKeys::altAndTheLetterPressTheButton_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("what");

    QTest::newRow("Alt+P: Remove Spaces") << int(Qt::Key_P) << u"spaces"_s;
    QTest::newRow("Alt+C: Clear Results") << int(Qt::Key_C) << u"clear"_s;
    QTest::newRow("Alt+?: help") << int(Qt::Key_Question) << u"help"_s;
    QTest::newRow("Alt+D: demonstration") << int(Qt::Key_D) << u"demo"_s;
    QTest::newRow("Alt+S: Run Selected, when it is on") << int(Qt::Key_S) << u"run selected"_s;
}

void TestMainWindowKeys::altAndTheLetterPressTheButton()
{
    QFETCH(int, key);
    QFETCH(QString, what);

    // The row starts with image 2 so that Clear Results has a value to reset to 0. Checking it
    // first proves the starting state.
    SiteRow checked = site(u"alpha"_s);
    checked.imageIndex = 2;
    WindowFixture fixture({checked});
    MainWindow *mainWindow = fixture.mainWindow();
    activate(mainWindow);
    QCOMPARE(mainWindow->siteList()->imageValue(0), 2);

    // Alt shortcuts act across the whole active window, so any widget in it can receive the key.
    QTest::keyClick(mainWindow->runAllButton(), Qt::Key(key), Qt::AltModifier);

    // A button pressed by its letter shows itself pressed for a moment, then clicks.
    if (what == u"spaces") {
        QTRY_VERIFY(mainWindow->removeSpacesCheckBox()->isChecked());
    } else if (what == u"clear") {
        QTRY_COMPARE(mainWindow->siteList()->imageValue(0), 0);
    } else if (what == u"help") {
        QTRY_VERIFY(HelpWindow::instance());
        // Help and demo open the same help window and differ only in the topic asked for, so the
        // topic shows which button fired.
        QCOMPARE(HelpWindow::instance()->requestedTopic(), 110);
    } else if (what == u"demo") {
        QTRY_VERIFY(HelpWindow::instance());
        QCOMPARE(HelpWindow::instance()->requestedTopic(), 150);
    } else {
        // Off until a click in the list: the letter does nothing then.
        QTest::qWait(300);
        // After the wait, a delayed click would have landed by now. No check worker shows that no
        // run was started.
        QVERIFY(!mainWindow->runSelectedButton()->isEnabled());
        QVERIFY(!mainWindow->checkWorker());
    }
    // No letter in this table may raise a box.
    QVERIFY(fixture.responder.prompts().isEmpty());
}

// Ctrl+N starts a new site with the cursor in Site Name; Ctrl+S saves it under the usual rules.
void TestMainWindowKeys::ctrlNAddsAndCtrlSSaves()
{
    WindowFixture fixture({site(u"alpha"_s)});
    MainWindow *mainWindow = fixture.mainWindow();
    activate(mainWindow);

    QTest::keyClick(mainWindow->runAllButton(), Qt::Key_N, Qt::ControlModifier);
    // Insert is entered as the key is handled, but focus reaching Site Name may lag, hence the
    // QTRY on the next line.
    QCOMPARE(fixture.table()->state(), Table::State::Insert);
    QTRY_VERIFY(mainWindow->nameEdit()->hasFocus());
    typeText(mainWindow->nameEdit(), u"beta"_s);
    mainWindow->urlEdit()->setFocus();
    typeText(mainWindow->urlEdit(), u"http://www.beta.example/links.htm"_s);
    mainWindow->minimumRequiredEdit()->setFocus();
    typeText(mainWindow->minimumRequiredEdit(), u"mysite.com"_s);
    // Ctrl+N while a site is being typed starts nothing else.
    QTest::keyClick(mainWindow->minimumRequiredEdit(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(fixture.table()->state(), Table::State::Insert);
    // The name still reading "beta" shows the second Ctrl+N did not start a fresh record over it.
    QCOMPARE(mainWindow->nameEdit()->text(), u"beta"_s);

    QTest::keyClick(mainWindow->minimumRequiredEdit(), Qt::Key_S, Qt::ControlModifier);

    QCOMPARE(fixture.table()->state(), Table::State::Browse);
    const QList<SiteRow> rows = RegisterFiles::read(fixture.dir());
    QCOMPARE(names(rows), (QStringList{u"alpha"_s, u"beta"_s}));
    QCOMPARE(rows.at(1).url, u"beta.example/links.htm"_s);
    QCOMPARE(listTexts(mainWindow->siteList()), (QStringList{u"alpha"_s, u"beta"_s}));
    QVERIFY(fixture.responder.prompts().isEmpty());

    // With nothing being changed Ctrl+S saves nothing and says nothing.
    QTest::keyClick(mainWindow->runAllButton(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(fixture.table()->state(), Table::State::Browse);
    QVERIFY(fixture.responder.prompts().isEmpty());
}

void TestMainWindowKeys::ctrlSWithARefusedRecordKeepsIt()
{
    WindowFixture fixture({site(u"alpha"_s)});
    MainWindow *mainWindow = fixture.mainWindow();
    activate(mainWindow);
    mainWindow->nameEdit()->setFocus();
    // Blanking the required name puts the table in Edit with a value the save must refuse.
    retype(mainWindow->nameEdit(), QString());
    // Answers the one expected refusal with OK.
    fixture.responder.expectOk();

    QTest::keyClick(mainWindow->nameEdit(), Qt::Key_S, Qt::ControlModifier);

    QCOMPARE(fixture.responder.texts(), QStringList{u"Site Name cannot be blank."_s});
    // After the refusal the record is still being edited, not dropped, and the file on disk still
    // holds only alpha.
    QCOMPARE(fixture.table()->state(), Table::State::Edit);
    QCOMPARE(names(RegisterFiles::read(fixture.dir())), QStringList{u"alpha"_s});
}

void TestMainWindowKeys::enterInAOneLineFieldSaves_data()
{
    QTest::addColumn<QString>("field");
    // Each data tag is the editor's accessor name, so the map below can look it up.
    for (const char *field :
        {"nameEdit", "urlEdit", "minimumRequiredEdit", "contactNameEdit", "contactCompanyEdit", "contactEmailEdit"})
        QTest::newRow(field) << QString::fromLatin1(field);
}

void TestMainWindowKeys::enterInAOneLineFieldSaves()
{
    QFETCH(QString, field);

    WindowFixture fixture({site(u"alpha"_s), site(u"beta"_s)});
    MainWindow *mainWindow = fixture.mainWindow();
    activate(mainWindow);
    // Selects alpha, so the edits go to the first record.
    clickListRow(mainWindow->siteList(), 0);
    // Pairs each tag with its editor and the schema column it writes, so one test body covers all
    // six fields.
    const QHash<QString, QPair<DbLineEdit *, QString>> editors{
        {u"nameEdit"_s, {mainWindow->nameEdit(), SiteSchema::Name}},
        {u"urlEdit"_s, {mainWindow->urlEdit(), SiteSchema::URL}},
        {u"minimumRequiredEdit"_s, {mainWindow->minimumRequiredEdit(), SiteSchema::ShortCheck}},
        {u"contactNameEdit"_s, {mainWindow->contactNameEdit(), SiteSchema::ContactName}},
        {u"contactCompanyEdit"_s, {mainWindow->contactCompanyEdit(), SiteSchema::ContactCompany}},
        {u"contactEmailEdit"_s, {mainWindow->contactEmailEdit(), SiteSchema::Contactemail}}};
    // An unknown tag yields a default pair with a null editor, which the QVERIFY below catches.
    DbLineEdit *target = editors.value(field).first;
    const QString fieldName = editors.value(field).second;
    QVERIFY(target);
    target->setFocus();
    retype(target, u"alpha2"_s);
    QCOMPARE(fixture.table()->state(), Table::State::Edit);

    QTest::keyClick(target, Qt::Key_Return);

    QCOMPARE(fixture.table()->state(), Table::State::Browse);
    QVERIFY(fixture.responder.prompts().isEmpty());
    // Saved: the register holds it.
    Table *table = fixture.table();
    // Records are found by name, so after editing the name the record is under "alpha2"; otherwise
    // it is still under "alpha". The text check then reads the edited column of that record.
    QVERIFY(table->findKey(field == u"nameEdit" ? u"alpha2"_s : u"alpha"_s));
    QCOMPARE(table->text(fieldName), u"alpha2"_s);
}

// While a run has the record panel locked, neither Ctrl+N nor Ctrl+S touches the register.
void TestMainWindowKeys::keysDoNothingDuringARunLock()
{
    WindowFixture fixture({site(u"alpha"_s)});
    MainWindow *mainWindow = fixture.mainWindow();
    activate(mainWindow);
    // Locks the record panel as a run does. It is re-enabled at the end so the fixture's teardown
    // finds it as usual.
    mainWindow->recordPanel()->setEnabled(false);

    QTest::keyClick(mainWindow->runAllButton(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(fixture.table()->state(), Table::State::Browse);
    QTest::keyClick(mainWindow->runAllButton(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(fixture.table()->state(), Table::State::Browse);
    mainWindow->recordPanel()->setEnabled(true);
}

// The real question box: its default button is Cancel, so Enter keeps every site.
void TestMainWindowKeys::enterAtDeleteAllKeepsTheSites()
{
    WindowFixture fixture({site(u"alpha"_s), site(u"beta"_s)});
    MainWindow *mainWindow = fixture.mainWindow();
    activate(mainWindow);
    // Without a responder the real QMessageBox is shown, so its own default button is what gets
    // tested.
    MessageBoxes::setResponder(nullptr);

    QString defaultButton;
    bool answered = false;
    // The timer fires in the box's nested event loop, which the click below starts. Capturing by
    // reference works because mouseClick returns only after the box closes.
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        QTest::keyClick(box, Qt::Key_Return);
        answered = true;
    });
    QTest::mouseClick(mainWindow->deleteAllButton(), Qt::LeftButton);

    // Shows the box really appeared and was answered inside the click.
    QVERIFY(answered);
    // Strips the mnemonic mark before comparing the button's caption.
    QCOMPARE(QString(defaultButton).remove(QLatin1Char('&')), u"Cancel"_s);
    QCOMPARE(names(RegisterFiles::read(fixture.dir())), (QStringList{u"alpha"_s, u"beta"_s}));
    QCOMPARE(mainWindow->siteList()->count(), 2);
}

PELLWICK_TEST_MAIN(TestMainWindowKeys)
#include "tst_mainwindowkeys.moc"
