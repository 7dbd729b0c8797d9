#pragma once

#include "core/check/LinkHistory.h"
#include "core/check/LinkQuality.h"
#include "core/check/ResultPicture.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

class Table;

// What a report says about one site after a check run.
struct ReportedSite
{
    qint64 rowId = -1;
    QString name;
    QString url; // as the register keeps it
    bool checked = false; // the run stored a result for it
    ResultPicture picture = ResultPicture::NotChecked;
    ResultPicture pictureBefore = ResultPicture::NotChecked; // before the run
    LinkQuality quality; // its latest history entry's, when it has one
    LinkStanding standingBefore = LinkStanding::NotJudged; // its entry before the run's, when it had one
    QString finalUrl; // after redirects, from the latest entry
    QString failure; // why the page could not be fetched, from the latest entry
    QDate lastFound;
    int httpStatus = 0; // the final answer's status, from the latest entry; 0 when there was none

    // The run checked it and the page could not be fetched, or was too short to be one.
    bool pageFailed() const;
    // The run checked it and its picture shows the link found (pictureShowsFound).
    bool found() const;
    // Its change since the previous check: the run checked it, its picture before showed the
    // link found and now does not; the reverse (a first result is no change); its link counted
    // before and now does not.
    bool newlyMissing() const;
    bool newlyFound() const;
    bool stoppedCounting() const;
};

// A site's result in words, as the report shows it: "found", "minimum only" (the Minimum Required
// text found, the Preferred HTML Code not), "preferred code only", "missing", "page failed: <why>"
// or "not checked" (the run did not check it).
QString resultInWords(const ReportedSite &site);

// One run's totals, for the chart of the last runs.
struct ReportedRun
{
    qint64 runId = 0;
    QDateTime at; // UTC: its first entry's time
    int found = 0;
    int missing = 0; // not found, or the page failed
};

// The outcome of a check run over a register, ready to be written as a report.
struct CheckReport
{
    QDateTime madeAt; // UTC
    QString registerFile;
    qint64 runId = 0; // the run's id in the history; 0 when it stored nothing
    QList<ReportedSite> sites; // every site of the register, in site order (SiteOrder)
    QList<ReportedRun> recentRuns; // oldest first, at most CheckReport::RunsCharted, this run last

    static constexpr int RunsCharted = 30;

    // Totals over the sites the run checked.
    int checked() const;
    int found() const; // both, or the minimum (with or without the preferred code)
    int minimumOnly() const; // the Minimum Required text found, the Preferred HTML Code not
    int missing() const; // the page fetched, nothing of the user's found on it
    int failed() const; // the page could not be fetched (the record's picture says so: a fetch failure or Bad URL)
    int doesNotCount() const; // found, but the link does not count (a missing link is counted as missing)
    // Changes since the previous check, from the pictures and standings before the run, over the
    // sites the run checked. A site that had no result before has no change to report: its first
    // result is neither newly found nor newly missing.
    QList<const ReportedSite *> newlyMissing() const;
    QList<const ReportedSite *> newlyFound() const;
    QList<const ReportedSite *> stoppedCounting() const;
};

// Reads the register and its history on the table's thread after a run. `before`: each site's
// picture before the run, by row id (for the changes where the history has nothing older);
// `runId`: the run's id in the history (0 when it stored nothing).
CheckReport makeCheckReport(Table &table, const LinkHistory &history,
    const QHash<qint64, ResultPicture> &before, qint64 runId);

// Writes the report in the format its file name's suffix names: ".html" (one self-contained page
// with a summary, the changes, an inline SVG chart of the last runs and a table of every site),
// ".csv" (one row per site, RFC 4180, UTF-8) or ".json". Written through a staged file, so a
// failed write leaves any earlier report whole. Throws PlatformError with a message for the user
// (an unknown suffix included).
void writeCheckReport(const CheckReport &report, const QString &path);
