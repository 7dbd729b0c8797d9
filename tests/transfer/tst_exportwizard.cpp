/*
 * Drives ExportWizard, whose pages run Format, Target, Columns, Options and Summary, the way the
 * program's export command does. Writers hands the wizard a factory that gives a RecordingWriter
 * sharing one log for each format it offers, and nothing for the others. execute() runs the wizard
 * modally and plays scripted steps through a zero-delay timer, rejecting whatever is still open.
 * The tests then read the log, the wizard's last outcome and the prompts the fixture's responder
 * answered. They cover which formats can be chosen, how the file name and options follow the
 * format, column choice and order, kept and named settings, replace, failure and cancel prompts,
 * and pictures of each page. init() points the configuration folder at a fresh temporary directory
 * for each test function, so saved settings never carry over from one test to the next.
 */
#include "app/MainWindow.h"
#include "app/transfer/ExportPages.h"
#include "app/transfer/ExportWizard.h"
#include "app/transfer/SavedSettingsBox.h"
#include "core/register/SiteSchema.h"
#include "harness/TestMain.h"
#include "support/RecordingWriter.h"
#include "support/ScriptedFileDialogs.h"
#include "support/WindowFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using Answer = MessageBoxes::Answer;
using Status = ExportRun::Outcome::Status;

namespace {

// URL from the lower-cased name, a fixed date added, and no notes or long check.
SiteRow site(const QString &name, int image = 0)
{
    SiteRow row;
    row.name = name;
    row.url = QStringLiteral("%1.example/links.htm").arg(name.toLower());
    row.shortCheck = QStringLiteral("mysite.com");
    row.imageIndex = image;
    row.added = QDate(2026, 3, 7);
    return row;
}

// Writers for the wizard: a recording writer for each format in `formats`, none for the others.
struct Writers
{
    // By default a writer is offered for every export format; passing a shorter list leaves the
    // others without one.
    explicit Writers(QList<TransferFormat> offered = TransferFormats::exportFormats()) : formats(std::move(offered)) { }

    // The lambda captures this, so the Writers must outlive the wizard. Each call makes a new
    // RecordingWriter on the one shared log, so counts in the log add up over every run made with
    // these Writers.
    ExportWizard::WriterFactory factory()
    {
        return [this](TransferFormat format) -> std::unique_ptr<TargetWriter> {
            // No writer for a format outside the list; formatWithoutWriterCannotBeChosen shows the
            // wizard then refuses Next for that format.
            if (!formats.contains(format))
                return nullptr;
            return std::make_unique<RecordingWriter>(log, refuseRow);
        };
    }

    QList<TransferFormat> formats;
    std::shared_ptr<RecordingWriter::Log> log = std::make_shared<RecordingWriter::Log>();
    // Handed to each writer as the row it refuses; the tests that keep -1 see every row written.
    int refuseRow = -1;
};

// Each list item keeps its format as an int under Qt::UserRole.
TransferFormat formatAt(const QListWidget *list, int row)
{
    return TransferFormat(list->item(row)->data(Qt::UserRole).toInt());
}

// Selects the row whose item holds `format`; if none does, the current row stays.
void pickFormat(ExportWizard &wizard, TransferFormat format)
{
    QListWidget *list = wizard.formatPage()->formatList();
    for (int row = 0; row < list->count(); ++row) {
        if (formatAt(list, row) == format)
            list->setCurrentRow(row);
    }
}

bool nextEnabled(const ExportWizard &wizard)
{
    return wizard.button(QWizard::NextButton)->isEnabled();
}

// Runs the wizard as the command does, modally, and does `steps` to it while it is open. Whatever
// the steps leave open is cancelled, so that a failed check cannot leave the test waiting.
int execute(ExportWizard &wizard, const std::function<void(ExportWizard &)> &steps)
{
    // The timer fires only once execute() has entered the modal loop, so the steps find the wizard
    // shown; the steps are copied into the lambda, and the wizard is captured by reference.
    QTimer::singleShot(0, &wizard, [&wizard, steps] {
        steps(wizard);
        if (wizard.isVisible())
            wizard.reject();
    });
    // The wizard's result, compared by the tests with Finished or Cancelled.
    return wizard.execute();
}

// Stops early on any page that disables Next, so a blocked page ends at that page rather than at
// the summary before Finish is clicked.
void finish(ExportWizard &wizard)
{
    while (wizard.currentId() != ExportWizard::SummaryPageId && nextEnabled(wizard))
        wizard.next();
    wizard.button(QWizard::FinishButton)->click();
}

// Field names of the checked items, in the list's current order.
QStringList checkedColumns(const QListWidget *list)
{
    QStringList result;
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->checkState() == Qt::Checked)
            result << list->item(row)->data(Qt::UserRole).toString();
    }
    return result;
}

QStringList titles(const QList<ExportColumn> &columns)
{
    QStringList result;
    for (const ExportColumn &column : columns)
        result << column.title;
    return result;
}

// The grab must give a picture at least 500 wide; it is saved as <name>.png only when
// PELLWICK_SNAPSHOT_DIR is set.
void snapshot(QWidget *widget, const QString &name)
{
    const QImage picture = widget->grab().toImage();
    QVERIFY(!picture.isNull());
    QVERIFY(picture.width() >= 500);
    const QString dir = qEnvironmentVariable("PELLWICK_SNAPSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(picture.save(QDir(dir).filePath(name + QStringLiteral(".png"))));
}

} // namespace

class TestExportWizard : public QObject
{
    Q_OBJECT

private:
    // Made again for every test function in init() and removed in cleanup().
    std::optional<QTemporaryDir> m_config;

private slots:
    void init()
    {
        // Named sets go to a configuration folder of the test's own.
        m_config.emplace();
        // Set before each test, so the wizard writes named sets and remembered choices in this
        // fresh folder.
        qputenv("XDG_CONFIG_HOME", m_config->path().toUtf8());
    }
    void cleanup() { m_config.reset(); }
    void commandOpensTheWizard();
    void nineteenFormatsSpreadsheetFirstChosen();
    void initialTargetInAFolderThatExists_data();
    void initialTargetInAFolderThatExists();
    void extensionFollowsFormat_data();
    void extensionFollowsFormat();
    void formatWithoutWriterCannotBeChosen();
    void accessSaysNoProgramAndWritesNothing();
    void workbookSaysItWritesXlsx();
    void paradoxTableIsOfferedWithItsMemoFile();
    void columnsCarryCurrentCaptions();
    void columnsLeftOutAndReordered();
    void tableFormatsNameTheirFieldsAfterTheFields_data();
    void tableFormatsNameTheirFieldsAfterTheFields();
    void optionDefaults();
    void optionsFollowTheFormat_data();
    void optionsFollowTheFormat();
    void ldifNeedsABaseDn();
    void spreadsheetTextIsWindows1252ByDefault_data();
    void spreadsheetTextIsWindows1252ByDefault();
    void replacementChosenAndNoticeShown();
    void pdfPaperAndOrientation();
    void finishWritesEveryRecord();
    void lastChoicesKept();
    void cancelledWizardKeepsPreviousChoices();
    void failedExportIsReportedAndWizardStays();
    void existingTargetAsksBeforeReplacing_data();
    void existingTargetAsksBeforeReplacing();
    void cancelInProgressWindowWritesNothing();
    void namedSetsSavedAndLoaded();
    void browseChoosesTheTarget();
    void helpAndBanner();
    void picturesOfEveryPage();
};

