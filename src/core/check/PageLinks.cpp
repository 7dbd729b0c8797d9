/*
 * Reads one fetched page and its final headers for what they say about the user's link: the links
 * to the target's host with their anchor text, the count of links to other hosts, the noindex and
 * nofollow sources, and a canonical address. readPageLinks reads the X-Robots-Tag and Link headers
 * first, then runs one PageReader pass over the text. The pass steps from one "<" to the next and
 * skips comments, declarations and the raw content of script-like elements. An <a> to the target
 * opens an anchor whose text collects until its end tag, the next <a> or the page's end, when
 * endAnchor stores it. A canonical from the Link header wins over the page's own <link>.
 */
#include "core/check/PageLinks.h"

#include "core/check/HtmlScan.h"
#include "core/check/WebAddress.h"

#include <QList>

namespace {

// An anchor's text is cut to this many characters; what a page writes inside one link beyond a
// few times that is not read at all, so a link that never closes costs no more than a short one.
constexpr qsizetype mostAnchorText = 200;
// Raw characters kept per anchor before entities are decoded and spaces collapsed (3200);
// endAnchor later cuts the result to mostAnchorText.
constexpr qsizetype mostAnchorTextRead = 16 * mostAnchorText;
// A robots meta tag is kept as written, up to this many characters.
constexpr qsizetype mostSourceText = 300;

// The names of the directives that X-Robots-Tag writes as "name: value", which are not crawler names.
bool isDirectiveWithValue(QStringView name)
{
    // These are directives followed by a value, as in "max-snippet: 50", so a colon after them
    // does not start a section for one crawler.
    return isName(name, QLatin1StringView("unavailable_after")) || isName(name, QLatin1StringView("max-snippet"))
        || isName(name, QLatin1StringView("max-image-preview")) || isName(name, QLatin1StringView("max-video-preview"));
}

bool isCrawlerWeFollow(QStringView name)
{
    // A meta tag is obeyed only under one of these two names; a tag for any other crawler is
    // ignored.
    return isName(name, QLatin1StringView("robots")) || isName(name, QLatin1StringView("googlebot"));
}

// Splits on HTML spaces and commas and compares each whole token, so "noindex, nofollow" holds
// "nofollow" while "nofollowed" does not; empty input gives false.
bool hasToken(QStringView tokens, QLatin1StringView lowerToken)
{
    qsizetype pos = 0;
    const qsizetype size = tokens.size();
    while (pos < size) {
        while (pos < size && (isHtmlSpace(tokens[pos].unicode()) || tokens[pos] == u','))
            ++pos;
        const qsizetype start = pos;
        while (pos < size && !isHtmlSpace(tokens[pos].unicode()) && tokens[pos] != u',')
            ++pos;
        if (pos > start && isName(tokens.sliced(start, pos - start), lowerToken))
            return true;
    }
    return false;
}

// The directives of a robots meta tag's content or of one part of an X-Robots-Tag header.
struct RobotsDirectives
{
    bool noindex = false;
    bool nofollow = false;
};

RobotsDirectives directivesOf(QStringView content)
{
    // "none" counts as both noindex and nofollow.
    const bool none = hasToken(content, QLatin1StringView("none"));
    return {none || hasToken(content, QLatin1StringView("noindex")),
        none || hasToken(content, QLatin1StringView("nofollow"))};
}

void addSource(QString &sources, const QString &source)
{
    if (sources.isEmpty()) {
        sources = source;
    } else if (!sources.split(QStringLiteral("; ")).contains(source)) {
        sources += QStringLiteral("; ") + source;
    }
}

// An X-Robots-Tag header's value: directives for every crawler, or after "name:" for that crawler
// alone ("googlebot: noindex", "otherbot: nofollow"), which holds until the next name.
RobotsDirectives xRobotsDirectives(QStringView value)
{
    RobotsDirectives result;
    // Items before any crawler name apply to every crawler. Example: "noindex, otherbot: nofollow,
    // googlebot: none" gives noindex from the first item, skips the second, and the third sets
    // both.
    bool forUs = true;
    for (QStringView item : value.split(u',')) {
        item = item.trimmed();
        const qsizetype colon = item.indexOf(u':');
        // A leading colon has no name before it, so such an item is read as plain directives.
        if (colon > 0) {
            const QStringView name = item.first(colon).trimmed();
            if (!isDirectiveWithValue(name)) {
                forUs = isName(name, QLatin1StringView("googlebot"));
                item = item.sliced(colon + 1);
            }
        }
        if (!forUs)
            continue;
        const RobotsDirectives directives = directivesOf(item);
        result.noindex |= directives.noindex;
        result.nofollow |= directives.nofollow;
    }
    return result;
}

// The first address a Link header names with rel="canonical" (several links may share one header,
// separated by commas: "<a>; rel=x, <b>; rel=canonical").
QString canonicalOfLinkHeader(QStringView value)
{
    qsizetype pos = 0;
    while (true) {
        // Each round takes one <address>; a "<" without a closing ">" ends the search with no
        // result.
        const qsizetype open = value.indexOf(u'<', pos);
        if (open < 0)
            return QString();
        const qsizetype close = value.indexOf(u'>', open + 1);
        if (close < 0)
            return QString();
        const QStringView address = value.sliced(open + 1, close - open - 1);
        qsizetype next = value.indexOf(u'<', close + 1);
        // The parameters run up to the next "<", so the comma that separates two links is left at
        // the end of the last parameter.
        const QStringView parameters = value.sliced(close + 1, (next < 0 ? value.size() : next) - close - 1);
        for (QStringView parameter : parameters.split(u';')) {
            parameter = parameter.trimmed();
            const qsizetype equals = parameter.indexOf(u'=');
            if (equals < 0 || !isName(parameter.first(equals).trimmed(), QLatin1StringView("rel")))
                continue;
            QStringView rel = parameter.sliced(equals + 1).trimmed();
            // Example: " rel=canonical, " becomes "canonical" once the separator's comma and
            // spaces are dropped.
            while (rel.endsWith(u',') || rel.endsWith(u' '))
                rel.chop(1);
            // A quoted rel may list several tokens, so rel="alternate canonical" matches.
            if (rel.size() >= 2 && rel.startsWith(u'"') && rel.endsWith(u'"'))
                rel = rel.sliced(1, rel.size() - 2);
            if (hasToken(rel, QLatin1StringView("canonical")))
                return address.toString();
        }
        if (next < 0)
            return QString();
        pos = next;
    }
}

QString textOf(const QByteArray &bytes)
{
    // Header bytes are read as UTF-8.
    return QString::fromUtf8(bytes);
}

// Whether a link's path and query are those of the target's page: a trailing "/" is ignored, and
// the query is compared only when the target has one.
bool isTargetPage(const WebAddress &link, const LinkTarget &target)
{
    // A target with neither a path nor a query counts every link to its host as its page.
    if (target.path.isEmpty() && target.query.isEmpty())
        return true;
    QStringView linkPath = link.path;
    QStringView targetPath = target.path;
    // Example: a link "/shop/" and a target "/shop" both compare as "/shop". A link "/shop?x=1"
    // matches a target "/shop" that has no query.
    while (linkPath.endsWith(u'/'))
        linkPath.chop(1);
    while (targetPath.endsWith(u'/'))
        targetPath.chop(1);
    if (linkPath != targetPath)
        return false;
    return target.query.isEmpty() || (link.hasQuery && link.query == target.query);
}

// One pass over a page.
class PageReader
{
public:
    // When pageUrl does not parse, m_pageAddress stays default. Links resolve against the page's
    // address until a <base> is read. The host views point into target, which must outlive the
    // reader.
    PageReader(QStringView page, const QString &pageUrl, const LinkTarget &target, PageLinkFacts &facts) :
        m_page(page), m_target(target), m_facts(facts)
    {
        if (std::optional<WebAddress> address = parseWebAddress(pageUrl))
            m_pageAddress = *address;
        m_base = m_pageAddress;
        m_targetHostName = hostOfAuthority(target.host);
        m_targetPort = portOfAuthority(target.host);
    }

