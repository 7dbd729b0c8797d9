/*
 * Exercises the main window's Import command from start to finish. A WindowFixture seeds a
 * register on disk, and ImportDriver gives the import wizard a scripted row reader and clicks
 * Import. A ScriptedResponder answers each message box from its queue and records the text,
 * caption and buttons of each box. A run writes the source rows through the record rules, then a
 * pass rewrites every site (filling, deleting and stripping prefixes), and then refusals and a
 * summary may be shown. Tests read the register back as '|'-joined strings through stored() and
 * compare them with expected lists. init pins the clock to Today so that written sites can be told
 * apart by their Added date.
 */
#include "app/MainWindow.h"
#include "app/transfer/ImportProgress.h"
#include "app/transfer/ImportWizard.h"
#include "core/register/SiteSchema.h"
#include "harness/TestMain.h"
#include "platform/Clock.h"
#include "support/ImportDriver.h"
#include "support/TableWalk.h"
#include "support/WindowActions.h"
#include "support/WindowFixture.h"
#include "widgets/ColumnListBox.h"
#include "widgets/DbLineEdit.h"

#include <QPushButton>
#include <QTest>

using Answer = MessageBoxes::Answer;

namespace {

// Date the clock is pinned to in init; every record the run or the pass writes gets it as Added,
// so 2024-03-15 in a stored row means that site was rewritten during the import.
const QDate Today(2024, 3, 15);
// Added date that site() gives every seeded row; a stored 2024-02-15 after an import shows the
// pass never wrote that site.
const QDate LastMonth(2024, 2, 15);

// Expected box texts, compared verbatim with what the responder recorded, so any change of wording
// in the application has to be made here too.
const QString NameBlank = QStringLiteral("Site Name cannot be blank.");
const QString UrlBlank = QStringLiteral("Find your link at... cannot be blank.");
const QString ShortBlank = QStringLiteral("Minimum Required cannot be blank.");
const QString Duplicate
    = QStringLiteral("Duplicate Site Name found. Please create a unique Site Name, or Cancel (X) this addition.");
// The single warning shown after the pass has put "*****" into empty required fields; the \r\n is
// part of the compared text.
const QString MissingFields = QStringLiteral(
    "Some records added are missing required fields.\r\nThese fields were filled with the text \"*****\".");

// The six fields the import fills, in the order the stored rows below list them.
const QStringList Six{SiteSchema::Name, SiteSchema::URL, SiteSchema::ContactName, SiteSchema::Contactemail,
    SiteSchema::ContactCompany, SiteSchema::ShortCheck};

// Builds a seeded register row whose defaults already satisfy the record rules (non-empty URL and
// Minimum Required), so each case varies only the arguments it is about.
SiteRow site(const QString &name, const QString &url = QStringLiteral("example.com/links.htm"),
    const QString &shortCheck = QStringLiteral("mysite.com"), int image = 0)
{
    SiteRow row;
    row.name = name;
    row.url = url;
    row.shortCheck = shortCheck;
    // LongCheck is fixed and is never among the six imported fields, so tests can check it
    // survives an import unchanged.
    row.longCheck = QStringLiteral("<a href=\"http://www.mysite.com/\">My site</a>");
    // Deriving the notes from the name lets a test look up a particular site and prove an unmapped
    // field kept its value, e.g. "notes of alpha".
    row.notes = QStringLiteral("notes of ") + name;
    row.imageIndex = image;
    row.added = LastMonth;
    return row;
}

// Every record's values of `fields` joined with '|', in name order, read without moving the table.
QStringList stored(Table *table, const QStringList &fields = Six)
{
    return joinedRows(table, fields);
}

QStringList prompts(const ScriptedResponder &responder)
{
    // Texts in the order the boxes appeared, so a comparison checks both which boxes were shown
    // and their sequence.
    return responder.texts();
}

// The box of a row the rules refused during the run.
QString refused(int row, const QString &name, const QString &message)
{
    // Row numbers are the 1-based source rows. An empty name gives "Row 1, no Name:\n" followed by
    // the message; otherwise it gives e.g. "Row 3, Name \"B\":\n" followed by the message.
    return (name.isEmpty() ? QStringLiteral("Row %1, no Name").arg(row)
                           : QStringLiteral("Row %1, Name \"%2\"").arg(row).arg(name))
        + QStringLiteral(":\n") + message;
}

// The summary at the end of a run with refused rows; `failed` holds one "Row n, ...: reason" line each.
QString summary(int added, int updated, const QStringList &failed)
{
    // For example, summary(2, 0, two lines) gives "Import finished: 2 added, 0 updated, 2
    // failed.\n\nRows not imported:\n" followed by the two lines joined by '\n'. The failed count
    // is the list's size, so callers pass exactly one line per refused row.
    return QStringLiteral("Import finished: %1 added, %2 updated, %3 failed.\n\nRows not imported:\n")
               .arg(added)
               .arg(updated)
               .arg(failed.size())
        + failed.join(QLatin1Char('\n'));
}

// The lines of the summary for refusals given as their boxes.
QStringList failedLines(const QStringList &boxes)
{
    QStringList lines;
    // The box is taken by value so replace() changes only the copy; each ":\n" becomes ": ",
    // turning "Row 1, Name \"a\":\n…" into the one-line form the summary uses.
    for (QString box : boxes)
        lines << box.replace(QStringLiteral(":\n"), QStringLiteral(": "));
    return lines;
}

bool isNotice(const QString &text)
{
    // The fill warning and the summary count as notices (expected with a Warning caption and a
    // plain Ok button); any other recorded text is treated as a refusal box.
    return text == MissingFields || text.startsWith(QStringLiteral("Import finished:"));
}

} // namespace

// Each private slot is one QtTest case; the _data slots supply the table rows their same-named
// case fetches.
class TestImportCommand : public QObject
{
    Q_OBJECT

private slots:
    // init pins today's date before every case; cleanup hands a null QDate back to Clock
    // afterwards.
    void init() { Clock::setTodayForTesting(Today); }
    void cleanup() { Clock::setTodayForTesting(QDate()); }

    void fieldListHoldsTheSixFieldsInOrder();
    void cancellingLeavesTheRegisterButSetsTheCaptions();
    void captionsLastUntilTheTableIsReopened_data();
    void captionsLastUntilTheTableIsReopened();
    void unreadableSourceIsReportedBeforeAnythingIsImported();
    void emptySourceStillRunsThePassOverEverySite();
    void rowsGoInThroughTheRecordRules_data();
    void rowsGoInThroughTheRecordRules();
    void mappingFilledInForTheWizard();
    void passFillsDeletesAndNormalises_data();
    void passFillsDeletesAndNormalises();
    void failedPostOfThePassStopsThere();
    void cancelInTheProgressWindowKeepsRowsAndRunsThePass();
    void sourceFailingMidRunKeepsRowsAndRunsThePass();
    void importingIsSetOnlyWhileTheCommandRuns();
    void editorsKeepTheirRecordDuringTheRun();
    void listEndsAsARefillAfterTheLastWriteLeavesIt();
    void listAfterAFailedPassShowsTheRegisterAsItStands();
    void countsOfTheRun();
    void refusalsOfAKindCanBePassedOver();
    void summaryListsThirtyRowsThenCounts();
    void aRecordBeingEnteredIsSettledFirst();
    void aRefusedRecordBeingEnteredKeepsTheWizardShut();
    void formulaGuardComesOff_data();
    void formulaGuardComesOff();
    void eachValueLosesItsPrefixesOnce_data();
    void eachValueLosesItsPrefixesOnce();
};

