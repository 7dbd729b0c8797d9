/*
 * Builds the HTML report as one QString and returns it as UTF-8. html() writes the head with the
 * inline Style, then calls the append helpers in page order: summary table, change lists, SVG bar
 * chart of recentRuns, and the table of sites. All of them add to the same `out`. Every piece of
 * text that comes from the register or the history goes through escaped(). Class names and colours
 * come only from fixed literals.
 */
#include "core/report/CheckReport.h"
#include "core/report/ReportFormats.h"
#include "formats/WriterText.h"

#include <QDir>
#include <QLocale>

#include <algorithm>
#include <functional>

namespace {

// Text and attribute values alike: the five characters that could end either, and control
// characters, which have no business on a page, shown as the replacement character.
QString escaped(const QString &text)
{
    QString shown = text;
    for (QChar &c : shown) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0x7f)
            c = QChar(QChar::ReplacementCharacter);
    }
    return WriterText::markupEscaped(shown);
}

QString shownTime(const QDateTime &at)
{
    // The C locale keeps digits and month names the same whatever the user's locale; the time is
    // converted to UTC first.
    return QLocale::c().toString(at.toUTC(), QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
}

QString shownDate(const QDateTime &at)
{
    // A short day and abbreviated month name for the chart's axis labels, taken in UTC like
    // shownTime.
    return QLocale::c().toString(at.toUTC().date(), QStringLiteral("d MMM"));
}

// The class a result's words are coloured by: one of a fixed few, never a value of the register.
QLatin1String resultClass(const ReportedSite &site)
{
    // The order matters: a failed page is also not found, so it must be classed "failed" before
    // the "missing" test. "partial" is reached only by a found site.
    if (!site.checked)
        return QLatin1String("unchecked");
    if (site.pageFailed())
        return QLatin1String("failed");
    if (!site.found())
        return QLatin1String("missing");
    if (site.picture == ResultPicture::OnlyMinimumFound || site.picture == ResultPicture::OnlyPreferredFound)
        return QLatin1String("partial");
    return QLatin1String("found");
}

const char *const Style = R"(
body { font-family: sans-serif; margin: 1.5em; color: #1f2328; background: #ffffff; }
h1 { font-size: 1.5em; margin-bottom: 0.2em; }
h2 { font-size: 1.15em; margin-top: 1.6em; }
h3 { font-size: 1em; margin: 0.8em 0 0.3em; }
p.about { color: #57606a; margin-top: 0; }
table { border-collapse: collapse; }
th, td { border: 1px solid #d0d7de; padding: 4px 8px; text-align: left; vertical-align: top; }
th { background: #f6f8fa; }
table.summary td { text-align: right; font-size: 1.2em; }
ul { margin: 0.2em 0; padding-left: 1.4em; }
td ul { padding-left: 1.1em; }
.address { font-family: monospace; word-break: break-all; }
.found { color: #1a7f37; }
.partial { color: #9a6700; }
.missing, .failed { color: #cf222e; }
.unchecked, .none { color: #6e7781; }
)";

const char *const FoundColour = "#2da44e";
const char *const MissingColour = "#cf222e";

void appendChart(QString &out, const QList<ReportedRun> &runs)
{
    if (runs.isEmpty()) {
        out += QLatin1String("<p class=\"none\">The history holds no check runs yet.</p>\n");
        return;
    }
    // The chart's size is fixed to RunsCharted slots whatever the number of runs: width 44 + 30 ×
    // 20 + 16 = 660, height 12 + 140 + 44 = 196, baseline at 152.
    constexpr int left = 44, top = 12, plotHeight = 140, step = 20, barWidth = 14;
    constexpr int width = left + CheckReport::RunsCharted * step + 16;
    constexpr int height = top + plotHeight + 44;
    constexpr int baseline = top + plotHeight;
    // Starting at 1 keeps scaled() from dividing by zero when every run has no entries.
    int most = 1;
    for (const ReportedRun &run : runs)
        most = std::max(most, run.found + run.missing);
    // Maps a count to pixels against the largest total: with most 40, a count of 10 is 35.0 px
    // high.
    const auto scaled = [most](int count) { return double(count) * plotHeight / most; };
    const auto number = [](double value) { return QString::number(value, 'f', 1); };

    out += QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\" "
                          "role=\"img\" aria-label=\"Found and missing links over the last %3 check runs\" "
                          "font-family=\"sans-serif\" font-size=\"11\">\n")
               .arg(width)
               .arg(height)
               .arg(runs.size());
    // The scale: a line at the top with the largest total, the base line with zero.
    out += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke=\"#d0d7de\"/>\n")
               .arg(left)
               .arg(top)
               .arg(width - 8);
    out += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke=\"#57606a\"/>\n")
               .arg(left)
               .arg(baseline)
               .arg(width - 8);
    out += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"end\" fill=\"#57606a\">%3</text>\n")
               .arg(left - 6)
               .arg(top + 4)
               .arg(most);
    out += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"end\" fill=\"#57606a\">0</text>\n")
               .arg(left - 6)
               .arg(baseline + 4);
    // Bar i starts at x = 48 + 20i (48 for the first slot, 628 for the thirtieth). Its 14 px width
    // leaves a 6 px gap before the next slot.
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const ReportedRun &run = runs.at(i);
        const double x = left + 4 + i * step;
        const double foundHeight = scaled(run.found);
        const double missingHeight = scaled(run.missing);
        out += QStringLiteral("<g><title>%1: %2 found, %3 missing</title>\n")
                   .arg(escaped(shownTime(run.at)))
                   .arg(run.found)
                   .arg(run.missing);
        // Each bar is named by its run, so that a reader (or a test) can find it.
        if (run.found > 0)
            out += QStringLiteral(
                "<rect id=\"run-%1-found\" x=\"%2\" y=\"%3\" width=\"%4\" height=\"%5\" fill=\"%6\"/>\n")
                       .arg(run.runId)
                       .arg(number(x), number(baseline - foundHeight))
                       .arg(barWidth)
                       .arg(number(foundHeight), QLatin1String(FoundColour));
        // The missing bar is stacked on the found bar. With found 30 and missing 10 of most 40,
        // found is 105 px high, missing 35 px, and the missing bar's y is 152 − 105 − 35 = 12, the
        // top line. Zero counts draw no rectangle.
        if (run.missing > 0)
            out += QStringLiteral(
                "<rect id=\"run-%1-missing\" x=\"%2\" y=\"%3\" width=\"%4\" height=\"%5\" fill=\"%6\"/>\n")
                       .arg(run.runId)
                       .arg(number(x), number(baseline - foundHeight - missingHeight))
                       .arg(barWidth)
                       .arg(number(missingHeight), QLatin1String(MissingColour));
        out += QLatin1String("</g>\n");
    }
    // The last run's day under its bar, and the first run's under its own where the two do not
    // run into each other.
    const auto dayLabel = [&](qsizetype i) {
        // The label is centred under its bar at x + 7.
        out += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"middle\" fill=\"#57606a\">%3</text>\n")
                   .arg(number(left + 4 + i * step + barWidth / 2.0))
                   .arg(baseline + 16)
                   .arg(escaped(shownDate(runs.at(i).at)));
    };
    // With four runs or fewer the first label would overlap the last, so only the last is drawn;
    // with one run both would be index 0 anyway.
    constexpr int labelSteps = 4; // a day's label is about as wide as four bars
    if (runs.size() > labelSteps)
        dayLabel(0);
    dayLabel(runs.size() - 1);
    // The legend.
    const int legendY = baseline + 30;
    // The legend sits 30 px below the baseline: swatch at `left`, its words 14 px to the right,
    // and the second entry 70 px further along.
    out += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"10\" height=\"10\" fill=\"%3\"/>"
                          "<text x=\"%4\" y=\"%5\">found</text>\n")
               .arg(left)
               .arg(legendY)
               .arg(QLatin1String(FoundColour))
               .arg(left + 14)
               .arg(legendY + 9);
    out += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"10\" height=\"10\" fill=\"%3\"/>"
                          "<text x=\"%4\" y=\"%5\">missing or page failed</text>\n")
               .arg(left + 70)
               .arg(legendY)
               .arg(QLatin1String(MissingColour))
               .arg(left + 84)
               .arg(legendY + 9);
    out += QLatin1String("</svg>\n");
}