    void read();
    QString canonical() const { return m_canonical; }

private:
    void startTag(qsizetype open, qsizetype nameEnd);
    qsizetype skipRawText(qsizetype from, QStringView name);
    void link(QStringView href, QStringView rel);
    void endAnchor();
    void anchorText(QStringView text);

    QStringView m_page;
    const LinkTarget &m_target;
    PageLinkFacts &m_facts;
    WebAddress m_pageAddress;
    WebAddress m_base;
    bool m_baseSeen = false;
    QStringView m_targetHostName;
    QStringView m_targetPort;
    QString m_canonical;
    // The position reading resumes from; each tag handler moves it past what it consumed.
    qsizetype m_pos = 0;

    // The link to the target being read: its index in m_facts.links, or -1.
    qsizetype m_anchor = -1;
    // The raw text inside the open anchor, capped at mostAnchorTextRead.
    QString m_anchorText;
    // Null until an <img alt> is read inside the open anchor, so only the first alt is kept.
    QString m_anchorAlt;
};

void PageReader::read()
{
    const qsizetype size = m_page.size();
    const char16_t *data = m_page.utf16();
    // Each round passes the text up to the next "<" to the open anchor, then handles whatever
    // follows that "<".
    while (m_pos < size) {
        const qsizetype open = findChar(m_page, m_pos, u'<');
        if (m_anchor >= 0)
            anchorText(m_page.sliced(m_pos, (open < 0 ? size : open) - m_pos));
        // A "<" that is the page's last character is ignored.
        if (open < 0 || open + 1 >= size)
            break;
        const char16_t next = data[open + 1];
        if (next == u'!') {
            if (m_page.sliced(open).startsWith(u"<!--")) {
                // "<!-->" and "<!--->" end where they start, as they do in a browser.
                const qsizetype close = m_page.indexOf(u"-->", open + 2);
                m_pos = close < 0 ? size : close + 3;
            } else {
                // Declarations such as a doctype end at their first ">".
                const qsizetype close = findChar(m_page, open + 2, u'>');
                m_pos = close < 0 ? size : close + 1;
            }
        } else if (next == u'?') {
            const qsizetype close = findChar(m_page, open + 2, u'>');
            m_pos = close < 0 ? size : close + 1;
        } else if (next == u'/') {
            // Only </a> matters, and only while an anchor is open; every other end tag is skipped
            // to its ">".
            const qsizetype nameEnd = tagNameEnd(m_page, open + 2);
            if (m_anchor >= 0 && isName(m_page.sliced(open + 2, nameEnd - open - 2), QLatin1StringView("a")))
                endAnchor();
            const qsizetype close = findChar(m_page, nameEnd, u'>');
            m_pos = close < 0 ? size : close + 1;
        } else if (isAsciiLetter(next)) {
            // A tag needs a letter right after "<", so "<3" and "< a" are read as text.
            startTag(open, tagNameEnd(m_page, open + 1));
        } else {
            // A "<" that opens no tag is text.
            if (m_anchor >= 0)
                anchorText(m_page.sliced(open, 1));
            m_pos = open + 1;
        }
    }
    // An <a> never closed takes all text up to the page's end, within the read cap.
    if (m_anchor >= 0)
        endAnchor();
}

void PageReader::startTag(qsizetype open, qsizetype nameEnd)
{
    const QStringView name = m_page.sliced(open + 1, nameEnd - open - 1);
    // Whatever readAttributes returns becomes m_pos, the place reading resumes.
    const auto readAll = [&](auto attribute) { m_pos = readAttributes(m_page, nameEnd, attribute); };
    if (isName(name, QLatin1StringView("a"))) {
        // A new link ends the one before it, closed or not.
        if (m_anchor >= 0)
            endAnchor();
        QStringView href;
        QStringView rel;
        readAll([&](QStringView attributeName, QStringView value) {
            // The first href and the first rel win. An attribute with no value counts as empty, so
            // a bare <a href> still makes a link to the base address.
            if (href.isNull() && isName(attributeName, QLatin1StringView("href")))
                href = value.isNull() ? QStringView(u"") : value;
            else if (rel.isNull() && isName(attributeName, QLatin1StringView("rel")))
                rel = value.isNull() ? QStringView(u"") : value;
        });
        // An <a> without href still ends the anchor before it, but opens none.
        if (!href.isNull())
            link(href, rel);
    } else if (isName(name, QLatin1StringView("img"))) {
        readAll([&](QStringView attributeName, QStringView value) {
            if (m_anchor >= 0 && m_anchorAlt.isNull() && isName(attributeName, QLatin1StringView("alt")))
                m_anchorAlt = value.left(mostAnchorTextRead).toString();
        });
    } else if (isName(name, QLatin1StringView("base"))) {
        readAll([&](QStringView attributeName, QStringView value) {
            if (m_baseSeen || value.isNull() || !isName(attributeName, QLatin1StringView("href")))
                return;
            // Only the first <base href> counts, even when it names no usable address.
            m_baseSeen = true;
            if (std::optional<WebAddress> base = resolveWebAddress(decodeEntities(value), m_pageAddress))
                m_base = *base;
        });
    } else if (isName(name, QLatin1StringView("meta"))) {
        QStringView metaName;
        QStringView content;
        readAll([&](QStringView attributeName, QStringView value) {
            if (metaName.isNull() && isName(attributeName, QLatin1StringView("name")))
                metaName = value;
            else if (content.isNull() && isName(attributeName, QLatin1StringView("content")))
                content = value;
        });
        if (isCrawlerWeFollow(metaName.trimmed()) && !content.isNull()) {
            const RobotsDirectives directives = directivesOf(content);
            if (directives.noindex || directives.nofollow) {
                // The source is the tag from its "<" to m_pos, with spaces collapsed and cut to
                // mostSourceText.
                const QString source = collapseSpaces(m_page.sliced(open, m_pos - open)).left(mostSourceText);
                if (directives.noindex)
                    addSource(m_facts.noindexSource, source);
                if (directives.nofollow)
                    addSource(m_facts.nofollowSource, source);
            }
        }
    } else if (isName(name, QLatin1StringView("link"))) {
        QStringView rel;
        QStringView href;
        readAll([&](QStringView attributeName, QStringView value) {
            if (rel.isNull() && isName(attributeName, QLatin1StringView("rel")))
                rel = value;
            else if (href.isNull() && isName(attributeName, QLatin1StringView("href")))
                href = value;
        });
        // The first canonical that resolves wins. It resolves against the base as it stands then,
        // so a later <base> does not change it.
        if (m_canonical.isEmpty() && !href.isNull() && hasToken(rel, QLatin1StringView("canonical"))) {
            if (std::optional<WebAddress> canonical = resolveWebAddress(decodeEntities(href), m_base))
                m_canonical = canonical->toString();
        }
    } else if (isName(name, QLatin1StringView("script")) || isName(name, QLatin1StringView("style"))
        || isName(name, QLatin1StringView("template")) || isName(name, QLatin1StringView("textarea"))
        || isName(name, QLatin1StringView("title"))) {
        // Their content is code or plain text: a link written there is not a link.
        readAll([](QStringView, QStringView) { });
        // The element's content is skipped up to its end tag; without one, the rest of the page is
        // skipped.
        m_pos = skipRawText(m_pos, name);
    } else {
        readAll([](QStringView, QStringView) { });
    }
}

// The position after the end tag of name ("</script >"), from where its content starts.
qsizetype PageReader::skipRawText(qsizetype from, QStringView name)
{
    const qsizetype size = m_page.size();
    qsizetype pos = from;
    while (true) {
        const qsizetype open = findChar(m_page, pos, u'<');
        if (open < 0)
            return size;
        if (open + 1 >= size || m_page[open + 1] != u'/') {
            pos = open + 1;
            continue;
        }
        const qsizetype nameEnd = tagNameEnd(m_page, open + 2);
        // Names are compared whole: "</SCRIPT >" ends a script, while "</scripts>" does not and
        // reading moves past it.
        if (m_page.sliced(open + 2, nameEnd - open - 2).compare(name, Qt::CaseInsensitive) == 0) {
            const qsizetype close = findChar(m_page, nameEnd, u'>');
            return close < 0 ? size : close + 1;
        }
        pos = open + 2;
    }
}

void PageReader::link(QStringView writtenHref, QStringView rel)
{
    QString decoded;
    QStringView href = writtenHref;
    // Entities are decoded only when a "&" is present, which spares a copy for most links.
    if (findChar(href, 0, u'&') >= 0) {
        decoded = decodeEntities(href);
        href = decoded;
    }
    const QStringView host = linkHostName(href, m_base);
    // A null host ends it here: the link is neither counted nor kept.
    if (host.isNull())
        return;
    // Counted by host name alone, so a link to the target on another host also counts as outbound.
    if (!sameHostName(host, m_pageAddress.hostName))
        ++m_facts.outboundLinks;
    if (!sameHostName(host, m_targetHostName))
        return;
    const std::optional<WebAddress> address = resolveWebAddress(href, m_base);
    // The port is checked only when the target's host names one.
    if (!address || (!m_targetPort.isEmpty() && address->port != m_targetPort))
        return;
    TargetLink targetLink;
    targetLink.href = address->toString();
    targetLink.rel = rel.toString();
    targetLink.samePage = isTargetPage(*address, m_target);
    m_facts.links.append(targetLink);
    // Only target links open an anchor; other <a> tags just end the open one in startTag.
    m_anchor = m_facts.links.size() - 1;
    m_anchorText.clear();
    // Reset to null so that the first alt inside the new anchor is taken.
    m_anchorAlt = QString();
}

void PageReader::anchorText(QStringView text)
{
    // Once the cap is reached, room is zero or less and further text is dropped. The cut comes
    // before decoding, so it can split an entity.
    const qsizetype room = mostAnchorTextRead - m_anchorText.size();
    if (room > 0)
        m_anchorText += text.left(room);
}

void PageReader::endAnchor()
{
    // Alt text is used only when the visible text collapses to nothing.
    QString text = collapseSpaces(decodeEntities(m_anchorText));
    if (text.isEmpty())
        text = collapseSpaces(decodeEntities(m_anchorAlt));
    // Example: a 250-character text is cut to 200. When the 200th character is a high surrogate,
    // it is cut to 199 so the pair stays whole, and a trailing space is then dropped.
    if (text.size() > mostAnchorText) {
        qsizetype cut = mostAnchorText;
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text.truncate(cut);
        if (text.endsWith(u' '))
            text.chop(1);
    }
    // The index stays valid because links are only ever appended.
    m_facts.links[m_anchor].anchorText = text;
    m_anchor = -1;
    m_anchorText.clear();
    m_anchorAlt = QString();
}

} // namespace

