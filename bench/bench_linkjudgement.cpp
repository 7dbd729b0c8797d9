// Time of the link judgement on large partner pages: reading the page's links, robots meta and
// canonical in one pass, then the verdict. Pages of about 1 MB and 10 MB, full of links to other
// hosts (a link farm's worst case) and of ordinary markup, in ASCII and with other characters, and
// a bare list of short links.
//
// Run: bench_linkjudgement [runs]   (default 9). Prints the median milliseconds per call, and the
// median and fastest per MB of page (the page's size in UTF-8, as it came over the wire).

#include "core/check/LinkJudgement.h"

#include "BenchTimes.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

// About `bytes` of HTML: a head with robots meta and a canonical, then one line per partner, each
// with a link to another host, some markup with attributes, and a few words; a comment and a script
// every so often; the user's link at the very end.
QString makePage(qsizetype bytes, bool otherThanAscii)
{
    const QString words = otherThanAscii ? QString::fromUtf8("Jardins fleuris et caf\u00e9s \u2013 \u65e5\u672c\u306e\u5ead ")
                                         : QStringLiteral("Gardens in bloom and cafes - gardens of Japan ");
    QString page;
    page.reserve(bytes + 1000);
    page += QStringLiteral("<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\">\r\n"
                           "<meta name=\"robots\" content=\"index, follow\">\r\n"
                           "<link rel=\"canonical\" href=\"http://partner.example.org/links.html\">\r\n"
                           "<title>Partners</title></head>\r\n<body>\r\n");
    qsizetype size = 0;
    for (int i = 0; size < bytes; ++i) {
        const qsizetype before = page.size();
        page += QStringLiteral("<li class=\"partner\" data-id='%1'><span style=\"color:#333\">%2</span> "
                               "<a href=\"http://www.p%1.example.net/links/?from=partner&amp;id=%1\" rel=\"noopener\" "
                               "title=\"Partner %1\">Partner %1 <b>%2</b></a></li>\r\n")
                    .arg(i)
                    .arg(words);
        if (i % 50 == 0)
            page += QStringLiteral("<!-- <a href=\"http://mysite.example.com/\">old link</a> -->\r\n"
                                   "<script>var n = %1; if (n < 3) document.write('<a href=\"/x\">x</a>');</script>\r\n")
                        .arg(i);
        size += otherThanAscii ? QStringView(page).sliced(before).toUtf8().size() : page.size() - before;
    }
    page += QStringLiteral("<p><a href=\"http://mysite.example.com/\">My &amp; Own Site</a></p>\r\n</body></html>\r\n");
    return page;
}

// About `bytes` of nothing but short links to other hosts, one a line: the most links a page can hold.
QString makeLinkListPage(qsizetype bytes)
{
    QString page;
    page.reserve(bytes + 1000);
    for (int i = 0; page.size() < bytes; ++i)
        page += QStringLiteral("<a href=\"http://p%1.example.net/\">Partner %1</a><br>\r\n").arg(i);
    page += QStringLiteral("<a href=\"http://mysite.example.com/\">My Own Site</a>\r\n");
    return page;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const LinkTarget target = *linkTargetFor(QString(), QStringLiteral("<a href=\"http://www.mysite.example.com/\">x</a>"));
    const RobotsRules robots = RobotsRules::parse("User-agent: *\nDisallow: /private/\nAllow: /private/ok*$\n");
    const QList<HttpHeader> headers = {{"Content-Type", "text/html"}, {"X-Robots-Tag", "otherbot: noindex"},
        {"Link", "</style.css>; rel=preload"}};
    std::printf("%d runs\n", runs);

    int counted = 0;
    for (const qsizetype megabytes : {1, 10}) {
        for (const int kind : {0, 1, 2}) {
            const bool otherThanAscii = kind == 1;
            const QString page = kind == 2 ? makeLinkListPage(megabytes * 1000 * 1000)
                                           : makePage(megabytes * 1000 * 1000, otherThanAscii);
            const double utf8Megabytes = double(page.toUtf8().size()) / 1e6;
            int links = 0;
            const BenchTimes ms = benchTimesMs(runs, [&] {
                const PageLinkFacts facts =
                    readPageLinks(page, QStringLiteral("http://partner.example.org/links.html"), headers, target);
                const LinkQuality quality =
                    judgeLink(target, facts, true, robots.verdictFor(QStringLiteral("/links.html")));
                counted += quality.standing == LinkStanding::Counts;
                links = facts.outboundLinks;
            });
            std::printf("%-9s %5.1f MB, %7d outbound links: median %7.2f ms, %5.2f ms per MB; fastest %5.2f ms per MB\n",
                kind == 2 ? "links" : otherThanAscii ? "non-ASCII" : "ASCII", utf8Megabytes, links, ms.median,
                ms.median / utf8Megabytes, ms.fastest / utf8Megabytes);
        }
    }
    // The link at the end must have been found every time, or the figures measured the wrong work.
    std::printf("judged as counting: %d of %d\n", counted, runs * 6);
    return counted == runs * 6 ? 0 : 1;
}