// Writes the caption with its count, then "None" or a list of names. A detail is added after an em
// dash only when it is not empty; both name and detail are escaped.
void appendChangeList(QString &out, const QString &caption, const QList<const ReportedSite *> &sites,
    const std::function<QString(const ReportedSite &)> &detail)
{
    out += QStringLiteral("<h3>%1 (%2)</h3>\n").arg(escaped(caption)).arg(sites.size());
    if (sites.isEmpty()) {
        out += QLatin1String("<p class=\"none\">None</p>\n");
        return;
    }
    out += QLatin1String("<ul>\n");
    for (const ReportedSite *site : sites) {
        out += QLatin1String("<li>") + escaped(site->name);
        const QString more = detail(*site);
        if (!more.isEmpty())
            out += QLatin1String(" &#8212; ") + escaped(more);
        out += QLatin1String("</li>\n");
    }
    out += QLatin1String("</ul>\n");
}

void appendChanges(QString &out, const CheckReport &report)
{
    const QList<const ReportedSite *> missing = report.newlyMissing();
    const QList<const ReportedSite *> found = report.newlyFound();
    const QList<const ReportedSite *> stopped = report.stoppedCounting();
    // When all three lists are empty, one "No changes" line replaces three "None" sections.
    if (missing.isEmpty() && found.isEmpty() && stopped.isEmpty()) {
        out += QLatin1String("<p>No changes</p>\n");
        return;
    }
    appendChangeList(
        out, QStringLiteral("Newly missing"), missing, [](const ReportedSite &site) { return resultInWords(site); });
    appendChangeList(
        out, QStringLiteral("Newly found"), found, [](const ReportedSite &site) { return resultInWords(site); });
    // Only the first of describeQuality's reasons is shown; a site with none gets its name alone.
    appendChangeList(out, QStringLiteral("Stopped counting"), stopped, [](const ReportedSite &site) {
        const QStringList reasons = describeQuality(site.quality);
        return reasons.isEmpty() ? QString() : reasons.first();
    });
}

