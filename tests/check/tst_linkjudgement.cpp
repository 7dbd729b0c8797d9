/*
 * Tests the link check's judging functions on small hand-written pages, headers and robots.txt
 * bodies. It covers whether a partner page's link to the user's address counts, how that address
 * is worked out from the Minimum Required text and the Preferred HTML Code, and the limits on what
 * a page read keeps. Most cases are table rows: judge_data fills a Row for each page and judge
 * runs it through linkTargetFor, readPageLinks, RobotsRules and judgeLink in that order, then
 * checks the fault codes, the standing and any optional fields the row sets. The other slots test
 * the outbound-link count, cut or huge pages, describeQuality's lines, the fault-code round trip
 * and unjudged results.
 */
#include "core/check/LinkJudgement.h"
#include "harness/TestMain.h"

#include <QTest>
#include <QUrl>

#include <optional>

// Whether a partner page's link to the user's site counts with search engines, judged from small
// pages read the way the check run reads a fetched one.
class LinkJudgementTest : public QObject
{
    Q_OBJECT

private slots:
    void judge_data();
    void judge();
    void linkTarget_data();
    void linkTarget();
    void outboundLinks();
    void pageOfLinksToTheTarget();
    void anchorTextIsCut();
    void pageCutAnywhere();
    void describe_data();
    void describe();
    void faultCodesRoundTrip();
    void notJudgedQuality();
};

namespace {

// The default page address for rows and direct reads. Its path "/links/page.html" is what the
// robots.txt rows match against, and what canonical links are compared with.
const QString partnerPage = QStringLiteral("http://partner.example.org/links/page.html");

// One page and what the judgement of its link must be.
struct Row
{
    // Used as the QTest row name, so it must be unique within judge_data.
    const char *name;
    QString page;
    QString faults; // as faultCodes writes them; empty: the link counts
    QString anchor = QString(); // checked when not null
    QString rel = QString(); // checked when not null
    int links = -1; // links to the target's page; checked when not -1
    QStringList lines = {}; // describeQuality's lines; checked when not empty
    QStringList headers = {}; // "Name: value"
    QString target = QStringLiteral("mysite.example.com"); // the Minimum Required text
    // Relative hrefs, <base>-less pages and canonical links resolve against this address, and its
    // host decides which links are outbound.
    QString pageUrl = partnerPage;
    // Passed straight to judgeLink. With no qualifying link, true gives "text-only" and false
    // gives "missing", as the mention and comment rows show.
    bool textFound = false;
    QByteArray robotsTxt = QByteArray(); // the partner host's robots.txt; none when empty
};

// Pushes one Row into judge_data's table. Defaults in Row let each row name only the fields it
// checks, while every column still gets a value.
void addRow(const Row &row)
{
    // The stream order must match judge_data's addColumn order, not Row's field order, because
    // QTest binds values to columns by position and checks each type.
    QTest::newRow(row.name) << row.page << row.headers << row.pageUrl << row.target << row.textFound << row.robotsTxt
                            << row.faults << row.anchor << row.rel << row.links << row.lines;
}

// Turns "Name: value" strings into HttpHeader pairs for readPageLinks, splitting at the first
// colon and trimming the value.
QList<HttpHeader> headersOf(const QStringList &lines)
{
    QList<HttpHeader> headers;
    for (const QString &line : lines) {
        // Only the first colon splits. "x-robots-tag: googlebot: nofollow" gives the name
        // "x-robots-tag" and the value "googlebot: nofollow", which keeps the crawler prefix for
        // readPageLinks to read.
        const qsizetype colon = line.indexOf(u':');
        headers.append({line.left(colon).toUtf8(), line.mid(colon + 1).trimmed().toUtf8()});
    }
    return headers;
}

} // namespace

