#include "PdfWriter.h"

#include "ExportValues.h"
#include "WriterText.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <numeric>

// Passes the PDF engine's bytes to the target and remembers whether the target refused any:
// the engine itself does not say.
class PdfDeviceGuard : public QIODevice
{
public:
    explicit PdfDeviceGuard(QIODevice *target) : m_target(target) { open(QIODevice::WriteOnly); }
    bool failed() const { return m_failed; }
    QString reason() const { return m_reason; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_failed)
            return -1;
        qint64 done = 0;
        while (done < size) {
            // The target goes away with a failed export while the engine may still be flushing.
            const qint64 written = m_target ? m_target->write(data + done, size - done) : -1;
            if (written <= 0) {
                m_failed = true;
                m_reason = m_target ? m_target->errorString() : QString();
                return -1;
            }
            done += written;
        }
        return size;
    }

private:
    QPointer<QIODevice> m_target;
    bool m_failed = false;
    QString m_reason;
};

// Widths of text in one font, added up character by character from a table, so that the columns
// are measured and the cells wrapped without laying out each text: that keeps a big export quick.
// Kerning is off in the fonts drawn, so the sums are what the page shows.
class PdfTextWidths
{
public:
    PdfTextWidths(const QFont &font, QPaintDevice *device) : m_metrics(font, device)
    {
        for (int c = 0; c < int(m_latin1.size()); ++c)
            m_latin1[c] = m_metrics.horizontalAdvance(QChar(c));
    }

    qreal width(QStringView text) const
    {
        qreal sum = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (c < m_latin1.size()) {
                sum += m_latin1[c];
                continue;
            }
            qsizetype length = 1;
            char32_t code = c;
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                code = QChar::surrogateToUcs4(c, text[i + 1].unicode());
                length = 2;
            }
            auto found = m_other.constFind(code);
            if (found == m_other.cend())
                found = m_other.insert(code, m_metrics.horizontalAdvance(text.sliced(i, length).toString()));
            sum += *found;
            i += length - 1;
        }
        return sum;
    }

    const QFontMetricsF &metrics() const { return m_metrics; }

private:
    QFontMetricsF m_metrics;
    std::array<qreal, 256> m_latin1{};
    mutable QHash<char32_t, qreal> m_other;
};

namespace {

constexpr qreal Margin = 28; // about 1 cm, in points
constexpr qreal Padding = 1.5; // between a cell's text and its lines, above and below
constexpr qreal SidePadding = 2.5; // and left and right
constexpr qreal FontSize = 7;
constexpr qreal HeadGap = 4; // between the page's head line and the table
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
qreal widestWord(QStringView text, const PdfTextWidths &widths)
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
qsizetype breakWord(QStringView text, qsizetype start, qsizetype end, qreal width, const PdfTextWidths &widths,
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
void wrapParagraph(QStringView text, qreal width, const PdfTextWidths &widths, QList<QStringView> &lines)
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
    // The painter must let go of the engine before the engine and the device go away.
    if (m_painter && m_painter->isActive())
        m_painter->end();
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
    QIODevice *device = target();
    if (!device)
        return false;
    m_guard = std::make_unique<PdfDeviceGuard>(device);
    m_pdf = std::make_unique<QPdfWriter>(m_guard.get());
    m_pdf->setTitle(documentTitle());
    m_pdf->setCreator(WriterText::oneLine(options().generator));
    m_pdf->setResolution(72); // painter units are points
    m_pdf->setPageLayout(QPageLayout(QPageSize(options().pdfPageSize), options().pdfOrientation,
        QMarginsF(Margin, Margin, Margin, Margin), QPageLayout::Point));

    // A narrow face where the system has one; kerning off, so that widths add up character by
    // character.
    m_font = QFont(QStringLiteral("DejaVu Sans"));
    m_font.setStyleHint(QFont::SansSerif);
    m_font.setStretch(QFont::Condensed);
    m_font.setPointSizeF(FontSize);
    m_font.setKerning(false);
    m_boldFont = m_font;
    m_boldFont.setBold(true);
    m_plain = std::make_unique<PdfTextWidths>(m_font, m_pdf.get());
    m_bold = std::make_unique<PdfTextWidths>(m_boldFont, m_pdf.get());
    m_lineHeight = std::max(m_plain->metrics().lineSpacing(), m_bold->metrics().lineSpacing());
    m_ascent = std::max(m_plain->metrics().ascent(), m_bold->metrics().ascent());

    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_pdf.get()))
        return failWrite(m_guard->reason());
    const QRectF page = m_pdf->pageLayout().paintRect(QPageLayout::Point);
    m_pageWidth = page.width();
    m_bottom = page.height();
    m_titles.clear();
    if (options().addTitle)
        for (const ExportColumn &column : options().columns)
            m_titles << WriterText::oneLine(column.title);
    return checkDevice();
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

