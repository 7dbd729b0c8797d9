/*
 * Checks that a check run over a register stores the right link-quality verdict for each site,
 * with real HTTP fetches against local TestHttpServer instances. Each test builds a Register,
 * which is register files in a temporary folder opened as a Table with a LinkHistory over it. It
 * points site rows at server routes and runs CheckRun to its end. It then compares the CheckedSite
 * values emitted through siteStored with the entries read back from the history, and uses the
 * servers' request counts to check how often robots.txt was asked for.
 */
#include "core/check/CheckRun.h"
#include "core/check/LinkHistory.h"
#include "core/register/SiteSchema.h"
#include "harness/TestMain.h"
#include "platform/Clock.h"
#include "platform/Table.h"
#include "support/RegisterFiles.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The link's quality through a whole check run: partner pages, their headers and their hosts'
// robots.txt served by the test's own servers, the run on the register, and what it stores in the
// history. The fine points of reading a page and a robots.txt are tested where they are made;
// here every kind of verdict comes through the network and the store.

namespace {

using Headers = HttpHeaderList;

const QString Preferred = QStringLiteral("<a href=\"http://www.mysite.com/\">My Site</a>");

// A register in a temporary folder, opened through its table, with the history beside it.
class Register
{
public:
    // The files are written before the table opens them, and the history is built last, over the
    // opened table. Members are destroyed in reverse order, so the history and table go before the
    // temporary folder they use is removed.
    explicit Register(const QList<SiteRow> &rows)
    {
        RegisterFiles::write(m_dir.path(), rows);
        m_table.reset(SiteSchema::makeTable(nullptr));
        m_table->setDatabaseFile(QDir(m_dir.path()).filePath(SiteSchema::FileName));
        m_table->connectDatabase();
        m_table->open();
        m_history = std::make_unique<LinkHistory>(*m_table);
    }

    Table &table() { return *m_table; }
    LinkHistory &history() { return *m_history; }
    // The tests read at(0) and at(1) as the rows named first and second, which is why names such
    // as "a no target" and "b gone" are chosen.
    QList<qint64> rowIds() const
    {
        QList<qint64> ids;
        m_table->fieldValues(SiteSchema::Name, &ids);
        return ids;
    }
    QList<SiteRow> rows() const { return RegisterFiles::read(m_dir.path()); }

    // Runs every site, in name order, to the end.
    QList<CheckedSite> run(int transfersAtOnce = 4)
    {
        CheckRunOptions options;
        options.transfersAtOnce = transfersAtOnce;
        // The run gets the table, every row id, and the count of transfers allowed at once.
        CheckRun run(*m_table, rowIds(), options);
        QList<CheckedSite> stored;
        bool ended = false;
        // Both handlers are connected before start(), so no emission is missed; they capture the
        // locals by reference, and run is their context object.
        QObject::connect(&run, &CheckRun::siteStored, &run, [&](const CheckedSite &site) { stored << site; });
        QObject::connect(&run, &CheckRun::finished, &run, [&](const CheckRunEnd &end) {
            ended = true;
            if (end.failed)
                qWarning("run failed: %s", qPrintable(end.failure));
        });
        run.start();
        // qWaitFor spins the event loop until finished sets ended or 30 seconds pass; on timeout
        // it only warns and returns what was stored so far, so the tests fail on their counts
        // instead of hanging.
        if (!QTest::qWaitFor([&] { return ended; }, 30000))
            qWarning("the run did not end");
        return stored;
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Table> m_table;
    std::unique_ptr<LinkHistory> m_history;
};

// Short check defaults to "mysite.com" and long check to Preferred; added is a fixed date.
SiteRow site(const QString &name, const QString &url, const QString &shortCheck = QStringLiteral("mysite.com"),
    const QString &longCheck = Preferred)
{
    SiteRow row;
    row.name = name;
    row.url = url;
    row.shortCheck = shortCheck;
    row.longCheck = longCheck;
    row.added = QDate(2026, 1, 1);
    return row;
}

} // namespace

class TestLinkQualityRun : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void verdictThroughTheRun_data();
    void verdictThroughTheRun();
    void robotsTxtOncePerHost();
    void runLongerThanItsLookAhead_data();
    void runLongerThanItsLookAhead();
    void redirectJudgedOnTheFinalHost();
    void notJudged();
    void historyOverThreeRuns();
};

// Runs after each test function; a null QDateTime clears the fixed time that historyOverThreeRuns
// sets, so it does not leak into later tests.
void TestLinkQualityRun::cleanup()
{
    Clock::setNowForTesting(QDateTime());
}

