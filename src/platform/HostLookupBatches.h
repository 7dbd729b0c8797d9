#pragma once

#include <QHash>
#include <QString>

#include <curl/curl.h>
#include <memory>
#include <vector>

// The name lookups of a transfer pool, kept in batches of host names rather than in one cache.
//
// libcurl walks the whole of a lookup cache after every transfer to drop stale entries. A pool
// that talks to tens of thousands of host names within the cache's lifetime of a lookup would
// spend more time on that walk than on its transfers, and more with every host name. Here each
// host name belongs to one batch of at most hostsPerBatch names, with a cache of its own that
// only the transfers to those hosts use: the walk covers one batch, however many hosts came
// before.
//
// The newest batch and the one before it are kept, so that a host's later requests reuse its
// lookup (and the pool's connection cache, which is not batched, its connection) while fewer than
// hostsPerBatch other host names came after it. A batch older than that is retired: its hosts are
// forgotten (a later request to one of them is looked up again, in the newest batch) and its cache
// is freed once no transfer uses it. libcurl's own lifetime of a lookup applies in every batch.
//
// Threads: used by the one thread that owns the pool.
class HostLookupBatches
{
public:
    // Far more host names than a pool has in hand at once, and few enough for the walk after each
    // transfer to stay small beside the transfer.
    static constexpr int DefaultHostsPerBatch = 512;

    explicit HostLookupBatches(int hostsPerBatch = DefaultHostsPerBatch);
    // Every transfer must have given its cache back.
    ~HostLookupBatches();
    HostLookupBatches(const HostLookupBatches &) = delete;
    HostLookupBatches &operator=(const HostLookupBatches &) = delete;

    // The lookup cache for a transfer to the host (a host name as the pool counts it), counted as
    // in use until giveBack(). Set it on the transfer with CURLOPT_SHARE while the transfer is not
    // in a multi handle.
    CURLSH *take(const QString &host);
    // The transfer no longer uses the cache: it has left its multi handle and had CURLOPT_SHARE
    // set back to none.
    void giveBack(CURLSH *cache);
    // A transfer that used the cache was redirected to this host, whose lookup the cache now
    // holds: the host's own transfers use the same cache while its batch is kept, unless the host
    // already has one.
    void addRedirectTarget(const QString &host, CURLSH *cache);

    // Caches made and not yet freed: the newest batch, the one before and retired ones still in use.
    int cachesHeld() const { return int(m_batches.size()); }

private:
    struct Batch;
    void beginBatch();
    void free(std::vector<std::unique_ptr<Batch>>::iterator batch);

    const int m_hostsPerBatch;
    // Oldest first; the last is the newest, the one before it the previous, any before that retired.
    std::vector<std::unique_ptr<Batch>> m_batches;
    QHash<QString, Batch *> m_batchOfHost; // the hosts of the newest and the previous batch
};
