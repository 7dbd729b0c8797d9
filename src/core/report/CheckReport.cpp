/*
 * Assembles a CheckReport after a check run and writes it to a file. makeCheckReport reads Name,
 * URL, ImageIndex and LastFound for each row in SiteOrder. For each site it joins the newest
 * history entry, and either the entry from before the run or the caller's `before` picture; it
 * then adds the totals of up to RunsCharted runs. The ReportedSite tests build on one another
 * (pageFailed, then found, then the three change flags), and CheckReport's counts and lists apply
 * them over `sites`. writeCheckReport picks one of the ReportFormats by the file's suffix and
 * writes the bytes through a StagedFile.
 */
#include "core/report/CheckReport.h"

#include "core/register/SiteOrder.h"
#include "core/register/SiteSchema.h"
#include "core/report/ReportFormats.h"
#include "formats/StagedFile.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace {

// A stored value that is not a number, or lies outside 0 to ResultPictureCount - 1, reads as
// NotChecked. So -1, "abc" and ResultPictureCount itself all give NotChecked.
ResultPicture pictureFrom(const QVariant &stored)
{
    bool ok = false;
    const int value = stored.toInt(&ok);
    return ok && value >= 0 && value < ResultPictureCount ? ResultPicture(value) : ResultPicture::NotChecked;
}

template <typename Rule> int countSites(const QList<ReportedSite> &sites, Rule rule)
{
    return int(std::count_if(sites.cbegin(), sites.cend(), rule));
}

// The returned pointers point into `sites`, so they are valid only while that list lives and stays
// unchanged; CheckReport's lists point into its own `sites`.
template <typename Rule> QList<const ReportedSite *> sitesWhere(const QList<ReportedSite> &sites, Rule rule)
{
    QList<const ReportedSite *> chosen;
    for (const ReportedSite &site : sites) {
        if (rule(site))
            chosen << &site;
    }
    return chosen;
}

// The steps are, in order: prepare the staging file, open it truncated, write every byte, flush,
// close, then commit. A failure at any step throws with the native-separator path and the failing
// object's error text.
void writeWhole(const QString &path, const QByteArray &bytes)
{
    const QString shown = QDir::toNativeSeparators(path);
    const auto failed = [&shown](const QString &why) {
        return PlatformError(QStringLiteral("The report could not be written to %1: %2").arg(shown, why));
    };
    StagedFile staged(path);
    if (!staged.prepare())
        throw failed(staged.errorString());
    QFile file(staged.stagingPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !StagedFile::writeFully(file, bytes)
        || !StagedFile::flushFully(file))
        throw failed(file.errorString());
    // The staging file is closed before commit is asked to put it in place.
    file.close();
    if (!staged.commit())
        throw failed(staged.errorString());
}

} // namespace

bool ReportedSite::pageFailed() const
{
    // A site the run did not check never counts as failed. A checked one fails on a BadUrl picture
    // or on any failure text from its latest history entry.
    return checked && (picture == ResultPicture::BadUrl || !failure.isEmpty());
}

bool ReportedSite::found() const
{
    // A failed page is never found, even when its picture shows the link. For example, BothFound
    // with the failure "timeout" counts as failed, not found.
    return checked && !pageFailed() && pictureShowsFound(picture);
}

bool ReportedSite::newlyMissing() const
{
    // A page that now fails also counts here, because found() is false for it.
    return checked && pictureShowsFound(pictureBefore) && !found();
}

bool ReportedSite::newlyFound() const
{
    // A before picture of NotChecked rules the site out, so a first result is never reported as
    // newly found.
    return found() && pictureBefore != ResultPicture::NotChecked && !pictureShowsFound(pictureBefore);
}

bool ReportedSite::stoppedCounting() const
{
    // A link that went altogether is newly missing; this is the link still there that stopped
    // counting.
    return found() && standingBefore == LinkStanding::Counts && quality.standing == LinkStanding::DoesNotCount;
}

QString resultInWords(const ReportedSite &site)
{
    if (!site.checked)
        return QStringLiteral("not checked");
    if (site.pageFailed())
        return QStringLiteral("page failed: ") + (site.failure.isEmpty() ? QStringLiteral("Bad URL") : site.failure);
    switch (site.picture) {
    case ResultPicture::BothFound:
    case ResultPicture::MinimumFound:
        return QStringLiteral("found");
    case ResultPicture::OnlyMinimumFound:
        return QStringLiteral("minimum only");
    case ResultPicture::OnlyPreferredFound:
        return QStringLiteral("preferred code only");
    case ResultPicture::NeitherFound:
    case ResultPicture::MinimumNotFound:
        return QStringLiteral("missing");
    case ResultPicture::BadUrl:
    case ResultPicture::NotChecked:
        break;
    }
    return QStringLiteral("not checked");
}

int CheckReport::checked() const
{
    return countSites(sites, [](const ReportedSite &site) { return site.checked; });
}

int CheckReport::found() const
{
    return countSites(sites, [](const ReportedSite &site) { return site.found(); });
}

