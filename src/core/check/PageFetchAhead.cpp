#include "core/check/PageFetchAhead.h"

#include <algorithm>

namespace {

// How far past the site handed back next the fetches may run, per transfer. Far enough that a
// row of sites on one slow host does not idle the other transfers; near enough that an Abort
// wastes few fetches.
constexpr int LookAheadPerTransfer = 16;

// The longest a wait sleeps before it looks at the cancel flag again.
constexpr int WaitSliceMs = 100;

} // namespace

PageFetchAhead::PageFetchAhead(
    QList<PageCheck> sites, const HttpSettings &settings, int transfersAtOnce, const std::atomic<bool> *cancelFlag) :
    m_sites(std::move(sites)),
    m_states(size_t(m_sites.size()), State::Waiting),
    m_outcomes(size_t(m_sites.size())),
    m_hosts(size_t(m_sites.size())),
    m_onFallback(size_t(m_sites.size()), 0),
    m_pool(settings, transfersAtOnce),
    m_cancelFlag(cancelFlag),
    m_lookAhead(m_pool.maxTransfers() == 1 ? 1 : m_pool.maxTransfers() * LookAheadPerTransfer)
{
    m_pool.setCancelFlag(cancelFlag);
}

const PageCheck *PageFetchAhead::upcoming() const
{
    return m_next < m_sites.size() ? &m_sites.at(m_next) : nullptr;
}

// Fills the free transfers with the earliest sites not yet fetched whose host has nothing under
// way, the next site first. Nothing new starts once the cancel flag is set.
void PageFetchAhead::startFetches()
{
    const qsizetype end = std::min(m_sites.size(), m_next + m_lookAhead);
    for (qsizetype i = m_next; i < end && m_pool.running() < m_pool.maxTransfers(); ++i) {
        if (m_cancelFlag && m_cancelFlag->load())
            return;
        if (m_states[size_t(i)] != State::Waiting)
            continue;
        QString &host = m_hosts[size_t(i)];
        if (host.isNull())
            host = HttpFetchPool::hostOf(currentUrl(i));
        if (!m_pool.canStart(host))
            continue;
        m_states[size_t(i)] = State::Fetching;
        m_pool.start(i, currentUrl(i), host);
    }
}

const QString &PageFetchAhead::currentUrl(qsizetype site) const
{
    const PageCheck &check = m_sites.at(site);
    return m_onFallback[size_t(site)] ? check.fallbackUrl : check.url;
}

// Only a host that is not there at all is worth the second address: one that answers, however
// badly (an error status, a time-out, a broken answer), has given the site's result.
bool PageFetchAhead::worthTheFallback(const HttpFetchPool::Result &result)
{
    if (!result.error)
        return false;
    const HttpError::Kind kind = result.error->kind();
    return kind == HttpError::Kind::NameNotResolved || kind == HttpError::Kind::CannotConnect;
}

void PageFetchAhead::receive(QList<HttpFetchPool::Result> results)
{
    for (HttpFetchPool::Result &result : results) {
        const auto index = size_t(result.tag);
        if (result.error && result.error->kind() == HttpError::Kind::Cancelled) {
            m_states[index] = State::Cancelled;
            continue;
        }
        const PageCheck &site = m_sites.at(result.tag);
        if (!m_onFallback[index] && !site.fallbackUrl.isEmpty() && worthTheFallback(result)) {
            // Fetched again from the fallback, on its own host's turn, before the site is judged.
            m_onFallback[index] = 1;
            m_hosts[index] = QString();
            m_states[index] = State::Waiting;
            continue;
        }
        // Every other failure of the fetch is the site's result, not an error of the run.
        m_outcomes[index] = judgePage(site, std::move(result.response));
        if (m_onFallback[index]) {
            m_outcomes[index].fetchedUrl = site.fallbackUrl;
            m_outcomes[index].passedOver = site.url;
        }
        m_states[index] = State::Done;
    }
}

std::optional<PageCheckOutcome> PageFetchAhead::takeNext()
{
    if (m_next >= m_sites.size())
        return std::nullopt;
    for (;;) {
        // Once the flag is up no outcome is handed out, not even one that arrived just before.
        const State state = m_states[size_t(m_next)];
        if (state == State::Cancelled || (m_cancelFlag && m_cancelFlag->load())) {
            ++m_next;
            return std::nullopt;
        }
        if (state == State::Done)
            return m_outcomes[size_t(m_next++)];
        startFetches();
        receive(m_pool.wait(WaitSliceMs));
    }
}

std::optional<PageCheckOutcome> PageFetchAhead::takeReady()
{
    if (m_next >= m_sites.size())
        return std::nullopt;
    // A page under way may have come in meanwhile: a look at the transfers, without waiting,
    // hands back more sites at once. A page not yet asked for is left alone, so that with one
    // transfer at a time nothing is fetched before its turn.
    if (m_states[size_t(m_next)] == State::Fetching && !(m_cancelFlag && m_cancelFlag->load())) {
        receive(m_pool.wait(0));
        startFetches();
    }
    if (m_states[size_t(m_next)] != State::Done)
        return std::nullopt;
    return m_outcomes[size_t(m_next++)];
}
