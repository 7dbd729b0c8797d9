/*
 * Checks the delimited and fixed-width text export byte for byte, and by reading the output back.
 * Most tests run a TextWriter into an in-memory buffer through exportToBuffer. The file tests use
 * a temporary folder, so they can also check that only the finished file is left. Options come
 * either from oneColumn, a single text column with no title row, or from the site fixtures, which
 * give eleven titled columns. Output is read back through the fixtures' delimited reader and, when
 * installed, Python's csv module, so quoting, neutralised formulas, dropped control characters and
 * encodings are seen as another reader sees them.
 */
#include "formats/TextWriter.h"
#include "harness/TestMain.h"

#include "WriterFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace WriterFixtures;

namespace {

// Runs a whole export into a memory buffer and returns the bytes written, whether or not the
// export succeeded. ok and error are filled only when a caller passes them, so tests that only
// compare bytes can leave them out.
QByteArray exportToBuffer(
    const TargetOptions &options, const QList<QVariantList> &rows, bool *ok = nullptr, FormatError *error = nullptr)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The writer gets the buffer as its device, so the options need no file name.
    TextWriter writer(&buffer);
    const bool done = runExport(writer, options, rows);
    if (ok)
        *ok = done;
    if (error)
        *error = writer.error();
    return buffer.data();
}

// With one column and addTitle off, the output is just each value followed by a CRLF, so each data
// row can state the exact bytes. Tab and double quote are what a row gets when it passes no
// delimiter or qualifier.
TargetOptions oneColumn(QChar delimiter = QLatin1Char('\t'), QChar qualifier = QLatin1Char('"'))
{
    TargetOptions options;
    options.columns = {{QStringLiteral("Name"), QStringLiteral("Name"), ExportColumn::Kind::Text, 32}};
    options.delimiter = delimiter;
    options.qualifier = qualifier;
    options.addTitle = false;
    return options;
}

} // namespace

class TextWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void delimitedValue_data();
    void delimitedValue();
    void hostileValuesReadBack_data();
    void hostileValuesReadBack();
    void titleRowAndTypes();
    void emptyExportHasTitleRow();
    void formulaNeutralisingCanBeTurnedOff();
    void numbersAreNeverNeutralised();
    void noQualifierKeepsRecordsWhole();
    void fixedWidth();
    void fixedWidthTitleWiderThanField();
    void windows1252WritesWhatItHolds();
    void windows1252NamesTheValueItCannotHold();
    void pythonCsvReadsTheFile();
};

// Each row is one value written with its own delimiter and qualifier. A value is qualified only
// when it holds the delimiter, the qualifier, CR or LF, and a qualifier inside it is doubled. NUL
// and the other control characters except tab are dropped. A value starting with =, +, -, @ or tab
// gets a leading apostrophe, which goes inside the qualifiers when the value must also be
// qualified, as "=SUM(A1,A2)" shows.
void TextWriterTest::delimitedValue_data()
{
    QTest::addColumn<QChar>("delimiter");
    QTest::addColumn<QChar>("qualifier");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("expected");

    const QChar tab('\t'), comma(','), semi(';'), dq('"'), sq('\'');
    QTest::newRow("plain") << tab << dq << QStringLiteral("Example") << QByteArray("Example\r\n");
    QTest::newRow("empty") << tab << dq << QString() << QByteArray("\r\n");
    QTest::newRow("holds tab") << tab << dq << QStringLiteral("a\tb") << QByteArray("\"a\tb\"\r\n");
    // A comma is special only when it is the delimiter; the same value is qualified in the next
    // row.
    QTest::newRow("holds comma, tab delimited") << tab << dq << QStringLiteral("a,b") << QByteArray("a,b\r\n");
    QTest::newRow("holds comma") << comma << dq << QStringLiteral("a,b") << QByteArray("\"a,b\"\r\n");
    QTest::newRow("holds semicolon") << semi << dq << QStringLiteral("a;b") << QByteArray("\"a;b\"\r\n");
    QTest::newRow("holds qualifier") << comma << dq << QStringLiteral("say \"hi\"")
                                     << QByteArray("\"say \"\"hi\"\"\"\r\n");
    QTest::newRow("single-quote qualifier") << comma << sq << QStringLiteral("it's") << QByteArray("'it''s'\r\n");
    QTest::newRow("LF") << comma << dq << QStringLiteral("a\nb") << QByteArray("\"a\nb\"\r\n");
    QTest::newRow("CR LF") << comma << dq << QStringLiteral("a\r\nb") << QByteArray("\"a\r\nb\"\r\n");
    QTest::newRow("lone CR") << comma << dq << QStringLiteral("a\rb") << QByteArray("\"a\rb\"\r\n");
    QTest::newRow("NUL dropped") << comma << dq << (QStringLiteral("a") + QChar(0) + QStringLiteral("b"))
                                 << QByteArray("ab\r\n");
    QTest::newRow("controls dropped") << comma << dq << QStringLiteral("a\a\x1b\x7f") << QByteArray("a\r\n");
    QTest::newRow("leading =") << comma << dq << QStringLiteral("=1+2") << QByteArray("'=1+2\r\n");
    QTest::newRow("leading +") << comma << dq << QStringLiteral("+1") << QByteArray("'+1\r\n");
    QTest::newRow("leading -") << comma << dq << QStringLiteral("-1") << QByteArray("'-1\r\n");
    QTest::newRow("leading @") << comma << dq << QStringLiteral("@SUM(A1)") << QByteArray("'@SUM(A1)\r\n");
    QTest::newRow("leading tab") << comma << dq << QStringLiteral("\t=1") << QByteArray("'\t=1\r\n");
    QTest::newRow("formula with comma") << comma << dq << QStringLiteral("=SUM(A1,A2)")
                                        << QByteArray("\"'=SUM(A1,A2)\"\r\n");
    QTest::newRow("= inside") << comma << dq << QStringLiteral("a=b") << QByteArray("a=b\r\n");
    // No encoding is set in the options and the expected bytes are UTF-8; the emoji stays one
    // four-byte sequence.
    QTest::newRow("non-ASCII") << comma << dq << QStringLiteral("Zoë \U0001F600")
                               << QByteArray("Zo\xC3\xAB \xF0\x9F\x98\x80\r\n");
}

