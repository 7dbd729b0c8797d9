/*
 * Drives the main window's import wizard through its pages under Qt Test and checks what each
 * choice on them does. Most tests install a reader factory from readersFor. Its readers serve
 * fixed rows and record every SourceOptions they are opened with, so a test can compare what the
 * pages passed on. A few tests install no factory and instead read real files that writeFile puts
 * in the fixture's folder. withWizard opens the wizard through the Import command, hands it to a
 * test lambda and rejects it afterwards if it is still shown. init and cleanup give each test a
 * fresh XDG_CONFIG_HOME and remove any help window left open.
 */
#include "app/MainWindow.h"
#include "app/transfer/FixedWidthRuler.h"
#include "app/transfer/ImportProgress.h"
#include "app/transfer/ImportWizard.h"
#include "app/transfer/ImportWizardPages.h"
#include "app/transfer/SavedSettingsBox.h"
#include "formats/TargetWriter.h"
#include "harness/TestMain.h"
#include "platform/NamedSettings.h"
#include "support/ImportDriver.h"
#include "support/ScriptedFileDialogs.h"
#include "support/WindowFixture.h"
#include "widgets/HelpWindow.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using Answer = MessageBoxes::Answer;
using Chooser = std::function<void(ImportTextPage *)>;
using Checker = std::function<void(const SourceOptions &)>;

namespace {

// Writes `bytes` to `path`, replacing any file already there. A failed open is recorded as a test
// failure, but it returns only from this helper, so the calling test goes on. The file is closed
// when `file` leaves scope, which means the bytes are on disk before the wizard reads them.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Readers of the given rows for the formats in `available`; null (not available) for the others.
// Every options object a reader was opened with is kept in `opened`.
ImportWizard::ReaderFactory readersFor(const QList<TransferFormat> &available, const QList<QStringList> &rows,
    QList<SourceOptions> *opened = nullptr, const QStringList &tables = {})
{
    // The lambda captures all four arguments by value, so the factory outlives the caller's lists.
    // It only holds the `opened` pointer, so each test keeps its `opened` list alive for as long
    // as the wizard may open a reader. Each call builds a new Reader, which means every page that
    // opens the source gets fresh rows.
    return [=](TransferFormat format, const QString &) -> std::unique_ptr<SourceReader> {
        if (!available.contains(format))
            return nullptr;
        // Every reader has the same two columns, Name and URL, whatever format was asked for. That
        // is why preview tests can check the header text and the column count without looking at
        // the file.
        class Reader : public RowsReader
        {
        public:
            Reader(QList<QStringList> rows, QStringList tables, QList<SourceOptions> *opened) :
                RowsReader({"Name", "URL"}, std::move(rows)),
                m_tables(std::move(tables)),
                m_opened(opened)
            { }
            // Records the options before delegating, so a failed open is still counted in
            // `opened`.
            bool open(const SourceOptions &options) override
            {
                if (m_opened)
                    *m_opened << options;
                return RowsReader::open(options);
            }
            // Drives the table page. An empty list, as most tests pass, gives a source with one
            // table and no table page, while two or more names bring the page in.
            QStringList tableNames() const override { return m_tables; }

        private:
            // Table names returned by tableNames, fixed when the factory was made.
            QStringList m_tables;
            // The caller's list that receives each options object passed to open, or null when the
            // caller does not record them.
            QList<SourceOptions> *m_opened;
        };
        return std::make_unique<Reader>(rows, tables, opened);
    };
}

// The wizard opened by Import..., worked by `drive` and then cancelled unless `drive` closed it.
void withWizard(WindowFixture &fixture, const std::function<void(ImportWizard *)> &drive)
{
    // The wizard is shown by the Import command itself rather than built here, so each test runs
    // against the instance the main window holds. Tests that call withWizard twice therefore
    // reopen the same wizard.
    ImportDriver::clickImport(fixture, [&](ImportWizard *wizard) {
        drive(wizard);
        // Rejecting only a visible wizard avoids closing it twice when the test lambda already
        // finished or cancelled it.
        if (wizard->isVisible())
            wizard->reject();
    });
}

// Returns the list's item texts top to bottom; an empty list gives an empty QStringList.
QStringList itemTexts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

} // namespace

// Each private slot is a Qt Test case. A slot ending in _data fills a table of rows, and Qt Test
// runs the slot of the same name once for each row, reading it back with QFETCH.
class TestImportWizard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void carriesItsFixedSettings();
    void formatsWithoutAReaderAreNotAvailable();
    void browseGoesThroughTheFileDialogSeam_data();
    void browseGoesThroughTheFileDialogSeam();
    void pagesFollowTheSource_data();
    void pagesFollowTheSource();
    void tableChosenReachesTheReader();
    void textChoicesReachTheReader_data();
    void textChoicesReachTheReader();
    void characterSetIsDetected_data();
    void characterSetIsDetected();
    void rulerClicksSetAndRemoveBreaks();
    void connectionChoicesReachTheReader();
    void previewShowsTheFirstRows();
    void previewOfASourceThatBreaksBlocksTheImport();
    void dBaseCharacterSetOnThePreview();
    void lastChoicesStayForTheNextImport();
    void settingsAreSavedLoadedAndDeleted();
    void passwordIsNeverSaved();
    void settingsLoadedOnTheLastPageStartOver();
    void helpOpensTheImportPage();
    void delimiterIsTakenFromTheFirstLines_data();
    void delimiterIsTakenFromTheFirstLines();
    void choicesForAFileStayAndANewFileIsLaidOutAfresh();
    void oneDefaultDelimiterBothWays();
    void formatFollowsTheFileName_data();
    void formatFollowsTheFileName();
    void previewCountsItsRows_data();
    void previewCountsItsRows();
    void sizeStaysTheSameOnEveryPage();
    void driversShownByTheirNames();
    void pictures();

private:
    // A temporary folder made anew for each test. It is deleted in cleanup when the pointer is
    // reset.
    std::unique_ptr<QTemporaryDir> m_config;
};

void TestImportWizard::init()
{
    // Pointing XDG_CONFIG_HOME at a new empty folder before each test keeps settings stored there
    // by one test out of the next. The exact-name checks in the saved-settings tests depend on
    // this.
    m_config = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", m_config->path().toUtf8());
}

void TestImportWizard::cleanup()
{
    // A help window opened by a test can outlive its wizard, so it is deleted here and the next
    // test starts without one.
    if (HelpWindow *help = HelpWindow::instance())
        delete help;
    m_config.reset();
}

void TestImportWizard::carriesItsFixedSettings()
{
    WindowFixture fixture;
    ImportWizard *wizard = fixture.mainWindow()->ensureImportWizard();
    // Readers for every import format are installed, so no entry in the format list carries the
    // "(not available)" suffix. That lets the texts below be compared without it.
    wizard->setReaderFactory(readersFor(TransferFormats::importFormats(), {}));
    withWizard(fixture, [&](ImportWizard *shown) {
        QCOMPARE(shown, wizard);
        QCOMPARE(shown->windowTitle(), QStringLiteral("Import Pellwick Records"));
        QCOMPARE(shown->wizardStyle(), QWizard::ModernStyle);
        QVERIFY(shown->isModal());
        // The full list, in this order, with Database connection last.
        // formatsWithoutAReaderAreNotAvailable relies on Excel being item 4 and Text item 2.
        QCOMPARE(itemTexts(shown->sourcePage()->formats),
            (QStringList{"Paradox table", "dBase table", "Text file", "HTML file", "Excel spreadsheet",
                "Lotus 1-2-3 worksheet", "Quattro Pro worksheet", "XML file", "MS Access database", "Word document",
                "Database connection"}));
        // With no earlier import in this fixture, the wizard opens with Excel chosen and this
        // default file name. These two defaults are what browseGoesThroughTheFileDialogSeam and
        // the availability test start from.
        QCOMPARE(shown->format(), TransferFormat::XLS);
        QCOMPARE(shown->sourcePage()->fileName->text(), QStringLiteral("SMImport.SMI"));
        QVERIFY(shown->button(QWizard::HelpButton)->isVisible());
        const auto *banner = qobject_cast<QLabel *>(shown->sideWidget());
        QVERIFY(banner && banner->isVisible());
        QCOMPARE(banner->pixmap().size(), QSize(95, 205));
        QVERIFY(!shown->currentPage()->subTitle().isEmpty());
        // The mode: five shown, none to choose, append-or-update set.
        const QList<QRadioButton *> modes = shown->modePage()->modes;
        // Each mode button is shown but disabled, and the third of them (index 2) is the checked
        // one.
        QCOMPARE(modes.size(), 5);
        for (QRadioButton *mode : modes)
            QVERIFY(!mode->isEnabled());
        QVERIFY(modes.at(2)->isChecked());
        QVERIFY(modes.at(2)->text().contains(QStringLiteral("same name")));
        // No page reads dates or numbers or sets conditions; columns are chosen, when they must be,
        // in drop-downs rather than a grid.
        for (int id : shown->pageIds())
            QVERIFY(shown->page(id)->findChildren<QTableWidget *>().isEmpty() || id == ImportWizard::PreviewPage);
    });
}

