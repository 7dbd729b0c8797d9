/*
 * Keeps each site's check outcomes in two SQLite tables reached through Table. LinkHistory rows
 * hold one LinkCheckEntry each, in the column order of EntryColumns; LinkLatest maps a site's row
 * id to its newest EntryId. ensureTables (or prepare, which also drops orphaned rows) must have
 * made the tables before append writes. Most readers first ask isAvailable, which caches a
 * positive answer in m_available. The free functions turn entries into a found-or-missing span and
 * its wording, with pictureShowsFound as the single rule for what counts as found, used both in
 * C++ and in the SQL of runTotals.
 */
#include "core/check/LinkHistory.h"

#include "core/register/SiteSchema.h"
#include "platform/Table.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace {

// The columns of an entry, in the order entryFrom reads them.
const QString EntryColumns = QStringLiteral(
    "SiteRow, CheckedAt, RunId, ImageIndex, Quality, Reasons, NotJudged, Target, Rel, AnchorText, LinksToTarget, "
    "OutboundLinks, PageRobots, RobotsTxtRule, Canonical, OtherAddress, HttpStatus, FinalUrl, Failure, Changed");

// Columns are read by position, so this must match EntryColumns. A stored number outside its
// enum's range loads as NotChecked, NotJudged or None rather than as an invalid enum value. A null
// text column reads as an empty text.
LinkCheckEntry entryFrom(const QList<QVariant> &row)
{
    LinkCheckEntry entry;
    entry.siteRow = row.at(0).toLongLong();
    entry.checkedAt = QDateTime::fromString(row.at(1).toString(), Qt::ISODate);
    entry.runId = row.at(2).toLongLong();
    const int picture = row.at(3).toInt();
    entry.picture = picture >= 0 && picture < ResultPictureCount ? ResultPicture(picture) : ResultPicture::NotChecked;
    const int standing = row.at(4).toInt();
    entry.quality.standing
        = standing >= 0 && standing <= int(LinkStanding::DoesNotCount) ? LinkStanding(standing) : LinkStanding::NotJudged;
    entry.quality.faults = faultsFromCodes(row.at(5).toString());
    const int notJudged = row.at(6).toInt();
    entry.quality.notJudged = notJudged >= 0 && notJudged <= int(NotJudgedReason::FetchFailed)
        ? NotJudgedReason(notJudged)
        : NotJudgedReason::None;
    entry.quality.target = row.at(7).toString();
    entry.quality.rel = row.at(8).toString();
    entry.quality.anchorText = row.at(9).toString();
    entry.quality.linksToTarget = row.at(10).toInt();
    entry.quality.outboundLinks = row.at(11).toInt();
    entry.quality.pageRobots = row.at(12).toString();
    entry.quality.robotsTxtRule = row.at(13).toString();
    entry.quality.canonical = row.at(14).toString();
    entry.quality.otherAddress = row.at(15).toString();
    entry.httpStatus = row.at(16).toInt();
    entry.finalUrl = row.at(17).toString();
    entry.failure = row.at(18).toString();
    entry.changed = row.at(19).toInt() != 0;
    return entry;
}

// Text columns store an empty text as null, as the register does.
QVariant textValue(const QString &text)
{
    // Paired with entryFrom, where a null reads back as an empty QString, so an empty text
    // survives the round trip.
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

LinkHistory::LinkHistory(Table &table) : m_table(table) { }

void LinkHistory::prepare()
{
    // The tables must exist before the deletes below can name them.
    ensureTables();
    // Rows left by deletions made while the trigger was missing (another program dropped and made
    // the table again, say).
    const QString gone = QStringLiteral("SiteRow NOT IN (SELECT rowid FROM %1)").arg(SiteSchema::TableName);
    m_table.execute(QStringLiteral("DELETE FROM LinkLatest WHERE ") + gone);
    m_table.execute(QStringLiteral("DELETE FROM LinkHistory WHERE ") + gone);
}

void LinkHistory::ensureTables()
{
    // EntryId is INTEGER PRIMARY KEY, so it is the row id and grows with each insert. append
    // relies on this through last_insert_rowid(), and the readers rely on it to order entries by
    // age. ImageIndex stores the picture and Quality the standing.
    m_table.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS LinkHistory (EntryId INTEGER PRIMARY KEY, SiteRow INTEGER NOT NULL, "
        "CheckedAt TEXT NOT NULL, RunId INTEGER NOT NULL, ImageIndex INTEGER NOT NULL, Quality INTEGER NOT NULL, "
        "Reasons TEXT, NotJudged INTEGER, Target TEXT, Rel TEXT, AnchorText TEXT, LinksToTarget INTEGER, "
        "OutboundLinks INTEGER, PageRobots TEXT, RobotsTxtRule TEXT, Canonical TEXT, OtherAddress TEXT, "
        "HttpStatus INTEGER, FinalUrl TEXT, Failure TEXT, Changed INTEGER NOT NULL DEFAULT 0)"));
    // Serves the per-site reads: newest first in entries(), the trimming in append, and the
    // correlated lookup in latestEntriesBefore.
    m_table.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS LinkHistoryBySite ON LinkHistory (SiteRow, EntryId)"));
    m_table.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS LinkHistoryByRun ON LinkHistory (RunId)"));
    m_table.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS LinkLatest (SiteRow INTEGER PRIMARY KEY, EntryId INTEGER NOT NULL)"));
    // A row id freed by a deletion may be given to a new site, which must not inherit the old
    // one's history: the history goes with its site, whoever deletes it.
    m_table.execute(QStringLiteral("CREATE TRIGGER IF NOT EXISTS LinkHistoryFollowsDelete AFTER DELETE ON %1 "
                                   "BEGIN DELETE FROM LinkHistory WHERE SiteRow = old.rowid; "
                                   "DELETE FROM LinkLatest WHERE SiteRow = old.rowid; END")
            .arg(SiteSchema::TableName));
    // Set without reading back the results of the statements above.
    m_available = true;
}