// The call must replace the list rather than append to it: the two seeded entries are gone and six
// empty "Field=" entries remain, in the order of Six.
void TestImportCommand::fieldListHoldsTheSixFieldsInOrder()
{
    WindowFixture fixture;
    QStringList list{QStringLiteral("Notes="), QStringLiteral("left over")};
    fixture.mainWindow()->importFieldList(list);
    QCOMPARE(list, (QStringList{"Name=", "URL=", "ContactName=", "Contactemail=", "ContactCompany=", "ShortCheck="}));
}

// Rejecting the wizard writes nothing and shows no box, yet the six import fields already show
// their import captions; every other field keeps its field name as its label.
void TestImportCommand::cancellingLeavesTheRegisterButSetsTheCaptions()
{
    WindowFixture fixture(
        {site(QStringLiteral("alpha")), site(QStringLiteral("beta"), QStringLiteral("http://www.b.com"))});
    const QList<SiteRow> before = RegisterFiles::read(fixture.dir());
    Table *table = fixture.table();
    // Before the command the URL label is the bare field name, so the caption checked below was
    // set by the Import command.
    QCOMPARE(table->displayLabel(SiteSchema::URL), SiteSchema::URL);

    // The reader would supply "gamma"; the wizard is rejected before finishing, so that row must
    // not reach the register.
    fixture.mainWindow()->ensureImportWizard()->setReaderFactory(ImportDriver::rows({"Name"}, {{"gamma"}}));
    // The lambda runs while the wizard is open, and the returned value is the wizard's result
    // code.
    const int result = ImportDriver::clickImport(fixture, [](ImportWizard *wizard) { wizard->reject(); });

    QCOMPARE(result, int(ImportWizard::Cancelled));
    QVERIFY(!fixture.mainWindow()->siteRegister()->importWriting());
    QVERIFY(prompts(fixture.responder).isEmpty());
    const QList<SiteRow> after = RegisterFiles::read(fixture.dir());
    QCOMPARE(after.size(), before.size());
    // An unchanged Added date on every row shows the pass did not run after a cancel.
    for (int i = 0; i < after.size(); ++i) {
        QCOMPARE(after.at(i).name, before.at(i).name);
        QCOMPARE(after.at(i).url, before.at(i).url);
        QCOMPARE(after.at(i).added, before.at(i).added);
    }
    const QStringList captions{
        "Name", "Your Link Found At...", "Contact Name", "Contact Email", "Company", "Required String"};
    for (int i = 0; i < Six.size(); ++i)
        QCOMPARE(table->displayLabel(Six.at(i)), captions.at(i));
    for (const QString &other :
        {SiteSchema::Added, SiteSchema::LastFound, SiteSchema::LongCheck, SiteSchema::ImageIndex, SiteSchema::Notes})
        QCOMPARE(table->displayLabel(other), other);
}

// Two ways the import captions go away: Delete All within the same session, or a new window opened
// on the same directory.
void TestImportCommand::captionsLastUntilTheTableIsReopened_data()
{
    QTest::addColumn<bool>("deleteAll");
    QTest::newRow("Delete All") << true;
    QTest::newRow("next start") << false;
}

void TestImportCommand::captionsLastUntilTheTableIsReopened()
{
    QFETCH(bool, deleteAll);
    // A temporary directory that outlives the first fixture's scope, so the second window opens
    // the same register files.
    QTemporaryDir dir;
    RegisterFiles::write(dir.path(), {site(QStringLiteral("alpha"))});
    {
        // The inner scope destroys this window before the reopen below.
        WindowFixture fixture{WindowFixture::ExistingDirectory(dir.path())};
        // Sets the captions directly, without running an import.
        fixture.mainWindow()->setImportCaptions();
        QCOMPARE(fixture.table()->displayLabel(SiteSchema::ShortCheck), QStringLiteral("Required String"));
        fixture.mainWindow()->loadSiteList(); // other commands leave them alone
        QCOMPARE(fixture.table()->displayLabel(SiteSchema::ShortCheck), QStringLiteral("Required String"));
        if (deleteAll) {
            // Answers Delete All's confirmation box.
            fixture.responder.queue(Answer::Ok);
            fixture.mainWindow()->deleteAllButton()->click();
            // After Delete All the labels are the field names again; returning here skips the
            // reopen branch.
            QCOMPARE(fixture.table()->displayLabel(SiteSchema::ShortCheck), SiteSchema::ShortCheck);
            QCOMPARE(fixture.table()->displayLabel(SiteSchema::URL), SiteSchema::URL);
            return;
        }
    }
    // A fresh window on the same files shows the field names, so the captions were not stored with
    // the register.
    WindowFixture again{WindowFixture::ExistingDirectory(dir.path())};
    QCOMPARE(again.table()->displayLabel(SiteSchema::ShortCheck), SiteSchema::ShortCheck);
}

// A source that cannot be opened gives a single Error box of the form "path: reason". The result
// is Cancelled, and alpha's unchanged Added date shows the pass never ran.
void TestImportCommand::unreadableSourceIsReportedBeforeAnythingIsImported()
{
    WindowFixture fixture({site(QStringLiteral("alpha"))});
    // The third argument says the source has a title row; the last lambda configures the reader so
    // that opening fails.
    fixture.mainWindow()->ensureImportWizard()->setReaderFactory(ImportDriver::rows({"Name"}, {{"beta"}}, true,
        [](RowsReader &reader) { reader.failToOpen(QStringLiteral("not a file of this kind")); }));
    // The one answer is for the error box.
    fixture.responder.queue(Answer::Ok);
    const int result = ImportDriver::clickImport(fixture, [](ImportWizard *wizard) {
        // The path passed here is the prefix of the error text compared below.
        ImportDriver::finish(wizard, TransferFormat::XML, QStringLiteral("/data/partners.xml"));
    });
    QCOMPARE(result, int(ImportWizard::Cancelled));
    QCOMPARE(prompts(fixture.responder), QStringList{"/data/partners.xml: not a file of this kind"});
    QCOMPARE(fixture.responder.prompts().first().caption, QStringLiteral("Error"));
    QCOMPARE(stored(fixture.table(), {SiteSchema::Name, SiteSchema::Added}), QStringList{"alpha|2024-02-15"});
}

