/*
 * Shows lines of text in a fixed-width font under a ruler of character positions, where a left
 * click sets or clears a column break at the nearest boundary between characters. setBreaks keeps
 * breaks positive, unique and ascending, and emits breaksChanged only when the list really
 * changes; toggleBreak goes through it too. positionAt and xOf convert between pixels and
 * positions using the width of '0' and a fixed margin. Hiding the ruler removes its strip, its
 * break lines and its clicks, but keeps the breaks.
 */
#include "app/transfer/FixedWidthRuler.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
// Pixels left of position 0 and above the first line of text.
constexpr int Margin = 4;
}

FixedWidthRuler::FixedWidthRuler(QWidget *parent) : QWidget(parent)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
}

void FixedWidthRuler::setLines(const QStringList &lines)
{
    m_lines = lines;
    updateGeometry();
    update();
}

void FixedWidthRuler::setBreaks(const QList<int> &breaks)
{
    QList<int> sorted;
    for (int position : breaks) {
        // Zero, negative and repeated positions are dropped, so {12, 0, 5, 12} becomes {5, 12}.
        if (position > 0 && !sorted.contains(position))
            sorted << position;
    }
    std::sort(sorted.begin(), sorted.end());
    // breaksChanged fires only when the sorted list differs from the current one.
    if (sorted == m_breaks)
        return;
    m_breaks = sorted;
    update();
    emit breaksChanged(m_breaks);
}

void FixedWidthRuler::setRulerVisible(bool visible)
{
    m_rulerVisible = visible;
    setCursor(visible ? Qt::PointingHandCursor : Qt::ArrowCursor);
    updateGeometry();
    update();
}

void FixedWidthRuler::toggleBreak(int position)
{
    if (position <= 0)
        return;
    QList<int> breaks = m_breaks;
    if (breaks.contains(position))
        breaks.removeAll(position);
    else
        breaks << position;
    setBreaks(breaks);
}

int FixedWidthRuler::charWidth() const
{
    // At least 1, so positionAt never divides by zero.
    return std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('0')));
}

int FixedWidthRuler::rulerHeight() const
{
    return m_rulerVisible ? fontMetrics().height() + 8 : 0;
}

int FixedWidthRuler::longestLine() const
{
    qsizetype longest = 0;
    for (const QString &line : m_lines)
        longest = std::max(longest, line.size());
    return int(longest);
}

int FixedWidthRuler::positionAt(int x) const
{
    // Rounds to the nearest position: with charWidth 8, x = 17 gives 13 / 8 + 0.5 = 2.125, so
    // position 2. Clicks near or left of the margin give 0, which toggleBreak ignores.
    return std::max(0, int(double(x - Margin) / charWidth() + 0.5));
}

int FixedWidthRuler::xOf(int position) const
{
    return Margin + position * charWidth();
}

QSize FixedWidthRuler::sizeHint() const
{
    // Room for at least 60 character columns plus 2 spare and at least 8 lines, so even a short
    // preview opens wide enough to place breaks.
    const int columns = std::max(longestLine(), 60) + 2;
    return {xOf(columns), rulerHeight() + std::max(int(m_lines.size()), 8) * fontMetrics().lineSpacing() + Margin * 2};
}

QSize FixedWidthRuler::minimumSizeHint() const
{
    return {xOf(20), rulerHeight() + 4 * fontMetrics().lineSpacing()};
}

void FixedWidthRuler::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const int top = rulerHeight();
    // The ruler spans the whole widget width even past the longest line, so breaks can be placed
    // beyond the text.
    const int columns = std::max(longestLine(), width() / charWidth());
    if (m_rulerVisible) {
        painter.fillRect(0, 0, width(), top, palette().window());
        painter.setPen(palette().color(QPalette::WindowText));
        for (int position = 0; position <= columns; ++position) {
            const int x = xOf(position);
            // Ticks are 7 pixels long at every tenth position, 5 at every fifth and 3 elsewhere;
            // numbers label every tenth from 10 on.
            const int tick = position % 10 == 0 ? 7 : position % 5 == 0 ? 5 : 3;
            painter.drawLine(x, top - tick, x, top - 1);
            if (position % 10 == 0 && position > 0)
                painter.drawText(x + 2, metrics.ascent() + 1, QString::number(position));
        }
    }
    painter.setPen(palette().color(QPalette::Text));
    int baseline = top + Margin + metrics.ascent();
    for (const QString &line : m_lines) {
        // Tabs and other control characters would shift the columns; each shows as one blank.
        QString shown = line;
        for (QChar &c : shown) {
            if (c.category() == QChar::Other_Control)
                c = QLatin1Char(' ');
        }
        painter.drawText(Margin, baseline, shown);
        baseline += metrics.lineSpacing();
    }
    if (m_rulerVisible) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        for (int position : m_breaks)
            painter.drawLine(xOf(position), 0, xOf(position), height());
    }
}

void FixedWidthRuler::mousePressEvent(QMouseEvent *event)
{
    if (!m_rulerVisible || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    toggleBreak(positionAt(int(event->position().x())));
}
