/*
 * Tests how the import wizard decides which source column fills which of the six site fields,
 * driven through the main window's Import command. Each test builds a WindowFixture, feeds the
 * wizard a file or rows from ImportDriver, walks its pages, works the mapping page's per-field
 * drop-downs as a user would, and then compares the register table, the wizard's last counts,
 * mapping and result, and the message texts the fixture's responder collected. The drop-downs and
 * sample labels are found by object name, "column_" or "sample_" followed by the field name.
 * withWizard closes any wizard a test leaves open, so the command's Execute always returns. init
 * pins the clock to Today before each test and cleanup clears it afterwards.
 */
#include "app/MainWindow.h"
#include "app/transfer/ImportMappingPage.h"
#include "app/transfer/ImportWizard.h"
#include "app/transfer/ImportWizardPages.h"
#include "core/register/SiteSchema.h"
#include "core/transfer/ImportRun.h"
#include "formats/SourceReader.h"
#include "harness/TestMain.h"
#include "platform/Clock.h"
#include "support/ExportDriver.h"
#include "support/ImportDriver.h"
#include "support/TableWalk.h"
#include "support/WindowFixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

// Which source column fills which field: the page that lets the user choose when the titles do
// not tell, the titles the wizard names on its first page, and the names that dBase and Paradox
// tables cut.
//
// The link-tool files under tests/data/transfer carry the titles and encodings of two kinds of
// export that webmasters have at hand: "backlinks-linktool-utf16.csv", a backlinks report in
// UTF-16 LE with a byte-order mark, tab-separated, every value quoted, titled "Referring page
// title", "Referring page URL", ..., "Target URL", "Anchor", ..., "First seen", "Last seen";
// and "top-linking-sites.csv", a "top linking sites" list in UTF-8 with a byte-order mark,
// comma-separated, titled "Linking site", "Incoming links", "Linking pages". No title of either
// is a field's name or caption.

using Answer = MessageBoxes::Answer;
using Choose = std::function<void(ImportMappingPage *)>;

namespace {

// A failed QVERIFY or QCOMPARE here marks the test failed but returns only from this helper, so
// the caller goes on with a file that may be missing or short.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Set as the clock's today by init before every test and cleared by cleanup, so each test sees the
// same date.
const QDate Today(2024, 3, 15);

const QStringList Six{SiteSchema::Name, SiteSchema::URL, SiteSchema::ContactName, SiteSchema::Contactemail,
    SiteSchema::ContactCompany, SiteSchema::ShortCheck};

// Resolves a file under "transfer/" in the test data folder that PELLWICK_TEST_DATA names as a
// string literal.
QString data(const QString &name)
{
    return QDir(QStringLiteral(PELLWICK_TEST_DATA)).filePath(QStringLiteral("transfer/") + name);
}

// The tests compare the result with lines whose values are joined by '|', one line per stored
// site; an unfilled field shows as nothing between two bars.
QStringList stored(Table *table, const QStringList &fields = Six)
{
    return joinedRows(table, fields);
}

// Every site made here has "mysite.com" as ShortCheck, the same value the link-tool rows take from
// the saved default, so the expected lines for "Alpha" and for the imported sites end alike.
SiteRow site(const QString &name, const QString &url)
{
    SiteRow row;
    row.name = name;
    row.url = url;
    row.shortCheck = QStringLiteral("mysite.com");
    row.added = QDate(2024, 1, 2);
    return row;
}

// findChild gives null when the page has no drop-down for `field`; choose checks for that,
// chosenTexts does not.
QComboBox *boxOf(ImportMappingPage *page, const QString &field)
{
    return page->findChild<QComboBox *>(QStringLiteral("column_") + field);
}

QLabel *sampleOf(ImportMappingPage *page, const QString &field)
{
    return page->findChild<QLabel *>(QStringLiteral("sample_") + field);
}

// Chooses the column titled `title` for `field` the way a user does: in the drop-down.
void choose(ImportMappingPage *page, const QString &field, const QString &title)
{
    // The box is looked up on every call, so a test can pass any of the six field names.
    QComboBox *box = boxOf(page, field);
    QVERIFY(box);
    // findText matches the whole text exactly, so a title must be given as the drop-down shows it,
    // e.g. "(default: mysite.com)" through defaultText rather than "mysite.com".
    const int index = box->findText(title);
    QVERIFY2(index >= 0, qPrintable(title));
    // Setting the index emits the box's change signal as a user's pick would; the tests below then
    // see the page's samples and status follow the choice.
    box->setCurrentIndex(index);
}

// Each entry is the chosen title or "(none)" for a field no column fills.
QStringList chosenTexts(ImportMappingPage *page)
{
    QStringList texts;
    for (const QString &field : Six)
        texts << boxOf(page, field)->currentText();
    return texts;
}

// The wizard opened by Import..., worked by `drive` and then cancelled unless `drive` closed it
// (also when a check in `drive` failed). What the command's Execute gave.
int withWizard(WindowFixture &fixture, const std::function<void(ImportWizard *)> &drive)
{
    // `drive` runs inside the callback that clickImport gives the open wizard. After it, a wizard
    // that is still visible is rejected, so the modal wizard ends and clickImport can return the
    // command's result.
    return ImportDriver::clickImport(fixture, [&](ImportWizard *wizard) {
        drive(wizard);
        if (wizard->isVisible())
            wizard->reject();
    });
}

// Goes on from the mapping page to the last page and finishes there.
void finishFromHere(ImportWizard *wizard)
{
    // goTo may stop on an earlier page when a page will not let the wizard go on; Finish is
    // clicked only when the mode page was really reached.
    ImportDriver::goTo(wizard, ImportWizard::ModePage);
    if (wizard->currentId() == ImportWizard::ModePage)
        wizard->button(QWizard::FinishButton)->click();
    // Rejecting a wizard that stayed open after Finish, or never got to Finish, lets withWizard
    // return instead of waiting on the modal wizard.
    if (wizard->isVisible())
        wizard->reject();
}

} // namespace