bool LinkHistory::isAvailable() const
{
    if (m_available)
        return true;
    // Only a count of 2 means both tables exist. A negative answer is not cached, so the next call
    // asks again.
    m_table.select(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                                  "('LinkHistory', 'LinkLatest')"),
        {}, [this](const QList<QVariant> &row) {
            m_available = row.at(0).toInt() == 2;
            return false;
        });
    return m_available;
}

qint64 LinkHistory::newRunId() const
{
    // With no history, or no tables, this gives 1.
    return lastRunId() + 1;
}

qint64 LinkHistory::lastRunId() const
{
    qint64 last = 0;
    if (!isAvailable())
        return last;
    // MAX over no rows is NULL, which toLongLong turns into 0, the same as the initial value.
    m_table.select(QStringLiteral("SELECT MAX(RunId) FROM LinkHistory"), {}, [&](const QList<QVariant> &row) {
        last = row.at(0).toLongLong();
        return false;
    });
    return last;
}

void LinkHistory::append(const LinkCheckEntry &entry, int entriesPerSite)
{
    const LinkQuality &quality = entry.quality;
    // CheckedAt is stored as UTC ISO text in one format, so MIN(CheckedAt) in runTotals picks the
    // earliest time.
    m_table.execute(QStringLiteral("INSERT INTO LinkHistory (") + EntryColumns
            + QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {entry.siteRow, entry.checkedAt.toUTC().toString(Qt::ISODate), entry.runId, storedValue(entry.picture),
            int(quality.standing), textValue(faultCodes(quality.faults)), int(quality.notJudged),
            textValue(quality.target), textValue(quality.rel), textValue(quality.anchorText), quality.linksToTarget,
            quality.outboundLinks, textValue(quality.pageRobots), textValue(quality.robotsTxtRule),
            textValue(quality.canonical), textValue(quality.otherAddress), entry.httpStatus,
            textValue(entry.finalUrl), textValue(entry.failure), int(entry.changed)});
    // This must run straight after the insert, on the same connection, so that last_insert_rowid()
    // is the new EntryId. SiteRow is LinkLatest's key, so the site's earlier pointer is replaced.
    m_table.execute(QStringLiteral("INSERT OR REPLACE INTO LinkLatest (SiteRow, EntryId) VALUES (?, last_insert_rowid())"),
        {entry.siteRow});
    // The subquery skips the newest N entries and finds the (N+1)th; that entry and every older
    // one go. With N = 3 and EntryIds 10 to 14, OFFSET 3 yields 11, so 10 and 11 are deleted. With
    // N or fewer entries the subquery is NULL and nothing matches. The floor of 1 keeps the entry
    // just added, which LinkLatest points at.
    m_table.execute(QStringLiteral("DELETE FROM LinkHistory WHERE SiteRow = ?1 AND EntryId <= (SELECT EntryId FROM "
                                   "LinkHistory WHERE SiteRow = ?1 ORDER BY EntryId DESC LIMIT 1 OFFSET ?2)"),
        {entry.siteRow, std::max(1, entriesPerSite)});
}

QHash<qint64, LinkCheckEntry> LinkHistory::latestEntries() const
{
    QHash<qint64, LinkCheckEntry> latest;
    if (!isAvailable())
        return latest;
    // One row per site, because LinkLatest holds one EntryId for each SiteRow.
    m_table.select(QStringLiteral("SELECT ") + EntryColumns
            + QStringLiteral(" FROM LinkHistory WHERE EntryId IN (SELECT EntryId FROM LinkLatest)"),
        {}, [&](const QList<QVariant> &row) {
            LinkCheckEntry entry = entryFrom(row);
            latest.insert(entry.siteRow, std::move(entry));
            return true;
        });
    return latest;
}

