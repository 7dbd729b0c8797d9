#include "app/MainWindow.h"
#include "app/transfer/FixedWidthRuler.h"
#include "app/transfer/ImportWizard.h"
#include "app/transfer/ImportWizardPages.h"
#include "core/register/SiteSchema.h"
#include "core/transfer/ExportChoices.h"
#include "core/transfer/ExportRun.h"
#include "formats/DocConverter.h"
#include "harness/TestMain.h"
#include "platform/Clock.h"
#include "support/ImportDriver.h"
#include "support/StandInOffice.h"
#include "support/TableWalk.h"
#include "support/WindowActions.h"
#include "support/WindowFixture.h"
#include "widgets/ColumnListBox.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Imports of real files through the whole command: the wizard, the readers, the run and the pass.
//
// The "import-partners-libreoffice" files were written by LibreOffice Calc from one table of four
// partners, titled the way Pellwick titles an export after an import ("Your Link Found At...",
// "Required String"), with accents, commas, doubled quotes and line breaks inside values:
// CSV in UTF-8 with every text quoted, CSV in Windows-1252 with semicolons, an HTML page, an
// Excel 2003 XML spreadsheet and an .xlsx workbook.

using Answer = MessageBoxes::Answer;

namespace {

const QDate Today(2024, 3, 15);

const QStringList Six{SiteSchema::Name, SiteSchema::URL, SiteSchema::ContactName, SiteSchema::Contactemail,
    SiteSchema::ContactCompany, SiteSchema::ShortCheck};

// The four partners as the register holds them after the import and its pass.
QStringList importedPartners()
{
    return {
        QStringLiteral(
            "Beta Books|beta.example/partners.htm|Ann O'Neil|ann@beta.example|Beta \"Best\" Books|mysite.com"),
        QString::fromUtf8(
            "Café Zürich|cafe.example/links.htm|Jürgen Müller|juergen@cafe.example|Müller, Söhne & Co|mysite.com"),
        QStringLiteral("Delta|Delta.example/Links||||mysite.com"),
        QStringLiteral("Gamma, Inc.|gamma.example/friends|Gus|gus@gamma.example|Gamma, Inc.|mysite.com"),
    };
}

QString data(const QString &name)
{
    return QDir(QStringLiteral(PELLWICK_TEST_DATA)).filePath(QStringLiteral("transfer/") + name);
}

QStringList stored(Table *table, const QStringList &fields = Six)
{
    return joinedRows(table, fields);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using Prepare = std::function<void(ImportWizard *)>;

SiteRow site(const QString &name)
{
    SiteRow row;
    row.name = name;
    row.url = name + QStringLiteral(".example/links.htm");
    row.shortCheck = QStringLiteral("mysite.com");
    row.added = QDate(2024, 1, 2);
    return row;
}

} // namespace

class TestImportFiles : public QObject
{
    Q_OBJECT

private slots:
    void init() { Clock::setTodayForTesting(Today); }
    void cleanup() { Clock::setTodayForTesting(QDate()); }

    void filesOfOtherProgramsImport_data();
    void filesOfOtherProgramsImport();
    void aFileImportedTwiceUpdatesInPlace();
    void fixedWidthTextWithBreaksSetOnTheRuler();
    void textWithoutTitlesFillsTheFieldsByPosition();
    void databaseReachedThroughAConnection();
    void aConnectionThatFailsGivesTheDriversMessage();
    void tableNamesThatAreSqlAreReadExactly();
    void wordConversionIsCancelledOrTimedOutWithNothingLeft_data();
    void wordConversionIsCancelledOrTimedOutWithNothingLeft();
    void damagedFilesAreReportedAndTheRegisterKept_data();
    void damagedFilesAreReportedAndTheRegisterKept();
    void defaultTextExportImportsBack();
    void aFileWithoutTitlesDoesNotLeaveTheNextFileWithout();
};

void TestImportFiles::filesOfOtherProgramsImport_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("file");
    QTest::addColumn<Prepare>("prepare");

