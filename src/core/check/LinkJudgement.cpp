#include "core/check/LinkJudgement.h"

#include "core/check/HtmlScan.h"
#include "core/check/WebAddress.h"

namespace {

// The faults a link's rel gives it: nofollow, sponsored, ugc, in any case and any spacing.
LinkFaults relFaults(QStringView rel)
{
    LinkFaults faults;
    qsizetype pos = 0;
    while (pos < rel.size()) {
        while (pos < rel.size() && isHtmlSpace(rel[pos].unicode()))
            ++pos;
        const qsizetype start = pos;
        while (pos < rel.size() && !isHtmlSpace(rel[pos].unicode()))
            ++pos;
        const QStringView word = rel.sliced(start, pos - start);
        if (isName(word, QLatin1StringView("nofollow")))
            faults |= LinkFault::Nofollow;
        else if (isName(word, QLatin1StringView("sponsored")))
            faults |= LinkFault::Sponsored;
        else if (isName(word, QLatin1StringView("ugc")))
            faults |= LinkFault::Ugc;
    }
    return faults;
}

// An address in the form two addresses of one page share: no scheme, no leading "www.", no
// default port, no fragment ("http://www.Site.com:80/#top" and "https://site.com" are one page).
QString pageIdentity(const QString &address)
{
    const std::optional<WebAddress> web = parseWebAddress(address);
    if (!web)
        return address;
    QString identity = withoutWww(web->hostName).toString();
    if (!web->port.isEmpty())
        identity += u':' + web->port;
    identity += web->path;
    if (web->hasQuery)
        identity += u'?' + web->query;
    return identity;
}

} // namespace

LinkQuality judgeLink(
    const LinkTarget &target, const PageLinkFacts &facts, bool textFound, const RobotsRules::Verdict &robots)
{
    LinkQuality quality;
    quality.notJudged = NotJudgedReason::None;
    quality.target = target.shown;
    quality.outboundLinks = facts.outboundLinks;

    // The link the verdict rests on: the first followed link to the target's page, or, when every
    // one has a rel fault, the first of them.
    const TargetLink *chosen = nullptr;
    LinkFaults chosenFaults;
    const TargetLink *firstOtherAddress = nullptr;
    for (const TargetLink &link : facts.links) {
        if (!link.samePage) {
            if (!firstOtherAddress)
                firstOtherAddress = &link;
            continue;
        }
        ++quality.linksToTarget;
        const LinkFaults faults = relFaults(link.rel);
        if (!chosen || (chosenFaults && !faults)) {
            chosen = &link;
            chosenFaults = faults;
        }
    }

    if (chosen) {
        quality.faults |= chosenFaults;
        quality.rel = chosen->rel;
        quality.anchorText = chosen->anchorText;
    } else if (firstOtherAddress) {
        quality.faults |= LinkFault::OtherAddress;
        quality.otherAddress = firstOtherAddress->href;
    } else if (textFound) {
        quality.faults |= LinkFault::TextWithoutLink;
    } else {
        quality.faults |= LinkFault::LinkMissing;
    }

    if (!facts.noindexSource.isEmpty())
        quality.faults |= LinkFault::NoindexPage;
    if (!facts.nofollowSource.isEmpty())
        quality.faults |= LinkFault::NofollowPage;
    // One text for both: a source that says both (a "none", or one header) stands in it once.
    QStringList sources = facts.noindexSource.split(QStringLiteral("; "), Qt::SkipEmptyParts);
    for (const QString &source : facts.nofollowSource.split(QStringLiteral("; "), Qt::SkipEmptyParts)) {
        if (!sources.contains(source))
            sources.append(source);
    }
    quality.pageRobots = sources.join(QStringLiteral("; "));

    if (!robots.allowed) {
        quality.faults |= LinkFault::RobotsTxtDisallows;
        quality.robotsTxtRule = robots.rule;
    }

    if (!facts.canonical.isEmpty() && pageIdentity(facts.canonical) != pageIdentity(facts.pageUrl)) {
        quality.faults |= LinkFault::CanonicalElsewhere;
        quality.canonical = facts.canonical;
    }

    quality.standing = quality.faults ? LinkStanding::DoesNotCount : LinkStanding::Counts;
    return quality;
}

LinkQuality notJudged(NotJudgedReason reason, const QString &target)
{
    LinkQuality quality;
    quality.standing = LinkStanding::NotJudged;
    quality.notJudged = reason;
    quality.target = target;
    return quality;
}