// With no source rows the pass still rewrites all three sites, so each one carries Today. No box
// appears because none has an empty field; the expected order puts "Beta" between the lowercase
// names.
void TestImportCommand::emptySourceStillRunsThePassOverEverySite()
{
    WindowFixture fixture({site(QStringLiteral("alpha")), site(QStringLiteral("Beta")), site(QStringLiteral("gamma"))});
    // Titles only, no data rows.
    const int result = ImportDriver::importRows(fixture, {"Name", "URL"}, {});
    QCOMPARE(result, int(ImportWizard::Finished));
    QVERIFY(prompts(fixture.responder).isEmpty());
    QCOMPARE(stored(fixture.table(), {SiteSchema::Name, SiteSchema::Added}),
        (QStringList{"alpha|2024-03-15", "Beta|2024-03-15", "gamma|2024-03-15"}));
}

// Each case: the register before, the source's titles and rows, the six fields of every record
// after (name order), and the messages shown, in order.
void TestImportCommand::rowsGoInThroughTheRecordRules_data()
{
    QTest::addColumn<QList<SiteRow>>("sites");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<bool>("hasTitles");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("messages");

    // The seeded site has empty contact fields, so its six-field string is
    // "alpha|a.com/links||||me.com".
    const QList<SiteRow> alpha{site(QStringLiteral("alpha"), QStringLiteral("a.com/links"), QStringLiteral("me.com"))};

    // A new site gets its three mapped fields and empty contact fields, and no box is shown.
    QTest::newRow("new site added") << QList<SiteRow>{} << QStringList{"Name", "URL", "ShortCheck"}
                                    << QList<QStringList>{{"beta", "b.com/x", "me.com"}} << true
                                    << QStringList{"beta|b.com/x||||me.com"} << QStringList{};
    // "Contact Email" matches the Contactemail caption; URL and ShortCheck are not in the titles,
    // so alpha keeps them.
    QTest::newRow("exact Name updates, unmapped fields keep their values")
        << alpha << QStringList{"Name", "Contact Email"} << QList<QStringList>{{"alpha", "jo@a.com"}} << true
        << QStringList{"alpha|a.com/links||jo@a.com||me.com"} << QStringList{};
    // An empty cell in a mapped URL column refuses the whole row, so "Jo" is not written either;
    // the summary counts 0 added, 0 updated and 1 failed.
    QTest::newRow("empty URL cell of an existing site refused, site kept")
        << alpha << QStringList{"Name", "URL", "Contact Name"} << QList<QStringList>{{"alpha", "", "Jo"}} << true
        << QStringList{"alpha|a.com/links||||me.com"}
        << QStringList{refused(1, "alpha", UrlBlank), summary(0, 0, {"Row 1, Name \"alpha\": " + UrlBlank})};
    QTest::newRow("empty ShortCheck cell of an existing site refused")
        << alpha << QStringList{"Name", "Required String"} << QList<QStringList>{{"alpha", ""}} << true
        << QStringList{"alpha|a.com/links||||me.com"}
        << QStringList{refused(1, "alpha", ShortBlank), summary(0, 0, failedLines({refused(1, "alpha", ShortBlank)}))};
    // Two rows with the same name: the first adds beta with a Company, and the second updates it
    // with an empty Company, which clears the field because Company is not required.
    QTest::newRow("empty mapped contact cell empties the field")
        << QList<SiteRow>{} << QStringList{"Name", "URL", "ShortCheck", "Company"}
        << QList<QStringList>{{"beta", "b.com", "me.com", "Beta Ltd"}, {"beta", "b.com", "me.com", ""}} << true
        << QStringList{"beta|b.com||||me.com"} << QStringList{};
    // A row with an empty Name is reported with the "no Name" form of the row label.
    QTest::newRow("empty Name is added, then refused")
        << alpha << QStringList{"Name", "URL", "ShortCheck"} << QList<QStringList>{{"", "c.com", "me.com"}} << true
        << QStringList{"alpha|a.com/links||||me.com"}
        << QStringList{refused(1, "", NameBlank), summary(0, 0, {"Row 1, no Name: " + NameBlank})};
    // "Site" matches no field, so every row has an empty Name and is refused with its own box,
    // even though the first cell reads "alpha".
    QTest::newRow("no column for Name: every row refused, one message each")
        << alpha << QStringList{"Site", "URL", "ShortCheck"}
        << QList<QStringList>{{"alpha", "x.com", "me.com"}, {"beta", "y.com", "me.com"}} << true
        << QStringList{"alpha|a.com/links||||me.com"}
        << QStringList{refused(1, "", NameBlank), refused(2, "", NameBlank),
               summary(0, 0, failedLines({refused(1, "", NameBlank), refused(2, "", NameBlank)}))};
    // "ALPHA" does not update alpha; it is refused as a duplicate, so only an exact Name match
    // updates.
    QTest::newRow("Name differing only in case is a duplicate, skipped")
        << alpha << QStringList{"Name", "URL", "ShortCheck"} << QList<QStringList>{{"ALPHA", "z.com", "me.com"}} << true
        << QStringList{"alpha|a.com/links||||me.com"}
        << QStringList{refused(1, "ALPHA", Duplicate), summary(0, 0, failedLines({refused(1, "ALPHA", Duplicate)}))};
    // Trace: row 1 has an empty URL and is refused, row 2 adds b, row 3's "B" duplicates b and is
    // refused, and row 4 adds c. That gives summary(2, 0, …) with two failed lines.
    QTest::newRow("refused rows do not stop the rows after them")
        << QList<SiteRow>{} << QStringList{"Name", "URL", "ShortCheck"}
        << QList<QStringList>{{"a", "", "me.com"}, {"b", "b.com", "me.com"}, {"B", "c.com", "me.com"},
               {"c", "c.com", "me.com"}}
        << true << QStringList{"b|b.com||||me.com", "c|c.com||||me.com"}
        << QStringList{refused(1, "a", UrlBlank), refused(3, "B", Duplicate),
               summary(2, 0, failedLines({refused(1, "a", UrlBlank), refused(3, "B", Duplicate)}))};
    // Titles match captions regardless of case, and the order of the columns does not matter.
    QTest::newRow("captions matched ignoring case")
        << QList<SiteRow>{}
        << QStringList{"your link found at...", "CONTACT EMAIL", "company", "REQUIRED STRING", "name", "Contact NAME"}
        << QList<QStringList>{{"b.com", "jo@b.com", "B Ltd", "me.com", "beta", "Jo"}} << true
        << QStringList{"beta|b.com|Jo|jo@b.com|B Ltd|me.com"} << QStringList{};
    // Titles also match field names regardless of case.
    QTest::newRow("field names matched ignoring case")
        << QList<SiteRow>{} << QStringList{"url", "CONTACTEMAIL", "contactcompany", "shortcheck", "NAME", "contactname"}
        << QList<QStringList>{{"b.com", "jo@b.com", "B Ltd", "me.com", "beta", "Jo"}} << true
        << QStringList{"beta|b.com|Jo|jo@b.com|B Ltd|me.com"} << QStringList{};
    // Notes, Added and LongCheck are not among the six fields, so those cells are dropped; only
    // URL updates, and Added becomes Today through the pass.
    QTest::newRow("other columns ignored") << alpha << QStringList{"Notes", "Name", "Added", "LongCheck", "URL"}
                                           << QList<QStringList>{{"new notes", "alpha", "1/2/2003", "<b>", "a.com/new"}}
                                           << true << QStringList{"alpha|a.com/new||||me.com"} << QStringList{};
    // "Your Link Found At..." and "URL" both map to URL; the earlier column supplies the value.
    QTest::newRow("the first of two matching columns feeds the field")
        << QList<SiteRow>{} << QStringList{"Your Link Found At...", "URL", "Name", "ShortCheck"}
        << QList<QStringList>{{"first.com", "second.com", "beta", "me.com"}} << true
        << QStringList{"beta|first.com||||me.com"} << QStringList{};
    // Without titles, column i feeds field i of Six, and the seventh cell has no field.
    QTest::newRow("no title row: columns by position in the field list's order")
        << QList<SiteRow>{} << QStringList{}
        << QList<QStringList>{{"beta", "b.com", "Jo", "jo@b.com", "B Ltd", "me.com", "ignored"}} << false
        << QStringList{"beta|b.com|Jo|jo@b.com|B Ltd|me.com"} << QStringList{};
    // With two cells, the later fields come in empty and the empty ShortCheck refuses the row, so
    // the register stays empty.
    QTest::newRow("no title row, fewer columns than fields")
        << QList<SiteRow>{} << QStringList{} << QList<QStringList>{{"beta", "b.com"}} << false << QStringList{}
        << QStringList{refused(1, "beta", ShortBlank), summary(0, 0, failedLines({refused(1, "beta", ShortBlank)}))};
    QTest::newRow("prefixes stored by the run are removed by the pass")
        << QList<SiteRow>{} << QStringList{"Name", "URL", "ShortCheck"}
        << QList<QStringList>{{"beta", "http://www.Beta.com/Links", "WWW.me.com"}} << true
        << QStringList{"beta|Beta.com/Links||||me.com"} << QStringList{};
    // The 40-character name is stored as its first 32 characters, with no box.
    QTest::newRow("a value longer than its field is cut")
        << QList<SiteRow>{} << QStringList{"Name", "URL", "ShortCheck"}
        << QList<QStringList>{{QString(40, QLatin1Char('n')), "b.com", "me.com"}} << true
        << QStringList{QString(32, QLatin1Char('n')) + "|b.com||||me.com"} << QStringList{};
}

