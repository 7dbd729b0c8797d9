#include "app/MainWindow.h"
#include "core/register/PrefixNormalisation.h"
#include "core/register/SiteSchema.h"
#include "harness/TestMain.h"
#include "platform/Clock.h"
#include "support/WindowActions.h"
#include "support/WindowFixture.h"
#include "widgets/ColumnListBox.h"
#include "widgets/DbLineEdit.h"
#include "widgets/DbMemo.h"
#include "widgets/DbText.h"
#include "widgets/RecordNavigator.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

#include <sqlite3.h>

using Answer = MessageBoxes::Answer;
using Buttons = MessageBoxes::Buttons;
using Nav = RecordNavigator::Action;

namespace {

// Today is the clock's date during each test, set in init; LastMonth is the Added date every
// helper-made row starts with, so a stamped row can be told from an untouched one.
const QDate Today(2024, 3, 15);
const QDate LastMonth(2024, 2, 15);

// Exact refusal texts, compared as whole strings. The URL refusal names that field "Find your link
// at..." and the ShortCheck refusal names it "Minimum Required", as refusedPosts pairs them with
// their editors.
const QString NameBlank = QStringLiteral("Site Name cannot be blank.");
const QString UrlBlank = QStringLiteral("Find your link at... cannot be blank.");
const QString ShortBlank = QStringLiteral("Minimum Required cannot be blank.");
const QString Duplicate
    = QStringLiteral("Duplicate Site Name found. Please create a unique Site Name, or Cancel (X) this addition.");

// Builds a complete row that passes every posting rule, so a test changes only the field it
// exercises; the default url and shortCheck carry no prefix, so normalisation leaves them as they
// are.
SiteRow site(const QString &name, const QString &url = QStringLiteral("example.com/links.htm"),
    const QString &shortCheck = QStringLiteral("mysite.com"), int image = 0)
{
    SiteRow row;
    row.name = name;
    row.url = url;
    row.shortCheck = shortCheck;
    row.longCheck = QStringLiteral("<a href=\"http://www.mysite.com/\">My site</a>\r\n");
    row.imageIndex = image;
    row.added = LastMonth;
    return row;
}

// Names in the order the register returns its rows; several tests compare whole lists, so they
// depend on that order.
QStringList names(const QList<SiteRow> &rows)
{
    QStringList result;
    for (const SiteRow &row : rows)
        result << row.name;
    return result;
}

// The seven commands that before edit and after post switch.
struct Commands
{
    // One flag per button in the order commands() reads them, so the defaulted == compares all
    // seven at once.
    bool runAll, runSelected, import, exportCommand, deleteAll, showLast, clear;
    bool operator==(const Commands &) const = default;
};

Commands commands(const MainWindow *mainWindow)
{
    return {mainWindow->runAllButton()->isEnabled(), mainWindow->runSelectedButton()->isEnabled(),
        mainWindow->importButton()->isEnabled(), mainWindow->exportButton()->isEnabled(),
        mainWindow->deleteAllButton()->isEnabled(), mainWindow->showLastResultsButton()->isEnabled(),
        mainWindow->clearResultsButton()->isEnabled()};
}

// Every command on: the state after a post.
const Commands AllOn{true, true, true, true, true, true, true};
// Entering an edit turns Run All, Run Selected, Import, Export and Delete All off and Show Last
// Results and Clear Results on, whatever they were before;
// editDisablesCommandsAndCancelKeepsThemOff presets the opposite to show it.
const Commands Editing{false, false, false, false, false, true, true};

} // namespace

class TestRecordRules : public QObject
{
    Q_OBJECT

private slots:
    // Pins today's date to Today so stamps compare exactly; cleanup passes a null QDate.
    void init() { Clock::setTodayForTesting(Today); }
    void cleanup() { Clock::setTodayForTesting(QDate()); }

    void normalisation_data();
    void normalisation();
    void normalisationOfOtherValues_data();
    void normalisationOfOtherValues();
    void postNormalisesBothFields_data();
    void postNormalisesBothFields();
    void newRecordIsNormalisedStampedAndSelected();
    void editedRecordIsStampedToday();
    void secondPostNormalisesAgain();
    void refusedPosts_data();
    void refusedPosts();
    void refusalWhenEditingAStoredRecord_data();
    void refusalWhenEditingAStoredRecord();
    void duplicateNameInOtherCase();
    void duplicateRenameOfStoredRecord();
    void duplicateNamesBeyondAToZ_data();
    void duplicateNamesBeyondAToZ();
    void ownNameInOtherCaseIsNoDuplicate();
    void otherStoreErrorShowsItsMessage();
    void insertFocusesNameAndKeepsCommands();
    void editDisablesCommandsAndCancelKeepsThemOff();
    void postEnablesEveryCommand();
    void flags_data();
    void flags();
    void runningWritesLeaveTheListAlone();
    void deleteRefillsTheList();
    void deleteWhileRunningLeavesTheList();
    void deleteAllCancelled();
    void deleteAllDuringAnEdit();
    void deleteAllOnAnEmptiedRegisterLeavesCommandsOff();
    void deleteAllRefusedByTheStore();
    void deleteAllWhileAnotherProgramWrites();
};

// --- the normalisation ------------------------------------------------------------------------

void TestRecordRules::normalisation_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    QTest::newRow("http://www. removed, case of the rest kept") << "http://www.Example.com/links.htm"
                                                                << "Example.com/links.htm";
    QTest::newRow("prefix in capitals") << "HTTP://WWW.example.com"
                                        << "example.com";
    QTest::newRow("http:// alone") << "http://example.com"
                                   << "example.com";
    QTest::newRow("www. alone") << "www.example.com"
                                << "example.com";
    QTest::newRow("http://www. then www.") << "http://www.www.example.com"
                                           << "example.com";
    QTest::newRow("www. removed once") << "www.www.example.com"
                                       << "www.example.com";
    QTest::newRow("http:// removed once") << "http://http://example.com"
                                          << "http://example.com";
    QTest::newRow("www. before http://") << "www.http://example.com"
                                         << "http://example.com";
    QTest::newRow("https is no prefix") << "https://www.example.com"
                                        << "https://www.example.com";
    QTest::newRow("nothing to remove") << "example.com"
                                       << "example.com";
}

void TestRecordRules::normalisation()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QCOMPARE(normalisePrefix(before), after);
}

