/*
 * Keeps batches oldest first. Each batch has a libcurl share handle that shares only DNS data, its
 * list of hosts, and a count of transfers using it. A hash maps every host of the newest two
 * batches to its batch. take() gives an unknown host a place in the newest batch and starts a new
 * batch when that one is full. Starting a batch retires the one third from the end: its hosts
 * leave the hash, and it is freed at once, or later by giveBack() when its last user returns.
 */
#include "platform/HostLookupBatches.h"

#include "platform/CurlGlobal.h"
#include "platform/Errors.h"

#include <QList>

#include <algorithm>

struct HostLookupBatches::Batch
{
    CURLSH *cache = nullptr;
    QList<QString> hosts;
    int users = 0; // transfers that took the cache and have not given it back
};

HostLookupBatches::HostLookupBatches(int hostsPerBatch) : m_hostsPerBatch(std::max(1, hostsPerBatch))
{
    ensureCurlInitialised();
}

HostLookupBatches::~HostLookupBatches()
{
    for (const std::unique_ptr<Batch> &batch : m_batches)
        curl_share_cleanup(batch->cache);
}

void HostLookupBatches::beginBatch()
{
    auto batch = std::make_unique<Batch>();
    batch->cache = curl_share_init();
    // When the handle cannot be made or set up, it is released and an error is thrown before the
    // batch is added, so m_batches is unchanged.
    if (!batch->cache || curl_share_setopt(batch->cache, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK) {
        curl_share_cleanup(batch->cache);
        throw PlatformError(QStringLiteral("The HTTP library could not make a cache of name lookups."));
    }
    m_batches.push_back(std::move(batch));
    // With fewer than three batches, no batch is old enough to retire.
    if (m_batches.size() < 3)
        return;
    // The batch before the previous one retires.
    const auto retiring = m_batches.end() - 3;
    for (const QString &host : (*retiring)->hosts) {
        const auto found = m_batchOfHost.constFind(host);
        // Only an entry that still points at the retiring batch is removed.
        if (found != m_batchOfHost.cend() && found.value() == retiring->get())
            m_batchOfHost.erase(found);
    }
    (*retiring)->hosts = {};
    // A batch still in use stays in the vector as a retired batch until giveBack() brings its
    // count to zero.
    if ((*retiring)->users == 0)
        free(retiring);
}

void HostLookupBatches::free(std::vector<std::unique_ptr<Batch>>::iterator batch)
{
    curl_share_cleanup((*batch)->cache);
    m_batches.erase(batch);
}

CURLSH *HostLookupBatches::take(const QString &host)
{
    Batch *batch = m_batchOfHost.value(host);
    if (!batch) {
        // With 512 hosts per batch, the 513th new host starts a new batch.
        if (m_batches.empty() || m_batches.back()->hosts.size() >= m_hostsPerBatch)
            beginBatch();
        batch = m_batches.back().get();
        batch->hosts.append(host);
        m_batchOfHost.insert(host, batch);
    }
    // A host already in the hash reuses its batch, even when that is the previous batch rather
    // than the newest.
    ++batch->users;
    return batch->cache;
}

void HostLookupBatches::giveBack(CURLSH *cache)
{
    const auto found = std::find_if(m_batches.begin(), m_batches.end(),
        [cache](const std::unique_ptr<Batch> &batch) { return batch->cache == cache; });
    if (found == m_batches.end())
        return;
    --(*found)->users;
    // A batch counts as retired when it lies more than two places from the end. With four batches,
    // index 1 gives 4-1=3 and is retired; index 2 gives 2 and is kept.
    const bool retired = m_batches.end() - found > 2;
    if (retired && (*found)->users <= 0)
        free(found);
}

void HostLookupBatches::addRedirectTarget(const QString &host, CURLSH *cache)
{
    if (m_batchOfHost.contains(host))
        return;
    // Only the newest batch and the one before keep their hosts.
    for (auto batch = m_batches.size() > 2 ? m_batches.end() - 2 : m_batches.begin(); batch != m_batches.end();
         ++batch) {
        if ((*batch)->cache == cache) {
            (*batch)->hosts.append(host);
            m_batchOfHost.insert(host, batch->get());
            return;
        }
    }
}
