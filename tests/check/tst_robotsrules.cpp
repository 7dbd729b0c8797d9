/*
 * Tests RobotsRules, which turns a robots.txt body into rules and answers, for a path, whether a
 * crawler may fetch it and which rule decided a refusal. The data-driven verdict case parses each
 * row's body with RobotsRules::parse and compares verdictFor's allowed flag and rule text with the
 * row. Rows cover pattern matching with "*" and "$", the longest-match rule, how User-agent groups
 * are built and chosen, the file's spelling, percent-encoding and bodies cut short. Two other
 * cases cover the unavailable and unreachable factories, whose verdicts do not depend on any file.
 * The last case checks that many-wildcard patterns are matched in reasonable time.
 */
#include "core/check/RobotsRules.h"
#include "harness/TestMain.h"

#include <QTest>

// The rules of robots.txt files, read as a search engine's crawler reads them, for the pages a
// partner's link may stand on.
class RobotsRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void verdict_data();
    void verdict();
    void unavailableAllowsEverything();
    void unreachableDisallowsEverything();
    void longPatternsStayQuick();
};

void RobotsRulesTest::verdict_data()
{
    // The body is raw bytes so that rows can feed a byte order mark, bare CR line ends and a UTF-8
    // sequence cut in half; the path is a QString so that rows can pass characters that are not
    // percent-encoded.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("rule"); // the verdict's rule when disallowed

    const QByteArray links = "User-agent: *\nDisallow: /links/\n";
    // With no groups at all there is nothing to disallow, so the verdict carries an empty rule.
    QTest::newRow("empty file") << QByteArray() << "/links/page.html" << true << "";
    QTest::newRow("allowed") << links << "/partners.html" << true << "";
    QTest::newRow("disallowed") << links << "/links/page.html" << false << "Disallow: /links/ (User-agent: *)";
    // Patterns are anchored at the start of the path: "/links/" appears inside
    // "/more/links/page.html" but is not its prefix.
    QTest::newRow("prefix only from the start") << links << "/more/links/page.html" << true << "";
    QTest::newRow("path is case-sensitive") << links << "/LINKS/page.html" << true << "";
    // An empty path is checked as "/", which "Disallow: /" covers.
    QTest::newRow("empty path is the root") << QByteArray("User-agent: *\nDisallow: /\n") << "" << false
                                            << "Disallow: / (User-agent: *)";
    QTest::newRow("empty disallow is no rule") << QByteArray("User-agent: *\nDisallow:\n") << "/links/" << true << "";
    // The query string is matched with the rest of the path: "/page?print" is a prefix of
    // "/page?print=1".
    QTest::newRow("query is part of the path") << QByteArray("User-agent: *\nDisallow: /page?print\n")
                                               << "/page?print=1" << false << "Disallow: /page?print (User-agent: *)";

    // "*" matches any run of characters, "$" ends the path.
    const QByteArray wildcard = "User-agent: *\nDisallow: /*.php$\nDisallow: /a*/private\n";
    // Trace: "/" matches, "*" takes "links/page", ".php" matches, and "$" holds because the path
    // ends there.
    QTest::newRow("wildcard and $: match") << wildcard << "/links/page.php" << false
                                           << "Disallow: /*.php$ (User-agent: *)";
    QTest::newRow("$: more after the end") << wildcard << "/links/page.php?x=1" << true << "";
    // "/a" matches, "*" takes "rchive/2026", then "/private" matches, and the remaining "/x" is
    // allowed because there is no "$".
    QTest::newRow("wildcard inside") << wildcard << "/archive/2026/private/x" << false
                                     << "Disallow: /a*/private (User-agent: *)";
    // Trace on "/xababxabc": the first "*" stops before the "ab" at index 2. The second "*" then
    // tries "abc" at index 4, meets "x" after "ab" and fails. Matching returns to that "*" and
    // extends it until "abc" is found at index 7, where the path ends.
    QTest::newRow("wildcard needing a step back") << QByteArray("User-agent: *\nDisallow: /*ab*abc$\n")
                                                  << "/xababxabc" << false << "Disallow: /*ab*abc$ (User-agent: *)";
    // After the "/" the next character is "b", so the literal "a" of "/a*" fails.
    QTest::newRow("wildcard: no match") << wildcard << "/bpage/private" << true << "";
    // "/$" matches only the bare root, so any longer path is allowed, as the next row shows.
    QTest::newRow("$ alone on the root") << QByteArray("User-agent: *\nDisallow: /$\n") << "/" << false
                                         << "Disallow: /$ (User-agent: *)";
    QTest::newRow("$ alone: other pages") << QByteArray("User-agent: *\nDisallow: /$\n") << "/links.html" << true << "";

    // The longest matching pattern wins; allow wins a tie.
    const QByteArray longest = "User-agent: *\nDisallow: /links/\nAllow: /links/partners/\nDisallow: /links/partners/old\n";
    // Three candidates: "/links/" matches with 7 characters, "/links/partners/" with 16, and
    // "/links/partners/old" does not match; the 16-character Allow wins.
    QTest::newRow("longest: allow") << longest << "/links/partners/page.html" << true << "";
    // "/links/partners/old" matches with 19 characters and beats the 16-character Allow.
    QTest::newRow("longest: disallow inside the allow") << longest << "/links/partners/old.html" << false
                                                        << "Disallow: /links/partners/old (User-agent: *)";
    // The 8-character "/links/p" beats the 7-character "/links/" whichever comes first in the
    // file.
    QTest::newRow("longest: order in the file does not count")
        << QByteArray("User-agent: *\nAllow: /links/p\nDisallow: /links/\n") << "/links/page" << true << "";
    // Both patterns are 5 characters long, so the Allow wins.
    QTest::newRow("tie: allow wins") << QByteArray("User-agent: *\nDisallow: /page\nAllow: /page\n") << "/page" << true
                                     << "";
    // Both patterns match all 5 characters of "/page", and the Allow pattern is also one character
    // longer as written, so either measure gives an allow here.
    QTest::newRow("tie with a wildcard: allow wins")
        << QByteArray("User-agent: *\nDisallow: /p*e\nAllow: /pa*e\n") << "/page" << true << "";

    // Googlebot's own groups replace the "*" groups for it; the "*" rules keep every crawler off.
    const QByteArray googlebot = "User-agent: Googlebot\nDisallow: /google-off/\n\nUser-agent: *\nDisallow: /all-off/\n";
    // The reported rule names the agent of the group it came from.
    QTest::newRow("googlebot group disallows") << googlebot << "/google-off/x" << false
                                               << "Disallow: /google-off/ (User-agent: Googlebot)";
    // The path is outside the Googlebot group's rules, yet the "*" group still refuses it, so both
    // groups are consulted.
    QTest::newRow("star group disallows beside a googlebot group") << googlebot << "/all-off/x" << false
                                                                   << "Disallow: /all-off/ (User-agent: *)";
    QTest::newRow("neither") << googlebot << "/links/x" << true << "";
    // Googlebot's "Allow: /" does not lift the "*" group's "Disallow: /".
    QTest::newRow("googlebot allowed everything, star disallows")
        << QByteArray("User-agent: Googlebot\nAllow: /\n\nUser-agent: *\nDisallow: /\n") << "/links/x" << false
        << "Disallow: / (User-agent: *)";
    // An agent that only starts with "Googlebot", such as "Googlebot-News", does not count as
    // Googlebot.
    QTest::newRow("other crawlers' groups count for nothing")
        << QByteArray("User-agent: BadBot\nDisallow: /\n\nUser-agent: Googlebot-News\nDisallow: /\n") << "/links/x" << true
        << "";
    // The "/2.1" after the name is ignored, and the reported agent is "Googlebot" without it.
    QTest::newRow("agent with a version") << QByteArray("User-agent: Googlebot/2.1\nDisallow: /links/\n") << "/links/x"
                                          << false << "Disallow: /links/ (User-agent: Googlebot)";
    // Consecutive User-agent lines open one shared group, and the reported agent is the member
    // that applies.
    QTest::newRow("several agents in a row share a group")
        << QByteArray("User-agent: BadBot\nUser-agent: Googlebot\nUser-agent: Other\nDisallow: /shared/\n")
        << "/shared/x" << false << "Disallow: /shared/ (User-agent: Googlebot)";
    // A rule line closes the run of agents, so the later BadBot line starts a new group and
    // "/two/" is not Googlebot's.
    QTest::newRow("a rule ends the row of agents")
        << QByteArray("User-agent: Googlebot\nDisallow: /one/\nUser-agent: BadBot\nDisallow: /two/\n") << "/two/x"
        << true << "";
    // The two "*" groups act as one, even though a BadBot group lies between them.
    QTest::newRow("groups for one agent are merged")
        << QByteArray("User-agent: *\nDisallow: /one/\n\nUser-agent: BadBot\nDisallow: /\n\nUser-agent: *\nDisallow: "
                      "/two/\n")
        << "/two/x" << false << "Disallow: /two/ (User-agent: *)";
    // The 9-character "/links/ok" in the second group outranks the 7-character "/links/" in the
    // first.
    QTest::newRow("merged groups: the longest across them")
        << QByteArray("User-agent: *\nDisallow: /links/\n\nUser-agent: *\nAllow: /links/ok\n") << "/links/ok.html" << true
        << "";
    // A Disallow that comes before any User-agent line belongs to no group and keeps nothing off.
    QTest::newRow("rules before any agent belong to no group")
        << QByteArray("Disallow: /links/\nUser-agent: *\nDisallow: /other/\n") << "/links/x" << true << "";
    // Because these lines do not end the run of agents, BadBot and "*" share the "/links/" rule,
    // and the reported agent is "*".
    QTest::newRow("sitemap and crawl-delay do not end the row")
        << QByteArray("User-agent: BadBot\nCrawl-delay: 5\nSitemap: http://x.example/s.xml\nUser-agent: *\nDisallow: "
                      "/links/\n")
        << "/links/x" << false << "Disallow: /links/ (User-agent: *)";

    // How the file is written.
    QTest::newRow("comments, odd case and spacing")
        << QByteArray("# our rules\nUSER-AGENT :   *   # everyone\n\tdisALLOW:/links/   # keep off\n") << "/links/x"
        << false << "Disallow: /links/ (User-agent: *)";
    // A line starting with "#" is only a comment, so the file holds no rule.
    QTest::newRow("a commented rule is no rule") << QByteArray("User-agent: *\n# Disallow: /links/\n") << "/links/x"
                                                 << true << "";
    // The UTF-8 byte order mark is skipped, so the first line is still read as User-agent.
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBFUser-agent: *\nDisallow: /links/\n") << "/links/x"
                                     << false << "Disallow: /links/ (User-agent: *)";
    // A bare CR ends a line on its own.
    QTest::newRow("CR line ends") << QByteArray("User-agent: *\rDisallow: /links/\r") << "/links/x" << false
                                  << "Disallow: /links/ (User-agent: *)";
    // A final line with no line end is still read.
    QTest::newRow("CRLF, no line end at the end") << QByteArray("User-agent: *\r\nDisallow: /links/") << "/links/x"
                                                  << false << "Disallow: /links/ (User-agent: *)";
    // Both colonless lines are dropped, so "/links/y" meets only "/x/" and is allowed.
    QTest::newRow("lines without a colon are skipped")
        << QByteArray("User-agent *\nDisallow /links/\nUser-agent: *\nDisallow: /x/\n") << "/links/y" << true << "";

    // Paths and patterns are compared in one percent-encoded form.
    QTest::newRow("UTF-8 pattern, encoded path") << QByteArray("User-agent: *\nDisallow: /caf\xC3\xA9/\n") << "/caf%C3%A9/x"
                                                 << false << QString::fromUtf8("Disallow: /caf\xC3\xA9/ (User-agent: *)");
    // Hex digits in escapes match in either case, and the reported rule keeps the spelling used in
    // the file.
    QTest::newRow("encoded pattern, lower-case path") << QByteArray("User-agent: *\nDisallow: /caf%C3%A9/\n")
                                                      << "/caf%c3%a9/x" << false << "Disallow: /caf%C3%A9/ (User-agent: *)";
    // The path's "é" is percent-encoded before matching, so it meets the lower-case escapes of the
    // pattern.
    QTest::newRow("path not encoded") << QByteArray("User-agent: *\nDisallow: /caf%c3%a9/\n") << QString::fromUtf8("/café/x")
                                      << false << "Disallow: /caf%c3%a9/ (User-agent: *)";
    // "%7E" in the pattern matches a plain "~" in the path.
    QTest::newRow("encoded unreserved character") << QByteArray("User-agent: *\nDisallow: /%7Euser/\n") << "/~user/links"
                                                  << false << "Disallow: /%7Euser/ (User-agent: *)";
    // "%2F" is not decoded to "/", so "/a%2Fb" does not match "/a/b".
    QTest::newRow("encoded slash stays encoded") << QByteArray("User-agent: *\nDisallow: /a%2Fb\n") << "/a/b" << true << "";

    // "/robots.txt" is exempt even under "Disallow: /".
    QTest::newRow("robots.txt is always allowed") << QByteArray("User-agent: *\nDisallow: /\n") << "/robots.txt" << true
                                                  << "";
    // The exemption is for that exact path only.
    QTest::newRow("but not what starts like it") << QByteArray("User-agent: *\nDisallow: /\n") << "/robots.txt.html"
                                                 << false << "Disallow: / (User-agent: *)";

    // A file the size cap cut: what was kept is read, a line cut short included.
    QTest::newRow("cut inside a rule's key") << QByteArray("User-agent: *\nDisallow: /links/\nDisal") << "/links/x"
                                             << false << "Disallow: /links/ (User-agent: *)";
    // The cut "Disal" has no colon, so it is skipped like any other colonless line.
    QTest::newRow("cut inside a key: no rule") << QByteArray("User-agent: *\nDisallow: /other/\nDisal") << "/links/x"
                                               << true << "";
    // "/links/private" cut to "/links/pri": a shorter pattern, which keeps crawlers off more pages.
    QTest::newRow("cut inside a value") << QByteArray("User-agent: *\nDisallow: /links/private").first(34)
                                        << "/links/print.html" << false << "Disallow: /links/pri (User-agent: *)";
    // The dangling lead byte shows in the reported rule as U+FFFD, whose UTF-8 form ends the
    // expected text, and the path is still refused.
    QTest::newRow("cut inside a UTF-8 character") << QByteArray("User-agent: *\nDisallow: /caf\xC3") << "/caf%C3%A9"
                                                  << false << "Disallow: /caf\xEF\xBF\xBD (User-agent: *)";
}

