/*
 * Tests the DIF writer: how it quotes strings, the exact bytes of a small export, its encoding and
 * replacement rules, and its formula guard. It also round-trips files through LibreOffice and
 * Gnumeric when they are installed. exportDif() runs an export into an in-memory buffer through
 * the runExport() fixture and returns the bytes, or an empty array on failure, and hands the
 * writer's error back on request. The round-trip tests write a real file instead and compare the
 * converted CSV with the hostile values from WriterFixtures. They skip when the converter program
 * is absent.
 */
#include "formats/DifWriter.h"
#include "formats/WriterText.h"
#include "harness/TestMain.h"

#include "WriterFixtures.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

using namespace WriterFixtures;

namespace {

QByteArray exportDif(const TargetOptions &options, const QList<QVariantList> &rows, FormatError *error = nullptr)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    DifWriter writer(&buffer);
    const bool ok = runExport(writer, options, rows);
    // The error is copied on success too, so a caller can check its kind either way.
    if (error)
        *error = writer.error();
    // A failed export yields an empty array rather than the partly filled buffer.
    return ok ? buffer.data() : QByteArray();
}

} // namespace

class DifWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void quoted_data();
    void quoted();
    void records();
    void emptyExportHasTitleRow();
    void windows1252ByDefault();
    void windows1252NamesTheValue();
    void replacesWhatWindows1252CannotHold();
    void formulasAreGuarded();
    void officeReadsEveryValue();
    void gnumericReadsEveryValue();
};

void DifWriterTest::quoted_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    // Strings are wrapped in double quotes; inner quotes are not doubled, and line breaks stay
    // inside.
    QTest::newRow("plain") << QStringLiteral("abc") << QStringLiteral("\"abc\"");
    QTest::newRow("empty") << QString() << QStringLiteral("\"\"");
    QTest::newRow("quotes kept as they are") << QStringLiteral("say \"hi\"") << QStringLiteral("\"say \"hi\"\"");
    QTest::newRow("only a quote") << QStringLiteral("\"") << QStringLiteral("\"\"\"");
    QTest::newRow("line break kept inside") << QStringLiteral("a\r\nb") << QStringLiteral("\"a\r\nb\"");
    QTest::newRow("looks like a marker") << QStringLiteral("EOD") << QStringLiteral("\"EOD\"");
    // NUL and the escape character are dropped from the value.
    QTest::newRow("NUL left out") << (QStringLiteral("a") + QChar(0)
        + QStringLiteral("\x1b"
                         "b")) << QStringLiteral("\"ab\"");
    QTest::newRow("comma") << QStringLiteral("1,0") << QStringLiteral("\"1,0\"");
}

void DifWriterTest::quoted()
{
    QFETCH(QString, value);
    QFETCH(QString, text);
    QCOMPARE(DifWriter::quoted(value), text);
}

void DifWriterTest::records()
{
    TargetOptions options = siteOptions();
    // Keeps columns 0, 2, 3 and 9, so the header announces four vectors.
    options.columns = options.columns.mid(0, 1) + options.columns.mid(2, 2) + options.columns.mid(9, 1);
    const QByteArray dif = exportDif(options, {{QStringLiteral("A \"B\""), QDate(2026, 3, 7), QDate(), 0}});
    // After the TABLE, VECTORS, TUPLES and DATA header entries, each row opens with -1,0 and BOT.
    // Strings are 1,0 entries, and the date is month/day/year text. The empty date is an empty
    // string, and the number 0 is a 0,0 entry followed by V. -1,0 and EOD close the data.
    QCOMPARE(dif,
        QByteArray("TABLE\r\n0,1\r\n\"SMExport 4.40\"\r\n"
                   "VECTORS\r\n0,4\r\n\"\"\r\n"
                   "TUPLES\r\n0,0\r\n\"\"\r\n"
                   "DATA\r\n0,0\r\n\"\"\r\n"
                   "-1,0\r\nBOT\r\n"
                   "1,0\r\n\"Name\"\r\n1,0\r\n\"Added\"\r\n1,0\r\n\"LastFound\"\r\n1,0\r\n\"ImageIndex\"\r\n"
                   "-1,0\r\nBOT\r\n"
                   "1,0\r\n\"A \"B\"\"\r\n1,0\r\n\"3/7/2026\"\r\n1,0\r\n\"\"\r\n0,0\r\nV\r\n"
                   "-1,0\r\nEOD\r\n"));
}