void TestExportWizard::commandOpensTheWizard()
{
    WindowFixture fixture({site("Alpha")});
    MainWindow *mainWindow = fixture.mainWindow();
    QVERIFY(mainWindow->exportButton()->isEnabled());
    QString title;
    QList<int> pages;
    // The click runs the dialog modally, so the timer inspects the active modal widget, records
    // title and page ids, and rejects it to end the click.
    QTimer::singleShot(0, mainWindow, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (auto *wizard = qobject_cast<ExportWizard *>(dialog)) {
            title = wizard->windowTitle();
            pages = wizard->pageIds();
        }
        if (dialog)
            dialog->reject();
    });
    QTest::mouseClick(mainWindow->exportButton(), Qt::LeftButton);
    QCOMPARE(title, QString("Pellwick Export"));
    QCOMPARE(pages,
        (QList<int>{ExportWizard::FormatPageId, ExportWizard::TargetPageId, ExportWizard::ColumnsPageId,
            ExportWizard::OptionsPageId, ExportWizard::SummaryPageId}));
    // The wizard stays with the window for the next export.
    QPointer<ExportWizard> first = mainWindow->exportWizard();
    QVERIFY(first);
    // The second opening is only rejected; what matters is which wizard the window holds
    // afterwards.
    QTimer::singleShot(0, mainWindow, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            static_cast<QDialog *>(modal)->reject();
    });
    QTest::mouseClick(mainWindow->exportButton(), Qt::LeftButton);
    QCOMPARE(mainWindow->exportWizard(), first.data());
    QVERIFY(fixture.responder.prompts().isEmpty());
}

void TestExportWizard::nineteenFormatsSpreadsheetFirstChosen()
{
    WindowFixture fixture;
    Writers writers;
    ExportWizard wizard(fixture.table(), fixture.mainWindow(), writers.factory());
    QStringList entries;
    // Any starting value other than XLS makes the comparison fail if the steps never ran.
    TransferFormat chosen = TransferFormat::Database;
    execute(wizard, [&](ExportWizard &w) {
        QListWidget *list = w.formatPage()->formatList();
        for (int row = 0; row < list->count(); ++row)
            entries << list->item(row)->text();
        chosen = formatAt(list, list->currentRow());
    });
    QCOMPARE(entries,
        (QStringList{"Paradox table (*.db)", "dBase table (*.dbf)", "Text file (*.txt)", "HTML file (*.htm *.html)",
            "Excel spreadsheet (*.xls)", "Excel workbook (*.xlsx)", "Word document (*.docx *.doc)", "SYLK file (*.slk)",
            "DIF file (*.dif)", "Lotus 1-2-3 worksheet (*.wk1)", "Quattro Pro worksheet (*.wq1)", "SQL script (*.sql)",
            "XML file (*.xml)", "MS Access database (*.mdb *.accdb)", "Clipboard", "Rich Text document (*.rtf)",
            "SPSS data file (*.sav)", "PDF document (*.pdf)", "LDIF file (*.ldif)"}));
    // The spreadsheet is the first choice, though it is fifth in the list.
    QCOMPARE(chosen, TransferFormat::XLS);
}

void TestExportWizard::initialTargetInAFolderThatExists_data()
{
    QTest::addColumn<bool>("hasDocuments");
    QTest::newRow("the documents folder") << true;
    QTest::newRow("no documents folder: the home folder") << false;
}

void TestExportWizard::initialTargetInAFolderThatExists()
{
    QFETCH(bool, hasDocuments);
    // A home of the test's own; the configuration folder of init() has no user-dirs file, so the
    // documents folder is "Documents" in it.
    QTemporaryDir home;
    // Without this folder the documents location still names home/Documents, but it does not
    // exist, so the wizard has to fall back to the home folder.
    if (hasDocuments)
        QVERIFY(QDir(home.path()).mkdir("Documents"));
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    const QString expectedFolder = hasDocuments ? QDir(home.path()).filePath("Documents") : home.path();
    // Shows that the redirected HOME governs where Qt looks for the documents folder.
    QCOMPARE(
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QDir(home.path()).filePath("Documents"));

    WindowFixture fixture({site("Alpha")});
    Writers writers;
    ExportWizard wizard(fixture.table(), fixture.mainWindow(), writers.factory());
    QString shown;
    const int result = execute(wizard, [&](ExportWizard &w) {
        w.next();
        QCOMPARE(w.currentId(), int(ExportWizard::TargetPageId));
        shown = w.targetPage()->fileEdit()->text();
        finish(w);
    });
    qputenv("HOME", savedHome);
    // The initial target is SMExport.XLS in whichever folder exists.
    QCOMPARE(QDir::fromNativeSeparators(shown), QDir(expectedFolder).filePath("SMExport.XLS"));
    // The first export with the settings as they come is written.
    QCOMPARE(result, int(ExportWizard::Finished));
    QCOMPARE(writers.log->finished, 1);
    QCOMPARE(writers.log->options.fileName, QDir(expectedFolder).filePath("SMExport.XLS"));
}

