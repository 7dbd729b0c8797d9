#pragma once

#include "platform/HostLookupBatches.h"
#include "platform/HttpClient.h"
#include "platform/HttpSettings.h"

#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class HttpTransfer;

// Several GET requests under way at once, all driven by the one thread that owns the pool.
//
// Each request is made with the same settings, and fails for the same reasons within the same
// limits, as HttpClient::get with those settings would: its read time-out runs from its own last
// byte, its overall limit from its own start. The pool adds two limits of its own: at most
// maxTransfers requests at once, and at most one at a time to any host name, so that no server
// sees more than one request from the pool at once.
//
// Threads: make, use and destroy the pool on one thread.
class HttpFetchPool
{
public:
    // How one request ended: a response, or the error HttpClient::get would have thrown.
    struct Result
    {
        qint64 tag = 0; // the caller's tag, given to start()
        std::optional<HttpResponse> response;
        std::optional<HttpError> error;
    };

    HttpFetchPool(const HttpSettings &settings, int maxTransfers);
    // Drops every request still under way.
    ~HttpFetchPool();
    HttpFetchPool(const HttpFetchPool &) = delete;
    HttpFetchPool &operator=(const HttpFetchPool &) = delete;

    // Once this flag is set every request under way ends, failing with HttpError::Kind::Cancelled.
    // The flag is the caller's, may be set from any thread and must outlive the pool.
    void setCancelFlag(const std::atomic<bool> *flag);

    int maxTransfers() const { return m_maxTransfers; }
    // Requests started and not yet reported by wait().
    int running() const { return m_running; }
    // The host name the pool counts an address under (empty for an address without one).
    static QString hostOf(const QString &url);
    // Whether start() takes an address on this host (as hostOf() gives it) now: fewer than
    // maxTransfers requests are under way and none of them to the host.
    bool canStart(const QString &host) const;
    // Starts a GET of the address, whose host is given as hostOf() gives it; only when canStart()
    // says so. Its end is reported by a later wait() under the tag. An address that cannot be
    // parsed ends at once, as a failure. `settings`, when given, serve this request in place of the
    // pool's own (a file with limits of its own); the pool's cancel flag applies all the same.
    void start(qint64 tag, const QString &url, const QString &host, const HttpSettings *settings = nullptr);

    // Drives the requests under way until at least one has ended or timeoutMs has passed, and
    // returns those that ended, in the order they ended. When the cancel flag is seen set, every
    // request under way is ended and reported as cancelled.
    QList<Result> wait(int timeoutMs);

private:
    struct Slot;
    Slot &freeSlot();
    void release(Slot &slot);
    QList<Result> cancelAll();

    HttpSettings m_settings;
    const int m_maxTransfers;
    const std::atomic<bool> *m_cancelFlag = nullptr;
    void *m_multi = nullptr; // libcurl's multi handle
    HostLookupBatches m_lookups; // by host name, in place of the multi handle's single cache
    std::vector<std::unique_ptr<Slot>> m_slots;
    QHash<QString, int> m_busyHosts; // host name -> requests under way to it
    QList<Result> m_endedAtStart; // requests that failed before they could start
    int m_running = 0;
};
