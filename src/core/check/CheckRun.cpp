#include "core/check/CheckRun.h"

#include "core/check/FetchAddresses.h"
#include "core/check/PageClient.h"
#include "core/check/PageFetchAhead.h"
#include "core/register/SiteSchema.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/Synchronise.h"
#include "platform/Table.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QScopeGuard>

#include <algorithm>
#include <utility>

namespace {

// Thrown into the fetching thread once the run has been cut loose from its register: the run
// leaves at once and touches nothing again.
struct Detached
{ };

// The most sites whose results one call to the table's thread stores, when their pages are there
// already. Enough to spare most hand-overs between the threads; few enough that the table's
// thread answers an Abort click within a few milliseconds.
constexpr int MostSitesPerHandBack = 32;

} // namespace

CheckRun::CheckRun(Table &table, QList<qint64> rowIds, CheckRunOptions options, QObject *parent) :
    QObject(parent),
    m_table(table),
    m_history(table),
    m_rowIds(std::move(rowIds)),
    m_options([&options] {
        options.transfersAtOnce = std::clamp(options.transfersAtOnce, 1, CheckRunSettings::MostTransfersAtOnce);
        return options;
    }())
{ }

CheckRun::~CheckRun()
{
    if (!m_thread)
        return;
    if (m_thread->isRunning()) {
        detach();
        // The fetching thread may be waiting for a step on this thread: it is served (and refused)
        // until the thread has ended.
        while (!m_thread->wait(10))
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    m_thread->wait();
}

void CheckRun::start(QThread::Priority priority)
{
    if (m_thread)
        return;
    m_thread.reset(QThread::create([this] { m_end = execute(); }));
    connect(m_thread.get(), &QThread::finished, this, [this] {
        m_thread->wait();
        if (!m_end.detached)
            emit finished(m_end);
    });
    m_thread->start(priority);
}

void CheckRun::abort()
{
    m_abortRequested = true;
}

void CheckRun::detach()
{
    m_detached = true;
    m_abortRequested = true;
}

QString CheckRun::failureText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PlatformError &platformError) {
        return platformError.message();
    } catch (const SilentAbort &) {
        return QString();
    } catch (const std::exception &other) {
        return QString::fromLocal8Bit(other.what());
    } catch (...) {
        return QStringLiteral("An unexpected error occurred.");
    }
}

void CheckRun::onTableThread(const std::function<void()> &step)
{
    if (m_detached)
        throw Detached();
    synchronise(this, [this, &step] {
        if (m_detached)
            throw Detached();
        m_inStep = true;
        const auto leave = qScopeGuard([this] { m_inStep = false; });
        step();
    });
}

// The whole run: the walk with its fetches, then the end. Any error ends the run early, but always
// through the same end step.
CheckRunEnd CheckRun::execute()
{
    CheckRunEnd end;
    try {
        walkAndFetch();
    } catch (const Detached &) {
        end.detached = true;
        return end;
    } catch (...) {
        end.failed = true;
        end.failure = failureText(std::current_exception());
    }
    try {
        onTableThread([&] { endOnTableThread(end); });
    } catch (const Detached &) {
        end.detached = true;
    }
    return end;
}

// The table's thread, once the walk is over.
void CheckRun::endOnTableThread(CheckRunEnd &end)
{
    if (end.failed && m_table.isEditing()) {
        try {
            m_table.cancel(); // the write that failed is not half-kept
        } catch (const PlatformError &) {
            // The error that ended the run is the one to report.
        }
    }
    end.stoppedEarly = m_abortRequested;
}