// Declares the columns judge fetches. They must stay in the same order and types as addRow streams
// them.
void LinkJudgementTest::judge_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QString>("pageUrl");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("textFound");
    QTest::addColumn<QByteArray>("robotsTxt");
    QTest::addColumn<QString>("faults");
    QTest::addColumn<QString>("anchor");
    QTest::addColumn<QString>("rel");
    QTest::addColumn<int>("links");
    QTest::addColumn<QStringList>("lines");

    // A bare followed link to the default target. Many rows append it so that only the page-level
    // fault under test can stop it counting.
    const QString link = QStringLiteral("<a href=\"http://mysite.example.com/\">My Site</a>");

    // The link's rel, each value alone and combined.
    addRow({.name = "plain link counts",
        .page = "<p>Friends: " + link + "</p>",
        .faults = "",
        .anchor = "My Site",
        .rel = "",
        .links = 1,
        .lines = {"Link counts: a followed link to mysite.example.com", "Anchor text: \"My Site\""}});
    // A rel fault still reports the link as found. describeQuality names the marked rel values and
    // quotes the rel attribute as written.
    addRow({.name = "nofollow",
        .page = "<a href=\"http://mysite.example.com/\" rel=\"nofollow\">My Site</a>",
        .faults = "nofollow",
        .rel = "nofollow",
        .lines = {"Link found, but marked nofollow (rel=\"nofollow\")", "Anchor text: \"My Site\""}});
    addRow({.name = "sponsored",
        .page = "<a rel=\"sponsored\" href=\"http://mysite.example.com/\">My Site</a>",
        .faults = "sponsored",
        .rel = "sponsored"});
    addRow({.name = "ugc", .page = "<a rel=ugc href=http://mysite.example.com/>My Site</a>", .faults = "ugc", .rel = "ugc"});
    addRow({.name = "nofollow sponsored",
        .page = "<a href=\"http://mysite.example.com/\" rel=\"nofollow sponsored\">My Site</a>",
        .faults = "nofollow,sponsored",
        .rel = "nofollow sponsored",
        .lines = {"Link found, but marked nofollow and sponsored (rel=\"nofollow sponsored\")", "Anchor text: \"My Site\""}});
    // Codes come out in a fixed order (nofollow, sponsored, ugc) whatever the order in rel, and
    // harmless tokens such as noopener are passed over.
    addRow({.name = "all three with others",
        .page = "<a href=\"http://mysite.example.com/\" rel=\"noopener ugc nofollow sponsored\">My Site</a>",
        .faults = "nofollow,sponsored,ugc",
        .rel = "noopener ugc nofollow sponsored"});
    addRow({.name = "harmless rel values count",
        .page = "<a href=\"http://mysite.example.com/\" rel=\"noopener noreferrer external\">My Site</a>",
        .faults = "",
        .rel = "noopener noreferrer external"});
    // Rel values are matched as whole tokens. "nofollowed" and "ugc-like" contain fault words but
    // raise no fault.
    addRow({.name = "nofollowed is not nofollow",
        .page = "<a href=\"http://mysite.example.com/\" rel=\"nofollowed ugc-like\">My Site</a>",
        .faults = ""});

    // Upper case and odd spacing.
    addRow({.name = "upper case",
        .page = "<A HREF=\"HTTP://MYSITE.EXAMPLE.COM/\" REL=\"NOFOLLOW\">MY SITE</A>",
        .faults = "nofollow",
        .anchor = "MY SITE",
        .rel = "NOFOLLOW"});
    // Whitespace of any kind around "=" and inside the rel is allowed. The anchor's inner newlines
    // and runs of spaces collapse to single spaces, and its ends are trimmed.
    addRow({.name = "odd spacing and quoting",
        .page = "<a\n   rel = ' Nofollow\tSPONSORED '\r\n  href\n=\nhttp://mysite.example.com/ >\n  My\n\n  Site  </a >",
        .faults = "nofollow,sponsored",
        .anchor = "My Site",
        .rel = " Nofollow\tSPONSORED "});
    // When an attribute repeats, the first one is read. Here the first href points elsewhere, so
    // no link to the target is found.
    addRow({.name = "the first of two hrefs counts",
        .page = "<a href=\"http://elsewhere.example.net/\" href=\"http://mysite.example.com/\">My Site</a>",
        .faults = "missing"});

    // Addresses read against the page and its <base>.
    addRow({.name = "base and relative href",
        .page = "<head><base href=\"http://www.mysite.example.com/dir/\"></head><a href=\"../partners.html\">Us</a>",
        .faults = "",
        .anchor = "Us",
        .target = "mysite.example.com/partners.html"});
    addRow({.name = "only the first base counts",
        .page = "<base href=\"http://mysite.example.com/\"><base href=\"http://elsewhere.example.net/\">"
                "<a href=\"partners.html\">Us</a>",
        .faults = "",
        .target = "mysite.example.com/partners.html"});
    // A leading slash makes this a path on the partner's own host, even though the path looks like
    // the user's host name.
    addRow({.name = "relative href on the partner's host",
        .page = "<a href=\"/mysite.example.com/\">My Site</a>",
        .faults = "missing"});
    // On a page of the user's own site, a relative href resolves onto the user's host. The target
    // with a scheme is kept verbatim as quality.target.
    addRow({.name = "relative href on the user's own page",
        .page = "<a href=\"../partners.html\">Us</a>",
        .faults = "",
        .target = "http://mysite.example.com/partners.html",
        .pageUrl = "http://mysite.example.com/dir/page.html"});
    // A protocol-relative href takes its scheme from pageUrl, here https. The scheme does not
    // affect the match.
    addRow({.name = "protocol-relative href",
        .page = "<a href=\"//mysite.example.com/\">My Site</a>",
        .faults = "",
        .pageUrl = "https://partner.example.org/"});
    // Each of these three hrefs contains the user's host in its text, but none is an http(s) link,
    // so none counts.
    addRow({.name = "javascript, mailto and fragments are not links",
        .page = "<a href=\"javascript:go('http://mysite.example.com/')\">x</a><a href=\"mailto:me@mysite.example.com\">y</a>"
                "<a href=\"#mysite.example.com\">z</a>",
        .faults = "missing"});
    // Character entities in the href are decoded before comparison, so "&amp;" matches the "&" in
    // the target's query.
    addRow({.name = "entities in the href",
        .page = "<a href=\"http://mysite.example.com/page?a=1&amp;b=2\">My Site</a>",
        .faults = "",
        .target = "mysite.example.com/page?a=1&b=2"});

    // The www. and non-www. forms, the port, and links to another path.
    addRow({.name = "www link, bare target",
        .page = "<a href=\"http://www.mysite.example.com\">My Site</a>",
        .faults = "",
        .target = "mysite.example.com"});
    addRow({.name = "bare link, www target",
        .page = link,
        .faults = "",
        .target = "www.mysite.example.com"});
    addRow({.name = "host case ignored",
        .page = "<a href=\"https://WWW.MySite.Example.com/\">My Site</a>",
        .faults = "",
        .target = "www.mysite.example.com"});
    // The target is written in Unicode. One href writes the host in its ASCII-compatible form and
    // the other in upper-case Unicode, and both match, giving two links. The anchor comes from the
    // first one.
    addRow({.name = "host written in other than ASCII",
        .page = "<a href=\"http://xn--mnchen-3ya.example/\">A</a><a href=\"http://WWW.M\u00dcNCHEN.example/seite\">B</a>",
        .faults = "",
        .anchor = "A",
        .links = 2,
        .target = QString::fromUtf8("m\u00fcnchen.example")});
    // The whole host must match. A host that merely starts with the target's host is a different
    // host.
    addRow({.name = "a look-alike host is another host",
        .page = "<a href=\"http://mysite.example.com.evil.example/\">My Site</a>",
        .faults = "missing"});
    // The host matches but the path does not. That gives "other-address" rather than "missing",
    // and the mismatched link is not counted in linksToTarget.
    addRow({.name = "link to another path",
        .page = "<a href=\"http://mysite.example.com/other.html\">My Site</a>",
        .faults = "other-address",
        .links = 0,
        .lines = {"The link points at another address: http://mysite.example.com/other.html"},
        .target = "mysite.example.com/partners.html"});
    // A trailing slash on the path is ignored in either direction. "/links" matches "/links/".
    addRow({.name = "trailing slash on the path ignored",
        .page = "<a href=\"http://mysite.example.com/links\">My Site</a>",
        .faults = "",
        .target = "mysite.example.com/links/"});
    // A link's query only matters when the target names one. Then it must match, as the next row
    // shows with id=3 against id=2.
    addRow({.name = "query ignored when the target has none",
        .page = "<a href=\"http://mysite.example.com/page?ref=partner\">My Site</a>",
        .faults = "",
        .target = "mysite.example.com/page"});
    addRow({.name = "query compared when the target has one",
        .page = "<a href=\"http://mysite.example.com/page?id=3\">My Site</a>",
        .faults = "other-address",
        .target = "mysite.example.com/page?id=2"});
    // When the target gives a port, only links with that port match. The 9090 link is skipped, so
    // the anchor and count come from the 8080 link.
    addRow({.name = "port compared when the target has one",
        .page = "<a href=\"http://localhost:9090/x\">Other port</a><a href=\"http://localhost:8080/x\">Right</a>",
        .faults = "",
        .anchor = "Right",
        .links = 1,
        .target = "localhost:8080/x"});
    addRow({.name = "other port only",
        .page = "<a href=\"http://localhost:9090/x\">Other port</a>",
        .faults = "missing",
        .target = "localhost:8080/x"});

    // The page's robots meta tags and X-Robots-Tag headers.
    addRow({.name = "robots meta noindex",
        .page = "<head><meta name=\"robots\" content=\"noindex\"></head>" + link,
        .faults = "noindex",
        .lines = {"The page asks search engines not to index it (<meta name=\"robots\" content=\"noindex\">)",
            "Anchor text: \"My Site\""}});
    // Attribute order and the case of names and directive words do not matter, and directives are
    // split on commas.
    addRow({.name = "robots meta nofollow, odd case",
        .page = "<META CONTENT=\"Index, NoFollow\" NAME=\"Robots\">" + link,
        .faults = "nofollow-page",
        .lines = {"The page asks search engines not to follow its links (<META CONTENT=\"Index, NoFollow\" NAME=\"Robots\">)",
            "Anchor text: \"My Site\""}});
    // "none" stands for both noindex and nofollow, so it raises two page faults.
    addRow({.name = "robots meta none", .page = "<meta name='robots' content='none'>" + link, .faults = "noindex,nofollow-page"});
    // Spaces separate directives as well as commas.
    addRow({.name = "robots meta with spaces between directives",
        .page = "<meta name=robots content=\"noindex nofollow\">" + link,
        .faults = "noindex,nofollow-page"});
    // Meta tags for "robots" and for googlebot are read. Tags naming other crawlers are passed
    // over, as the next row shows.
    addRow({.name = "googlebot meta", .page = "<meta name=\"googlebot\" content=\"noindex\">" + link, .faults = "noindex"});
    addRow({.name = "other crawler's meta", .page = "<meta name=\"otherbot\" content=\"noindex\">" + link, .faults = ""});
    addRow({.name = "robots meta that allows", .page = "<meta name=\"robots\" content=\"index, follow\">" + link, .faults = ""});
    // The X-Robots-Tag header acts like the robots meta tag. The line names the header as its
    // source.
    addRow({.name = "X-Robots-Tag header",
        .page = link,
        .faults = "noindex",
        .lines = {"The page asks search engines not to index it (X-Robots-Tag: noindex)", "Anchor text: \"My Site\""},
        .headers = {"X-Robots-Tag: noindex"}});
    // The header name is matched without regard to case. A "googlebot:" prefix scopes the
    // directives that follow it to that crawler.
    addRow({.name = "X-Robots-Tag for googlebot",
        .page = link,
        .faults = "nofollow-page",
        .headers = {"x-robots-tag: googlebot: nofollow"}});
    addRow({.name = "X-Robots-Tag for another crawler",
        .page = link,
        .faults = "",
        .headers = {"X-Robots-Tag: otherbot: noindex, nofollow"}});
    // A crawler prefix applies until the next one. Here "nofollow" belongs to otherbot and is
    // ignored, and "noindex" belongs to googlebot.
    addRow({.name = "X-Robots-Tag: another crawler, then googlebot",
        .page = link,
        .faults = "noindex",
        .headers = {"X-Robots-Tag: otherbot: nofollow, googlebot: noindex"}});
    // The colon after unavailable_after must not be read as a crawler prefix, and neither
    // directive here blocks indexing or following.
    addRow({.name = "X-Robots-Tag with a dated directive",
        .page = link,
        .faults = "",
        .headers = {"X-Robots-Tag: unavailable_after: 25 Jun 2030 15:00:00 PST, max-snippet: 20"}});
    // Header and meta sources are joined with "; ", the header first. The "none" header alone
    // would give both faults, and the meta tag also names nofollow.
    addRow({.name = "meta and header both",
        .page = "<meta name=\"robots\" content=\"nofollow\">" + link,
        .faults = "noindex,nofollow-page",
        .lines = {"The page asks search engines not to index it (X-Robots-Tag: none; "
                  "<meta name=\"robots\" content=\"nofollow\">)",
            "The page asks search engines not to follow its links (X-Robots-Tag: none; "
            "<meta name=\"robots\" content=\"nofollow\">)",
            "Anchor text: \"My Site\""},
        .headers = {"X-Robots-Tag: none"}});

    // robots.txt, as the run reads it for the page's host.
    addRow({.name = "robots.txt disallows",
        .page = link,
        .faults = "robots-txt",
        .lines = {"robots.txt keeps search engines off the page: Disallow: /links/ (User-agent: *)",
            "Anchor text: \"My Site\""},
        .robotsTxt = "User-agent: *\nDisallow: /links/\n"});
    addRow({.name = "robots.txt allows", .page = link, .faults = "", .robotsTxt = "User-agent: *\nDisallow: /private/\n"});

    // The canonical address, from <link> and from the Link header.
    addRow({.name = "canonical to itself",
        .page = "<link rel=\"canonical\" href=\"http://partner.example.org/links/page.html\">" + link,
        .faults = ""});
    addRow({.name = "canonical to itself: https, www, default port, fragment",
        .page = "<link rel=\"canonical\" href=\"https://www.partner.example.org:443/links/page.html#top\">" + link,
        .faults = ""});
    // A host with no path and the same host with "/" are the same page.
    addRow({.name = "canonical to itself: trailing slash on the host",
        .page = "<link rel=canonical href=\"https://partner.example.org/\">" + link,
        .faults = "",
        .pageUrl = "http://partner.example.org"});
    addRow({.name = "canonical to itself, relative",
        .page = "<link href=\"page.html\" rel=\"canonical\">" + link,
        .faults = ""});
    addRow({.name = "canonical elsewhere",
        .page = "<link rel=\"canonical\" href=\"/other.html\">" + link,
        .faults = "canonical",
        .lines = {"The page names another address as its own: http://partner.example.org/other.html",
            "Anchor text: \"My Site\""}});
    // rel is read as a token list without regard to case, so "alternate Canonical" still names a
    // canonical address.
    addRow({.name = "canonical among other rel tokens",
        .page = "<LINK REL=\"alternate Canonical\" HREF=\"http://partner.example.org/other.html\">" + link,
        .faults = "canonical"});
    // Unlike a bare host, a path with an added trailing slash is a different page, so this
    // canonical points elsewhere.
    addRow({.name = "a trailing slash on a path is another page",
        .page = "<link rel=\"canonical\" href=\"http://partner.example.org/links/page.html/\">" + link,
        .faults = "canonical"});
    // A canonical address given in a Link header counts like the <link> tag. The header's address
    // is reported as written, with its https scheme.
    addRow({.name = "Link header canonical elsewhere",
        .page = link,
        .faults = "canonical",
        .lines = {"The page names another address as its own: https://partner.example.org/other.html",
            "Anchor text: \"My Site\""},
        .headers = {"Link: <https://partner.example.org/other.html>; rel=\"canonical\""}});
    addRow({.name = "Link header canonical to itself",
        .page = link,
        .faults = "",
        .headers = {"link: <http://www.partner.example.org/links/page.html>; rel=canonical"}});
    // A Link header can hold several comma-separated links. Only the one with rel=canonical is
    // used, and its relative address resolves against the page.
    addRow({.name = "Link header with several links",
        .page = link,
        .faults = "canonical",
        .headers = {"Link: </style.css>; rel=preload; as=style, </other.html>; rel=canonical"}});
    addRow({.name = "Link header without a canonical",
        .page = link,
        .faults = "",
        .headers = {"Link: </other.html>; rel=\"alternate\"; hreflang=\"de\""}});

    // No link: a mention, nothing, or links that are not links.
    addRow({.name = "mention without a link",
        .page = "<p>Visit mysite.example.com, a fine site.</p>",
        .faults = "text-only",
        .links = 0,
        .lines = {"Your text is on the page, but not as a link to mysite.example.com"},
        .textFound = true});
    addRow({.name = "neither link nor text",
        .page = "<p>Nothing here.</p>",
        .faults = "missing",
        .lines = {"No link to mysite.example.com on the page"}});
    // Links inside HTML comments are not read. The caller's text search still finds the host, so
    // this is "text-only".
    addRow({.name = "link only inside a comment",
        .page = "<!--\n<p>Old partners:</p>\n" + link + "\n-->",
        .faults = "text-only",
        .textFound = true});
    // "<!-->" and "<!--->" each close at once, so the link after them is read as live markup.
    addRow({.name = "short comment forms end where they start",
        .page = "<!--><!--->" + link,
        .faults = ""});
    // Script content is raw text. An <a> written inside a string there is not a link.
    addRow({.name = "link only inside a script",
        .page = "<script type=\"text/javascript\">document.write('" + link + "');</script>",
        .faults = "text-only",
        .textFound = true});
    // The closing tag is found without regard to case or the space before ">". The "<a" inside the
    // script string neither counts nor opens a link that would swallow the real one.
    addRow({.name = "link after a script",
        .page = "<SCRIPT>var s = '<a href=\"/nothing\">';</Script >" + link,
        .faults = "",
        .anchor = "My Site"});
    // Style, template and textarea content is skipped the same way as script, so none of the three
    // copies counts.
    addRow({.name = "link only inside style, template or textarea",
        .page = "<style>/* " + link + " */</style><template>" + link + "</template><textarea>" + link + "</textarea>",
        .faults = "text-only",
        .textFound = true});
    // The quote around the title value hides its ">" and "<a", so no tag starts inside it.
    addRow({.name = "a link inside another tag's quoted attribute",
        .page = "<div title=\"a > <a href='http://mysite.example.com/'>My Site</a>\">Hello</div>",
        .faults = "missing"});

    // Several links to the user's page.
    addRow({.name = "one nofollow, one followed",
        .page = "<a href=\"http://mysite.example.com/\" rel=\"nofollow\">First</a> <a href=\"http://mysite.example.com/\">Second</a>",
        .faults = "",
        .anchor = "Second",
        .rel = "",
        .links = 2});
    // When every link is marked, the first link's rel and anchor are reported, not a union of all
    // the links' faults.
    addRow({.name = "every one marked: the first one's faults",
        .page = "<a href=\"http://mysite.example.com/\" rel=\"ugc\">First</a> <a href=\"http://mysite.example.com/\" "
                "rel=\"nofollow\">Second</a>",
        .faults = "ugc",
        .anchor = "First",
        .rel = "ugc",
        .links = 2});
    // A right link overrides a wrong-address link. Only the right one is counted in linksToTarget.
    addRow({.name = "another address and the right one",
        .page = "<a href=\"http://mysite.example.com/other.html\">Other</a><a href=\"http://mysite.example.com/page\">Right</a>",
        .faults = "",
        .anchor = "Right",
        .links = 1,
        .target = "mysite.example.com/page"});
    // The link's rel faults come first, then the page faults. The canonical link to the host's
    // root differs from /links/page.html.
    addRow({.name = "a marked link and page faults together",
        .page = "<meta name=\"robots\" content=\"noindex\"><a href=\"http://mysite.example.com/\" rel=\"sponsored\">x</a>",
        .faults = "sponsored,noindex,canonical",
        .headers = {"Link: <http://partner.example.org/>; rel=\"canonical\""}});

    // The anchor text.
    addRow({.name = "anchor text: tags, entities, spaces",
        .page = "<a href=\"http://mysite.example.com/\">  My &amp; <b>Best</b>\n  Site&#33; &#x263A;&nbsp;&lt;3&gt; &quot;A&quot; "
                "&#39;B&#39; &copy;</a>",
        .faults = "",
        .anchor = QString::fromUtf8("My & Best Site! \u263A <3> \"A\" 'B' &copy;")});
    // When a link has no text, an image's alt is used, with its entities decoded.
    addRow({.name = "anchor text: an image's alt",
        .page = "<a href=\"http://mysite.example.com/\"><img src=\"logo.png\" alt=\"My &amp; Logo\"></a>",
        .faults = "",
        .anchor = "My & Logo"});
    // Text in the link takes the place of an image's alt, even when the image comes first.
    addRow({.name = "anchor text before an image's alt",
        .page = "<a href=\"http://mysite.example.com/\"><img alt=\"Logo\"> My Site</a>",
        .faults = "",
        .anchor = "My Site"});
    // An unclosed <a> ends where the next <a> starts, so "Other" is not part of this anchor.
    addRow({.name = "anchor text: a link left open ends at the next link",
        .page = "<a href=\"http://mysite.example.com/\">My Site <a href=\"/x\">Other</a>",
        .faults = "",
        .anchor = "My Site"});
    // Script and comment content inside the link is left out of the anchor text.
    addRow({.name = "anchor text: not the script inside",
        .page = "<a href=\"http://mysite.example.com/\">My<script>var x = 1;</script> Site<!-- no --></a>",
        .faults = "",
        .anchor = "My Site"});
    addRow({.name = "anchor text: other than ASCII",
        .page = QString::fromUtf8("<a href=\"http://mysite.example.com/\">Caf\u00e9 \u65e5\u672c \U0001F600</a>"),
        .faults = "",
        .anchor = QString::fromUtf8("Caf\u00e9 \u65e5\u672c \U0001F600")});
}

