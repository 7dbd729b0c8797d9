/*
 * Checks the XLS reader against workbooks on disk: three saved copies of one partners table, sheet
 * choice, title-row and row-range options, refusal of files that are not whole workbooks, and
 * recovery when the process that parses a workbook is killed mid-sheet. Each test builds a reader
 * through makeSourceReader, or calls readAll to get a Table holding opened, error, titles and
 * rows. The fault test finds the parsing process by listing this process's children under /proc
 * before and after the first row is read.
 */
#include "formats/ExcelSpreadsheetWriter.h"
#include "harness/TestMain.h"

#include "BinaryReaderSupport.h"
#include "WriterFixtures.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace BinaryReaderSupport;

class TestXlsReader : public QObject
{
    Q_OBJECT

private slots:
    void readsWorkbooks_data();
    void readsWorkbooks();
    void listsSheetsAndReadsTheChosenOne();
    void titleRowChoices_data();
    void titleRowChoices();
    void refusesOtherFiles_data();
    void refusesOtherFiles();
    void faultWhileReadingBecomesAMessage();
};

namespace {

// The processes this one has started and that still run.
QList<pid_t> runningChildren()
{
    // Linux lists the direct children of each thread in /proc/self/task/<tid>/children, so walking
    // every task directory catches a child started from any thread; a task whose file cannot be
    // opened is skipped.
    QList<pid_t> children;
    QDirIterator tasks(QStringLiteral("/proc/self/task"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (tasks.hasNext()) {
        QFile list(tasks.next() + QStringLiteral("/children"));
        if (!list.open(QIODevice::ReadOnly))
            continue;
        // The file holds ids separated by spaces with a trailing one, so "123 456 " splits into
        // "123", "456" and ""; the empty piece converts to 0 and the positive check drops it.
        for (const QByteArray &pid : list.readAll().split(' '))
            if (pid.trimmed().toInt() > 0)
                children.append(pid.trimmed().toInt());
    }
    return children;
}

} // namespace

void TestXlsReader::readsWorkbooks_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("BIFF8 from a spreadsheet program") << QStringLiteral("partners-gnumeric-biff8.xls");
    QTest::newRow("BIFF5 from a spreadsheet program") << QStringLiteral("partners-gnumeric-biff5.xls");
    QTest::newRow("BIFF8 from an office suite") << QStringLiteral("partners-libreoffice.xls");
}

void TestXlsReader::readsWorkbooks()
{
    QFETCH(QString, file);

    // All three files hold the same table, so one expected result covers BIFF5 and BIFF8 from both
    // writers.
    const Table table = readAll(TransferFormat::XLS, dataPath(file));
    QVERIFY2(table.opened, qPrintable(table.error.message));
    QCOMPARE(table.error.kind, FormatError::Kind::None);
    QCOMPARE(table.titles, (QStringList{"Name", "URL", "Added", "Visits", "Notes"}));
    // Every cell comes back as text: the number 12.5 as "12.5", dates as ISO text, and an empty
    // cell as an empty string.
    QCOMPARE(table.rows,
        (QList<QStringList>{{"Café Müller", "cafe-mueller.example/links.htm", "2024-03-07", "12.5", longMemo()},
            {"Über Links", "", "2023-12-31", "7", "short note"},
            {"“Quotes” Inc", "quotes.example/partners", "2025-01-15", "", ""}}));
}

void TestXlsReader::listsSheetsAndReadsTheChosenOne()
{
    auto reader = makeSourceReader(TransferFormat::XLS, dataPath(QStringLiteral("partners-libreoffice.xls")));
    SourceOptions options;
    options.fileName = dataPath(QStringLiteral("partners-libreoffice.xls"));
    // Opening with no table named is enough to ask for the sheet list.
    QVERIFY(reader->open(options));
    const QStringList sheets = reader->tableNames();
    QVERIFY(!sheets.isEmpty());
    options.table = sheets.first();
    // The same reader is opened a second time, now on a named sheet, so open has to accept a
    // reader that is already open.
    QVERIFY(reader->open(options));
    QCOMPARE(reader->columnTitles().first(), QStringLiteral("Name"));
    options.table = QStringLiteral("No such sheet");
    // An unknown sheet makes open fail, and the message names the sheet that was asked for.
    QVERIFY(!reader->open(options));
    QVERIFY(reader->error().message.contains(QStringLiteral("No such sheet")));
}

void TestXlsReader::titleRowChoices_data()
{
    QTest::addColumn<int>("titleRow");
    QTest::addColumn<int>("firstRow");
    QTest::addColumn<int>("lastRow");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("firstNames");

    // Row numbers start at 1; titleRow 0 means no title row, and lastRow 0 leaves the range open
    // to the end of the sheet.
    QTest::newRow("titles in row 1") << 1 << 1 << 0 << QStringList{"Name", "URL", "Added", "Visits", "Notes"}
                                     << QStringList{"Café Müller", "Über Links", "“Quotes” Inc"};
    // Without a title row the reader makes up "Column N" titles, and the sheet's own title row
    // becomes the first data row, so "Name" leads the first column.
    QTest::newRow("no title row") << 0 << 1 << 0
                                  << QStringList{"Column 1", "Column 2", "Column 3", "Column 4", "Column 5"}
                                  << QStringList{"Name", "Café Müller", "Über Links", "“Quotes” Inc"};
    // With titles taken from row 2, the first partner supplies the titles and reading goes on from
    // the row after it.
    QTest::newRow("titles in row 2") << 2 << 1 << 0
                                     << QStringList{"Café Müller", "cafe-mueller.example/links.htm", "2024-03-07",
                                            "12.5", longMemo()}
                                     << QStringList{"Über Links", "“Quotes” Inc"};
    // firstRow and lastRow count data rows below the title row, so 2 to 2 keeps only the second
    // partner rather than sheet row 2.
    QTest::newRow("rows 2 to 2") << 1 << 2 << 2 << QStringList{"Name", "URL", "Added", "Visits", "Notes"}
                                 << QStringList{"Über Links"};
}

void TestXlsReader::titleRowChoices()
{
    QFETCH(int, titleRow);
    QFETCH(int, firstRow);
    QFETCH(int, lastRow);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, firstNames);

