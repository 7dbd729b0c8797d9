/*
 * Tests SylkWriter: how constantText escapes a value, the exact records an export writes, the
 * Windows-1252 default and what happens to characters it cannot hold, and whether LibreOffice and
 * Gnumeric read each hostile value back. Most tests export into an in-memory QBuffer through
 * exportSylk and inspect the bytes. The last two tests write a real file, convert it to CSV with
 * an external program, and skip when that program is not installed.
 */
#include "formats/SylkWriter.h"
#include "harness/TestMain.h"

#include "WriterFixtures.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

using namespace WriterFixtures;

namespace {

// Returns the buffer's bytes only when runExport succeeds, and an empty array on failure, so a
// test can detect failure with isEmpty. The writer's error is copied out when asked for, even
// after a success.
QByteArray exportSylk(const TargetOptions &options, const QList<QVariantList> &rows, FormatError *error = nullptr)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SylkWriter writer(&buffer);
    const bool ok = runExport(writer, options, rows);
    if (error)
        *error = writer.error();
    return ok ? buffer.data() : QByteArray();
}

} // namespace

class SylkWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void constantText_data();
    void constantText();
    void records();
    void emptyExportHasTitleRow();
    void windows1252ByDefault();
    void windows1252NamesTheValue();
    void replacesWhatWindows1252CannotHold();
    void officeReadsEveryValue();
    void gnumericReadsEveryValue();
};

void SylkWriterTest::constantText_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QStringLiteral("abc") << QStringLiteral("abc");
    QTest::newRow("semicolons doubled") << QStringLiteral("a;b;;c") << QStringLiteral("a;;b;;;;c");
    // Every line-break form (LF, CR LF, lone CR) becomes the same ESC-space-colon sequence, so a
    // CR LF pair yields one break and not two.
    QTest::newRow("LF") << QStringLiteral("a\nb") << QStringLiteral("a\x1b :b");
    QTest::newRow("CR LF is one break") << QStringLiteral("a\r\nb") << QStringLiteral("a\x1b :b");
    QTest::newRow("lone CR") << QStringLiteral("a\rb") << QStringLiteral("a\x1b :b");
    // A value that already holds the break sequence loses its ESC, so it cannot be read back as a
    // line break.
    QTest::newRow("ESC in a value left out") << QStringLiteral("a\x1b :b") << QStringLiteral("a :b");
    QTest::newRow("NUL left out") << (QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << QStringLiteral("ab");
    QTest::newRow("quotes kept") << QStringLiteral("say \"hi\"") << QStringLiteral("say \"hi\"");
    QTest::newRow("tab kept") << QStringLiteral("a\tb") << QStringLiteral("a\tb");
}

void SylkWriterTest::constantText()
{
    QFETCH(QString, value);
    QFETCH(QString, text);
    QCOMPARE(SylkWriter::constantText(value), text);
}

void SylkWriterTest::records()
{
    TargetOptions options = siteOptions();
    // Keeps the first four columns and the tenth, giving the five titles expected below.
    options.columns = options.columns.mid(0, 4) + options.columns.mid(9, 1);
    const QByteArray sylk = exportSylk(options, {{QStringLiteral("A;B"), QString(), QDate(2026, 3, 7), QDate(), 0}});
    // Each title cell is followed by an F;SD format record. The empty string and the null date
    // produce no cell, so X2 and X4 are missing from row 2. The date is written as quoted text in
    // M/D/YYYY form, while the number 0 is written bare as K0. The semicolon in "A;B" is doubled.
    QCOMPARE(sylk,
        QByteArray("ID;PSMExport 4.40\r\n"
                   "C;Y1;X1;K\"Name\"\r\nF;SD;Y1;X1\r\n"
                   "C;Y1;X2;K\"Your Link Found At...\"\r\nF;SD;Y1;X2\r\n"
                   "C;Y1;X3;K\"Added\"\r\nF;SD;Y1;X3\r\n"
                   "C;Y1;X4;K\"LastFound\"\r\nF;SD;Y1;X4\r\n"
                   "C;Y1;X5;K\"ImageIndex\"\r\nF;SD;Y1;X5\r\n"
                   "C;Y2;X1;K\"A;;B\"\r\n"
                   "C;Y2;X3;K\"3/7/2026\"\r\n"
                   "C;Y2;X5;K0\r\n"
                   "E\r\n"));
}

void SylkWriterTest::emptyExportHasTitleRow()
{
    const QByteArray sylk = exportSylk(siteOptions(), {});
    QVERIFY(sylk.startsWith("ID;PSMExport 4.40\r\nC;Y1;X1;K\"Name\"\r\n"));
    // siteOptions has 11 columns, so the title row has 11 cells.
    QCOMPARE(sylk.count("C;Y1;"), 11);
    QVERIFY(!sylk.contains("C;Y2;"));
    QVERIFY(sylk.endsWith("E\r\n"));
}

void SylkWriterTest::windows1252ByDefault()
{
    // The literal is split because "\x805" would be parsed as a single hex escape.
    QVERIFY(exportSylk(siteOptions(), {siteRow(QStringLiteral("Café €5"))})
                .contains("K\"Caf\xE9 \x80"
                          "5\""));
    // The text file's own setting does not reach SYLK.
    TargetOptions options = siteOptions();
    // Only spreadsheetEncoding changes the SYLK bytes. With it set to UTF-8, the emoji is written
    // as its four UTF-8 bytes.
    options.encoding = "UTF-8";
    QVERIFY(exportSylk(options, {siteRow(QStringLiteral("Café"))}).contains("K\"Caf\xE9\""));
    options.spreadsheetEncoding = "UTF-8";
    QVERIFY(exportSylk(options, {siteRow(QStringLiteral("Café \U0001F600"))})
                .contains("K\"Caf\xC3\xA9 \xF0\x9F\x98\x80\""));
}

