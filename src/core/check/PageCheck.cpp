#include "core/check/PageCheck.h"

#include "core/check/PageMatch.h"
#include "platform/BodyDecoder.h"

namespace {

// Pages shorter than this are not worth comparing: an empty answer, a bare redirect notice.
constexpr qsizetype ShortestComparedPage = 10;

} // namespace

PageCheckOutcome judgePage(const PageCheck &site, std::optional<HttpResponse> response)
{
    PageCheckOutcome outcome;
    outcome.item = site.item;
    outcome.fetchedUrl = site.url;
    if (!response) {
        outcome.picture = ResultPicture::MinimumNotFound;
        outcome.moveOn = true;
    } else if (response->body.size() < ShortestComparedPage) {
        outcome.picture = ResultPicture::BadUrl;
        outcome.moveOn = true;
    } else {
        // A page may be large: its raw bytes go as soon as its text is made, and the match works
        // on that text in place, so no more than two copies are ever alive.
        QString page = decodeBody(response->body, response->contentType);
        response.reset();
        const MatchResult match = matchPage(std::move(page), site.shortCheck, site.longCheck, site.removeSpaces);
        outcome.picture = match.picture;
        outcome.stampLastFound = match.minimumFound || match.preferredFound;
    }
    return outcome;
}