void TestImportCommand::rowsGoInThroughTheRecordRules()
{
    QFETCH(QList<SiteRow>, sites);
    QFETCH(QStringList, titles);
    QFETCH(QList<QStringList>, rows);
    QFETCH(bool, hasTitles);
    QFETCH(QStringList, after);
    QFETCH(QStringList, messages);

    WindowFixture fixture(sites);
    // One Ok for each expected box, so the responder's queue matches the boxes to be answered.
    for (int i = 0; i < messages.size(); ++i)
        fixture.responder.queue(Answer::Ok);
    const int result = ImportDriver::importRows(fixture, titles, rows, hasTitles);
    QCOMPARE(result, int(ImportWizard::Finished));
    QCOMPARE(stored(fixture.table()), after);
    QCOMPARE(prompts(fixture.responder), messages);
    // Notices must have a Warning caption and a plain Ok button; refusals must have an Error
    // caption and the offer to skip.
    for (const auto &prompt : fixture.responder.prompts()) {
        QCOMPARE(prompt.caption, isNotice(prompt.text) ? QStringLiteral("Warning") : QStringLiteral("Error"));
        // A refused row's box offers to pass over further messages of its kind.
        QCOMPARE(
            prompt.buttons, isNotice(prompt.text) ? MessageBoxes::Buttons::Ok : MessageBoxes::Buttons::OkOfferSkip);
    }
    // Every site was written by the pass, so all carry the day of the import.
    for (const QVariant &added : fixture.table()->fieldValues(SiteSchema::Added))
        QCOMPARE(added.toDate(), Today);
    // Fields the import never fills keep their values.
    const QList<SiteRow> kept = RegisterFiles::read(fixture.dir());
    // Only alpha is checked, since it is the one seeded site the cases share.
    for (const SiteRow &row : kept) {
        if (row.name == QLatin1String("alpha")) {
            QCOMPARE(row.notes, QStringLiteral("notes of alpha"));
            QCOMPARE(row.longCheck, QStringLiteral("<a href=\"http://www.mysite.com/\">My site</a>"));
        }
    }
}

// "name" matches Name regardless of case and "Site" matches nothing. The wizard records
// "Field=Title" in the order of Six, leaving unmatched fields as "Field=".
void TestImportCommand::mappingFilledInForTheWizard()
{
    WindowFixture fixture;
    // Its result is not checked; only the mapping matters here.
    ImportDriver::importRows(fixture, {"Site", "Your Link Found At...", "name", "Required String"}, {});
    QCOMPARE(fixture.mainWindow()->importWizard()->lastMapping(),
        (QStringList{"Name=name", "URL=Your Link Found At...",
            "ContactName=", "Contactemail=", "ContactCompany=", "ShortCheck=Required String"}));
}

// The pass over sites written straight into the register (as an earlier version or another
// program may have left them), with an import that brings no rows.
void TestImportCommand::passFillsDeletesAndNormalises_data()
{
    QTest::addColumn<QList<SiteRow>>("sites");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("warned");

    // Valid sites are rewritten with nothing changed and no warning.
    QTest::newRow("nothing to do") << QList<SiteRow>{site("a"),
        site("b")} << QStringList{"a|example.com/links.htm|mysite.com", "b|example.com/links.htm|mysite.com"}
                                   << false;
    // An empty URL becomes "*****" and brings the warning.
    QTest::newRow("empty URL filled") << QList<SiteRow>{site("a", "")} << QStringList{"a|*****|mysite.com"} << true;
    QTest::newRow("empty ShortCheck filled")
        << QList<SiteRow>{site("a", "a.com", "")} << QStringList{"a|a.com|*****"} << true;
    // Three sites with empty fields still produce a single warning.
    QTest::newRow("several empty fields, one warning")
        << QList<SiteRow>{site("a", "", ""), site("b", "", "x"), site("c", "c.com", "")}
        << QStringList{"a|*****|*****", "b|*****|x", "c|c.com|*****"} << true;
    QTest::newRow("empty Name deleted, the pass goes on")
        << QList<SiteRow>{site(""), site("b", "www.b.com"), site("c", "")}
        << QStringList{"b|b.com|mysite.com", "c|*****|mysite.com"} << true;
    QTest::newRow("only an empty Name") << QList<SiteRow>{site("", ""), site("b")}
                                        << QStringList{"b|example.com/links.htm|mysite.com"} << true;
    // Even when the only deletion empties the register, the expected warning is shown.
    QTest::newRow("every site without a name") << QList<SiteRow>{site("")} << QStringList{} << true;
    QTest::newRow("capital WWW. removed, rest unchanged") << QList<SiteRow>{site("a", "WWW.Example.COM/Links.htm")}
                                                          << QStringList{"a|Example.COM/Links.htm|mysite.com"} << false;
    QTest::newRow("http://www. then www. removed") << QList<SiteRow>{site("a", "a.com", "http://www.www.mysite.com")}
                                                   << QStringList{"a|a.com|mysite.com"} << false;
    QTest::newRow("www. removed once") << QList<SiteRow>{site("a", "www.www.a.com", "HTTP://mysite.com")}
                                       << QStringList{"a|www.a.com|mysite.com"} << false;
    // An https address is left whole.
    QTest::newRow("https kept") << QList<SiteRow>{site("a", "https://www.a.com")}
                                << QStringList{"a|https://www.a.com|mysite.com"} << false;
    // The URL becomes "*****" while the ShortCheck in the same site is still stripped to "me.com".
    QTest::newRow("filled text is not a prefix")
        << QList<SiteRow>{site("a", "", "http://www.me.com")} << QStringList{"a|*****|me.com"} << true;
}

