/*
 * Checks the HTML page that HtmlWriter exports. exportHtml runs a writer over an in-memory buffer
 * and returns its bytes, and the slot tests search that text for cell escapes, the document frame,
 * the title row and the generator comment. Two tests instead write hostile values to a file in a
 * temporary directory and hand it to outside tools. An embedded Python parser must read every
 * value back as asParsed predicts, and xmllint must accept the page as both XML and HTML; each of
 * these tests is skipped when its tool is missing.
 */
#include "formats/HtmlWriter.h"
#include "harness/TestMain.h"

#include "WriterFixtures.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace WriterFixtures;

namespace {

// A failed export returns an empty array, so the callers' contains checks fail rather than
// matching anything.
QByteArray exportHtml(const TargetOptions &options, const QList<QVariantList> &rows)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    HtmlWriter writer(&buffer);
    if (!runExport(writer, options, rows))
        return {};
    return buffer.data();
}

// What a value reads back as from the page: an HTML parser turns CR LF and CR into LF, and the
// writer leaves out the control characters HTML forbids.
QString asParsed(const QString &value)
{
    // CR LF is replaced before a lone CR, so "a\r\nb" becomes "a\nb" and not "a\n\nb".
    QString text = withoutControls(value);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Python's HTML parser reads the table's cells; they come back as JSON, one list per row.
const char *const CellReader = R"(
import html.parser, json, sys
class Cells(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell, self.bold = [], None, []
    def handle_starttag(self, tag, attrs):
        if tag == 'tr': self.rows.append([])
        if tag in ('td', 'th'): self.cell = ''; self.bold.append(tag == 'th')
    def handle_endtag(self, tag):
        if tag in ('td', 'th'): self.rows[-1].append(self.cell); self.cell = None
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
p = Cells()
p.feed(open(sys.argv[1], encoding='utf-8').read())
print(json.dumps({'rows': p.rows, 'th': sum(p.bold)}))
)";

} // namespace

class HtmlWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void escaping_data();
    void escaping();
    void documentShape();
    void emptyExportHasTitleRow();
    void generatorCommentCannotCloseEarly();
    void pythonParserReadsEveryValue();
    void xmllintAcceptsThePage();
};

// Each value is put in the first column of a site row. Five characters are escaped: <, >, &, the
// double quote and the apostrophe (as &#39;). An existing "&amp;" is escaped again so that it
// reads back literally. CR LF and CR become LF, a tab is kept, NUL and the other control
// characters are dropped, and characters beyond the BMP pass through as UTF-8. A leading "=" is
// written unchanged.
void HtmlWriterTest::escaping_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("cell");
    QTest::newRow("plain") << QStringLiteral("Example") << QStringLiteral("<td>Example</td>");
    QTest::newRow("script") << QStringLiteral("<script>alert(1)</script>")
                            << QStringLiteral("<td>&lt;script&gt;alert(1)&lt;/script&gt;</td>");
    QTest::newRow("ampersand") << QStringLiteral("A & B &amp;") << QStringLiteral("<td>A &amp; B &amp;amp;</td>");
    QTest::newRow("quotes") << QStringLiteral("\"x\" 'y'") << QStringLiteral("<td>&quot;x&quot; &#39;y&#39;</td>");
    QTest::newRow("CR LF") << QStringLiteral("a\r\nb\rc") << QStringLiteral("<td>a\nb\nc</td>");
    QTest::newRow("tab kept") << QStringLiteral("a\tb") << QStringLiteral("<td>a\tb</td>");
    QTest::newRow("NUL and controls") << (QStringLiteral("a") + QChar(0)
        + QStringLiteral("\a\x1b\x7f"
                         "b")) << QStringLiteral("<td>ab</td>");
    QTest::newRow("non-ASCII") << QStringLiteral("Zoë \U0001F600") << QStringLiteral("<td>Zoë \U0001F600</td>");
    QTest::newRow("formula stays") << QStringLiteral("=1+2") << QStringLiteral("<td>=1+2</td>");
}

void HtmlWriterTest::escaping()
{
    QFETCH(QString, value);
    QFETCH(QString, cell);
    const QString page = QString::fromUtf8(exportHtml(siteOptions(), {siteRow(value)}));
    // The cell must directly follow <tr> and be followed by a cell starting with partner.example,
    // which fixes both its column and its exact text.
    QVERIFY2(page.contains(QStringLiteral("<tr>") + cell + QStringLiteral("<td>partner.example")), qPrintable(page));
}