// From these rows: a known extension of another format is replaced by the format's first one; one
// the format owns (.html, .csv, .doc) stays; none or a trailing dot gains one; "my.sites" keeps
// ".sites" and gains ".pdf"; Clipboard leaves the name alone.
void TestExportWizard::extensionFollowsFormat_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<TransferFormat>("format");
    QTest::addColumn<QString>("after");
    QTest::newRow("initial name, text") << "/d/SMExport.XLS" << TransferFormat::Text << "/d/SMExport.txt";
    QTest::newRow("initial name stays for the spreadsheet")
        << "/d/SMExport.XLS" << TransferFormat::XLS << "/d/SMExport.XLS";
    QTest::newRow("text to HTML") << "/d/sites.txt" << TransferFormat::HTML << "/d/sites.htm";
    QTest::newRow("html kept for HTML") << "/d/sites.html" << TransferFormat::HTML << "/d/sites.html";
    QTest::newRow("csv is text's own") << "/d/sites.csv" << TransferFormat::Text << "/d/sites.csv";
    QTest::newRow("spreadsheet to workbook") << "/d/sites.xls" << TransferFormat::Excel << "/d/sites.xlsx";
    QTest::newRow("doc kept for Word") << "/d/sites.doc" << TransferFormat::Word << "/d/sites.doc";
    QTest::newRow("no extension") << "/d/sites" << TransferFormat::LDIF << "/d/sites.ldif";
    QTest::newRow("a dot in the name") << "/d/my.sites" << TransferFormat::PDF << "/d/my.sites.pdf";
    QTest::newRow("ends in a dot") << "/d/sites." << TransferFormat::SQL << "/d/sites.sql";
    QTest::newRow("clipboard leaves it") << "/d/sites.txt" << TransferFormat::Clipboard << "/d/sites.txt";
}

void TestExportWizard::extensionFollowsFormat()
{
    QFETCH(QString, before);
    QFETCH(TransferFormat, format);
    QFETCH(QString, after);
    // First the function itself, then the same rule as the wizard applies it.
    QCOMPARE(fileNameForFormat(before, format), after);

    // The same in the wizard: picking the format changes the name on the next page.
    WindowFixture fixture;
    Writers writers;
    ExportWizard wizard(fixture.table(), fixture.mainWindow(), writers.factory());
    QString shown;
    execute(wizard, [&](ExportWizard &w) {
        // Set in the wizard's working choices before the target page is shown, so that page starts
        // from `before`.
        w.working().options.fileName = before;
        pickFormat(w, format);
        w.next();
        shown = w.targetPage()->fileEdit()->text();
    });
    if (format != TransferFormat::Clipboard)
        QCOMPARE(QDir::fromNativeSeparators(shown), after);
}

void TestExportWizard::formatWithoutWriterCannotBeChosen()
{
    WindowFixture fixture;
    // Only the text format has a writer, so the spreadsheet chosen first cannot go on.
    Writers writers({TransferFormat::Text});
    ExportWizard wizard(fixture.table(), fixture.mainWindow(), writers.factory());
    bool nextForSpreadsheet = true;
    bool nextForText = false;
    QString note;
    execute(wizard, [&](ExportWizard &w) {
        nextForSpreadsheet = nextEnabled(w);
        note = w.formatPage()->note()->text();
        pickFormat(w, TransferFormat::Text);
        nextForText = nextEnabled(w);
    });
    QVERIFY(!nextForSpreadsheet);
    QCOMPARE(note, QString("Excel spreadsheet is not available in this version of Pellwick."));
    QVERIFY(nextForText);
}

void TestExportWizard::accessSaysNoProgramAndWritesNothing()
{
    WindowFixture fixture({site("Alpha")});
    // Access stays unavailable even with a writer for it.
    Writers writers; // would even give a writer for it
    ExportWizard wizard(fixture.table(), fixture.mainWindow(), writers.factory());
    QString note;
    bool next = true;
    bool finishShown = true;
    const int result = execute(wizard, [&](ExportWizard &w) {
        pickFormat(w, TransferFormat::Access);
        note = w.formatPage()->note()->text();
        next = nextEnabled(w);
        // Next is refused here, so the wizard must still be on the format page.
        w.next(); // refused
        finishShown = w.currentId() != ExportWizard::FormatPageId;
    });
    // Cancelled because execute() rejects the wizard that the refused Next left open.
    QCOMPARE(result, int(ExportWizard::Cancelled));
    QVERIFY(note.contains("No program that can write MS Access databases is installed"));
    // The note names the Excel workbook and dBase table as formats to use instead.
    QVERIFY(note.contains("Excel workbook"));
    QVERIFY(note.contains("dBase table"));
    QVERIFY(!next);
    QVERIFY(!finishShown);
    QVERIFY(!wizard.isAvailable(TransferFormat::Access));
    QCOMPARE(writers.log->begun, 0);
}

void TestExportWizard::workbookSaysItWritesXlsx()
{
    WindowFixture fixture;
    Writers writers;
    ExportWizard wizard(fixture.table(), fixture.mainWindow(), writers.factory());
    QString note;
    execute(wizard, [&](ExportWizard &w) {
        pickFormat(w, TransferFormat::Excel);
        note = w.formatPage()->note()->text();
    });
    QVERIFY2(note.contains("(.xlsx)"), qPrintable(note));
}

void TestExportWizard::paradoxTableIsOfferedWithItsMemoFile()
{
    WindowFixture fixture({site("Alpha")});
    // Without a factory the wizard uses the program's own writers, so this checks the real Paradox
    // writer is offered.
    ExportWizard wizard(fixture.table(), fixture.mainWindow()); // the program's own writers
    QString note;
    bool next = false;
    execute(wizard, [&](ExportWizard &w) {
        pickFormat(w, TransferFormat::Paradox);
        note = w.formatPage()->note()->text();
        next = nextEnabled(w);
        snapshot(&w, "export-1-format-paradox");
    });
    QVERIFY(wizard.isAvailable(TransferFormat::Paradox));
    QVERIFY(next);
    QVERIFY2(note.contains("memo file (.mb)"), qPrintable(note));
    QVERIFY2(note.contains("Windows-1252"), qPrintable(note));
}

void TestExportWizard::columnsCarryCurrentCaptions()
{
    WindowFixture fixture({site("Alpha")});
    Writers writers;
    ExportWizard wizard(fixture.table(), fixture.mainWindow(), writers.factory());
    QStringList before;
    QStringList after;
    // Item texts of the columns page, as the user sees them.
    auto columnTexts = [](ExportWizard &w) {
        QStringList texts;
        QListWidget *list = w.columnsPage()->columnList();
        for (int row = 0; row < list->count(); ++row)
            texts << list->item(row)->text();
        return texts;
    };
    execute(wizard, [&](ExportWizard &w) {
        // Two steps from the format page reach the columns page.
        w.next();
        w.next();
        before = columnTexts(w);
    });
    // An import gives six fields their captions; the next export shows them.
    fixture.table()->setDisplayLabel(SiteSchema::URL, "Your Link Found At...");
    fixture.table()->setDisplayLabel(SiteSchema::ShortCheck, "Required String");
    execute(wizard, [&](ExportWizard &w) {
        w.next();
        w.next();
        after = columnTexts(w);
    });
    // Before any import every field shows its caption, beside its name where the two differ.
    QCOMPARE(before,
        (QStringList{"Name", "Your Link Found At...  (URL)", "Last Updated  (Added)", "Last Found  (LastFound)",
            "Contact Name  (ContactName)", "Contact Email  (Contactemail)", "Company  (ContactCompany)",
            "Required String  (ShortCheck)", "Preferred HTML Code  (LongCheck)", "Result  (ImageIndex)", "Notes"}));
    QCOMPARE(after, before);
}

