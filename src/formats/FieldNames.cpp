/*
 * Builds field names from column titles in two steps: name() cleans one title under a format's
 * rules, and make() runs it over every title while keeping a set of upper-cased names already
 * taken, so names that differ only in case get a numbered end. dBase() and paradox() build the two
 * rule sets, and forFormat() reaches them through the format's descriptor.
 */
#include "FieldNames.h"

#include <QSet>

namespace FieldNames {

QString name(const QString &title, const Rules &rules)
{
    QString cleaned;
    for (const QChar c : title.trimmed()) {
        const QChar kept = rules.allowed(c) ? c : QLatin1Char('_');
        // Runs of replaced characters read better as one.
        if (kept == QLatin1Char('_') && cleaned.endsWith(QLatin1Char('_')))
            continue;
        cleaned += kept;
    }
    // Trailing '_' characters go, but a lone '_' stays so that the next check can swap it for the
    // fallback.
    while (cleaned.size() > 1 && cleaned.endsWith(QLatin1Char('_')))
        cleaned.chop(1);
    if (cleaned.isEmpty() || cleaned == QLatin1String("_"))
        cleaned = rules.fallback;
    // The first character must be an ASCII letter; under dBase() "1990 Count" becomes
    // "1990_Count", then "F1990_Count", then is cut to "F1990_Coun".
    if (rules.letterFirst && !(cleaned.at(0).isLetter() && cleaned.at(0).unicode() < 128))
        cleaned.prepend(rules.prefix);
    for (const QString &word : rules.reserved) {
        if (cleaned.compare(word, Qt::CaseInsensitive) == 0)
            cleaned += QLatin1Char('_');
    }
    return cleaned.left(rules.maxLength);
}

QStringList make(const QStringList &titles, const Rules &rules)
{
    QStringList names;
    QSet<QString> taken;
    for (const QString &title : titles) {
        const QString base = name(title, rules);
        QString name = base;
        // Counting from 2, the base is shortened so that the suffix still fits: a second
        // "SITE_NUMBE" under a 10-character limit becomes "SITE_NUM_2".
        for (int n = 2; taken.contains(name.toUpper()); ++n) {
            const QString suffix = QStringLiteral("_%1").arg(n);
            name = base.left(rules.maxLength - suffix.size()) + suffix;
        }
        taken.insert(name.toUpper());
        names.append(name);
    }
    return names;
}

Rules dBase()
{
    Rules rules;
    rules.maxLength = 10;
    rules.letterFirst = true;
    rules.allowed = [](QChar c) { return c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_')); };
    return rules;
}

Rules paradox()
{
    Rules rules;
    rules.maxLength = 25;
    rules.letterFirst = true;
    // Paradox takes most characters in a name, but programs that reach tables through SQL do not;
    // letters, digits, spaces and '_' suit them all.
    rules.allowed = [](QChar c) {
        return c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('_'));
    };
    return rules;
}

std::optional<Rules> forFormat(TransferFormat format)
{
    const FormatDescriptor *found = TransferFormats::find(format);
    if (!found || !found->fieldNameRules)
        return std::nullopt;
    return found->fieldNameRules();
}

} // namespace FieldNames
