#include "PdfWriter.h"

#include "ExportValues.h"
#include "PdfDocument.h"
#include "PdfTypesetter.h"
#include "WriterText.h"
#include "platform/Clock.h"

#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <numeric>

namespace {

constexpr qreal Margin = 28; // about 1 cm, in points
constexpr qreal Padding = 1.5; // between a cell's text and its lines, above and below
constexpr qreal SidePadding = 2.5; // and left and right
constexpr qreal FontSize = 7;
constexpr qreal HeadGap = 4; // between the page's head line and the table
constexpr double TitleShade = 0.9; // the title row's background
constexpr double RuleShade = 0.63; // the table's lines
constexpr double RuleWidth = 0.5;
// No column takes more than this share of the page, whatever the first rows hold: a long note
// wraps rather than squeezing every other column.
constexpr qreal MostShare = 0.3;

QStringView trimmedRight(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    return text.first(end);
}

// Every place a line may end, from Unicode's line-breaking rules (after the spaces that follow a
// word, after a hyphen or a slash...), the text's end included.
QList<qsizetype> lineBreaks(QStringView text)
{
    QList<qsizetype> breaks;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary()) {
        if (at > 0)
            breaks << at;
    }
    if (breaks.isEmpty() || breaks.last() != text.size())
        breaks << text.size();
    return breaks;
}

// The widest piece of `text` that no line may be broken inside.
qreal widestWord(QStringView text, const PdfTypesetter &widths)
{
    qreal widest = 0;
    qsizetype start = 0;
    for (const qsizetype end : lineBreaks(text)) {
        widest = std::max(widest, widths.width(trimmedRight(text.sliced(start, end - start))));
        start = end;
    }
    return widest;
}

// Adds to `lines` the full lines that `text` (one word wider than `width`) takes when broken
// between characters, and returns where its last, shorter piece starts.
qsizetype breakWord(QStringView text, qsizetype start, qsizetype end, qreal width, const PdfTypesetter &widths,
    QList<QStringView> &lines)
{
    const QStringView word = text.sliced(start, end - start);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    qsizetype pieceStart = 0;
    qsizetype previous = 0;
    qreal pieceWidth = 0;
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary()) {
        if (at <= previous)
            continue;
        const qreal grapheme = widths.width(word.sliced(previous, at - previous));
        if (pieceWidth + grapheme > width && previous > pieceStart) {
            lines << word.sliced(pieceStart, previous - pieceStart);
            pieceStart = previous;
            pieceWidth = 0;
        }
        pieceWidth += grapheme;
        previous = at;
    }
    return start + pieceStart;
}

// Adds to `lines` the lines `text` (one paragraph) takes in `width`: filled greedily, broken only
// where a line may end, and inside a word only when that word alone is wider than the column.
void wrapParagraph(QStringView text, qreal width, const PdfTypesetter &widths, QList<QStringView> &lines)
{
    if (widths.width(text) <= width) {
        lines << trimmedRight(text);
        return;
    }
    qsizetype lineStart = 0;
    qsizetype lineEnd = 0; // the last place this line may end at
    qreal lineWidth = 0; // of lineStart to lineEnd, spaces at its end included
    for (const qsizetype at : lineBreaks(text)) {
        const QStringView piece = text.sliced(lineEnd, at - lineEnd);
        const qreal inked = widths.width(trimmedRight(piece));
        if (lineWidth + inked <= width) {
            lineWidth += widths.width(piece);
            lineEnd = at;
            continue;
        }
        if (lineEnd > lineStart) {
            lines << trimmedRight(text.sliced(lineStart, lineEnd - lineStart));
            lineStart = lineEnd;
        }
        if (inked > width)
            lineStart = breakWord(text, lineEnd, lineEnd + trimmedRight(piece).size(), width, widths, lines);
        lineEnd = at;
        lineWidth = widths.width(text.sliced(lineStart, lineEnd - lineStart));
    }
    if (lineStart < text.size())
        lines << trimmedRight(text.sliced(lineStart));
}

// A value as the table shows it: control characters dropped, a tab as a space, line breaks as
// the lines of the cell, none at its end.
QString cellText(const QVariant &value)
{
    QString text = WriterText::unixBreaks(WriterText::withoutControls(ExportValues::text(value), true));
    if (text.contains(QLatin1Char('\t')))
        text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

} // namespace

PdfWriter::PdfWriter(QIODevice *device) : StreamTargetWriter(device)
{ }

PdfWriter::~PdfWriter()
{
    // The typesetters draw into the document: they go first.
    m_plain.reset();
    m_bold.reset();
}

QString PdfWriter::documentTitle()
{
    return QStringLiteral("Pellwick sites");
}

