/*
 * Builds field names from column titles, cleaning each with the caller's Rules and then numbering
 * repeats.
 */
#include "FieldNames.h"

#include <QSet>

namespace FieldNames {

namespace {

QString cleaned(const QString &title, const Rules &rules)
{
    QString name;
    for (const QChar c : title.trimmed()) {
        const QChar kept = rules.allowed(c) ? c : QLatin1Char('_');
        // Runs of replaced characters read better as one.
        if (kept == QLatin1Char('_') && name.endsWith(QLatin1Char('_')))
            continue;
        name += kept;
    }
    // Trailing '_' are dropped, so "Sales %" becomes "Sales" when neither '%' nor space is
    // allowed.
    while (name.size() > 1 && name.endsWith(QLatin1Char('_')))
        name.chop(1);
    if (name.isEmpty() || name == QLatin1String("_"))
        name = rules.fallback;
    if (rules.letterFirst && !(name.at(0).isLetter() && name.at(0).unicode() < 128))
        name.prepend(rules.prefix);
    for (const QString &word : rules.reserved) {
        if (name.compare(word, Qt::CaseInsensitive) == 0)
            name += QLatin1Char('_');
    }
    return name.left(rules.maxLength);
}

} // namespace

QStringList make(const QStringList &titles, const Rules &rules)
{
    QStringList names;
    QSet<QString> taken;
    for (const QString &title : titles) {
        const QString base = cleaned(title, rules);
        QString name = base;
        // Uniqueness ignores letter case. A repeat is cut short to leave room for its suffix, so
        // with maxLength 10 a second ABCDEFGHIJ becomes ABCDEFGH_2.
        for (int n = 2; taken.contains(name.toUpper()); ++n) {
            const QString suffix = QStringLiteral("_%1").arg(n);
            name = base.left(rules.maxLength - suffix.size()) + suffix;
        }
        taken.insert(name.toUpper());
        names.append(name);
    }
    return names;
}

} // namespace FieldNames