// QTest runs the slots in the order declared and calls init and cleanup around every test function
// and every data row.
class TestImportMapping : public QObject
{
    Q_OBJECT

private slots:
    void init() { Clock::setTodayForTesting(Today); }
    void cleanup() { Clock::setTodayForTesting(QDate()); }

    void linkToolFilesComeIn_data();
    void linkToolFilesComeIn();
    void pageComesOnlyWhenTitlesDoNotTell_data();
    void pageComesOnlyWhenTitlesDoNotTell();
    void choicesStartFromTheTitlesAndAreUsed();
    void withNothingForNameThePageWarnsAndRowsAreRefusedAsBefore();
    void hostName_data();
    void hostName();
    void sourcePageNamesTheTitlesItMatches();
    void tableRoundTripKeepsTheSixFields_data();
    void tableRoundTripKeepsTheSixFields();
    void pictures();
};

// One row per link-tool file: the delimiter chosen on the text page, the titles the mapping page
// must offer, the choices to make, the Name sample expected after them, the stored
// Name|URL|ShortCheck lines and the counts the import reports.
void TestImportMapping::linkToolFilesComeIn_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<Choose>("chooseColumns");
    QTest::addColumn<QString>("nameSample");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("updated");

    // The partner's page is the referring page; the site is named after its host. Two pages of
    // one site make one site, written by the later row. The pass takes "http://" off a stored
    // address, as it does for every site.
    QTest::newRow("backlinks, UTF-16, tabs: Name from the address's host")
        << "backlinks-linktool-utf16.csv"
        << "Tab"
        << QStringList{"Referring page title", "Referring page URL", "Language", "Domain rating", "Referring domains",
               "External links", "Page traffic", "Target URL", "Anchor", "Type", "Nofollow", "First seen", "Last seen",
               "Lost"}
        << Choose([](ImportMappingPage *page) {
               // The host-name choice needs an address to work from, so it is disabled until URL
               // has a column.
               QVERIFY(!page->nameFromHost->isEnabled()); // nothing fills URL yet
               choose(page, SiteSchema::URL, QStringLiteral("Referring page URL"));
               QVERIFY(page->nameFromHost->isEnabled());
               page->nameFromHost->click();
               // Once Name is taken from the host, Name's own drop-down is disabled, so no column
               // can also be chosen for it.
               QVERIFY(!boxOf(page, SiteSchema::Name)->isEnabled());
               choose(page, SiteSchema::ShortCheck, ImportMappingPage::defaultText(QStringLiteral("mysite.com")));
           })
        << "e.g. partner-one.example"
        << QStringList{"Alpha|alpha.example/links.htm|mysite.com",
               "blog.cafe-zurich.example|blog.cafe-zurich.example/2023/11/friends|mysite.com",
               "partner-one.example|https://partner-one.example/partners/|mysite.com",
               "third-site.example|https://www.Third-Site.example/links?page=2|mysite.com"}
        << 3 << 1;
    // One column may feed two fields: here "Linking site" fills both Name and URL. The fixture's
    // Alpha stays as it was, so the four other stored lines are the 4 added and none is updated.
    QTest::newRow("top linking sites, UTF-8, commas: one column for Name and URL")
        << "top-linking-sites.csv"
        << "Comma" << QStringList{"Linking site", "Incoming links", "Linking pages"}
        << Choose([](ImportMappingPage *page) {
               choose(page, SiteSchema::Name, QStringLiteral("Linking site"));
               choose(page, SiteSchema::URL, QStringLiteral("Linking site"));
               choose(page, SiteSchema::ShortCheck, ImportMappingPage::defaultText(QStringLiteral("mysite.com")));
           })
        << "e.g. partner-one.example"
        << QStringList{"Alpha|alpha.example/links.htm|mysite.com",
               "blog.cafe-zurich.example|blog.cafe-zurich.example|mysite.com",
               "forum.fourth.example|forum.fourth.example|mysite.com",
               "partner-one.example|partner-one.example|mysite.com", "third-site.example|third-site.example|mysite.com"}
        << 4 << 0;
}

