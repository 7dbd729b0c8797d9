#include "app/PellwickForm.h"
#include "platform/widgets/ColumnListBox.h"
#include "platform/widgets/DbLineEdit.h"
#include "platform/widgets/HelpWindow.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/RecordNavigator.h"
#include "register/SiteSchema.h"
#include "support/FormActions.h"
#include "support/FormFixture.h"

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
    QStringList result;
    for (const SiteRow &row : rows)
        result << row.name;
    return result;
}

// The window, shown and active, so that its shortcuts are live.
void activate(TPellwickForm *form)
{
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form));
}

} // namespace

void TestMainWindowKeys::init()
{
    QVERIFY(!HelpWindow::instance());
}

void TestMainWindowKeys::cleanup()
{
    delete HelpWindow::instance();
}

// Every button and the check box carry exactly one marked letter, and no two share one.
void TestMainWindowKeys::everyButtonHasALetterOfItsOwn()
{
    FormFixture fixture;
    TPellwickForm *form = fixture.form();
    const QList<QAbstractButton *> buttons{form->JvXPButton1, form->JvXPButton2, form->JvXPButton4, form->JvXPCheckbox1,
                                           form->JvXPButton3, form->JvXPButton6, form->JvXPButton7, form->JvXPButton8,
                                           form->JvXPButton9, form->JvXPButton13, form->JvXPButton5, form->JvXPButton14,
                                           form->JvXPButton15};
    QHash<QKeySequence, QString> taken;
    for (QAbstractButton *button : buttons) {
        const QString text = button->text();
        QCOMPARE(text.count(QLatin1Char('&')), 1);
        const QKeySequence key = QKeySequence::mnemonic(text);
        QVERIFY2(!key.isEmpty(), qPrintable(text));
        QVERIFY2(!taken.contains(key), qPrintable(text + u" and "_s + taken.value(key)));
        taken.insert(key, text);
    }
    // Every other captioned button of the window (none, as it stands) would have to fit in too.
    for (QAbstractButton *button : form->findChildren<QAbstractButton *>()) {
        if (buttons.contains(button) || !button->text().contains(QLatin1Char('&')))
            continue;
        const QKeySequence key = QKeySequence::mnemonic(button->text());
        QVERIFY2(!taken.contains(key), qPrintable(button->text()));
    }
    // The captions read as before, without the mark.
    QCOMPARE(QString(form->JvXPButton9->text()).remove(QLatin1Char('&')), u"Delete All..."_s);
    QCOMPARE(QString(form->JvXPButton14->text()).remove(QLatin1Char('&')), u"Show Last Results"_s);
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

    SiteRow checked = site(u"alpha"_s);
    checked.imageIndex = 2;
    FormFixture fixture({checked});
    TPellwickForm *form = fixture.form();
    activate(form);
    QCOMPARE(form->ColumnListBox1->imageValue(0), 2);

    QTest::keyClick(form->JvXPButton1, Qt::Key(key), Qt::AltModifier);

    // A button pressed by its letter shows itself pressed for a moment, then clicks.
    if (what == u"spaces") {
        QTRY_VERIFY(form->JvXPCheckbox1->isChecked());
    } else if (what == u"clear") {
        QTRY_COMPARE(form->ColumnListBox1->imageValue(0), 0);
    } else if (what == u"help") {
        QTRY_VERIFY(HelpWindow::instance());
        QCOMPARE(HelpWindow::instance()->requestedTopic(), 110);
    } else if (what == u"demo") {
        QTRY_VERIFY(HelpWindow::instance());
        QCOMPARE(HelpWindow::instance()->requestedTopic(), 150);
    } else {
        // Off until a click in the list: the letter does nothing then.
        QTest::qWait(300);
        QVERIFY(!form->JvXPButton2->isEnabled());
        QVERIFY(!form->CheckThread);
    }
    QVERIFY(fixture.responder.prompts().isEmpty());
}