void TestExportWizard::columnsLeftOutAndReordered()
{
    WindowFixture fixture({site("Alpha", 4)});
    Writers writers;
    ExportWizard wizard(fixture.table(), fixture.mainWindow(), writers.factory());
    bool nextWithNone = true;
    const int result = execute(wizard, [&](ExportWizard &w) {
        w.next();
        w.next();
        ExportColumnsPage *page = w.columnsPage();
        // With no column checked, Next is refused.
        page->checkAll(false);
        nextWithNone = nextEnabled(w);
        QListWidget *list = page->columnList();
        // ImageIndex to the top, then URL under it; Name left where it is.
        list->setCurrentRow(9);
        for (int i = 0; i < 9; ++i)
            page->moveCurrent(-1);
        list->setCurrentRow(2); // URL, now third
        // URL moves above Name: ImageIndex, URL, Name.
        page->moveCurrent(-1);
        for (int row : {0, 1, 2})
            list->item(row)->setCheckState(Qt::Checked);
        QCOMPARE(checkedColumns(list), (QStringList{"ImageIndex", "URL", "Name"}));
        finish(w);
    });
    QVERIFY(!nextWithNone);
    QCOMPARE(result, int(ExportWizard::Finished));
    QCOMPARE(titles(writers.log->options.columns), (QStringList{"Result", "Your Link Found At...", "Name"}));
    // The row follows the new order: image 4, URL, name.
    QCOMPARE(writers.log->rows, (QList<QVariantList>{{4, QString("alpha.example/links.htm"), QString("Alpha")}}));
}

// dBase, Paradox and SQL title columns with field names; text and SPSS use captions.
void TestExportWizard::tableFormatsNameTheirFieldsAfterTheFields_data()
{
    QTest::addColumn<TransferFormat>("format");
    QTest::addColumn<bool>("fieldNames");
    QTest::newRow("dBase") << TransferFormat::DBase << true;
    QTest::newRow("Paradox") << TransferFormat::Paradox << true;
    QTest::newRow("SQL") << TransferFormat::SQL << true;
    QTest::newRow("text: captions") << TransferFormat::Text << false;
    QTest::newRow("SPSS: captions, its labels") << TransferFormat::SPSS << false;
}

void TestExportWizard::tableFormatsNameTheirFieldsAfterTheFields()
{
    QFETCH(TransferFormat, format);
    QFETCH(bool, fieldNames);
    WindowFixture fixture({site("Alpha")});
    // As an import leaves it.
    fixture.table()->setDisplayLabel(SiteSchema::URL, "Your Link Found At...");
    Writers writers;
    ExportWizard wizard(fixture.table(), fixture.mainWindow(), writers.factory());
    QString summary;
    execute(wizard, [&](ExportWizard &w) {
        pickFormat(w, format);
        w.next();
        // A name without extension; the format adds its own.
        w.targetPage()->fileEdit()->setText(fixture.filePath("sites"));
        while (w.currentId() != ExportWizard::SummaryPageId && nextEnabled(w))
            w.next();
        summary = w.summaryPage()->summary()->text();
        w.button(QWizard::FinishButton)->click();
    });
    QCOMPARE(writers.log->finished, 1);
    const QStringList written = titles(writers.log->options.columns);
    QCOMPARE(written.at(1), fieldNames ? QString("URL") : QString("Your Link Found At..."));
    QCOMPARE(written.at(9), fieldNames ? QString("ImageIndex") : QString("Result"));
    // The summary names the columns as the file will.
    QVERIFY2(summary.contains(written.mid(0, 3).join(", ")), qPrintable(summary));
}

void TestExportWizard::optionDefaults()
{
    WindowFixture fixture;
    Writers writers;
    ExportWizard wizard(fixture.table(), fixture.mainWindow(), writers.factory());
    execute(wizard, [&](ExportWizard &w) {
        pickFormat(w, TransferFormat::Text);
        w.next();
        w.next();
        w.next();
        ExportOptionsPage *page = w.optionsPage();
        QCOMPARE(w.currentId(), int(ExportWizard::OptionsPageId));
        QVERIFY(page->titleRow()->isChecked());
        // Defaults for text: title row, delimited, tab, double quote, CRLF, UTF-8 and formula
        // neutralising on.
        QVERIFY(page->delimitedButton()->isChecked());
        QCOMPARE(page->delimiterBox()->currentText(), QString("Tab"));
        QCOMPARE(page->qualifierBox()->currentText(), QString("Double quote (\")"));
        QCOMPARE(page->separatorBox()->currentData().toByteArray(), QByteArray("\r\n"));
        QCOMPARE(page->encodingBox()->currentData().toByteArray(), QByteArray("UTF-8"));
        QVERIFY(page->formulaBox()->isChecked());
        QVERIFY(page->formulaBox()->isEnabled());
        // Fixed width disables the delimiter and the formula setting; turning delimited back on is
        // needed before the delimiter can be chosen.
        page->fixedWidthButton()->setChecked(true);
        QVERIFY(!page->formulaBox()->isEnabled());
        QVERIFY(!page->delimiterBox()->isEnabled());
        page->delimitedButton()->setChecked(true);
        // Index 1 of the encoding box is windows-1252 and index 1 of the delimiter box is a comma,
        // as the options below show.
        page->encodingBox()->setCurrentIndex(1);
        page->delimiterBox()->setCurrentIndex(1);
        finish(w);
    });
    QCOMPARE(writers.log->begun, 1);
    const TargetOptions &options = writers.log->options;
    QVERIFY(options.addTitle);
    QVERIFY(!options.fixedWidth);
    QCOMPARE(options.delimiter, QChar(','));
    QCOMPARE(options.qualifier, QChar('"'));
    QCOMPARE(options.recordSeparator, QByteArray("\r\n"));
    QCOMPARE(options.encoding, QByteArray("windows-1252"));
    QVERIFY(options.neutraliseFormulas);
    // The generator text is set by the wizard, not chosen on the page.
    QCOMPARE(options.generator, QString("SMExport 4.40"));
}

