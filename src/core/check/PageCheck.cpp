#include "core/check/PageCheck.h"

#include "core/check/LinkJudgement.h"
#include "core/check/PageMatch.h"
#include "platform/BodyDecoder.h"

#include <QUrl>

namespace {

// Pages shorter than this are not worth comparing: an empty answer, a bare redirect notice.
constexpr qsizetype ShortestComparedPage = 10;

} // namespace

PageCheckOutcome judgePage(
    const PageCheck &site, std::optional<HttpResponse> response, const QString &failure, int failedStatus)
{
    PageCheckOutcome outcome;
    outcome.item = site.item;
    outcome.fetchedUrl = site.url;
    const QString target = site.target ? site.target->shown : QString();
    if (!response) {
        outcome.picture = ResultPicture::MinimumNotFound;
        outcome.moveOn = true;
        outcome.failure = failure;
        outcome.httpStatus = failedStatus;
        outcome.quality = notJudged(site.target ? NotJudgedReason::FetchFailed : NotJudgedReason::NoTarget, target);
        return outcome;
    }
    outcome.httpStatus = response->status;
    outcome.finalUrl = response->url;
    if (response->body.size() < ShortestComparedPage) {
        outcome.picture = ResultPicture::BadUrl;
        outcome.moveOn = true;
        outcome.failure = QStringLiteral("The answer is too short to be a page");
        outcome.quality = notJudged(site.target ? NotJudgedReason::FetchFailed : NotJudgedReason::NoTarget, target);
        return outcome;
    }
    // A page may be large: its raw bytes go as soon as its text is made, and the match works on
    // that text in place, so no more than two copies are ever alive. The links are read first,
    // from the page as it came, before the match lower-cases it.
    QString page = decodeBody(response->body, response->contentType);
    response->body = QByteArray();
    if (site.target)
        outcome.pendingFacts = readPageLinks(page, response->url, response->headers, *site.target);
    else
        outcome.quality = notJudged(NotJudgedReason::NoTarget);
    response.reset();
    const MatchResult match = matchPage(std::move(page), site.shortCheck, site.longCheck, site.removeSpaces);
    outcome.picture = match.picture;
    outcome.stampLastFound = match.minimumFound || match.preferredFound;
    outcome.textFound = outcome.stampLastFound;
    return outcome;
}

void completeQuality(PageCheckOutcome &outcome, const LinkTarget &target, const RobotsRules &rules)
{
    if (!outcome.pendingFacts)
        return;
    const QUrl page(outcome.pendingFacts->pageUrl);
    const QString pathAndQuery = QString::fromUtf8(
        page.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment));
    outcome.quality = judgeLink(target, *outcome.pendingFacts, outcome.textFound,
        rules.verdictFor(pathAndQuery.isEmpty() ? QStringLiteral("/") : pathAndQuery));
    outcome.pendingFacts.reset();
}
