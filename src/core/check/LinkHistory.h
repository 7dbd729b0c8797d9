#pragma once

#include "core/check/CheckRunSettings.h"
#include "core/check/LinkQuality.h"
#include "core/check/ResultPicture.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <limits>
#include <optional>

class Table;
struct LinkSince;

// How many of one run's entries showed the link found, for a chart of the last runs.
struct LinkRunTotals
{
    qint64 runId = 0;
    QDateTime firstCheckedAt; // UTC: the run's earliest entry kept
    int entries = 0; // the run's entries the history still keeps
    int found = 0; // of those, the ones whose picture shows the link found
};

// One stored outcome of a site's check.
struct LinkCheckEntry
{
    qint64 siteRow = -1; // the site's row id in LinkCheck
    QDateTime checkedAt; // UTC, to the second
    qint64 runId = 0; // the check run that stored it; later runs have larger ids
    ResultPicture picture = ResultPicture::NotChecked;
    LinkQuality quality;
    int httpStatus = 0; // the final answer's status; 0 when there was none
    QString finalUrl; // the address that gave the answer, after redirects
    QString failure; // why the page could not be fetched; empty when it was
    // The picture or the link's standing differs from the site's outcome before this check.
    bool changed = false;
};

// Every check's outcome, per site, beside the register's LinkCheck table in the same file:
// LinkHistory holds the entries, LinkLatest the last entry of each site, so that the list reads one
// row per site however long the history grows. Both follow a site by its row id, so a rename
// keeps its history; a trigger removes a site's rows when the site is deleted (by this program or
// another), and opening removes rows whose site has gone while the trigger was missing.
// LinkCheck itself is not changed.
//
// Uses the register's own connection (Table), on the table's thread; writes join the caller's
// transaction, when one is open.
class LinkHistory
{
public:
    static constexpr int DefaultEntriesPerSite = CheckRunSettings::DefaultHistoryEntriesPerSite;

    explicit LinkHistory(Table &table);

    // Creates the tables, their indexes and the delete trigger when they are missing, and removes
    // the rows of sites that are gone. The table must be connected. As the register opens.
    void prepare();
    // Only creates what is missing: cheap, for a writer that cannot know whether the register
    // was prepared.
    void ensureTables();

    // An id for a new check run, larger than every stored one.
    qint64 newRunId() const;
    // The id of the last run that stored anything; 0 when none did.
    qint64 lastRunId() const;

    // Adds an entry, makes it the site's latest, and keeps at most `entriesPerSite` entries of the
    // site (the oldest go).
    void append(const LinkCheckEntry &entry, int entriesPerSite = DefaultEntriesPerSite);

    // Whether the tables are there (prepare() may have failed, or nothing made them yet). Reads of
    // a register without them find no entries.
    bool isAvailable() const;

    // The latest entry of every site that has one, by row id.
    QHash<qint64, LinkCheckEntry> latestEntries() const;
    std::optional<LinkCheckEntry> latestEntry(qint64 siteRow) const;
    // Only the standing of the site's latest entry: what a run compares each outcome with.
    std::optional<LinkStanding> latestStanding(qint64 siteRow) const;
    // Every entry of one site, newest first.
    QList<LinkCheckEntry> entries(qint64 siteRow) const;
    // linkSince() of every site that has entries, by row id, in one pass over the history in the
    // order it was written (reading each site's entries apart would visit its scattered pages
    // once per site).
    QHash<qint64, LinkSince> sinceOfEverySite() const;
    // Each site's newest entry stored by a run before `runId`, by row id: what the site showed
    // before that run. One read, however many sites.
    QHash<qint64, LinkCheckEntry> latestEntriesBefore(qint64 runId) const;
    // The totals of the last `runs` runs up to and including `upToRun`, oldest first, in one
    // grouped read. A run counts only the entries the history still keeps of it.
    QList<LinkRunTotals> runTotals(int runs, qint64 upToRun = std::numeric_limits<qint64>::max()) const;

private:
    Table &m_table;
    mutable bool m_available = false; // once seen there, the tables stay for the connection's life
};

// Since when a site's link has been found, or missing, by its entries (newest first): the start of
// the unbroken row of entries, up to the newest, that agree with the newest about whether the
// link is there.
struct LinkSince
{
    enum class State { Unknown, Found, Missing };
    State state = State::Unknown;
    QDate since; // the first entry of that row
    QDate lastFound; // while missing: the newest entry that found the link; null if none did
};
LinkSince linkSince(const QList<LinkCheckEntry> &newestFirst);
// In words, e.g. "Found since 12 Dec 2026", "Found 3 days ago; missing since 12 Dec 2026",
// "Missing since 12 Dec 2026" (no entry kept found it); empty when unknown.
QString describeSince(const LinkSince &since, const QDate &today);

// Whether a picture shows the link found: the Minimum Required text or the Preferred HTML Code.
bool pictureShowsFound(ResultPicture picture);