void RobotsRulesTest::verdict()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, path);
    QFETCH(bool, allowed);
    QFETCH(QString, rule);

    const RobotsRules rules = RobotsRules::parse(body);
    // Every row must come back Parsed, the empty body and bodies cut short included.
    QCOMPARE(rules.source(), RobotsRules::Source::Parsed);
    const RobotsRules::Verdict verdict = rules.verdictFor(path);
    QCOMPARE(verdict.allowed, allowed);
    QCOMPARE(verdict.rule, rule);
}

// With no file to go by, every path is allowed, including the root, and no rule is reported.
void RobotsRulesTest::unavailableAllowsEverything()
{
    const RobotsRules rules = RobotsRules::unavailable();
    QCOMPARE(rules.source(), RobotsRules::Source::Unavailable);
    for (const QString &path : {QStringLiteral("/"), QStringLiteral("/links/x"), QStringLiteral("/robots.txt")}) {
        const RobotsRules::Verdict verdict = rules.verdictFor(path);
        QVERIFY2(verdict.allowed, qPrintable(path));
        QCOMPARE(verdict.rule, QString());
    }
}

// The reason given to unreachable is wrapped in the rule text of each refusal, while "/robots.txt"
// stays allowed.
void RobotsRulesTest::unreachableDisallowsEverything()
{
    const RobotsRules rules = RobotsRules::unreachable(QStringLiteral("HTTP status 503"));
    QCOMPARE(rules.source(), RobotsRules::Source::Unreachable);
    for (const QString &path : {QStringLiteral("/"), QStringLiteral("/links/x?y=1")}) {
        const RobotsRules::Verdict verdict = rules.verdictFor(path);
        QVERIFY2(!verdict.allowed, qPrintable(path));
        QCOMPARE(verdict.rule, QStringLiteral("robots.txt could not be read (HTTP status 503)"));
    }
    // The file itself may still be asked for.
    QVERIFY(rules.verdictFor(QStringLiteral("/robots.txt")).allowed);
}

// A pattern of many "*" against a long path that almost matches must not take exponential time:
// this finishes at once when matching steps back to the last "*" only.
void RobotsRulesTest::longPatternsStayQuick()
{
    // The pattern is "/" followed by 200 repeats of "a*" and then "b$", 403 characters in all;
    // every "a" can match in many places along a long run of "a"s.
    const QByteArray pattern = QByteArray("/") + QByteArray("a*").repeated(200) + "b$";
    const RobotsRules rules = RobotsRules::parse("User-agent: *\nDisallow: " + pattern + "\n");
    const QString path = u'/' + QString(5000, u'a');
    // The path has no "b", so the "$" cannot match, and the path is allowed.
    QVERIFY(rules.verdictFor(path).allowed);
    // Appending the "b" lets every "a*" and the final "b$" match, so the path is refused.
    QVERIFY(!rules.verdictFor(path + u'b').allowed);
}

PELLWICK_TEST_APPLESS_MAIN(RobotsRulesTest)

#include "tst_robotsrules.moc"