// Runs one judge_data row through the same steps the check run uses. It reads the page, reads
// robots.txt for the page's path, then judges.
void LinkJudgementTest::judge()
{
    QFETCH(QString, page);
    QFETCH(QStringList, headers);
    QFETCH(QString, pageUrl);
    QFETCH(QString, target);
    QFETCH(bool, textFound);
    QFETCH(QByteArray, robotsTxt);
    QFETCH(QString, faults);
    QFETCH(QString, anchor);
    QFETCH(QString, rel);
    QFETCH(int, links);
    QFETCH(QStringList, lines);

    // The preferred code is empty, so the target comes from the row's Minimum Required text alone.
    // Every row's target must be an address.
    const std::optional<LinkTarget> linkTarget = linkTargetFor(target, QString());
    QVERIFY(linkTarget);
    const PageLinkFacts facts = readPageLinks(page, pageUrl, headersOf(headers), *linkTarget);
    // An empty robotsTxt means "no robots.txt read". unavailable() stands for that, so it is not
    // the same as parsing an empty body.
    const RobotsRules robots = robotsTxt.isEmpty() ? RobotsRules::unavailable() : RobotsRules::parse(robotsTxt);
    // The fully encoded path of pageUrl, such as "/links/page.html", is what robots.txt rules are
    // checked against.
    const QString path = QUrl(pageUrl).path(QUrl::FullyEncoded);
    const LinkQuality quality = judgeLink(*linkTarget, facts, textFound, robots.verdictFor(path));

    QCOMPARE(faultCodes(quality.faults), faults);
    // A row's standing follows from its faults alone. Any fault means DoesNotCount.
    QCOMPARE(quality.standing, faults.isEmpty() ? LinkStanding::Counts : LinkStanding::DoesNotCount);
    QCOMPARE(quality.notJudged, NotJudgedReason::None);
    // quality.target holds the target text as given, such as "mysite.example.com/partners.html",
    // not its parsed parts.
    QCOMPARE(quality.target, target);
    // Optional checks: a null anchor or rel, links below 0 and empty lines each skip their
    // comparison.
    if (!anchor.isNull())
        QCOMPARE(quality.anchorText, anchor);
    if (!rel.isNull())
        QCOMPARE(quality.rel, rel);
    if (links >= 0)
        QCOMPARE(quality.linksToTarget, links);
    if (!lines.isEmpty())
        QCOMPARE(describeQuality(quality), lines);
}