void TestLinkQualityRun::verdictThroughTheRun_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<int>("robotsStatus"); // 0: no route at all (404)
    QTest::addColumn<QByteArray>("robots");
    QTest::addColumn<int>("standing");
    QTest::addColumn<QString>("faults");

    // The href has no www, yet the row expects Counts with no faults.
    const QByteArray link = "<p>Partners: <a href=\"http://mysite.com/\">My Site</a></p>";
    const int counts = int(LinkStanding::Counts);
    const int doesNotCount = int(LinkStanding::DoesNotCount);
    const Headers none;

    QTest::newRow("followed link, no robots.txt") << link << none << 0 << QByteArray() << counts << QString();
    QTest::newRow("nofollow") << QByteArray("<a rel='nofollow' href='http://www.mysite.com/'>My Site</a>") << none
                              << 0 << QByteArray() << doesNotCount << QStringLiteral("nofollow");
    // Upper-case tags, a scheme-relative href and padded rel values still give both faults,
    // reported lower case and comma-joined as "sponsored,ugc".
    QTest::newRow("sponsored and ugc, odd case")
        << QByteArray("<A HREF=\"//MySite.com/\" REL=\" Sponsored  UGC \">My Site</A>") << none << 0 << QByteArray()
        << doesNotCount << QStringLiteral("sponsored,ugc");
    QTest::newRow("X-Robots-Tag noindex") << link << Headers{{"X-Robots-Tag", "noindex"}} << 0 << QByteArray()
                                          << doesNotCount << QStringLiteral("noindex");
    QTest::newRow("canonical elsewhere by header")
        << link << Headers{{"Link", "<http://elsewhere.example/page>; rel=\"canonical\""}} << 0 << QByteArray()
        << doesNotCount << QStringLiteral("canonical");
    QTest::newRow("robots.txt allows") << link << none << 200 << QByteArray("User-agent: *\nDisallow: /private/\n")
                                       << counts << QString();
    // "/links" is a prefix of "/links.htm", so the page is disallowed.
    QTest::newRow("robots.txt disallows") << link << none << 200 << QByteArray("User-agent: *\nDisallow: /links\n")
                                          << doesNotCount << QStringLiteral("robots-txt");
    QTest::newRow("robots.txt wildcard and end")
        << link << none << 200 << QByteArray("User-agent: Googlebot\nDisallow: /*.htm$\n") << doesNotCount
        << QStringLiteral("robots-txt");
    // A 404 robots.txt counts as no rules, so the link counts; a 503 blocks it with the robots-txt
    // fault.
    QTest::newRow("robots.txt missing") << link << none << 404 << QByteArray("not here") << counts << QString();
    QTest::newRow("robots.txt failing") << link << none << 503 << QByteArray("busy") << doesNotCount
                                        << QStringLiteral("robots-txt");
    // The rule past the first 500 KiB is not read; the one before it is.
    QTest::newRow("robots.txt over the cap, rule beyond it")
        << link << none << 200
        << (QByteArray("User-agent: *\n") + QByteArray(600 * 1024, '#') + "\nDisallow: /\n") << counts << QString();
    // Here "Disallow: /" sits in the first bytes, and the 600 KiB of '#' that follow form one
    // comment line past the cap.
    QTest::newRow("robots.txt over the cap, rule within it")
        << link << none << 200 << (QByteArray("User-agent: *\nDisallow: /\n#") + QByteArray(600 * 1024, '#'))
        << doesNotCount << QStringLiteral("robots-txt");
    QTest::newRow("mention without a link") << QByteArray("<p>Visit mysite.com, a fine site</p>") << none << 0
                                            << QByteArray() << doesNotCount << QStringLiteral("text-only");
    // Links inside a comment and inside script text are not taken as links, so only the bare
    // "mysite.com" text is found and the verdict is text-only.
    QTest::newRow("link only inside a comment and a script")
        << QByteArray("<!-- <a href=\"http://mysite.com/\">My Site</a> --><script>var a = '<a "
                      "href=\"http://mysite.com/\">x</a>';</script><p>mysite.com</p>")
        << none << 0 << QByteArray() << doesNotCount << QStringLiteral("text-only");
}

