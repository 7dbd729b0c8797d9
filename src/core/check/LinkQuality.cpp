/*
 * Turns link judgements into the short codes that are stored, reads those codes back, and puts a
 * judgement into lines of words for the user. faultCodes and faultsFromCodes both walk
 * faultCodeTable, so a code written by one is read back by the other. describeQuality builds its
 * lines from the standing first, then from each fault in table order, then from the anchor text
 * and outbound count.
 */
#include "core/check/LinkQuality.h"

namespace {

// Pairs a fault flag with its stored code. The table below is the only place where the two are
// matched.
struct FaultCode
{
    LinkFault fault;
    QLatin1StringView code;
};

// In the order of LinkFault; the codes are stored, so they never change.
constexpr FaultCode faultCodeTable[] = {
    {LinkFault::Nofollow, QLatin1StringView("nofollow")},
    {LinkFault::Sponsored, QLatin1StringView("sponsored")},
    {LinkFault::Ugc, QLatin1StringView("ugc")},
    {LinkFault::NoindexPage, QLatin1StringView("noindex")},
    {LinkFault::NofollowPage, QLatin1StringView("nofollow-page")},
    {LinkFault::RobotsTxtDisallows, QLatin1StringView("robots-txt")},
    {LinkFault::CanonicalElsewhere, QLatin1StringView("canonical")},
    {LinkFault::TextWithoutLink, QLatin1StringView("text-only")},
    {LinkFault::OtherAddress, QLatin1StringView("other-address")},
    {LinkFault::LinkMissing, QLatin1StringView("missing")},
};

// A page that links to this many other hosts' pages or more reads as a link farm.
constexpr int linkFarmOutboundLinks = 100;

// "a", "a and b", "a, b and c".
QString joinedInWords(const QStringList &words)
{
    // An empty list gives an empty string through value(0), and one word comes back alone.
    // Otherwise all but the last word are joined by commas: {"nofollow","ugc"} gives "nofollow and
    // ugc".
    if (words.size() <= 1)
        return words.value(0);
    return words.first(words.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + words.last();
}

QString anchorTextLine(const QString &anchorText)
{
    return QStringLiteral("Anchor text: \"") + anchorText + u'"';
}

} // namespace

// Walking the table rather than the flag bits fixes the order: Ugc|Nofollow gives "nofollow,ugc".
// No faults gives an empty string.
QString faultCodes(LinkFaults faults)
{
    QStringList codes;
    for (const FaultCode &entry : faultCodeTable) {
        if (faults.testFlag(entry.fault))
            codes.append(entry.code);
    }
    return codes.join(u',');
}

// Each piece is trimmed before it is compared, so "nofollow, ugc" reads as Nofollow|Ugc. An empty
// string or an unknown piece adds nothing, and a repeated code sets its flag only once.
LinkFaults faultsFromCodes(const QString &codes)
{
    LinkFaults faults;
    for (const QStringView code : QStringView(codes).split(u',')) {
        for (const FaultCode &entry : faultCodeTable) {
            if (code.trimmed() == entry.code)
                faults |= entry.fault;
        }
    }
    return faults;
}

QStringList describeQuality(const LinkQuality &quality)
{
    QStringList lines;
    // NotJudged returns from inside this switch, so it never gets the anchor-text or link-farm
    // lines added below.
    switch (quality.standing) {
    case LinkStanding::NotJudged:
        switch (quality.notJudged) {
        case NotJudgedReason::NoTarget:
            lines.append(QStringLiteral("Link quality not judged: no link address in the Preferred HTML Code, and the "
                                        "Minimum Required text is not an address"));
            break;
        case NotJudgedReason::FetchFailed:
            lines.append(QStringLiteral("Link quality not judged: the page could not be fetched"));
            break;
        case NotJudgedReason::None:
        case NotJudgedReason::NotChecked:
            lines.append(QStringLiteral("Link quality not judged yet"));
            break;
        }
        return lines;
    case LinkStanding::Counts:
        lines.append(QStringLiteral("Link counts: a followed link to ") + quality.target);
        break;
    case LinkStanding::DoesNotCount: {
        const LinkFaults faults = quality.faults;
        // The three rel faults are gathered first so that they share one line with the rel as
        // written, for example: Link found, but marked nofollow and sponsored (rel="nofollow
        // sponsored").
        QStringList marks;
        if (faults.testFlag(LinkFault::Nofollow))
            marks.append(QStringLiteral("nofollow"));
        if (faults.testFlag(LinkFault::Sponsored))
            marks.append(QStringLiteral("sponsored"));
        if (faults.testFlag(LinkFault::Ugc))
            marks.append(QStringLiteral("ugc"));
        if (!marks.isEmpty())
            lines.append(QStringLiteral("Link found, but marked ") + joinedInWords(marks) + QStringLiteral(" (rel=\"")
                + quality.rel + QStringLiteral("\")"));
        // When both NoindexPage and NofollowPage are set, both lines quote the same pageRobots
        // text.
        if (faults.testFlag(LinkFault::NoindexPage))
            lines.append(QStringLiteral("The page asks search engines not to index it (") + quality.pageRobots + u')');
        if (faults.testFlag(LinkFault::NofollowPage))
            lines.append(
                QStringLiteral("The page asks search engines not to follow its links (") + quality.pageRobots + u')');
        if (faults.testFlag(LinkFault::RobotsTxtDisallows))
            lines.append(QStringLiteral("robots.txt keeps search engines off the page: ") + quality.robotsTxtRule);
        if (faults.testFlag(LinkFault::CanonicalElsewhere))
            lines.append(QStringLiteral("The page names another address as its own: ") + quality.canonical);
        if (faults.testFlag(LinkFault::TextWithoutLink))
            lines.append(QStringLiteral("Your text is on the page, but not as a link to ") + quality.target);
        if (faults.testFlag(LinkFault::OtherAddress))
            lines.append(QStringLiteral("The link points at another address: ") + quality.otherAddress);
        if (faults.testFlag(LinkFault::LinkMissing))
            lines.append(QStringLiteral("No link to ") + quality.target + QStringLiteral(" on the page"));
        break;
    }
    }
    if (!quality.anchorText.isEmpty())
        lines.append(anchorTextLine(quality.anchorText));
    // With linkFarmOutboundLinks at 100, a page with 99 outbound links adds nothing and one with
    // 100 adds the warning.
    if (quality.outboundLinks >= linkFarmOutboundLinks)
        lines.append(QStringLiteral("The page links to ") + QString::number(quality.outboundLinks)
            + QStringLiteral(" other hosts' pages: it may be a link farm"));
    return lines;
}

// NotJudged, and any value outside the listed cases, leaves the switch and gives "not judged".
QString standingInWords(LinkStanding standing)
{
    switch (standing) {
    case LinkStanding::Counts:
        return QStringLiteral("counts");
    case LinkStanding::DoesNotCount:
        return QStringLiteral("does not count");
    case LinkStanding::NotJudged:
        break;
    }
    return QStringLiteral("not judged");
}