void LinkJudgementTest::linkTarget_data()
{
    QTest::addColumn<QString>("minimum");
    QTest::addColumn<QString>("preferred");
    QTest::addColumn<bool>("hasTarget");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("shown");

    QTest::newRow("href of the preferred code") << "My Site" << "<a href=\"http://www.MySite.com/page.html\">My Site</a>" << true
                                                << "mysite.com" << "/page.html" << "" << "http://www.MySite.com/page.html";
    QTest::newRow("href before the minimum") << "othersite.com" << "<a href=\"https://mysite.com/\">x</a>" << true << "mysite.com"
                                             << "" << "" << "https://mysite.com/";
    QTest::newRow("href: single quotes, upper case, entities")
        << "" << "<p>Our <A CLASS=x HREF='http://mysite.com/p?a=1&amp;b=2'>site</A></p>" << true << "mysite.com" << "/p"
        << "a=1&b=2" << "http://mysite.com/p?a=1&b=2";
    QTest::newRow("href unquoted, odd spacing") << "" << "<a\n  href = http://mysite.com/x >x</a>" << true << "mysite.com"
                                                << "/x" << "" << "http://mysite.com/x";
    QTest::newRow("href without a scheme") << "" << "<a href=\"www.mysite.com/links\">x</a>" << true << "mysite.com"
                                           << "/links" << "" << "www.mysite.com/links";
    QTest::newRow("the first link with an href") << "" << "<a name=top>x</a><a href=\"http://mysite.com/\">y</a>" << true
                                                 << "mysite.com" << "" << "" << "http://mysite.com/";
    QTest::newRow("a preferred code without a link: the minimum") << "www.mysite.com/page" << "<b>My Site</b>" << true
                                                                  << "mysite.com" << "/page" << "" << "www.mysite.com/page";
    // Only <a> tags are read. An href on another tag such as <abbr> is ignored.
    QTest::newRow("an abbr is no link") << "mysite.com" << "<abbr href=\"http://other.com\">x</abbr>" << true << "mysite.com"
                                        << "" << "" << "mysite.com";
    QTest::newRow("a bare host") << "  MySite.com  " << "" << true << "mysite.com" << "" << "" << "MySite.com";
    // The root path "/" is stored as an empty path, while "/a/" below keeps its trailing slash.
    QTest::newRow("with a scheme and a slash") << "http://mysite.com/" << "" << true << "mysite.com" << "" << ""
                                               << "http://mysite.com/";
    // 443 is https's default port, so host has no port, but shown keeps ":443".
    QTest::newRow("default port dropped") << "https://mysite.com:443/a" << "" << true << "mysite.com" << "/a" << ""
                                          << "https://mysite.com:443/a";
    QTest::newRow("port kept") << "http://www.mysite.com:8080/a/" << "" << true << "mysite.com:8080" << "/a/" << ""
                               << "http://www.mysite.com:8080/a/";
    QTest::newRow("localhost with a port") << "localhost:8123/x" << "" << true << "localhost:8123" << "/x" << ""
                                           << "localhost:8123/x";
    QTest::newRow("an address by number") << "127.0.0.1:8123/x" << "" << true << "127.0.0.1:8123" << "/x" << ""
                                          << "127.0.0.1:8123/x";
    // The fragment is dropped from path, but shown still has "#top".
    QTest::newRow("a fragment is not part of it") << "mysite.com/#top" << "" << true << "mysite.com" << "" << ""
                                                  << "mysite.com/#top";
    // A Unicode host is stored in its ASCII-compatible form, and the path keeps its case.
    QTest::newRow("a host in other than ASCII") << QString::fromUtf8("www.m\u00fcnchen.example/Seite") << "" << true
                                                << "xn--mnchen-3ya.example" << "/Seite" << ""
                                                << QString::fromUtf8("www.m\u00fcnchen.example/Seite");
    // Text that is not a web address gives no target. This holds for words, a bare word or number,
    // a mail address, a sentence containing an address, an ftp address and the empty string.
    QTest::newRow("words") << "My Site" << "" << false << "" << "" << "" << "";
    QTest::newRow("one word") << "mysite" << "" << false << "" << "" << "" << "";
    QTest::newRow("a number") << "3.14" << "" << false << "" << "" << "" << "";
    QTest::newRow("a mail address") << "me@mysite.com" << "" << false << "" << "" << "" << "";
    QTest::newRow("a sentence with an address") << "Visit mysite.com" << "" << false << "" << "" << "" << "";
    QTest::newRow("an ftp address") << "ftp://mysite.com/" << "" << false << "" << "" << "" << "";
    QTest::newRow("empty") << "" << "" << false << "" << "" << "" << "";
    // A javascript: href is not an address, so the minimum text "mysite.com" is used.
    QTest::newRow("a link with a javascript href: the minimum") << "mysite.com" << "<a href=\"javascript:void(0)\">x</a>" << true
                                                                << "mysite.com" << "" << "" << "mysite.com";
}