// The walk over the sites in the run's order, with the pages fetched ahead of it.
//
// Each result is handed to the table's thread as soon as it and every result before it are in;
// that thread walks on with it (handBack) while this one goes on fetching. The walk itself, and with
// it every look at the abort request, runs on the table's thread, which handles an Abort click only
// between two hand-backs: reading the flag there sees every click that reading it here would.
// Abort also ends the fetches under way at once.
//
// Each site's record is found by its row id, never by its Name: a Name written by another program
// (bytes that are not text, or null) would not be found by a key search, and another record would
// be checked in its place.
void CheckRun::walkAndFetch()
{
    QList<PageCheck> sites;
    onTableThread([&] {
        sites = plannedSites();
        startWalk();
    });
    // The flag is the run's own, which outlives every fetch. A hand-back never waits for anything,
    // so nothing on the table's thread ever waits for a fetch.
    PageFetchAhead pages(std::move(sites), PageClient::settings(), m_options.transfersAtOnce, &m_abortRequested);
    const bool waitForEachHandBack = m_options.transfersAtOnce == 1;
    while (!m_walkEnded && pages.upcoming()) {
        // Empty when Abort stopped the fetch: the site keeps the result it had, and the walk ends
        // at its next look at the abort request.
        const std::optional<PageCheckOutcome> next = pages.takeNext();
        if (!next)
            break;
        QList<PageCheckOutcome> ready{*next};
        while (ready.size() < MostSitesPerHandBack) {
            const std::optional<PageCheckOutcome> more = pages.takeReady();
            if (!more)
                break;
            ready << *more;
        }
        if (waitForEachHandBack) {
            onTableThread([&] { handBack(ready); });
        } else {
            if (m_detached)
                throw Detached();
            QMetaObject::invokeMethod(
                this, [this, ready] { handBack(ready); }, Qt::QueuedConnection);
        }
    }
    // The table's thread runs the queued hand-backs before this step, which reports the error that
    // ended the walk, if one did.
    onTableThread([this] {
        if (m_walkFailure)
            std::rethrow_exception(std::exchange(m_walkFailure, nullptr));
    });
}

// The table's thread, as the run starts. The sites the walk will meet, in its order: every site
// whose record is in the register, with what its check needs. One read of the register serves
// them all; the table stays on its record.
//
// A run may hold a hundred thousand sites: each is made once, in the register's order, and the
// list is then sorted into the walk's, rather than kept twice. Sites with the same check strings
// as the one before them (most registers use the same few throughout) share that site's strings
// and target instead of holding copies of their own.
QList<PageCheck> CheckRun::plannedSites() const
{
    QMultiHash<qint64, int> positionsOfRow; // a row listed twice is checked twice
    positionsOfRow.reserve(m_rowIds.size());
    for (int position = 0; position < m_rowIds.size(); ++position)
        positionsOfRow.insert(m_rowIds.at(position), position);
    QList<PageCheck> sites;
    sites.reserve(m_rowIds.size());
    m_table.readRecordsWithRowIds({SiteSchema::URL, SiteSchema::ShortCheck, SiteSchema::LongCheck},
        [&](qint64 rowId, const QList<QVariant> &values) {
            auto position = positionsOfRow.constFind(rowId);
            if (position == positionsOfRow.constEnd())
                return true;
            PageCheck site;
            // The register keeps addresses without their "http://www.";
            // see FetchAddresses.
            const FetchAddresses addresses = fetchAddressesFor(values.at(0).toString());
            site.url = addresses.first;
            site.fallbackUrl = addresses.fallback;
            site.shortCheck = values.at(1).toString();
            site.longCheck = values.at(2).toString();
            site.removeSpaces = m_options.removeSpaces;
            if (!sites.isEmpty() && sites.constLast().shortCheck == site.shortCheck
                && sites.constLast().longCheck == site.longCheck) {
                const PageCheck &before = sites.constLast();
                site.shortCheck = before.shortCheck;
                site.longCheck = before.longCheck;
                site.target = before.target;
            } else {
                site.target = linkTargetFor(site.shortCheck, site.longCheck);
            }
            for (; position != positionsOfRow.constEnd() && position.key() == rowId; ++position) {
                site.item = *position;
                sites << site;
            }
            return true;
        });
    std::sort(sites.begin(), sites.end(), [](const PageCheck &a, const PageCheck &b) { return a.item < b.item; });
    return sites;
}

