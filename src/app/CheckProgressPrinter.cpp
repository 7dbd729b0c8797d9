/*
 * Writes a check run's progress in one of two ways: a bar redrawn in place with a carriage return
 * and an erase-to-end escape, or a line for each tenth reached. The clock started in the
 * constructor gives the rate; progressed is called as sites are reached, and finish is called at
 * the end.
 */
#include "app/CheckProgressPrinter.h"

#include <unistd.h>

namespace {

constexpr int BarWidth = 30;
// A redrawn bar more often than this only costs the terminal time.
constexpr qint64 RedrawIntervalMs = 100;

} // namespace

CheckProgressPrinter::CheckProgressPrinter(Style style, std::FILE *out) : m_style(style), m_out(out)
{
    m_clock.start();
}

CheckProgressPrinter::Style CheckProgressPrinter::styleForStandardError(bool quiet)
{
    if (quiet)
        return Style::Silent;
    // The descriptor tested is standard error's own, whatever stream the printer is given.
    return ::isatty(STDERR_FILENO) ? Style::Bar : Style::Lines;
}

double CheckProgressPrinter::rate(int processed) const
{
    const double seconds = double(m_clock.elapsed()) / 1000.0;
    return seconds > 0.0 ? double(processed) / seconds : 0.0;
}

QString CheckProgressPrinter::barLine(int processed, int total, double perSecond)
{
    // For 7 of 40 sites: 7 * 30 / 40 = 5 marks and 25 dots. The 64-bit product cannot overflow,
    // and a zero total gives an empty bar.
    const int filled = total > 0 ? int(qint64(processed) * BarWidth / total) : 0;
    const QString bar = QString(filled, QLatin1Char('#')) + QString(BarWidth - filled, QLatin1Char('.'));
    return QStringLiteral("[%1] %2 of %3 sites, %4 a second")
        .arg(bar)
        .arg(processed)
        .arg(total)
        .arg(perSecond, 0, 'f', 1);
}

void CheckProgressPrinter::progressed(int processed, int total)
{
    if (m_style == Style::Silent || total <= 0)
        return;
    if (m_style == Style::Bar) {
        const qint64 now = m_clock.elapsed();
        // The first draw and the final one always go out; any others within 100 ms of the last
        // draw are dropped.
        if (processed < total && m_lastDrawMs >= 0 && now - m_lastDrawMs < RedrawIntervalMs)
            return;
        m_lastDrawMs = now;
        // Back to the line's start, and the rest of an earlier, longer line cleared.
        write(QLatin1Char('\r') + barLine(processed, total, rate(processed)) + QStringLiteral("\x1b[K"));
        m_barShown = true;
        return;
    }
    // For 13 of 40 sites: 130 / 40 = 3, written as 30 %. Since m_lastTenth starts at 0, nothing is
    // written before the first tenth.
    const int tenth = int(qint64(processed) * 10 / total);
    if (tenth <= m_lastTenth)
        return;
    m_lastTenth = tenth;
    write(QStringLiteral("pellwick: %1 of %2 sites checked (%3 %), %4 a second\n")
              .arg(processed)
              .arg(total)
              .arg(tenth * 10)
              .arg(rate(processed), 0, 'f', 1));
}

void CheckProgressPrinter::finish()
{
    if (m_barShown)
        write(QStringLiteral("\n"));
    m_barShown = false;
}

void CheckProgressPrinter::write(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), m_out);
    std::fflush(m_out);
}