// Drives a real file through the text page and the mapping page, then checks the stored sites,
// that no message box came, and the counts.
void TestImportMapping::linkToolFilesComeIn()
{
    QFETCH(QString, file);
    QFETCH(QString, delimiter);
    QFETCH(QStringList, titles);
    QFETCH(Choose, chooseColumns);
    QFETCH(QString, nameSample);
    QFETCH(QStringList, expected);
    QFETCH(int, added);
    QFETCH(int, updated);

    // Alpha is in the register before the import; its line in `expected` shows that neither file's
    // rows touch it.
    WindowFixture fixture({site(QStringLiteral("Alpha"), QStringLiteral("alpha.example/links.htm"))});
    // The Minimum Required that Set Defaults saved: what must stand on every partner page.
    writeFile(fixture.filePath(QStringLiteral("short.txt")), "mysite.com\r\n");
    bool shown = false;
    const int result = withWizard(fixture, [&](ImportWizard *wizard) {
        wizard->setFormat(TransferFormat::Text);
        wizard->sourcePage()->fileName->setText(data(file));
        ImportDriver::goTo(wizard, ImportWizard::TextPage);
        QComboBox *delimiters = wizard->textPage()->delimiter;
        delimiters->setCurrentIndex(delimiters->findText(delimiter));
        // No title tells which column holds the names: the page comes by itself.
        ImportDriver::goTo(wizard, ImportWizard::MappingPage);
        // When the mapping page does not come by itself, the wizard is closed and `shown` stays
        // false, which fails the check after withWizard.
        shown = wizard->currentId() == ImportWizard::MappingPage;
        if (!shown) {
            wizard->reject();
            return;
        }
        ImportMappingPage *page = wizard->mappingPage();
        QComboBox *nameBox = boxOf(page, SiteSchema::Name);
        QStringList offered;
        for (int i = 0; i < nameBox->count(); ++i)
            offered << nameBox->itemText(i);
        // The offer is "(none)" first, then every title in the file's column order.
        QCOMPARE(offered, QStringList{ImportMappingPage::noColumnText()} + titles);
        // The default entry comes right after "(none)" and the titles: with the 14 titles of the
        // backlinks file that is index 15.
        QCOMPARE(boxOf(page, SiteSchema::ShortCheck)->itemText(int(titles.size()) + 1),
            QStringLiteral("(default: mysite.com)"));
        // No title matches a field, so all six start at "(none)".
        QCOMPARE(chosenTexts(page), QStringList(6, ImportMappingPage::noColumnText()));
        // The status warns while Name is unfilled and hides once the choices are made, as checked
        // below.
        QVERIFY(page->status->isVisibleTo(page));
        chooseColumns(page);
        QCOMPARE(sampleOf(page, SiteSchema::Name)->text(), nameSample);
        QCOMPARE(sampleOf(page, SiteSchema::ShortCheck)->text(), QStringLiteral("e.g. mysite.com"));
        QVERIFY(!page->status->isVisibleTo(page));
        finishFromHere(wizard);
    });
    QVERIFY(shown);
    // Besides a finished result, no message box may appear and no row may fail.
    QCOMPARE(result, int(ImportWizard::Finished));
    QCOMPARE(stored(fixture.table(), {SiteSchema::Name, SiteSchema::URL, SiteSchema::ShortCheck}), expected);
    QCOMPARE(fixture.responder.texts(), QStringList{});
    QCOMPARE(fixture.mainWindow()->importWizard()->lastCounts().added, added);
    QCOMPARE(fixture.mainWindow()->importWizard()->lastCounts().updated, updated);
    QCOMPARE(fixture.mainWindow()->importWizard()->lastCounts().failed, 0);
}

