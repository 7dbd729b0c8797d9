#include "IndefiniteArticle.h"

QString withIndefiniteArticle(const QString &noun)
{
    const QString firstWord = noun.section(QLatin1Char(' '), 0, 0);
    if (firstWord.isEmpty())
        return noun;
    const QChar first = firstWord.at(0).toUpper();
    const bool spelt = firstWord.size() > 1 && firstWord == firstWord.toUpper() && firstWord.at(1).isLetter();
    // Letters whose names begin with a vowel sound: A, E, F ("ef"), H ("aitch"), I, L, M, N, O,
    // R, S, X.
    const QString vowelSounds = spelt ? QStringLiteral("AEFHILMNORSX") : QStringLiteral("AEIOU");
    return (vowelSounds.contains(first) ? QStringLiteral("an ") : QStringLiteral("a ")) + noun;
}