void TestImportWizard::formatsWithoutAReaderAreNotAvailable()
{
    WindowFixture fixture;
    ImportWizard *wizard = fixture.mainWindow()->ensureImportWizard();
    // Only Text and XML get readers. The wizard opens on Excel, so the tests below start with an
    // unavailable format selected.
    wizard->setReaderFactory(readersFor({TransferFormat::Text, TransferFormat::XML}, {}));
    withWizard(fixture, [](ImportWizard *shown) {
        ImportSourcePage *page = shown->sourcePage();
        // Item 4 is Excel, which has no reader, and its text gains the suffix. Item 2, Text, has a
        // reader and keeps its plain text.
        QCOMPARE(page->formats->item(4)->text(), QStringLiteral("Excel spreadsheet (not available)"));
        QCOMPARE(page->formats->item(2)->text(), QStringLiteral("Text file"));
        QVERIFY(page->availability->isVisible());
        QCOMPARE(
            page->availability->text(), QStringLiteral("Excel spreadsheet: not available in this copy of Pellwick."));
        // Next stays disabled while an unavailable format is selected, even though a file name is
        // filled in.
        QVERIFY(!shown->button(QWizard::NextButton)->isEnabled());
        shown->setFormat(TransferFormat::XML);
        QVERIFY(!page->availability->isVisible());
        // Switching to XML, which has a reader, hides the notice and enables Next. Clearing the
        // file name then disables Next again, so Next needs both an available format and a file
        // name.
        QVERIFY(shown->button(QWizard::NextButton)->isEnabled());
        page->fileName->clear();
        QVERIFY(!shown->button(QWizard::NextButton)->isEnabled());
    });
}

void TestImportWizard::browseGoesThroughTheFileDialogSeam_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("fileAfter");
    // A non-empty queued answer stands for a file chosen in the dialog. An empty QString stands
    // for Cancel, which must leave the field as it was.
    QTest::newRow("file chosen") << "/home/me/partners.csv"
                                 << "/home/me/partners.csv";
    QTest::newRow("dialog cancelled") << QString() << "SMImport.SMI";
}

void TestImportWizard::browseGoesThroughTheFileDialogSeam()
{
    QFETCH(QString, answer);
    QFETCH(QString, fileAfter);
    WindowFixture fixture;
    ScriptedFileDialogs dialogs;
    // The scripted dialogs answer the wizard's one open-file request with the queued text instead
    // of showing a real dialog. They also record the request so it can be checked after the wizard
    // closes.
    dialogs.queue(answer);
    fixture.mainWindow()->ensureImportWizard()->setReaderFactory(readersFor({TransferFormat::Text}, {}));
    withWizard(fixture, [&](ImportWizard *shown) {
        shown->setFormat(TransferFormat::Text);
        shown->sourcePage()->fileName->setText(QStringLiteral("SMImport.SMI"));
        shown->sourcePage()->browseButton->click();
        QCOMPARE(shown->sourcePage()->fileName->text(), fileAfter);
    });
    QCOMPARE(dialogs.requests().size(), 1);
    // The request asks to open a file, starts from the field's current text and filters on the
    // Text format's extensions plus All files.
    const FileDialogs::Request request = dialogs.requests().first();
    QCOMPARE(request.purpose, FileDialogs::Purpose::Open);
    QCOMPARE(request.initialPath, QStringLiteral("SMImport.SMI"));
    QCOMPARE(request.filter, QStringLiteral("Text file (*.txt *.csv *.tab *.prn);;All files (*)"));
}

void TestImportWizard::pagesFollowTheSource_data()
{
    // Holds the format as an int, which is cast back to TransferFormat in the test.
    QTest::addColumn<int>("format");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<int>>("pages");

    using W = ImportWizard;
    // Text brings in the layout page. Single-table sources (an empty table list) skip the table
    // page, several tables bring it in, and a Database source adds the connection page. A query
    // given on the connection page skips the table page even though the source has a table.
    QTest::newRow("text") << int(TransferFormat::Text) << QStringList{} << QString()
                          << QList<int>{W::SourcePage, W::TextPage, W::PreviewPage, W::ModePage};
    QTest::newRow("one table") << int(TransferFormat::XML) << QStringList{} << QString()
                               << QList<int>{W::SourcePage, W::PreviewPage, W::ModePage};
    QTest::newRow("several tables") << int(TransferFormat::HTML) << QStringList{"first", "second"} << QString()
                                    << QList<int>{W::SourcePage, W::TablePage, W::PreviewPage, W::ModePage};
    QTest::newRow("database, a table") << int(TransferFormat::Database) << QStringList{"sites", "other"} << QString()
                                       << QList<int>{W::SourcePage, W::ConnectionPage, W::TablePage, W::PreviewPage,
                                              W::ModePage};
    QTest::newRow("database, a query") << int(TransferFormat::Database) << QStringList{"sites"} << "SELECT * FROM sites"
                                       << QList<int>{W::SourcePage, W::ConnectionPage, W::PreviewPage, W::ModePage};
}

void TestImportWizard::pagesFollowTheSource()
{
    QFETCH(int, format);
    QFETCH(QStringList, tables);
    QFETCH(QString, query);
    QFETCH(QList<int>, pages);

    WindowFixture fixture;
    // The same comma-separated file is written for every row. The reader rows, not this file,
    // drive the pages for non-text formats.
    const QString csv = fixture.filePath(QStringLiteral("partners.csv"));
    writeFile(csv, "Name,URL\r\na,a.com\r\n");
    fixture.mainWindow()->ensureImportWizard()->setReaderFactory(
        readersFor(TransferFormats::importFormats(), {{"a", "a.com"}}, nullptr, tables));
    QList<int> visited;
    withWizard(fixture, [&](ImportWizard *shown) {
        shown->setFormat(TransferFormat(format));
        shown->sourcePage()->fileName->setText(csv);
        // The database name and query are set for every row. A database name is needed before Next
        // will leave the connection page, and only Database sources show that page.
        shown->connectionPage()->database->setText(QStringLiteral("sites.db"));
        shown->connectionPage()->query->setPlainText(query);
        visited << shown->currentId();
        // Records every page reached until the mode page. If next() leaves the page unchanged, the
        // loop stops, so a page that blocks shows up as a shorter `visited` list instead of an
        // endless loop.
        while (shown->currentId() != ImportWizard::ModePage) {
            const int before = shown->currentId();
            shown->next();
            if (shown->currentId() == before)
                break;
            visited << shown->currentId();
        }
        // Only the last page shows Finish. This is checked on whichever page the loop ended on.
        QVERIFY(shown->button(QWizard::FinishButton)->isVisible());
    });
    QCOMPARE(visited, pages);
}