// Compares every field of the target when linkTargetFor gives one. For inputs that give none, only
// the absence is checked.
void LinkJudgementTest::linkTarget()
{
    QFETCH(QString, minimum);
    QFETCH(QString, preferred);
    QFETCH(bool, hasTarget);
    QFETCH(QString, host);
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QString, shown);

    const std::optional<LinkTarget> target = linkTargetFor(minimum, preferred);
    QCOMPARE(target.has_value(), hasTarget);
    if (!target)
        return;
    QCOMPARE(target->host, host);
    QCOMPARE(target->path, path);
    QCOMPARE(target->query, query);
    QCOMPARE(target->shown, shown);
}

// Every <a href> to another host than the page's own, www. ignored, counts; links to the page's
// own host (relative or not) and links that are not web addresses do not.
// A page made of nothing but links to the user's site: a bounded number is kept, every one is
// counted, and the first ones decide.
void LinkJudgementTest::pageOfLinksToTheTarget()
{
    // 20,001 links to the target in all. Only the first is followed, and the 20,000 after it carry
    // rel=nofollow.
    QString page = QStringLiteral("<a href=\"http://mysite.example.com/\">first</a>");
    for (int i = 0; i < 20000; ++i)
        page += QStringLiteral("<a rel=nofollow href=\"http://mysite.example.com/\">more</a>");
    const LinkTarget target = *linkTargetFor(QStringLiteral("mysite.example.com"), QString());
    const PageLinkFacts facts = readPageLinks(page, partnerPage, {}, target);
    // The kept list stops at MostTargetLinksKept, while targetPageLinks still counts all 20,001.
    QCOMPARE(facts.links.size(), PageLinkFacts::MostTargetLinksKept);
    QCOMPARE(facts.targetPageLinks, 20001);
    // Passes textFound true and an empty robots verdict. The followed first link decides, so the
    // link counts with anchor "first" despite the thousands of nofollow links kept or skipped.
    const LinkQuality quality = judgeLink(target, facts, true, RobotsRules::Verdict());
    QCOMPARE(quality.standing, LinkStanding::Counts);
    QCOMPARE(quality.linksToTarget, 20001);
    QCOMPARE(quality.anchorText, QStringLiteral("first"));
}