std::optional<LinkCheckEntry> LinkHistory::latestEntry(qint64 siteRow) const
{
    std::optional<LinkCheckEntry> latest;
    if (!isAvailable())
        return latest;
    // A site without a LinkLatest row gives no row, and the result stays nullopt.
    m_table.select(QStringLiteral("SELECT ") + EntryColumns
            + QStringLiteral(" FROM LinkHistory WHERE EntryId = (SELECT EntryId FROM LinkLatest WHERE SiteRow = ?)"),
        {siteRow}, [&](const QList<QVariant> &row) {
            latest = entryFrom(row);
            return false;
        });
    return latest;
}

std::optional<LinkStanding> LinkHistory::latestStanding(qint64 siteRow) const
{
    std::optional<LinkStanding> standing;
    if (!isAvailable())
        return standing;
    // Reads only the Quality column, with the same out-of-range fallback as entryFrom.
    m_table.select(QStringLiteral("SELECT Quality FROM LinkHistory WHERE EntryId = (SELECT EntryId FROM LinkLatest "
                                  "WHERE SiteRow = ?)"),
        {siteRow}, [&](const QList<QVariant> &row) {
            const int stored = row.at(0).toInt();
            standing = stored >= 0 && stored <= int(LinkStanding::DoesNotCount) ? LinkStanding(stored)
                                                                                 : LinkStanding::NotJudged;
            return false;
        });
    return standing;
}

QList<LinkCheckEntry> LinkHistory::entries(qint64 siteRow) const
{
    QList<LinkCheckEntry> newestFirst;
    if (!isAvailable())
        return newestFirst;
    // Descending EntryId is newest first, because ids grow with each append.
    m_table.select(QStringLiteral("SELECT ") + EntryColumns
            + QStringLiteral(" FROM LinkHistory WHERE SiteRow = ? ORDER BY EntryId DESC"),
        {siteRow}, [&](const QList<QVariant> &row) {
            newestFirst << entryFrom(row);
            return true;
        });
    return newestFirst;
}

QHash<qint64, LinkSince> LinkHistory::sinceOfEverySite() const
{
    // Oldest first, each site's state carried along: a change between found and missing starts a
    // new row of agreeing entries; a change to missing makes the entry before it the last that
    // found the link. Times are kept as stored and made dates only for the result.
    struct Carried
    {
        bool found = false;
        QString since;
        QString lastFound;
        QString previous;
    };
    QHash<qint64, Carried> carried;
    // Worked case for one site with entries at t1 (found), t2 (found), t3 (missing), t4 (missing).
    // t1 starts since = t1. At t3 the state flips, so lastFound takes previous (t2) and since
    // becomes t3. The result is Missing since t3, last found t2, which linkSince also gives from
    // the same entries newest first.
    m_table.select(QStringLiteral("SELECT SiteRow, CheckedAt, ImageIndex FROM LinkHistory ORDER BY EntryId"), {},
        [&](const QList<QVariant> &row) {
            const int picture = row.at(2).toInt();
            const bool found
                = picture >= 0 && picture < ResultPictureCount && pictureShowsFound(ResultPicture(picture));
            QString checkedAt = row.at(1).toString();
            const auto at = carried.find(row.at(0).toLongLong());
            if (at == carried.end()) {
                // A site's first entry opens its span. When that entry is missing, lastFound stays
                // empty and becomes no date.
                carried.insert(row.at(0).toLongLong(), Carried{found, checkedAt, QString(), checkedAt});
                return true;
            }
            Carried &site = at.value();
            if (found != site.found) {
                // lastFound changes only on a flip to missing; a flip back to found leaves it
                // alone, since it is read only while missing.
                if (!found)
                    site.lastFound = site.previous;
                site.found = found;
                site.since = checkedAt;
            }
            site.previous = std::move(checkedAt);
            return true;
        });
    // Parsing waits until here, so each site's times are parsed once instead of once per entry.
    const auto localDate
        = [](const QString &stored) { return QDateTime::fromString(stored, Qt::ISODate).toLocalTime().date(); };
    QHash<qint64, LinkSince> sinces;
    sinces.reserve(carried.size());
    for (auto it = carried.cbegin(); it != carried.cend(); ++it) {
        LinkSince since;
        since.state = it->found ? LinkSince::State::Found : LinkSince::State::Missing;
        since.since = localDate(it->since);
        if (!it->found && !it->lastFound.isEmpty())
            since.lastFound = localDate(it->lastFound);
        sinces.insert(it.key(), since);
    }
    return sinces;
}