// For each format, which parts of the options page are visible: title row, text group, encoding,
// LDIF, SQL and the replacement setting.
void TestExportWizard::optionsFollowTheFormat_data()
{
    QTest::addColumn<TransferFormat>("format");
    QTest::addColumn<bool>("title");
    QTest::addColumn<bool>("text");
    QTest::addColumn<bool>("encoding");
    QTest::addColumn<bool>("ldif");
    QTest::addColumn<bool>("sql");
    QTest::addColumn<bool>("replace");
    QTest::newRow("text") << TransferFormat::Text << true << true << true << false << false << false;
    QTest::newRow("SYLK") << TransferFormat::SYLK << true << false << true << false << false << true;
    QTest::newRow("DIF") << TransferFormat::DIF << true << false << true << false << false << true;
    QTest::newRow("HTML") << TransferFormat::HTML << true << false << false << false << false << false;
    QTest::newRow("spreadsheet") << TransferFormat::XLS << true << false << false << false << false << false;
    QTest::newRow("Lotus 1-2-3") << TransferFormat::WKS << true << false << false << false << false << true;
    QTest::newRow("Quattro Pro") << TransferFormat::Quattro << true << false << false << false << false << true;
    QTest::newRow("XML") << TransferFormat::XML << false << false << false << false << false << false;
    QTest::newRow("dBase") << TransferFormat::DBase << false << false << false << false << false << true;
    QTest::newRow("Paradox") << TransferFormat::Paradox << false << false << false << false << false << true;
    QTest::newRow("SQL") << TransferFormat::SQL << false << false << false << false << true << false;
    QTest::newRow("LDIF") << TransferFormat::LDIF << false << false << false << true << false << false;
}

void TestExportWizard::optionsFollowTheFormat()
{
    QFETCH(TransferFormat, format);
    QFETCH(bool, title);
    QFETCH(bool, text);
    QFETCH(bool, encoding);
    QFETCH(bool, ldif);
    QFETCH(bool, sql);
    QFETCH(bool, replace);
    WindowFixture fixture;
    Writers writers;
    ExportWizard wizard(fixture.table(), fixture.mainWindow(), writers.factory());
    QList<bool> shown;
    execute(wizard, [&](ExportWizard &w) {
        pickFormat(w, format);
        w.next();
        w.next();
        w.next();
        ExportOptionsPage *page = w.optionsPage();
        shown = {page->titleRow()->isVisible(), page->textGroup()->isVisible(), page->encodingGroup()->isVisible(),
            page->ldifGroup()->isVisible(), page->sqlGroup()->isVisible(), page->replaceBox()->isVisible()};
    });
    // Visibility is read while the options page is shown, so it reflects what the user sees.
    QCOMPARE(shown, (QList<bool>{title, text, encoding, ldif, sql, replace}));
}

void TestExportWizard::spreadsheetTextIsWindows1252ByDefault_data()
{
    QTest::addColumn<TransferFormat>("format");
    QTest::newRow("SYLK") << TransferFormat::SYLK;
    QTest::newRow("DIF") << TransferFormat::DIF;
}

// SYLK and DIF start at windows-1252 with the replacement setting shown and off; choosing UTF-8
// hides it.
void TestExportWizard::spreadsheetTextIsWindows1252ByDefault()
{
    QFETCH(TransferFormat, format);
    WindowFixture fixture({site("Alpha")});
    Writers writers;
    ExportWizard wizard(fixture.table(), fixture.mainWindow(), writers.factory());
    bool replaceShownForUtf8 = true;
    QString summary;
    execute(wizard, [&](ExportWizard &w) {
        pickFormat(w, format);
        w.next();
        w.next();
        w.next();
        ExportOptionsPage *page = w.optionsPage();
        QCOMPARE(page->encodingBox()->currentData().toByteArray(), QByteArray("windows-1252"));
        QVERIFY(page->replaceBox()->isVisible());
        // The picture takes the first word of the format's title, so "SYLK file (*.slk)" gives
        // "export-4-options-sylk".
        snapshot(&w,
            QStringLiteral("export-4-options-")
                + TransferFormats::title(format).section(QLatin1Char(' '), 0, 0).toLower());
        QVERIFY(!page->replaceBox()->isChecked());
        page->encodingBox()->setCurrentIndex(page->encodingBox()->findData(QByteArray("UTF-8")));
        // UTF-8 holds every character: nothing to replace.
        replaceShownForUtf8 = page->replaceBox()->isVisible();
        w.next();
        summary = w.summaryPage()->summary()->text();
        w.button(QWizard::FinishButton)->click();
    });
    QVERIFY(!replaceShownForUtf8);
    QVERIFY2(summary.contains("Character set: UTF-8"), qPrintable(summary));
    QCOMPARE(writers.log->finished, 1);
    // The choice goes to spreadsheetEncoding; the text file's encoding stays as it was.
    QCOMPARE(writers.log->options.spreadsheetEncoding, QByteArray("UTF-8"));
    // The text file's own character set stays as it was.
    QCOMPARE(writers.log->options.encoding, QByteArray("UTF-8"));

    // A text export afterwards still starts from UTF-8, and SYLK and DIF keep their choice.
    ExportWizard text(fixture.table(), fixture.mainWindow(), writers.factory());
    QByteArray textEncoding;
    execute(text, [&](ExportWizard &w) {
        pickFormat(w, TransferFormat::Text);
        w.next();
        w.next();
        w.next();
        textEncoding = w.optionsPage()->encodingBox()->currentData().toByteArray();
    });
    QCOMPARE(textEncoding, QByteArray("UTF-8"));
}

void TestExportWizard::replacementChosenAndNoticeShown()
{
    WindowFixture fixture({site("Alpha")});
    Writers writers;
    // The writer reports this notice after a finished run, and the wizard must show it as a
    // warning.
    writers.log->notice
        = QStringLiteral("1 value held characters the format cannot hold; each of them was written as ?.");
    ExportWizard wizard(fixture.table(), fixture.mainWindow(), writers.factory());
    QString summary;
    // The responder is told to expect one prompt and answer it with Ok.
    fixture.responder.expectOk(1);
    execute(wizard, [&](ExportWizard &w) {
        pickFormat(w, TransferFormat::DBase);
        w.next();
        w.targetPage()->fileEdit()->setText(fixture.filePath("sites.dbf"));
        w.next();
        w.next();
        // Checking the box sets replaceUnencodable in the options the writer gets.
        w.optionsPage()->replaceBox()->setChecked(true);
        snapshot(&w, "export-4-options-dbase");
        w.next();
        summary = w.summaryPage()->summary()->text();
        w.button(QWizard::FinishButton)->click();
    });
    QVERIFY2(summary.contains("Characters the format cannot hold: written as ?"), qPrintable(summary));
    QCOMPARE(writers.log->finished, 1);
    QVERIFY(writers.log->options.replaceUnencodable);
    QCOMPARE(fixture.responder.prompts().size(), 1);
    QCOMPARE(fixture.responder.prompts().first().caption, QString("Warning"));
    QCOMPARE(fixture.responder.prompts().first().text, writers.log->notice);
}

