#include "core/check/PageFetchAhead.h"

#include <QCryptographicHash>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {

// How far past the site handed back next the fetches may run, per transfer. Far enough that a
// row of sites on one slow host does not idle the other transfers; near enough that an Abort
// wastes few fetches.
constexpr int LookAheadPerTransfer = 16;

// The longest a wait sleeps before it looks at the cancel flag again.
constexpr int WaitSliceMs = 100;

// How many different robots.txt files a run remembers for later hosts to share. The files many
// hosts serve alike turn up early; past this, a run of hosts with files of their own does not
// keep a digest of each as well.
constexpr qsizetype MostFilesShared = 1000;

// Pages of the same host share one robots.txt, whichever scheme they came by.
QString robotsHostKey(const QUrl &page)
{
    const QString host = page.host().toLower();
    const int port = page.port();
    if (port < 0 || (port == 80 && page.scheme() == QLatin1String("http"))
        || (port == 443 && page.scheme() == QLatin1String("https")))
        return host;
    return host + QLatin1Char(':') + QString::number(port);
}

} // namespace

PageFetchAhead::PageFetchAhead(
    QList<PageCheck> sites, const HttpSettings &settings, int transfersAtOnce, const std::atomic<bool> *cancelFlag) :
    m_sites(std::move(sites)),
    m_states(size_t(m_sites.size()), State::Waiting),
    m_onFallback(size_t(m_sites.size()), 0),
    m_pool(settings, transfersAtOnce),
    m_robotsSettings([&settings] {
        HttpSettings robots = settings;
        robots.maxBodySize = RobotsFileCap;
        robots.cutBodyAtMaxSize = true;
        return robots;
    }()),
    m_cancelFlag(cancelFlag),
    m_lookAhead(m_pool.maxTransfers() == 1 ? 1 : m_pool.maxTransfers() * LookAheadPerTransfer),
    m_outcomes(size_t(std::min<qsizetype>(m_lookAhead, m_sites.size()))),
    m_hosts(m_outcomes.size())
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
    startRobotsFetches();
    const qsizetype end = std::min(m_sites.size(), m_next + m_lookAhead);
    for (qsizetype i = m_next; i < end && m_pool.running() < m_pool.maxTransfers(); ++i) {
        if (m_cancelFlag && m_cancelFlag->load())
            return;
        if (m_states[size_t(i)] != State::Waiting)
            continue;
        QString &host = hostOf(i);
        if (host.isNull())
            host = HttpFetchPool::hostOf(currentUrl(i));
        if (!m_pool.canStart(host))
            continue;
        m_states[size_t(i)] = State::Fetching;
        m_pool.start(i, currentUrl(i), host);
    }
}

// A robots.txt holds up every site of its host that waits for it: it goes before any new page.
void PageFetchAhead::startRobotsFetches()
{
    for (auto queued = m_robotsQueue.begin(); queued != m_robotsQueue.end();) {
        if (m_pool.running() >= m_pool.maxTransfers() || (m_cancelFlag && m_cancelFlag->load()))
            return;
        HostRobots &robots = m_pendingRobots[*queued];
        if (!m_pool.canStart(robots.poolHost)) {
            ++queued;
            continue;
        }
        robots.state = HostRobots::State::Fetching;
        m_pool.start(-1 - *queued, robots.url, robots.poolHost, &m_robotsSettings);
        queued = m_robotsQueue.erase(queued);
    }
}

void PageFetchAhead::judgeRobots(qsizetype site)
{
    PageCheckOutcome &outcome = outcomeOf(site);
    if (!outcome.pendingFacts) {
        m_states[size_t(site)] = State::Done;
        return;
    }
    const QUrl page(outcome.pendingFacts->pageUrl);
    const QString key = robotsHostKey(page);
    const auto known = m_knownRobots.constFind(key);
    if (known != m_knownRobots.constEnd()) {
        completeQuality(outcome, *m_sites.at(site).target, *known);
        m_states[size_t(site)] = State::Done;
        return;
    }
    auto pending = m_robotsByHost.constFind(key);
    if (pending == m_robotsByHost.constEnd()) {
        HostRobots robots;
        robots.key = key;
        QUrl file = page.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
        file.setPath(QStringLiteral("/robots.txt"));
        robots.url = file.toString(QUrl::FullyEncoded);
        robots.poolHost = HttpFetchPool::hostOf(robots.url);
        const qsizetype id = m_nextRobotsId++;
        m_pendingRobots.insert(id, std::move(robots));
        pending = m_robotsByHost.insert(key, id);
        m_robotsQueue << id;
    }
    m_pendingRobots[*pending].waiting << site;
    m_states[size_t(site)] = State::AwaitingRobots;
}