// `asked` is the preview page's "choose columns" box and `shown` whether the mapping page must
// come. The page comes when no title feeds Name or when the user asks; with no title row the
// columns are taken by position and the page does not come by itself.
void TestImportMapping::pageComesOnlyWhenTitlesDoNotTell_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<bool>("hasTitles");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("shown");
    QTest::newRow("every field matched") << QStringList{"Name", "URL", "Contact Name", "Contact Email", "Company",
        "ShortCheck"} << true << false << false;
    // Lower-case "name" still feeds Name, since titles are matched with letter case ignored, so
    // Name is fed and the page is not needed.
    QTest::newRow("Name matched, the rest not") << QStringList{"name", "Page", "Mail"} << true << false << false;
    QTest::newRow("no title feeds Name") << QStringList{"Site", "URL", "Required String"} << true << false << true;
    QTest::newRow("no title row: by position") << QStringList{} << false << false << false;
    QTest::newRow("asked for, every field matched") << QStringList{"Name", "URL"} << true << true << true;
    QTest::newRow("asked for, no title row") << QStringList{} << false << true << true;
}

void TestImportMapping::pageComesOnlyWhenTitlesDoNotTell()
{
    QFETCH(QStringList, titles);
    QFETCH(bool, hasTitles);
    QFETCH(bool, asked);
    QFETCH(bool, shown);
    WindowFixture fixture;
    // With titles, the row is cut to as many values as there are titles; without a title row all
    // six values come in by position.
    const QStringList row{"alpha", "alpha.example", "x", "y", "z", "me.com"};
    fixture.mainWindow()->ensureImportWizard()->setReaderFactory(
        ImportDriver::rows(hasTitles ? titles : QStringList{}, {row.mid(0, hasTitles ? titles.size() : 6)}, hasTitles));
    // Starts as the opposite of the expected answer, so a drive that stops before setting it makes
    // the final compare fail.
    bool visited = !shown;
    withWizard(fixture, [&](ImportWizard *wizard) {
        wizard->setFormat(TransferFormat::XML);
        wizard->sourcePage()->fileName->setText(QStringLiteral("rows.xml"));
        ImportDriver::goTo(wizard, ImportWizard::PreviewPage);
        wizard->previewPage()->chooseColumns->setChecked(asked);
        ImportDriver::goTo(wizard, ImportWizard::ModePage);
        QCOMPARE(wizard->currentId(), int(ImportWizard::ModePage));
        // visitedIds shows whether the wizard went through the mapping page on its way to the mode
        // page.
        visited = wizard->visitedIds().contains(ImportWizard::MappingPage);
        wizard->reject();
    });
    QCOMPARE(visited, shown);
}