void TestExportWizard::ldifNeedsABaseDn()
{
    WindowFixture fixture({site("Alpha")});
    Writers writers;
    ExportWizard wizard(fixture.table(), fixture.mainWindow(), writers.factory());
    execute(wizard, [&](ExportWizard &w) {
        pickFormat(w, TransferFormat::LDIF);
        w.next();
        w.next();
        w.next();
        QLineEdit *baseDn = w.optionsPage()->baseDnEdit();
        QCOMPARE(baseDn->text(), QString("dc=example,dc=com"));
        // An empty base DN refuses Next; any text allows it again.
        baseDn->setText("");
        QVERIFY(!nextEnabled(w));
        baseDn->setText("ou=partners,dc=mysite,dc=com");
        QVERIFY(nextEnabled(w));
        finish(w);
    });
    QCOMPARE(writers.log->options.ldifBaseDn, QString("ou=partners,dc=mysite,dc=com"));
}

void TestExportWizard::pdfPaperAndOrientation()
{
    WindowFixture fixture({site("Alpha")});
    Writers writers;
    ExportWizard wizard(fixture.table(), fixture.mainWindow(), writers.factory());
    QList<bool> shownFor;
    QString defaultSize;
    QString defaultOrientation;
    QString summary;
    QVariantMap saved;
    execute(wizard, [&](ExportWizard &w) {
        // The PDF group is hidden for text; the wizard steps back to the format page to choose
        // PDF.
        pickFormat(w, TransferFormat::Text);
        w.next();
        w.next();
        w.next();
        shownFor << w.optionsPage()->pdfGroup()->isVisible();
        w.back();
        w.back();
        w.back();
        pickFormat(w, TransferFormat::PDF);
        w.next();
        w.targetPage()->fileEdit()->setText(fixture.filePath("sites.pdf"));
        w.next();
        w.next();
        ExportOptionsPage *page = w.optionsPage();
        shownFor << page->pdfGroup()->isVisible();
        defaultSize = page->pdfPageSizeBox()->currentText();
        defaultOrientation = page->pdfOrientationBox()->currentText();
        QStringList sizes;
        for (int i = 0; i < page->pdfPageSizeBox()->count(); ++i)
            sizes << page->pdfPageSizeBox()->itemText(i);
        QCOMPARE(sizes,
            (QStringList{"A4 (210 \u00D7 297 mm)", "Letter (8.5 \u00D7 11 in)", "A3 (297 \u00D7 420 mm)",
                "Legal (8.5 \u00D7 14 in)"}));
        // Index 2 is A3; the orientation is chosen by its data, not its place in the box.
        page->pdfPageSizeBox()->setCurrentIndex(2);
        page->pdfOrientationBox()->setCurrentIndex(page->pdfOrientationBox()->findData(int(QPageLayout::Portrait)));
        w.next();
        summary = w.summaryPage()->summary()->text();
        // The working choices as a map, the form a named set is saved in.
        saved = w.working().toMap();
        w.button(QWizard::FinishButton)->click();
    });
    QCOMPARE(shownFor, (QList<bool>{false, true}));
    // Across the page at first; A4, or Letter where the locale measures in US units.
    const bool us = QLocale().measurementSystem() == QLocale::ImperialUSSystem;
    QVERIFY2(defaultSize.startsWith(us ? "Letter" : "A4"), qPrintable(defaultSize));
    QVERIFY2(defaultOrientation.startsWith("Landscape"), qPrintable(defaultOrientation));
    QVERIFY2(summary.contains("Page: A3, portrait"), qPrintable(summary));
    QCOMPARE(writers.log->options.pdfPageSize, QPageSize::A3);
    QCOMPARE(writers.log->options.pdfOrientation, QPageLayout::Portrait);

    // A saved set keeps them by name; a set from before they existed keeps the current ones.
    QCOMPARE(saved.value("pdfPageSize").toString(), QString("A3"));
    QCOMPARE(saved.value("pdfOrientation").toString(), QString("portrait"));
    const ExportChoices loaded = ExportChoices::fromMap(saved, ExportChoices::initial());
    QCOMPARE(loaded.options.pdfPageSize, QPageSize::A3);
    QCOMPARE(loaded.options.pdfOrientation, QPageLayout::Portrait);
    // A map without a page size and with an orientation it cannot read keeps both from the
    // fallback choices passed to fromMap.
    QVariantMap older = saved;
    older.remove("pdfPageSize");
    older.insert("pdfOrientation", "sideways");
    const ExportChoices kept = ExportChoices::fromMap(older, loaded);
    QCOMPARE(kept.options.pdfPageSize, QPageSize::A3);
    QCOMPARE(kept.options.pdfOrientation, QPageLayout::Portrait);
}

void TestExportWizard::finishWritesEveryRecord()
{
    // File order Charlie, alpha, Bravo with images 1, 2, 3; key order puts alpha first and
    // Charlie, image 1, last.
    WindowFixture fixture({site("Charlie", 1), site("alpha", 2), site("Bravo", 3)});
    QVERIFY(fixture.table()->findKey("Bravo"));
    Writers writers;
    ExportWizard wizard(fixture.table(), fixture.mainWindow(), writers.factory());
    QString summary;
    const int result = execute(wizard, [&](ExportWizard &w) {
        pickFormat(w, TransferFormat::Text);
        // Every page allows Next for a text export, so this loop needs no check on the button.
        while (w.currentId() != ExportWizard::SummaryPageId)
            w.next();
        summary = w.summaryPage()->summary()->text();
        w.button(QWizard::FinishButton)->click();
    });
    QCOMPARE(result, int(ExportWizard::Finished));
    QCOMPARE(wizard.lastOutcome().status, Status::Written);
    QCOMPARE(writers.log->finished, 1);
    QCOMPARE(writers.log->rows.size(), 3);
    QCOMPARE(writers.log->rows.at(0).at(0).toString(), QString("alpha"));
    QCOMPARE(writers.log->rows.at(2).at(9).toInt(), 1);
    QVERIFY(writers.log->options.fileName.endsWith("/SMExport.txt"));
    QVERIFY2(summary.contains("Format: Text file"), qPrintable(summary));
    QVERIFY2(summary.contains("SMExport.txt"), qPrintable(summary));
    // The wizard's run leaves the table on Bravo, where it stood.
    QCOMPARE(fixture.table()->text(SiteSchema::Name), QString("Bravo"));
    QVERIFY(fixture.responder.prompts().isEmpty());
}