void TestImportWizard::tableChosenReachesTheReader()
{
    WindowFixture fixture;
    QList<SourceOptions> opened;
    fixture.mainWindow()->ensureImportWizard()->setReaderFactory(
        readersFor({TransferFormat::HTML}, {{"a", "a.com"}}, &opened, {"Links", "Partners", "Other"}));
    withWizard(fixture, [&](ImportWizard *shown) {
        shown->setFormat(TransferFormat::HTML);
        shown->sourcePage()->fileName->setText(QStringLiteral("page.htm"));
        ImportDriver::goTo(shown, ImportWizard::TablePage);
        QCOMPARE(itemTexts(shown->tablePage()->tables), (QStringList{"Links", "Partners", "Other"}));
        // The first table is selected when the page opens. The test then picks row 1, "Partners".
        QCOMPARE(shown->tablePage()->tables->currentRow(), 0);
        shown->tablePage()->tables->setCurrentRow(1);
        // Earlier opens made on the way to this page are dropped, so only the opens that follow
        // the table choice are checked below.
        opened.clear();
        shown->next();
        QCOMPARE(shown->currentId(), int(ImportWizard::PreviewPage));
    });
    QVERIFY(!opened.isEmpty());
    // Every open after the choice must carry the chosen table's name, not the default first one.
    for (const SourceOptions &options : opened)
        QCOMPARE(options.table, QStringLiteral("Partners"));
}

void TestImportWizard::textChoicesReachTheReader_data()
{
    QTest::addColumn<Chooser>("choose");
    QTest::addColumn<Checker>("check");

    // The defaults row expects a comma even though the wizard's default delimiter is Tab. The test
    // file's first lines are comma-separated, and the text page takes the delimiter from them. The
    // title row reaches the reader as 1, and unchecked it reaches it as 0, as the next row shows.
    QTest::newRow("defaults") << Chooser([](ImportTextPage *) {}) << Checker([](const SourceOptions &o) {
        QCOMPARE(o.text.kind, TextLayout::Kind::Delimited);
        QCOMPARE(o.text.delimiter, QChar(','));
        QCOMPARE(o.text.qualifier, QChar('"'));
        QCOMPARE(o.text.recordSeparator, TextLayout::RecordSeparator::CrLf);
        QCOMPARE(o.text.encoding, QByteArray());
        QCOMPARE(o.titleRow, 1);
        QCOMPARE(o.firstRow, 1);
        QCOMPARE(o.lastRow, 0);
    });
    QTest::newRow("semicolon, no qualifier, LF, no titles, rows 2 to 5") << Chooser([](ImportTextPage *p) {
        p->delimiter->setCurrentIndex(p->delimiter->findText(QStringLiteral("Semicolon")));
        p->qualifier->setCurrentIndex(p->qualifier->findText(QStringLiteral("None")));
        p->recordSeparator->setCurrentIndex(p->recordSeparator->findText(QStringLiteral("LF")));
        p->titleRow->setChecked(false);
        p->firstRow->setValue(2);
        p->lastRow->setValue(5);
    }) << Checker([](const SourceOptions &o) {
        QCOMPARE(o.text.delimiter, QChar(';'));
        QCOMPARE(o.text.qualifier, QChar());
        QCOMPARE(o.text.recordSeparator, TextLayout::RecordSeparator::Lf);
        QCOMPARE(o.titleRow, 0);
        QCOMPARE(o.firstRow, 2);
        QCOMPARE(o.lastRow, 5);
    });
    // This row picks the qualifier and the record separator by index. Index 1 of the qualifier box
    // reaches the reader as a single quote, and index 3 of the separator box as Any. The encoding
    // is picked by its text, and its name reaches the reader unchanged as a byte array.
    QTest::newRow("tab, single quote, any separator, Windows-1252") << Chooser([](ImportTextPage *p) {
        p->delimiter->setCurrentIndex(p->delimiter->findText(QStringLiteral("Tab")));
        p->qualifier->setCurrentIndex(1);
        p->recordSeparator->setCurrentIndex(3);
        p->encoding->setCurrentIndex(p->encoding->findText(QStringLiteral("windows-1252")));
    }) << Checker([](const SourceOptions &o) {
        QCOMPARE(o.text.delimiter, QChar('\t'));
        QCOMPARE(o.text.qualifier, QChar('\''));
        QCOMPARE(o.text.recordSeparator, TextLayout::RecordSeparator::Any);
        QCOMPARE(o.text.encoding, QByteArray("windows-1252"));
    });
    QTest::newRow("other delimiter") << Chooser([](ImportTextPage *p) {
        p->delimiter->setCurrentIndex(p->delimiter->findText(QStringLiteral("Other")));
        p->otherDelimiter->setText(QStringLiteral("|"));
    }) << Checker([](const SourceOptions &o) { QCOMPARE(o.text.delimiter, QChar('|')); });
    // Breaks set out of order, 12 then 4, reach the reader sorted as 4, 12.
    QTest::newRow("fixed width with breaks") << Chooser([](ImportTextPage *p) {
        p->fixedWidth->setChecked(true);
        p->ruler->setBreaks({12, 4});
    }) << Checker([](const SourceOptions &o) {
        QCOMPARE(o.text.kind, TextLayout::Kind::FixedWidth);
        QCOMPARE(o.text.breaks, (QList<int>{4, 12}));
    });
}

void TestImportWizard::textChoicesReachTheReader()
{
    QFETCH(Chooser, choose);
    QFETCH(Checker, check);
    WindowFixture fixture;
    const QString csv = fixture.filePath(QStringLiteral("partners.csv"));
    writeFile(csv, "Name,URL\r\na,a.com\r\n");
    QList<SourceOptions> opened;
    // Only Text has a reader, and each options object it is opened with is kept in `opened`.
    fixture.mainWindow()->ensureImportWizard()->setReaderFactory(
        readersFor({TransferFormat::Text}, {{"a", "a.com"}}, &opened));
    withWizard(fixture, [&](ImportWizard *shown) {
        shown->setFormat(TransferFormat::Text);
        shown->sourcePage()->fileName->setText(csv);
        ImportDriver::goTo(shown, ImportWizard::TextPage);
        QCOMPARE(shown->currentId(), int(ImportWizard::TextPage));
        // The row's choices are made on the text page; the next step then opens the source for the
        // preview with them.
        choose(shown->textPage());
        shown->next();
        QCOMPARE(shown->currentId(), int(ImportWizard::PreviewPage));
    });
    // The last open is the one made for the preview after the choices, so it is the one checked.
    // Its file name must be the file typed on the source page.
    QVERIFY(!opened.isEmpty());
    QCOMPARE(opened.last().fileName, csv);
    check(opened.last());
}

void TestImportWizard::characterSetIsDetected_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("detected");
    QTest::addColumn<QString>("firstLine");
    // The expected first lines show how the bytes should read. A byte-order mark or bytes that are
    // valid UTF-8 give UTF-8. The last row is not valid UTF-8, so it falls back to windows-1252,
    // where \xFC and \x80 read as ü and €.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBFName,Caf\xC3\xA9\r\n") << "Detected: UTF-8"
                                     << QString::fromUtf8("Name,Café");
    QTest::newRow("valid UTF-8") << QByteArray("Name,M\xC3\xBCller\r\n") << "Detected: UTF-8"
                                 << QString::fromUtf8("Name,Müller");
    QTest::newRow("anything else") << QByteArray("Name,M\xFCller \x80\r\n") << "Detected: windows-1252"
                                   << QString::fromUtf8("Name,Müller €");
}