// "Name" and "Contact Email" match fields by title; "Page", "Mail", "Firm" and "Check" match none
// and must be chosen by hand.
void TestImportMapping::choicesStartFromTheTitlesAndAreUsed()
{
    WindowFixture fixture;
    ImportWizard *wizard = fixture.mainWindow()->ensureImportWizard();
    const QStringList titles{"Contact Email", "Name", "Page", "Mail", "Firm", "Check"};
    wizard->setReaderFactory(ImportDriver::rows(
        titles, {{"old@a.example", "alpha", "a.example/links", "jo@a.example", "A Ltd", "me.example"}}));

    // Ticking "choose columns" makes the mapping page come even though a title feeds Name.
    const auto toMapping = [](ImportWizard *shown) {
        shown->setFormat(TransferFormat::XML);
        shown->sourcePage()->fileName->setText(QStringLiteral("rows.xml"));
        ImportDriver::goTo(shown, ImportWizard::PreviewPage);
        shown->previewPage()->chooseColumns->setChecked(true);
        ImportDriver::goTo(shown, ImportWizard::MappingPage);
        return shown->currentId() == ImportWizard::MappingPage;
    };
    withWizard(fixture, [&](ImportWizard *shown) {
        QVERIFY(toMapping(shown));
        ImportMappingPage *page = shown->mappingPage();
        // Prefilled as the titles alone would map them.
        QCOMPARE(chosenTexts(page), (QStringList{"Name", "(none)", "(none)", "Contact Email", "(none)", "(none)"}));
        // The sample shows the first row's value for the chosen column, with "e.g. " in front.
        QCOMPARE(sampleOf(page, SiteSchema::Contactemail)->text(), QStringLiteral("e.g. old@a.example"));
        choose(page, SiteSchema::URL, QStringLiteral("Page"));
        choose(page, SiteSchema::Contactemail, QStringLiteral("Mail"));
        choose(page, SiteSchema::ContactCompany, QStringLiteral("Firm"));
        // Nothing fills Minimum Required yet: a new site would be refused, and no default was saved.
        QVERIFY(page->status->isVisibleTo(page));
        // No saved default exists in this fixture, so the status names the missing ShortCheck and
        // points to Set Defaults....
        QVERIFY(page->status->text().startsWith(QStringLiteral("Nothing fills ShortCheck, so a row for a new site")));
        QVERIFY(page->status->text().contains(QStringLiteral("Set Defaults...")));
        // -1 confirms that ShortCheck's drop-down offers no default entry when none was saved.
        QCOMPARE(boxOf(page, SiteSchema::ShortCheck)->findText(QStringLiteral("(default:"), Qt::MatchStartsWith), -1);
        choose(page, SiteSchema::ShortCheck, QStringLiteral("Check"));
        QVERIFY(!page->status->isVisibleTo(page));
        finishFromHere(shown);
    });
    QCOMPARE(wizard->lastResult(), int(ImportWizard::Finished));
    // Each entry reads field=title; ContactName was left at "(none)", so nothing follows its '='.
    QCOMPARE(wizard->lastMapping(),
        (QStringList{
            "Name=Name", "URL=Page", "ContactName=", "Contactemail=Mail", "ContactCompany=Firm", "ShortCheck=Check"}));
    QCOMPARE(stored(fixture.table()), QStringList{"alpha|a.example/links||jo@a.example|A Ltd|me.example"});
    QCOMPARE(fixture.responder.texts(), QStringList{});

    // The next import of a source with the same columns starts from the choices made; one with
    // other columns starts again from its titles.
    withWizard(fixture, [&](ImportWizard *shown) {
        QVERIFY(toMapping(shown));
        QCOMPARE(chosenTexts(shown->mappingPage()), (QStringList{"Name", "Page", "(none)", "Mail", "Firm", "Check"}));
        shown->reject();
    });
    // Other titles: only "Name" matches by title, and "Mail" is not a field's title, so
    // Contactemail starts at "(none)" again.
    wizard->setReaderFactory(ImportDriver::rows({"Name", "Mail"}, {{"alpha", "jo@a.example"}}));
    withWizard(fixture, [&](ImportWizard *shown) {
        QVERIFY(toMapping(shown));
        QCOMPARE(
            chosenTexts(shown->mappingPage()), (QStringList{"Name", "(none)", "(none)", "(none)", "(none)", "(none)"}));
        shown->reject();
    });
}