void appendSummary(QString &out, const CheckReport &report)
{
    // The captions are fixed literals, so they go into the page without escaping.
    const QList<std::pair<const char *, int>> totals{{"Checked", report.checked()}, {"Found", report.found()},
        {"Minimum only", report.minimumOnly()}, {"Missing", report.missing()}, {"Failed", report.failed()},
        {"Does not count", report.doesNotCount()}};
    out += QLatin1String("<table class=\"summary\">\n<tr>");
    for (const auto &[caption, count] : totals)
        out += QStringLiteral("<th>%1</th>").arg(QLatin1String(caption));
    out += QLatin1String("</tr>\n<tr>");
    for (const auto &[caption, count] : totals)
        out += QStringLiteral("<td>%1</td>").arg(count);
    out += QLatin1String("</tr>\n</table>\n");
}

void appendSites(QString &out, const CheckReport &report)
{
    if (report.sites.isEmpty()) {
        out += QLatin1String("<p class=\"none\">The register holds no sites.</p>\n");
        return;
    }
    out += QLatin1String("<table class=\"sites\">\n<thead><tr><th>Name</th><th>Page</th><th>Result</th>"
                         "<th>Link quality</th><th>Final address</th><th>Last found</th></tr></thead>\n<tbody>\n");
    for (const ReportedSite &site : report.sites) {
        out += QLatin1String("<tr><td>") + escaped(site.name) + QLatin1String("</td>");
        // Addresses are shown as text: a report of other people's pages links to none of them.
        out += QLatin1String("<td class=\"address\">") + escaped(site.url) + QLatin1String("</td>");
        out += QStringLiteral("<td class=\"%1\">").arg(resultClass(site)) + escaped(resultInWords(site));
        // The HTTP status is added only for error answers, 400 and above.
        if (site.httpStatus >= 400)
            out += QStringLiteral(" (HTTP %1)").arg(site.httpStatus);
        out += QLatin1String("</td>");
        out += QLatin1String("<td>") + escaped(standingInWords(site.quality.standing));
        const QStringList reasons = describeQuality(site.quality);
        if (!reasons.isEmpty()) {
            out += QLatin1String("<ul>");
            for (const QString &reason : reasons)
                out += QLatin1String("<li>") + escaped(reason) + QLatin1String("</li>");
            out += QLatin1String("</ul>");
        }
        out += QLatin1String("</td>");
        out += QLatin1String("<td class=\"address\">") + escaped(site.finalUrl) + QLatin1String("</td>");
        // A missing or unreadable LastFound is shown as "never".
        out += QLatin1String("<td>")
            + (site.lastFound.isValid() ? escaped(site.lastFound.toString(Qt::ISODate)) : QStringLiteral("never"))
            + QLatin1String("</td></tr>\n");
    }
    out += QLatin1String("</tbody>\n</table>\n");
}

} // namespace

namespace ReportFormats {

QByteArray html(const CheckReport &report)
{
    // The register path and the time are escaped once and used in both the title and the body.
    const QString registerFile = escaped(QDir::toNativeSeparators(report.registerFile));
    const QString when = escaped(shownTime(report.madeAt));
    QString out;
    out += QLatin1String("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
    out += QLatin1String("<title>Link check, ") + when + QLatin1String(": ") + registerFile
        + QLatin1String("</title>\n");
    out += QLatin1String("<style>") + QLatin1String(Style) + QLatin1String("</style>\n</head>\n<body>\n");
    out += QLatin1String("<h1>Link check, ") + when + QLatin1String("</h1>\n");
    out += QLatin1String("<p class=\"about\">Register: <span class=\"address\">") + registerFile
        + QLatin1String("</span></p>\n");
    out += QLatin1String("<h2>Summary</h2>\n");
    appendSummary(out, report);
    out += QLatin1String("<h2>Changes since the previous check</h2>\n");
    appendChanges(out, report);
    out += QLatin1String("<h2>Found and missing over the last runs</h2>\n<div class=\"chart\">\n");
    appendChart(out, report.recentRuns);
    out += QLatin1String("</div>\n");
    out += QLatin1String("<h2>Sites</h2>\n");
    appendSites(out, report);
    out += QLatin1String("</body>\n</html>\n");
    // UTF-8 matches the page's meta charset.
    return out.toUtf8();
}

} // namespace ReportFormats