void TestRecordRules::normalisationOfOtherValues_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    // An empty value stays empty, and a value that is only a prefix normalises to empty, which the
    // posting rules then treat as blank.
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("http:// only") << "http://"
                                  << "";
    QTest::newRow("www. only") << "www."
                               << "";
    QTest::newRow("http://www. only") << "http://www."
                                      << "";
    QTest::newRow("mixed case prefix") << "hTtP://wWw.Site.ORG"
                                       << "Site.ORG";
    // Values shorter than a prefix, or with a near miss such as no dot or a single slash, come
    // back unchanged: apart from case the match is exact.
    QTest::newRow("shorter than every prefix") << "ww"
                                               << "ww";
    QTest::newRow("www without dot") << "wwwexample.com"
                                     << "wwwexample.com";
    QTest::newRow("one slash") << "http:/www.example.com"
                               << "http:/www.example.com";
    // No trimming happens first: a leading space means the value does not start with a prefix.
    QTest::newRow("leading space stops it") << " http://example.com"
                                            << " http://example.com";
    QTest::newRow("only at the start") << "example.com/?u=http://www.x.com"
                                       << "example.com/?u=http://www.x.com";
    QTest::newRow("other scheme") << "ftp://www.example.com"
                                  << "ftp://www.example.com";
    QTest::newRow("www. after http:// kept once more") << "http://www.www.www.example.com"
                                                       << "www.example.com";
    // The literal is split because c is a hex digit and would otherwise extend the escape; only
    // the ASCII prefix is removed, the non-ASCII rest is kept.
    QTest::newRow("non-ASCII rest kept") << QString::fromUtf8("www.b\xC3\xBC"
                                                              "cher.de")
                                         << QString::fromUtf8("b\xC3\xBC"
                                                              "cher.de");
}

void TestRecordRules::normalisationOfOtherValues()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QCOMPARE(normalisePrefix(before), after);
}

// The worked values again, typed into the URL and the Minimum Required editors of a stored site
// and posted with the navigator: both fields are stored normalised.
void TestRecordRules::postNormalisesBothFields_data()
{
    // Reuses the worked rows, so each stored value must equal what normalisePrefix returns for the
    // same input.
    normalisation_data();
}

void TestRecordRules::postNormalisesBothFields()
{
    QFETCH(QString, before);
    QFETCH(QString, after);

    // alpha is the record edited; Beta is checked at the end to show the post touched only that
    // row.
    WindowFixture fixture({site("alpha"), site("Beta")});
    MainWindow *mainWindow = fixture.mainWindow();
    // findKey moves the table to alpha so the editors show it; retyping into an editor then starts
    // the edit with no explicit Edit command.
    QVERIFY(fixture.table()->findKey("alpha"));
    retype(mainWindow->urlEdit(), before);
    retype(mainWindow->minimumRequiredEdit(), before);
    mainWindow->recordNavigator()->trigger(Nav::Post);

    // An empty list of prompt texts means no rule refused the post and no box appeared.
    QCOMPARE(fixture.responder.texts(), QStringList());
    const QList<SiteRow> rows = RegisterFiles::read(fixture.dir());
    QCOMPARE(rows.at(0).url, after);
    QCOMPARE(rows.at(0).shortCheck, after);
    // After the post the editors show the stored, normalised values, not what was typed.
    QCOMPARE(mainWindow->urlEdit()->text(), after);
    QCOMPARE(mainWindow->minimumRequiredEdit()->text(), after);
    QCOMPARE(rows.at(1).url, site("Beta").url);
}

// --- posting --------------------------------------------------------------------------------

void TestRecordRules::newRecordIsNormalisedStampedAndSelected()
{
    WindowFixture fixture({site("alpha"), site("zulu")});
    MainWindow *mainWindow = fixture.mainWindow();

    // Insert opens a blank record, so keyClicks type each whole value into empty editors.
    mainWindow->recordNavigator()->trigger(Nav::Insert);
    QCOMPARE(fixture.table()->state(), Table::State::Insert);
    QTest::keyClicks(mainWindow->nameEdit(), "Example");
    QTest::keyClicks(mainWindow->urlEdit(), "HTTP://WWW.Example.com/links.htm");
    QTest::keyClicks(mainWindow->minimumRequiredEdit(), "www.mysite.com");
    mainWindow->recordNavigator()->trigger(Nav::Post);

    QCOMPARE(fixture.responder.texts(), QStringList());
    QCOMPARE(fixture.table()->state(), Table::State::Browse);
    const QList<SiteRow> rows = RegisterFiles::read(fixture.dir());
    // The register returns the rows in Name order without regard to case among these ASCII Names,
    // so Example sits between alpha and zulu at index 1.
    QCOMPARE(names(rows), (QStringList{"alpha", "Example", "zulu"}));
    QCOMPARE(rows.at(1).url, QString("Example.com/links.htm"));
    QCOMPARE(rows.at(1).shortCheck, QString("mysite.com"));
    // The new row gets Today and image index 0, while the untouched alpha keeps LastMonth.
    QCOMPARE(rows.at(1).added, Today);
    QCOMPARE(rows.at(1).imageIndex, 0);
    QCOMPARE(rows.at(0).added, LastMonth);

    // The list shows the new site in its place, selected alone, and the editors show it again
    // (the refill had left the table on the last site).
    ColumnListBox *list = mainWindow->siteList();
    QCOMPARE(listTexts(list), (QStringList{"alpha", "Example", "zulu"}));
    QCOMPARE(list->displayedCount(), 3);
    QCOMPARE(selectedRows(list), QList<int>{1});
    QCOMPARE(list->itemIndex(), 1);
    QCOMPARE(fixture.table()->text(SiteSchema::Name), QString("Example"));
    QCOMPARE(mainWindow->nameEdit()->text(), QString("Example"));
    QCOMPARE(mainWindow->urlEdit()->text(), QString("Example.com/links.htm"));
    QCOMPARE(mainWindow->minimumRequiredEdit()->text(), QString("mysite.com"));
    // Posting turns every command on, even though the insert had left them as they were.
    QCOMPARE(commands(mainWindow), AllOn);
}

void TestRecordRules::editedRecordIsStampedToday()
{
    WindowFixture fixture({site("alpha"), site("Beta")});
    MainWindow *mainWindow = fixture.mainWindow();
    QVERIFY(fixture.table()->findKey("alpha"));
    // Typing into the notes memo starts an edit of alpha; the post stamps only that row with
    // Today.
    QTest::keyClicks(mainWindow->notesMemo(), "called on Monday");
    mainWindow->recordNavigator()->trigger(Nav::Post);

    const QList<SiteRow> rows = RegisterFiles::read(fixture.dir());
    QCOMPARE(rows.at(0).notes, QString("called on Monday"));
    QCOMPARE(rows.at(0).added, Today);
    QCOMPARE(rows.at(1).added, LastMonth);
    QCOMPARE(fixture.table()->date(SiteSchema::Added), Today);
    // The Added label shows the stamp in ISO year-month-day form.
    QCOMPARE(mainWindow->addedText()->text(), QString("2024-03-15"));
}

