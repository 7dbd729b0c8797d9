/*
 * Writes the export as a PDF table on Letter pages. writeStart sets up a QPdfWriter over a
 * PdfDeviceGuard, picks portrait or landscape from the columns' natural widths, fixes each
 * column's left edge and width with layColumns, and opens the first page. Each writeRecord turns
 * its values into text cells for drawRow. drawRow starts a new page, with the generator line and
 * the title row repeated, whenever a row would pass the page's foot. The guard records any refused
 * write, and checkDevice turns that into a failure after each page and row and at the end.
 */
#include "PdfWriter.h"

#include "ColumnWidths.h"
#include "ExportValues.h"
#include "WriterText.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>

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
    // Writes all of the engine's bytes, looping over partial writes. After the first refusal it
    // refuses everything, and it keeps the target's reason for failWrite.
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

namespace {
constexpr qreal Margin = 36;   // half an inch, in points
constexpr qreal Padding = 2.5; // between a cell's text and its lines
constexpr qreal FontSize = 8;
constexpr qreal HeaderGap = 14; // the generator line above the table
} // namespace

PdfWriter::PdfWriter(QIODevice *device) : StreamTargetWriter(device)
{
}

PdfWriter::~PdfWriter()
{
    // The painter must let go of the engine before the engine and the device go away.
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

bool PdfWriter::writeStart()
{
    // Font metrics and painting on a PDF need a GUI application object; in a run without one, the
    // export fails with a message instead.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return failValue(QStringLiteral("a PDF document can only be written by the program's window"));
    if (options().columns.isEmpty())
        return failValue(QStringLiteral("no columns were chosen"));
    QIODevice *device = target();
    if (!device)
        return false;
    m_guard = std::make_unique<PdfDeviceGuard>(device);
    m_pdf = std::make_unique<QPdfWriter>(m_guard.get());
    m_pdf->setTitle(WriterText::oneLine(options().generator));
    m_pdf->setCreator(WriterText::oneLine(options().generator));
    m_pdf->setResolution(72); // painter units are points

    m_font = QFont(QStringLiteral("Helvetica"));
    m_font.setStyleHint(QFont::SansSerif);
    m_font.setPointSizeF(FontSize);
    m_bold = m_font;
    m_bold.setBold(true);

    const QList<int> natural = ColumnWidths::natural(options());
    const QFontMetricsF metrics(m_font);
    const qreal character = metrics.averageCharWidth();
    // Natural widths are counted in characters. The average character width turns them into
    // points, and padding is added on both sides of each column.
    const qreal wanted = ColumnWidths::total(natural) * character + natural.size() * 2 * Padding;
    const QSizeF letter = QPageSize(QPageSize::Letter).size(QPageSize::Point);
    // Landscape is used only when the table would not fit across a portrait page. Letter is 612
    // points wide, so with half-inch margins a table wider than 540 points turns the page.
    const bool landscape = wanted > letter.width() - 2 * Margin;
    m_pdf->setPageLayout(QPageLayout(QPageSize(QPageSize::Letter),
                                     landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(Margin, Margin, Margin, Margin), QPageLayout::Point));

    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_pdf.get()))
        return failWrite(m_guard->reason());
    // At 72 dots per inch the printable rectangle's pixels are points, the same unit the painter
    // uses.
    const QRect page = m_pdf->pageLayout().paintRectPixels(72);
    layColumns(natural, page.width());
    // Rows start below the generator line; m_bottom is the printable height.
    m_pageTop = HeaderGap;
    m_bottom = page.height();
    m_titles.clear();
    if (options().addTitle)
        for (const ExportColumn &column : options().columns)
            m_titles << WriterText::withoutControls(column.title, true);
    // The first page gets its generator line and title row here, like every later one.
    return newPage();
}

void PdfWriter::layColumns(const QList<int> &natural, qreal usable)
{
    // Each column would like its natural share; none should go below its title (or, for dates
    // and numbers, below its values), which must stay whole on every page.
    const QFontMetricsF metrics(m_font);
    const QFontMetricsF bold(m_bold);
    const qreal character = metrics.averageCharWidth();
    QList<qreal> want, least;
    for (qsizetype c = 0; c < natural.size(); ++c) {
        const ExportColumn &column = options().columns[c];
        const qreal title = options().addTitle ? bold.horizontalAdvance(WriterText::oneLine(column.title)) : 0;
        const qreal values = natural[c] * character;
        const bool compact = column.kind == ExportColumn::Kind::Date || column.kind == ExportColumn::Kind::Integer;
        want << std::max(title, values) + 2 * Padding + 1;
        // A text column's least width is just its title, since its text can wrap, while dates and
        // integers keep room for their whole value. Neither goes above the column's wish.
        least << std::min(want.last(), std::max(title, compact ? values : 0) + 2 * Padding + 1);
    }
    const auto sum = [](const QList<qreal> &list) { return std::accumulate(list.cbegin(), list.cend(), qreal(0)); };
    const qreal wanted = sum(want);
    const qreal needed = sum(least);
    m_left.clear();
    m_width.clear();
    qreal left = 0;
    // There are three cases. If every wish fits, each is scaled up to fill the width. If only the
    // minimums fit, each gets its minimum plus the same share of its own extra wish. Otherwise the
    // minimums are scaled down. With usable 500, wishes 400 and 200 and minimums 100 and 100, the
    // second case gives 100+300×300/400=325 and 100+100×300/400=175.
    for (qsizetype c = 0; c < want.size(); ++c) {
        qreal width = 0;
        if (wanted <= usable)
            width = want[c] * usable / wanted;
        else if (needed <= usable)
            width = least[c] + (want[c] - least[c]) * (usable - needed) / std::max<qreal>(1, wanted - needed);
        else
            width = least[c] * usable / needed;
        m_left << left;
        m_width << width;
        left += width;
    }
}