    SourceOptions options;
    options.fileName = dataPath(QStringLiteral("partners-gnumeric-biff8.xls"));
    options.titleRow = titleRow;
    options.firstRow = firstRow;
    options.lastRow = lastRow;
    auto reader = makeSourceReader(TransferFormat::XLS, options.fileName);
    const Table table = readAll(*reader, options);
    QVERIFY2(table.opened, qPrintable(table.error.message));
    QCOMPARE(table.titles, titles);
    // hasTitles follows the option: true for any positive titleRow.
    QCOMPARE(reader->hasTitles(), titleRow > 0);
    QStringList names;
    for (const QStringList &row : table.rows)
        names.append(row.value(0));
    QCOMPARE(names, firstNames);
}

void TestXlsReader::refusesOtherFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<FormatError::Kind>("kind");

    const QByteArray good = fileBytes(dataPath(QStringLiteral("partners-gnumeric-biff8.xls")));
    QByteArray badSectorSize = good;
    // Overwrites one header byte of an otherwise good file; the row name calls the result an
    // impossible sector size.
    badSectorSize[0x1E] = 7;
    QTest::newRow("zip archive") << QByteArrayLiteral("PK\x03\x04 not a workbook at all")
                                 << FormatError::Kind::Malformed;
    QTest::newRow("plain text") << QByteArray("Name,URL\r\nA,b\r\n") << FormatError::Kind::Malformed;
    // Three cut copies: inside the 512-byte header, right after it, and half way through; each
    // must be reported as Truncated rather than Malformed.
    QTest::newRow("cut inside the header") << good.left(300) << FormatError::Kind::Truncated;
    QTest::newRow("cut after the header") << good.left(512) << FormatError::Kind::Truncated;
    QTest::newRow("cut in the middle") << good.left(good.size() / 2) << FormatError::Kind::Truncated;
    QTest::newRow("impossible sector size") << badSectorSize << FormatError::Kind::Malformed;
}

void TestXlsReader::refusesOtherFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(FormatError::Kind, kind);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("other.xls"));
    QVERIFY(writeFile(path, bytes));
    const Table table = readAll(TransferFormat::XLS, path);
    QVERIFY(!table.opened);
    QCOMPARE(table.error.kind, kind);
    // Every refusal message starts with the path in native form followed by ": ".
    QVERIFY2(table.error.message.startsWith(QDir::toNativeSeparators(path) + QStringLiteral(": ")),
        qPrintable(table.error.message));
}

// The workbook is parsed by a process of its own: when that process dies in the middle of a
// sheet (as it would on a fault inside the parsing library), the reader reports a damaged
// workbook and this process goes on.
void TestXlsReader::faultWhileReadingBecomesAMessage()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.xls"));
    // The large workbook is written here, so its size is set by the loop below.
    ExcelSpreadsheetWriter writer;
    QVERIFY(writer.begin(WriterFixtures::siteOptions(path)));
    // Far more than a pipe holds, so that the parsing process still runs after the first rows.
    for (int i = 0; i < 20000; ++i)
        QVERIFY(writer.writeRow(
            WriterFixtures::siteRow(QStringLiteral("Site %1").arg(i), QStringLiteral("notes").repeated(20))));
    QVERIFY(writer.finish());

    // Children are listed before open, so a process started by the reader can be told apart from
    // ones already running.
    const QList<pid_t> before = runningChildren();
    SourceOptions options;
    options.fileName = path;
    auto reader = makeSourceReader(TransferFormat::XLS, path);
    QVERIFY2(reader->open(options), qPrintable(reader->error().message));
    QStringList row;
    QVERIFY(reader->readRow(row));
    QCOMPARE(row.value(0), QStringLiteral("Site 0"));
    // Removing the earlier children leaves only those started since; exactly one is expected, and
    // SIGKILL stops it without any chance to finish the sheet.
    QList<pid_t> started = runningChildren();
    for (const pid_t pid : before)
        started.removeAll(pid);
    QCOMPARE(started.size(), 1);
    QCOMPARE(::kill(started.first(), SIGKILL), 0);

    // The row already read counts as 1; reading stops early once the killed child's output runs
    // out, far short of the 20000 rows written, and the error is Malformed, carries the path
    // prefix and mentions damage.
    int rows = 1;
    while (reader->readRow(row))
        ++rows;
    QVERIFY(rows < 20000);
    QCOMPARE(reader->error().kind, FormatError::Kind::Malformed);
    QVERIFY2(reader->error().message.startsWith(QDir::toNativeSeparators(path) + QStringLiteral(": ")),
        qPrintable(reader->error().message));
    QVERIFY(reader->error().message.contains(QStringLiteral("damaged")));
}

PELLWICK_TEST_GUILESS_MAIN(TestXlsReader)
#include "tst_xlsreader.moc"