void TextWriterTest::delimitedValue()
{
    QFETCH(QChar, delimiter);
    QFETCH(QChar, qualifier);
    QFETCH(QString, value);
    QFETCH(QByteArray, expected);
    bool ok = false;
    // One row holding the one value; ok must be true even when characters are dropped or an
    // apostrophe is added.
    const QByteArray out = exportToBuffer(oneColumn(delimiter, qualifier), {{value}}, &ok);
    QVERIFY(ok);
    QCOMPARE(out, expected);
}

// Every hostile fixture value is tried with each of the three delimiters, so a value that is
// harmless with tabs is still checked where its commas or semicolons matter.
void TextWriterTest::hostileValuesReadBack_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QChar>("delimiter");
    for (const Hostile &hostile : hostileValues()) {
        QTest::addRow("%s, tab", hostile.tag) << hostile.text << QChar('\t');
        QTest::addRow("%s, comma", hostile.tag) << hostile.text << QChar(',');
        QTest::addRow("%s, semicolon", hostile.tag) << hostile.text << QChar(';');
    }
}

void TextWriterTest::hostileValuesReadBack()
{
    QFETCH(QString, value);
    QFETCH(QChar, delimiter);
    TargetOptions options = siteOptions();
    options.delimiter = delimiter;
    bool ok = false;
    // The value fills both the Name and the Notes field of one site row, and a plain row follows
    // it. A value that broke out of its field or record would change a field count or move the
    // "next" record.
    const QByteArray out = exportToBuffer(options, {siteRow(value, value), siteRow(QStringLiteral("next"))}, &ok);
    QVERIFY(ok);
    const QList<QStringList> records = readDelimited(QString::fromUtf8(out), delimiter, QLatin1Char('"'));
    // The title row, the hostile row and the "next" row.
    QCOMPARE(records.size(), 3);
    for (const QStringList &record : records)
        QCOMPARE(record.size(), options.columns.size());
    // The expectation follows the writer: control characters are removed, and a leading =, +, - or
    // @ gets an apostrophe because neutralising is on in these options.
    QString expected = withoutControls(value);
    if (expected.startsWith(u'=') || expected.startsWith(u'+') || expected.startsWith(u'-')
        || expected.startsWith(u'@'))
        expected.prepend(u'\'');
    QCOMPARE(records[1][0], expected);
    QCOMPARE(records[1][10], expected);
    QCOMPARE(records[2][0], QStringLiteral("next"));
}

void TextWriterTest::titleRowAndTypes()
{
    bool ok = false;
    const QByteArray out = exportToBuffer(siteOptions(), {siteRow(QStringLiteral("Example"), {}, 0)}, &ok);
    QVERIFY(ok);
    const QList<QStringList> records = readDelimited(QString::fromUtf8(out), QLatin1Char('\t'), QLatin1Char('"'));
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[0],
        (QStringList{"Name", "Your Link Found At...", "Added", "LastFound", "Contact Name", "Contact Email", "Company",
            "Required String", "LongCheck", "ImageIndex", "Notes"}));
    // The Added date is written month/day/year without leading zeros, LastFound reads back empty,
    // and ImageIndex 0 is written as "0" rather than left empty.
    QCOMPARE(records[1][2], QStringLiteral("3/7/2026"));
    QCOMPARE(records[1][3], QString());
    QCOMPARE(records[1][9], QStringLiteral("0"));
    // The LongCheck value holds double quotes, which survive qualification and read back
    // unchanged.
    QCOMPARE(records[1][8], QStringLiteral("<a href=\"http://www.mysite.com/\">My Site</a>"));
    QVERIFY(out.endsWith("\r\n"));
}

