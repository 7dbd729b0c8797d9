#include "core/check/RobotsRules.h"

#include <QByteArrayView>

namespace {

bool isUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void appendEncoded(QString &out, unsigned char c)
{
    static const char digits[] = "0123456789ABCDEF";
    out += u'%';
    out += QChar(char16_t(digits[c >> 4]));
    out += QChar(char16_t(digits[c & 15]));
}

// A path or a pattern in the one form they are compared in: every octet outside printable ASCII
// percent-encoded with upper-case digits, an encoded octet written with upper-case digits, and an
// encoded unreserved character ("%7E") written as itself. "/caf\xc3\xa9", "/caf%c3%a9" and
// "/caf%C3%A9" all become "/caf%C3%A9".
QString comparable(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '%' && i + 2 < bytes.size() && hexValue(bytes[i + 1]) >= 0 && hexValue(bytes[i + 2]) >= 0) {
            const auto decoded = static_cast<unsigned char>(hexValue(bytes[i + 1]) * 16 + hexValue(bytes[i + 2]));
            if (isUnreserved(decoded))
                out += QChar(char16_t(decoded));
            else
                appendEncoded(out, decoded);
            i += 2;
        } else if (c <= 0x20 || c >= 0x7F) {
            appendEncoded(out, c);
        } else {
            out += QChar(char16_t(c));
        }
    }
    return out;
}

// Whether a rule's pattern matches a path from its start: "*" matches any run of characters, a
// final "$" says the path ends there; otherwise the pattern only has to match a beginning. Greedy
// with one step back to the last "*", so it takes at most the product of the two lengths.
bool patternMatches(QStringView pattern, QStringView path)
{
    const bool anchored = pattern.endsWith(u'$');
    if (anchored)
        pattern.chop(1);
    qsizetype p = 0;
    qsizetype s = 0;
    qsizetype starP = -1;
    qsizetype starS = 0;
    while (true) {
        if (p == pattern.size() && !anchored)
            return true;
        if (s == path.size())
            break;
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starS = s;
        } else if (p < pattern.size() && pattern[p] == path[s]) {
            ++p;
            ++s;
        } else if (starP >= 0) {
            p = starP + 1;
            s = ++starS;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

bool isKey(QByteArrayView key, const char *lowerName)
{
    return QByteArrayView(key).compare(QByteArrayView(lowerName), Qt::CaseInsensitive) == 0;
}

// The product token of a user-agent line: "Googlebot/2.1 (+http://...)" gives "googlebot".
QString productToken(QByteArrayView value)
{
    qsizetype end = 0;
    while (end < value.size() && value[end] != ' ' && value[end] != '\t' && value[end] != '/')
        ++end;
    return QString::fromUtf8(value.first(end)).toLower();
}

const QString googlebot = QStringLiteral("googlebot");
const QString everyCrawler = QStringLiteral("*");

} // namespace

RobotsRules RobotsRules::parse(const QByteArray &body)
{
    RobotsRules rules;
    rules.m_source = Source::Parsed;
    QByteArrayView text(body);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);

    // User-agent lines in a row open one group; the first rule after them ends the row, so the next
    // user-agent line opens another group.
    bool inAgentLines = false;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        QByteArrayView line = text.sliced(pos, end - pos);
        pos = end + 1;
        const qsizetype hash = line.indexOf('#');
        if (hash >= 0)
            line = line.first(hash);
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArrayView key = trimmed(line.first(colon));
        const QByteArrayView value = trimmed(line.sliced(colon + 1));
        if (isKey(key, "user-agent")) {
            if (!inAgentLines)
                rules.m_groups.append(Group());
            inAgentLines = true;
            const QString agent = productToken(value);
            if (!agent.isEmpty())
                rules.m_groups.last().agents.append(agent);
        } else if (isKey(key, "allow") || isKey(key, "disallow")) {
            inAgentLines = false;
            // Rules before any user-agent line belong to no group; an empty rule says nothing.
            if (rules.m_groups.isEmpty() || value.isEmpty())
                continue;
            Rule rule;
            rule.allow = isKey(key, "allow");
            rule.pattern = comparable(value);
            rule.written = (rule.allow ? QStringLiteral("Allow: ") : QStringLiteral("Disallow: ")) + QString::fromUtf8(value);
            rules.m_groups.last().rules.append(rule);
        }
        // Other lines (Sitemap, Crawl-delay) neither end a row of user-agent lines nor hold rules.
    }
    // A run keeps the rules of every host it meets: only the groups a verdict reads are kept.
    rules.m_groups.removeIf([](const Group &group) {
        return !group.agents.contains(everyCrawler) && !group.agents.contains(googlebot);
    });
    return rules;
}

RobotsRules RobotsRules::unavailable()
{
    RobotsRules rules;
    rules.m_source = Source::Unavailable;
    return rules;
}

RobotsRules RobotsRules::unreachable(const QString &failure)
{
    RobotsRules rules;
    rules.m_source = Source::Unreachable;
    rules.m_failure = failure;
    return rules;
}

RobotsRules::Verdict RobotsRules::verdictFor(const QString &pathAndQuery) const
{
    QString path = pathAndQuery.isEmpty() ? QStringLiteral("/") : pathAndQuery;
    if (!path.startsWith(u'/'))
        path.prepend(u'/');
    const qsizetype queryStart = path.indexOf(u'?');
    // Crawlers read robots.txt itself whatever it says.
    if (QStringView(path).first(queryStart < 0 ? path.size() : queryStart) == u"/robots.txt")
        return {};
    if (m_source == Source::Unavailable)
        return {};
    if (m_source == Source::Unreachable)
        return {false, QStringLiteral("robots.txt could not be read (") + m_failure + u')'};

    const QString comparablePath = comparable(path.toUtf8());
    const auto groupsFor = [&](const QString &agent) {
        QList<const Group *> groups;
        for (const Group &group : m_groups) {
            if (group.agents.contains(agent))
                groups.append(&group);
        }
        return groups;
    };
    // The longest matching pattern decides; between two of one length, allow.
    const auto deciding = [&](const QList<const Group *> &groups) -> const Rule * {
        const Rule *best = nullptr;
        for (const Group *group : groups) {
            for (const Rule &rule : group->rules) {
                if (!patternMatches(rule.pattern, comparablePath))
                    continue;
                if (!best || rule.pattern.size() > best->pattern.size()
                    || (rule.pattern.size() == best->pattern.size() && rule.allow && !best->allow))
                    best = &rule;
            }
        }
        return best;
    };

    const QList<const Group *> everyCrawlerGroups = groupsFor(everyCrawler);
    const QList<const Group *> googlebotGroups = groupsFor(googlebot);
    // Googlebot follows its own groups when it has any, and the groups for every crawler otherwise;
    // those keep every crawler off in either case.
    if (!googlebotGroups.isEmpty()) {
        const Rule *rule = deciding(googlebotGroups);
        if (rule && !rule->allow)
            return {false, rule->written + QStringLiteral(" (User-agent: Googlebot)")};
    }
    const Rule *rule = deciding(everyCrawlerGroups);
    if (rule && !rule->allow)
        return {false, rule->written + QStringLiteral(" (User-agent: *)")};
    return {};
}