// As RFC 9309 says: a file is read, a 4xx answer means there are no rules, and a server error or
// no answer at all keeps crawlers off the whole host.
void PageFetchAhead::receiveRobots(qsizetype id, HttpFetchPool::Result &result)
{
    HostRobots &robots = m_pendingRobots[id];
    if (result.error && result.error->kind() == HttpError::Kind::Cancelled) {
        for (const qsizetype site : std::as_const(robots.waiting))
            m_states[size_t(site)] = State::Cancelled;
        robots.waiting.clear();
        robots.state = HostRobots::State::Queued;
        return;
    }
    RobotsRules rules;
    if (result.response) {
        rules = rulesOf(result.response->body);
    } else {
        const int status = result.error->status();
        if (status >= 400 && status < 500)
            rules = RobotsRules::unavailable();
        else
            rules = RobotsRules::unreachable(result.error->message());
    }
    for (const qsizetype site : std::as_const(robots.waiting)) {
        completeQuality(outcomeOf(site), *m_sites.at(site).target, rules);
        m_states[size_t(site)] = State::Done;
    }
    // A run keeps every host's rules, but not what fetched them.
    m_robotsByHost.remove(robots.key);
    m_knownRobots.insert(robots.key, std::move(rules));
    m_pendingRobots.remove(id);
}

RobotsRules PageFetchAhead::rulesOf(const QByteArray &body)
{
    const QByteArray digest = QCryptographicHash::hash(body, QCryptographicHash::Sha256);
    const auto same = m_rulesByFile.constFind(digest);
    if (same != m_rulesByFile.constEnd())
        return *same;
    const RobotsRules rules = RobotsRules::parse(body);
    if (m_rulesByFile.size() < MostFilesShared)
        m_rulesByFile.insert(digest, rules);
    return rules;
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
        if (result.tag < 0) {
            receiveRobots(-1 - result.tag, result);
            continue;
        }
        const auto index = size_t(result.tag);
        if (result.error && result.error->kind() == HttpError::Kind::Cancelled) {
            m_states[index] = State::Cancelled;
            continue;
        }
        const PageCheck &site = m_sites.at(result.tag);
        if (!m_onFallback[index] && !site.fallbackUrl.isEmpty() && worthTheFallback(result)) {
            // Fetched again from the fallback, on its own host's turn, before the site is judged.
            m_onFallback[index] = 1;
            hostOf(result.tag) = QString();
            m_states[index] = State::Waiting;
            continue;
        }
        // Every other failure of the fetch is the site's result, not an error of the run.
        PageCheckOutcome &outcome = outcomeOf(result.tag);
        outcome = result.error ? judgePage(site, std::nullopt, result.error->message(), result.error->status())
                               : judgePage(site, std::move(result.response));
        if (m_onFallback[index]) {
            outcome.fetchedUrl = site.fallbackUrl;
            outcome.passedOver = site.url;
        }
        judgeRobots(result.tag);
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
            takeOutcome();
            return std::nullopt;
        }
        if (state == State::Done)
            return takeOutcome();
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
    const State state = m_states[size_t(m_next)];
    if ((state == State::Fetching || state == State::AwaitingRobots) && !(m_cancelFlag && m_cancelFlag->load())) {
        receive(m_pool.wait(0));
        startFetches();
    }
    if (m_states[size_t(m_next)] != State::Done)
        return std::nullopt;
    return takeOutcome();
}

PageCheckOutcome PageFetchAhead::takeOutcome()
{
    PageCheckOutcome outcome = std::exchange(outcomeOf(m_next), PageCheckOutcome());
    hostOf(m_next) = QString();
    ++m_next;
    return outcome;
}