// No title feeds Name, so the page comes by itself with a warning; finishing anyway makes each row
// fail as an import without the page would.
void TestImportMapping::withNothingForNameThePageWarnsAndRowsAreRefusedAsBefore()
{
    WindowFixture fixture;
    fixture.mainWindow()->ensureImportWizard()->setReaderFactory(ImportDriver::rows(
        {"Site", "URL", "ShortCheck"}, {{"alpha", "a.example", "me.com"}, {"beta", "b.example", "me.com"}}));
    // Three message boxes are answered OK: one for each refused row and the closing summary.
    fixture.responder.expectOk(3);
    bool warned = false;
    withWizard(fixture, [&](ImportWizard *wizard) {
        wizard->setFormat(TransferFormat::XML);
        wizard->sourcePage()->fileName->setText(QStringLiteral("rows.xml"));
        ImportDriver::goTo(wizard, ImportWizard::MappingPage);
        ImportMappingPage *page = wizard->mappingPage();
        warned = wizard->currentId() == ImportWizard::MappingPage && page->status->isVisibleTo(page)
            && page->status->text().startsWith(QStringLiteral("Nothing fills Name"));
        // URL and ShortCheck are filled by their matching titles; "Site" is not taken for Name.
        QCOMPARE(chosenTexts(page), (QStringList{"(none)", "URL", "(none)", "(none)", "(none)", "ShortCheck"}));
        // The address's host stays the user's choice, never made for them.
        QVERIFY(page->nameFromHost->isEnabled());
        QVERIFY(!page->nameFromHost->isChecked());
        finishFromHere(wizard);
    });
    QVERIFY(warned);
    const QStringList texts = fixture.responder.texts();
    QCOMPARE(texts.size(), 3);
    // Rows are numbered from 1 in these messages.
    QCOMPARE(texts.at(0), QStringLiteral("Row 1, no Name:\nSite Name cannot be blank."));
    QCOMPARE(texts.at(1), QStringLiteral("Row 2, no Name:\nSite Name cannot be blank."));
    QVERIFY2(texts.at(2).startsWith(QStringLiteral("Import finished: 0 added, 0 updated, 2 failed.")),
        qPrintable(texts.at(2)));
    // Both rows were refused, so nothing was stored.
    QVERIFY(stored(fixture.table()).isEmpty());
}

void TestImportMapping::hostName_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");
    QTest::newRow("https with www") << "https://www.partner.example/links.html"
                                    << "partner.example";
    QTest::newRow("capitals") << "HTTP://WWW.Partner.Example/Links"
                              << "partner.example";
    QTest::newRow("no scheme") << "partner.example/links.htm"
                               << "partner.example";
    QTest::newRow("www without scheme") << "www.partner.example"
                                        << "partner.example";
    QTest::newRow("sub-domain, port, query") << "https://blog.partner.example:8080/a?b=c#d"
                                             << "blog.partner.example";
    QTest::newRow("one www only") << "http://www.www.partner.example/"
                                  << "www.partner.example";
    QTest::newRow("www inside a word stays") << "http://wwwpartner.example/"
                                             << "wwwpartner.example";
    QTest::newRow("spaces around") << "  https://partner.example/  "
                                   << "partner.example";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("no address") << "not an address"
                                << "";
}

// hostName is called directly, with no wizard, on each address of the data rows.
void TestImportMapping::hostName()
{
    QFETCH(QString, address);
    QFETCH(QString, host);
    QCOMPARE(ImportMapping::hostName(address), host);
}

