#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The parts of an address as they stand in the text, nothing copied or decoded: the generic
// split of an address into scheme, authority, path, query and fragment. A part that is absent is
// a null view (an empty query after "?" is an empty, non-null view).
struct AddressParts
{
    QStringView scheme; // without its ":"
    QStringView authority; // without its "//"; null when the address has none
    QStringView path;
    QStringView query; // without its "?"
    QStringView fragment; // without its "#"
};
AddressParts splitAddress(QStringView address);

// The host name of an authority ("user@Host:8080" gives "Host"), and its port ("8080"; null
// when none was given). Neither is changed in any way.
QStringView hostOfAuthority(QStringView authority);
QStringView portOfAuthority(QStringView authority);

// A host name without a leading "www." (case ignored) and without a trailing ".".
QStringView withoutWww(QStringView host);

// Whether two host names are the same, case ignored, after withoutWww. Names with other than
// ASCII characters are compared in their ASCII (punycode) form.
bool sameHostName(QStringView a, QStringView b);

// An http or https address, made whole: the scheme and host name lower case, the default port
// dropped, the path with its "." and ".." segments worked out.
struct WebAddress
{
    QString scheme; // "http" or "https"
    QString hostName; // lower case, ASCII form
    QString port; // empty when it is the scheme's default
    QString path; // "/" at least
    QString query; // without its "?"
    bool hasQuery = false;
    QString fragment; // without its "#"; not part of toString()

    // host[:port]
    QString host() const;
    // scheme://host[:port]path[?query]
    QString toString() const;
};

// An absolute http or https address; none for any other scheme, or without a host.
std::optional<WebAddress> parseWebAddress(QStringView address);

// A link's address read against the address of the page it stands on (its base): absolute,
// protocol-relative ("//host/x"), absolute path, query only, or relative path. None when it
// names another scheme than http or https (javascript:, mailto:), holds only a fragment, or is
// empty.
std::optional<WebAddress> resolveWebAddress(QStringView href, const WebAddress &base);

// The host name the link points at without resolving the rest: the base's host name for a relative
// link. Null for links resolveWebAddress would give none. A view on href or on base.hostName.
QStringView linkHostName(QStringView href, const WebAddress &base);

// The text of an href as a browser reads it: spaces, tabs and line breaks at either end dropped.
QStringView trimmedHref(QStringView href);
