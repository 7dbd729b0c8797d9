/*
 * Runs several libcurl transfers under one multi handle and reuses each Slot's HttpTransfer once
 * its request has ended. start() takes a free slot or makes one, prepares it, attaches a per-host
 * lookup cache taken from m_lookups and adds it to the multi handle. wait() drives the multi
 * handle, matches each finished message to its busy slot, releases the slot and turns the
 * transfer's end into a Result. m_running and m_busyHosts go up only in start() and down only in
 * release(), and canStart() reads both. Requests whose address fails in prepare never join the
 * multi handle; they wait in m_endedAtStart for the next wait() or cancelAll().
 */
#include "platform/HttpFetchPool.h"

#include "platform/CurlGlobal.h"
#include "platform/HttpTransfer.h"

#include <QElapsedTimer>
#include <QUrl>

#include <algorithm>
#include <utility>

// One request's place in the pool. Its transfer is kept for the next request once it is free.
struct HttpFetchPool::Slot
{
    std::unique_ptr<HttpTransfer> transfer;
    qint64 tag = 0;
    QString host;
    CURLSH *lookups = nullptr; // the lookup cache the transfer uses while busy
    bool busy = false;
};

namespace {

// How often a wait looks at the cancel flag while nothing happens on the wire.
constexpr int CancelLookMs = 100;

} // namespace

HttpFetchPool::HttpFetchPool(const HttpSettings &settings, int maxTransfers) :
    m_settings(settings),
    m_maxTransfers(std::max(1, maxTransfers))
{
    ensureCurlInitialised();
    m_multi = curl_multi_init();
    if (!m_multi)
        throw PlatformError(QStringLiteral("The HTTP library could not make a transfer pool."));
}

HttpFetchPool::~HttpFetchPool()
{
    // Busy handles leave the multi handle before m_slots.clear() destroys their transfers, so the
    // multi handle is not cleaned up while it still holds a destroyed easy handle.
    for (const std::unique_ptr<Slot> &slot : m_slots) {
        if (slot->busy)
            curl_multi_remove_handle(m_multi, slot->transfer->handle());
    }
    m_slots.clear();
    curl_multi_cleanup(m_multi);
}

void HttpFetchPool::setCancelFlag(const std::atomic<bool> *flag)
{
    m_cancelFlag = flag;
    // Existing transfers are given the flag here; transfers made later receive it in freeSlot().
    for (const std::unique_ptr<Slot> &slot : m_slots)
        slot->transfer->setCancelFlag(flag);
}

QString HttpFetchPool::hostOf(const QString &url)
{
    return QUrl(url, QUrl::TolerantMode).host().toLower();
}

bool HttpFetchPool::canStart(const QString &host) const
{
    return m_running < m_maxTransfers && !m_busyHosts.contains(host);
}

HttpFetchPool::Slot &HttpFetchPool::freeSlot()
{
    // A new slot is made only when every existing slot is busy, so the number of slots grows to
    // the largest number of requests that have run at once.
    for (const std::unique_ptr<Slot> &slot : m_slots) {
        if (!slot->busy)
            return *slot;
    }
    auto slot = std::make_unique<Slot>();
    slot->transfer = std::make_unique<HttpTransfer>(m_settings);
    slot->transfer->setCancelFlag(m_cancelFlag);
    m_slots.push_back(std::move(slot));
    return *m_slots.back();
}

void HttpFetchPool::start(qint64 tag, const QString &url, const QString &host, const HttpSettings *settings)
{
    Slot &slot = freeSlot();
    try {
        const HttpSettings &wanted = settings ? *settings : m_settings;
        // apply() runs only when the settings differ, so two requests in a row with the pool's own
        // settings reuse the handle's options unchanged.
        if (!(slot.transfer->settings() == wanted))
            slot.transfer->apply(wanted);
        slot.transfer->prepare(url);
    } catch (const HttpError &error) {
        // The slot is not marked busy and no counts change, so the slot stays free for the next
        // start(), and the failure surfaces in the next wait().
        m_endedAtStart.append(Result{tag, std::nullopt, error});
        return;
    }
    // If attaching the cache or adding the handle fails, the share option is cleared and the cache
    // is given back before the throw, which leaves the slot free and the counts untouched.
    CURLSH *lookups = m_lookups.take(host);
    if (curl_easy_setopt(slot.transfer->handle(), CURLOPT_SHARE, lookups) != CURLE_OK
        || curl_multi_add_handle(m_multi, slot.transfer->handle()) != CURLM_OK) {
        curl_easy_setopt(slot.transfer->handle(), CURLOPT_SHARE, static_cast<CURLSH *>(nullptr));
        m_lookups.giveBack(lookups);
        throw PlatformError(QStringLiteral("The HTTP library could not start a transfer."));
    }
    slot.lookups = lookups;
    slot.busy = true;
    slot.tag = tag;
    slot.host = host;
    // canStart() refuses this host for as long as its entry exists.
    ++m_busyHosts[slot.host];
    ++m_running;
}