// The page mixes outbound links, own-host links, non-web hrefs and a commented-out link. 4 of them
// count as outbound. The user's link is outbound as well as the one target link found.
void LinkJudgementTest::outboundLinks()
{
    const QString page = QStringLiteral(
        "<a href=\"http://one.example.net/\">1</a>"
        "<a href=\"https://two.example.net/x\">2</a>"
        "<a href=\"//three.example.net/\">3</a>"
        "<a href=\"http://mysite.example.com/\">4: the user's site is another host too</a>"
        "<a href=\"/local.html\">own host</a>"
        "<a href=\"local.html\">own host</a>"
        "<a href=\"http://www.partner.example.org/\">own host, www.</a>"
        "<a href=\"HTTP://PARTNER.EXAMPLE.ORG/x\">own host, upper case</a>"
        "<a href=\"mailto:x@one.example.net\">mail</a>"
        "<a href=\"javascript:void(0)\">script</a>"
        "<a href=\"#top\">fragment</a>"
        "<a name=\"anchor\">no href</a>"
        "<!-- <a href=\"http://four.example.net/\">commented</a> -->");
    const LinkTarget target = *linkTargetFor(QStringLiteral("mysite.example.com"), QString());
    const PageLinkFacts facts = readPageLinks(page, partnerPage, {}, target);
    QCOMPARE(facts.outboundLinks, 4);
    QCOMPARE(facts.links.size(), 1);
    QCOMPARE(facts.links.first().href, QStringLiteral("http://mysite.example.com/"));

    // The links of a page with a <base> elsewhere are read against it: they point at another host.
    const PageLinkFacts based = readPageLinks(
        QStringLiteral("<base href=\"http://elsewhere.example.net/\"><a href=\"a.html\">a</a><a href=\"b.html\">b</a>"),
        partnerPage, {}, target);
    // Both relative links resolve against the <base> to elsewhere.example.net, so both count as
    // outbound.
    QCOMPARE(based.outboundLinks, 2);
}