// One site per row, on a server of its own, so that each has its own robots.txt.
void TestLinkQualityRun::verdictThroughTheRun()
{
    QFETCH(QByteArray, page);
    QFETCH(Headers, headers);
    QFETCH(int, robotsStatus);
    QFETCH(QByteArray, robots);
    QFETCH(int, standing);
    QFETCH(QString, faults);

    // A fresh server per data row, so its robots.txt count starts at zero.
    TestHttpServer server;
    server.setRoute(QStringLiteral("/links.htm"), 200, page, "text/html", headers);
    if (robotsStatus != 0)
        server.setRoute(QStringLiteral("/robots.txt"), robotsStatus, robots, "text/plain");
    // The URL is given without a scheme or www; the expected finalUrl at the end has both, so the
    // run is expected to add them before fetching.
    Register store({site(QStringLiteral("partner"), server.hostAndPort() + QStringLiteral("/links.htm"))});
    const QList<CheckedSite> stored = store.run();

    QCOMPARE(stored.size(), 1);
    const std::optional<LinkCheckEntry> entry = store.history().latestEntry(store.rowIds().at(0));
    QVERIFY(entry);
    QCOMPARE(faultCodes(entry->quality.faults), faults);
    QCOMPARE(int(entry->quality.standing), standing);
    // The emitted CheckedSite and the stored history entry must carry the same quality.
    QCOMPARE(stored.at(0).quality, entry->quality);
    QCOMPARE(entry->httpStatus, 200);
    QCOMPARE(entry->finalUrl, QStringLiteral("http://www.%1/links.htm").arg(server.hostAndPort()));
    // Exactly one request even in rows with no robots.txt route, where the server's 404 answer
    // still counts as a request.
    QCOMPARE(server.requestCount(QStringLiteral("/robots.txt")), 1);
}

// Many pages of one host, fetched several at once: its robots.txt is asked for once, and every
// page is judged by it.
void TestLinkQualityRun::robotsTxtOncePerHost()
{
    // Delaying robots.txt by 300 ms keeps it outstanding while the six pages, all allowed at once
    // with 8 transfers, are fetched; a count of one then shows the pages waited on a single fetch.
    TestHttpServer server;
    server.setRoute(QStringLiteral("/robots.txt"), 200, "User-agent: *\nDisallow: /closed/\n", "text/plain");
    server.setDelay(QStringLiteral("/robots.txt"), 300);
    QList<SiteRow> rows;
    for (int i = 0; i < 6; ++i) {
        // Odd i go under /closed/ and even i under /open/; names site0 to site5 make position
        // equal i, which the loop below relies on.
        const QString path = (i % 2 ? QStringLiteral("/closed/p%1.htm") : QStringLiteral("/open/p%1.htm")).arg(i);
        server.setRoute(path, 200, "<a href=\"http://mysite.com/\">My Site</a>");
        rows << site(QStringLiteral("site%1").arg(i), server.hostAndPort() + path);
    }
    Register store(rows);
    const QList<CheckedSite> stored = store.run(8);

    QCOMPARE(stored.size(), 6);
    QCOMPARE(server.requestCount(QStringLiteral("/robots.txt")), 1);
    for (const CheckedSite &checked : stored) {
        const bool closed = checked.position % 2 == 1;
        QCOMPARE(checked.quality.standing, closed ? LinkStanding::DoesNotCount : LinkStanding::Counts);
        QCOMPARE(checked.quality.faults.testFlag(LinkFault::RobotsTxtDisallows), closed);
    }
}

void TestLinkQualityRun::runLongerThanItsLookAhead_data()
{
    QTest::addColumn<int>("transfers");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("two at once") << 2; // fetches at most 32 sites ahead
}

