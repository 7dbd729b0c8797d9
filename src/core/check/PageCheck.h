#pragma once

#include "platform/HttpClient.h"

#include <QString>

#include <optional>

// One site of a check run as the worker needs it: read from the register on the main thread when
// the run starts, and never changed afterwards, as the running window locks the record and the
// list.
struct PageCheck
{
    int item = -1;       // the list item that shows this site's result
    QString url;         // the address fetched
    QString fallbackUrl; // fetched when the host of `url` does not resolve or cannot be reached
    QString shortCheck;
    QString longCheck;
    bool removeSpaces = false;
};

// What the worker found for one site, for the main thread to store.
struct PageCheckOutcome
{
    int item = -1;
    int image = 0;
    bool stampLastFound = false;
    bool moveOn = false; // no page was compared: the table moves on to the next record
    QString fetchedUrl;  // the address whose answer, or failure, gave the result
    QString passedOver;  // the address tried before it, which could not be reached; empty if none
};

// The outcome of a site from its fetch: the page, or nothing when the fetch failed. Decodes and
// matches the page on the calling thread, and frees the page's bytes as soon as its text is made.
PageCheckOutcome judgePage(const PageCheck &site, std::optional<HttpResponse> response);