void TestImportCommand::passFillsDeletesAndNormalises()
{
    QFETCH(QList<SiteRow>, sites);
    QFETCH(QStringList, after);
    QFETCH(bool, warned);

    WindowFixture fixture(sites);
    // Queues one Ok for the fill warning when the case expects one.
    if (warned)
        fixture.responder.queue(Answer::Ok);
    QCOMPARE(ImportDriver::importRows(fixture, {"Name"}, {}), int(ImportWizard::Finished));
    QCOMPARE(stored(fixture.table(), {SiteSchema::Name, SiteSchema::URL, SiteSchema::ShortCheck}), after);
    QCOMPARE(prompts(fixture.responder), warned ? QStringList{MissingFields} : QStringList{});
    if (warned)
        QCOMPARE(fixture.responder.prompts().first().caption, QStringLiteral("Warning"));
    for (const QVariant &added : fixture.table()->fieldValues(SiteSchema::Added))
        QCOMPARE(added.toDate(), Today);
    // The site list ends up showing the same names, in the same order, as the register.
    QCOMPARE(listTexts(fixture.mainWindow()->siteList()), stored(fixture.table(), {SiteSchema::Name}));
    QVERIFY(!fixture.mainWindow()->siteRegister()->importWriting());
}

void TestImportCommand::failedPostOfThePassStopsThere()
{
    // "b" holds nothing but a prefix: the pass empties it, and the rules refuse that.
    WindowFixture fixture({site("a", "a.com", ""), site("b", "http://"), site("c", "www.c.com")});
    // The only answer goes to the refusal; no fill warning follows because the pass stopped.
    fixture.responder.queue(Answer::Ok);
    QCOMPARE(ImportDriver::importRows(fixture, {"Name"}, {}), int(ImportWizard::Finished));

    QCOMPARE(prompts(fixture.responder), QStringList{UrlBlank});
    QVERIFY(!fixture.mainWindow()->siteRegister()->importWriting());
    Table *table = fixture.table();
    // The table is left in Edit on b, holding its stripped value unposted, and the editors show
    // the same record.
    QCOMPARE(table->state(), Table::State::Edit);
    QCOMPARE(table->text(SiteSchema::Name), QStringLiteral("b"));
    QCOMPARE(table->text(SiteSchema::URL), QString());
    QCOMPARE(table->date(SiteSchema::Added), LastMonth); // the pass does not fill a date that is there
    QCOMPARE(fixture.mainWindow()->nameEdit()->text(), QStringLiteral("b"));
    QCOMPARE(fixture.mainWindow()->urlEdit()->text(), QString());
    // "a" was written (its fill included, though no warning comes); "c" was never reached.
    QCOMPARE(stored(table, {SiteSchema::Name, SiteSchema::URL, SiteSchema::ShortCheck, SiteSchema::Added}),
        (QStringList{
            "a|a.com|*****|2024-03-15", "b|http://|mysite.com|2024-02-15", "c|www.c.com|mysite.com|2024-02-15"}));
}

void TestImportCommand::cancelInTheProgressWindowKeepsRowsAndRunsThePass()
{
    WindowFixture fixture({site("old", "www.old.com")});
    MainWindow *mainWindow = fixture.mainWindow();
    mainWindow->ensureImportWizard()->setReaderFactory(ImportDriver::rows({"Name", "URL", "ShortCheck"},
        {{"r1", "a.com", "me.com"}, {"r2", "b.com", "me.com"}, {"r3", "c.com", "me.com"}, {"r4", "d.com", "me.com"}},
        true, [mainWindow](RowsReader &reader) {
            reader.beforeRow(2, [mainWindow] {
                // The visibility check clicks Cancel only while the progress window is shown.
                if (auto *progress = mainWindow->findChild<ImportProgress *>(); progress && progress->isVisible())
                    progress->cancelButton()->click();
            });
        }));
    const int result = ImportDriver::clickImport(fixture,
        [](ImportWizard *wizard) { ImportDriver::finish(wizard, TransferFormat::XML, QStringLiteral("rows.xml")); });
    QCOMPARE(result, int(ImportWizard::Finished));
    QCOMPARE(stored(fixture.table(), {SiteSchema::Name, SiteSchema::URL, SiteSchema::Added}),
        (QStringList{"old|old.com|2024-03-15", "r1|a.com|2024-03-15", "r2|b.com|2024-03-15"}));
    // Processed counts only the two rows read before the cancel.
    QCOMPARE(mainWindow->importWizard()->lastCounts().processed, 2);
}

// A source that breaks during the run gives one Error box of the form "path: reason"; rows written
// before the break are kept, and the pass still rewrites old.
void TestImportCommand::sourceFailingMidRunKeepsRowsAndRunsThePass()
{
    WindowFixture fixture({site("old", "www.old.com")});
    MainWindow *mainWindow = fixture.mainWindow();
    // The file reads well while the wizard looks at it, and breaks during the run.
    mainWindow->ensureImportWizard()->setReaderFactory(ImportDriver::rows({"Name", "URL", "ShortCheck"},
        {{"r1", "a.com", "me.com"}, {"r2", "b.com", "me.com"}, {"r3", "c.com", "me.com"}}, true,
        [mainWindow](RowsReader &reader) {
            // The predicate limits the failure to reads made while the progress window is visible,
            // so the wizard's preview of the file succeeds.
            reader.failAfter(2, QStringLiteral("ends in the middle of a record"), [mainWindow] {
                auto *progress = mainWindow->findChild<ImportProgress *>();
                return progress && progress->isVisible();
            });
        }));
    // The one answer is for the read error.
    fixture.responder.queue(Answer::Ok);
    const int result = ImportDriver::clickImport(fixture, [](ImportWizard *wizard) {
        ImportDriver::finish(wizard, TransferFormat::XML, QStringLiteral("/data/rows.xml"));
    });
    QCOMPARE(result, int(ImportWizard::Finished));
    QCOMPARE(prompts(fixture.responder), QStringList{"/data/rows.xml: ends in the middle of a record"});
    QCOMPARE(stored(fixture.table(), {SiteSchema::Name, SiteSchema::URL, SiteSchema::Added}),
        (QStringList{"old|old.com|2024-03-15", "r1|a.com|2024-03-15", "r2|b.com|2024-03-15"}));
}