// Ctrl+N starts a new site with the cursor in Site Name; Ctrl+S saves it under the usual rules.
void TestMainWindowKeys::ctrlNAddsAndCtrlSSaves()
{
    FormFixture fixture({site(u"alpha"_s)});
    TPellwickForm *form = fixture.form();
    activate(form);

    QTest::keyClick(form->JvXPButton1, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(fixture.table()->state(), Table::State::Insert);
    QTRY_VERIFY(form->DBEdit1->hasFocus());
    typeText(form->DBEdit1, u"beta"_s);
    form->DBEdit2->setFocus();
    typeText(form->DBEdit2, u"http://www.beta.example/links.htm"_s);
    form->DBEdit7->setFocus();
    typeText(form->DBEdit7, u"mysite.com"_s);
    // Ctrl+N while a site is being typed starts nothing else.
    QTest::keyClick(form->DBEdit7, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(fixture.table()->state(), Table::State::Insert);
    QCOMPARE(form->DBEdit1->text(), u"beta"_s);

    QTest::keyClick(form->DBEdit7, Qt::Key_S, Qt::ControlModifier);

    QCOMPARE(fixture.table()->state(), Table::State::Browse);
    const QList<SiteRow> rows = RegisterFiles::read(fixture.dir());
    QCOMPARE(names(rows), (QStringList{u"alpha"_s, u"beta"_s}));
    QCOMPARE(rows.at(1).url, u"beta.example/links.htm"_s);
    QCOMPARE(listTexts(form->ColumnListBox1), (QStringList{u"alpha"_s, u"beta"_s}));
    QVERIFY(fixture.responder.prompts().isEmpty());

    // With nothing being changed Ctrl+S saves nothing and says nothing.
    QTest::keyClick(form->JvXPButton1, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(fixture.table()->state(), Table::State::Browse);
    QVERIFY(fixture.responder.prompts().isEmpty());
}

void TestMainWindowKeys::ctrlSWithARefusedRecordKeepsIt()
{
    FormFixture fixture({site(u"alpha"_s)});
    TPellwickForm *form = fixture.form();
    activate(form);
    form->DBEdit1->setFocus();
    retype(form->DBEdit1, QString());
    fixture.responder.expectOk();

    QTest::keyClick(form->DBEdit1, Qt::Key_S, Qt::ControlModifier);

    QCOMPARE(fixture.responder.texts(), QStringList{u"Site Name cannot be blank."_s});
    QCOMPARE(fixture.table()->state(), Table::State::Edit);
    QCOMPARE(names(RegisterFiles::read(fixture.dir())), QStringList{u"alpha"_s});
}

void TestMainWindowKeys::enterInAOneLineFieldSaves_data()
{
    QTest::addColumn<QString>("field");
    for (const char *field : {"DBEdit1", "DBEdit2", "DBEdit7", "DBEdit3", "DBEdit4", "DBEdit5"})
        QTest::newRow(field) << QString::fromLatin1(field);
}

void TestMainWindowKeys::enterInAOneLineFieldSaves()
{
    QFETCH(QString, field);

    FormFixture fixture({site(u"alpha"_s), site(u"beta"_s)});
    TPellwickForm *form = fixture.form();
    activate(form);
    clickListRow(form->ColumnListBox1, 0);
    const QHash<QString, QPair<DbLineEdit *, QString>> editors{
        {u"DBEdit1"_s, {form->DBEdit1, SiteSchema::Name}},        {u"DBEdit2"_s, {form->DBEdit2, SiteSchema::URL}},
        {u"DBEdit7"_s, {form->DBEdit7, SiteSchema::ShortCheck}},  {u"DBEdit3"_s, {form->DBEdit3, SiteSchema::ContactName}},
        {u"DBEdit4"_s, {form->DBEdit4, SiteSchema::ContactCompany}}, {u"DBEdit5"_s, {form->DBEdit5, SiteSchema::Contactemail}}};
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
    QVERIFY(table->findKey(field == u"DBEdit1" ? u"alpha2"_s : u"alpha"_s));
    QCOMPARE(table->text(fieldName), u"alpha2"_s);
}

// While a run has the record panel locked, neither Ctrl+N nor Ctrl+S touches the register.
void TestMainWindowKeys::keysDoNothingDuringARunLock()
{
    FormFixture fixture({site(u"alpha"_s)});
    TPellwickForm *form = fixture.form();
    activate(form);
    form->Panel3->setEnabled(false);

    QTest::keyClick(form->JvXPButton1, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(fixture.table()->state(), Table::State::Browse);
    QTest::keyClick(form->JvXPButton1, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(fixture.table()->state(), Table::State::Browse);
    form->Panel3->setEnabled(true);
}

// The real question box: its default button is Cancel, so Enter keeps every site.
void TestMainWindowKeys::enterAtDeleteAllKeepsTheSites()
{
    FormFixture fixture({site(u"alpha"_s), site(u"beta"_s)});
    TPellwickForm *form = fixture.form();
    activate(form);
    MessageBoxes::setResponder(nullptr);

    QString defaultButton;
    bool answered = false;
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        QTest::keyClick(box, Qt::Key_Return);
        answered = true;
    });
    QTest::mouseClick(form->JvXPButton9, Qt::LeftButton);

    QVERIFY(answered);
    QCOMPARE(QString(defaultButton).remove(QLatin1Char('&')), u"Cancel"_s);
    QCOMPARE(names(RegisterFiles::read(fixture.dir())), (QStringList{u"alpha"_s, u"beta"_s}));
    QCOMPARE(form->ColumnListBox1->count(), 2);
}

QTEST_MAIN(TestMainWindowKeys)
#include "tst_mainwindowkeys.moc"
