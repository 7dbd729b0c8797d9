/*
 * Tests PdfWriter by exporting table rows into a buffer or a temporary file, then reading the
 * result back with the poppler-utils tools (pdftotext, pdfinfo, pdffonts) and with qpdf. Helpers
 * in the anonymous namespace turn tool output into something comparable. pageTexts splits text at
 * form feeds, pdfWords parses the -bbox HTML into placed words, firstColumnText rebuilds the first
 * column from those places, and mediaBoxes reads page sizes straight from the file's bytes. Each
 * test builds rows with siteRow or partners, calls runExport, checks that the tool ran (failing
 * with MissingTool when it did not), and then compares text, counts, order or sizes.
 * keepForLooking can copy an output aside for a person to open.
 */
#include "formats/PdfWriter.h"
#include "harness/TestMain.h"

#include "WriterFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGlyphRun>
#include <QPageSize>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace WriterFixtures;

namespace {

// poppler-utils is among the packages the scripts install, so its tools must be there.
const char *const MissingTool = "pdftotext or pdfinfo (poppler-utils, in scripts/debian-packages.txt) is not installed";

// Removes every whitespace character, so text can be compared however pdftotext spaced or wrapped
// it: "Contact\nEmail" and "Contact Email" both become "ContactEmail". The argument is taken by
// value, so the caller's string is left as it was.
QString squeezed(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

// Returns the trimmed value of the first output line that starts with the key and a colon, or an
// empty string when no line does. For "Title:   X" with key "Title", mid(6) gives "   X" and
// trimming leaves "X". The colon keeps "Pages" from matching lines such as "Page    1 size".
QString pdfInfo(const ToolRun &run, const QString &key)
{
    for (const QString &line : QString::fromUtf8(run.out).split(QLatin1Char('\n')))
        if (line.startsWith(key + QLatin1Char(':')))
            return line.mid(key.size() + 1).trimmed();
    return {};
}

// The text of each page, as pdftotext lays it out.
QStringList pageTexts(const ToolRun &run)
{
    // A form feed follows each page, so two pages split into three pieces, the last one blank;
    // dropping that piece makes the list length equal the page count.
    QStringList pages = QString::fromUtf8(run.out).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Adds "-enc UTF-8" and "-" so the text comes out on standard output in UTF-8, which every caller
// decodes with fromUtf8; caller options go before the file name.
ToolRun pdftotext(const QString &path, const QStringList &options = {})
{
    return runTool(QStringLiteral("pdftotext"),
        options + QStringList{QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
}

// What qpdf finds wrong with the file's structure (its objects, cross-reference table and
// streams); empty when nothing.
QString structureProblem(const QString &path)
{
    // A nonzero exit or anything on standard error counts as a problem, and both streams are
    // returned so the failure message shows qpdf's own report. A missing qpdf is also returned as
    // a problem, so the test fails rather than passing without a check.
    const ToolRun run = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    if (!run.found)
        return QStringLiteral("qpdf (in scripts/debian-packages.txt) is not installed");
    if (run.exitCode != 0 || !run.err.isEmpty())
        return QString::fromUtf8(run.out + run.err);
    return {};
}

// Whether the text engine finds a glyph for `code` in the table's font or one it falls back to.
bool fontHas(char32_t code)
{
    // Uses the same family and condensed stretch as the table, so the font lookup and its
    // fallbacks match what the export meets.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStretch(QFont::Condensed);
    // Laying out a single line makes the text engine pick a font for the character, falling back
    // past the first family if it has to.
    QTextLayout layout(QString::fromUcs4(&code, 1), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    // Glyph index 0 is the font's missing-glyph slot, so any zero means no font could draw the
    // character.
    for (const QGlyphRun &run : layout.glyphRuns())
        for (const quint32 glyph : run.glyphIndexes())
            if (glyph == 0)
                return false;
    // A layout with no glyph runs also counts as not found.
    return !layout.glyphRuns().isEmpty();
}

// One word from pdftotext's -bbox output: page counts from 0, and x and y are the xMin and yMin of
// its box.
struct Word
{
    int page;
    double x, y;
    QString text;
};

// The words pdftotext finds, with their places (its -bbox output).
QList<Word> pdfWords(const QByteArray &bboxHtml)
{
    QList<Word> words;
    // Starts at -1 so the first page tag brings it to 0; a word met before any page tag would keep
    // -1.
    int page = -1;
    // The alternation matches either the start of a page element or a whole word element,
    // capturing xMin, yMin and the text; the remaining attributes are skipped by [^>]*. Text can
    // stop at the first '<' because a literal '<' arrives escaped.
    static const QRegularExpression tag(
        QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    auto it = tag.globalMatch(QString::fromUtf8(bboxHtml));
    while (it.hasNext()) {
        const auto match = it.next();
        if (match.captured(0) == QStringLiteral("<page ")) {
            ++page;
            continue;
        }
        QString text = match.captured(3);
        // "&amp;" is replaced last so that an escaped entity such as "&amp;lt;" becomes the
        // literal "&lt;" and is not turned into "<".
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&apos;"), QStringLiteral("'"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        words << Word{page, match.captured(1).toDouble(), match.captured(2).toDouble(), text};
    }
    return words;
}

// The text of the table's first column, page by page and top to bottom: a long value wraps
// inside its cell, and its pieces follow each other here.
QString firstColumnText(const QList<Word> &words)
{
    // The leftmost "Your" is taken as the left edge of the second column, whose heading includes
    // "Your Link Found At...". With no such word the bound stays at 1e9 and every word counts as
    // first column.
    double secondColumn = 1e9;
    for (const Word &word : words)
        if (word.text == QStringLiteral("Your"))
            secondColumn = std::min(secondColumn, word.x);
    QList<Word> column;
    // The 1-point margin leaves out a word that starts right at the second column's edge.
    for (const Word &word : words)
        if (word.x < secondColumn - 1)
            column << word;
    // Orders words by page, then by line, then left to right. Words whose tops lie within 1 point
    // of each other count as one line, so words in one line are ordered by x even when their y
    // values differ slightly.
    std::stable_sort(column.begin(), column.end(), [](const Word &a, const Word &b) {
        return a.page != b.page ? a.page < b.page : (std::abs(a.y - b.y) > 1 ? a.y < b.y : a.x < b.x);
    });
    QString text;
    // Pieces are joined with no separator, so callers look for squeezed strings: a name "Partner
    // 0007" wrapped over two lines comes back as "Partner0007".
    for (const Word &word : column)
        text += word.text;
    return text;
}

// Each page's MediaBox, width and height in points, as the file states it.
QList<QSizeF> mediaBoxes(const QByteArray &pdf)
{
    // Each match gives width x2 - x1 and height y2 - y1, so [0 0 595 842] becomes 595 x 842.
    // Reading the bytes as Latin-1 maps every byte to one character, so binary streams cannot fail
    // to decode.
    QList<QSizeF> boxes;
    static const QRegularExpression box(
        QStringLiteral("/MediaBox\\s*\\[\\s*([-0-9.]+)\\s+([-0-9.]+)\\s+([-0-9.]+)\\s+([-0-9.]+)\\s*\\]"));
    auto it = box.globalMatch(QString::fromLatin1(pdf));
    while (it.hasNext()) {
        const auto match = it.next();
        boxes << QSizeF(match.captured(3).toDouble() - match.captured(1).toDouble(),
            match.captured(4).toDouble() - match.captured(2).toDouble());
    }
    return boxes;
}

QByteArray fileBytes(const QString &path)
{
    // An unreadable file gives empty bytes, so mediaBoxes then finds no boxes and the size check
    // that follows fails.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps a copy of the document where PELLWICK_SNAPSHOT_DIR says, to be looked at.
void keepForLooking(const QString &path, const QString &name)
{
    // Copies only when the variable is set. The old copy is removed first because QFile::copy does
    // not overwrite an existing file.
    const QString dir = qEnvironmentVariable("PELLWICK_SNAPSHOT_DIR");
    if (!dir.isEmpty()) {
        QFile::remove(QDir(dir).filePath(name));
        QFile::copy(path, QDir(dir).filePath(name));
    }
}

// Names are zero-padded to four digits ("Partner 0000", "Partner 0001", ...), so each row holds
// "Partner " once and no name can be found inside a longer one.
QList<QVariantList> partners(int count, const QString &notes = {})
{
    QList<QVariantList> rows;
    for (int i = 0; i < count; ++i)
        rows << siteRow(QStringLiteral("Partner %1").arg(i, 4, 10, QLatin1Char('0')), notes);
    return rows;
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows that the same-named test
// reads with QFETCH.
class PdfWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void writesADocument();
    void pdftotextFindsEveryName();
    void titleRowOnEveryPage();
    void pageSizeAndOrientation_data();
    void pageSizeAndOrientation();
    void rowsAreOneLineTall_data();
    void rowsAreOneLineTall();
    void namesBreakOnlyBetweenWords();
    void longNoteGoesOnOverThePages_data();
    void longNoteGoesOnOverThePages();
    void emptyExportHasTitleRow();
    void fontsAreEmbeddedWithTheirText();
    void readsBackEveryScript_data();
    void readsBackEveryScript();
    void specialCharactersAndLongWords();
};

// Writes to memory only, and checks just the header and the end-of-file marker; trimming allows a
// line break after "%%EOF".
void PdfWriterTest::writesADocument()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    PdfWriter writer(&buffer);
    QVERIFY(runExport(writer, siteOptions(), {siteRow(QStringLiteral("Example"))}));
    QVERIFY(buffer.data().startsWith("%PDF-"));
    QVERIFY(buffer.data().trimmed().endsWith("%%EOF"));
}

void PdfWriterTest::pdftotextFindsEveryName()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.pdf"));
    QList<QVariantList> rows;
    QStringList names;
    // Each hostile value is used as both name and note; the name expected back is the value passed
    // through withoutControls.
    for (const Hostile &hostile : hostileValues()) {
        rows << siteRow(hostile.text, hostile.text);
        names << withoutControls(hostile.text);
    }
    // Two hundred more rows spread the table over several pages, so firstColumnText's ordering by
    // page is used.
    for (int i = 0; i < 200; ++i) {
        names << QStringLiteral("Partner %1").arg(i, 4, 10, QLatin1Char('0'));
        rows << siteRow(names.last(), QStringLiteral("Notes %1").arg(i));
    }
    PdfWriter writer;
    QVERIFY(runExport(writer, siteOptions(path), rows));
    const ToolRun run = pdftotext(path, {QStringLiteral("-bbox")});
    QVERIFY2(run.found, MissingTool);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QString text = firstColumnText(pdfWords(run.out));
    QVERIFY(!text.isEmpty());
    // When the emoji is nowhere in the column, no installed font drew it, so it is taken out of
    // every expected name before comparing.
    const bool emojiFound = text.contains(QStringLiteral("\U0001F600"));
    for (const QString &name : names) {
        // A character no installed font has a glyph for cannot come back as text.
        QString wanted = name;
        if (!emojiFound)
            wanted.remove(QStringLiteral("\U0001F600"));
        // The expected name is squeezed because firstColumnText joins pieces without spaces.
        QVERIFY2(text.contains(squeezed(wanted)), qPrintable(name + QStringLiteral(" in ") + text.left(2000)));
    }
    const ToolRun info = runTool(QStringLiteral("pdfinfo"), {path});
    QVERIFY2(info.found, MissingTool);
    // The Title that pdfinfo reports from the file must match the writer's title, and that title
    // is pinned to a fixed string.
    QCOMPARE(pdfInfo(info, QStringLiteral("Title")), PdfWriter::documentTitle());
    QCOMPARE(PdfWriter::documentTitle(), QStringLiteral("Pellwick sites"));
}

void PdfWriterTest::titleRowOnEveryPage()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.pdf"));
    PdfWriter writer;
    // The three-line notes make each row tall, so 400 rows fill at least five pages.
    QVERIFY(runExport(writer, siteOptions(path), partners(400, QStringLiteral("line\nline\nline"))));
    const ToolRun run = pdftotext(path);
    QVERIFY2(run.found, MissingTool);
    const QStringList pages = pageTexts(run);
    QVERIFY2(pages.size() >= 5, qPrintable(QString::number(pages.size())));
    int partnerCount = 0;
    for (int i = 0; i < pages.size(); ++i) {
        const QString &page = pages[i];
        // Headings are compared squeezed because a heading can wrap inside its cell.
        QVERIFY(squeezed(page).contains(QStringLiteral("ContactEmail")));
        QVERIFY(squeezed(page).contains(QStringLiteral("YourLinkFoundAt...")));
        QVERIFY(page.contains(QStringLiteral("Pellwick sites")));
        // Page numbers count from 1, so the i-th piece must say "Page i+1".
        QVERIFY2(page.contains(QStringLiteral("Page %1").arg(i + 1)), qPrintable(page.left(300)));
        // The sum over all pages equaling 400 shows that no row was dropped or repeated at a page
        // break.
        partnerCount += int(page.count(QStringLiteral("Partner ")));
    }
    QCOMPARE(partnerCount, 400);
}

void PdfWriterTest::pageSizeAndOrientation_data()
{
    QTest::addColumn<QPageSize::PageSizeId>("size");
    QTest::addColumn<QPageLayout::Orientation>("orientation");
    QTest::addColumn<QSizeF>("points");
    // Expected sizes in points: A4 is 595 x 842 and Letter 612 x 792, and landscape swaps width
    // and height.
    QTest::newRow("A4 across") << QPageSize::A4 << QPageLayout::Landscape << QSizeF(842, 595);
    QTest::newRow("A4 upright") << QPageSize::A4 << QPageLayout::Portrait << QSizeF(595, 842);
    QTest::newRow("Letter across") << QPageSize::Letter << QPageLayout::Landscape << QSizeF(792, 612);
    QTest::newRow("Letter upright") << QPageSize::Letter << QPageLayout::Portrait << QSizeF(612, 792);
    QTest::newRow("A3 upright") << QPageSize::A3 << QPageLayout::Portrait << QSizeF(842, 1191);
    QTest::newRow("Legal across") << QPageSize::Legal << QPageLayout::Landscape << QSizeF(1008, 612);
}

void PdfWriterTest::pageSizeAndOrientation()
{
    QFETCH(QPageSize::PageSizeId, size);
    QFETCH(QPageLayout::Orientation, orientation);
    QFETCH(QSizeF, points);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.pdf"));
    TargetOptions options = siteOptions(path);
    options.pdfPageSize = size;
    options.pdfOrientation = orientation;
    PdfWriter writer;
    // Enough rows for several pages: every page has the paper asked for.
    QVERIFY(runExport(writer, options, partners(300, QStringLiteral("one\ntwo"))));
    // Sizes are read from the file's bytes here, and later from pdfinfo as a reader sees them.
    const QList<QSizeF> boxes = mediaBoxes(fileBytes(path));
    QVERIFY2(boxes.size() >= 3, qPrintable(QString::number(boxes.size())));
    for (const QSizeF &box : boxes) {
        // A 1-point tolerance absorbs rounding, since A4 is 595.28 x 841.89 points.
        QVERIFY2(std::abs(box.width() - points.width()) < 1 && std::abs(box.height() - points.height()) < 1,
            qPrintable(QStringLiteral("%1 x %2").arg(box.width()).arg(box.height())));
    }
    // As a reader sees it: the paper the way round it was asked for, no page turned by a rotation.
    const ToolRun info = runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
        QStringLiteral("-l"), QString::number(boxes.size()), path});
    QVERIFY2(info.found, MissingTool);
    QVERIFY2(info.exitCode == 0 && info.err.isEmpty(), info.err.constData());
    // The page count must equal the number of MediaBox entries found, which ties one box to each
    // page.
    QCOMPARE(pdfInfo(info, QStringLiteral("Pages")).toInt(), int(boxes.size()));
    static const QRegularExpression sizeLine(QStringLiteral("^Page +(\\d+) size: +([0-9.]+) x ([0-9.]+) pts"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression rotationLine(QStringLiteral("^Page +\\d+ rot: +(\\d+)"), QRegularExpression::MultilineOption);
    int pages = 0;
    // The loop's step counts matched size lines, so each page's line is checked and then counted.
    for (auto it = sizeLine.globalMatch(QString::fromUtf8(info.out)); it.hasNext(); ++pages) {
        const auto match = it.next();
        QVERIFY2(std::abs(match.captured(2).toDouble() - points.width()) < 1
                && std::abs(match.captured(3).toDouble() - points.height()) < 1,
            qPrintable(match.captured(0)));
    }
    QCOMPARE(pages, int(boxes.size()));
    // Every rotation must be 0: landscape has to come from the box's own width and height, not
    // from a rotated portrait page.
    for (auto it = rotationLine.globalMatch(QString::fromUtf8(info.out)); it.hasNext();)
        QCOMPARE(it.next().captured(1), QStringLiteral("0"));
    const QString problem = structureProblem(path);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void PdfWriterTest::rowsAreOneLineTall_data()
{
    QTest::addColumn<QPageSize::PageSizeId>("size");
    QTest::addColumn<int>("least");
    // Below the page's head and the title row, a line of text and its padding are 11 points.
    QTest::newRow("A4 across") << QPageSize::A4 << 40;
    QTest::newRow("Letter across") << QPageSize::Letter << 42;
}

void PdfWriterTest::rowsAreOneLineTall()
{
    QFETCH(QPageSize::PageSizeId, size);
    // Every page except the last must hold at least this many rows.
    QFETCH(int, least);
    // Sites as the register holds them, every column filled.
    QList<QVariantList> rows;
    for (int i = 0; i < 300; ++i) {
        QVariantList row
            = siteRow(QStringLiteral("Partner %1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("Asked twice"));
        // Fills two more cells that siteRow leaves at its defaults, one of them with a date.
        row[6] = QStringLiteral("Widgets Ltd");
        row[3] = QDate(2026, 4, 1);
        rows << row;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.pdf"));
    TargetOptions options = siteOptions(path);
    options.pdfPageSize = size;
    PdfWriter writer;
    QVERIFY(runExport(writer, options, rows));
    // The page size key, for example "A4", names the kept copy.
    keepForLooking(path, QStringLiteral("pdf-rows-%1.pdf").arg(QPageSize::key(size)));
    const ToolRun run = pdftotext(path);
    QVERIFY2(run.found, MissingTool);
    const QStringList pages = pageTexts(run);
    QVERIFY(pages.size() >= 2);
    int total = 0;
    for (int i = 0; i < pages.size(); ++i) {
        const int count = int(pages[i].count(QStringLiteral("Partner ")));
        total += count;
        // The last page is exempt because it holds only what is left over.
        if (i < pages.size() - 1)
            QVERIFY2(count >= least, qPrintable(QStringLiteral("page %1 holds %2 rows").arg(i + 1).arg(count)));
    }
    // The total across pages shows that no row was lost or repeated.
    QCOMPARE(total, 300);
}

void PdfWriterTest::namesBreakOnlyBetweenWords()
{
    // Upright, so that eleven columns must share a narrow page and long names wrap.
    const QStringList names{QStringLiteral("International Widget Partners Worldwide"),
        QStringLiteral("Zoë's Café and Bakery Supplies"), QStringLiteral("Smith and Sons Hardware Limited"),
        QStringLiteral("Northwind Traders"), QStringLiteral("Kaufhaus Überlingen Versandhandel")};
    QList<QVariantList> rows;
    for (int i = 0; i < 40; ++i)
        rows << siteRow(names[i % names.size()] + QStringLiteral(" %1").arg(i), QStringLiteral("Asked twice"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.pdf"));
    TargetOptions options = siteOptions(path);
    options.pdfOrientation = QPageLayout::Portrait;
    PdfWriter writer;
    QVERIFY(runExport(writer, options, rows));
    keepForLooking(path, QStringLiteral("pdf-names-portrait.pdf"));
    const ToolRun run = pdftotext(path, {QStringLiteral("-bbox")});
    QVERIFY2(run.found, MissingTool);
    QStringList found;
    for (const Word &word : pdfWords(run.out))
        found << word.text;
    // Each space-separated part must come back as one whole word; a name broken inside a word
    // would split that part into two words, and the lookup would fail.
    for (const QString &name : names) {
        for (const QString &part : name.split(QLatin1Char(' ')))
            QVERIFY2(found.contains(part), qPrintable(part + QStringLiteral(" of ") + name));
    }
}

void PdfWriterTest::longNoteGoesOnOverThePages_data()
{
    QTest::addColumn<int>("before");
    // 0 puts the long note in the first row; 30 puts it below thirty partner rows.
    QTest::newRow("first row") << 0;
    QTest::newRow("below other rows") << 30;
}

void PdfWriterTest::longNoteGoesOnOverThePages()
{
    QFETCH(int, before);
    // Far more than a page holds: every sentence must come out, in order, none cut.
    QStringList sentences;
    for (int i = 1; i <= 300; ++i)
        sentences << QStringLiteral("S%1x asked for a link on the partners page.").arg(i, 3, 10, QLatin1Char('0'));
    QList<QVariantList> rows = partners(before);
    rows << siteRow(QStringLiteral("Long Note Site"), sentences.join(QLatin1Char(' ')));
    rows << siteRow(QStringLiteral("Zulu After Note"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.pdf"));
    PdfWriter writer;
    QVERIFY(runExport(writer, siteOptions(path), rows));
    keepForLooking(path, QStringLiteral("pdf-long-note-%1.pdf").arg(before));
    // -layout keeps each line's columns side by side, so the text follows the order on the page.
    const ToolRun run = pdftotext(path, {QStringLiteral("-layout")});
    QVERIFY2(run.found, MissingTool);
    const QStringList pages = pageTexts(run);
    QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
    const QString text = pages.join(QLatin1Char('\n'));
    QList<int> numbers;
    static const QRegularExpression mark(QStringLiteral("S(\\d{3})x"));
    auto it = mark.globalMatch(text);
    while (it.hasNext())
        numbers << it.next().captured(1).toInt();
    QList<int> expected(300);
    std::iota(expected.begin(), expected.end(), 1);
    // Equality with 1..300 shows that each sentence came out exactly once and in order across the
    // page breaks.
    QCOMPARE(numbers, expected);
    // The rows around it are whole, the next one after the note's end; every page keeps its titles.
    QCOMPARE(int(text.count(QStringLiteral("Partner "))), before);
    QVERIFY(text.indexOf(QStringLiteral("Zulu After Note")) > text.indexOf(QStringLiteral("S300x")));
    for (const QString &page : pages)
        QVERIFY(squeezed(page).contains(QStringLiteral("YourLinkFoundAt...")));
}

void PdfWriterTest::emptyExportHasTitleRow()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.pdf"));
    PdfWriter writer;
    // No rows at all: the table must still show its title row.
    QVERIFY(runExport(writer, siteOptions(path), {}));
    const ToolRun run = pdftotext(path);
    QVERIFY2(run.found, MissingTool);
    const QString text = squeezed(QString::fromUtf8(run.out));
    for (const ExportColumn &column : siteColumns())
        QVERIFY2(text.contains(squeezed(column.title)), qPrintable(column.title + QStringLiteral(" in ") + text));
    // Exactly one form feed means exactly one page.
    QCOMPARE(QString::fromUtf8(run.out).count(QLatin1Char('\f')), 1);
}

void PdfWriterTest::fontsAreEmbeddedWithTheirText()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.pdf"));
    PdfWriter writer;
    QVERIFY(runExport(writer, siteOptions(path), partners(60, QStringLiteral("Zoë's café"))));
    const QString problem = structureProblem(path);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // Every font the pages use is in the file, with the map from its glyphs back to text.
    const ToolRun fonts = runTool(QStringLiteral("pdffonts"), {path});
    QVERIFY2(fonts.found, MissingTool);
    QVERIFY2(fonts.exitCode == 0 && fonts.err.isEmpty(), fonts.err.constData());
    // mid(2) skips pdffonts' two header lines, its column names and the dashes under them.
    const QStringList lines = QString::fromUtf8(fonts.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    QCOMPARE(lines.size(), 2); // plain and bold
    // Matches type CID TrueType with encoding Identity-H, followed by emb, sub and uni all "yes":
    // embedded, subset, and carrying a ToUnicode map.
    static const QRegularExpression embedded(QStringLiteral("CID TrueType +Identity-H +yes +yes +yes "));
    for (const QString &line : lines)
        QVERIFY2(embedded.match(line).hasMatch(), qPrintable(line));
}

void PdfWriterTest::readsBackEveryScript_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("Latin") << QStringLiteral("Œuvre Ærø Łódź Ħamrun İzmir ŠŽčć");
    QTest::newRow("Greek") << QStringLiteral("Καλημέρα κόσμε ΑΒΓΔ");
    QTest::newRow("Cyrillic") << QStringLiteral("Привет мир Ёжик Ђурђевдан");
    QTest::newRow("Armenian") << QStringLiteral("Բարեւ աշխարհ");
    QTest::newRow("Georgian") << QStringLiteral("გამარჯობა მსოფლიო");
    QTest::newRow("Hebrew") << QStringLiteral("שלום עולם");
    QTest::newRow("Arabic") << QStringLiteral("مرحبا بالعالم");
    QTest::newRow("combining marks") << QStringLiteral("Cafe\u0301 Zoe\u0308");
    QTest::newRow("symbols") << QStringLiteral("€ ™ № ← ∑ ≤ ♥");
    QTest::newRow("emoji") << QStringLiteral("smile \U0001F600 done");
    QTest::newRow("mixed") << QStringLiteral("Shop שלום Ωmega 2026");
    // Letters the table's font lacks, drawn from the font the system falls back to.
    QTest::newRow("another font") << QStringLiteral("Math \U0001D400\U0001D401 \U0001D49C");
}

void PdfWriterTest::readsBackEveryScript()
{
    QFETCH(QString, text);
    // Skips when any code point lacks a glyph; the message shows the code in hex, padded to four
    // digits, for example U+1f600.
    for (const uint code : text.toUcs4())
        if (!fontHas(code))
            QSKIP(qPrintable(QStringLiteral("no installed font has U+%1").arg(code, 4, 16, QLatin1Char('0'))));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.pdf"));
    QList<QVariantList> rows = partners(3);
    // Inserting at index 1 places the tested row between "Partner 0000" and "Partner 0001", which
    // the order checks at the end rely on.
    rows.insert(1, siteRow(text, text));
    PdfWriter writer;
    QVERIFY(runExport(writer, siteOptions(path), rows));
    keepForLooking(path, QStringLiteral("pdf-script-%1.pdf").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))));
    const QString problem = structureProblem(path);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const ToolRun run = pdftotext(path);
    QVERIFY2(run.found, MissingTool);
    QVERIFY2(run.exitCode == 0 && run.err.isEmpty(), run.err.constData());
    // Letters joined for display (Arabic) may come back in their joined forms: compared in
    // compatibility form, which takes them back to the letters.
    // pdftotext marks a right-to-left run inside other text with embedding controls.
    const QString found = squeezed(QString::fromUtf8(run.out).normalized(QString::NormalizationForm_KC))
                              .remove(QRegularExpression(QStringLiteral("[\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]")));
    const QString wanted = squeezed(text.normalized(QString::NormalizationForm_KC));
    // Exactly two copies are expected, and a third copy or a missing one fails.
    QVERIFY2(found.count(wanted) == 2, qPrintable(found)); // the name and the note
    // Squeezed forms are searched, since squeezed removed the space in "Partner 0000".
    QVERIFY(found.indexOf(QStringLiteral("Partner0000")) < found.indexOf(wanted));
    QVERIFY(found.indexOf(wanted) < found.indexOf(QStringLiteral("Partner0001")));
}

void PdfWriterTest::specialCharactersAndLongWords()
{
    // Brackets and backslashes delimit a PDF string; every printable ASCII character is here, so
    // every glyph number whose bytes are such a character is written too.
    QString printable;
    // Every character from '!' (0x21) to '~' (0x7E), which leaves out the space.
    for (char c = 0x21; c < 0x7F; ++c)
        printable += QLatin1Char(c);
    // Holds unbalanced brackets and lone and doubled backslashes, which must survive as text.
    const QString special = QStringLiteral("(unclosed \\ back) slash\\ ((x) \\\\");
    // Far wider than the first column and with no place a line may end: broken between
    // characters, and every piece kept in order.
    QString longWord;
    // Forty pieces of seven characters each, Word00x to Word39x, make one 280-character word with
    // no space.
    for (int i = 0; i < 40; ++i)
        longWord += QStringLiteral("Word%1x").arg(i, 2, 10, QLatin1Char('0'));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.pdf"));
    PdfWriter writer;
    // The special and printable strings swap places between name and note across the first two
    // rows, so each appears in the first column once.
    QVERIFY(runExport(writer, siteOptions(path),
        {siteRow(special, printable), siteRow(printable, special), siteRow(longWord, longWord),
            siteRow(QStringLiteral("After"))}));
    keepForLooking(path, QStringLiteral("pdf-special.pdf"));
    const QString problem = structureProblem(path);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const ToolRun run = pdftotext(path, {QStringLiteral("-bbox")});
    QVERIFY2(run.found, MissingTool);
    QVERIFY2(run.exitCode == 0 && run.err.isEmpty(), run.err.constData());
    const QList<Word> words = pdfWords(run.out);
    const QString firstColumn = firstColumnText(words);
    for (const QString &name : {special, printable, longWord})
        QVERIFY2(firstColumn.contains(squeezed(name)), qPrintable(name + QStringLiteral(" in ") + firstColumn));
    // The long word must come out in full before the following row's name.
    QVERIFY(firstColumn.indexOf(squeezed(longWord)) < firstColumn.indexOf(QStringLiteral("After")));
    // The long word took several lines of its cell, none reaching into the next column.
    double secondColumn = 1e9;
    for (const Word &word : words)
        if (word.text == QStringLiteral("Your"))
            secondColumn = std::min(secondColumn, word.x);
    int pieces = 0;
    for (const Word &word : words)
        pieces += word.x < secondColumn && word.text.contains(QStringLiteral("Word")) ? 1 : 0;
    QVERIFY2(pieces >= 3, qPrintable(QString::number(pieces)));
}

PELLWICK_TEST_MAIN(PdfWriterTest)
#include "tst_pdfwriter.moc"
