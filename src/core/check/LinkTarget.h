#pragma once

#include <QString>

#include <optional>

// The address of the user's own link, which a partner page must link to.
struct LinkTarget
{
    QString host; // lower case, without a leading "www.", with ":port" when one was given
    QString path; // empty when any page of the host will do; otherwise starts with "/"
    QString query; // without its "?"; empty when the target has none
    QString shown; // the address as the user wrote it, for messages

    friend bool operator==(const LinkTarget &, const LinkTarget &) = default;
};

// The target of a site: the href of the first link in its Preferred HTML Code when it has one;
// otherwise its Minimum Required text when that reads as a host or an address ("mysite.com",
// "www.mysite.com/page", "http://mysite.com/"); otherwise none.
std::optional<LinkTarget> linkTargetFor(const QString &minimumRequired, const QString &preferredCode);
