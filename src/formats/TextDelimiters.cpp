#include "TextDelimiters.h"

#include <QList>

#include <array>

namespace {

constexpr std::array<char16_t, 4> Candidates{u',', u';', u'\t', u'|'};

} // namespace

QChar TextDelimiters::detect(const QString &sample, QChar qualifier, int maxLines)
{
    // Per line, how often each candidate stands outside qualified values. A line break inside a
    // qualified value does not end the line.
    QList<std::array<int, Candidates.size()>> lines;
    std::array<int, Candidates.size()> counts{};
    bool quoted = false;
    bool lineHasText = false;
    for (qsizetype i = 0; i < sample.size() && lines.size() < maxLines; ++i) {
        const QChar c = sample.at(i);
        if (!qualifier.isNull() && c == qualifier) {
            quoted = !quoted; // a doubled qualifier toggles twice
            lineHasText = true;
            continue;
        }
        if (quoted)
            continue;
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < sample.size() && sample.at(i + 1) == u'\n')
                ++i;
            if (lineHasText)
                lines << counts;
            counts = {};
            lineHasText = false;
            continue;
        }
        lineHasText = true;
        for (std::size_t k = 0; k < Candidates.size(); ++k) {
            if (c.unicode() == Candidates[k])
                ++counts[k];
        }
    }
    // The text after the last line break may be a line cut off where the sample ends, which
    // would count too few; it is counted only when there is no whole line.
    if (lineHasText && lines.isEmpty())
        lines << counts;

    QChar best;
    int bestLines = 0;
    int bestCount = 0;
    for (std::size_t k = 0; k < Candidates.size(); ++k) {
        // The count that most lines share, among the lines where the candidate stands at all.
        QList<int> seen;
        for (const auto &line : std::as_const(lines))
            seen << line[k];
        int sharedLines = 0;
        int sharedCount = 0;
        for (const int count : std::as_const(seen)) {
            if (count == 0)
                continue;
            const int same = int(seen.count(count));
            if (same > sharedLines || (same == sharedLines && count > sharedCount)) {
                sharedLines = same;
                sharedCount = count;
            }
        }
        if (sharedLines > bestLines || (sharedLines == bestLines && sharedCount > bestCount)) {
            best = QChar(Candidates[k]);
            bestLines = sharedLines;
            bestCount = sharedCount;
        }
    }
    return bestLines > 0 ? best : QChar();
}
