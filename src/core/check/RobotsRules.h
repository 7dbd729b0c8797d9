#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The rules of one host's robots.txt, read as RFC 9309 says: groups of user-agent lines with their
// allow and disallow rules, "*" and "$" in paths, the longest matching rule wins and allow wins a
// tie, "/robots.txt" is always allowed.
class RobotsRules
{
public:
    // How the robots.txt answer went, which decides the rules when there is no file to read.
    enum class Source {
        Parsed, // a 2xx answer: its rules
        Unavailable, // 4xx: no rules, everything allowed
        Unreachable, // 5xx, or no answer at all: everything disallowed
    };

    // What the rules say about one page.
    struct Verdict
    {
        bool allowed = true;
        QString rule; // when disallowed: the rule and its user agent, e.g. "Disallow: /links/ (User-agent: *)",
                      // or "robots.txt could not be read (HTTP status 503)"
    };

    // The rules of a robots.txt body (the part a size cap kept, when it was cut).
    static RobotsRules parse(const QByteArray &body);
    static RobotsRules unavailable();
    // failure: why there was no answer, in words ("HTTP status 503", the transport's message).
    static RobotsRules unreachable(const QString &failure);

    Source source() const { return m_source; }

    // Whether a search engine's crawler may fetch the page at `pathAndQuery` (percent-encoded, as
    // in the address): disallowed when the rules for "Googlebot" (its own groups, or the "*"
    // groups when it has none) or the rules for every crawler ("*") keep it off.
    Verdict verdictFor(const QString &pathAndQuery) const;

private:
    struct Rule
    {
        bool allow = false;
        QString pattern; // percent-encoded the one way that paths are compared in
        QString written; // as the file writes it, for the verdict
    };
    struct Group
    {
        QList<QString> agents; // lower case
        QList<Rule> rules;
    };

    Source m_source = Source::Unavailable;
    QString m_failure;
    QList<Group> m_groups;
};