void HtmlWriterTest::documentShape()
{
    // The title is the file name without its folder or extension, escaped: "/tmp/My <Sites>.htm"
    // gives "My &lt;Sites&gt;".
    const QString page = QString::fromUtf8(
        exportHtml(siteOptions(QStringLiteral("/tmp/My <Sites>.htm")), {siteRow(QStringLiteral("Example"), {}, 0)}));
    QVERIFY(page.startsWith(QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\" />\n")));
    QVERIFY(page.contains(QStringLiteral("<!-- SMExport 4.40 -->")));
    QVERIFY(page.contains(QStringLiteral("<title>My &lt;Sites&gt;</title>")));
    QVERIFY(page.contains(QStringLiteral("<thead>\n<tr><th>Name</th><th>Your Link Found At...</th><th>Added</th>")));
    // The row passes an empty value and a zero; the page must show an empty cell and a cell
    // holding 0, not a blank.
    QVERIFY(page.contains(QStringLiteral("<td>3/7/2026</td><td></td>")));
    QVERIFY(page.contains(QStringLiteral("<td>0</td>")));
    QVERIFY(page.endsWith(QStringLiteral("</tbody>\n</table>\n</body>\n</html>\n")));
}

void HtmlWriterTest::emptyExportHasTitleRow()
{
    const QString page = QString::fromUtf8(exportHtml(siteOptions(), {}));
    // With no rows the title row still has its 11 th cells, while the body stays empty with no td
    // at all.
    QCOMPARE(page.count(QStringLiteral("<th>")), 11);
    QCOMPARE(page.count(QStringLiteral("<td>")), 0);
    QVERIFY(page.contains(QStringLiteral("<tbody>\n</tbody>")));
}

// The generator text goes inside an HTML comment. Each "--" in it gets a space inserted and the
// newline turns into a space, which leaves the closing marker as the page's only "-->".
void HtmlWriterTest::generatorCommentCannotCloseEarly()
{
    TargetOptions options = siteOptions();
    options.generator = QStringLiteral("Gen --> <b>x</b>\n-->");
    const QString page = QString::fromUtf8(exportHtml(options, {}));
    QCOMPARE(page.count(QStringLiteral("-->")), 1);
    QVERIFY(page.contains(QStringLiteral("<!-- Gen - -> <b>x</b> - -> -->")));
}

// Each hostile value fills two columns of a row. The script reports the cells per row and the
// total number of th cells, and row 0 is the title row, so data row i is at index i + 1.
void HtmlWriterTest::pythonParserReadsEveryValue()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.htm"));
    QList<QVariantList> rows;
    for (const Hostile &hostile : hostileValues())
        rows << siteRow(hostile.text, hostile.text);
    HtmlWriter writer;
    QVERIFY(runExport(writer, siteOptions(path), rows));
    // With -c the script runs from the command line, and the page path that follows becomes
    // sys.argv[1].
    const ToolRun run = runTool(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(CellReader), path});
    if (!run.found)
        QSKIP("python3 is not installed, so no outside HTML parser can read the page");
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QJsonObject result = QJsonDocument::fromJson(run.out).object();
    // Exactly 11 th cells means only the title row has them, so no hostile value opened a header
    // cell.
    QCOMPARE(result[QStringLiteral("th")].toInt(), 11);
    const QJsonArray table = result[QStringLiteral("rows")].toArray();
    QCOMPARE(table.size(), hostileValues().size() + 1);
    for (qsizetype i = 0; i < hostileValues().size(); ++i) {
        const QJsonArray cells = table[i + 1].toArray();
        QCOMPARE(cells.size(), 11);
        QCOMPARE(cells[0].toString(), asParsed(hostileValues()[i].text));
        QCOMPARE(cells[10].toString(), asParsed(hostileValues()[i].text));
        // Column 2 holds the fixed date from the fixture row; seeing it intact shows that the
        // hostile values in columns 0 and 10 did not shift any cells.
        QCOMPARE(cells[2].toString(), QStringLiteral("3/7/2026"));
    }
}

void HtmlWriterTest::xmllintAcceptsThePage()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.htm"));
    QList<QVariantList> rows;
    for (const Hostile &hostile : hostileValues())
        rows << siteRow(hostile.text, hostile.text);
    HtmlWriter writer;
    QVERIFY(runExport(writer, siteOptions(path), rows));
    // The page is also well-formed XML, so the strict XML parser checks every tag is closed.
    const ToolRun strict = runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    if (!strict.found)
        QSKIP("xmllint (libxml2-utils) is not installed");
    QVERIFY2(strict.exitCode == 0, strict.err.constData());
    // The second run parses as HTML and must also print nothing on stderr, so warnings fail the
    // test as well as errors.
    const ToolRun html
        = runTool(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--noout"), path});
    QVERIFY2(html.exitCode == 0 && html.err.isEmpty(), html.err.constData());
}

PELLWICK_TEST_MAIN(HtmlWriterTest)
#include "tst_htmlwriter.moc"