// importWriting must be true both while the wizard is open and before the first row is written,
// and false before and after the command.
void TestImportCommand::importingIsSetOnlyWhileTheCommandRuns()
{
    WindowFixture fixture;
    MainWindow *mainWindow = fixture.mainWindow();
    QList<bool> seen;
    mainWindow->ensureImportWizard()->setReaderFactory(
        ImportDriver::rows({"Name", "URL", "ShortCheck"}, {{"a", "a.com", "me.com"}}, true, [&](RowsReader &reader) {
            // Called before source row 0 is written.
            reader.beforeRow(0, [&] { seen << mainWindow->siteRegister()->importWriting(); });
        }));
    QVERIFY(!mainWindow->siteRegister()->importWriting());
    ImportDriver::clickImport(fixture, [&](ImportWizard *wizard) {
        seen << mainWindow->siteRegister()->importWriting();
        ImportDriver::finish(wizard, TransferFormat::XML, QStringLiteral("rows.xml"));
    });
    // A non-empty list shows both callbacks actually ran, so the next check is meaningful.
    QVERIFY(!seen.isEmpty());
    QVERIFY(!seen.contains(false));
    QVERIFY(!mainWindow->siteRegister()->importWriting());
}

// During the run the editors keep the selected record "m" while the table moves to each written
// row. After the pass they follow the table to "z", the last site in name order.
void TestImportCommand::editorsKeepTheirRecordDuringTheRun()
{
    WindowFixture fixture({site("m", "m.com"), site("z", "z.com")});
    MainWindow *mainWindow = fixture.mainWindow();
    // Row 0 of the name-ordered list is "m".
    clickListRow(mainWindow->siteList(), 0);
    QCOMPARE(mainWindow->nameEdit()->text(), QStringLiteral("m"));
    QStringList shownDuringRun;
    mainWindow->ensureImportWizard()->setReaderFactory(ImportDriver::rows({"Name", "URL", "ShortCheck"},
        {{"a", "a.com", "me.com"}, {"b", "b.com", "me.com"}}, true, [&](RowsReader &reader) {
            // Index 2 is past the two source rows; the expected "b" shows this fires once both are
            // written, while progress is still shown.
            reader.beforeRow(2, [&] {
                if (auto *progress = mainWindow->findChild<ImportProgress *>(); progress && progress->isVisible())
                    shownDuringRun << mainWindow->nameEdit()->text() << mainWindow->urlEdit()->text()
                                   << mainWindow->siteTable()->text(SiteSchema::Name);
            });
        }));
    ImportDriver::clickImport(fixture,
        [](ImportWizard *wizard) { ImportDriver::finish(wizard, TransferFormat::XML, QStringLiteral("rows.xml")); });
    // The table was on the last row written while the editors still showed "m".
    QCOMPARE(shownDuringRun, (QStringList{"m", "m.com", "b"}));
    // After the pass the editors follow the table again, on the last site written.
    QCOMPARE(mainWindow->siteTable()->text(SiteSchema::Name), QStringLiteral("z"));
    QCOMPARE(mainWindow->nameEdit()->text(), QStringLiteral("z"));
}

void TestImportCommand::listEndsAsARefillAfterTheLastWriteLeavesIt()
{
    WindowFixture fixture(
        {site("b", "b.com", "me.com", 2), site("D", "d.com", "me.com", 5), site("f", "f.com", "me.com", 3)});
    MainWindow *mainWindow = fixture.mainWindow();
    // Answers the duplicate box and the summary.
    fixture.responder.expectOk(2);
    ImportDriver::importRows(fixture, {"Name", "URL", "ShortCheck"},
        {{"a", "a.com", "me.com"}, {"c", "www.c.com", "me.com"}, {"D", "d2.com", "me.com"}, {"d", "x.com", "me.com"},
            {"e", "e.com", "me.com"}});
    QCOMPARE(prompts(fixture.responder),
        (QStringList{refused(4, "d", Duplicate), summary(3, 1, failedLines({refused(4, "d", Duplicate)}))}));

    ColumnListBox *list = mainWindow->siteList();
    // Snapshot of the list and window: texts, image indexes, current index, selection count, the
    // first selected row (or -1), the table's and editor's names, and whether three buttons are
    // enabled.
    auto state = [&] {
        QStringList images;
        for (int i = 0; i < list->count(); ++i)
            images << QString::number(list->imageValue(i));
        return QStringList{listTexts(list).join(','), images.join(','), QString::number(list->itemIndex()),
            QString::number(list->selectedCount()), QString::number(selectedRows(list).value(0, -1)),
            mainWindow->siteTable()->text(SiteSchema::Name), mainWindow->nameEdit()->text(),
            QString::number(mainWindow->runAllButton()->isEnabled()),
            QString::number(mainWindow->deleteAllButton()->isEnabled()),
            QString::number(mainWindow->importButton()->isEnabled())};
    };
    const QStringList afterImport = state();
    QCOMPARE(afterImport.first(), QStringLiteral("a,b,c,D,e,f"));
    QCOMPARE(afterImport.at(1), QStringLiteral("0,2,0,5,0,3"));

    // What the rules do after a write when no import is under way, for the last site written.
    const QString last = mainWindow->siteTable()->text(SiteSchema::Name);
    // Refilling the list, selecting the last written site and moving the table to it reproduce a
    // normal post; equal snapshots show the import ends in the same state.
    mainWindow->loadSiteList();
    const int row = list->indexOf(last);
    list->setItemIndex(row);
    list->setSelected(row, true);
    mainWindow->siteTable()->findKey(last);
    QCOMPARE(afterImport, state());
}

void TestImportCommand::listAfterAFailedPassShowsTheRegisterAsItStands()
{
    WindowFixture fixture({site("a", "a.com", "me.com", 4), site("b", "http://", "me.com", 1), site("c")});
    MainWindow *mainWindow = fixture.mainWindow();
    // The one answer is for b's refusal.
    fixture.responder.queue(Answer::Ok);
    ImportDriver::importRows(fixture, {"Name", "URL", "ShortCheck"}, {{"aa", "aa.com", "me.com"}});
    QCOMPARE(prompts(fixture.responder), QStringList{UrlBlank});
    ColumnListBox *list = mainWindow->siteList();
    QCOMPARE(listTexts(list), (QStringList{"a", "aa", "b", "c"}));
    QCOMPARE(list->imageValue(0), 4);
    QCOMPARE(list->imageValue(2), 1);
    // The last site written before the refusal is the one selected.
    QCOMPARE(selectedRows(list), QList<int>{1});
    QCOMPARE(list->itemIndex(), 1);
    QCOMPARE(mainWindow->siteTable()->state(), Table::State::Edit);
    QCOMPARE(mainWindow->siteTable()->text(SiteSchema::Name), QStringLiteral("b"));
    // The edit of "b" disabled the commands after the last write enabled them.
    QVERIFY(!mainWindow->runAllButton()->isEnabled());
    QVERIFY(!mainWindow->importButton()->isEnabled());
    QVERIFY(!mainWindow->deleteAllButton()->isEnabled());
}