// Each post removes each prefix once: a doubled "www." needs two posts.
void TestRecordRules::secondPostNormalisesAgain()
{
    WindowFixture fixture({site("alpha")});
    MainWindow *mainWindow = fixture.mainWindow();
    retype(mainWindow->minimumRequiredEdit(), "www.www.mysite.com");
    mainWindow->recordNavigator()->trigger(Nav::Post);
    QCOMPARE(RegisterFiles::read(fixture.dir()).at(0).shortCheck, QString("www.mysite.com"));

    mainWindow->recordNavigator()->trigger(Nav::Edit);
    mainWindow->recordNavigator()->trigger(Nav::Post);
    QCOMPARE(RegisterFiles::read(fixture.dir()).at(0).shortCheck, QString("mysite.com"));
    QCOMPARE(fixture.responder.texts(), QStringList());
}

// --- refusals -------------------------------------------------------------------------------

void TestRecordRules::refusedPosts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shortCheck");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    // The rules check Name, then URL, then Minimum Required, and only the first blank field is
    // reported: its message shows and its editor gets the focus.
    QTest::newRow("Name blank") << ""
                                << "example.com"
                                << "mysite.com" << NameBlank << "nameEdit";
    QTest::newRow("URL blank") << "Example"
                               << ""
                               << "mysite.com" << UrlBlank << "urlEdit";
    QTest::newRow("ShortCheck blank") << "Example"
                                      << "example.com"
                                      << "" << ShortBlank << "minimumRequiredEdit";
    QTest::newRow("all blank: Name only") << ""
                                          << ""
                                          << "" << NameBlank << "nameEdit";
    QTest::newRow("URL and ShortCheck blank: URL only") << "Example"
                                                        << ""
                                                        << "" << UrlBlank << "urlEdit";
    // With a blank Name and a URL that is only a prefix, only the Name message shows.
    QTest::newRow("Name blank, URL only a prefix") << ""
                                                   << "http://"
                                                   << "mysite.com" << NameBlank << "nameEdit";
    // A value that is nothing but a prefix would be stored empty: it is blank.
    QTest::newRow("URL http:// alone") << "Example"
                                       << "http://"
                                       << "mysite.com" << UrlBlank << "urlEdit";
    QTest::newRow("URL HTTP://WWW. alone") << "Example"
                                           << "HTTP://WWW."
                                           << "mysite.com" << UrlBlank << "urlEdit";
    QTest::newRow("URL www. alone") << "Example"
                                    << "www."
                                    << "mysite.com" << UrlBlank << "urlEdit";
    QTest::newRow("ShortCheck www. alone") << "Example"
                                           << "example.com"
                                           << "www." << ShortBlank << "minimumRequiredEdit";
    QTest::newRow("ShortCheck http://www. alone") << "Example"
                                                  << "example.com"
                                                  << "http://www." << ShortBlank << "minimumRequiredEdit";
    QTest::newRow("ShortCheck http://www.www. alone") << "Example"
                                                      << "example.com"
                                                      << "http://www.www." << ShortBlank << "minimumRequiredEdit";
}

// A refused post shows one message, puts the focus on the offending editor and keeps the new
// record open with everything typed; nothing reaches the register.
void TestRecordRules::refusedPosts()
{
    QFETCH(QString, name);
    QFETCH(QString, url);
    QFETCH(QString, shortCheck);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    WindowFixture fixture({site("alpha")});
    MainWindow *mainWindow = fixture.mainWindow();
    // The rebuild count is taken first, to prove a refused post does not rebuild the site list.
    const int rebuilds = mainWindow->siteList()->rebuildCount();
    mainWindow->recordNavigator()->trigger(Nav::Insert);
    QTest::keyClicks(mainWindow->nameEdit(), name);
    QTest::keyClicks(mainWindow->urlEdit(), url);
    QTest::keyClicks(mainWindow->minimumRequiredEdit(), shortCheck);
    QTest::keyClicks(mainWindow->contactNameEdit(), "Jane");
    mainWindow->contactEmailEdit()->setFocus(); // somewhere none of the rules sends it
    QCOMPARE(mainWindow->focusWidget(), mainWindow->contactEmailEdit());
    // expectOk answers the single error box; prompts() keeps its text, caption and buttons for the
    // checks below.
    fixture.responder.expectOk();
    mainWindow->recordNavigator()->trigger(Nav::Post);

    QCOMPARE(fixture.responder.prompts().size(), 1);
    QCOMPARE(fixture.responder.prompts().at(0).text, message);
    QCOMPARE(fixture.responder.prompts().at(0).caption, QString("Error"));
    QCOMPARE(fixture.responder.prompts().at(0).buttons, Buttons::Ok);
    QVERIFY(mainWindow->focusWidget());
    // Maps each row's focus column to its editor; value() of an unknown key gives null, which
    // would fail the compare.
    const QHash<QString, QWidget *> editors{{"nameEdit", mainWindow->nameEdit()}, {"urlEdit", mainWindow->urlEdit()},
        {"minimumRequiredEdit", mainWindow->minimumRequiredEdit()}};
    QCOMPARE(mainWindow->focusWidget(), editors.value(focus));

    // The refused insert stays open with every value as typed, prefixes included, and the contact
    // field nobody checked is kept too.
    QCOMPARE(fixture.table()->state(), Table::State::Insert);
    QCOMPARE(mainWindow->nameEdit()->text(), name);
    QCOMPARE(mainWindow->urlEdit()->text(), url);
    QCOMPARE(mainWindow->minimumRequiredEdit()->text(), shortCheck);
    QCOMPARE(mainWindow->contactNameEdit()->text(), QString("Jane"));
    QCOMPARE(names(RegisterFiles::read(fixture.dir())), QStringList{"alpha"});
    QCOMPARE(mainWindow->siteList()->rebuildCount(), rebuilds);
    QCOMPARE(listTexts(mainWindow->siteList()), QStringList{"alpha"});

    // Put right, the same record posts.
    retype(mainWindow->nameEdit(), "Example");
    retype(mainWindow->urlEdit(), "example.com");
    retype(mainWindow->minimumRequiredEdit(), "mysite.com");
    mainWindow->recordNavigator()->trigger(Nav::Post);
    // Still one prompt, so the corrected post raised none, and the record is stored in Name order.
    QCOMPARE(fixture.responder.prompts().size(), 1);
    QCOMPARE(names(RegisterFiles::read(fixture.dir())), (QStringList{"alpha", "Example"}));
}