QHash<qint64, LinkCheckEntry> LinkHistory::latestEntriesBefore(qint64 runId) const
{
    QHash<qint64, LinkCheckEntry> latest;
    if (!isAvailable())
        return latest;
    // Entry ids grow with every append, so a site's newest entry of the earlier runs is the first
    // one met walking its entries back from the newest: a step or two down the site's index for
    // each site, where grouping the whole history would read every entry ever kept.
    m_table.select(QStringLiteral("SELECT ") + EntryColumns
            + QStringLiteral(" FROM LinkHistory WHERE EntryId IN (SELECT (SELECT h.EntryId FROM LinkHistory h "
                             "WHERE h.SiteRow = l.SiteRow AND h.RunId < ? ORDER BY h.EntryId DESC LIMIT 1) "
                             "FROM LinkLatest l)"),
        {runId}, [&](const QList<QVariant> &row) {
            LinkCheckEntry entry = entryFrom(row);
            latest.insert(entry.siteRow, std::move(entry));
            return true;
        });
    return latest;
}

QList<LinkRunTotals> LinkHistory::runTotals(int runs, qint64 upToRun) const
{
    QList<LinkRunTotals> totals;
    if (!isAvailable() || runs <= 0)
        return totals;
    // The stored values of the pictures that show the link found, from the one rule that says so.
    QStringList foundValues;
    // These are the same numbers entryFrom reads as ResultPicture values.
    for (int value = 0; value < ResultPictureCount; ++value) {
        if (pictureShowsFound(ResultPicture(value)))
            foundValues << QString::number(value);
    }
    // The descending order with LIMIT picks the newest `runs` runs at or below upToRun, and
    // prepend turns them oldest first. With runs 1 to 5 stored, runs = 3 and upToRun = 4, the rows
    // come as 4, 3, 2 and the list is 2, 3, 4. SUM adds 1 for each entry whose ImageIndex is in
    // the found list.
    m_table.select(QStringLiteral("SELECT RunId, MIN(CheckedAt), COUNT(*), SUM(ImageIndex IN (%1)) FROM LinkHistory "
                                  "WHERE RunId <= ? GROUP BY RunId ORDER BY RunId DESC LIMIT ?")
            .arg(foundValues.join(QLatin1String(", "))),
        {upToRun, runs}, [&](const QList<QVariant> &row) {
            LinkRunTotals run;
            run.runId = row.at(0).toLongLong();
            run.firstCheckedAt = QDateTime::fromString(row.at(1).toString(), Qt::ISODate);
            run.entries = row.at(2).toInt();
            run.found = row.at(3).toInt();
            totals.prepend(run);
            return true;
        });
    return totals;
}

bool pictureShowsFound(ResultPicture picture)
{
    // Every other picture, NotChecked among them, counts as missing.
    switch (picture) {
    case ResultPicture::BothFound:
    case ResultPicture::OnlyPreferredFound:
    case ResultPicture::OnlyMinimumFound:
    case ResultPicture::MinimumFound:
        return true;
    default:
        return false;
    }
}

LinkSince linkSince(const QList<LinkCheckEntry> &newestFirst)
{
    LinkSince since;
    // With no entries the state stays Unknown and both dates stay null.
    if (newestFirst.isEmpty())
        return since;
    const bool found = pictureShowsFound(newestFirst.first().picture);
    since.state = found ? LinkSince::State::Found : LinkSince::State::Missing;
    // since moves back one entry at a time while entries agree with the newest. The first entry
    // that disagrees ends the walk, and it gives lastFound only when the newest is missing and
    // that entry found the link.
    for (const LinkCheckEntry &entry : newestFirst) {
        const bool entryFound = pictureShowsFound(entry.picture);
        if (entryFound != found) {
            if (!found && entryFound)
                since.lastFound = entry.checkedAt.toLocalTime().date();
            break;
        }
        since.since = entry.checkedAt.toLocalTime().date();
    }
    return since;
}

QString describeSince(const LinkSince &since, const QDate &today)
{
    // The C locale keeps month names in English whatever the user's locale.
    const auto shown = [](const QDate &date) { return QLocale::c().toString(date, QStringLiteral("d MMM yyyy")); };
    switch (since.state) {
    case LinkSince::State::Unknown:
        return QString();
    case LinkSince::State::Found:
        return QStringLiteral("Found since %1").arg(shown(since.since));
    case LinkSince::State::Missing:
        break;
    }
    if (!since.lastFound.isValid())
        return QStringLiteral("Missing since %1").arg(shown(since.since));
    // When lastFound is three days before today, this gives "Found 3 days ago"; zero or a negative
    // count, a lastFound after today, reads as today.
    const qint64 days = since.lastFound.daysTo(today);
    QString found;
    if (days <= 0)
        found = QStringLiteral("Found today");
    else if (days == 1)
        found = QStringLiteral("Found yesterday");
    else
        found = QStringLiteral("Found %1 days ago").arg(days);
    return found + QStringLiteral("; missing since %1").arg(shown(since.since));
}
