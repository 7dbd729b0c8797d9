// Time of the check report over a register of 1,000 and 10,000 sites whose history holds 365 runs
// (every site checked in each): making it from the register and the history, and writing each of
// its three formats. The history is filled by SQL in one statement, as a year of runs would leave it.
#include "core/check/LinkHistory.h"
#include "core/register/SiteRegister.h"
#include "core/report/CheckReport.h"
#include "support/RegisterFiles.h"

#include "BenchRows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Every message the register raises is printed to stderr and answered Ok at once, so opening a
// register never waits for a reply.
class PrintedMessages : public UserMessages
{
public:
    UserMessage::Answer show(const UserMessage &message) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(message.caption), qPrintable(message.text));
        return UserMessage::Answer::Ok;
    }
};

// Used as the SQL recursion limit and as the run count handed to makeCheckReport, so each site
// gets 365 history entries: 10,000 sites give 3,650,000, the figure printed as "entries".
constexpr int Runs = 365;

// Runs the step `times` times and keeps the shortest in milliseconds. The 1e300 start is replaced
// by the first run; with times 0 it comes back unchanged.
template <typename Step> double bestOf(int times, Step step)
{
    double best = 1e300;
    for (int i = 0; i < times; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    std::printf("%-8s %9s %12s %10s %10s %10s %12s\n", "sites", "entries", "make (ms)", "html (ms)", "csv (ms)",
        "json (ms)", "html (KiB)");
    // Each size gets its own temporary folder, register and history, all dropped at the end of the
    // iteration.
    for (int count : {1000, 10000}) {
        QTemporaryDir dir;
        RegisterFiles::write(dir.path(), makeRows(count));
        PrintedMessages messages;
        SiteRegister siteRegister(messages);
        siteRegister.open(dir.path() + QStringLiteral("/"));
        Table &table = *siteRegister.table();
        // A year of daily runs: each site found, then missing now and then, its link counting or not.
        table.beginTransaction();
        // The recursive CTE yields n from 1 to Runs, joined with every LinkCheck row. ImageIndex
        // is 1 when (rowid + n) % 7 is 0, else 2; Quality is 2 when (rowid + n) % 11 is 0, else 1.
        // For example, rowid 3 at n 4 gives 7: ImageIndex 1, Quality 1. Rows go in by run, then by
        // site.
        table.execute(
            QStringLiteral("WITH RECURSIVE run(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM run WHERE n < ?) "
                           "INSERT INTO LinkHistory (SiteRow, CheckedAt, RunId, ImageIndex, Quality, NotJudged, "
                           "Target, AnchorText, "
                           "LinksToTarget, HttpStatus, FinalUrl, Changed) "
                           "SELECT s.rowid, strftime('%Y-%m-%dT%H:%M:%SZ', '2026-01-01', '+' || n || ' days'), n, "
                           "CASE WHEN (s.rowid + n) % 7 = 0 THEN 1 ELSE 2 END, CASE WHEN (s.rowid + n) % 11 = 0 THEN 2 "
                           "ELSE 1 END, 0, "
                           "'http://mysite.com/', 'My site', 1, 200, 'https://' || s.URL, 0 FROM run, LinkCheck s "
                           "ORDER BY n, s.rowid"),
            {Runs});
        // Gives each site in LinkLatest the largest EntryId among its history entries.
        table.execute(QStringLiteral("INSERT OR REPLACE INTO LinkLatest (SiteRow, EntryId) SELECT SiteRow, "
                                     "MAX(EntryId) FROM LinkHistory GROUP BY SiteRow"));
        // Both statements are committed together, so the history and LinkLatest are filled in one
        // transaction.
        table.commitTransaction();

        LinkHistory &history = siteRegister.history();
        CheckReport report;
        // The report is reassigned on each of the three tries; the last one is checked and written
        // below.
        const double make = bestOf(3, [&] { report = makeCheckReport(table, history, {}, Runs); });
        // A report with the wrong site or chart count is only printed; the timings still follow.
        if (report.sites.size() != count || report.recentRuns.size() != CheckReport::RunsCharted)
            std::fprintf(stderr, "unexpected report: %lld sites, %lld runs\n", qlonglong(report.sites.size()),
                qlonglong(report.recentRuns.size()));
        QTemporaryDir out;
        const QString html = out.filePath(QStringLiteral("report.html"));
        // Only the file name's extension differs between these three calls.
        const double htmlMs = bestOf(3, [&] { writeCheckReport(report, html); });
        const double csvMs = bestOf(3, [&] { writeCheckReport(report, out.filePath(QStringLiteral("report.csv"))); });
        const double jsonMs = bestOf(3, [&] { writeCheckReport(report, out.filePath(QStringLiteral("report.json"))); });
        // The size column is the HTML file left by the last of its three writes.
        std::printf("%-8d %9d %12.1f %10.1f %10.1f %10.1f %12.0f\n", count, count * Runs, make, htmlMs, csvMs, jsonMs,
            double(QFileInfo(html).size()) / 1024.0);
        siteRegister.close();
    }
    return 0;
}
