#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

// The progress of a check run from the command line, on standard error. On a terminal one line is
// redrawn in place: a bar with the count, the total and the rate. Anywhere else (a log, cron's
// mail) a line is written each time another tenth of the sites has been reached, so a run of any
// size writes at most ten. Silent writes nothing.
class CheckProgressPrinter
{
public:
    enum class Style { Bar, Lines, Silent };

    explicit CheckProgressPrinter(Style style, std::FILE *out = stderr);

    // The style standard error asks for: a bar on a terminal, lines elsewhere; Silent when quiet.
    static Style styleForStandardError(bool quiet);

    // `processed` of `total` sites have been reached.
    void progressed(int processed, int total);
    // The run is over: a bar drawn in place is finished with its line end.
    void finish();

    // The bar's line for `processed` of `total` at `perSecond` sites a second (no line end).
    static QString barLine(int processed, int total, double perSecond);

private:
    void write(const QString &text);
    double rate(int processed) const;

    Style m_style;
    std::FILE *m_out;
    QElapsedTimer m_clock;
    qint64 m_lastDrawMs = -1;
    int m_lastTenth = 0;
    bool m_barShown = false;
};