void DifWriterTest::emptyExportHasTitleRow()
{
    const QByteArray dif = exportDif(siteOptions(), {});
    // With no records only the title row is written, and the file still ends with EOD.
    QCOMPARE(dif.count("BOT"), 1);
    QVERIFY(dif.contains("1,0\r\n\"Contact Email\"\r\n"));
    QVERIFY(dif.endsWith("-1,0\r\nEOD\r\n"));
}

void DifWriterTest::windows1252ByDefault()
{
    // By default values are written as Windows-1252 bytes.
    QVERIFY(exportDif(siteOptions(), {siteRow(QStringLiteral("Café €5"))})
                .contains("\"Caf\xE9 \x80"
                          "5\""));
    // The text file's own setting does not reach DIF.
    TargetOptions options = siteOptions();
    options.encoding = "UTF-8";
    QVERIFY(exportDif(options, {siteRow(QStringLiteral("Café"))}).contains("\"Caf\xE9\""));
    // spreadsheetEncoding does change the encoding, and UTF-8 holds the emoji too.
    options.spreadsheetEncoding = "UTF-8";
    QVERIFY(
        exportDif(options, {siteRow(QStringLiteral("Café \U0001F600"))}).contains("\"Caf\xC3\xA9 \xF0\x9F\x98\x80\""));
}

void DifWriterTest::windows1252NamesTheValue()
{
    TargetOptions options = siteOptions();
    FormatError error;
    QVERIFY(exportDif(options, {siteRow(QStringLiteral("Café"))}, &error).contains("\"Caf\xE9\""));
    // The second row's emoji has no Windows-1252 form, so the whole export fails and returns
    // nothing.
    QVERIFY(exportDif(options, {siteRow(QStringLiteral("Café")), siteRow(QStringLiteral("Zoë \U0001F600"))}, &error)
                .isEmpty());
    QCOMPARE(error.kind, FormatError::Kind::Unsupported);
    // Records and columns are counted from 1, and the message names the column title as well as
    // the value.
    QVERIFY2(error.message.contains(QStringLiteral("record 2, column 1 (Name)")), qPrintable(error.message));
    QVERIFY2(error.message.contains(QStringLiteral("Zoë \U0001F600")), qPrintable(error.message));
}

void DifWriterTest::replacesWhatWindows1252CannotHold()
{
    TargetOptions options = siteOptions();
    // Each character outside the code page becomes one ?, an emoji included. The notice counts the
    // affected values, not the characters.
    options.replaceUnencodable = true;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    DifWriter writer(&buffer);
    QVERIFY(runExport(writer, options,
        {siteRow(QStringLiteral("Zoë \U0001F600"), QStringLiteral("Привет")), siteRow(QStringLiteral("Café"))}));
    QVERIFY(buffer.data().contains("\"Zo\xEB ?\""));
    // Six Cyrillic letters become six question marks.
    QVERIFY(buffer.data().contains("\"??????\""));
    QVERIFY(buffer.data().contains("\"Caf\xE9\""));
    QCOMPARE(writer.notice(),
        QStringLiteral("2 values held characters the format cannot hold; each of them was written as ?."));
}

void DifWriterTest::formulasAreGuarded()
{
    // Values that start with =, @ or - are guarded; an = inside the text is not.
    const QList<QVariantList> rows = {siteRow(QStringLiteral("=1+1"), QStringLiteral("@SUM(A1:A2)")),
        siteRow(QStringLiteral("a=b"), QStringLiteral("-2"))};
    const QByteArray guarded = exportDif(siteOptions(), rows);
    // The guard is a leading apostrophe inside the quoted string.
    QVERIFY(guarded.contains("1,0\r\n\"'=1+1\"\r\n"));
    QVERIFY(guarded.contains("1,0\r\n\"'@SUM(A1:A2)\"\r\n"));
    QVERIFY(guarded.contains("1,0\r\n\"a=b\"\r\n"));
    QVERIFY(guarded.contains("1,0\r\n\"'-2\"\r\n"));
    TargetOptions options = siteOptions();
    options.neutraliseFormulas = false;
    const QByteArray plain = exportDif(options, rows);
    QVERIFY(plain.contains("1,0\r\n\"=1+1\"\r\n"));
    // With guarding off no apostrophe appears anywhere in the output.
    QVERIFY(!plain.contains('\''));
}