int CheckReport::minimumOnly() const
{
    return countSites(sites,
        [](const ReportedSite &site) { return site.found() && site.picture == ResultPicture::OnlyMinimumFound; });
}

// found() and pageFailed() never overlap, so every checked site lands in exactly one of found,
// missing and failed. For example, 10 checked with 6 found and 1 failed gives 3 missing.
int CheckReport::missing() const
{
    return countSites(
        sites, [](const ReportedSite &site) { return site.checked && !site.found() && !site.pageFailed(); });
}

int CheckReport::failed() const
{
    return countSites(sites, [](const ReportedSite &site) { return site.pageFailed(); });
}

// A subset of found(): a link that is missing or failed is never counted here.
int CheckReport::doesNotCount() const
{
    return countSites(sites,
        [](const ReportedSite &site) { return site.found() && site.quality.standing == LinkStanding::DoesNotCount; });
}

QList<const ReportedSite *> CheckReport::newlyMissing() const
{
    return sitesWhere(sites, [](const ReportedSite &site) { return site.newlyMissing(); });
}

QList<const ReportedSite *> CheckReport::newlyFound() const
{
    return sitesWhere(sites, [](const ReportedSite &site) { return site.newlyFound(); });
}

QList<const ReportedSite *> CheckReport::stoppedCounting() const
{
    return sitesWhere(sites, [](const ReportedSite &site) { return site.stoppedCounting(); });
}

CheckReport makeCheckReport(
    Table &table, const LinkHistory &history, const QHash<qint64, ResultPicture> &before, qint64 runId)
{
    CheckReport report;
    // Clock::now() is converted to UTC to match the header's promise for madeAt.
    report.madeAt = Clock::now().toUTC();
    report.registerFile = table.databaseFile();
    report.runId = runId;

    // The latest entries include this run's own. `earlier` holds each site's newest entry older
    // than runId. With runId 0 it is empty, so every before-picture then comes from `before`.
    const QHash<qint64, LinkCheckEntry> latest = history.latestEntries();
    // What each site showed before the run, where the history kept it.
    const QHash<qint64, LinkCheckEntry> earlier
        = runId > 0 ? history.latestEntriesBefore(runId) : QHash<qint64, LinkCheckEntry>();

    // The values arrive in the order the fields are requested, so at(0) is Name, at(1) URL, at(2)
    // ImageIndex and at(3) LastFound.
    table.readRecordsByRowIds(SiteOrder().sortedRowIds(table),
        {SiteSchema::Name, SiteSchema::URL, SiteSchema::ImageIndex, SiteSchema::LastFound}, [&](qint64 rowId, const QList<QVariant> &values) {
            ReportedSite site;
            site.rowId = rowId;
            site.name = values.at(0).toString();
            site.url = values.at(1).toString();
            site.picture = pictureFrom(values.at(2));
            // The register keeps dates as ISO text; anything else another program stored shows as none.
            site.lastFound = QDate::fromString(values.at(3).toString().trimmed(), Qt::ISODate);
            const auto newest = latest.constFind(rowId);
            if (newest != latest.constEnd()) {
                // Only an entry from this very run marks the site checked. A site whose newest
                // entry is from an older run stays unchecked but still shows that entry's quality,
                // address, failure and status.
                site.checked = runId > 0 && newest->runId == runId;
                site.quality = newest->quality;
                site.finalUrl = newest->finalUrl;
                site.failure = newest->failure;
                site.httpStatus = newest->httpStatus;
            }
            const auto previous = earlier.constFind(rowId);
            if (previous != earlier.constEnd()) {
                site.pictureBefore = previous->picture;
                site.standingBefore = previous->quality.standing;
            } else {
                // Without an older entry the standing before stays NotJudged, so stoppedCounting()
                // cannot be true for such a site.
                site.pictureBefore = before.value(rowId, ResultPicture::NotChecked);
            }
            report.sites << site;
            return true;
        });

    const QList<LinkRunTotals> runs
        = history.runTotals(CheckReport::RunsCharted, runId > 0 ? runId : std::numeric_limits<qint64>::max());
    for (const LinkRunTotals &totals : runs) {
        ReportedRun run;
        run.runId = totals.runId;
        run.at = totals.firstCheckedAt;
        run.found = totals.found;
        run.missing = totals.entries - totals.found;
        report.recentRuns << run;
    }
    return report;
}

void writeCheckReport(const CheckReport &report, const QString &path)
{
    // The suffix is lower-cased, so "Report.HTML" is accepted. An unknown suffix throws before any
    // file is staged.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("html"))
        writeWhole(path, ReportFormats::html(report));
    else if (suffix == QLatin1String("csv"))
        writeWhole(path, ReportFormats::csv(report));
    else if (suffix == QLatin1String("json"))
        writeWhole(path, ReportFormats::json(report));
    else
        throw PlatformError(QStringLiteral("The report's file name must end in .html, .csv or .json: %1")
                                .arg(QDir::toNativeSeparators(path)));
}