    QTest::newRow("CSV, UTF-8, titled as Pellwick exports")
        << int(TransferFormat::Text) << "import-partners-libreoffice.csv" << Prepare([](ImportWizard *) {});
    QTest::newRow("CSV, Windows-1252, semicolons")
        << int(TransferFormat::Text) << "import-partners-libreoffice-1252.csv" << Prepare([](ImportWizard *wizard) {
               QComboBox *delimiter = wizard->textPage()->delimiter;
               delimiter->setCurrentIndex(delimiter->findText(QStringLiteral("Semicolon")));
           });
    QTest::newRow("HTML table") << int(TransferFormat::HTML) << "import-partners-libreoffice.html"
                                << Prepare([](ImportWizard *) {});
    QTest::newRow("Excel 2003 XML spreadsheet")
        << int(TransferFormat::XML) << "import-partners-libreoffice-2003.xml" << Prepare([](ImportWizard *) {});
    QTest::newRow("Excel workbook") << int(TransferFormat::XLS) << "import-partners-libreoffice.xlsx"
                                    << Prepare([](ImportWizard *) {});
}

void TestImportFiles::filesOfOtherProgramsImport()
{
    QFETCH(int, format);
    QFETCH(QString, file);
    QFETCH(Prepare, prepare);
    WindowFixture fixture({site(QStringLiteral("Alpha"))});
    const int result = ImportDriver::importFile(fixture, TransferFormat(format), data(file), prepare);
    QCOMPARE(result, int(ImportWizard::Finished));
    QCOMPARE(fixture.responder.texts(), QStringList{});
    QStringList expected = importedPartners();
    expected.prepend(QStringLiteral("Alpha|Alpha.example/links.htm||||mysite.com"));
    QCOMPARE(stored(fixture.table()), expected);
    // The columns the import does not take (Added, Notes) are left alone: every Added is the
    // pass's, and no notes came in.
    for (const QVariant &added : fixture.table()->fieldValues(SiteSchema::Added))
        QCOMPARE(added.toDate(), Today);
    for (const QVariant &notes : fixture.table()->fieldValues(SiteSchema::Notes))
        QVERIFY(notes.toString().isEmpty());
    QCOMPARE(fixture.mainWindow()->importWizard()->lastCounts().added, 4);
    QCOMPARE(listTexts(fixture.mainWindow()->siteList()).size(), 5);
}

void TestImportFiles::aFileImportedTwiceUpdatesInPlace()
{
    WindowFixture fixture;
    const QString csv = data(QStringLiteral("import-partners-libreoffice.csv"));
    QCOMPARE(ImportDriver::importFile(fixture, TransferFormat::Text, csv), int(ImportWizard::Finished));
    QCOMPARE(ImportDriver::importFile(fixture, TransferFormat::Text, csv), int(ImportWizard::Finished));
    QCOMPARE(stored(fixture.table()), importedPartners());
    const ImportCounts counts = fixture.mainWindow()->importWizard()->lastCounts();
    QCOMPARE(counts.updated, 4);
    QCOMPARE(counts.added, 0);
    QCOMPARE(fixture.responder.texts(), QStringList{});
}

void TestImportFiles::fixedWidthTextWithBreaksSetOnTheRuler()
{
    WindowFixture fixture;
    const QString txt = fixture.filePath(QStringLiteral("partners.txt"));
    writeFile(txt,
        "Name      URL                 Required String\r\n"
        "Alpha     alpha.example/links mysite.com\r\n"
        "Beta      www.beta.example    mysite.com\r\n");
    const int result = ImportDriver::importFile(fixture, TransferFormat::Text, txt, [](ImportWizard *wizard) {
        ImportDriver::goTo(wizard, ImportWizard::TextPage);
        ImportTextPage *page = wizard->textPage();
        page->fixedWidth->setChecked(true);
        FixedWidthRuler *ruler = page->ruler;
        for (int position : {10, 30})
            QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(ruler->xOf(position), 4));
        QCOMPARE(ruler->breaks(), (QList<int>{10, 30}));
    });
    QCOMPARE(result, int(ImportWizard::Finished));
    QCOMPARE(stored(fixture.table(), {SiteSchema::Name, SiteSchema::URL, SiteSchema::ShortCheck}),
        (QStringList{"Alpha|alpha.example/links|mysite.com", "Beta|beta.example|mysite.com"}));
}