void TestRecordRules::refusalWhenEditingAStoredRecord_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");

    QTest::newRow("Name cleared") << "nameEdit"
                                  << "" << NameBlank;
    QTest::newRow("URL cleared") << "urlEdit"
                                 << "" << UrlBlank;
    QTest::newRow("URL made http://") << "urlEdit"
                                      << "http://" << UrlBlank;
    QTest::newRow("ShortCheck cleared") << "minimumRequiredEdit"
                                        << "" << ShortBlank;
    QTest::newRow("ShortCheck made www.") << "minimumRequiredEdit"
                                          << "www." << ShortBlank;
    // Not trimmed: a blank is not empty.
    QTest::newRow("Name a space") << "nameEdit"
                                  << " " << QString();
}

void TestRecordRules::refusalWhenEditingAStoredRecord()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);

    WindowFixture fixture({site("alpha"), site("Beta")});
    MainWindow *mainWindow = fixture.mainWindow();
    QVERIFY(fixture.table()->findKey("alpha"));
    // Same mapping as in refusedPosts, typed as DbLineEdit so text() can be read from the chosen
    // editor.
    const QHash<QString, DbLineEdit *> editors{{"nameEdit", mainWindow->nameEdit()}, {"urlEdit", mainWindow->urlEdit()},
        {"minimumRequiredEdit", mainWindow->minimumRequiredEdit()}};
    DbLineEdit *editor = editors.value(field);
    retype(editor, typed);
    QCOMPARE(fixture.table()->state(), Table::State::Edit);
    // Focus goes to a memo none of the rules uses, so the later compare proves that a refusal
    // moves the focus.
    mainWindow->preferredCodeMemo()->setFocus();
    QCOMPARE(mainWindow->focusWidget(), mainWindow->preferredCodeMemo());
    // Only rows with a message expect an error box; the row with a space expects none.
    if (!message.isEmpty())
        fixture.responder.expectOk();
    mainWindow->recordNavigator()->trigger(Nav::Post);

    const QList<SiteRow> rows = RegisterFiles::read(fixture.dir());
    // A single space is a valid Name: the post succeeds, and the space sorts before Beta.
    if (message.isEmpty()) {
        QCOMPARE(fixture.responder.texts(), QStringList());
        QCOMPARE(fixture.table()->state(), Table::State::Browse);
        QCOMPARE(names(rows), (QStringList{" ", "Beta"}));
        return;
    }
    QCOMPARE(fixture.responder.texts(), QStringList{message});
    QCOMPARE(fixture.responder.prompts().at(0).caption, QString("Error"));
    // The focus moves to the editor that was refused, the edit stays open and the typed value
    // stays in it.
    QCOMPARE(mainWindow->focusWidget(), editor);
    QCOMPARE(fixture.table()->state(), Table::State::Edit);
    QCOMPARE(editor->text(), typed);
    // The stored record is as it was.
    QCOMPARE(rows.at(0).name, QString("alpha"));
    QCOMPARE(rows.at(0).url, site("alpha").url);
    QCOMPARE(rows.at(0).shortCheck, site("alpha").shortCheck);
    QCOMPARE(rows.at(0).added, LastMonth);

    // Cancel brings the stored values back into the editors.
    mainWindow->recordNavigator()->trigger(Nav::Cancel);
    QCOMPARE(fixture.table()->state(), Table::State::Browse);
    QCOMPARE(mainWindow->nameEdit()->text(), QString("alpha"));
}

void TestRecordRules::duplicateNameInOtherCase()
{
    WindowFixture fixture({site("Example"), site("zulu")});
    MainWindow *mainWindow = fixture.mainWindow();
    mainWindow->recordNavigator()->trigger(Nav::Insert);
    // EXAMPLE differs from the stored Example only in case, so it counts as a duplicate.
    QTest::keyClicks(mainWindow->nameEdit(), "EXAMPLE");
    QTest::keyClicks(mainWindow->urlEdit(), "http://www.other.com");
    QTest::keyClicks(mainWindow->minimumRequiredEdit(), "mysite.com");
    // The focus starts away from the Name editor to show that the duplicate refusal moves it
    // there.
    mainWindow->minimumRequiredEdit()->setFocus();
    fixture.responder.expectOk();
    mainWindow->recordNavigator()->trigger(Nav::Post);

    QCOMPARE(fixture.responder.texts(), QStringList{Duplicate});
    QCOMPARE(fixture.responder.prompts().at(0).caption, QString("Error"));
    QCOMPARE(fixture.responder.prompts().at(0).buttons, Buttons::Ok);
    QCOMPARE(mainWindow->focusWidget(), mainWindow->nameEdit());
    QCOMPARE(fixture.table()->state(), Table::State::Insert);
    QCOMPARE(mainWindow->nameEdit()->text(), QString("EXAMPLE"));
    // Neither the register nor the list changed.
    QCOMPARE(names(RegisterFiles::read(fixture.dir())), (QStringList{"Example", "zulu"}));
    QCOMPARE(listTexts(mainWindow->siteList()), (QStringList{"Example", "zulu"}));

    // Renamed, the record goes in.
    retype(mainWindow->nameEdit(), "Example 2");
    mainWindow->recordNavigator()->trigger(Nav::Post);
    // Still one prompt: the renamed record raised none.
    QCOMPARE(fixture.responder.prompts().size(), 1);
    QCOMPARE(names(RegisterFiles::read(fixture.dir())), (QStringList{"Example", "Example 2", "zulu"}));
}

void TestRecordRules::duplicateRenameOfStoredRecord()
{
    WindowFixture fixture({site("alpha"), site("Beta")});
    MainWindow *mainWindow = fixture.mainWindow();
    // Beta is renamed to alpha's Name in capitals; alpha is another record, so the rename is
    // refused and the edit stays open.
    QVERIFY(fixture.table()->findKey("Beta"));
    retype(mainWindow->nameEdit(), "ALPHA");
    fixture.responder.expectOk();
    mainWindow->recordNavigator()->trigger(Nav::Post);

    QCOMPARE(fixture.responder.texts(), QStringList{Duplicate});
    QCOMPARE(fixture.table()->state(), Table::State::Edit);
    QCOMPARE(mainWindow->nameEdit()->text(), QString("ALPHA"));
    QCOMPARE(names(RegisterFiles::read(fixture.dir())), (QStringList{"alpha", "Beta"}));
    // Cancel restores Beta's stored Name into the editor.
    mainWindow->recordNavigator()->trigger(Nav::Cancel);
    QCOMPARE(mainWindow->nameEdit()->text(), QString("Beta"));
}