bool PdfWriter::writeStart()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return failValue(QStringLiteral("a PDF document can only be written by the program's window"));
    if (options().columns.isEmpty())
        return failValue(QStringLiteral("no columns were chosen"));
    const QPageLayout layout(QPageSize(options().pdfPageSize), options().pdfOrientation,
        QMarginsF(Margin, Margin, Margin, Margin), QPageLayout::Point);
    m_paper = layout.fullRectPoints().size();
    m_document = std::make_unique<PdfDocument>([this](QByteArrayView bytes) { return put(bytes); });
    if (!m_document->start(m_paper,
            {documentTitle(), WriterText::oneLine(options().generator), Clock::now()}))
        return false;

    // A narrow face where the system has one.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setStretch(QFont::Condensed);
    QFont boldFont = font;
    boldFont.setBold(true);
    m_plain = std::make_unique<PdfTypesetter>(*m_document, font, FontSize);
    m_bold = std::make_unique<PdfTypesetter>(*m_document, boldFont, FontSize);
    if (!m_plain->hasFont() || !m_bold->hasFont())
        return failValue(QStringLiteral("the system has no TrueType font for the table's text (DejaVu Sans, "
                                        "from the package fonts-dejavu-core)"));
    m_lineHeight = std::max(m_plain->lineSpacing(), m_bold->lineSpacing());
    m_ascent = std::max(m_plain->ascent(), m_bold->ascent());
    const QRectF page = layout.paintRectPoints();
    m_pageWidth = page.width();
    m_bottom = page.height();
    m_titles.clear();
    if (options().addTitle)
        for (const ExportColumn &column : options().columns)
            m_titles << WriterText::oneLine(column.title);
    return true;
}

void PdfWriter::layColumns()
{
    // Each column wants room for its widest line and needs room for its widest word (dates and
    // numbers whole). When even the needs do not fit, words must break.
    const qreal most = m_pageWidth * MostShare;
    const qreal edges = 2 * SidePadding + 0.5;
    QList<qreal> need, want;
    for (qsizetype c = 0; c < options().columns.size(); ++c) {
        const ExportColumn &column = options().columns[c];
        const bool whole = column.kind == ExportColumn::Kind::Date || column.kind == ExportColumn::Kind::Integer;
        qreal word = 0;
        qreal line = 0;
        if (c < m_titles.size()) {
            word = widestWord(m_titles[c], *m_bold);
            line = m_bold->width(m_titles[c]);
        }
        for (const QStringList &row : std::as_const(m_sample)) {
            const QStringView text = row.at(c);
            qsizetype start = 0;
            while (start <= text.size()) {
                qsizetype end = text.indexOf(u'\n', start);
                if (end < 0)
                    end = text.size();
                const QStringView paragraph = text.sliced(start, end - start);
                const qreal width = m_plain->width(paragraph);
                line = std::max(line, width);
                if (width > word)
                    word = std::max(word, whole ? width : widestWord(paragraph, *m_plain));
                start = end + 1;
            }
        }
        need << std::min(word, most) + edges;
        want << std::max(need.last(), std::min(line, most) + edges);
    }
    const auto sum = [](const QList<qreal> &list) { return std::accumulate(list.cbegin(), list.cend(), qreal(0)); };
    const qreal wanted = sum(want);
    const qreal needed = sum(need);
    // When the wants do not fit, the widest columns give way first: every column is as wide as it
    // wants up to a common limit, and never narrower than it needs, the limit chosen so that the
    // columns fill the page. Short values such as names, dates and numbers then stay on one line
    // and a long code or note wraps.
    const auto widthsUpTo = [&](qreal limit) {
        qreal total = 0;
        for (qsizetype c = 0; c < want.size(); ++c)
            total += std::clamp(limit, need[c], want[c]);
        return total;
    };
    qreal low = 0;
    qreal high = *std::max_element(want.cbegin(), want.cend());
    for (int step = 0; step < 40 && needed < m_pageWidth && wanted > m_pageWidth; ++step) {
        const qreal middle = (low + high) / 2;
        (widthsUpTo(middle) > m_pageWidth ? high : low) = middle;
    }
    m_left.clear();
    m_width.clear();
    qreal left = 0;
    for (qsizetype c = 0; c < want.size(); ++c) {
        qreal width = 0;
        if (wanted <= m_pageWidth)
            width = want[c] * m_pageWidth / wanted;
        else if (needed < m_pageWidth)
            width = std::clamp(low, need[c], want[c]);
        else
            width = need[c] * m_pageWidth / needed;
        m_left << left;
        m_width << width;
        left += width;
    }
    m_tableWidth = left;
    m_titleLines = wrapCells(m_titles, *m_bold);
    m_laidOut = true;
}

PdfWriter::CellLines PdfWriter::wrapCells(const QStringList &cells, const PdfTypesetter &widths) const
{
    CellLines lines(cells.size());
    for (qsizetype c = 0; c < cells.size() && c < m_width.size(); ++c) {
        const QStringView text = cells[c];
        if (text.isEmpty())
            continue;
        const qreal inner = m_width[c] - 2 * SidePadding;
        qsizetype start = 0;
        while (start <= text.size()) {
            qsizetype end = text.indexOf(u'\n', start);
            if (end < 0)
                end = text.size();
            wrapParagraph(text.sliced(start, end - start), inner, widths, lines[c]);
            start = end + 1;
        }
    }
    return lines;
}