// The anchor text is kept to at most 200 UTF-16 units. It is cut before trimming, and never inside
// a surrogate pair.
void LinkJudgementTest::anchorTextIsCut()
{
    const LinkTarget target = *linkTargetFor(QStringLiteral("mysite.example.com"), QString());
    // 100 copies of "word " make 500 units. The first 200 end with a space, which trimming drops,
    // leaving words.left(199).
    const QString words = QStringLiteral("word ").repeated(100);
    const PageLinkFacts facts = readPageLinks(
        QStringLiteral("<a href=\"http://mysite.example.com/\">") + words + QStringLiteral("</a>"), partnerPage, {}, target);
    QCOMPARE(facts.links.size(), 1);
    QCOMPARE(facts.links.first().anchorText, words.left(199)); // no space left at the end

    // A link that never closes reads up to the page's end, but keeps only the start.
    const PageLinkFacts open = readPageLinks(
        QStringLiteral("<a href=\"http://mysite.example.com/\">") + QStringLiteral("x").repeated(1000000), partnerPage, {}, target);
    // One million "x" with no closing tag: the link is still read, and its anchor keeps the first
    // 200.
    QCOMPARE(open.links.first().anchorText, QStringLiteral("x").repeated(200));

    // A character outside the first plane is not cut in half.
    const QString smiles = QString::fromUtf8("\U0001F600").repeated(150);
    const PageLinkFacts wide = readPageLinks(
        QStringLiteral("<a href=\"http://mysite.example.com/\">") + u'x' + smiles + QStringLiteral("</a>"), partnerPage, {}, target);
    // "x" plus 150 emoji is 301 units. Unit 200 would be the high half of an emoji, so the cut
    // falls after 199 units: "x" and 99 emoji.
    QCOMPARE(wide.links.first().anchorText, u'x' + smiles.left(198));
}

// A page cut at any character (a body cut at the size cap, a server that stops sending) is read
// without reading past its end, and never shows more links than the whole page.
void LinkJudgementTest::pageCutAnywhere()
{
    // Packs <base>, robots meta, canonical, title, comment, script, quoted-attribute, IPv6,
    // user-info, image-alt and textarea cases into one page. A cut can then land inside each
    // construct.
    const QString page = QString::fromUtf8(
        "<!DOCTYPE html><html><head><base href='http://www.mysite.example.com/dir/'>"
        "<meta name=robots content=\"noindex\"><link rel=\"canonical\" href=\"/c.html\"><title>a <a href=x></title>"
        "</head><body><!-- <a href=\"http://mysite.example.com/\"> --><script>if (a < b) '</a>';</script>"
        "<a href=\"page.html\" rel='nofollow'>Caf\u00e9 &amp; <b>more</b> &#x1F600;</a>"
        "<a href=//other.example.net/x?y=1&amp;z=2>other</a><div title=\"a > <a href='http://mysite.example.com/'>\">"
        "<a href=\"http://[::1]:8080/\">v6</a><a href=\"http://user@mysite.example.com:81/p\"><img alt='Logo'></a>"
        "<textarea><a href=\"http://mysite.example.com/\"></textarea><a href=\"../page.html\">again</a></body></html>");
    const LinkTarget target = *linkTargetFor(QStringLiteral("mysite.example.com/dir/page.html"), QString());
    const PageLinkFacts whole = readPageLinks(page, partnerPage, {}, target);
    // The whole page yields 3 kept links to the target and 5 outbound links. These are the
    // ceilings every prefix is checked against.
    QCOMPARE(whole.links.size(), 3);
    QCOMPARE(whole.outboundLinks, 5);
    // Every prefix length from 0 up to one short of the whole page is read. The cut position goes
    // into the failure message so a failing prefix can be found again.
    for (qsizetype cut = 0; cut < page.size(); ++cut) {
        const PageLinkFacts facts = readPageLinks(page.left(cut), partnerPage, {}, target);
        QVERIFY2(facts.links.size() <= whole.links.size(), qPrintable(QString::number(cut)));
        QVERIFY2(facts.outboundLinks <= whole.outboundLinks, qPrintable(QString::number(cut)));
    }
}