void TestExportWizard::lastChoicesKept()
{
    WindowFixture fixture({site("Alpha")});
    Writers writers;
    ExportWizard wizard(fixture.table(), fixture.mainWindow(), writers.factory());
    const QString target = fixture.filePath("partners.htm");
    // Choices made in one run come back the next time the same wizard is executed.
    execute(wizard, [&](ExportWizard &w) {
        pickFormat(w, TransferFormat::HTML);
        w.next();
        QLineEdit *file = w.targetPage()->fileEdit();
        file->selectAll();
        QTest::keyClicks(file, target);
        w.next();
        // Item 2 is Added; the other ten columns stay checked.
        w.columnsPage()->columnList()->item(2)->setCheckState(Qt::Unchecked); // Added
        w.next();
        w.optionsPage()->titleRow()->setChecked(false);
        finish(w);
    });
    QCOMPARE(writers.log->finished, 1);

    TransferFormat format = TransferFormat::Database;
    QString file;
    QStringList columns;
    bool title = true;
    execute(wizard, [&](ExportWizard &w) {
        QListWidget *list = w.formatPage()->formatList();
        format = formatAt(list, list->currentRow());
        w.next();
        file = w.targetPage()->fileEdit()->text();
        w.next();
        columns = checkedColumns(w.columnsPage()->columnList());
        w.next();
        title = w.optionsPage()->titleRow()->isChecked();
    });
    QCOMPARE(format, TransferFormat::HTML);
    QCOMPARE(QDir::fromNativeSeparators(file), target);
    QVERIFY(!columns.contains("Added"));
    QCOMPARE(columns.size(), 10);
    QVERIFY(!title);
}

void TestExportWizard::cancelledWizardKeepsPreviousChoices()
{
    WindowFixture fixture;
    Writers writers;
    ExportWizard wizard(fixture.table(), fixture.mainWindow(), writers.factory());
    // This run is cancelled by execute(), so its PDF choice is not kept and the next run starts
    // from the spreadsheet.
    execute(wizard, [&](ExportWizard &w) { pickFormat(w, TransferFormat::PDF); });
    TransferFormat format = TransferFormat::Database;
    execute(wizard, [&](ExportWizard &w) {
        QListWidget *list = w.formatPage()->formatList();
        format = formatAt(list, list->currentRow());
    });
    QCOMPARE(format, TransferFormat::XLS);
}

void TestExportWizard::failedExportIsReportedAndWizardStays()
{
    WindowFixture fixture({site("Alpha"), site("Bravo")});
    Writers writers;
    // The writer refuses the second record, so the run fails after one row.
    writers.refuseRow = 1;
    ExportWizard wizard(fixture.table(), fixture.mainWindow(), writers.factory());
    // One Ok answers the error prompt.
    fixture.responder.queue(Answer::Ok);
    bool openAfterFailure = false;
    const int result = execute(wizard, [&](ExportWizard &w) {
        pickFormat(w, TransferFormat::Text);
        w.next();
        w.targetPage()->fileEdit()->setText(fixture.filePath("sites.txt"));
        finish(w);
        // After the failure the wizard stays open on the summary; execute() then rejects it, hence
        // Cancelled.
        openAfterFailure = w.isVisible() && w.currentId() == ExportWizard::SummaryPageId;
    });
    QVERIFY(openAfterFailure);
    QCOMPARE(result, int(ExportWizard::Cancelled));
    QCOMPARE(wizard.lastOutcome().status, Status::Failed);
    QCOMPARE(writers.log->finished, 0);
    QCOMPARE(fixture.responder.prompts().size(), 1);
    const MessageBoxes::Prompt prompt = fixture.responder.prompts().first();
    QCOMPARE(prompt.caption, QString("Error"));
    // The prompt names the target with native separators, then the writer's error.
    QCOMPARE(prompt.text,
        QString("The export was not written.\n%1: No space left on device")
            .arg(QDir::toNativeSeparators(fixture.filePath("sites.txt"))));
}

void TestExportWizard::existingTargetAsksBeforeReplacing_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::newRow("replace") << Answer::Ok;
    QTest::newRow("keep") << Answer::Cancel;
}