// Letter case is ignored in every script, not only from A to Z: a new site whose Name another
// site holds in other letter case is refused with the duplicate message and stays open.
void TestRecordRules::duplicateNamesBeyondAToZ_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("duplicate");

    QTest::newRow("accented capitals") << QStringLiteral("\u00E9tat z\u00E9ro") << QStringLiteral("\u00C9TAT Z\u00C9RO")
                                       << true;
    QTest::newRow("accented small letters")
        << QStringLiteral("\u00C9TAT Z\u00C9RO") << QStringLiteral("\u00E9tat z\u00E9ro") << true;
    QTest::newRow("sharp s") << QStringLiteral("Stra\u00DFe") << QStringLiteral("STRASSE") << true;
    QTest::newRow("Greek") << QStringLiteral("\u03BF\u03B4\u03BF\u03C2") << QStringLiteral("\u039F\u0394\u039F\u03A3")
                           << true;
    QTest::newRow("Cyrillic") << QStringLiteral("\u043F\u0440\u0438\u0432\u0435\u0442")
                              << QStringLiteral("\u041F\u0420\u0418\u0412\u0415\u0422") << true;
    QTest::newRow("decomposed accent") << QStringLiteral("Caf\u00E9") << QStringLiteral("CAFE\u0301") << true;
    QTest::newRow("ASCII still") << QStringLiteral("Example") << QStringLiteral("eXample") << true;
    // As in FoldedNames, an accent keeps Names apart, so this one is stored as a third site.
    QTest::newRow("accent differs") << QStringLiteral("\u00E9tat") << QStringLiteral("ETAT") << false;
}

void TestRecordRules::duplicateNamesBeyondAToZ()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, duplicate);

    WindowFixture fixture({site(stored), site("zulu")});
    MainWindow *mainWindow = fixture.mainWindow();
    // An Ok is queued only when the duplicate box is expected; any other row expects no box.
    if (duplicate)
        fixture.responder.queue(Answer::Ok);
    mainWindow->recordNavigator()->trigger(Nav::Insert);
    typeText(mainWindow->nameEdit(), typed);
    QTest::keyClicks(mainWindow->urlEdit(), "other.com");
    QTest::keyClicks(mainWindow->minimumRequiredEdit(), "mysite.com");
    mainWindow->recordNavigator()->trigger(Nav::Post);

    if (duplicate) {
        QCOMPARE(fixture.responder.texts(), QStringList{Duplicate});
        QCOMPARE(fixture.responder.prompts().at(0).caption, QString("Error"));
        QCOMPARE(mainWindow->focusWidget(), mainWindow->nameEdit());
        QCOMPARE(fixture.table()->state(), Table::State::Insert);
        QCOMPARE(mainWindow->nameEdit()->text(), typed);
        // Still two sites: the stored one and zulu.
        QCOMPARE(names(RegisterFiles::read(fixture.dir())).size(), 2);
    } else {
        QCOMPARE(fixture.responder.texts(), QStringList{});
        QCOMPARE(fixture.table()->state(), Table::State::Browse);
        QCOMPARE(names(RegisterFiles::read(fixture.dir())).size(), 3);
    }
}

// A site renamed to its own Name in other letter case keeps it: only other sites count. And
// a register in which another program stored two Names that differ in case stays editable.
void TestRecordRules::ownNameInOtherCaseIsNoDuplicate()
{
    WindowFixture fixture({site("\u00E9tat z\u00E9ro"), site("zulu")});
    MainWindow *mainWindow = fixture.mainWindow();
    QVERIFY(fixture.table()->findKey("\u00E9tat z\u00E9ro"));
    // Renaming the record to its own Name in capitals is no duplicate, because only other records
    // count.
    retype(mainWindow->nameEdit(), "\u00C9TAT Z\u00C9RO");
    mainWindow->recordNavigator()->trigger(Nav::Post);
    QCOMPARE(fixture.responder.texts(), QStringList{});
    // The store orders by the letters A to Z only: the accented Name comes after "zulu".
    QCOMPARE(names(RegisterFiles::read(fixture.dir())), (QStringList{"zulu", "\u00C9TAT Z\u00C9RO"}));

    // Renamed onto the other site, in other case: refused, and after a refusal the Name set still
    // knows both sites.
    fixture.responder.queue(Answer::Ok);
    QVERIFY(fixture.table()->findKey("zulu"));
    // The first site's Name in mixed case, typed while the table is on zulu.
    retype(mainWindow->nameEdit(), "\u00E9tat Z\u00E9RO");
    mainWindow->recordNavigator()->trigger(Nav::Post);
    QCOMPARE(fixture.responder.texts(), QStringList{Duplicate});
    mainWindow->recordNavigator()->trigger(Nav::Cancel);
    // With no own Name, any holder makes a Name taken; with an own Name that folds to the same
    // Name, the only holder is that record, so the Name is free.
    QVERIFY(mainWindow->siteRegister()->siteNameTaken("ZULU"));
    QVERIFY(mainWindow->siteRegister()->siteNameTaken("\u00E9tat z\u00E9ro"));
    QVERIFY(!mainWindow->siteRegister()->siteNameTaken("\u00E9tat z\u00E9ro", QVariant("\u00C9TAT Z\u00C9RO")));
}

// A failure of the store other than a duplicate keeps its own message, shown by the error box,
// and the record stays open.
void TestRecordRules::otherStoreErrorShowsItsMessage()
{
    WindowFixture fixture({site("alpha")});
    MainWindow *mainWindow = fixture.mainWindow();
    // A trigger that aborts every update makes the post fail inside the store with a message other
    // than a duplicate.
    RegisterFiles::exec(fixture.dir(),
        "CREATE TRIGGER refuse_updates BEFORE UPDATE ON LinkCheck BEGIN SELECT RAISE(ABORT, 'the register is "
        "read-only'); END");
    retype(mainWindow->contactNameEdit(), "Jane");
    fixture.responder.expectOk();
    mainWindow->recordNavigator()->trigger(Nav::Post);

    // One box, with the store's own text and the application's caption rather than the rules'
    // Error caption.
    QCOMPARE(fixture.responder.prompts().size(), 1);
    QVERIFY2(fixture.responder.prompts().at(0).text.contains("the register is read-only"),
        qPrintable(fixture.responder.prompts().at(0).text));
    QCOMPARE(fixture.responder.prompts().at(0).caption, QString("Pellwick"));
    // The edit stays open with the typed contact name, so the post can be tried again.
    QCOMPARE(fixture.table()->state(), Table::State::Edit);
    QCOMPARE(mainWindow->contactNameEdit()->text(), QString("Jane"));
}