// Rows for describeQuality on hand-filled results. Enum values travel as ints because the columns
// are int. The text fields describe fills the same way for every row.
void LinkJudgementTest::describe_data()
{
    QTest::addColumn<int>("standing");
    QTest::addColumn<QString>("faults");
    QTest::addColumn<int>("notJudged");
    QTest::addColumn<QString>("anchor");
    QTest::addColumn<int>("outbound");
    QTest::addColumn<QStringList>("lines");

    const int notJudged = int(LinkStanding::NotJudged);
    const int counts = int(LinkStanding::Counts);
    const int doesNotCount = int(LinkStanding::DoesNotCount);
    QTest::newRow("not judged yet") << notJudged << "" << int(NotJudgedReason::NotChecked) << "" << 0
                                    << QStringList {"Link quality not judged yet"};
    QTest::newRow("no target") << notJudged << "" << int(NotJudgedReason::NoTarget) << "" << 0
                               << QStringList {"Link quality not judged: no link address in the Preferred HTML Code, and "
                                               "the Minimum Required text is not an address"};
    QTest::newRow("fetch failed") << notJudged << "" << int(NotJudgedReason::FetchFailed) << "" << 0
                                  << QStringList {"Link quality not judged: the page could not be fetched"};
    // With no anchor text, the anchor line is left out. At 99 outbound hosts there is no link-farm
    // line, but at 250 there is.
    QTest::newRow("counts, no anchor text") << counts << "" << 0 << "" << 99
                                            << QStringList {"Link counts: a followed link to mysite.com"};
    QTest::newRow("counts on a link farm")
        << counts << "" << 0 << "Cheap pills" << 250
        << QStringList {"Link counts: a followed link to mysite.com", "Anchor text: \"Cheap pills\"",
               "The page links to 250 other hosts' pages: it may be a link farm"};
    // The rel line lists the faults in code order, joined with commas and a final "and". It quotes
    // quality.rel as set, "ugc sponsored nofollow".
    QTest::newRow("three rel faults in one line") << doesNotCount << "nofollow,sponsored,ugc" << 0 << "" << 0
                                                  << QStringList {"Link found, but marked nofollow, sponsored and ugc "
                                                                  "(rel=\"ugc sponsored nofollow\")"};
    // The codes are given in one order, but the lines come out in describe's fixed order: noindex,
    // nofollow-page, robots-txt, canonical, missing. Each line uses its detail field from
    // describe.
    QTest::newRow("every page fault, in order")
        << doesNotCount << "missing,canonical,robots-txt,nofollow-page,noindex" << 0 << "" << 0
        << QStringList {"The page asks search engines not to index it (X-Robots-Tag: none)",
               "The page asks search engines not to follow its links (X-Robots-Tag: none)",
               "robots.txt keeps search engines off the page: Disallow: / (User-agent: *)",
               "The page names another address as its own: http://partner.com/",
               "No link to mysite.com on the page"};
}

// Every detail field gets a fixed value, so each fault's line has text to quote. The row decides
// only standing, faults, reason, anchor and outbound count.
void LinkJudgementTest::describe()
{
    QFETCH(int, standing);
    QFETCH(QString, faults);
    QFETCH(int, notJudged);
    QFETCH(QString, anchor);
    QFETCH(int, outbound);
    QFETCH(QStringList, lines);

    LinkQuality quality;
    quality.standing = LinkStanding(standing);
    quality.faults = faultsFromCodes(faults);
    quality.notJudged = NotJudgedReason(notJudged);
    quality.target = QStringLiteral("mysite.com");
    quality.rel = QStringLiteral("ugc sponsored nofollow");
    quality.anchorText = anchor;
    quality.outboundLinks = outbound;
    quality.pageRobots = QStringLiteral("X-Robots-Tag: none");
    quality.robotsTxtRule = QStringLiteral("Disallow: / (User-agent: *)");
    quality.canonical = QStringLiteral("http://partner.com/");
    quality.otherAddress = QStringLiteral("http://mysite.com/other");
    QCOMPARE(describeQuality(quality), lines);
}

// Covers all ten fault codes, one bit each, so parsing all of them sets bits 0 to 9, giving 1023.
// Writing them back gives the same list in the same order.
void LinkJudgementTest::faultCodesRoundTrip()
{
    const QString all = QStringLiteral(
        "nofollow,sponsored,ugc,noindex,nofollow-page,robots-txt,canonical,text-only,other-address,missing");
    const LinkFaults faults = faultsFromCodes(all);
    QCOMPARE(int(faults.toInt()), (1 << 10) - 1);
    QCOMPARE(faultCodes(faults), all);
    // The output order is fixed by fault, not by how the flags were combined. Ugc comes before
    // NofollowPage.
    QCOMPARE(faultCodes(LinkFault::Ugc | LinkFault::NofollowPage), QStringLiteral("ugc,nofollow-page"));
    // No faults write a null string, the form the judge rows expect for a link that counts.
    QCOMPARE(faultCodes({}), QString());
    // Codes a later version may add are passed over.
    QCOMPARE(faultsFromCodes(QStringLiteral("cloaked,ugc,,nofollow-pages")), LinkFaults(LinkFault::Ugc));
}

// notJudged builds a result with the given reason and target and no faults. Called without a
// target, it still describes as a single line.
void LinkJudgementTest::notJudgedQuality()
{
    const LinkQuality quality = notJudged(NotJudgedReason::FetchFailed, QStringLiteral("mysite.com"));
    QCOMPARE(quality.standing, LinkStanding::NotJudged);
    QCOMPARE(quality.notJudged, NotJudgedReason::FetchFailed);
    QCOMPARE(quality.target, QStringLiteral("mysite.com"));
    QCOMPARE(quality.faults, LinkFaults());
    QCOMPARE(describeQuality(notJudged(NotJudgedReason::NoTarget)).size(), 1);
}

PELLWICK_TEST_APPLESS_MAIN(LinkJudgementTest)

#include "tst_linkjudgement.moc"