void TestImportWizard::characterSetIsDetected()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, detected);
    QFETCH(QString, firstLine);
    WindowFixture fixture;
    const QString csv = fixture.filePath(QStringLiteral("partners.csv"));
    writeFile(csv, bytes);
    fixture.mainWindow()->ensureImportWizard()->setReaderFactory(readersFor({TransferFormat::Text}, {}));
    withWizard(fixture, [&](ImportWizard *shown) {
        shown->setFormat(TransferFormat::Text);
        shown->sourcePage()->fileName->setText(csv);
        ImportDriver::goTo(shown, ImportWizard::TextPage);
        ImportTextPage *page = shown->textPage();
        // Entry 0 of the encoding box is the detected character set, shown as "Detected: "
        // followed by its name. It is selected when the page opens.
        QCOMPARE(page->encoding->currentIndex(), 0);
        QCOMPARE(page->encoding->currentText(), detected);
        QCOMPARE(page->ruler->lines().value(0), firstLine);
        // The user may read it otherwise; the view follows.
        page->encoding->setCurrentIndex(page->encoding->findText(QStringLiteral("IBM850")));
        // After switching to IBM850, the first ruler line must change unless the text is plain
        // ASCII. toLatin1 and toUtf8 agree only when every character is ASCII. Every row here has
        // a non-ASCII character, so the line must differ.
        QVERIFY(page->ruler->lines().value(0) != firstLine || firstLine.toLatin1() == firstLine.toUtf8());
    });
}

void TestImportWizard::rulerClicksSetAndRemoveBreaks()
{
    WindowFixture fixture;
    const QString txt = fixture.filePath(QStringLiteral("fixed.txt"));
    writeFile(txt, "alpha     a.com     \r\nbeta      b.com     \r\n");
    fixture.mainWindow()->ensureImportWizard()->setReaderFactory(readersFor({TransferFormat::Text}, {}));
    withWizard(fixture, [&](ImportWizard *shown) {
        shown->setFormat(TransferFormat::Text);
        shown->sourcePage()->fileName->setText(txt);
        ImportDriver::goTo(shown, ImportWizard::TextPage);
        ImportTextPage *page = shown->textPage();
        FixedWidthRuler *ruler = page->ruler;
        // The ruler shows each line of the file without its CR LF, with trailing spaces kept.
        QCOMPARE(ruler->lines(), (QStringList{"alpha     a.com     ", "beta      b.com     "}));
        // In delimited mode a click sets nothing.
        QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(ruler->xOf(10), 5));
        QVERIFY(ruler->breaks().isEmpty());
        page->fixedWidth->setChecked(true);
        QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(ruler->xOf(10), 5));
        // A click two pixels left of column 20, and lower down on the ruler, still sets a break at
        // 20. Together with the click above, the breaks become 10, 20.
        QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(ruler->xOf(20) - 2, 30));
        QCOMPARE(ruler->breaks(), (QList<int>{10, 20}));
        // Clicking two pixels right of an existing break at 10 removes it instead of adding one,
        // which leaves only 20.
        QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(ruler->xOf(10) + 2, 5));
        QCOMPARE(ruler->breaks(), QList<int>{20});
        // The wizard's options read the ruler's breaks as they stand.
        QCOMPARE(shown->options().text.breaks, QList<int>{20});
    });
}

void TestImportWizard::connectionChoicesReachTheReader()
{
    WindowFixture fixture;
    QList<SourceOptions> opened;
    fixture.mainWindow()->ensureImportWizard()->setReaderFactory(
        readersFor({TransferFormat::Database}, {{"a", "a.com"}}, &opened, {"sites"}));
    withWizard(fixture, [&](ImportWizard *shown) {
        shown->setFormat(TransferFormat::Database);
        // Database sources take no file, so the file name field is hidden on the source page.
        QVERIFY(!shown->sourcePage()->fileName->isVisible());
        shown->next();
        QCOMPARE(shown->currentId(), int(ImportWizard::ConnectionPage));
        ImportConnectionPage *page = shown->connectionPage();
        QVERIFY(!shown->button(QWizard::NextButton)->isEnabled()); // no database named yet
        QVERIFY(page->driver->count() > 0);
        // The driver is picked by its item data, the Qt driver name, not by the text shown in the
        // box.
        page->driver->setCurrentIndex(page->driver->findData(QStringLiteral("QSQLITE")));
        page->host->setText(QStringLiteral("db.example"));
        // Host, port, user and password are filled in whatever the driver. The test checks that
        // each one reaches the reader, not that the driver uses them.
        page->port->setValue(5432);
        page->database->setText(QStringLiteral("links"));
        page->user->setText(QStringLiteral("me"));
        page->password->setText(QStringLiteral("s3cret"));
        page->query->setPlainText(QStringLiteral("SELECT name AS Name FROM sites"));
        QCOMPARE(page->password->echoMode(), QLineEdit::Password);
        shown->next();
        QCOMPARE(shown->currentId(), int(ImportWizard::PreviewPage));
    });
    QVERIFY(!opened.isEmpty());
    const DatabaseConnection &connection = opened.last().connection;
    QCOMPARE(connection.driver, QStringLiteral("QSQLITE"));
    QCOMPARE(connection.host, QStringLiteral("db.example"));
    QCOMPARE(connection.port, 5432);
    QCOMPARE(connection.database, QStringLiteral("links"));
    QCOMPARE(connection.user, QStringLiteral("me"));
    QCOMPARE(connection.password, QStringLiteral("s3cret"));
    QCOMPARE(connection.query, QStringLiteral("SELECT name AS Name FROM sites"));
    // A database source is opened with an empty file name; its details travel in `connection`
    // instead.
    QCOMPARE(opened.last().fileName, QString());
}

void TestImportWizard::previewShowsTheFirstRows()
{
    WindowFixture fixture;
    QList<QStringList> rows;
    // Sixty rows, more than the preview shows, so the preview must cut them off.
    for (int i = 1; i <= 60; ++i)
        rows << QStringList{QStringLiteral("site %1").arg(i), QStringLiteral("s%1.com").arg(i)};
    fixture.mainWindow()->ensureImportWizard()->setReaderFactory(readersFor({TransferFormat::XML}, rows));
    withWizard(fixture, [&](ImportWizard *shown) {
        shown->setFormat(TransferFormat::XML);
        shown->sourcePage()->fileName->setText(QStringLiteral("rows.xml"));
        ImportDriver::goTo(shown, ImportWizard::PreviewPage);
        QTableWidget *table = shown->previewPage()->rows;
        QCOMPARE(table->columnCount(), 2);
        QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("URL"));
        QCOMPARE(table->rowCount(), ImportPreviewPage::PreviewRows);
        // The preview has PreviewRows rows, and row index 49 holds the 50th source row, "site 50".
        // This matches the status text for 50 rows.
        QCOMPARE(table->item(49, 0)->text(), QStringLiteral("site 50"));
        QCOMPARE(shown->previewPage()->status->text(), QStringLiteral("The first 50 rows."));
        QVERIFY(shown->button(QWizard::NextButton)->isEnabled());
    });
}

void TestImportWizard::previewOfASourceThatBreaksBlocksTheImport()
{
    WindowFixture fixture;
    fixture.mainWindow()->ensureImportWizard()->setReaderFactory(
        ImportDriver::rows({"Name", "URL"}, {{"a", "a.com"}, {"b", "b.com"}, {"c", "c.com"}}, true,
            [](RowsReader &reader) { reader.failAfter(2, QStringLiteral("ends in the middle of a record")); }));
    withWizard(fixture, [&](ImportWizard *shown) {
        shown->setFormat(TransferFormat::XML);
        shown->sourcePage()->fileName->setText(QStringLiteral("/data/rows.xml"));
        ImportDriver::goTo(shown, ImportWizard::PreviewPage);
        QCOMPARE(shown->currentId(), int(ImportWizard::PreviewPage));
        // The two rows read before the failure stay in the preview. The status line puts the file
        // name before the reader's message.
        QCOMPARE(shown->previewPage()->rows->rowCount(), 2);
        QCOMPARE(
            shown->previewPage()->status->text(), QStringLiteral("/data/rows.xml: ends in the middle of a record"));
        // A preview that failed disables Next, so the import cannot start. The empty fixture table
        // checked after closing shows that nothing was imported.
        QVERIFY(!shown->button(QWizard::NextButton)->isEnabled());
    });
    QVERIFY(fixture.table()->isEmpty());
}