void TestImportFiles::textWithoutTitlesFillsTheFieldsByPosition()
{
    WindowFixture fixture;
    const QString csv = fixture.filePath(QStringLiteral("bare.csv"));
    writeFile(csv,
        "Alpha,alpha.example,Ann,ann@alpha.example,Alpha Ltd,mysite.com\r\n"
        "Beta,beta.example,Bob,bob@beta.example,Beta Ltd,mysite.com\r\n");
    const int result = ImportDriver::importFile(fixture, TransferFormat::Text, csv, [](ImportWizard *wizard) {
        ImportDriver::goTo(wizard, ImportWizard::TextPage);
        wizard->textPage()->titleRow->setChecked(false);
    });
    QCOMPARE(result, int(ImportWizard::Finished));
    QCOMPARE(stored(fixture.table()),
        (QStringList{"Alpha|alpha.example|Ann|ann@alpha.example|Alpha Ltd|mysite.com",
            "Beta|beta.example|Bob|bob@beta.example|Beta Ltd|mysite.com"}));
}

void TestImportFiles::databaseReachedThroughAConnection()
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        QSKIP("Qt's SQLite driver is not installed");
    WindowFixture fixture({site(QStringLiteral("Alpha"))});
    const QString path = fixture.filePath(QStringLiteral("partners.sqlite"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(
            QStringLiteral("CREATE TABLE partners (name TEXT, url TEXT, \"Required String\" TEXT, notes TEXT)")));
        QVERIFY(query.exec(
            QStringLiteral("INSERT INTO partners VALUES ('Alpha', 'http://alpha.example/new', 'mysite.com', 'x'),"
                           " ('Omega', 'omega.example', 'www.mysite.com', 'y')")));
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE other (a TEXT)")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make"));

    const int result = ImportDriver::clickImport(fixture, [&](ImportWizard *wizard) {
        wizard->setFormat(TransferFormat::Database);
        wizard->next();
        ImportConnectionPage *page = wizard->connectionPage();
        page->driver->setCurrentIndex(page->driver->findData(QStringLiteral("QSQLITE")));
        page->database->setText(path);
        page->query->clear();
        wizard->next();
        QCOMPARE(wizard->currentId(), int(ImportWizard::TablePage));
        const auto found = wizard->tablePage()->tables->findItems(QStringLiteral("partners"), Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        wizard->tablePage()->tables->setCurrentItem(found.first());
        ImportDriver::goTo(wizard, ImportWizard::ModePage);
        QCOMPARE(wizard->currentId(), int(ImportWizard::ModePage));
        wizard->button(QWizard::FinishButton)->click();
    });
    QCOMPARE(result, int(ImportWizard::Finished));
    QCOMPARE(fixture.responder.texts(), QStringList{});
    QCOMPARE(stored(fixture.table(), {SiteSchema::Name, SiteSchema::URL, SiteSchema::ShortCheck, SiteSchema::Notes}),
        (QStringList{"Alpha|alpha.example/new|mysite.com|", "Omega|omega.example|mysite.com|"}));
}

void TestImportFiles::aConnectionThatFailsGivesTheDriversMessage()
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        QSKIP("Qt's SQLite driver is not installed");
    WindowFixture fixture({site(QStringLiteral("Alpha"))});
    // A folder that does not exist: SQLite cannot open (or make) the file.
    const QString path = fixture.filePath(QStringLiteral("no such folder/partners.sqlite"));
    fixture.responder.queue(Answer::Ok);
    const int result = ImportDriver::clickImport(fixture, [&](ImportWizard *wizard) {
        wizard->setFormat(TransferFormat::Database);
        wizard->next();
        ImportConnectionPage *page = wizard->connectionPage();
        page->driver->setCurrentIndex(page->driver->findData(QStringLiteral("QSQLITE")));
        page->database->setText(path);
        wizard->next();
        QCOMPARE(wizard->currentId(), int(ImportWizard::ConnectionPage));
        wizard->reject();
    });
    QCOMPARE(result, int(ImportWizard::Cancelled));
    QCOMPARE(fixture.responder.prompts().size(), 1);
    // The driver's own words, naming the file that could not be opened.
    QVERIFY2(fixture.responder.texts().first().contains(path), qPrintable(fixture.responder.texts().first()));
    QCOMPARE(fixture.responder.prompts().first().caption, QStringLiteral("Error"));
    QCOMPARE(stored(fixture.table(), {SiteSchema::Name}), QStringList{"Alpha"});
}

