/*
 * Parses and resolves http and https addresses into WebAddress values: the scheme and host are
 * lower-cased, the host is in ASCII form, a default port is dropped and dot segments are removed.
 * splitAddress cuts a string into scheme, authority, path, query and fragment views.
 * parseWebAddress and resolveWebAddress build on it, and setAuthority fills the host and port
 * through hostOfAuthority and portOfAuthority. linkHostName and sameHostName are cheaper paths for
 * comparing the hosts of the many links on a page. Nothing keeps state, and a returned view points
 * into its argument or into base, so it lives only as long as they do.
 */
#include "core/check/WebAddress.h"

#include <QList>
#include <QUrl>

namespace {

bool isAsciiAlpha(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isSchemeChar(char16_t c)
{
    return isAsciiAlpha(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Only A to Z change, and every other code unit is left as it is, so the comparisons below stay
// exact for non-ASCII text.
char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

bool isWebScheme(QStringView scheme)
{
    // Checking the size first keeps the reads of text[3] and text[4] in range. The whole check
    // accepts "http" or "https" in any case.
    if (scheme.size() != 4 && scheme.size() != 5)
        return false;
    const char16_t *text = scheme.utf16();
    return asciiLower(text[0]) == u'h' && asciiLower(text[1]) == u't' && asciiLower(text[2]) == u't'
        && asciiLower(text[3]) == u'p' && (scheme.size() == 4 || asciiLower(text[4]) == u's');
}

// A host name as compared and shown: lower case, ASCII form, no trailing ".".
QString normalHostName(QStringView host)
{
    while (host.endsWith(u'.'))
        host.chop(1);
    // ASCII names skip QUrl::toAce, and so does almost every host.
    if (isAscii(host))
        return host.toString().toLower();
    return QString::fromLatin1(QUrl::toAce(host.toString())).toLower();
}

// Removes "." and ".." segments from an absolute path, as a browser does before it asks for it.
QString removeDotSegments(QStringView path)
{
    // Without a "." there can be no dot segment, so the path is returned unchanged, and an empty
    // path becomes "/". The split below expects the path to start with "/".
    if (!path.contains(u'.'))
        return path.isEmpty() ? QStringLiteral("/") : path.toString();
    QList<QStringView> kept;
    // Example: "/a/./b/../c" splits into "", "a", ".", "b", "..", "c" and gives "/a/c".
    const QList<QStringView> segments = path.split(u'/');
    // The first segment is the empty one before the leading "/".
    for (qsizetype i = 1; i < segments.size(); ++i) {
        const QStringView segment = segments.at(i);
        const bool last = i == segments.size() - 1;
        if (segment == u".") {
            // A final "." or ".." keeps a trailing slash: "/a/b/.." gives "/a/".
            if (last)
                kept.append(QStringView());
        } else if (segment == u"..") {
            // A ".." at the root is dropped: "/../x" gives "/x".
            if (!kept.isEmpty())
                kept.removeLast();
            if (last)
                kept.append(QStringView());
        } else {
            kept.append(segment);
        }
    }
    QString result;
    result.reserve(path.size());
    for (const QStringView segment : kept) {
        result += u'/';
        result += segment;
    }
    return result.isEmpty() ? QStringLiteral("/") : result;
}

// Fills the host and port of an address from its authority; false when there is no usable host.
bool setAuthority(WebAddress &address, QStringView authority)
{
    const QStringView host = hostOfAuthority(authority);
    if (host.isEmpty())
        return false;
    address.hostName = normalHostName(host);
    if (address.hostName.isEmpty())
        return false;
    // address.scheme must already be set, because the default port depends on it. Both callers set
    // the scheme before they call this.
    const QStringView port = portOfAuthority(authority);
    address.port.clear();
    if (!port.isEmpty()) {
        bool ok = false;
        const int number = port.toInt(&ok);
        if (!ok || number < 0 || number > 65535)
            return false;
        const int defaultPort = address.scheme == u"https" ? 443 : 80;
        if (number != defaultPort)
            address.port = QString::number(number);
    }
    return true;
}

} // namespace

AddressParts splitAddress(QStringView address)
{
    AddressParts parts;
    qsizetype i = 0;
    const qsizetype size = address.size();
    if (size > 0 && isAsciiAlpha(address[0].unicode())) {
        qsizetype j = 1;
        while (j < size && isSchemeChar(address[j].unicode()))
            ++j;
        if (j < size && address[j] == u':') {
            parts.scheme = address.first(j);
            i = j + 1;
        }
    }
    if (address.sliced(i).startsWith(u"//")) {
        qsizetype end = i + 2;
        while (end < size && address[end] != u'/' && address[end] != u'?' && address[end] != u'#')
            ++end;
        parts.authority = address.sliced(i + 2, end - i - 2);
        // An empty but non-null view marks "//" with nothing after it. Callers use isNull to tell
        // that case apart from an address with no authority.
        if (parts.authority.isNull())
            parts.authority = QStringView(u"");
        i = end;
    }
    qsizetype end = i;
    while (end < size && address[end] != u'?' && address[end] != u'#')
        ++end;
    parts.path = address.sliced(i, end - i);
    i = end;
    if (i < size && address[i] == u'?') {
        end = i + 1;
        while (end < size && address[end] != u'#')
            ++end;
        parts.query = address.sliced(i + 1, end - i - 1);
        // In the same way, a bare "?" yields a non-null empty query, which is how hasQuery is set.
        if (parts.query.isNull())
            parts.query = QStringView(u"");
        i = end;
    }
    if (i < size && address[i] == u'#')
        parts.fragment = address.sliced(i + 1);
    return parts;
}

// Example: "u:p@[::1]:8080" gives "[::1]", and "u@h:80" gives "h".
QStringView hostOfAuthority(QStringView authority)
{
    // One pass: the host starts after the last "@" and ends at the first ":" after it (an IPv6
    // address in brackets holds colons of its own).
    const char16_t *text = authority.utf16();
    const qsizetype size = authority.size();
    qsizetype start = 0;
    qsizetype colon = -1;
    for (qsizetype i = 0; i < size; ++i) {
        if (text[i] == u'@') {
            start = i + 1;
            // Colons in the user part before an "@" no longer count.
            colon = -1;
        } else if (text[i] == u':' && colon < 0) {
            colon = i;
        }
    }
    authority = authority.sliced(start, (colon < 0 ? size : colon) - start);
    if (authority.startsWith(u'[')) {
        const QStringView rest = QStringView(text, size).sliced(start);
        const qsizetype close = rest.indexOf(u']');
        // An unclosed "[" gives the rest of the authority, including any port.
        return close < 0 ? rest : rest.first(close + 1);
    }
    return authority;
}

QStringView portOfAuthority(QStringView authority)
{
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0)
        authority = authority.sliced(at + 1);
    qsizetype from = 0;
    if (authority.startsWith(u'[')) {
        from = authority.indexOf(u']');
        if (from < 0)
            return {};
    }
    // The search starts at "]" so that IPv6 colons are skipped: "[::1]:8080" gives "8080". The
    // result may still be non-numeric, and setAuthority checks it.
    const qsizetype colon = authority.indexOf(u':', from);
    return colon < 0 ? QStringView() : authority.sliced(colon + 1);
}

QStringView withoutWww(QStringView host)
{
    while (host.endsWith(u'.'))
        host.chop(1);
    const char16_t *text = host.utf16();
    if (host.size() > 4 && asciiLower(text[0]) == u'w' && asciiLower(text[1]) == u'w' && asciiLower(text[2]) == u'w'
        && text[3] == u'.')
        host = host.sliced(4);
    return host;
}

bool sameHostName(QStringView a, QStringView b)
{
    a = withoutWww(a);
    b = withoutWww(b);
    // Every link of a page is compared twice (with the page's host and with the user's), and host
    // names are nearly always ASCII: one loop settles those.
    char16_t seen = 0;
    if (a.size() == b.size()) {
        const char16_t *x = a.utf16();
        const char16_t *y = b.utf16();
        qsizetype i = 0;
        for (; i < a.size(); ++i) {
            // seen collects the OR of every code unit read, to find out afterwards whether any of
            // them was non-ASCII.
            seen |= x[i] | y[i];
            if (asciiLower(x[i]) != asciiLower(y[i]))
                break;
        }
        if (i == a.size())
            return true;
    }
    // The first loop may stop early or never run, so both names are scanned in full here.
    for (const QChar c : a)
        seen |= c.unicode();
    for (const QChar c : b)
        seen |= c.unicode();
    // When both names are pure ASCII, the case-insensitive mismatch above is final.
    if (seen < 0x80)
        return false;
    // Only names with non-ASCII characters reach the costlier IDNA conversion, so a Unicode name
    // and its ACE form compare equal.
    return withoutWww(normalHostName(a)) == withoutWww(normalHostName(b));
}

QString WebAddress::host() const
{
    // port is empty unless setAuthority found a non-default one.
    return port.isEmpty() ? hostName : hostName + u':' + port;
}

QString WebAddress::toString() const
{
    QString text = scheme + u"://" + host() + path;
    if (hasQuery)
        text += u'?' + query;
    return text;
}

std::optional<WebAddress> parseWebAddress(QStringView address)
{
    address = trimmedHref(address);
    const AddressParts parts = splitAddress(address);
    // Both a web scheme and an authority are required. An empty authority passes this test, but
    // setAuthority then rejects it.
    if (!isWebScheme(parts.scheme) || parts.authority.isNull())
        return std::nullopt;
    WebAddress result;
    result.scheme = parts.scheme.toString().toLower();
    if (!setAuthority(result, parts.authority))
        return std::nullopt;
    result.path = removeDotSegments(parts.path);
    result.hasQuery = !parts.query.isNull();
    result.query = parts.query.toString();
    result.fragment = parts.fragment.toString();
    return result;
}

std::optional<WebAddress> resolveWebAddress(QStringView href, const WebAddress &base)
{
    href = trimmedHref(href);
    if (href.isEmpty() || href.startsWith(u'#'))
        return std::nullopt;
    const AddressParts parts = splitAddress(href);
    if (!parts.scheme.isNull()) {
        if (!isWebScheme(parts.scheme))
            return std::nullopt;
        return parseWebAddress(href);
    }
    WebAddress result;
    result.scheme = base.scheme;
    result.fragment = parts.fragment.toString();
    if (!parts.authority.isNull()) {
        if (!setAuthority(result, parts.authority))
            return std::nullopt;
        result.path = removeDotSegments(parts.path);
        result.hasQuery = !parts.query.isNull();
        result.query = parts.query.toString();
        return result;
    }
    result.hostName = base.hostName;
    result.port = base.port;
    // After the checks above, an empty path with no authority can only come with a "?", so the
    // href replaces just the query.
    if (parts.path.isEmpty()) {
        result.path = base.path;
        result.hasQuery = !parts.query.isNull() || base.hasQuery;
        result.query = parts.query.isNull() ? base.query : parts.query.toString();
        return result;
    }
    if (parts.path.startsWith(u'/')) {
        result.path = removeDotSegments(parts.path);
    } else {
        const qsizetype slash = base.path.lastIndexOf(u'/');
        // The relative path replaces everything after the base path's last "/" before the dot
        // segments are removed.
        const QString merged = (slash < 0 ? QStringLiteral("/") : base.path.first(slash + 1)) + parts.path;
        result.path = removeDotSegments(merged);
    }
    result.hasQuery = !parts.query.isNull();
    result.query = parts.query.toString();
    return result;
}

// Returns the host as written, neither lower-cased nor converted, or base's host for a relative
// link. It returns an empty view for a fragment, a non-web scheme or an empty host.
QStringView linkHostName(QStringView href, const WebAddress &base)
{
    // The first steps of splitAddress, without reading the path: this runs for every link of a page.
    href = trimmedHref(href);
    const qsizetype size = href.size();
    if (size == 0 || href[0] == u'#')
        return {};
    const char16_t *text = href.utf16();
    qsizetype i = 0;
    if (isAsciiAlpha(text[0])) {
        qsizetype j = 1;
        while (j < size && isSchemeChar(text[j]))
            ++j;
        if (j < size && text[j] == u':') {
            if (!isWebScheme(href.first(j)))
                return {};
            i = j + 1;
        }
    }
    if (i + 1 < size && text[i] == u'/' && text[i + 1] == u'/') {
        qsizetype end = i + 2;
        while (end < size && text[end] != u'/' && text[end] != u'?' && text[end] != u'#')
            ++end;
        const QStringView host = hostOfAuthority(href.sliced(i + 2, end - i - 2));
        return host.isEmpty() ? QStringView() : host;
    }
    if (i > 0)
        return {}; // "http:page" names no host
    return base.hostName;
}

QStringView trimmedHref(QStringView href)
{
    // Every code unit up to U+0020 counts as a space, so control characters are trimmed as well.
    const auto isSpace = [](char16_t c) { return c <= u' '; };
    while (!href.isEmpty() && isSpace(href.front().unicode()))
        href = href.sliced(1);
    while (!href.isEmpty() && isSpace(href.back().unicode()))
        href.chop(1);
    return href;
}