// Trace: a updated, c added, "B" refused as a duplicate of b, d refused for an empty URL, and b
// updated. That gives processed 5, added 1, updated 2 and failed 2, with three boxes: two refusals
// and the summary.
void TestImportCommand::countsOfTheRun()
{
    WindowFixture fixture({site("a"), site("b")});
    fixture.responder.expectOk(3);
    ImportDriver::importRows(fixture, {"Name", "URL", "ShortCheck"},
        {{"a", "a2.com", "me.com"}, {"c", "c.com", "me.com"}, {"B", "x.com", "me.com"}, {"d", "", "me.com"},
            {"b", "b2.com", "me.com"}});
    const ImportCounts counts = fixture.mainWindow()->importWizard()->lastCounts();
    QCOMPARE(counts.processed, 5);
    QCOMPARE(counts.added, 1);
    QCOMPARE(counts.updated, 2);
    QCOMPARE(counts.failed, 2);
    QCOMPARE(prompts(fixture.responder),
        (QStringList{"Row 3, Name \"B\":\n" + Duplicate, "Row 4, Name \"d\":\n" + UrlBlank,
            "Import finished: 1 added, 2 updated, 2 failed.\n\nRows not imported:\n"
            "Row 3, Name \"B\": "
                + Duplicate + "\nRow 4, Name \"d\": " + UrlBlank}));
    // The summary is a notice, so it carries the Warning caption.
    QCOMPARE(fixture.responder.prompts().last().caption, QStringLiteral("Warning"));
}

// Choosing to skip on row 1's empty-URL box silences the later empty-URL refusals (rows 3, 5 and
// 6), but row 4's duplicate still gets a box. The summary lists all five refused rows, and r6,
// with both fields empty, is reported for its URL. Only r2 is added.
void TestImportCommand::refusalsOfAKindCanBePassedOver()
{
    WindowFixture fixture({site("a")});
    fixture.responder.queue(Answer::OkSkipFurther); // row 1: no more of these
    fixture.responder.queue(Answer::Ok); // row 4, another kind
    fixture.responder.queue(Answer::Ok); // the summary
    ImportDriver::importRows(fixture, {"Name", "URL", "ShortCheck"},
        {{"r1", "", "me.com"}, {"r2", "b.com", "me.com"}, {"r3", "", "me.com"}, {"A", "x.com", "me.com"},
            {"r5", "", "me.com"}, {"r6", "", ""}});
    QCOMPARE(prompts(fixture.responder),
        (QStringList{refused(1, "r1", UrlBlank), refused(4, "A", Duplicate),
            summary(1, 0,
                failedLines({refused(1, "r1", UrlBlank), refused(3, "r3", UrlBlank), refused(4, "A", Duplicate),
                    refused(5, "r5", UrlBlank), refused(6, "r6", UrlBlank)}))}));
    QCOMPARE(stored(fixture.table(), {SiteSchema::Name}), (QStringList{"a", "r2"}));
    // No answers are left over, so exactly three boxes were shown.
    QCOMPARE(fixture.responder.pending(), 0);
}

// 33 rows without a ShortCheck column are each refused. The skip on the first box leaves two
// boxes. The summary has 3 header lines (the counts, a blank line and "Rows not imported:"), 30
// row lines at positions 3 to 32, and one "... and 3 more." line: 34 lines in all.
void TestImportCommand::summaryListsThirtyRowsThenCounts()
{
    WindowFixture fixture;
    QList<QStringList> rows;
    for (int i = 1; i <= 33; ++i)
        rows << QStringList{QStringLiteral("s%1").arg(i), QStringLiteral("x.com")};
    fixture.responder.queue(Answer::OkSkipFurther);
    fixture.responder.queue(Answer::Ok);
    ImportDriver::importRows(fixture, {"Name", "URL"}, rows);
    QCOMPARE(prompts(fixture.responder).size(), 2);
    const QStringList lines = prompts(fixture.responder).last().split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("Import finished: 0 added, 0 updated, 33 failed."));
    QCOMPARE(lines.at(3), "Row 1, Name \"s1\": " + ShortBlank);
    QCOMPARE(lines.at(32), "Row 30, Name \"s30\": " + ShortBlank);
    QCOMPARE(lines.last(), QStringLiteral("... and 3 more."));
    QCOMPARE(lines.size(), 3 + 30 + 1);
}

void TestImportCommand::aRecordBeingEnteredIsSettledFirst()
{
    WindowFixture fixture({site("a")});
    MainWindow *mainWindow = fixture.mainWindow();
    mainWindow->siteTable()->insert();
    retype(mainWindow->nameEdit(), QStringLiteral("typed"));
    retype(mainWindow->urlEdit(), QStringLiteral("www.typed.com"));
    retype(mainWindow->minimumRequiredEdit(), QStringLiteral("me.com"));
    // Import... is still offered while a new record is entered; the record is written, as a post
    // outside an import writes it, before the wizard opens.
    QVERIFY(mainWindow->importButton()->isEnabled());
    QStringList whenTheWizardOpened;
    mainWindow->ensureImportWizard()->setReaderFactory(
        ImportDriver::rows({"Name", "URL", "ShortCheck"}, {{"b", "b.com", "me.com"}}));
    const int result = ImportDriver::clickImport(fixture, [&](ImportWizard *wizard) {
        whenTheWizardOpened = stored(fixture.table(), {SiteSchema::Name, SiteSchema::URL});
        // The state is stored as its int value so it fits in the compared string list.
        whenTheWizardOpened << QString::number(int(mainWindow->siteTable()->state()));
        ImportDriver::finish(wizard, TransferFormat::XML, QStringLiteral("rows.xml"));
    });
    QCOMPARE(result, int(ImportWizard::Finished));
    QCOMPARE(whenTheWizardOpened,
        (QStringList{"a|example.com/links.htm", "typed|typed.com", QString::number(int(Table::State::Browse))}));
    QCOMPARE(stored(fixture.table(), {SiteSchema::Name, SiteSchema::URL}),
        (QStringList{"a|example.com/links.htm", "b|b.com", "typed|typed.com"}));
}

