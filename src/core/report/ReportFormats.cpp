/*
 * Turns a site's change flags and the picture and standing enums into the words and short codes
 * that the report formats print.
 */
#include "core/report/ReportFormats.h"

#include "core/report/CheckReport.h"

namespace ReportFormats {

// The three tests are independent. newlyMissing needs !found() and stoppedCounting needs found(),
// so those two never meet, but a site can be both "newly found" and "stopped counting".
QStringList changesInWords(const ReportedSite &site)
{
    QStringList changes;
    if (site.newlyMissing())
        changes << QStringLiteral("newly missing");
    if (site.newlyFound())
        changes << QStringLiteral("newly found");
    if (site.stoppedCounting())
        changes << QStringLiteral("stopped counting");
    return changes;
}

// NotChecked, and any value no case names, falls out of the switch into "not-checked".
QString pictureCode(ResultPicture picture)
{
    switch (picture) {
    case ResultPicture::NotChecked:
        break;
    case ResultPicture::NeitherFound:
        return QStringLiteral("neither-found");
    case ResultPicture::BothFound:
        return QStringLiteral("both-found");
    case ResultPicture::OnlyPreferredFound:
        return QStringLiteral("only-preferred-found");
    case ResultPicture::OnlyMinimumFound:
        return QStringLiteral("only-minimum-found");
    case ResultPicture::BadUrl:
        return QStringLiteral("bad-url");
    case ResultPicture::MinimumNotFound:
        return QStringLiteral("minimum-not-found");
    case ResultPicture::MinimumFound:
        return QStringLiteral("minimum-found");
    }
    return QStringLiteral("not-checked");
}

// NotJudged, and any value no case names, ends as "not-judged".
QString standingCode(LinkStanding standing)
{
    switch (standing) {
    case LinkStanding::Counts:
        return QStringLiteral("counts");
    case LinkStanding::DoesNotCount:
        return QStringLiteral("does-not-count");
    case LinkStanding::NotJudged:
        break;
    }
    return QStringLiteral("not-judged");
}

} // namespace ReportFormats
