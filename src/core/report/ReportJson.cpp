/*
 * Turns a CheckReport into an indented JSON document. The document holds a header with the time,
 * register file and run id, a summary of counts, the names of sites whose state changed, the
 * recent runs and one object per site. siteObject builds each site's object, writing empty texts,
 * a zero HTTP status and an invalid last-found time as null so readers can tell "none" from a
 * value. Picture and standing codes come from the ReportFormats helpers.
 */
#include "core/report/CheckReport.h"
#include "core/report/ReportFormats.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Empty text becomes JSON null rather than "", so a missing anchor text, final address or failure
// reads as absent.
QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// Keeps the order of `sites`; a site listed twice is written twice.
QJsonArray namesOf(const QList<const ReportedSite *> &sites)
{
    QJsonArray names;
    for (const ReportedSite *site : sites)
        names.append(site->name);
    return names;
}

QJsonObject siteObject(const ReportedSite &site)
{
    QJsonArray faults;
    // faultCodes joins the codes with commas, and splitting turns them back into an array. The
    // emptiness check keeps a site without faults at [] rather than [""], which splitting an empty
    // string would give.
    const QString codes = faultCodes(site.quality.faults);
    if (!codes.isEmpty()) {
        for (const QString &code : codes.split(u','))
            faults.append(code);
    }
    // An HTTP status of zero or below is written as null.
    return QJsonObject{
        {QStringLiteral("name"), site.name},
        {QStringLiteral("url"), site.url},
        {QStringLiteral("checked"), site.checked},
        {QStringLiteral("result"), resultInWords(site)},
        {QStringLiteral("picture"), ReportFormats::pictureCode(site.picture)},
        {QStringLiteral("pictureBefore"), ReportFormats::pictureCode(site.pictureBefore)},
        {QStringLiteral("standing"), ReportFormats::standingCode(site.quality.standing)},
        {QStringLiteral("standingBefore"), ReportFormats::standingCode(site.standingBefore)},
        {QStringLiteral("faults"), faults},
        {QStringLiteral("reasons"), QJsonArray::fromStringList(describeQuality(site.quality))},
        {QStringLiteral("anchorText"), textOrNull(site.quality.anchorText)},
        {QStringLiteral("httpStatus"),
            site.httpStatus > 0 ? QJsonValue(site.httpStatus) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("finalUrl"), textOrNull(site.finalUrl)},
        {QStringLiteral("failure"), textOrNull(site.failure)},
        {QStringLiteral("lastFound"),
            site.lastFound.isValid() ? QJsonValue(site.lastFound.toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("changes"), QJsonArray::fromStringList(ReportFormats::changesInWords(site))},
    };
}

} // namespace

namespace ReportFormats {

QByteArray json(const CheckReport &report)
{
    QJsonArray sites;
    for (const ReportedSite &site : report.sites)
        sites.append(siteObject(site));
    QJsonArray runs;
    for (const ReportedRun &run : report.recentRuns) {
        // Each run's time is converted to UTC before formatting, so its ISO text ends in Z
        // whatever the local time zone.
        runs.append(QJsonObject{{QStringLiteral("runId"), run.runId},
            {QStringLiteral("at"), run.at.toUTC().toString(Qt::ISODate)}, {QStringLiteral("found"), run.found},
            {QStringLiteral("missing"), run.missing}});
    }
    // The summary counts and the three change lists are asked of CheckReport at this point; the
    // runs and sites were built above.
    const QJsonObject document{
        {QStringLiteral("madeAt"), report.madeAt.toUTC().toString(Qt::ISODate)},
        {QStringLiteral("register"), report.registerFile},
        {QStringLiteral("runId"), report.runId},
        {QStringLiteral("summary"),
            QJsonObject{{QStringLiteral("checked"), report.checked()}, {QStringLiteral("found"), report.found()},
                {QStringLiteral("minimumOnly"), report.minimumOnly()}, {QStringLiteral("missing"), report.missing()},
                {QStringLiteral("failed"), report.failed()}, {QStringLiteral("doesNotCount"), report.doesNotCount()}}},
        {QStringLiteral("changes"),
            QJsonObject{{QStringLiteral("newlyMissing"), namesOf(report.newlyMissing())},
                {QStringLiteral("newlyFound"), namesOf(report.newlyFound())},
                {QStringLiteral("stoppedCounting"), namesOf(report.stoppedCounting())}}},
        {QStringLiteral("recentRuns"), runs},
        {QStringLiteral("sites"), sites},
    };
    // QJsonObject keeps its keys sorted, so keys appear in the file alphabetically rather than in
    // the order written here.
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

} // namespace ReportFormats