void TestImportWizard::dBaseCharacterSetOnThePreview()
{
    WindowFixture fixture;
    // A dBase table as office programs write it in UTF-8: no character set in its header.
    QByteArray table(32 + 32 + 1, '\0');
    table[0] = 0x03;
    table[4] = 1;
    table[8] = char(table.size());
    table[10] = 1 + 20;
    table.replace(32, 4, "NAME");
    table[32 + 11] = 'C';
    table[32 + 16] = 20;
    table[table.size() - 1] = 0x0D;
    const QByteArray name("Caf\xC3\xA9 Z\xC3\xBCrich");
    // Appends one record: a space, the name padded with spaces to 20 bytes, and a final byte. The
    // name is 13 bytes ("Caf", two bytes, a space, "Z", two bytes, "rich"), so 7 spaces are added.
    table += ' ' + name + QByteArray(20 - name.size(), ' ') + '\x1A';
    const QString dbf = fixture.filePath(QStringLiteral("partners.dbf"));
    writeFile(dbf, table);
    // No reader factory is set in this test, so the wizard reads the file written above with the
    // readers it has of its own.
    withWizard(fixture, [&](ImportWizard *shown) {
        shown->setFormat(TransferFormat::DBase);
        shown->sourcePage()->fileName->setText(dbf);
        ImportDriver::goTo(shown, ImportWizard::PreviewPage);
        ImportPreviewPage *page = shown->previewPage();
        QVERIFY(page->tableEncoding->isVisible());
        QCOMPARE(page->tableEncoding->currentIndex(), 0);
        // Entry 0 of the table character set box reports UTF-8 for this table and is selected by
        // default. The name then reads as written.
        QCOMPARE(page->tableEncoding->currentText(), QStringLiteral("As the table says: UTF-8"));
        QCOMPARE(page->rows->item(0, 0)->text(), QStringLiteral("Café Zürich"));
        const QString pictures = qEnvironmentVariable("PELLWICK_PICTURES");
        // The screenshot is saved only when PELLWICK_PICTURES names a folder, so ordinary runs
        // write nothing.
        if (!pictures.isEmpty())
            QVERIFY(shown->grab().save(QDir(pictures).filePath(QStringLiteral("import-5-preview-dbase.png"))));
        page->tableEncoding->setCurrentIndex(page->tableEncoding->findData(QByteArray("windows-1252")));
        // Read as windows-1252, each two-byte UTF-8 sequence becomes two characters: é turns into
        // Ã© and ü into Ã¼.
        QCOMPARE(page->rows->item(0, 0)->text(), QStringLiteral("CafÃ© ZÃ¼rich"));
        QCOMPARE(shown->options().encoding, QByteArray("windows-1252"));
        // Other sources have no such choice.
        page->tableEncoding->setCurrentIndex(0);
        // Steps back one page at a time to the source page, where the format can be changed.
        while (shown->currentId() != ImportWizard::SourcePage)
            shown->back();
        shown->setFormat(TransferFormat::Text);
        const QString csv = fixture.filePath(QStringLiteral("partners.csv"));
        writeFile(csv, "Name,URL\r\nAlpha,alpha.example\r\n");
        shown->sourcePage()->fileName->setText(csv);
        ImportDriver::goTo(shown, ImportWizard::PreviewPage);
        QCOMPARE(shown->currentId(), int(ImportWizard::PreviewPage));
        // The same preview page serves the text source with the table character set box hidden.
        QVERIFY(!page->tableEncoding->isVisible());
    });
}

void TestImportWizard::lastChoicesStayForTheNextImport()
{
    WindowFixture fixture;
    const QString csv = fixture.filePath(QStringLiteral("partners.csv"));
    // A one-line semicolon file. The test sets the delimiter itself by index 1, which the second
    // run reads back as Semicolon.
    writeFile(csv, "Name;URL\r\n");
    fixture.mainWindow()->ensureImportWizard()->setReaderFactory(readersFor({TransferFormat::Text}, {}));
    withWizard(fixture, [&](ImportWizard *shown) {
        shown->setFormat(TransferFormat::Text);
        shown->sourcePage()->fileName->setText(csv);
        ImportDriver::goTo(shown, ImportWizard::TextPage);
        shown->textPage()->delimiter->setCurrentIndex(1);
        shown->textPage()->firstRow->setValue(3);
    });
    // The second run uses the same fixture and so the same wizard. It opens again on the source
    // page with the last run's format, file and text choices in place.
    withWizard(fixture, [&](ImportWizard *shown) {
        QCOMPARE(shown->currentId(), int(ImportWizard::SourcePage));
        QCOMPARE(shown->format(), TransferFormat::Text);
        QCOMPARE(shown->sourcePage()->fileName->text(), csv);
        QCOMPARE(shown->textPage()->delimiter->currentText(), QStringLiteral("Semicolon"));
        QCOMPARE(shown->options().firstRow, 3);
    });
}

void TestImportWizard::settingsAreSavedLoadedAndDeleted()
{
    WindowFixture fixture;
    fixture.mainWindow()->ensureImportWizard()->setReaderFactory(readersFor(TransferFormats::importFormats(), {}));
    withWizard(fixture, [&](ImportWizard *shown) {
        SavedSettingsBox *box = shown->sourcePage()->saved;
        shown->setFormat(TransferFormat::Text);
        shown->sourcePage()->fileName->setText(QStringLiteral("/data/weekly.csv"));
        // Nothing has been saved under a name yet. Save waits for a name to be typed, and Load
        // stays disabled because no saved set has that name.
        shown->textPage()->delimiter->setCurrentIndex(2); // Tab
        shown->textPage()->fixedWidth->setChecked(true);
        shown->textPage()->ruler->setBreaks({8, 30});
        shown->textPage()->titleRow->setChecked(false);
        QVERIFY(!box->saveButton()->isEnabled());
        box->nameBox()->setEditText(QStringLiteral("Weekly partners"));
        QVERIFY(box->saveButton()->isEnabled());
        QVERIFY(!box->loadButton()->isEnabled());
        box->saveButton()->click();
        // A saved set is read back through a separate NamedSettings object on the "Import" group,
        // so the check reads what was stored rather than the box's own list.
        QCOMPARE(NamedSettings(QStringLiteral("Import")).names(), QStringList{"Weekly partners"});

        // Change everything, then load.
        shown->setFormat(TransferFormat::XML);
        shown->sourcePage()->fileName->setText(QStringLiteral("other.xml"));
        shown->textPage()->delimiter->setCurrentIndex(0);
        shown->textPage()->delimited->setChecked(true);
        shown->textPage()->ruler->setBreaks({});
        shown->textPage()->titleRow->setChecked(true);
        // The name is typed again before Load; the box is not relied on to have kept it.
        box->nameBox()->setEditText(QStringLiteral("Weekly partners"));
        box->loadButton()->click();
        QCOMPARE(shown->format(), TransferFormat::Text);
        QCOMPARE(shown->sourcePage()->fileName->text(), QStringLiteral("/data/weekly.csv"));
        QCOMPARE(shown->textPage()->delimiter->currentText(), QStringLiteral("Tab"));
        QVERIFY(shown->textPage()->fixedWidth->isChecked());
        QCOMPARE(shown->textPage()->ruler->breaks(), (QList<int>{8, 30}));
        QVERIFY(!shown->textPage()->titleRow->isChecked());

        // Saving again under the name asks first; Cancel keeps the old set.
        shown->sourcePage()->fileName->setText(QStringLiteral("/data/changed.csv"));
        // The responder answers the next message box with Cancel. Each answer is used in queue
        // order, one per box.
        fixture.responder.queue(Answer::Cancel);
        box->saveButton()->click();
        // After Cancel the stored file is still the first one. After Ok the same check finds the
        // new file name.
        QCOMPARE(NamedSettings(QStringLiteral("Import"))
                     .load(QStringLiteral("Weekly partners"))
                     ->value(QStringLiteral("file"))
                     .toString(),
            QStringLiteral("/data/weekly.csv"));
        fixture.responder.queue(Answer::Ok);
        box->saveButton()->click();
        QCOMPARE(NamedSettings(QStringLiteral("Import"))
                     .load(QStringLiteral("Weekly partners"))
                     ->value(QStringLiteral("file"))
                     .toString(),
            QStringLiteral("/data/changed.csv"));

        // The other page's box sees it too, and deleting asks first.
        shown->modePage()->saved->refreshNames();
        QCOMPARE(shown->modePage()->saved->nameBox()->itemText(0), QStringLiteral("Weekly partners"));
        box->nameBox()->setEditText(QStringLiteral("Weekly partners"));
        fixture.responder.queue(Answer::Cancel);
        box->deleteButton()->click();
        QVERIFY(NamedSettings(QStringLiteral("Import")).contains(QStringLiteral("Weekly partners")));
        box->nameBox()->setEditText(QStringLiteral("Weekly partners"));
        fixture.responder.queue(Answer::Ok);
        box->deleteButton()->click();
        // Delete asks first. Cancel keeps the set, and Ok removes it, leaving no names stored and
        // an empty name list in the box.
        QVERIFY(NamedSettings(QStringLiteral("Import")).names().isEmpty());
        QCOMPARE(box->nameBox()->count(), 0);
    });
    // Each of the four message boxes answered above is recorded in order: two replace questions,
    // then two delete questions.
    QCOMPARE(fixture.responder.texts(),
        (QStringList{"Settings named \"Weekly partners\" already exist. Replace them?",
            "Settings named \"Weekly partners\" already exist. Replace them?",
            "Delete the settings named \"Weekly partners\"?", "Delete the settings named \"Weekly partners\"?"}));
}

