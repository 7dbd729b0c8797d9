/*
 * Registers a format the program is not built with, through `TransferFormats::add` in
 * `initTestCase`, then drives both wizards with it. Qt Test runs `initTestCase` before every other
 * slot, and each test relies on that registration. The export tests check that the format is
 * listed last, that its descriptor's note and title-row choice appear on the pages, and that its
 * writer produces the expected lines. The import test exports two sites to a `.lst` file, imports
 * that file into an empty window with `PlainListReader`, and compares the imported fields with the
 * source table.
 */
#include "app/MainWindow.h"
#include "app/transfer/ExportPages.h"
#include "app/transfer/ExportWizard.h"
#include "app/transfer/ImportWizard.h"
#include "app/transfer/ImportWizardPages.h"
#include "core/register/SiteSchema.h"
#include "core/transfer/ExportChoices.h"
#include "formats/ExportValues.h"
#include "formats/SourceReader.h"
#include "formats/StreamTargetWriter.h"
#include "formats/TargetWriter.h"
#include "formats/TransferFormat.h"
#include "harness/TestMain.h"
#include "support/ExportDriver.h"
#include "support/ImportDriver.h"
#include "support/TableWalk.h"
#include "support/WindowFixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QTest>

// A format the program is not built with, added by its descriptor and its reader and writer
// alone: both wizards offer it, the export writes with its writer and the import reads with its
// reader, and nothing else of the program is told about it.
namespace {

// A list of sites as plain lines: the titles, then one line per site, the values between tabs.
constexpr auto PlainList = TransferFormat(1000);

// The base writer calls `writeStart` once and then `writeRecord` for each row, and each returns
// the result of `put`. Every line ends in a bare LF, not CR LF.
class PlainListWriter : public StreamTargetWriter
{
public:
    PlainListWriter() : StreamTargetWriter(nullptr) { }

protected:
    bool writeStart() override
    {
        // With the title choice off, returning true lets the export go on and write records only,
        // with no title line.
        if (!options().addTitle)
            return true;
        QStringList titles;
        for (const ExportColumn &column : options().columns)
            titles << column.title;
        return put(titles.join(QLatin1Char('\t')) + QLatin1Char('\n'));
    }
    bool writeRecord(const QVariantList &values) override
    {
        QStringList texts;
        for (const QVariant &value : values)
            texts << ExportValues::text(value);
        return put(texts.join(QLatin1Char('\t')) + QLatin1Char('\n'));
    }
};

// Reads the whole file when opened and then hands out one line per `readRow` call until none are
// left. An empty file fails as `Malformed`. A file without a title line has its first record taken
// as the titles.
class PlainListReader : public SourceReader
{
public:
    bool open(const SourceOptions &options) override
    {
        QFile file(options.fileName);
        if (!file.open(QIODevice::ReadOnly))
            return fail(FormatError::Kind::CannotOpen, options.fileName, file.errorString());
        // `SkipEmptyParts` drops the empty piece after the writer's final newline, along with any
        // blank lines, so no empty row is read.
        m_lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (m_lines.isEmpty())
            return fail(FormatError::Kind::Malformed, options.fileName, QStringLiteral("no titles"));
        // Removing the title line here means the first `readRow` returns the first record.
        m_titles = m_lines.takeFirst().split(QLatin1Char('\t'));
        return true;
    }
    QStringList columnTitles() const override { return m_titles; }
    bool readRow(QStringList &values) override
    {
        if (m_lines.isEmpty())
            return false;
        values = m_lines.takeFirst().split(QLatin1Char('\t'));
        return true;
    }

private:
    QStringList m_titles;
    QStringList m_lines;
};

// Places of 1000 are expected to put the format after every built-in one in both lists. `TitleRow`
// is what makes the export options page show the title choice. The reader factory ignores the file
// name it is given.
FormatDescriptor plainList()
{
    return {.id = PlainList,
        .title = QStringLiteral("Plain list"),
        .filePatterns = QStringLiteral("*.lst"),
        .extension = QStringLiteral("lst"),
        .importPlace = 1000,
        .exportPlace = 1000,
        .flags = FormatDescriptor::TitleRow,
        .reader = [](const QString &) { return std::make_unique<PlainListReader>(); },
        .writer = [] { return std::make_unique<PlainListWriter>(); },
        .note = QStringLiteral("Writes one line per site, the values between tabs.")};
}

SiteRow site(const QString &name)
{
    SiteRow row;
    row.name = name;
    // The URL is built from the name in lower case, so "Alpha" gives "alpha.example/links.htm".
    row.url = QStringLiteral("%1.example/links.htm").arg(name.toLower());
    row.shortCheck = QStringLiteral("mysite.com");
    row.added = QDate(2026, 3, 7);
    row.notes = QStringLiteral("partner since March");
    return row;
}

// The five columns the export test keeps, in the order its expected file lists them.
const QStringList Fields{
    SiteSchema::Name, SiteSchema::URL, SiteSchema::ShortCheck, SiteSchema::Added, SiteSchema::Notes};
// The fields an import fills, of those the sites above have.
const QStringList ImportedFields{SiteSchema::Name, SiteSchema::URL, SiteSchema::ShortCheck};

QByteArray contents(const QString &path)
{
    QFile file(path);
    // An unreadable or missing file gives an empty array, so the comparison fails instead of the
    // test stopping.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList listEntries(const QListWidget *list)
{
    QStringList entries;
    for (int row = 0; row < list->count(); ++row)
        entries << list->item(row)->text();
    return entries;
}

} // namespace

class TestAddedFormat : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void offeredInTheWizardsOrder();
    void exportPageFollowsTheDescriptor();
    void exportWritesWithItsWriter();
    void importReadsWithItsReader();
};