PageLinkFacts readPageLinks(
    const QString &page, const QString &pageUrl, const QList<HttpHeader> &headers, const LinkTarget &target)
{
    PageLinkFacts facts;
    facts.pageUrl = pageUrl;

    QString headerCanonical;
    for (const HttpHeader &header : headers) {
        // Header names are read as Latin-1 and trimmed before they are compared.
        const QString name = QString::fromLatin1(header.name).trimmed();
        if (isName(name, QLatin1StringView("x-robots-tag"))) {
            const QString value = textOf(header.value);
            const RobotsDirectives directives = xRobotsDirectives(value);
            // Each X-Robots-Tag header is kept as "name: value", with the name as it was sent.
            const QString source = name + QStringLiteral(": ") + value;
            if (directives.noindex)
                addSource(facts.noindexSource, source);
            if (directives.nofollow)
                addSource(facts.nofollowSource, source);
        } else if (headerCanonical.isEmpty() && isName(name, QLatin1StringView("link"))) {
            // Later Link headers are still read until one yields a canonical.
            headerCanonical = canonicalOfLinkHeader(textOf(header.value));
        }
    }

    PageReader reader(page, pageUrl, target, facts);
    reader.read();

    // The header speaks for the page before any of its text is read, so it comes first.
    if (!headerCanonical.isEmpty()) {
        // The header's canonical resolves against the page's address, because no <base> applies to
        // headers.
        WebAddress pageAddress;
        if (std::optional<WebAddress> address = parseWebAddress(pageUrl))
            pageAddress = *address;
        if (std::optional<WebAddress> canonical = resolveWebAddress(decodeEntities(headerCanonical), pageAddress))
            facts.canonical = canonical->toString();
    }
    // The page's own canonical is used only when the header gave none that resolved.
    if (facts.canonical.isEmpty())
        facts.canonical = reader.canonical();
    return facts;
}
