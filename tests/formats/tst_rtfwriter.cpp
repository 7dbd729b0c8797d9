/*
 * Tests the RTF writer, both on a memory buffer and on a file. It checks how single values are
 * escaped, the document's header and table rows, that hostile values keep the braces balanced and
 * each row whole, and that the page turns landscape when all columns are written. When LibreOffice
 * is installed, it also checks that a word processor reads every value back. exportRtf runs the
 * writer into a QBuffer, and bracesBalance is the structural check that several tests share.
 */
#include "formats/RtfWriter.h"
#include "harness/TestMain.h"

#include "WriterFixtures.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

using namespace WriterFixtures;

namespace {

// Gives the bytes the writer put in the buffer, or an empty array when runExport reports failure,
// so a failed export fails the checks that follow as empty output.
QByteArray exportRtf(const TargetOptions &options, const QList<QVariantList> &rows)
{
    // The buffer is opened write-only before the writer is built on it, so the writer gets a
    // device that is already open.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    RtfWriter writer(&buffer);
    if (!runExport(writer, options, rows))
        return {};
    return buffer.data();
}

// Braces outside escapes must balance, or a reader loses the rest of the document.
bool bracesBalance(const QByteArray &rtf)
{
    // Counts open groups. A closing brace that takes the count below zero fails at once, so "{a}}"
    // is refused at its last byte.
    int depth = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        // A backslash and the byte after it are taken as one escape and skipped, so \{ and \} are
        // not counted, and neither is the second backslash of \\.
        if (rtf[i] == '\\') {
            ++i;
            continue;
        }
        if (rtf[i] == '{')
            ++depth;
        else if (rtf[i] == '}' && --depth < 0)
            return false;
    }
    // An unclosed group leaves the count above zero, so "{a" fails here.
    return depth == 0;
}

} // namespace

class RtfWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void escaped_data();
    void escaped();
    void document();
    void hostileValuesKeepTheStructure();
    void orientation_data();
    void orientation();
    void emptyExportHasTitleRow();
    void officeReadsEveryValue();
};

void RtfWriterTest::escaped_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("rtf");
    QTest::newRow("plain") << QStringLiteral("abc") << QByteArray("abc");
    // Backslashes are doubled and braces are escaped, so a value can never open a control word or
    // a group.
    QTest::newRow("control words are text") << QStringLiteral("\\par {x}") << QByteArray("\\\\par \\{x\\}");
    QTest::newRow("tab") << QStringLiteral("a\tb") << QByteArray("a\\tab b");
    // CR LF, LF and CR each give one \line, so "\r\n" is one break and not two.
    QTest::newRow("line breaks") << QStringLiteral("a\r\nb\nc\rd") << QByteArray("a\\line b\\line c\\line d");
    QTest::newRow("e acute") << QStringLiteral("é") << QByteArray("\\u233?");
    QTest::newRow("euro") << QStringLiteral("€") << QByteArray("\\u8364?");
    QTest::newRow("above 32767 is negative") << QStringLiteral("\uFB01") << QByteArray("\\u-1279?");
    // U+1F600 is written as its UTF-16 pair D83D DE00: 55357 - 65536 = -10179 and 56832 - 65536 =
    // -8704.
    QTest::newRow("surrogate pair as two") << QStringLiteral("\U0001F600") << QByteArray("\\u-10179?\\u-8704?");
    // A high surrogate without its partner is left out, and the letters around it are kept.
    QTest::newRow("unpaired surrogate dropped")
        << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")) << QByteArray("ab");
    // NUL, ESC (0x1b) and DEL (0x7f) are dropped instead of being escaped.
    QTest::newRow("NUL and controls dropped") << (QStringLiteral("a") + QChar(0)
        + QStringLiteral("\x1b\x7f"
                         "b")) << QByteArray("ab");
}

void RtfWriterTest::escaped()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, rtf);
    // escaped is static, so no writer or device is needed to test it.
    QCOMPARE(RtfWriter::escaped(value), rtf);
}