// --- commands and focus -----------------------------------------------------------------------

void TestRecordRules::insertFocusesNameAndKeepsCommands()
{
    WindowFixture fixture({site("alpha")});
    MainWindow *mainWindow = fixture.mainWindow();
    mainWindow->contactEmailEdit()->setFocus();
    QCOMPARE(mainWindow->focusWidget(), mainWindow->contactEmailEdit());
    // Snapshot taken before Insert; the run and delete commands are on because the register holds
    // a site.
    const Commands before = commands(mainWindow);
    QVERIFY(before.runAll && before.deleteAll);
    mainWindow->recordNavigator()->trigger(Nav::Insert);
    // Insert moves the focus to the Name editor and leaves all seven commands as they were.
    QCOMPARE(mainWindow->focusWidget(), mainWindow->nameEdit());
    QCOMPARE(commands(mainWindow), before);
}

void TestRecordRules::editDisablesCommandsAndCancelKeepsThemOff()
{
    WindowFixture fixture({site("alpha"), site("Beta")});
    MainWindow *mainWindow = fixture.mainWindow();
    // Each command is preset where it can be to the opposite of Editing, so the compare shows that
    // Edit switched it.
    mainWindow->runSelectedButton()->setEnabled(true);
    mainWindow->importButton()->setEnabled(true);
    mainWindow->exportButton()->setEnabled(true);
    mainWindow->showLastResultsButton()->setEnabled(false);
    mainWindow->clearResultsButton()->setEnabled(false);

    mainWindow->recordNavigator()->trigger(Nav::Edit);
    QCOMPARE(commands(mainWindow), Editing);
    // Cancel returns to Browse but does not restore the commands; only a post turns them back on.
    mainWindow->recordNavigator()->trigger(Nav::Cancel);
    QCOMPARE(fixture.table()->state(), Table::State::Browse);
    QCOMPARE(commands(mainWindow), Editing);

    // Typing starts an edit too.
    mainWindow->recordNavigator()->trigger(Nav::Cancel);
    // Run All is switched on by hand, so the edit that typing starts has to turn it off again.
    mainWindow->runAllButton()->setEnabled(true);
    QTest::keyClicks(mainWindow->contactCompanyEdit(), "Acme");
    QCOMPARE(fixture.table()->state(), Table::State::Edit);
    QCOMPARE(commands(mainWindow), Editing);
    mainWindow->recordNavigator()->trigger(Nav::Cancel);

    // A click in the list brings back Run Selected, and only that.
    ColumnListBox *list = mainWindow->siteList();
    // Clicking the first row selects alpha; of the seven commands only Run Selected comes back,
    // the rest keep their Editing state.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->itemRect(0).center());
    Commands expected = Editing;
    expected.runSelected = true;
    QCOMPARE(commands(mainWindow), expected);
    QCOMPARE(fixture.table()->text(SiteSchema::Name), QString("alpha"));
}

void TestRecordRules::postEnablesEveryCommand()
{
    WindowFixture fixture({site("alpha")});
    MainWindow *mainWindow = fixture.mainWindow();
    // Typing starts an edit, which sets the commands to Editing; the post then brings all seven
    // back.
    QTest::keyClicks(mainWindow->contactCompanyEdit(), "Acme");
    QCOMPARE(commands(mainWindow), Editing);
    mainWindow->recordNavigator()->trigger(Nav::Post);
    QCOMPARE(commands(mainWindow), AllOn);
}

// What the three flags switch off.
void TestRecordRules::flags_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("keepAddedDate");
    QTest::addColumn<bool>("importing");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shortCheck");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("storedUrl");
    QTest::addColumn<QString>("storedShortCheck");
    QTest::addColumn<QDate>("added");

    // No flags: both prefixes are stripped and the row is stamped Today.
    QTest::newRow("none") << false << false << false << "http://www.a.com"
                          << "www.me.com" << QString() << "a.com"
                          << "me.com" << Today;
    // During a check run with the date kept, an empty Minimum Required is stored rather than
    // refused, and Added stays at LastMonth.
    QTest::newRow("check run: no blank check, no stamp") << true << true << false << "http://www.a.com"
                                                         << "" << QString() << "a.com" << QString() << LastMonth;
    // A value that is only a prefix is normalised to empty and stored without a refusal.
    QTest::newRow("check run: a prefix alone is stored empty")
        << true << true << false << "http://"
        << "www." << QString() << QString() << QString() << LastMonth;
    // With only the date kept, normalisation still runs but Added stays at LastMonth.
    QTest::newRow("keep added date alone") << false << true << false << "http://www.a.com"
                                           << "me.com" << QString() << "a.com"
                                           << "me.com" << LastMonth;
    // The blank rule still applies with the date kept: the post is refused and the row keeps the
    // helper's values.
    QTest::newRow("keep added date, blank still refused")
        << false << true << false << ""
        << "me.com" << UrlBlank << site("x").url << site("x").shortCheck << LastMonth;
    // While importing, both values are stored exactly as typed, prefixes and all, yet the row is
    // still stamped Today.
    QTest::newRow("importing: stored as typed") << false << false << true << "http://www.a.com"
                                                << "www.me.com" << QString() << "http://www.a.com"
                                                << "www.me.com" << Today;
    QTest::newRow("importing: a prefix alone is left to the import's pass") << false << false << true << "http://"
                                                                            << "www." << QString() << "http://"
                                                                            << "www." << Today;
    // An empty field is still refused while importing, so the stored row keeps the helper's values
    // and its date.
    QTest::newRow("importing: empty still refused")
        << false << false << true << "a.com"
        << "" << ShortBlank << site("x").url << site("x").shortCheck << LastMonth;
}