// A run of many more sites than it fetches ahead, their hosts coming back all through it, their
// pages answering out of order: every site keeps its own verdict, in order, by its own host's
// rules, read once per host; a site with other check strings than the one before keeps its own.
void TestLinkQualityRun::runLongerThanItsLookAhead()
{
    QFETCH(int, transfers);
    // Site i uses host h(i % 20), so each host comes back every 20 sites: sites 3, 23, 43, 63 and
    // 83 all share h3.localhost.
    constexpr int Sites = 100;
    constexpr int Hosts = 20;
    TestHttpServer server;
    server.setRoute(QStringLiteral("/robots.txt"), 200, "User-agent: *\nDisallow: /closed/\n", "text/plain");
    // The robots.txt delay keeps each host's rules pending while its pages, and pages of later
    // hosts, are in flight.
    server.setDelay(QStringLiteral("/robots.txt"), 150);
    QList<SiteRow> rows;
    for (int i = 0; i < Sites; ++i) {
        const QString path = (i % 3 == 1 ? QStringLiteral("/closed/p%1.htm") : QStringLiteral("/open/p%1.htm")).arg(i);
        server.setRoute(path, 200, "<p>Thanks to " + Preferred.toUtf8() + "</p>");
        // (i * 37) % 90 scatters the page delays so answers arrive out of order: site 1 waits 37
        // ms, site 2 74 ms, site 3 21 ms (111 - 90).
        server.setDelay(path, (i * 37) % 90);
        // All the hN.localhost names reach the one server on its port, yet the test expects 20
        // robots.txt requests, one per host name.
        const QString url = QStringLiteral("h%1.localhost:%2%3").arg(i % Hosts).arg(server.port()).arg(path);
        // Sites 3, 10, 17 and every seventh after get short check "Thanks" and no long check.
        // Names are zero-padded to three digits so name order matches i, for example site009
        // before site010.
        rows << (i % 7 == 3 ? site(QStringLiteral("site%1").arg(i, 3, 10, QLatin1Char('0')), url,
                                  QStringLiteral("Thanks"), QString())
                            : site(QStringLiteral("site%1").arg(i, 3, 10, QLatin1Char('0')), url));
    }
    Register store(rows);
    const QList<CheckedSite> stored = store.run(transfers);

    QCOMPARE(stored.size(), Sites);
    QCOMPARE(server.requestCount(QStringLiteral("/robots.txt")), Hosts);
    for (int i = 0; i < Sites; ++i) {
        const CheckedSite &checked = stored.at(i);
        QCOMPARE(checked.position, i);
        // With no long check only the short check can be found, hence MinimumFound rather than
        // BothFound.
        QCOMPARE(checked.picture, i % 7 == 3 ? ResultPicture::MinimumFound : ResultPicture::BothFound);
        if (i % 7 == 3) {
            QCOMPARE(checked.quality.standing, LinkStanding::NotJudged);
            QCOMPARE(checked.quality.notJudged, NotJudgedReason::NoTarget);
            continue;
        }
        // Sites 1, 4, 7 and so on are closed; site 10 is also one with no target and takes the
        // NotJudged branch above, so no robots fault is checked for it.
        const bool closed = i % 3 == 1;
        QCOMPARE(checked.quality.standing, closed ? LinkStanding::DoesNotCount : LinkStanding::Counts);
        QCOMPARE(checked.quality.faults, closed ? LinkFaults(LinkFault::RobotsTxtDisallows) : LinkFaults());
        QCOMPARE(checked.quality.target, QStringLiteral("http://www.mysite.com/"));
    }
}

// A page reached through a redirect to another host is judged by that host's robots.txt.
void TestLinkQualityRun::redirectJudgedOnTheFinalHost()
{
    // first serves only a disallow-everything robots.txt and the redirect; final has no robots.txt
    // route, so its request gets the server's 404 and the link counts.
    TestHttpServer first;
    TestHttpServer final;
    first.setRoute(QStringLiteral("/robots.txt"), 200, "User-agent: *\nDisallow: /\n", "text/plain");
    final.setRoute(QStringLiteral("/moved.htm"), 200, "<a href=\"http://mysite.com/\">My Site</a>");
    first.setRedirect(QStringLiteral("/links.htm"), final.url(QStringLiteral("/moved.htm")));
    Register store({site(QStringLiteral("partner"), first.hostAndPort() + QStringLiteral("/links.htm"))});
    const QList<CheckedSite> stored = store.run();

    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).quality.standing, LinkStanding::Counts);
    QCOMPARE(first.requestCount(QStringLiteral("/robots.txt")), 0);
    QCOMPARE(final.requestCount(QStringLiteral("/robots.txt")), 1);
    QCOMPARE(store.history().latestEntry(store.rowIds().at(0))->finalUrl, final.url(QStringLiteral("/moved.htm")));
}