// The source page lists, per field, the titles it matches, the caption first and the field name
// second where they differ.
void TestImportMapping::sourcePageNamesTheTitlesItMatches()
{
    WindowFixture fixture;
    QString shown;
    withWizard(fixture, [&](ImportWizard *wizard) {
        auto *titles = wizard->sourcePage()->findChild<QLabel *>(QStringLiteral("expectedTitles"));
        QVERIFY(titles);
        QVERIFY(titles->isVisible());
        shown = titles->text();
        wizard->reject();
    });
    // The captions are the ones the command set before the wizard opened.
    QCOMPARE(shown,
        QStringLiteral("Columns are matched by their titles (letter case ignored): Name; Your Link Found At... "
                       "or URL; Contact Name or ContactName; Contact Email or Contactemail; Company or "
                       "ContactCompany; Required String or ShortCheck. Other columns can be chosen after "
                       "the preview."));
}

// dBase field names are cut to ten characters ("ContactNam"), Paradox keeps them whole; the
// expected names are the same before and after an import.
void TestImportMapping::tableRoundTripKeepsTheSixFields_data()
{
    QTest::addColumn<int>("formatNumber");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("afterImport");
    QTest::addColumn<QStringList>("names");
    // The field names the writers give the six, before an import set the captions and after.
    QTest::newRow("dBase, titles the field names")
        << int(TransferFormat::DBase) << "dbf" << false
        << QStringList{"Name", "URL", "ContactNam", "Contactema", "ContactCom", "ShortCheck"};
    // After an import the other exports title their columns with the captions; tables keep the
    // field names, which a table of another program can hold.
    QTest::newRow("dBase, after an import")
        << int(TransferFormat::DBase) << "dbf" << true
        << QStringList{"Name", "URL", "ContactNam", "Contactema", "ContactCom", "ShortCheck"};
    QTest::newRow("Paradox, titles the field names")
        << int(TransferFormat::Paradox) << "db" << false
        << QStringList{"Name", "URL", "ContactName", "Contactemail", "ContactCompany", "ShortCheck"};
    QTest::newRow("Paradox, after an import")
        << int(TransferFormat::Paradox) << "db" << true
        << QStringList{"Name", "URL", "ContactName", "Contactemail", "ContactCompany", "ShortCheck"};
}

void TestImportMapping::tableRoundTripKeepsTheSixFields()
{
    QFETCH(int, formatNumber);
    QFETCH(QString, extension);
    QFETCH(bool, afterImport);
    QFETCH(QStringList, names);
    // The data rows hold the format as an int; this turns it back into TransferFormat.
    const auto format = TransferFormat(formatNumber);

    QTemporaryDir files;
    const QString file = files.filePath(QStringLiteral("sites.") + extension);
    QStringList written;
    {
        // One site has accented letters, so the round trip also carries text outside ASCII through
        // the table format.
        WindowFixture source({site(QStringLiteral("Alpha"), QStringLiteral("alpha.example/links.htm")),
            site(QString::fromUtf8("Café Zürich"), QStringLiteral("cafe.example/friends"))});
        Table *table = source.table();
        const QList<QStringList> contacts{{"Alpha", "Ann Smith", "ann@alpha.example", "Alpha Ltd"},
            {QString::fromUtf8("Café Zürich"), QString::fromUtf8("Jürgen Müller"), "juergen@cafe.example",
                QString::fromUtf8("Müller & Söhne")}};
        for (const QStringList &contact : contacts) {
            // findKey moves the table to the site with that name; edit, setText and post then
            // write the three contact fields to it.
            QVERIFY(table->findKey(contact.at(0)));
            table->edit();
            table->setText(SiteSchema::ContactName, contact.at(1));
            table->setText(SiteSchema::Contactemail, contact.at(2));
            table->setText(SiteSchema::ContactCompany, contact.at(3));
            table->post();
        }
        written = stored(table);
        QCOMPARE(written.size(), 2);
        // The last four fields of the first stored line show the contact values were posted and
        // ShortCheck kept "mysite.com".
        QVERIFY(written.first().endsWith(QStringLiteral("|Ann Smith|ann@alpha.example|Alpha Ltd|mysite.com")));
        // Opening and cancelling the wizard is enough to set the captions the export then meets.
        if (afterImport) // the command gives the six their captions, even when the wizard is cancelled
            withWizard(source, [](ImportWizard *wizard) { wizard->reject(); });
        ExportDriver::exportThroughCommand(source.mainWindow(), format, file);
        QCOMPARE(source.responder.texts(), QStringList{});
    }
    QVERIFY(QFileInfo::exists(file));
    {
        // The exported file is opened with the reader the import would use, to see the titles it
        // will match.
        const auto reader = makeSourceReader(format, file);
        SourceOptions options;
        options.fileName = file;
        QVERIFY(reader->open(options));
        const QStringList titles = reader->columnTitles();
        for (const QString &name : names)
            QVERIFY2(
                titles.contains(name), qPrintable(name + QStringLiteral(" not in ") + titles.join(QLatin1Char(','))));
    }

    WindowFixture target;
    // A fresh register imports the file and must hold exactly the lines written before the export.
    QCOMPARE(ImportDriver::importFile(target, format, file), int(ImportWizard::Finished));
    QCOMPARE(target.responder.texts(), QStringList{});
    QCOMPARE(stored(target.table()), written);
    const QStringList mapping = target.mainWindow()->importWizard()->lastMapping();
    // Six entries, none ending in '=', means every field was matched by its title without the
    // mapping page, the cut dBase names included.
    QCOMPARE(mapping.size(), 6);
    for (const QString &entry : mapping)
        QVERIFY2(!entry.endsWith(QLatin1Char('=')), qPrintable(entry));
}