void SylkWriterTest::windows1252NamesTheValue()
{
    TargetOptions options = siteOptions();
    FormatError error;
    QVERIFY(exportSylk(options, {siteRow(QStringLiteral("Café"))}, &error).contains("Caf\xE9"));
    // One unencodable value in the second row makes the whole export fail and return nothing.
    // Records are counted from 1, not counting the title row.
    QVERIFY(exportSylk(options, {siteRow(QStringLiteral("Café")), siteRow(QStringLiteral("Zoë \U0001F600"))}, &error)
                .isEmpty());
    QCOMPARE(error.kind, FormatError::Kind::Unsupported);
    QVERIFY2(error.message.contains(QStringLiteral("record 2, column 1 (Name)")), qPrintable(error.message));
    QVERIFY2(error.message.contains(QStringLiteral("Zoë \U0001F600")), qPrintable(error.message));
}

void SylkWriterTest::replacesWhatWindows1252CannotHold()
{
    TargetOptions options = siteOptions();
    // With replacement on, the emoji becomes '?', but the en dash is kept because Windows-1252 has
    // it (0x96). The notice counts values, so one value gives "1 value".
    options.replaceUnencodable = true;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SylkWriter writer(&buffer);
    QVERIFY(runExport(writer, options, {siteRow(QStringLiteral("Zoë \U0001F600 – x"))}));
    QVERIFY(buffer.data().contains("K\"Zo\xEB ? \x96 x\""));
    QCOMPARE(writer.notice(),
        QStringLiteral("1 value held characters the format cannot hold; each of them was written as ?."));
}

void SylkWriterTest::officeReadsEveryValue()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.slk"));
    QList<QVariantList> rows;
    // Each hostile text is passed as both of siteRow's arguments; the checks below find it in
    // columns 0 and 10.
    for (const Hostile &hostile : hostileValues())
        rows << siteRow(hostile.text, hostile.text);
    SylkWriter writer;
    TargetOptions options = siteOptions(path);
    // UTF-8 lets the emoji reach LibreOffice unchanged.
    options.spreadsheetEncoding = "UTF-8";
    QVERIFY(runExport(writer, options, rows));
    bool found = false;
    const QString csv
        = convertWithOffice(path, dir.path(), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), {}, &found);
    if (!found)
        QSKIP("LibreOffice (soffice) is not installed, so no spreadsheet program can open the file");
    QVERIFY2(!csv.isEmpty(), "LibreOffice did not convert the file");
    const QList<QStringList> table = readDelimited(readUtf8(csv), QLatin1Char(','), QLatin1Char('"'));
    // One title row, then one row per hostile value. Columns 2 and 9 hold the fixture's own date
    // and number.
    QCOMPARE(table.size(), hostileValues().size() + 1);
    QCOMPARE(table[0].value(1), QStringLiteral("Your Link Found At..."));
    for (qsizetype i = 0; i < hostileValues().size(); ++i) {
        const QStringList &row = table[i + 1];
        QCOMPARE(row.size(), 11);
        QCOMPARE(row[0], asOfficeReads(hostileValues()[i].text));
        QCOMPARE(row[10], asOfficeReads(hostileValues()[i].text));
        QCOMPARE(row[2], QStringLiteral("3/7/2026"));
        QCOMPARE(row[9], QStringLiteral("3"));
    }
}

void SylkWriterTest::gnumericReadsEveryValue()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.slk"));
    QList<QVariantList> rows;
    for (const Hostile &hostile : hostileValues())
        rows << siteRow(hostile.text, hostile.text);
    SylkWriter writer;
    TargetOptions options = siteOptions(path);
    // Without replacement the default Windows-1252 export would fail on the emoji.
    options.replaceUnencodable = true; // the emoji
    QVERIFY(runExport(writer, options, rows));
    bool found = false;
    const QString csvPath = dir.filePath(QStringLiteral("sites.csv"));
    const bool converted = convertWithGnumeric(path, csvPath, &found);
    if (!found)
        QSKIP("Gnumeric's ssconvert is not installed");
    QVERIFY2(converted, "ssconvert did not convert the file");
    const QList<QStringList> table = readDelimited(readUtf8(csvPath), QLatin1Char(','), QLatin1Char('"'));
    QCOMPARE(table.size(), hostileValues().size() + 1);
    QCOMPARE(table[0].value(1), QStringLiteral("Your Link Found At..."));
    for (qsizetype i = 0; i < hostileValues().size(); ++i) {
        QString expected = asOfficeReads(hostileValues()[i].text);
        // Mirrors the '?' that replacement wrote in place of the emoji.
        expected.replace(QStringLiteral("\U0001F600"), QStringLiteral("?"));
        // Gnumeric knows no line break inside a SYLK value: it drops the escape character of the
        // sequence that stands for one and shows the rest.
        expected.replace(QLatin1Char('\n'), QStringLiteral(" :"));
        const QStringList &row = table[i + 1];
        QCOMPARE(row.value(0), expected);
        QCOMPARE(row.value(10), expected);
        QCOMPARE(row.value(9), QStringLiteral("3"));
    }
}

PELLWICK_TEST_MAIN(SylkWriterTest)
#include "tst_sylkwriter.moc"