PdfWriter::CellLines PdfWriter::wrapCells(const QStringList &cells, const PdfTextWidths &widths) const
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
    if (m_page > 0) {
        drawRules();
        if (!m_pdf->newPage())
            return failWrite(m_guard->reason());
    }
    if (!checkDevice())
        return false;
    ++m_page;
    m_painter->setPen(Qt::black);
    m_painter->setFont(m_boldFont);
    m_painter->drawText(QPointF(0, m_ascent), documentTitle());
    m_painter->setFont(m_font);
    const QString number = QStringLiteral("Page %1").arg(m_page);
    m_painter->drawText(QPointF(m_tableWidth - m_plain->width(number), m_ascent), number);
    m_tableTop = m_lineHeight + HeadGap;
    m_top = m_tableTop;
    if (!m_titleLines.isEmpty()) {
        qsizetype count = 1;
        for (const auto &cell : std::as_const(m_titleLines))
            count = std::max(count, cell.size());
        m_painter->fillRect(QRectF(0, m_top, m_tableWidth, count * m_lineHeight + 2 * Padding), QColor(230, 230, 230));
        m_painter->setFont(m_boldFont);
        drawLines(m_titleLines, 0, count);
        m_painter->setFont(m_font);
        m_top += count * m_lineHeight + 2 * Padding;
        m_rules << m_top;
    }
    m_firstRowTop = m_top;
    m_linesPerPage = linesLeft();
    return true;
}

void PdfWriter::drawRules()
{
    // The table's lines go on each page once it is full: one pen for all, and a row costs only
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
    m_painter->setPen(QPen(Qt::gray, 0.5));
    m_painter->drawLines(lines);
    if (!m_goesOn.isEmpty()) {
        lines.clear();
        for (const qreal y : std::as_const(m_goesOn))
            lines << QLineF(0, y, m_tableWidth, y);
        m_painter->setPen(QPen(Qt::gray, 0.5, Qt::DashLine));
        m_painter->drawLines(lines);
    }
    m_painter->setPen(Qt::black);
    m_rules.clear();
    m_goesOn.clear();
}

void PdfWriter::drawLines(const CellLines &lines, qsizetype from, qsizetype count)
{
    for (qsizetype c = 0; c < lines.size(); ++c) {
        const auto &cell = lines[c];
        for (qsizetype i = from; i < from + count && i < cell.size(); ++i) {
            if (cell[i].isEmpty())
                continue;
            m_painter->drawText(
                QPointF(m_left[c] + SidePadding, m_top + Padding + m_ascent + (i - from) * m_lineHeight),
                cell[i].toString());
        }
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
        drawLines(lines, from, count);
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
    return checkDevice();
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
    return drawRow(cells) && checkDevice();
}

bool PdfWriter::writeEnd()
{
    if (!m_laidOut && !drawSample())
        return false;
    drawRules();
    if (!m_painter->end())
        return failWrite(m_guard->reason());
    return checkDevice();
}

bool PdfWriter::checkDevice()
{
    if (m_guard && m_guard->failed())
        return failWrite(m_guard->reason());
    return true;
}