void TextWriterTest::emptyExportHasTitleRow()
{
    // A real file is needed here because the check is on what the folder holds after the export.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.txt"));
    TextWriter writer;
    QVERIFY(runExport(writer, siteOptions(path), {}));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // With no rows at all, the file still holds the title row, ended by a CRLF like every record.
    QCOMPARE(file.readAll(),
        QByteArray("Name\tYour Link Found At...\tAdded\tLastFound\tContact Name\tContact Email\t"
                   "Company\tRequired String\tLongCheck\tImageIndex\tNotes\r\n"));
    // Hidden files are listed too, so any temporary or partial file left beside the target would
    // show up.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"empty.txt"});
}

void TextWriterTest::formulaNeutralisingCanBeTurnedOff()
{
    TargetOptions options = oneColumn(QLatin1Char(','));
    options.neutraliseFormulas = false;
    // With neutralising off, a leading = or @ is written as it is.
    QCOMPARE(exportToBuffer(options, {{QStringLiteral("=1+2")}, {QStringLiteral("@x")}}), QByteArray("=1+2\r\n@x\r\n"));
}

void TextWriterTest::numbersAreNeverNeutralised()
{
    TargetOptions options = oneColumn(QLatin1Char(','));
    // Only text values are neutralised: an Integer column writes -5 without an apostrophe even
    // though it starts with a minus sign.
    options.columns[0].kind = ExportColumn::Kind::Integer;
    QCOMPARE(exportToBuffer(options, {{-5}, {0}}), QByteArray("-5\r\n0\r\n"));
}

void TextWriterTest::noQualifierKeepsRecordsWhole()
{
    // QChar() means no qualifier, so nothing can be quoted. Instead the delimiter and each line
    // break become one space, with CRLF counted as a single break. The double quote is no longer
    // special and is kept: "a,b\r\nc\nd\"e" becomes "a b c d\"e".
    const TargetOptions options = oneColumn(QLatin1Char(','), QChar());
    QCOMPARE(exportToBuffer(options, {{QStringLiteral("a,b\r\nc\nd\"e")}}), QByteArray("a b c d\"e\r\n"));
}

void TextWriterTest::fixedWidth()
{
    // In fixed-width mode, fields are padded with spaces to their width and written with no
    // delimiter. A width of 0 takes the kind's own width, as the title line shows: 6 for the Text
    // column, 10 for the date, 11 for the integer (room for -2147483648), and 255 for the memo
    // ("M" plus 254 spaces).
    TargetOptions options;
    using K = ExportColumn::Kind;
    options.columns = {{"Name", "N", K::Text, 6}, {"Added", "A", K::Date, 0}, {"ImageIndex", "I", K::Integer, 0},
        {"Notes", "M", K::Memo, 0}};
    options.fixedWidth = true;
    const QString memo = QString(300, QLatin1Char('x'));
    bool ok = false;
    // The first row checks that width counts characters rather than UTF-8 bytes, and that a CRLF
    // or tab inside a value becomes a single space. The second row checks that a null date is
    // written as ten spaces, that the smallest int fills its eleven places, and that a
    // 300-character memo is cut to MemoWidth.
    const QByteArray out = exportToBuffer(options,
        {{QStringLiteral("Zoë"), QDate(2026, 12, 31), 7, QStringLiteral("a\r\nb\tc")},
            {QStringLiteral("ab\ncd"), QVariant(), -2147483647 - 1, memo}},
        &ok);
    QVERIFY(ok);
    const QStringList lines = QString::fromUtf8(out).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QStringLiteral("N     A         I          M") + QString(254, QLatin1Char(' ')));
    // "Zoë" takes 6 places with three spaces, the date 12/31/2026 fills its 10 with no padding,
    // and the integer 7 is left-aligned, followed by ten spaces.
    QCOMPARE(lines[1], QStringLiteral("Zoë   12/31/20267          a b c") + QString(250, QLatin1Char(' ')));
    QCOMPARE(
        lines[2], QStringLiteral("ab cd           -2147483648") + QString(TextWriter::MemoWidth, QLatin1Char('x')));
    // The split leaves an empty last part because the output ends with a CRLF.
    QCOMPARE(lines[3], QString());
}