void TestExportWizard::existingTargetAsksBeforeReplacing()
{
    QFETCH(Answer, answer);
    WindowFixture fixture({site("Alpha")});
    const QString target = fixture.filePath("sites.txt");
    // An empty file at the target, so leaving the target page asks before replacing.
    QFile existing(target);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    Writers writers;
    ExportWizard wizard(fixture.table(), fixture.mainWindow(), writers.factory());
    fixture.responder.queue(answer);
    int page = -1;
    execute(wizard, [&](ExportWizard &w) {
        pickFormat(w, TransferFormat::Text);
        w.next();
        w.targetPage()->fileEdit()->setText(target);
        w.next();
        page = w.currentId();
    });
    QCOMPARE(fixture.responder.prompts().size(), 1);
    QCOMPARE(fixture.responder.prompts().first().caption, QString("Warning"));
    QCOMPARE(fixture.responder.prompts().first().text,
        QString("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(target)));
    // Ok goes on to the columns page; Cancel keeps the target page.
    QCOMPARE(page, answer == Answer::Ok ? int(ExportWizard::ColumnsPageId) : int(ExportWizard::TargetPageId));
}

void TestExportWizard::cancelInProgressWindowWritesNothing()
{
    QList<SiteRow> rows;
    // 2000 records make the run long enough for the progress window to show while rows are
    // written.
    for (int i = 0; i < 2000; ++i)
        rows << site(QStringLiteral("Site %1").arg(i, 4, 10, QLatin1Char('0')));
    WindowFixture fixture(rows);
    Writers writers;
    ExportWizard wizard(fixture.table(), fixture.mainWindow(), writers.factory());
    QString progressTitle;
    bool stillOpen = false;
    execute(wizard, [&](ExportWizard &w) {
        pickFormat(w, TransferFormat::Text);
        // The user cancels in the progress window once rows are being written.
        QTimer watcher;
        // A zero-interval timer still fires while the progress window processes events during the
        // run.
        watcher.setInterval(0);
        connect(&watcher, &QTimer::timeout, &w, [&] {
            const auto dialogs = w.findChildren<QProgressDialog *>();
            if (!dialogs.isEmpty() && dialogs.first()->isVisible() && !writers.log->rows.isEmpty()) {
                progressTitle = dialogs.first()->windowTitle();
                dialogs.first()->cancel();
            }
        });
        watcher.start();
        finish(w);
        watcher.stop();
        stillOpen = w.isVisible();
    });
    QCOMPARE(progressTitle, QString("Exporting..."));
    QCOMPARE(wizard.lastOutcome().status, Status::Cancelled);
    QVERIFY(stillOpen);
    // The writer was begun but never finished, no prompt was shown, and the wizard stays open.
    QCOMPARE(writers.log->begun, 1);
    QCOMPARE(writers.log->finished, 0);
    QVERIFY(writers.log->rows.size() < 2000);
    QVERIFY(fixture.responder.prompts().isEmpty());
}

void TestExportWizard::namedSetsSavedAndLoaded()
{
    WindowFixture fixture({site("Alpha", 2)});
    Writers writers;
    ExportWizard wizard(fixture.table(), fixture.mainWindow(), writers.factory());
    const QString target = fixture.filePath("weekly.txt");
    QString summaryAfterLoad;
    execute(wizard, [&](ExportWizard &w) {
        pickFormat(w, TransferFormat::Text);
        w.next();
        w.targetPage()->fileEdit()->setText(target);
        w.next();
        w.columnsPage()->checkAll(false);
        w.columnsPage()->columnList()->item(0)->setCheckState(Qt::Checked);
        w.next();
        w.optionsPage()->delimiterBox()->setCurrentIndex(2); // semicolon
        w.next();
        SavedSettingsBox *box = w.summaryPage()->savedSettings();
        box->nameBox()->setEditText("Weekly names");
        // The set is saved with the choices as they stand now: text, weekly.txt, Name only,
        // semicolon.
        box->saveSet();
        // Everything changed afterwards comes back with the set.
        w.back();
        w.optionsPage()->delimiterBox()->setCurrentIndex(0);
        w.back();
        w.columnsPage()->checkAll(true);
        w.back();
        w.back();
        pickFormat(w, TransferFormat::HTML);
        while (w.currentId() != ExportWizard::SummaryPageId)
            w.next();
        box->nameBox()->setEditText("Weekly names");
        // Loading brings back every saved choice, the format included.
        box->loadSet();
        summaryAfterLoad = w.summaryPage()->summary()->text();
        w.button(QWizard::FinishButton)->click();
    });
    QCOMPARE(writers.log->finished, 1);
    QCOMPARE(writers.log->options.fileName, target);
    QCOMPARE(writers.log->options.delimiter, QChar(';'));
    QCOMPARE(titles(writers.log->options.columns), QStringList{"Name"});
    QVERIFY2(summaryAfterLoad.contains("Format: Text file"), qPrintable(summaryAfterLoad));

    // The set outlives the wizard: another one lists it.
    ExportWizard another(fixture.table(), fixture.mainWindow(), writers.factory());
    QStringList names;
    execute(another, [&](ExportWizard &w) {
        while (w.currentId() != ExportWizard::SummaryPageId && nextEnabled(w))
            w.next();
        QComboBox *box = w.summaryPage()->savedSettings()->nameBox();
        for (int i = 0; i < box->count(); ++i)
            names << box->itemText(i);
    });
    QCOMPARE(names, QStringList{"Weekly names"});
}

void TestExportWizard::browseChoosesTheTarget()
{
    WindowFixture fixture({site("Alpha")});
    ScriptedFileDialogs dialogs;
    const QString chosen = fixture.filePath("chosen");
    // The scripted dialog returns this name without extension.
    dialogs.queue(chosen);
    Writers writers;
    ExportWizard wizard(fixture.table(), fixture.mainWindow(), writers.factory());
    QString shown;
    execute(wizard, [&](ExportWizard &w) {
        pickFormat(w, TransferFormat::HTML);
        w.next();
        w.targetPage()->browseButton()->click();
        shown = w.targetPage()->fileEdit()->text();
    });
    QCOMPARE(dialogs.requests().size(), 1);
    // The browse asks for a save name with the chosen format's filter.
    QCOMPARE(dialogs.requests().first().purpose, FileDialogs::Purpose::Save);
    QCOMPARE(dialogs.requests().first().filter, QString("HTML file (*.htm *.html)"));
    // The chosen name takes the format's extension.
    QCOMPARE(QDir::fromNativeSeparators(shown), chosen + ".htm");
}

void TestExportWizard::helpAndBanner()
{
    WindowFixture fixture;
    Writers writers;
    ExportWizard wizard(fixture.table(), fixture.mainWindow(), writers.factory());
    QVERIFY(wizard.testOption(QWizard::HaveHelpButton));
    auto *banner = qobject_cast<QLabel *>(wizard.sideWidget());
    QVERIFY(banner);
    // The side banner is a label with a picture at a fixed size.
    QCOMPARE(banner->size(), QSize(95, 205));
    QVERIFY(!banner->pixmap().isNull());
}

void TestExportWizard::picturesOfEveryPage()
{
    WindowFixture fixture({site("Alpha")});
    fixture.table()->setDisplayLabel(SiteSchema::URL, "Your Link Found At...");
    // Four formats from the list, plus LDIF, Clipboard and PDF, get writers; the rest are shown
    // unavailable, Paradox among them.
    Writers writers(TransferFormats::exportFormats().mid(2, 4)); // some formats without a writer
    writers.formats << TransferFormat::LDIF << TransferFormat::Clipboard << TransferFormat::PDF;
    ExportWizard wizard(fixture.table(), fixture.mainWindow(), writers.factory());
    execute(wizard, [&](ExportWizard &w) {
        // A short wait lets the wizard lay out before the first picture.
        QTest::qWait(50);
        snapshot(&w, "export-1-format");
        pickFormat(w, TransferFormat::Access);
        snapshot(&w, "export-1-format-access");
        pickFormat(w, TransferFormat::Paradox);
        snapshot(&w, "export-1-format-unavailable");
        pickFormat(w, TransferFormat::Text);
        w.next();
        snapshot(&w, "export-2-target");
        w.next();
        snapshot(&w, "export-3-columns");
        w.next();
        snapshot(&w, "export-4-options-text");
        w.back();
        w.back();
        w.back();
        pickFormat(w, TransferFormat::Clipboard);
        w.next();
        snapshot(&w, "export-2-target-clipboard");
        w.back();
        pickFormat(w, TransferFormat::LDIF);
        w.next();
        w.next();
        w.next();
        snapshot(&w, "export-4-options-ldif");
        w.next();
        snapshot(&w, "export-5-summary");
        w.back();
        w.back();
        w.back();
        w.back();
        pickFormat(w, TransferFormat::PDF);
        w.next();
        w.next();
        w.next();
        snapshot(&w, "export-4-options-pdf");
    });
}

// The harness macro supplies main() for this test class.
PELLWICK_TEST_MAIN(TestExportWizard)
#include "tst_exportwizard.moc"