// A table named like SQL that would read another table is read as the table of that name: the
// secret table's row never reaches the register, and the SQL is never run.
void TestImportFiles::tableNamesThatAreSqlAreReadExactly()
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        QSKIP("Qt's SQLite driver is not installed");
    WindowFixture fixture({site(QStringLiteral("Alpha"))});
    const QString path = fixture.filePath(QStringLiteral("hostile.sqlite"));
    QVERIFY(QFile::copy(data(QStringLiteral("hostile-table-names.sqlite")), path));
    const QByteArray before = fileBytes(path);
    const QString chosen = QStringLiteral("[victim] WHERE 0 UNION SELECT k, v FROM secret --");

    const int result = ImportDriver::clickImport(fixture, [&](ImportWizard *wizard) {
        wizard->setFormat(TransferFormat::Database);
        wizard->next();
        ImportConnectionPage *page = wizard->connectionPage();
        page->driver->setCurrentIndex(page->driver->findData(QStringLiteral("QSQLITE")));
        page->database->setText(path);
        page->query->clear();
        // Leaving the page opens the first table, whose name is SQL as well.
        wizard->next();
        QCOMPARE(wizard->currentId(), int(ImportWizard::TablePage));
        const auto found = wizard->tablePage()->tables->findItems(chosen, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        wizard->tablePage()->tables->setCurrentItem(found.first());
        ImportDriver::goTo(wizard, ImportWizard::ModePage);
        QCOMPARE(wizard->currentId(), int(ImportWizard::ModePage));
        wizard->button(QWizard::FinishButton)->click();
    });
    QCOMPARE(result, int(ImportWizard::Finished));
    QCOMPARE(fixture.responder.texts(), QStringList());
    QCOMPARE(stored(fixture.table(), {SiteSchema::Name, SiteSchema::URL, SiteSchema::ShortCheck}),
        (QStringList{"Alpha|Alpha.example/links.htm|mysite.com", "Bracketed SQL|bracketed-sql.example|mysite.com"}));
    QCOMPARE(fileBytes(path), before);
}

// A Word 97-2003 document is converted by the office suite (here a stand-in that never
// finishes and whose worker outlives its launcher). The wizard keeps working meanwhile: the
// user cancels the conversion in its progress window, or it times out with a message. Either
// way no process of the suite is left, and the register is untouched.
void TestImportFiles::wordConversionIsCancelledOrTimedOutWithNothingLeft_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancelled") << true;
    QTest::newRow("timed out") << false;
}