void TestImportWizard::passwordIsNeverSaved()
{
    WindowFixture fixture;
    fixture.mainWindow()->ensureImportWizard()->setReaderFactory(readersFor(TransferFormats::importFormats(), {}));
    withWizard(fixture, [&](ImportWizard *shown) {
        shown->setFormat(TransferFormat::Database);
        shown->connectionPage()->user->setText(QStringLiteral("me"));
        // A password is typed on the connection page before the settings are saved from the source
        // page's box.
        shown->connectionPage()->password->setText(QStringLiteral("pa55word-xyz"));
        SavedSettingsBox *box = shown->sourcePage()->saved;
        box->nameBox()->setEditText(QStringLiteral("db"));
        box->saveButton()->click();
        QFile file(NamedSettings::filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        QVERIFY(!saved.contains("pa55word-xyz"));
        // The password must appear neither as typed nor in hex form anywhere in the settings file.
        QVERIFY(!saved.contains(QByteArray("pa55word-xyz").toHex()));
        QVERIFY(!shown->settings().contains(QStringLiteral("password")));
        box->loadButton()->click();
        QCOMPARE(shown->connectionPage()->user->text(), QStringLiteral("me"));
        // Loading the set restores the user but leaves the password field empty, clearing what was
        // typed before the load.
        QCOMPARE(shown->connectionPage()->password->text(), QString());
    });
}

void TestImportWizard::settingsLoadedOnTheLastPageStartOver()
{
    WindowFixture fixture;
    fixture.mainWindow()->ensureImportWizard()->setReaderFactory(
        readersFor(TransferFormats::importFormats(), {{"a", "a.com"}}));
    // The saved set gives the format by its display text and a file name, and nothing else.
    NamedSettings(QStringLiteral("Import"))
        .save(QStringLiteral("html"),
            {{QStringLiteral("format"), QStringLiteral("HTML file")},
                {QStringLiteral("file"), QStringLiteral("links.htm")}});
    withWizard(fixture, [&](ImportWizard *shown) {
        shown->setFormat(TransferFormat::XML);
        shown->sourcePage()->fileName->setText(QStringLiteral("rows.xml"));
        ImportDriver::goTo(shown, ImportWizard::ModePage);
        QCOMPARE(shown->currentId(), int(ImportWizard::ModePage));
        SavedSettingsBox *box = shown->modePage()->saved;
        box->nameBox()->setEditText(QStringLiteral("html"));
        // Loading from the mode page sends the wizard back to the source page, so the loaded
        // source goes through every page again.
        box->loadButton()->click();
        QCOMPARE(shown->currentId(), int(ImportWizard::SourcePage));
        QCOMPARE(shown->format(), TransferFormat::HTML);
        QCOMPARE(shown->sourcePage()->fileName->text(), QStringLiteral("links.htm"));
    });
}

void TestImportWizard::driversShownByTheirNames()
{
    WindowFixture fixture;
    fixture.mainWindow()->ensureImportWizard()->setReaderFactory(
        readersFor({TransferFormat::Database}, {{"a", "a.com"}}));
    QStringList shownNames;
    QStringList driverNames;
    withWizard(fixture, [&](ImportWizard *shown) {
        shown->setFormat(TransferFormat::Database);
        shown->next();
        QComboBox *driver = shown->connectionPage()->driver;
        for (int i = 0; i < driver->count(); ++i) {
            shownNames << driver->itemText(i);
            driverNames << driver->itemData(i).toString();
        }
    });
    // Qt's name stays behind each entry: it is what a saved set of settings holds.
    QCOMPARE(driverNames, QSqlDatabase::drivers());
    QVERIFY(driverNames.contains(QStringLiteral("QSQLITE")));
    QCOMPARE(shownNames.at(driverNames.indexOf(QStringLiteral("QSQLITE"))), QStringLiteral("SQLite"));
    // The drivers Debian ships are all shown by a name of their own.
    for (const char *known : {"QSQLITE", "QPSQL", "QMYSQL", "QMARIADB", "QODBC", "QIBASE"}) {
        // Drivers missing from this system are skipped. For those present, the shown name must
        // differ from Qt's driver name, and the driver name is the failure message.
        const qsizetype at = driverNames.indexOf(QLatin1String(known));
        if (at >= 0)
            QVERIFY2(shownNames.at(at) != driverNames.at(at), known);
    }
}

void TestImportWizard::helpOpensTheImportPage()
{
    WindowFixture fixture;
    fixture.mainWindow()->ensureImportWizard()->setReaderFactory(readersFor(TransferFormats::importFormats(), {}));
    // The help button is clicked inside the wizard. The help window is looked up after withWizard
    // has closed the wizard, as a child of it.
    withWizard(fixture, [](ImportWizard *shown) { shown->button(QWizard::HelpButton)->click(); });
    // The wizard's own help window, usable while the wizard is open.
    auto *help = fixture.mainWindow()->importWizard()->findChild<HelpWindow *>();
    QVERIFY(help);
    QCOMPARE(help->requestedTopic(), 130);
    QCOMPARE(help->currentPage(), QStringLiteral("import-export.html"));
    // The help window's message must be empty; on failure, the message itself is printed.
    QVERIFY2(help->message().isEmpty(), qPrintable(help->message()));
}

void TestImportWizard::delimiterIsTakenFromTheFirstLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("delimiter");
    // Each row holds a file's bytes and the delimiter name the text page should pick. Only the
    // first lines are looked at, and a delimiter inside quotes or one that is not on every line
    // loses to one that is.
    QTest::newRow("comma") << QByteArray("Name,URL,ShortCheck\r\na,a.com,me.com\r\n") << "Comma";
    QTest::newRow("semicolon, commas inside quotes")
        << QByteArray("Name;URL\r\n\"Smith, Jo, Ltd\";a.com\r\nb;b.com\r\n") << "Semicolon";
    QTest::newRow("tab") << QByteArray("Name\tURL\r\nCaf\xC3\xA9, Bar\ta.com\r\n") << "Tab";
    QTest::newRow("vertical bar") << QByteArray("Name|URL|ShortCheck\na|a.com|me.com\nb|b.com|me.com\n")
                                  << "Vertical bar";
    QTest::newRow("commas in free text, semicolons on every line")
        << QByteArray("Name;Notes\r\na;x, y, z\r\nb;w\r\nc;v\r\n") << "Semicolon";
    // A single column offers no delimiter, so the page keeps its default, Tab.
    // oneDefaultDelimiterBothWays checks that same default.
    QTest::newRow("one column: the default") << QByteArray("Name\r\nalpha\r\nbeta\r\n") << "Tab";
    QTest::newRow("UTF-16 with a byte-order mark")
        << QByteArray("\xFF\xFEN\0a\0m\0e\0;\0U\0R\0L\0\r\0\n\0a\0;\0b\0\r\0\n\0", 32) << "Semicolon";
}

