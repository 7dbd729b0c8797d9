#pragma once

#include "core/check/PageCheck.h"
#include "platform/HttpFetchPool.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <atomic>
#include <optional>
#include <vector>

// The partner pages of one check run, fetched ahead of the walk that hands their results back.
//
// The run's sites are known when it starts; their outcomes are taken strictly in that order, one
// after another. Meanwhile the pages of the sites that come next are fetched, several at once
// (at most one per host name), each decoded and matched as soon as it arrives. With one transfer
// at a time nothing is fetched ahead: a page is asked for only when its outcome is wanted, exactly
// as a run without this class would.
//
// A site with a fallback address whose first address does not resolve or cannot be reached is
// fetched again from its fallback, under the same limits (at most one transfer per host name);
// the fallback's answer is its outcome.
//
// A site whose link is judged needs the robots.txt of the host that gave its page: each host's is
// fetched once per run, when the first page from it arrives, under the same limits as a page
// (one transfer per host name, the time-outs) but only its first RobotsFileCap bytes, and kept
// for the host's later pages. The site's outcome waits for it.
//
// Threads: made, used and destroyed on the check run's fetching thread.
class PageFetchAhead
{
public:
    // RFC 9309 asks crawlers to read at least this much of a robots.txt.
    static constexpr qsizetype RobotsFileCap = 500 * 1024;

    PageFetchAhead(
        QList<PageCheck> sites, const HttpSettings &settings, int transfersAtOnce, const std::atomic<bool> *cancelFlag);

    // The site whose outcome comes next; null once every outcome was taken.
    const PageCheck *upcoming() const;

    // The next site's outcome, fetching and waiting for it as needed, while later pages are
    // fetched alongside. Empty when the cancel flag stopped its fetch: that site gets no result.
    std::optional<PageCheckOutcome> takeNext();
    // The next site's outcome when it is already there, or came in at a look at the transfers
    // under way, without waiting; empty otherwise.
    std::optional<PageCheckOutcome> takeReady();

private:
    enum class State : unsigned char { Waiting, Fetching, AwaitingRobots, Done, Cancelled };

    // One host's robots.txt while it is asked for or under way; once read, only its rules are
    // kept (m_knownRobots).
    struct HostRobots
    {
        enum class State { Queued, Fetching };
        State state = State::Queued;
        QString key; // the host, as robotsHostKey() gives it
        QString url; // its robots.txt
        QString poolHost; // the host name the pool counts its fetch under
        QList<qsizetype> waiting; // sites whose outcome waits for the rules
    };

    void startFetches();
    void startRobotsFetches();
    // The outcome of a site just judged waits for its host's rules, or takes them now.
    void judgeRobots(qsizetype site);
    void receiveRobots(qsizetype id, HttpFetchPool::Result &result);
    // The rules of a robots.txt body: those of an earlier host with the same file when there was
    // one (sharing their data), otherwise parsed.
    RobotsRules rulesOf(const QByteArray &body);
    // The address the site is fetched from now: its first, or its fallback once that is tried.
    const QString &currentUrl(qsizetype site) const;
    static bool worthTheFallback(const HttpFetchPool::Result &result);
    // Takes the pages over, so that each is freed as soon as it is judged.
    void receive(QList<HttpFetchPool::Result> results);
    // The outcome of a site under way, and its host name once found: only the sites from the next
    // one to the end of the look-ahead have them, each in a slot of its own.
    PageCheckOutcome &outcomeOf(qsizetype site) { return m_outcomes[size_t(site % m_lookAhead)]; }
    QString &hostOf(qsizetype site) { return m_hosts[size_t(site % m_lookAhead)]; }
    // Hands the next site's outcome back and frees its slot for the site a look-ahead later.
    PageCheckOutcome takeOutcome();

    const QList<PageCheck> m_sites;
    std::vector<State> m_states;
    std::vector<char> m_onFallback; // the site's first address failed: its fallback is fetched
    HttpFetchPool m_pool;
    HttpSettings m_robotsSettings;
    // A run keeps every host's rules to its end, so that no host's robots.txt is fetched twice:
    // for a hundred thousand hosts, that is all it keeps of them.
    QHash<QString, RobotsRules> m_knownRobots; // by host key
    QHash<QString, qsizetype> m_robotsByHost; // those not yet read: host key to id
    QHash<qsizetype, HostRobots> m_pendingRobots; // by id; fetched under the tag -1 - id
    qsizetype m_nextRobotsId = 0;
    QList<qsizetype> m_robotsQueue; // ids not yet started, oldest first
    // The rules of each different robots.txt read, by the file's digest: many hosts serve the same
    // file, whose rules they share.
    QHash<QByteArray, RobotsRules> m_rulesByFile;
    const std::atomic<bool> *m_cancelFlag;
    const int m_lookAhead; // how far past the next site fetches may start
    // Nothing is fetched beyond the look-ahead, so a run of any length holds only that many
    // outcomes and host names, by site % m_lookAhead.
    std::vector<PageCheckOutcome> m_outcomes;
    std::vector<QString> m_hosts; // the site's host name, found when the site is first looked at
    qsizetype m_next = 0; // the site whose outcome comes next
};
