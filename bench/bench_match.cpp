// Time of one page match on a large partner page, with and without "Remove Spaces", and of the
// tag stripper alone on inputs built to expose a stripper that is not linear.
//
// Run: bench_match [runs]   (default 15). Prints the median milliseconds per call.

#include "core/check/PageMatch.h"

#include "BenchTimes.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

// About 1 MB of HTML holding 20,000 tags (about 10,000 links, one a line, padded with spaces),
// with the strings looked for standing only at the very end.
QString makePage()
{
    QString page;
    page.reserve(1000 * 1000 + 1000);
    page += QStringLiteral("<html>\r\n<body>\r\n");
    // 4 tags around the body, 2 per link, the last link being the one looked for.
    for (int i = 0; i < 9997; ++i) {
        const qsizetype end = page.size() + 100;
        page += QStringLiteral("Partner %1 on gardens. ").arg(i);
        page += QStringLiteral("<a href=\"http://www.p%1.example.org/\">Partner %1</a>").arg(i);
        while (page.size() < end - 2)
            page += QLatin1Char(' ');
        page += QStringLiteral("\r\n");
    }
    page += QStringLiteral("<a href=\"http://www.mysite.example.com\">My   Own Site</a>\r\n</body>\r\n</html>\r\n");
    return page;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const QString page = makePage();
    const QString minimum = QStringLiteral("MYSITE.example.com");
    const QString preferred = QStringLiteral("<a href=\"http://www.mysite.example.com\">My Own Site</a>");
    std::printf("page: %lld characters, %lld tags; median of %d runs\n", static_cast<long long>(page.size()),
        static_cast<long long>(page.count(QLatin1Char('<'))), runs);

    int found = 0;
    for (const bool removeSpaces : {false, true}) {
        const double ms = benchTimesMs(runs, [&] {
            const MatchResult result = matchPage(page, minimum, preferred, removeSpaces);
            found += result.minimumFound + result.preferredFound;
        }).median;
        std::printf("matchPage, removeSpaces=%-5s  %8.2f ms\n", removeSpaces ? "true" : "false", ms);
    }

    const QString closersThenTag = QString(1000 * 1000, QLatin1Char('>')) + QStringLiteral("<b>");
    const QString openersThenClose = QString(1000 * 1000, QLatin1Char('<')) + QStringLiteral(">");
    const QString manyTags = QStringLiteral("<i>x").repeated(250 * 1000);
    qsizetype kept = 0;
    const struct
    {
        const char *name;
        const QString *text;
    } inputs[] = {
        {"StripTags, 1M '>' then a tag ", &closersThenTag},
        {"StripTags, 1M '<' then '>'   ", &openersThenClose},
        {"StripTags, 250k tags         ", &manyTags},
        {"StripTags, the 1 MB page     ", &page},
    };
    for (const auto &input : inputs) {
        const double ms = benchTimesMs(runs, [&] { kept += stripTags(*input.text).size(); }).median;
        std::printf("%s  %8.2f ms\n", input.name, ms);
    }
    // Use the results so that no call can be left out.
    return (found == 0 && kept == 0) ? 1 : 0;
}