void RtfWriterTest::document()
{
    const QByteArray rtf
        = exportRtf(siteOptions(QStringLiteral("/tmp/sites.rtf")), {siteRow(QStringLiteral("Zoë"), {}, 0)});
    QVERIFY(rtf.startsWith("{\\rtf1\\ansi"));
    QVERIFY(rtf.contains("{\\operator SMExport 4.40}"));
    QVERIFY(rtf.contains("{\\header\\pard\\plain\\f0\\fs16 SMExport 4.40\\par}"));
    QVERIFY(rtf.contains("{\\title sites}"));
    QVERIFY(rtf.contains("\\trowd\\trhdr"));
    QVERIFY(rtf.contains("\\b Your Link Found At...\\b0\\cell"));
    // ë is code 235.
    QVERIFY(rtf.contains(" Zo\\u235?\\cell"));
    QVERIFY(rtf.contains(" 3/7/2026\\cell"));
    QVERIFY(rtf.contains(" 0\\cell"));
    // The title row and the one data row make two rows.
    QCOMPARE(rtf.count("\\row"), 2);
    QVERIFY(rtf.trimmed().endsWith('}'));
    QVERIFY(bracesBalance(rtf));
    for (const char byte : rtf)
        QVERIFY(static_cast<unsigned char>(byte) < 0x80);
}

void RtfWriterTest::hostileValuesKeepTheStructure()
{
    QList<QVariantList> rows;
    for (const Hostile &hostile : hostileValues())
        rows << siteRow(hostile.text, hostile.text);
    const QByteArray rtf = exportRtf(siteOptions(), rows);
    QVERIFY(bracesBalance(rtf));
    // One row per hostile value plus the title row, each of 11 cells, so 5 hostile values would
    // give 6 rows and 66 cells.
    QCOMPARE(rtf.count("\\row\n"), hostileValues().size() + 1);
    QCOMPARE(rtf.count("\\cell\n"), (hostileValues().size() + 1) * 11);
}

void RtfWriterTest::orientation_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("landscape");
    QTest::newRow("three columns upright") << 3 << false;
    QTest::newRow("all columns across") << 11 << true;
}

void RtfWriterTest::orientation()
{
    QFETCH(int, columns);
    QFETCH(bool, landscape);
    TargetOptions options = siteOptions();
    // Keeps the first n columns of the options.
    options.columns = options.columns.mid(0, columns);
    // No data rows are given, so orientation follows from the number of columns alone.
    const QByteArray rtf = exportRtf(options, {});
    QCOMPARE(rtf.contains("\\landscape"), landscape);
    // The paper width is greater than the height only in landscape.
    QCOMPARE(rtf.contains("\\paperw15840\\paperh12240"), landscape);
}

void RtfWriterTest::emptyExportHasTitleRow()
{
    const QByteArray rtf = exportRtf(siteOptions(), {});
    QCOMPARE(rtf.count("\\row"), 1);
    // One bold title per column, and the empty export still writes them.
    QCOMPARE(rtf.count("\\b "), 11);
    QVERIFY(bracesBalance(rtf));
}

void RtfWriterTest::officeReadsEveryValue()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.rtf"));
    QList<QVariantList> rows;
    for (const Hostile &hostile : hostileValues())
        rows << siteRow(hostile.text, hostile.text);
    RtfWriter writer;
    QVERIFY(runExport(writer, siteOptions(path), rows));
    bool found = false;
    // found is false when soffice cannot be run, which is how the test tells a missing program
    // from a failed conversion.
    const QString html = convertWithOffice(path, dir.path(), QStringLiteral("html:HTML (StarWriter)"), {}, &found);
    if (!found)
        QSKIP("LibreOffice (soffice) is not installed, so no word processor can open the file");
    QVERIFY2(!html.isEmpty(), "LibreOffice did not convert the file");
    // The HTML writer wraps long lines, so white space is made single before looking.
    const QString page = readUtf8(html).simplified();
    QVERIFY2(page.contains(QStringLiteral("<b>Your Link Found At...</b>")), "the titles are not bold");
    QVERIFY2(page.contains(QStringLiteral("<b>Contact Email</b>")), "the titles are not bold");
    const QString text
        = readUtf8(convertWithOffice(path, dir.path(), QStringLiteral("txt:Text (encoded):UTF8"), {}, &found));
    QVERIFY(!text.isEmpty());
    // The word processor writes each cell on lines of its own.
    const QString lines
        = QLatin1Char('\n') + QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) + QLatin1Char('\n');
    for (const Hostile &hostile : hostileValues()) {
        const QString value = asOfficeReads(hostile.text);
        // Each value is given to siteRow twice, so it must stand alone on at least two lines,
        // compared as asOfficeReads gives it.
        QVERIFY2(lines.count(QLatin1Char('\n') + value + QLatin1Char('\n')) >= 2, hostile.tag);
    }
}

PELLWICK_TEST_MAIN(RtfWriterTest)
#include "tst_rtfwriter.moc"