void TestImportWizard::delimiterIsTakenFromTheFirstLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, delimiter);
    WindowFixture fixture;
    const QString file = fixture.filePath(QStringLiteral("partners.txt"));
    writeFile(file, bytes);
    // No reader factory is set, so detection works on the file written above.
    withWizard(fixture, [&](ImportWizard *shown) {
        shown->setFormat(TransferFormat::Text);
        shown->sourcePage()->fileName->setText(file);
        ImportDriver::goTo(shown, ImportWizard::TextPage);
        QCOMPARE(shown->currentId(), int(ImportWizard::TextPage));
        QCOMPARE(shown->textPage()->delimiter->currentText(), delimiter);
        // The user may still choose another.
        shown->textPage()->delimiter->setCurrentIndex(shown->textPage()->delimiter->findText(QStringLiteral("Space")));
        // Picking Space after detection shows that the detected delimiter is only a starting
        // choice.
        QCOMPARE(shown->options().text.delimiter, QChar(' '));
    });
}

// Going back and forth over one file keeps what the user chose there; another file is looked
// at afresh: its delimiter detected, its first row taken for titles again.
void TestImportWizard::choicesForAFileStayAndANewFileIsLaidOutAfresh()
{
    WindowFixture fixture;
    const QString first = fixture.filePath(QStringLiteral("first.csv"));
    // This first file has no title line, yet the title row starts checked. A new file gets its
    // first row taken as titles, whatever the file holds.
    writeFile(first, "alpha,alpha.example\r\nbeta,beta.example\r\n");
    const QString second = fixture.filePath(QStringLiteral("second.txt"));
    writeFile(second, "Name\tURL\r\ngamma\tgamma.example\r\n");
    withWizard(fixture, [&](ImportWizard *shown) {
        ImportTextPage *page = shown->textPage();
        shown->setFormat(TransferFormat::Text);
        shown->sourcePage()->fileName->setText(first);
        ImportDriver::goTo(shown, ImportWizard::TextPage);
        QCOMPARE(page->delimiter->currentText(), QStringLiteral("Comma"));
        QVERIFY(page->titleRow->isChecked());
        page->titleRow->setChecked(false);
        page->delimiter->setCurrentIndex(page->delimiter->findText(QStringLiteral("Semicolon")));
        // Going on to the preview and back keeps the choices made on the text page.
        shown->next();
        shown->back();
        QCOMPARE(page->delimiter->currentText(), QStringLiteral("Semicolon"));
        QVERIFY(!page->titleRow->isChecked());
        // Going back to the source page and forward again over the same file also keeps them;
        // detection is not run again.
        shown->back();
        shown->next();
        QCOMPARE(page->delimiter->currentText(), QStringLiteral("Semicolon"));
        QVERIFY(!page->titleRow->isChecked());

        shown->back();
        // A different file makes the page lay it out afresh. The tab file is detected as Tab, and
        // the title row is checked again.
        shown->sourcePage()->fileName->setText(second);
        shown->next();
        QCOMPARE(page->delimiter->currentText(), QStringLiteral("Tab"));
        QVERIFY(page->titleRow->isChecked());
    });
    // The next import of the same file starts from the choices made for it.
    withWizard(fixture, [&](ImportWizard *shown) {
        // The next run starts with the second file's name and the choices last made for it.
        ImportDriver::goTo(shown, ImportWizard::TextPage);
        QCOMPARE(shown->sourcePage()->fileName->text(), second);
        QCOMPARE(shown->textPage()->delimiter->currentText(), QStringLiteral("Tab"));
    });
}

void TestImportWizard::oneDefaultDelimiterBothWays()
{
    WindowFixture fixture;
    // Only the text page is checked here; no wizard is shown and no file is given, so nothing is
    // detected.
    ImportTextPage *page = fixture.mainWindow()->ensureImportWizard()->textPage();
    // The import page's default delimiter is the export target's default character, and it is
    // shown as Tab.
    QCOMPARE(page->delimiter->currentData().toString(), QString(TargetOptions().delimiter));
    QCOMPARE(page->delimiter->currentText(), QStringLiteral("Tab"));
}

void TestImportWizard::formatFollowsTheFileName_data()
{
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("after");
    using F = TransferFormat;
    // Each row gives the format chosen first, a file name, and the format expected afterwards.
    // Extensions match regardless of case, as ".XLS" shows. An unknown extension, or none, keeps
    // the chosen format.
    QTest::newRow(".csv while Excel is chosen") << int(F::XLS) << "/data/partners.csv" << int(F::Text);
    QTest::newRow(".xlsx while Excel is chosen") << int(F::XLS) << "/data/partners.xlsx" << int(F::XLS);
    QTest::newRow(".XLS in capitals while text is chosen") << int(F::Text) << "/data/PARTNERS.XLS" << int(F::XLS);
    QTest::newRow(".dbf") << int(F::XLS) << "/data/partners.dbf" << int(F::DBase);
    QTest::newRow(".db") << int(F::XLS) << "/data/partners.db" << int(F::Paradox);
    QTest::newRow(".html") << int(F::XML) << "/data/links.html" << int(F::HTML);
    QTest::newRow(".docx") << int(F::XLS) << "/data/links.docx" << int(F::Word);
    QTest::newRow(".wks") << int(F::XLS) << "/data/links.wks" << int(F::WKS);
    QTest::newRow(".txt while text is chosen") << int(F::Text) << "/data/links.txt" << int(F::Text);
    QTest::newRow("an extension no format takes") << int(F::HTML) << "/data/links.dat" << int(F::HTML);
    QTest::newRow("no extension") << int(F::XML) << "/data/links" << int(F::XML);
}

void TestImportWizard::formatFollowsTheFileName()
{
    QFETCH(int, chosen);
    QFETCH(QString, file);
    QFETCH(int, after);
    WindowFixture fixture;
    fixture.mainWindow()->ensureImportWizard()->setReaderFactory(readersFor(TransferFormats::importFormats(), {}));
    ScriptedFileDialogs dialogs;
    // One answer is queued for the one Browse click below; unanswered() at the end confirms that
    // it was used.
    dialogs.queue(file);
    withWizard(fixture, [&](ImportWizard *shown) {
        ImportSourcePage *page = shown->sourcePage();
        // Picked with Browse...
        shown->setFormat(TransferFormat(chosen));
        page->browseButton->click();
        QCOMPARE(page->fileName->text(), file);
        QCOMPARE(int(shown->format()), after);
        // Typed: the format follows once the extension is complete.
        shown->setFormat(TransferFormat(chosen));
        page->fileName->clear();
        // Typed one key at a time, the name passes through shorter extensions on the way. For
        // example, "/data/partners.dbf" ends in ".db" (Paradox) for one key before ".dbf" (dBase),
        // and the format must end at dBase.
        QTest::keyClicks(page->fileName, file);
        QCOMPARE(int(shown->format()), after);
        // A name set by the program (a saved set, the last import) leaves the choice alone.
        shown->setFormat(TransferFormat(chosen));
        // Set by the program rather than typed, so the format stays as chosen. In rows where the
        // file's format is the chosen one, this check cannot fail.
        page->fileName->setText(file + QStringLiteral(" "));
        QCOMPARE(int(shown->format()), chosen);
    });
    QCOMPARE(dialogs.unanswered(), 0);
}