void DifWriterTest::officeReadsEveryValue()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.dif"));
    QList<QVariantList> rows;
    for (const Hostile &hostile : hostileValues())
        rows << siteRow(hostile.text, hostile.text);
    DifWriter writer;
    TargetOptions options = siteOptions(path);
    // UTF-8 lets every hostile value, emoji included, be written unchanged.
    options.spreadsheetEncoding = "UTF-8";
    QVERIFY(runExport(writer, options, rows));
    bool found = false;
    // found tells whether soffice exists. An empty result while found is set means the conversion
    // failed.
    const QString csv = convertWithOffice(
        path, dir.path(), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("DIF:76"), &found);
    if (!found)
        QSKIP("LibreOffice (soffice) is not installed, so no spreadsheet program can open the file");
    QVERIFY2(!csv.isEmpty(), "LibreOffice did not convert the file");
    const QList<QStringList> table = readDelimited(readUtf8(csv), QLatin1Char(','), QLatin1Char('"'));
    // One title row plus one row per hostile value.
    QCOMPARE(table.size(), hostileValues().size() + 1);
    QCOMPARE(table[0].value(1), QStringLiteral("Your Link Found At..."));
    for (qsizetype i = 0; i < hostileValues().size(); ++i) {
        const QStringList &row = table[i + 1];
        QCOMPARE(row.size(), 11);
        // LibreOffice takes a DIF string as text, so the formula guard stays visible there.
        const QString text = hostileValues()[i].text;
        // asOfficeReads gives the form LibreOffice shows for the value, and guarded values keep
        // their apostrophe.
        const QString expected = asOfficeReads(WriterText::looksLikeFormula(text) ? QStringLiteral("'") + text : text);
        QCOMPARE(row[0], expected);
        QCOMPARE(row[10], expected);
        // Columns 2 and 9 hold siteRow's fixed date and image index.
        QCOMPARE(row[2], QStringLiteral("3/7/2026"));
        QCOMPARE(row[9], QStringLiteral("3"));
    }
}

void DifWriterTest::gnumericReadsEveryValue()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.dif"));
    // Gnumeric's DIF reader takes a string as one line: a value with a line break loses what
    // follows it there, so those values are left out.
    QList<Hostile> values;
    for (const Hostile &hostile : hostileValues())
        if (!hostile.text.contains(QLatin1Char('\n')))
            values << hostile;
    QList<QVariantList> rows;
    for (const Hostile &hostile : values)
        rows << siteRow(hostile.text, hostile.text);
    DifWriter writer;
    TargetOptions options = siteOptions(path);
    options.replaceUnencodable = true; // the emoji
    QVERIFY(runExport(writer, options, rows));
    bool found = false;
    const QString csvPath = dir.filePath(QStringLiteral("sites.csv"));
    const bool converted = convertWithGnumeric(path, csvPath, &found);
    if (!found)
        QSKIP("Gnumeric's ssconvert is not installed");
    QVERIFY2(converted, "ssconvert did not convert the file");
    const QList<QStringList> table = readDelimited(readUtf8(csvPath), QLatin1Char(','), QLatin1Char('"'));
    QCOMPARE(table.size(), values.size() + 1);
    QCOMPARE(table[0].value(1), QStringLiteral("Your Link Found At..."));
    for (qsizetype i = 0; i < values.size(); ++i) {
        // Control characters are expected to be gone, and the emoji comes back as the ? the writer
        // put in its place.
        QString expected = withoutControls(values[i].text);
        expected.replace(QStringLiteral("\U0001F600"), QStringLiteral("?"));
        const QStringList &row = table[i + 1];
        QCOMPARE(row.value(0), expected);
        QCOMPARE(row.value(10), expected);
        QCOMPARE(row.value(9), QStringLiteral("3"));
    }
}

PELLWICK_TEST_MAIN(DifWriterTest)
#include "tst_difwriter.moc"