// Pictures of the pages this program adds, for a person to look at. They go to the folder named
// by PELLWICK_PICTURES, else to a folder under the system's temporary folder.
void TestImportMapping::pictures()
{
    // The folder is created if missing; the test fails if it cannot be.
    QString folder = qEnvironmentVariable("PELLWICK_PICTURES");
    if (folder.isEmpty())
        folder = QDir::temp().filePath(QStringLiteral("pellwick-import-pictures"));
    QVERIFY(QDir().mkpath(folder));
    WindowFixture fixture;
    // With a saved default the ShortCheck drop-down offers "(default: mysite.com)", which the last
    // picture chooses.
    writeFile(fixture.filePath(QStringLiteral("short.txt")), "mysite.com\r\n");
    QStringList saved;
    withWizard(fixture, [&](ImportWizard *wizard) {
        // The short wait lets pending paint events run before grab renders the wizard into a
        // picture.
        const auto snap = [&](const QString &name) {
            QTest::qWait(20);
            const QPixmap picture = wizard->grab();
            QVERIFY(!picture.isNull());
            const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
            QVERIFY(picture.save(path));
            saved << path;
        };
        snap(QStringLiteral("mapping-1-source"));
        wizard->setFormat(TransferFormat::Text);
        wizard->sourcePage()->fileName->setText(data(QStringLiteral("backlinks-linktool-utf16.csv")));
        ImportDriver::goTo(wizard, ImportWizard::TextPage);
        QComboBox *delimiters = wizard->textPage()->delimiter;
        delimiters->setCurrentIndex(delimiters->findText(QStringLiteral("Tab")));
        ImportDriver::goTo(wizard, ImportWizard::PreviewPage);
        snap(QStringLiteral("mapping-2-preview"));
        ImportDriver::goTo(wizard, ImportWizard::MappingPage);
        snap(QStringLiteral("mapping-3-columns-as-found"));
        choose(wizard->mappingPage(), SiteSchema::URL, QStringLiteral("Referring page URL"));
        wizard->mappingPage()->nameFromHost->click();
        snap(QStringLiteral("mapping-4-columns-half-chosen"));
        choose(wizard->mappingPage(), SiteSchema::ShortCheck,
            ImportMappingPage::defaultText(QStringLiteral("mysite.com")));
        // The last picture is taken only once the warning is gone, showing a page with every
        // needed field filled.
        QVERIFY(!wizard->mappingPage()->status->isVisibleTo(wizard));
        snap(QStringLiteral("mapping-5-columns-chosen"));
        wizard->reject();
    });
    // Five pictures mean every snap along the walk ran and saved.
    QCOMPARE(saved.size(), 5);
    qInfo("pictures in %s", qPrintable(folder));
}

PELLWICK_TEST_MAIN(TestImportMapping)
#include "tst_importmapping.moc"