void TestImportWizard::previewCountsItsRows_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("status");
    // The status text has a wording for no rows and the singular for one row. It counts up to the
    // preview's size, and past that it says "The first 50 rows.", as the last row shows with
    // PreviewRows plus 5 rows.
    QTest::newRow("none") << 0 << "The source holds no rows.";
    QTest::newRow("one") << 1 << "1 row.";
    QTest::newRow("three") << 3 << "3 rows.";
    QTest::newRow("a full preview") << ImportPreviewPage::PreviewRows + 5 << "The first 50 rows.";
}

void TestImportWizard::previewCountsItsRows()
{
    QFETCH(int, rows);
    QFETCH(QString, status);
    QList<QStringList> given;
    // Builds `rows` rows, none for the first case, each with two columns to match the reader's
    // header.
    for (int i = 0; i < rows; ++i)
        given << QStringList{QStringLiteral("s%1").arg(i), QStringLiteral("x.com")};
    WindowFixture fixture;
    fixture.mainWindow()->ensureImportWizard()->setReaderFactory(readersFor({TransferFormat::XML}, given));
    withWizard(fixture, [&](ImportWizard *shown) {
        shown->setFormat(TransferFormat::XML);
        shown->sourcePage()->fileName->setText(QStringLiteral("rows.xml"));
        ImportDriver::goTo(shown, ImportWizard::PreviewPage);
        QCOMPARE(shown->previewPage()->status->text(), status);
    });
}

// The wizard keeps its size from page to page: no page asks for more room than it was given.
void TestImportWizard::sizeStaysTheSameOnEveryPage()
{
    WindowFixture fixture;
    const QString txt = fixture.filePath(QStringLiteral("partners.txt"));
    writeFile(txt, "Name,URL\r\nalpha,alpha.example/links\r\n");
    fixture.mainWindow()->ensureImportWizard()->setReaderFactory(
        readersFor({TransferFormat::Text, TransferFormat::Database}, {{"alpha", "alpha.example"}}, nullptr,
            {"Partners", "Links"}));
    QList<QSize> sizes;
    withWizard(fixture, [&](ImportWizard *shown) {
        auto look = [&] {
            // A short wait lets the wizard redo its layout for the new page before its size is
            // read.
            QTest::qWait(10);
            sizes << shown->size();
        };
        look();
        shown->setFormat(TransferFormat::Text);
        shown->sourcePage()->fileName->setText(txt);
        // Looks at the text, preview and mode pages in turn. With the source page already counted,
        // that makes four looks here.
        for (int page : {ImportWizard::TextPage, ImportWizard::PreviewPage, ImportWizard::ModePage}) {
            ImportDriver::goTo(shown, page);
            QCOMPARE(shown->currentId(), page);
            look();
        }
        while (shown->currentId() != ImportWizard::SourcePage)
            shown->back();
        shown->setFormat(TransferFormat::Database);
        // A database name is needed before Next leaves the connection page. Two more looks make
        // six in all, checked below.
        shown->connectionPage()->database->setText(QStringLiteral("/home/me/partners.sqlite"));
        for (int page : {ImportWizard::ConnectionPage, ImportWizard::TablePage}) {
            ImportDriver::goTo(shown, page);
            QCOMPARE(shown->currentId(), page);
            look();
        }
    });
    QCOMPARE(sizes.size(), 6);
    for (const QSize &size : sizes)
        QCOMPARE(size, sizes.first());
    // All six sizes equal the first, and its width is at least 720.
    QVERIFY(sizes.first().width() >= 720);
}

// Pictures of every page and of the progress window, for a person to look at. They go to the
// folder named by PELLWICK_PICTURES, else to a folder under the system's temporary folder.
void TestImportWizard::pictures()
{
    QString folder = qEnvironmentVariable("PELLWICK_PICTURES");
    // Falls back to a fixed folder under the system temporary folder. mkpath below creates it, or
    // accepts it if it already exists.
    if (folder.isEmpty())
        folder = QDir::temp().filePath(QStringLiteral("pellwick-import-pictures"));
    QVERIFY(QDir().mkpath(folder));
    WindowFixture fixture;
    const QString csv = fixture.filePath(QStringLiteral("partners.txt"));
    writeFile(csv,
        "Name      URL                 Contact\r\n"
        "alpha     alpha.example/links Ann Smith\r\n"
        "beta      beta.example/friend Bob Jones\r\n");
    QList<QStringList> rows{{"alpha", "alpha.example/links"}, {"beta", "beta.example/friend"}};
    fixture.mainWindow()->ensureImportWizard()->setReaderFactory(readersFor(
        {TransferFormat::Text, TransferFormat::HTML, TransferFormat::Database}, rows, nullptr, {"Partners", "Links"}));
    QStringList saved;
    // Waits briefly so the widget is drawn, then grabs it and requires a picture at least 500
    // pixels wide. The picture is saved as a PNG named after the page, and its path is kept.
    auto snap = [&](QWidget *widget, const QString &name) {
        QTest::qWait(20);
        const QPixmap picture = widget->grab();
        QVERIFY(!picture.isNull());
        QVERIFY(picture.width() >= 500);
        const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
        QVERIFY(picture.save(path));
        saved << path;
    };
    withWizard(fixture, [&](ImportWizard *shown) {
        snap(shown, QStringLiteral("import-1-source"));
        shown->setFormat(TransferFormat::Text);
        shown->sourcePage()->fileName->setText(csv);
        // From the source page with a Text source, next goes to the layout page. The fixed-width
        // breaks are set there so the picture shows them.
        shown->next();
        shown->textPage()->fixedWidth->setChecked(true);
        shown->textPage()->ruler->setBreaks({10, 30});
        snap(shown, QStringLiteral("import-2-text-layout"));
        shown->next();
        snap(shown, QStringLiteral("import-5-preview"));
        shown->next();
        snap(shown, QStringLiteral("import-6-mode"));
        // Three steps back return from the mode page through the preview and layout pages to the
        // source page.
        shown->back();
        shown->back();
        shown->back();
        shown->setFormat(TransferFormat::Database);
        shown->next();
        // The database name is set on the connection page so Next can move on to the table page.
        shown->connectionPage()->database->setText(QStringLiteral("/home/me/partners.sqlite"));
        snap(shown, QStringLiteral("import-3-connection"));
        shown->next();
        snap(shown, QStringLiteral("import-4-table"));
    });
    ImportProgress progress(fixture.mainWindow());
    // The progress window is shown on its own with a total and four counts. It is not tied to a
    // real import.
    progress.setTotal(1000);
    progress.setCounts({412, 380, 25, 7});
    progress.show();
    QTest::qWait(20);
    const QPixmap picture = progress.grab();
    QVERIFY(picture.save(QDir(folder).filePath(QStringLiteral("import-7-progress.png"))));
    QCOMPARE(progress.windowTitle(), QStringLiteral("Importing..."));
    // The fourth count, 7, is the one shown as failed.
    QCOMPARE(progress.countText(QStringLiteral("failed")), QStringLiteral("7"));
    // Six wizard pictures were saved by snap; the progress picture was saved separately above.
    QCOMPARE(saved.size(), 6);
    qInfo("pictures in %s", qPrintable(folder));
}

PELLWICK_TEST_MAIN(TestImportWizard)
#include "tst_importwizard.moc"
