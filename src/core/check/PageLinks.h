#pragma once

#include "core/check/LinkTarget.h"
#include "platform/HttpClient.h"

#include <QList>
#include <QString>

// One link of a page to the user's host.
struct TargetLink
{
    QString href; // resolved against the page's address and its <base>
    QString rel; // as written; empty without one
    QString anchorText; // visible text, entities decoded, spaces collapsed; an image's alt text when empty
    bool samePage = false; // points at the target's own page (its path and query, when the target has them)
};

// What one fetched page tells about the user's link, before robots.txt is read. Made on the
// fetching thread from the page's text; the text itself is not kept.
struct PageLinkFacts
{
    QString pageUrl; // the address that gave the page, after redirects
    QList<TargetLink> links; // every <a href> to the target's host, in page order
    int outboundLinks = 0; // every <a href> to another host than the page's own
    // The robots meta tags (name "robots" or "googlebot") and X-Robots-Tag headers (general or for
    // googlebot) that say noindex, nofollow or none, as written; empty when none does.
    QString noindexSource;
    QString nofollowSource;
    QString canonical; // the canonical address from <link rel="canonical"> or a Link header, resolved; empty without
};

// Reads a page: the <a> elements (not those inside comments, <script>, <style>, <template>,
// <textarea> or <title>), the <base>, the robots meta tags and the canonical <link>, and from the
// final answer's headers X-Robots-Tag and Link. Linear in the page's length. A <base> applies to the
// links after it (where every page puts it: in the head).
PageLinkFacts readPageLinks(
    const QString &page, const QString &pageUrl, const QList<HttpHeader> &headers, const LinkTarget &target);
