#include "core/check/LinkQuality.h"

#include <array>
#include <utility>

namespace {

const std::array<std::pair<LinkFault, const char *>, 10> FaultCodes{{
    {LinkFault::Nofollow, "nofollow"},
    {LinkFault::Sponsored, "sponsored"},
    {LinkFault::Ugc, "ugc"},
    {LinkFault::NoindexPage, "noindex"},
    {LinkFault::NofollowPage, "nofollow-page"},
    {LinkFault::RobotsTxtDisallows, "robots-txt"},
    {LinkFault::CanonicalElsewhere, "canonical"},
    {LinkFault::TextWithoutLink, "text-only"},
    {LinkFault::OtherAddress, "other-address"},
    {LinkFault::LinkMissing, "missing"},
}};

} // namespace

QString faultCodes(LinkFaults faults)
{
    QStringList codes;
    for (const auto &[fault, code] : FaultCodes) {
        if (faults.testFlag(fault))
            codes << QLatin1String(code);
    }
    return codes.join(QLatin1Char(','));
}

LinkFaults faultsFromCodes(const QString &codes)
{
    LinkFaults faults;
    for (const QString &code : codes.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        for (const auto &[fault, known] : FaultCodes) {
            if (code.trimmed() == QLatin1String(known))
                faults |= fault;
        }
    }
    return faults;
}

// Placeholder wording until the judgement's own lands.
QStringList describeQuality(const LinkQuality &quality)
{
    switch (quality.standing) {
    case LinkStanding::Counts:
        return {QStringLiteral("Link counts: a followed link to %1").arg(quality.target)};
    case LinkStanding::DoesNotCount:
        return {QStringLiteral("Link does not count: %1").arg(faultCodes(quality.faults))};
    case LinkStanding::NotJudged:
        break;
    }
    return {QStringLiteral("Link quality not judged yet")};
}