void HttpFetchPool::release(Slot &slot)
{
    curl_multi_remove_handle(m_multi, slot.transfer->handle());
    // The transfer lets go of its lookup cache, so that a retired batch is freed as soon as its
    // last transfer ends.
    curl_easy_setopt(slot.transfer->handle(), CURLOPT_SHARE, static_cast<CURLSH *>(nullptr));
    m_lookups.giveBack(std::exchange(slot.lookups, nullptr));
    slot.busy = false;
    // The entry is removed when it reaches zero, so that contains() in canStart() becomes false
    // again.
    if (--m_busyHosts[slot.host] <= 0)
        m_busyHosts.remove(slot.host);
    --m_running;
}

QList<HttpFetchPool::Result> HttpFetchPool::cancelAll()
{
    // Requests that failed at start are returned together with the cancelled ones, so none of them
    // goes unreported.
    QList<Result> ended = std::exchange(m_endedAtStart, {});
    for (const std::unique_ptr<Slot> &slot : m_slots) {
        if (!slot->busy)
            continue;
        release(*slot);
        ended.append(Result{slot->tag, std::nullopt,
            HttpError(HttpError::Kind::Cancelled, QStringLiteral("Cancelled before the answer came"))});
    }
    return ended;
}

QList<HttpFetchPool::Result> HttpFetchPool::wait(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // The flag is checked on every pass before the transfers are driven, so a cancel is
        // noticed within one poll interval.
        if (m_cancelFlag && m_cancelFlag->load())
            return cancelAll();
        QList<Result> ended = std::exchange(m_endedAtStart, {});
        int stillRunning = 0;
        // Transfer callbacks run inside this call; stillRunning is ignored, and m_running alone
        // decides whether anything is still under way.
        if (curl_multi_perform(m_multi, &stillRunning) != CURLM_OK)
            throw PlatformError(QStringLiteral("The HTTP library failed while driving its transfers."));
        int queued = 0;
        while (CURLMsg *message = curl_multi_info_read(m_multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            // A finished message is matched to a busy slot by its easy handle; a message for a
            // handle that no busy slot holds is skipped.
            const auto found = std::find_if(m_slots.begin(), m_slots.end(), [&](const std::unique_ptr<Slot> &slot) {
                return slot->busy && slot->transfer->handle() == message->easy_handle;
            });
            if (found == m_slots.end())
                continue;
            Slot &slot = **found;
            const CURLcode code = message->data.result;
            Result result{slot.tag, std::nullopt, std::nullopt};
            // The cache pointer is read here because release() sets slot.lookups to null.
            CURLSH *lookups = slot.lookups;
            // The handle leaves the pool before its end is read, so that the message read above
            // (which belongs to it) is not touched again.
            release(slot);
            try {
                result.response = slot.transfer->finish(code);
                // A redirect's target is often asked for next (its robots.txt, say): it keeps the
                // lookup made on the way.
                const QString finalHost = hostOf(result.response->url);
                if (finalHost != slot.host)
                    m_lookups.addRedirectTarget(finalHost, lookups);
            } catch (const HttpError &error) {
                result.error = error;
            }
            ended.append(std::move(result));
        }
        // Returns at once when something has ended, or when nothing is running, e.g. when the only
        // results are start failures.
        if (!ended.isEmpty() || m_running == 0)
            return ended;
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return ended;
        // Each poll lasts at most CancelLookMs: with 350 ms left it waits 100 ms, then loops back
        // to check the cancel flag.
        curl_multi_poll(m_multi, nullptr, 0, int(std::min<qint64>(left, CancelLookMs)), nullptr);
    }
}