void TestRecordRules::flags()
{
    QFETCH(bool, running);
    QFETCH(bool, keepAddedDate);
    QFETCH(bool, importing);
    QFETCH(QString, url);
    QFETCH(QString, shortCheck);
    QFETCH(QString, message);
    QFETCH(QString, storedUrl);
    QFETCH(QString, storedShortCheck);
    QFETCH(QDate, added);

    WindowFixture fixture({site("x")});
    MainWindow *mainWindow = fixture.mainWindow();
    // The flags are set on the register, then the table is edited directly rather than through the
    // editors.
    mainWindow->siteRegister()->setCheckRunWriting(running);
    mainWindow->siteRegister()->setAddedDateKept(keepAddedDate);
    mainWindow->siteRegister()->setImportWriting(importing);
    Table *table = fixture.table();
    table->edit();
    table->setText(SiteSchema::URL, url);
    table->setText(SiteSchema::ShortCheck, shortCheck);
    if (!message.isEmpty())
        fixture.responder.expectOk();
    mainWindow->recordNavigator()->trigger(Nav::Post);

    QCOMPARE(fixture.responder.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    // A refused post leaves the table in Edit; an accepted one returns it to Browse.
    QCOMPARE(table->state(), message.isEmpty() ? Table::State::Browse : Table::State::Edit);
    const SiteRow stored = RegisterFiles::read(fixture.dir()).at(0);
    QCOMPARE(stored.url, storedUrl);
    QCOMPARE(stored.shortCheck, storedShortCheck);
    QCOMPARE(stored.added, added);
}

// During a check run the run keeps the list itself: edits leave the commands alone and posts
// and deletes do not rebuild the list.
void TestRecordRules::runningWritesLeaveTheListAlone()
{
    WindowFixture fixture({site("alpha"), site("Beta")});
    MainWindow *mainWindow = fixture.mainWindow();
    mainWindow->siteRegister()->setCheckRunWriting(true);
    mainWindow->siteRegister()->setAddedDateKept(true);
    // During a run, an edit made straight on the table leaves the commands as they were.
    const Commands before = commands(mainWindow);
    const int rebuilds = mainWindow->siteList()->rebuildCount();
    Table *table = fixture.table();
    QVERIFY(table->findKey("alpha"));
    table->edit();
    QCOMPARE(commands(mainWindow), before);
    // The rename changes where the row sorts, yet the list keeps showing alpha: neither the edit
    // nor the post rebuilt it.
    table->setText(SiteSchema::Name, "zeta");
    table->setInteger(SiteSchema::ImageIndex, 2);
    table->post();

    QCOMPARE(fixture.responder.texts(), QStringList());
    QCOMPARE(mainWindow->siteList()->rebuildCount(), rebuilds);
    QCOMPARE(listTexts(mainWindow->siteList()), (QStringList{"alpha", "Beta"}));
    QCOMPARE(table->text(SiteSchema::Name), QString("zeta"));
    // Index 1 because zeta now sorts after Beta in the register.
    QCOMPARE(RegisterFiles::read(fixture.dir()).at(1).imageIndex, 2);
}

// --- deleting ---------------------------------------------------------------------------------

void TestRecordRules::deleteRefillsTheList()
{
    WindowFixture fixture({site("alpha"), site("Beta"), site("gamma")});
    MainWindow *mainWindow = fixture.mainWindow();
    // The table is on Beta while alpha is selected in the list; Delete removes the table's current
    // record, so Beta goes.
    QVERIFY(fixture.table()->findKey("Beta"));
    mainWindow->siteList()->setSelected(0, true);
    fixture.responder.expectOk(); // the navigator asks first
    mainWindow->recordNavigator()->trigger(Nav::Delete);

    QCOMPARE(names(RegisterFiles::read(fixture.dir())), (QStringList{"alpha", "gamma"}));
    QCOMPARE(listTexts(mainWindow->siteList()), (QStringList{"alpha", "gamma"}));
    // The refill leaves no row selected.
    QCOMPARE(mainWindow->siteList()->selectedCount(), 0);
    // The record panel shows the alphabetically last site.
    QCOMPARE(mainWindow->nameEdit()->text(), QString("gamma"));
}

void TestRecordRules::deleteWhileRunningLeavesTheList()
{
    WindowFixture fixture({site("alpha"), site("Beta")});
    MainWindow *mainWindow = fixture.mainWindow();
    mainWindow->siteRegister()->setCheckRunWriting(true);
    QVERIFY(fixture.table()->findKey("alpha"));
    // remove() called on the table during a run deletes from the register, but the list still
    // shows alpha.
    fixture.table()->remove();
    QCOMPARE(names(RegisterFiles::read(fixture.dir())), QStringList{"Beta"});
    QCOMPARE(listTexts(mainWindow->siteList()), (QStringList{"alpha", "Beta"}));
}

void TestRecordRules::deleteAllCancelled()
{
    WindowFixture fixture({site("alpha"), site("Beta")});
    MainWindow *mainWindow = fixture.mainWindow();
    // Typing opens an edit, so the test can show that cancelling the question leaves that edit
    // open.
    QTest::keyClicks(mainWindow->contactNameEdit(), "Jane");
    // Enabled by hand because the edit that typing started had switched Delete All off.
    mainWindow->deleteAllButton()->setEnabled(true);
    fixture.responder.queue(Answer::Cancel);
    QTest::mouseClick(mainWindow->deleteAllButton(), Qt::LeftButton);

    QCOMPARE(fixture.responder.prompts().size(), 1);
    QCOMPARE(fixture.responder.prompts().at(0).text, QString("All records will be deleted.  Do you wish to continue?"));
    QCOMPARE(fixture.responder.prompts().at(0).caption, QString("Warning"));
    QCOMPARE(fixture.responder.prompts().at(0).buttons, Buttons::OkCancel);
    QCOMPARE(fixture.responder.prompts().at(0).defaultAnswer, Answer::Cancel); // Enter keeps the sites
    QCOMPARE(names(RegisterFiles::read(fixture.dir())), (QStringList{"alpha", "Beta"}));
    QCOMPARE(listTexts(mainWindow->siteList()), (QStringList{"alpha", "Beta"}));
    QCOMPARE(fixture.table()->state(), Table::State::Edit);
    QCOMPARE(mainWindow->contactNameEdit()->text(), QString("Jane"));
}

// Confirmed during an edit: the edit is dropped unposted (a blank Name would be refused if the
// rules saw it), every site goes, and the list empties.
void TestRecordRules::deleteAllDuringAnEdit()
{
    WindowFixture fixture({site("alpha"), site("Beta"), site("gamma")});
    MainWindow *mainWindow = fixture.mainWindow();
    // Blanking the Name leaves an edit that could not post, which Delete All must drop rather than
    // post.
    retype(mainWindow->nameEdit(), "");
    QCOMPARE(fixture.table()->state(), Table::State::Edit);
    // Enabled by hand for the same reason as in deleteAllCancelled.
    mainWindow->deleteAllButton()->setEnabled(true);
    fixture.responder.expectOk();
    QTest::mouseClick(mainWindow->deleteAllButton(), Qt::LeftButton);

    QCOMPARE(fixture.responder.texts(), QStringList{"All records will be deleted.  Do you wish to continue?"});
    QCOMPARE(RegisterFiles::read(fixture.dir()).size(), 0);
    QCOMPARE(mainWindow->siteList()->count(), 0);
    QCOMPARE(mainWindow->siteList()->displayedCount(), 0);
    QCOMPARE(fixture.table()->state(), Table::State::Browse);
    // Once emptied, the table is in Browse with no record, the editors are blank, and Run All and
    // Delete All are off.
    QVERIFY(fixture.table()->isEmpty());
    QCOMPARE(mainWindow->nameEdit()->text(), QString());
    QVERIFY(!mainWindow->runAllButton()->isEnabled());
    QVERIFY(!mainWindow->deleteAllButton()->isEnabled());

    // The register goes on working.
    mainWindow->recordNavigator()->trigger(Nav::Insert);
    QTest::keyClicks(mainWindow->nameEdit(), "delta");
    QTest::keyClicks(mainWindow->urlEdit(), "delta.com");
    QTest::keyClicks(mainWindow->minimumRequiredEdit(), "mysite.com");
    mainWindow->recordNavigator()->trigger(Nav::Post);
    QCOMPARE(names(RegisterFiles::read(fixture.dir())), QStringList{"delta"});
    QCOMPARE(listTexts(mainWindow->siteList()), QStringList{"delta"});
}

void TestRecordRules::deleteAllOnAnEmptiedRegisterLeavesCommandsOff()
{
    WindowFixture fixture({site("alpha")});
    MainWindow *mainWindow = fixture.mainWindow();
    // Two Oks are queued: one for this click and one for the direct deleteAllSites call below.
    fixture.responder.expectOk(2);
    QTest::mouseClick(mainWindow->deleteAllButton(), Qt::LeftButton);
    QCOMPARE(RegisterFiles::read(fixture.dir()).size(), 0);
    QVERIFY(!mainWindow->runAllButton()->isEnabled());
    QVERIFY(!mainWindow->deleteAllButton()->isEnabled());
    // A second Delete All (the command reached another way) finds nothing to do and no fault.
    mainWindow->deleteAllSites();
    // The second call asked again but showed no error box, so the count is two.
    QCOMPARE(fixture.responder.prompts().size(), 2);
    QCOMPARE(fixture.table()->state(), Table::State::Browse);
}

// When the register refuses to be emptied, nothing is deleted, the register is open again and
// the list full, and the user reads why.
void TestRecordRules::deleteAllRefusedByTheStore()
{
    WindowFixture fixture({site("alpha"), site("Beta")});
    MainWindow *mainWindow = fixture.mainWindow();
    // A trigger that aborts every delete makes the store refuse to empty the register.
    RegisterFiles::exec(fixture.dir(),
        "CREATE TRIGGER keep_sites BEFORE DELETE ON LinkCheck BEGIN SELECT RAISE(ABORT, 'sites are protected'); END");
    fixture.responder.expectOk(2); // the question, then why nothing was deleted
    QTest::mouseClick(mainWindow->deleteAllButton(), Qt::LeftButton);

    QCOMPARE(fixture.responder.prompts().size(), 2);
    const MessageBoxes::Prompt error = fixture.responder.prompts().at(1);
    QVERIFY2(error.text.contains("sites are protected"), qPrintable(error.text));
    QVERIFY2(error.text.contains("No site was deleted."), qPrintable(error.text));
    QCOMPARE(error.caption, QString("Pellwick"));
    QCOMPARE(names(RegisterFiles::read(fixture.dir())), (QStringList{"alpha", "Beta"}));
    QCOMPARE(fixture.table()->state(), Table::State::Browse);
    // After the failure the register is no longer held exclusively and the list is refilled with
    // both sites.
    QVERIFY(!fixture.table()->isExclusive());
    QCOMPARE(listTexts(mainWindow->siteList()), (QStringList{"alpha", "Beta"}));
    QVERIFY(mainWindow->runAllButton()->isEnabled());
    QVERIFY(mainWindow->deleteAllButton()->isEnabled());

    // Still usable: an edit posts.
    retype(mainWindow->contactNameEdit(), "Jane");
    mainWindow->recordNavigator()->trigger(Nav::Post);
    // Still two prompts: the post raised no box.
    QCOMPARE(fixture.responder.prompts().size(), 2);
    QCOMPARE(fixture.table()->state(), Table::State::Browse);
}

// Another program holds the register for writing: the register cannot be had exclusively (after
// the store's wait), nothing is deleted and the window stays usable.
void TestRecordRules::deleteAllWhileAnotherProgramWrites()
{
    WindowFixture fixture({site("alpha"), site("Beta")});
    MainWindow *mainWindow = fixture.mainWindow();
    // A second SQLite connection to the same file; BEGIN IMMEDIATE takes a write lock that stops
    // the window from getting the register exclusively.
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(QDir(fixture.dir()).filePath(SiteSchema::FileName).toUtf8().constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    fixture.responder.expectOk(2);
    QTest::mouseClick(mainWindow->deleteAllButton(), Qt::LeftButton);
    // The lock is released only after the click returns, so the whole Delete All ran while it was
    // held; ROLLBACK ends the transaction before the connection closes.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    QCOMPARE(fixture.responder.prompts().size(), 2);
    const QString error = fixture.responder.prompts().at(1).text;
    QVERIFY2(error.contains("exclusively") && error.contains("No site was deleted."), qPrintable(error));
    QCOMPARE(names(RegisterFiles::read(fixture.dir())), (QStringList{"alpha", "Beta"}));
    QCOMPARE(fixture.table()->state(), Table::State::Browse);
    QVERIFY(!fixture.table()->isExclusive());
    QCOMPARE(listTexts(mainWindow->siteList()), (QStringList{"alpha", "Beta"}));

    // Once the other program is done, Delete All goes through.
    fixture.responder.clear();
    fixture.responder.expectOk();
    QTest::mouseClick(mainWindow->deleteAllButton(), Qt::LeftButton);
    QCOMPARE(fixture.responder.prompts().size(), 1);
    QCOMPARE(RegisterFiles::read(fixture.dir()).size(), 0);
    QCOMPARE(mainWindow->siteList()->count(), 0);
}

PELLWICK_TEST_MAIN(TestRecordRules)
#include "tst_recordrules.moc"