bool PdfWriter::newPage()
{
    // The first page exists as soon as painting begins, so only later pages are asked of the
    // engine.
    if (m_pageStarted && !m_pdf->newPage())
        return failWrite(m_guard->reason());
    if (!checkDevice())
        return false;
    m_pageStarted = true;
    m_painter->setFont(m_font);
    m_painter->setPen(Qt::black);
    // The generator line spans the table's width, or 100 points when there are no columns.
    m_painter->drawText(QRectF(0, 0, m_left.isEmpty() ? 100 : m_left.last() + m_width.last(), HeaderGap),
                        Qt::AlignLeft | Qt::AlignTop, WriterText::oneLine(options().generator));
    m_top = m_pageTop;
    if (!m_titles.isEmpty())
        return drawRow(m_titles, true);
    return true;
}

qreal PdfWriter::rowHeight(const QStringList &cells, const QFont &font) const
{
    const QFontMetricsF metrics(font);
    // A row is at least one line high even when every cell is empty.
    qreal height = metrics.height();
    for (qsizetype c = 0; c < cells.size() && c < m_width.size(); ++c) {
        const QString &text = cells[c];
        const qreal inner = m_width[c] - 2 * Padding;
        if (text.isEmpty())
            continue;
        // Most cells are one short line; measuring the wrap only when needed keeps big exports quick.
        if (!text.contains(QLatin1Char('\n')) && metrics.horizontalAdvance(text) <= inner)
            continue;
        const QRectF bounds = metrics.boundingRect(QRectF(0, 0, inner, 1e6),
                                                   Qt::TextWordWrap | Qt::TextWrapAnywhere, text);
        height = std::max(height, bounds.height());
    }
    return height + 2 * Padding;
}

bool PdfWriter::drawRow(const QStringList &cells, bool isTitle)
{
    const QFont &font = isTitle ? m_bold : m_font;
    // A row taller than a page is cut at the page's foot rather than split.
    const qreal height = std::min(rowHeight(cells, font), m_bottom - m_pageTop - (isTitle ? 0 : 2 * QFontMetricsF(m_bold).height()));
    // The cap above leaves room for two bold lines, the title row's height, on a fresh page. A
    // break comes only when the row would pass the foot and the page already holds more than its
    // start, so without titles a row at the top of a fresh page is drawn there rather than
    // breaking again.
    if (!isTitle && m_top + height > m_bottom && m_top > m_pageTop + (m_titles.isEmpty() ? 0 : 1)) {
        if (!newPage())
            return false;
    }
    m_painter->setFont(font);
    const qreal right = m_left.last() + m_width.last();
    // The title row is shaded light grey under its text.
    if (isTitle)
        m_painter->fillRect(QRectF(0, m_top, right, height), QColor(230, 230, 230));
    m_painter->setPen(QPen(Qt::gray, 0.5));
    m_painter->drawRect(QRectF(0, m_top, right, height));
    // Inner lines are drawn from the second column on, since the outer rectangle already draws the
    // left and right edges.
    for (qsizetype c = 1; c < m_left.size(); ++c)
        m_painter->drawLine(QPointF(m_left[c], m_top), QPointF(m_left[c], m_top + height));
    m_painter->setPen(Qt::black);
    for (qsizetype c = 0; c < cells.size() && c < m_width.size(); ++c) {
        if (cells[c].isEmpty())
            continue;
        const QRectF box(m_left[c] + Padding, m_top + Padding, m_width[c] - 2 * Padding, height - 2 * Padding);
        m_painter->drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextWrapAnywhere, cells[c]);
    }
    m_top += height;
    return true;
}

bool PdfWriter::writeRecord(const QVariantList &values)
{
    QStringList cells;
    // Each chosen column gives one cell, and a missing value becomes empty. Line breaks are made
    // \n so that rowHeight sees them.
    for (qsizetype c = 0; c < options().columns.size(); ++c)
        cells << WriterText::unixBreaks(WriterText::withoutControls(ExportValues::text(values.value(c)), true));
    // Checking after each row catches bytes the engine flushed and the target refused.
    return drawRow(cells, false) && checkDevice();
}

bool PdfWriter::writeEnd()
{
    // Ending the painter finishes the document and flushes its last bytes, which the check below
    // then judges.
    if (!m_painter->end())
        return failWrite(m_guard->reason());
    return checkDevice();
}

bool PdfWriter::checkDevice()
{
    // The guard is null when writeStart stopped before creating it.
    if (m_guard && m_guard->failed())
        return failWrite(m_guard->reason());
    return true;
}
