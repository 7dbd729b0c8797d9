#pragma once

#include <QFlags>
#include <QString>
#include <QStringList>

// Whether the user's link on a partner page counts with search engines. The numbers are stored in
// the register's history: they never change.
enum class LinkStanding : int {
    NotJudged = 0, // no address to look for, or the page could not be fetched
    Counts = 1, // a followed link to the user's address on a page that may be indexed
    DoesNotCount = 2, // see the faults
};

// Why a link does not count; every one that applies is kept.
enum class LinkFault : unsigned {
    Nofollow = 1U << 0, // rel="nofollow" on the link
    Sponsored = 1U << 1, // rel="sponsored"
    Ugc = 1U << 2, // rel="ugc"
    NoindexPage = 1U << 3, // the robots meta tag or the X-Robots-Tag header says noindex (or none)
    NofollowPage = 1U << 4, // ... says nofollow (or none)
    RobotsTxtDisallows = 1U << 5, // the host's robots.txt keeps crawlers off the page
    CanonicalElsewhere = 1U << 6, // the page names another address as its canonical one
    TextWithoutLink = 1U << 7, // the user's text is there, but no link to the user's address
    OtherAddress = 1U << 8, // the only links to the user's host point at another address there
    LinkMissing = 1U << 9, // neither a link to the user's address nor the user's text
};
Q_DECLARE_FLAGS(LinkFaults, LinkFault)
Q_DECLARE_OPERATORS_FOR_FLAGS(LinkFaults)

// Why a link was not judged.
enum class NotJudgedReason : int {
    None = 0,
    NotChecked = 1, // no check has judged it yet
    NoTarget = 2, // no address to look for: no href in the Preferred HTML Code, no address as Minimum Required
    FetchFailed = 3, // the page could not be fetched
};

// The judgement of one site's link, with what it rests on.
struct LinkQuality
{
    LinkStanding standing = LinkStanding::NotJudged;
    LinkFaults faults;
    NotJudgedReason notJudged = NotJudgedReason::NotChecked;
    QString target; // the address looked for, as the user wrote it
    QString rel; // the rel attribute of the link the verdict rests on, as written
    QString anchorText; // that link's visible text (an image's alt text when it has none)
    int linksToTarget = 0; // links on the page to the user's address
    int outboundLinks = 0; // links on the page to other hosts than the page's own
    QString pageRobots; // what asked for noindex or nofollow: a meta tag or a header, as written
    QString robotsTxtRule; // the robots.txt rule that keeps crawlers off, with its user agent
    QString canonical; // the canonical address, when it is elsewhere
    QString otherAddress; // the first address on the user's host that a link points at instead

    friend bool operator==(const LinkQuality &, const LinkQuality &) = default;
};

// The standing in a word or three, as reports and exports write it: "counts", "does not count",
// "not judged".
QString standingInWords(LinkStanding standing);

// The faults as stored: their short codes ("nofollow", "sponsored", "ugc", "noindex",
// "nofollow-page", "robots-txt", "canonical", "text-only", "other-address", "missing") joined by
// commas, in the order of LinkFault. Unknown codes are ignored when read back.
QString faultCodes(LinkFaults faults);
LinkFaults faultsFromCodes(const QString &codes);

// The judgement in words, one line per reason, as the record panel and the list's tooltip show it,
// for example: Link found, but marked nofollow (rel="nofollow sponsored").
QStringList describeQuality(const LinkQuality &quality);