void TestAddedFormat::initTestCase()
{
    TransferFormats::add(plainList());
}

void TestAddedFormat::offeredInTheWizardsOrder()
{
    QCOMPARE(TransferFormats::exportFormats().last(), PlainList);
    QCOMPARE(TransferFormats::importFormats().last(), PlainList);
    QCOMPARE(TransferFormats::filePatterns(PlainList, true), QStringLiteral("*.lst"));
    // A file name of another format takes the added format's extension, and the other way round.
    QCOMPARE(fileNameForFormat(QStringLiteral("/tmp/sites.xls"), PlainList), QStringLiteral("/tmp/sites.lst"));
    QCOMPARE(
        fileNameForFormat(QStringLiteral("/tmp/sites.lst"), TransferFormat::Text), QStringLiteral("/tmp/sites.txt"));
    // Named sets of choices keep it by its title.
    ExportChoices choices = ExportChoices::initial();
    choices.format = PlainList;
    // Round trip through the map that named sets store. The restored choice must still name the
    // added format.
    QCOMPARE(ExportChoices::fromMap(choices.toMap(), ExportChoices::initial()).format, PlainList);
}

void TestAddedFormat::exportPageFollowsTheDescriptor()
{
    WindowFixture fixture({site(QStringLiteral("Alpha"))});
    QStringList entries;
    QString note;
    bool available = false;
    bool titleChoice = false;
    // Each starting value is the one that fails its check, so a callback that never runs cannot
    // pass.
    bool otherChoices = true;
    ExportDriver::exportThroughCommand(
        fixture.mainWindow(), PlainList, fixture.filePath(QStringLiteral("sites.lst")), [&](ExportWizard &wizard) {
            entries = listEntries(wizard.formatPage()->formatList());
            note = wizard.formatPage()->note()->text();
            available = wizard.isAvailable(PlainList);
            // Stopping when Next is disabled keeps the loop from running forever if the options
            // page is never reached.
            while (wizard.currentId() != ExportWizard::OptionsPageId && wizard.button(QWizard::NextButton)->isEnabled())
                wizard.next();
            const ExportOptionsPage *options = wizard.optionsPage();
            titleChoice = options->titleRow()->isVisible();
            otherChoices = options->textGroup()->isVisible() || options->encodingGroup()->isVisible()
                || options->replaceBox()->isVisible() || options->ldifGroup()->isVisible()
                || options->sqlGroup()->isVisible() || options->pdfGroup()->isVisible();
        });

    QCOMPARE(entries.size(), TransferFormats::exportFormats().size());
    // Export entries read as title plus file pattern in brackets, and the list begins with the
    // built-in Paradox format.
    QCOMPARE(entries.first(), QStringLiteral("Paradox table (*.db)"));
    QCOMPARE(entries.last(), QStringLiteral("Plain list (*.lst)"));
    QVERIFY(available);
    QCOMPARE(note, QStringLiteral("Writes one line per site, the values between tabs."));
    QVERIFY(titleChoice);
    QVERIFY(!otherChoices);
    // No message box was shown during the export.
    QCOMPARE(fixture.responder.texts(), QStringList{});
}