qsizetype PdfWriter::linesLeft() const
{
    // A hair of tolerance, so that a row that fits exactly is not pushed over.
    return qsizetype((m_bottom - m_top - 2 * Padding + 0.01) / m_lineHeight);
}

bool PdfWriter::newPage()
{
    if (m_page > 0)
        drawRules();
    if (!m_document->newPage(QPointF(Margin, Margin)))
        return false;
    ++m_page;
    m_bold->draw(documentTitle(), 0, m_ascent);
    const QString number = QStringLiteral("Page %1").arg(m_page);
    m_plain->draw(number, m_tableWidth - m_plain->width(number), m_ascent);
    m_tableTop = m_lineHeight + HeadGap;
    m_top = m_tableTop;
    if (!m_titleLines.isEmpty()) {
        qsizetype count = 1;
        for (const auto &cell : std::as_const(m_titleLines))
            count = std::max(count, cell.size());
        m_document->page().fillRect(QRectF(0, m_top, m_tableWidth, count * m_lineHeight + 2 * Padding), TitleShade);
        drawLines(m_titleLines, 0, count, *m_bold);
        m_top += count * m_lineHeight + 2 * Padding;
        m_rules << m_top;
    }
    m_firstRowTop = m_top;
    m_linesPerPage = linesLeft();
    return true;
}

void PdfWriter::drawRules()
{
    // The table's lines go on each page once it is full: one path for all, and a row costs only
    // its text.
    if (m_top <= m_tableTop)
        return;
    QList<QLineF> lines;
    lines << QLineF(0, m_tableTop, m_tableWidth, m_tableTop);
    for (const qreal x : std::as_const(m_left))
        lines << QLineF(x, m_tableTop, x, m_top);
    lines << QLineF(m_tableWidth, m_tableTop, m_tableWidth, m_top);
    for (const qreal y : std::as_const(m_rules))
        lines << QLineF(0, y, m_tableWidth, y);
    m_document->page().strokeLines(lines, RuleShade, RuleWidth, false);
    lines.clear();
    for (const qreal y : std::as_const(m_goesOn))
        lines << QLineF(0, y, m_tableWidth, y);
    m_document->page().strokeLines(lines, RuleShade, RuleWidth, true);
    m_rules.clear();
    m_goesOn.clear();
}

void PdfWriter::drawLines(const CellLines &lines, qsizetype from, qsizetype count, PdfTypesetter &text)
{
    for (qsizetype c = 0; c < lines.size(); ++c) {
        const auto &cell = lines[c];
        for (qsizetype i = from; i < from + count && i < cell.size(); ++i)
            text.draw(cell[i], m_left[c] + SidePadding, m_top + Padding + m_ascent + (i - from) * m_lineHeight);
    }
}

bool PdfWriter::drawRow(const QStringList &cells)
{
    const CellLines lines = wrapCells(cells, *m_plain);
    qsizetype total = 1;
    for (const auto &cell : lines)
        total = std::max(total, cell.size());
    // A row that fits on a page is never split: it goes to the next page whole. A longer one
    // starts where it is, unless hardly anything of it would fit there, and goes on over as many
    // pages as it needs.
    if (m_top > m_firstRowTop) {
        const bool fitsOnAPage = total <= m_linesPerPage;
        if (linesLeft() < (fitsOnAPage ? total : std::min<qsizetype>(3, m_linesPerPage)) && !newPage())
            return false;
    }
    qsizetype from = 0;
    while (true) {
        // On a page too short for even one line below its titles, the line is drawn anyway.
        const qsizetype count = std::min(total - from, std::max<qsizetype>(linesLeft(), 1));
        drawLines(lines, from, count, *m_plain);
        m_top += count * m_lineHeight + 2 * Padding;
        from += count;
        if (from >= total) {
            m_rules << m_top;
            return true;
        }
        m_goesOn << m_top;
        if (!newPage())
            return false;
    }
}

bool PdfWriter::drawSample()
{
    layColumns();
    if (!newPage())
        return false;
    for (const QStringList &row : std::as_const(m_sample)) {
        if (!drawRow(row))
            return false;
    }
    m_sample.clear();
    return true;
}

bool PdfWriter::writeRecord(const QVariantList &values)
{
    QStringList cells;
    cells.reserve(options().columns.size());
    for (qsizetype c = 0; c < options().columns.size(); ++c)
        cells << cellText(values.value(c));
    if (!m_laidOut) {
        m_sample << cells;
        return m_sample.size() < SampleRows || drawSample();
    }
    return drawRow(cells);
}

bool PdfWriter::writeEnd()
{
    if (!m_laidOut && !drawSample())
        return false;
    drawRules();
    return m_document->finish();
}