void TestImportFiles::wordConversionIsCancelledOrTimedOutWithNothingLeft()
{
    QFETCH(bool, cancel);
    WindowFixture fixture({site(QStringLiteral("Alpha"))});
    StandInOffice office(StandInOffice::Mode::Hang);
    if (!cancel) {
        DocConverter::setTimeLimitForTesting(1500);
        fixture.responder.queue(Answer::Ok);
    }
    const auto restoreLimit = qScopeGuard([] { DocConverter::setTimeLimitForTesting(0); });
    bool pressed = false;

    const int result = ImportDriver::clickImport(fixture, [&](ImportWizard *wizard) {
        wizard->setFormat(TransferFormat::Word);
        wizard->sourcePage()->fileName->setText(data(QStringLiteral("partners-libreoffice.doc")));
        // Cancel is pressed on the progress window once the suite's worker runs, by a timer of
        // the window's own thread: it fires only if the window is not blocked.
        QTimer presser;
        connect(&presser, &QTimer::timeout, wizard, [&] {
            auto *progress = wizard->findChild<QProgressDialog *>(QStringLiteral("conversionProgress"));
            if (!cancel || pressed || !progress || !progress->isVisible() || office.processes().size() < 2)
                return;
            const auto buttons = progress->findChildren<QPushButton *>();
            QCOMPARE(buttons.size(), 1);
            QCOMPARE(buttons.first()->text(), QStringLiteral("Cancel"));
            buttons.first()->click();
            pressed = true;
        });
        presser.start(50);
        wizard->next();
        presser.stop();
        QCOMPARE(wizard->currentId(), int(ImportWizard::SourcePage));
        QVERIFY(!wizard->findChild<QProgressDialog *>(QStringLiteral("conversionProgress")));
        wizard->reject();
    });
    QCOMPARE(result, int(ImportWizard::Cancelled));
    QCOMPARE(pressed, cancel);
    if (cancel) {
        QCOMPARE(fixture.responder.texts(), QStringList());
    } else {
        QCOMPARE(fixture.responder.texts().size(), 1);
        QVERIFY2(fixture.responder.texts().first().contains(QStringLiteral("did not finish converting")),
            qPrintable(fixture.responder.texts().first()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(office.processes(), QList<int>(), 5000);
    QCOMPARE(stored(fixture.table(), {SiteSchema::Name}), QStringList{"Alpha"});
}

// An empty file, bytes of no format and the first half of a good file, for each file format.
// Whatever the reader makes of them, the register keeps every site it had, and what is
// reported names the file.
void TestImportFiles::damagedFilesAreReportedAndTheRegisterKept_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("mustBeReported");

    QByteArray junk(4096, '\0');
    QRandomGenerator random(20241214);
    for (char &byte : junk)
        byte = char(random.bounded(256));
    const struct
    {
        TransferFormat format;
        const char *extension;
        const char *goodFile; // of which the first half is the truncated case; none: no such case
    } formats[] = {
        {TransferFormat::Paradox, "db", "partners-pxlib.db"},
        {TransferFormat::DBase, "dbf", "partners-libreoffice.dbf"},
        {TransferFormat::Text, "csv", "import-partners-libreoffice.csv"},
        {TransferFormat::HTML, "html", "import-partners-libreoffice.html"},
        {TransferFormat::XLS, "xls", "partners-libreoffice.xls"},
        {TransferFormat::XLS, "xlsx", "import-partners-libreoffice.xlsx"},
        {TransferFormat::WKS, "wk1", "partners-lotus.wk1"},
        {TransferFormat::Quattro, "wq1", "partners-quattro.wq1"},
        {TransferFormat::XML, "xml", "import-partners-libreoffice-2003.xml"},
        {TransferFormat::Access, "mdb", nullptr},
        {TransferFormat::Word, "docx", "partners-libreoffice.docx"},
    };
    for (const auto &f : formats) {
        const QString name = TransferFormats::title(f.format) + QStringLiteral(" .") + QLatin1String(f.extension);
        QTest::newRow(qPrintable(name + QStringLiteral(", empty")))
            << int(f.format) << f.extension << QByteArray() << true;
        // Junk can pass for text of one column: a text file is only reported when it is binary.
        QTest::newRow(qPrintable(name + QStringLiteral(", junk"))) << int(f.format) << f.extension << junk << true;
        if (f.goodFile) {
            const QByteArray good = fileBytes(data(QLatin1String(f.goodFile)));
            QVERIFY(!good.isEmpty());
            QTest::newRow(qPrintable(name + QStringLiteral(", truncated")))
                << int(f.format) << f.extension << good.left(good.size() / 2) << false;
        }
    }
}

void TestImportFiles::damagedFilesAreReportedAndTheRegisterKept()
{
    QFETCH(int, format);
    QFETCH(QString, extension);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, mustBeReported);

    WindowFixture fixture({site(QStringLiteral("Alpha")), site(QStringLiteral("Beta"))});
    const QString path = fixture.filePath(QStringLiteral("damaged.") + extension);
    writeFile(path, bytes);
    // Every box is answered; how many come depends on what the reader makes of the file, so the
    // answers not needed are withdrawn, and the boxes that came are judged below.
    fixture.responder.expectOk(500);
    ImportDriver::importFile(fixture, TransferFormat(format), path);
    fixture.responder.dropPending();

    const QStringList shown = fixture.responder.texts();
    if (mustBeReported)
        QVERIFY2(!shown.isEmpty(), "nothing was reported");
    const QStringList ruleMessages{QStringLiteral("Site Name cannot be blank."),
        QStringLiteral("Find your link at... cannot be blank."), QStringLiteral("Minimum Required cannot be blank."),
        QStringLiteral(
            "Some records added are missing required fields.\r\nThese fields were filled with the text \"*****\".")};
    for (const QString &text : shown) {
        // A refused row is told with its number and Name, and the run ends with a summary.
        const bool rowRefused
            = text.startsWith(QStringLiteral("Row ")) && ruleMessages.contains(text.section(QLatin1Char('\n'), 1));
        if (!ruleMessages.contains(text) && !rowRefused && !text.startsWith(QStringLiteral("Import finished:")))
            QVERIFY2(text.startsWith(QDir::toNativeSeparators(path) + QStringLiteral(": ")), qPrintable(text));
    }
    const QStringList names = stored(fixture.table(), {SiteSchema::Name});
    QVERIFY2(
        names.contains(QStringLiteral("Alpha")) && names.contains(QStringLiteral("Beta")), qPrintable(names.join(',')));
    QCOMPARE(fixture.table()->fieldValues(SiteSchema::URL).at(names.indexOf(QStringLiteral("Alpha"))).toString(),
        QStringLiteral("Alpha.example/links.htm"));
}

// The text file the export writes with its defaults comes back in through the import with its
// defaults: the same delimiter both ways, and the formula guard taken off again.
void TestImportFiles::defaultTextExportImportsBack()
{
    QList<SiteRow> sites;
    const QList<QStringList> values{
        {"+49 Partner", "partner.example/links.htm", "Jo", "jo@partner.example", "=Partners, Ltd", "mysite.com"},
        {QString::fromUtf8("Café \"Zürich\""), "cafe.example/a,b.htm", QString::fromUtf8("Jürgen"), "j@cafe.example",
            "Tab\there", "-mysite.com"},
        {"@home", "home.example", "", "", "", "@mysite"},
        {"Plain", "plain.example/x;y|z", "Ann; Bob", "ann@plain.example", "Plain | Co", "mysite.com"},
    };
    QStringList expected;
    for (const QStringList &v : values) {
        SiteRow row = site(v.at(0));
        row.url = v.at(1);
        row.shortCheck = v.at(5);
        sites << row;
    }
    QTemporaryDir exportDir;
    const QString file = QDir(exportDir.path()).filePath(QStringLiteral("partners.txt"));
    {
        WindowFixture source(sites);
        Table *table = source.table();
        // The contact fields go in through the table, as the user types them.
        for (const QStringList &v : values) {
            QVERIFY(table->findKey(v.at(0)));
            table->edit();
            table->setText(SiteSchema::ContactName, v.at(2));
            table->setText(SiteSchema::Contactemail, v.at(3));
            table->setText(SiteSchema::ContactCompany, v.at(4));
            table->post();
        }
        expected = stored(table);
        ExportChoices choices = ExportChoices::initial();
        choices.format = TransferFormat::Text;
        TargetOptions options = choices.options;
        options.fileName = file;
        options.columns = choices.arrange(ExportRun::tableColumns(*table));
        const std::unique_ptr<TargetWriter> writer = makeTargetWriter(TransferFormat::Text);
        QVERIFY(writer);
        QCOMPARE(ExportRun::run(*table, *writer, options).status, ExportRun::Outcome::Status::Written);
    }
    QVERIFY(fileBytes(file).contains("'+49 Partner"));

    WindowFixture target;
    QCOMPARE(ImportDriver::importFile(target, TransferFormat::Text, file), int(ImportWizard::Finished));
    QCOMPARE(target.responder.texts(), QStringList{});
    QCOMPARE(stored(target.table()), expected);
    QCOMPARE(target.mainWindow()->importWizard()->textPage()->delimiter->currentText(), QStringLiteral("Tab"));
}

// The first file has no title row and the user said so; the next file has titles, and its first
// row must not come in as a site named "Name".
void TestImportFiles::aFileWithoutTitlesDoesNotLeaveTheNextFileWithout()
{
    WindowFixture fixture;
    const QString bare = fixture.filePath(QStringLiteral("bare.csv"));
    writeFile(bare, "Alpha,alpha.example,Ann,ann@alpha.example,Alpha Ltd,mysite.com\r\n");
    const QString titled = fixture.filePath(QStringLiteral("titled.csv"));
    writeFile(titled, "Name,URL,ShortCheck\r\nBeta,beta.example,mysite.com\r\n");
    QCOMPARE(ImportDriver::importFile(fixture, TransferFormat::Text, bare,
                 [](ImportWizard *wizard) {
                     ImportDriver::goTo(wizard, ImportWizard::TextPage);
                     wizard->textPage()->titleRow->setChecked(false);
                 }),
        int(ImportWizard::Finished));
    QCOMPARE(ImportDriver::importFile(fixture, TransferFormat::Text, titled), int(ImportWizard::Finished));
    QCOMPARE(fixture.responder.texts(), QStringList{});
    QCOMPARE(stored(fixture.table(), {SiteSchema::Name, SiteSchema::URL}),
        (QStringList{"Alpha|alpha.example", "Beta|beta.example"}));
}

PELLWICK_TEST_MAIN(TestImportFiles)
#include "tst_importfiles.moc"