// The table's thread. The walk stands on the first site, or is over before it began.
void CheckRun::startWalk()
{
    emit progressed(0, int(m_rowIds.size()));
    m_history.ensureTables();
    m_runId = m_history.newRunId();
    m_walkPosition = 0;
    m_processed = 0;
    m_walkFailure = nullptr;
    m_walkEnded = !moveToNextSite();
}

// The table's thread. Stores the results of the site the walk stands on and those after it, one
// after another, and walks on past each. A failure ends the walk, stops the fetching and waits for
// the fetching thread to report it.
void CheckRun::handBack(const QList<PageCheckOutcome> &outcomes)
{
    if (m_detached)
        return;
    try {
        for (const PageCheckOutcome &outcome : outcomes) {
            if (m_walkEnded)
                return;
            // The walk meets the sites in the order they were planned in, as nothing could change
            // the register meanwhile.
            if (outcome.item != m_walkPosition)
                throw PlatformError(QStringLiteral("The site list changed during the run."));
            storeOutcome(outcome);
            ++m_walkPosition;
            m_walkEnded = !moveToNextSite();
        }
    } catch (...) {
        m_walkFailure = std::current_exception();
        m_walkEnded = true;
        m_abortRequested = true;
    }
}

// The table's thread. Walks from the site it stands on to the next one whose record is in the
// register, counting the sites reached; the table then stands on that record. False after the last
// site, or when Abort was asked for.
bool CheckRun::moveToNextSite()
{
    for (;; ++m_walkPosition) {
        if (m_walkPosition >= m_rowIds.size() || m_abortRequested)
            return false;
        ++m_processed;
        if (m_table.findRow(m_rowIds.at(m_walkPosition)))
            return true;
        emit progressed(m_processed, int(m_rowIds.size()));
    }
}

// The table's thread: one site after its fetch. LastFound when something was found and the result,
// in one transaction; then the move to the next record when no page was compared.
void CheckRun::storeOutcome(const PageCheckOutcome &outcome)
{
    const qint64 rowId = m_rowIds.at(outcome.item);
    LinkCheckEntry entry;
    entry.siteRow = rowId;
    entry.checkedAt = Clock::now().toUTC();
    entry.runId = m_runId;
    entry.picture = outcome.picture;
    entry.quality = outcome.quality;
    entry.httpStatus = outcome.httpStatus;
    entry.finalUrl = outcome.finalUrl;
    entry.failure = outcome.failure;
    const std::optional<LinkStanding> previous = m_history.latestStanding(rowId);
    entry.changed = m_table.integer(SiteSchema::ImageIndex) != storedValue(outcome.picture)
        || (previous && *previous != outcome.quality.standing);

    m_table.beginTransaction();
    try {
        if (outcome.stampLastFound) {
            m_table.edit();
            m_table.setDate(SiteSchema::LastFound, Clock::today());
            m_table.post();
        }
        storeResultImage(m_table, outcome.picture);
        m_history.append(entry, m_options.historyEntriesPerSite);
        m_table.commitTransaction();
    } catch (...) {
        m_table.rollbackTransaction();
        throw;
    }
    CheckedSite stored;
    stored.rowId = rowId;
    stored.position = outcome.item;
    stored.picture = outcome.picture;
    stored.fetchedUrl = outcome.fetchedUrl;
    stored.passedOver = outcome.passedOver;
    stored.quality = outcome.quality;
    stored.changed = entry.changed;
    emit siteStored(stored);
    if (outcome.moveOn)
        m_table.next(); // on the last record it stays there
    emit progressed(m_processed, int(m_rowIds.size()));
}

void storeResultImage(Table &table, ResultPicture picture)
{
    table.edit();
    table.setInteger(SiteSchema::ImageIndex, storedValue(picture));
    table.post();
}