void TestImportCommand::aRefusedRecordBeingEnteredKeepsTheWizardShut()
{
    WindowFixture fixture({site("a")});
    MainWindow *mainWindow = fixture.mainWindow();
    mainWindow->siteTable()->insert();
    retype(mainWindow->nameEdit(), QStringLiteral("typed"));
    retype(mainWindow->urlEdit(), QStringLiteral("http://"));
    retype(mainWindow->minimumRequiredEdit(), QStringLiteral("me.com"));
    mainWindow->ensureImportWizard()->setReaderFactory(
        ImportDriver::rows({"Name", "URL", "ShortCheck"}, {{"b", "b.com", "me.com"}}));
    fixture.responder.queue(Answer::Ok);
    const int result = ImportDriver::clickImport(fixture,
        [](ImportWizard *wizard) { ImportDriver::finish(wizard, TransferFormat::XML, QStringLiteral("rows.xml")); });
    QCOMPARE(result, 0); // the wizard never opened
    QCOMPARE(prompts(fixture.responder), QStringList{UrlBlank});
    // Outside an import the refusal box offers no skip.
    QCOMPARE(fixture.responder.prompts().first().buttons, MessageBoxes::Buttons::Ok);
    QCOMPARE(mainWindow->siteTable()->state(), Table::State::Insert);
    QCOMPARE(mainWindow->nameEdit()->text(), QStringLiteral("typed"));
    QCOMPARE(mainWindow->urlEdit()->text(), QStringLiteral("http://"));
    QVERIFY(!mainWindow->siteRegister()->importWriting());
    QCOMPARE(stored(fixture.table(), {SiteSchema::Name}), QStringList{"a"});
}

// A text export puts an apostrophe before values a spreadsheet would run as formulas; the import
// takes off exactly that one apostrophe, from any field it fills.
void TestImportCommand::formulaGuardComesOff_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("kept");
    QTest::newRow("plus") << "'+49 Partner"
                          << "+49 Partner";
    QTest::newRow("equals") << "'=SUM(A1)"
                            << "=SUM(A1)";
    QTest::newRow("minus") << "'-minus"
                           << "-minus";
    QTest::newRow("at") << "'@home"
                        << "@home";
    // The guard comes off only when the apostrophe is directly followed by +, =, - or @; here a
    // second apostrophe follows, so the value is kept.
    QTest::newRow("apostrophe before an apostrophe kept") << "''+two"
                                                          << "''+two";
    QTest::newRow("apostrophe before a letter kept") << "'quoted"
                                                     << "'quoted";
    QTest::newRow("apostrophe alone kept") << "'"
                                           << "'";
    QTest::newRow("not at the start") << "x'+y"
                                      << "x'+y";
    QTest::newRow("formula without guard kept") << "+49"
                                                << "+49";
    QTest::newRow("apostrophe before a space kept") << "' +1"
                                                    << "' +1";
}

// The same value goes into Name, Contact Name and Company to show that the guard rule applies to
// every field the import fills.
void TestImportCommand::formulaGuardComesOff()
{
    QFETCH(QString, value);
    QFETCH(QString, kept);
    WindowFixture fixture;
    QCOMPARE(ImportDriver::importRows(fixture, {"Name", "URL", "ShortCheck", "Contact Name", "Company"},
                 {{value, "x.com", "me.com", value, value}}),
        int(ImportWizard::Finished));
    QCOMPARE(stored(fixture.table(), {SiteSchema::Name, SiteSchema::ContactName, SiteSchema::ContactCompany}),
        QStringList{kept + "|" + kept + "|" + kept});
}

// The run finishes each row it writes and the pass the sites it did not: every stored page and
// Minimum Required loses its prefixes exactly once per import, as when the pass did it all.
void TestImportCommand::eachValueLosesItsPrefixesOnce_data()
{
    QTest::addColumn<QList<SiteRow>>("sites");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QStringList>("after"); // Name|URL|ShortCheck
    QTest::addColumn<int>("boxes");

    const QStringList nameUrlShort{"Name", "URL", "ShortCheck"};
    QTest::newRow("row brings www.www.") << QList<SiteRow>{} << nameUrlShort
                                         << QList<QStringList>{{"a", "www.www.a.com", "http://www.www.me.com"}}
                                         << QStringList{"a|www.a.com|me.com"} << 0;
    QTest::newRow("site updated without its page: the pass removes the prefix once")
        << QList<SiteRow>{site("x", "www.www.x.com", "www.www.me.com")} << QStringList{"Name", "Contact Name"}
        << QList<QStringList>{{"x", "Jo"}} << QStringList{"x|www.x.com|www.me.com"} << 0;
    // Only the second row's values survive, each stripped once.
    QTest::newRow("site updated twice: the last row's value, once")
        << QList<SiteRow>{} << nameUrlShort
        << QList<QStringList>{{"a", "http://www.www.first.com", "me.com"},
               {"a", "www.www.second.com", "www.www.me.com"}}
        << QStringList{"a|www.second.com|www.me.com"} << 0;
    // The URL from the row and the ShortCheck from the seeded site each lose exactly one prefix.
    QTest::newRow("site updated with its page only")
        << QList<SiteRow>{site("x", "x.com", "www.www.me.com")} << QStringList{"Name", "URL"}
        << QList<QStringList>{{"x", "www.www.y.com"}} << QStringList{"x|www.y.com|www.me.com"} << 0;
    // A site the rows never touch is still stripped once by the pass.
    QTest::newRow("untouched site") << QList<SiteRow>{site("u", "www.www.u.com", "me.com")} << nameUrlShort
                                    << QList<QStringList>{{"a", "a.com", "me.com"}}
                                    << QStringList{"a|a.com|me.com", "u|www.u.com|me.com"} << 0;
    QTest::newRow("a row whose page is nothing but a prefix is refused")
        << QList<SiteRow>{} << nameUrlShort
        << QList<QStringList>{{"a", "http://www.", "me.com"}, {"b", "b.com", "me.com"}} << QStringList{"b|b.com|me.com"}
        << 2;
}

void TestImportCommand::eachValueLosesItsPrefixesOnce()
{
    QFETCH(QList<SiteRow>, sites);
    QFETCH(QStringList, titles);
    QFETCH(QList<QStringList>, rows);
    QFETCH(QStringList, after);
    QFETCH(int, boxes);
    WindowFixture fixture(sites);
    // Queues one Ok for each box the case expects.
    fixture.responder.expectOk(boxes);
    QCOMPARE(ImportDriver::importRows(fixture, titles, rows), int(ImportWizard::Finished));
    QCOMPARE(stored(fixture.table(), {SiteSchema::Name, SiteSchema::URL, SiteSchema::ShortCheck}), after);
    // Only the first box is checked: the refusal of row 1.
    if (boxes > 0)
        QCOMPARE(prompts(fixture.responder).first(), refused(1, "a", UrlBlank));
    for (const QVariant &added : fixture.table()->fieldValues(SiteSchema::Added))
        QCOMPARE(added.toDate(), Today);
}

// Generates the test executable's main function, which runs every slot of the class.
PELLWICK_TEST_MAIN(TestImportCommand)
#include "tst_importcommand.moc"