// No address to look for, or no page: not judged, with the reason, and no robots.txt fetched.
void TestLinkQualityRun::notJudged()
{
    TestHttpServer server;
    // The page contains the short check "Jane", but the empty long check leaves no address to
    // judge, giving NoTarget; "/gone.htm" has no route, so its 404 gives FetchFailed.
    server.setRoute(QStringLiteral("/links.htm"), 200, "<p>Thanks to Jane for the recipe.</p>");
    Register store({site(QStringLiteral("a no target"), server.hostAndPort() + QStringLiteral("/links.htm"),
                        QStringLiteral("Jane"), QString()),
        site(QStringLiteral("b gone"), server.hostAndPort() + QStringLiteral("/gone.htm"))});
    const QList<CheckedSite> stored = store.run();

    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.at(0).quality.standing, LinkStanding::NotJudged);
    QCOMPARE(stored.at(0).quality.notJudged, NotJudgedReason::NoTarget);
    QCOMPARE(stored.at(1).quality.standing, LinkStanding::NotJudged);
    QCOMPARE(stored.at(1).quality.notJudged, NotJudgedReason::FetchFailed);
    const std::optional<LinkCheckEntry> gone = store.history().latestEntry(store.rowIds().at(1));
    QCOMPARE(gone->httpStatus, 404);
    QCOMPARE(gone->failure, QStringLiteral("HTTP status 404"));
    QCOMPARE(server.requestCount(QStringLiteral("/robots.txt")), 0);
}

// Three runs with changes in between: one entry per run, what changed, and since when the link is
// missing.
void TestLinkQualityRun::historyOverThreeRuns()
{
    TestHttpServer server;
    const QByteArray linked = "<a href=\"http://mysite.com/\">My Site</a>";
    server.setRoute(QStringLiteral("/links.htm"), 200, linked);
    server.setRoute(QStringLiteral("/steady.htm"), 200, linked);
    Register store({site(QStringLiteral("changing"), server.hostAndPort() + QStringLiteral("/links.htm")),
        site(QStringLiteral("steady"), server.hostAndPort() + QStringLiteral("/steady.htm"))});
    // "changing" sorts before "steady", so these are its row id and the steady site's.
    const qint64 changing = store.rowIds().at(0);
    const qint64 steady = store.rowIds().at(1);

    // The test clock puts each of the three runs a day apart, on 10, 11 and 12 Dec.
    Clock::setNowForTesting(QDateTime(QDate(2026, 12, 10), QTime(9, 0), Qt::UTC));
    store.run();
    Clock::setNowForTesting(QDateTime(QDate(2026, 12, 11), QTime(9, 0), Qt::UTC));
    server.setRoute(QStringLiteral("/links.htm"), 200, "<a rel=nofollow href=\"http://mysite.com/\">My Site</a>");
    store.run();
    Clock::setNowForTesting(QDateTime(QDate(2026, 12, 12), QTime(9, 0), Qt::UTC));
    server.setRoute(QStringLiteral("/links.htm"), 200, "<p>Our partners have moved on.</p>");
    const QList<CheckedSite> third = store.run();

    // Entries come newest first: at(0) is the third run (nothing found, checked on 12 Dec) and
    // at(2) the first (Counts), so run ids fall down the list.
    const QList<LinkCheckEntry> entries = store.history().entries(changing);
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries.at(0).picture, ResultPicture::NeitherFound);
    QCOMPARE(entries.at(1).quality.faults, LinkFaults(LinkFault::Nofollow));
    QCOMPARE(entries.at(2).quality.standing, LinkStanding::Counts);
    QCOMPARE(entries.at(0).checkedAt, QDateTime(QDate(2026, 12, 12), QTime(9, 0), Qt::UTC));
    QVERIFY(entries.at(0).runId > entries.at(1).runId);
    QVERIFY(entries.at(1).runId > entries.at(2).runId);
    QCOMPARE(store.history().lastRunId(), entries.at(0).runId);
    // The first run changed the pictures from "not checked"; then the standing changed, then the
    // picture; the steady site changed only at its first check.
    QCOMPARE(entries.at(0).changed, true);
    QCOMPARE(entries.at(1).changed, true);
    QCOMPARE(entries.at(2).changed, true);
    // The steady site has an entry for each of the three runs, but only its first is marked
    // changed.
    QCOMPARE(store.history().latestEntry(steady)->changed, false);
    QCOMPARE(store.history().entries(steady).size(), 3);
    QCOMPARE(third.at(1).changed, false);

    // Seen from 14 Dec, the link was last found on 11 Dec, in the nofollow run, which gives "3
    // days ago", and the third run on 12 Dec starts the missing stretch; the steady site has been
    // found since its first check on 10 Dec.
    QCOMPARE(describeSince(linkSince(entries), QDate(2026, 12, 14)),
        QStringLiteral("Found 3 days ago; missing since 12 Dec 2026"));
    QCOMPARE(describeSince(linkSince(store.history().entries(steady)), QDate(2026, 12, 14)),
        QStringLiteral("Found since 10 Dec 2026"));
}

PELLWICK_TEST_GUILESS_MAIN(TestLinkQualityRun)
#include "tst_linkqualityrun.moc"
