#pragma once

#include "core/check/ResultPicture.h"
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
};

// The outcome of a site from its fetch: the page, or nothing when the fetch failed. Decodes and
// matches the page on the calling thread, and frees the page's bytes as soon as its text is made.
PageCheckOutcome judgePage(const PageCheck &site, std::optional<HttpResponse> response);
