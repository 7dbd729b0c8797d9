#include "core/check/LinkTarget.h"

#include "core/check/HtmlScan.h"
#include "core/check/WebAddress.h"

#include <QList>

#include <algorithm>

namespace {

// The href of the first <a> in an HTML snippet that has one (an <a name> is no link), references
// decoded; null when there is none.
QString firstLinkHref(QStringView code)
{
    const qsizetype size = code.size();
    qsizetype pos = code.indexOf(u'<');
    while (pos >= 0 && pos + 1 < size) {
        const qsizetype nameEnd = tagNameEnd(code, pos + 1);
        if (isName(code.sliced(pos + 1, nameEnd - pos - 1), QLatin1StringView("a"))) {
            QString href;
            bool seen = false;
            readAttributes(code, nameEnd, [&](QStringView name, QStringView value) {
                if (!seen && isName(name, QLatin1StringView("href"))) {
                    seen = true;
                    href = decodeEntities(value);
                }
            });
            if (seen)
                return href;
        }
        pos = code.indexOf(u'<', pos + 1);
    }
    return QString();
}

bool isDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// Whether a host name, as a user types one, names a host: "localhost", four numbers, or labels of
// letters, digits and hyphens whose last one is a name of two letters or more ("mysite.com").
bool readsAsHostName(QStringView host)
{
    if (host.compare(QLatin1StringView("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QList<QStringView> labels = host.split(u'.');
    if (labels.size() < 2)
        return false;
    if (labels.size() == 4 && std::all_of(labels.begin(), labels.end(), isDigits))
        return true;
    for (const QStringView label : labels) {
        if (label.isEmpty() || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (const QChar c : label) {
            if (!(c.isLetterOrNumber() || c == u'-'))
                return false;
        }
    }
    const QStringView last = labels.last();
    return last.size() >= 2 && std::all_of(last.begin(), last.end(), [](QChar c) { return c.isLetter(); });
}

std::optional<LinkTarget> targetOf(const WebAddress &address, const QString &shown)
{
    LinkTarget target;
    target.host = withoutWww(address.hostName).toString();
    if (!address.port.isEmpty())
        target.host += u':' + address.port;
    if (address.path != u"/")
        target.path = address.path;
    target.query = address.query;
    target.shown = shown;
    return target;
}

// An address as a user writes one, with or without its scheme; none when the text is anything else.
std::optional<LinkTarget> targetFromText(const QString &written)
{
    const QStringView text = trimmedHref(written);
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        if (isHtmlSpace(c.unicode()) || c == u'<' || c == u'>' || c == u'"' || c == u'\'')
            return std::nullopt;
    }
    const bool hasScheme = text.startsWith(QLatin1StringView("http://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1StringView("https://"), Qt::CaseInsensitive);
    const QString address = hasScheme ? text.toString() : QStringLiteral("http://") + text;
    const AddressParts parts = splitAddress(address);
    // "me@mysite.com" is a mail address, not a page.
    if (parts.authority.contains(u'@'))
        return std::nullopt;
    if (!hasScheme && !readsAsHostName(hostOfAuthority(parts.authority)))
        return std::nullopt;
    const std::optional<WebAddress> web = parseWebAddress(address);
    if (!web)
        return std::nullopt;
    return targetOf(*web, text.toString());
}

} // namespace

std::optional<LinkTarget> linkTargetFor(const QString &minimumRequired, const QString &preferredCode)
{
    const QString href = firstLinkHref(preferredCode);
    if (!href.isEmpty()) {
        if (std::optional<LinkTarget> target = targetFromText(href))
            return target;
    }
    return targetFromText(minimumRequired);
}