void TestAddedFormat::exportWritesWithItsWriter()
{
    // Beta is given before Alpha, yet the expected file lists Alpha first, so the rows are not
    // written in the order given.
    WindowFixture fixture({site(QStringLiteral("Beta")), site(QStringLiteral("Alpha"))});
    const QString target = fixture.filePath(QStringLiteral("sites.lst"));
    ExportDriver::exportThroughCommand(fixture.mainWindow(), PlainList, target, [](ExportWizard &wizard) {
        // Only the columns this test reads back, in this order.
        wizard.working().columnOrder = Fields;
        // `leftOut` is cleared and then refilled with every table column outside `Fields`, so
        // exactly those five columns are written.
        wizard.working().leftOut.clear();
        for (const ExportColumn &column : wizard.tableColumns()) {
            if (!Fields.contains(column.field))
                wizard.working().leftOut << column.field;
        }
    });
    QCOMPARE(fixture.responder.texts(), QStringList{});
    // The title line holds the columns' captions rather than their field names, and the date is
    // written as month/day/year.
    QCOMPARE(contents(target),
        QByteArray("Name\tYour Link Found At...\tRequired String\tLast Updated\tNotes\n"
                   "Alpha\talpha.example/links.htm\tmysite.com\t3/7/2026\tpartner since March\n"
                   "Beta\tbeta.example/links.htm\tmysite.com\t3/7/2026\tpartner since March\n"));
}

void TestAddedFormat::importReadsWithItsReader()
{
    QStringList written;
    QString file;
    WindowFixture source({site(QStringLiteral("Gamma")), site(QStringLiteral("Delta"))});
    file = source.filePath(QStringLiteral("sites.lst"));
    ExportDriver::exportThroughCommand(source.mainWindow(), PlainList, file);
    QCOMPARE(source.responder.texts(), QStringList{});
    // Only the three fields an import fills are compared, taken from the source before anything is
    // imported.
    written = joinedRows(source.table(), ImportedFields);

    WindowFixture target;
    QStringList formats;
    const int result = ImportDriver::clickImport(target, [&](ImportWizard *wizard) {
        formats = listEntries(wizard->sourcePage()->formats);
        ImportDriver::finish(wizard, PlainList, file);
    });
    QCOMPARE(result, int(ImportWizard::Finished));
    // The import list shows the title alone, without the pattern the export list adds.
    QCOMPARE(formats.last(), QStringLiteral("Plain list"));
    QCOMPARE(target.responder.texts(), QStringList{});
    QCOMPARE(joinedRows(target.table(), ImportedFields), written);
    // Guards against both tables being empty, which would also compare equal.
    QCOMPARE(written.size(), 2);
}

PELLWICK_TEST_MAIN(TestAddedFormat)
#include "tst_addedformat.moc"
