#pragma once

#include "core/check/LinkQuality.h"
#include "core/check/LinkTarget.h"
#include "core/check/PageLinks.h"
#include "core/check/ResultPicture.h"
#include "core/check/RobotsRules.h"
#include "platform/HttpClient.h"

#include <QString>

#include <optional>

// One site of a check run as its fetching thread needs it: read from the register on the
// register's thread when the run starts, and never changed afterwards, as nothing else writes the
// register while the run lasts.
struct PageCheck
{
    int item = -1; // the site's place in the run's list of sites
    QString url; // the address fetched
    QString fallbackUrl; // fetched when the host of `url` does not resolve or cannot be reached
    QString shortCheck;
    QString longCheck;
    bool removeSpaces = false;
    std::optional<LinkTarget> target; // the user's own address, whose link is judged; none: not judged
};

// What the fetching thread found for one site, for the register's thread to store.
struct PageCheckOutcome
{
    int item = -1;
    ResultPicture picture = ResultPicture::NotChecked;
    bool stampLastFound = false;
    bool moveOn = false; // no page was compared: the table moves on to the next record
    QString fetchedUrl; // the address whose answer, or failure, gave the result
    QString passedOver; // the address tried before it, which could not be reached; empty if none
    LinkQuality quality; // whether the user's link counts; complete once the outcome is handed back
    int httpStatus = 0; // the final answer's status; 0 when there was none
    QString finalUrl; // the address that gave the page, after redirects; empty when none did
    QString failure; // why the page could not be fetched; empty when it was

    // Between the page and its host's robots.txt: what the page told about the user's link, and
    // whether the site's text was on it. Empty once the quality is complete.
    std::optional<PageLinkFacts> pendingFacts;
    bool textFound = false;
};

// The outcome of a site from its fetch: the page, or nothing when the fetch failed (`failure`
// says why, `failedStatus` is the error status when there was one). Decodes and matches the page
// on the calling thread, reads what it tells about the user's link, and frees the page's bytes as
// soon as its text is made. The link's quality waits for the host's robots.txt (pendingFacts).
PageCheckOutcome judgePage(const PageCheck &site, std::optional<HttpResponse> response,
    const QString &failure = QString(), int failedStatus = 0);

// Completes the quality of an outcome whose page was read, with the rules of its host.
void completeQuality(PageCheckOutcome &outcome, const LinkTarget &target, const RobotsRules &rules);