void TextWriterTest::fixedWidthTitleWiderThanField()
{
    TargetOptions options;
    // A field narrower than its title widens to the title: "Site name" is 9 characters, so the
    // Name field is 9 wide, not 4.
    options.columns = {{"Name", "Site name", ExportColumn::Kind::Text, 4}, {"Added", "D", ExportColumn::Kind::Date, 0}};
    options.fixedWidth = true;
    // The emoji counts as one character, so the emoji plus "abcdef" is 7 characters, padded with
    // two spaces to 9. The byte string is split after the emoji because the letters a to f are hex
    // digits and would otherwise extend the last \x escape.
    QCOMPARE(exportToBuffer(options, {{QStringLiteral("\U0001F600abcdef"), QDate(2026, 1, 2)}}),
        QByteArray("Site nameD         \r\n\xF0\x9F\x98\x80"
                   "abcdef  1/2/2026  \r\n"));
}

void TextWriterTest::windows1252WritesWhatItHolds()
{
    TargetOptions options = oneColumn(QLatin1Char(','));
    options.encoding = "windows-1252";
    bool ok = false;
    // Every character here is in the code page, so each is written as one byte and ok stays true.
    // The literal is split after \x80 because the 5 would otherwise extend that hex escape.
    QCOMPARE(exportToBuffer(options, {{QStringLiteral("Zoë €5 – “x”")}}, &ok),
        QByteArray("Zo\xEB \x80"
                   "5 \x96 \x93x\x94\r\n"));
    QVERIFY(ok);
}

void TextWriterTest::windows1252NamesTheValueItCannotHold()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.txt"));
    TargetOptions options = siteOptions(path);
    options.encoding = "windows-1252";
    // This test calls begin, writeRow and finish by hand, to see which call fails.
    TextWriter writer;
    QVERIFY(writer.begin(options));
    QVERIFY(writer.writeRow(siteRow(QStringLiteral("Café"))));
    // The emoji row is refused at its own writeRow, after the Café row was accepted.
    QVERIFY(!writer.writeRow(siteRow(QStringLiteral("Smile \U0001F600 Ltd"))));
    QCOMPARE(writer.error().kind, FormatError::Kind::Unsupported);
    const QString message = writer.error().message;
    // The message names the file, the record by its place among the data rows counted from 1, the
    // whole value and the encoding.
    QVERIFY2(message.contains(QStringLiteral("sites.txt")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("record 2")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Smile \U0001F600 Ltd")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("windows-1252")), qPrintable(message));
    // Once a row has failed, finish also fails, and the folder is left empty: neither the target
    // nor a partial file remains.
    QVERIFY(!writer.finish());
    QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TextWriterTest::pythonCsvReadsTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.csv"));
    TargetOptions options = siteOptions(path);
    // A comma delimiter, with neutralising off, so the values read back equal the written ones
    // with only control characters removed.
    options.delimiter = QLatin1Char(',');
    options.neutraliseFormulas = false;
    QList<QVariantList> rows;
    QStringList expected;
    for (const Hostile &hostile : hostileValues()) {
        rows << siteRow(hostile.text, hostile.text);
        expected << withoutControls(hostile.text);
    }
    TextWriter writer;
    QVERIFY(runExport(writer, options, rows));
    // Python's csv module reads the file as a spreadsheet would; it prints each Name and Notes
    // as JSON so that line breaks survive the trip back.
    const QString script = QStringLiteral("import csv, json, sys\n"
                                          "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                          "    rows = list(csv.reader(f))\n"
                                          "print(json.dumps([[r[0], r[10], len(r)] for r in rows[1:]]))\n");
    // The script's rows[1:] skips the title row; each printed entry is the Name, the Notes and the
    // record's field count.
    const ToolRun run = runTool(QStringLiteral("python3"), {QStringLiteral("-c"), script, path});
    // A missing python3 skips the test rather than failing it, since the check needs an outside
    // reader.
    if (!run.found)
        QSKIP("python3 is not installed, so no outside reader can check the file");
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QJsonParseError parseError{};
    const QJsonArray array = QJsonDocument::fromJson(run.out, &parseError).array();
    QCOMPARE(parseError.error, QJsonParseError::NoError);
    QCOMPARE(array.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QJsonArray row = array[i].toArray();
        QCOMPARE(row[0].toString(), expected[i]);
        QCOMPARE(row[1].toString(), expected[i]);
        // Eleven fields in every record shows that no hostile value split a record or a field for
        // the csv module.
        QCOMPARE(row[2].toInt(), 11);
    }
}

PELLWICK_TEST_MAIN(TextWriterTest)
#include "tst_textwriter.moc"
