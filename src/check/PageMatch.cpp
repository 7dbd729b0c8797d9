#include "check/PageMatch.h"

QString StripTags(const QString &text)
{
    // Removing the first tag again and again from the front gives the same text as this single
    // left-to-right pass: whatever stands before the first "<" never holds a "<" or a ">" once it
    // is done with, so each step only ever works on what lies after it.
    const qsizetype lastOpen = text.lastIndexOf(QLatin1Char('<'));
    if (lastOpen < 0)
        return text;

    QString result;
    result.reserve(text.size());
    const QChar *data = text.constData();
    qsizetype i = 0;
    while (i <= lastOpen) {
        const QChar c = data[i];
        if (c == QLatin1Char('<')) {
            const qsizetype close = text.indexOf(QLatin1Char('>'), i + 1);
            if (close < 0)
                return result; // an unterminated tag swallows the rest of the text
            i = close + 1;
        } else {
            // A ">" here stands before a "<" that is still to come, so it goes.
            if (c != QLatin1Char('>'))
                result.append(c);
            ++i;
        }
    }
    // No "<" is left from here on, so every ">" after this point stays.
    result.append(QStringView(text).mid(i));
    return result;
}

namespace {

int chooseResultImage(bool minimumFound, bool preferredFound, bool hasPreferredCode)
{
    if (preferredFound)
        return minimumFound ? 2 : 3;
    if (hasPreferredCode)
        return minimumFound ? 4 : 1;
    return minimumFound ? 7 : 6;
}

} // namespace

MatchResult matchPage(const QString &page, const QString &minimumSource, const QString &preferredSource,
                      bool removeSpaces)
{
    const bool hasPreferredCode = !preferredSource.isEmpty();

    // The order of these steps decides what a check string can match; it is kept step for step.
    QString pageText = page.toLower();
    QString minimum = minimumSource.toLower();
    QString preferred = preferredSource;

    for (QString *text : {&minimum, &preferred, &pageText}) {
        text->remove(QLatin1Char('\r'));
        text->remove(QLatin1Char('\n'));
    }

    if (removeSpaces) {
        for (QString *text : {&pageText, &preferred, &minimum})
            text->remove(QLatin1Char(' '));
        for (QString *text : {&pageText, &preferred, &minimum})
            *text = StripTags(*text);
    }

    // The preferred string keeps its case until its spaces and tags are gone; the page then goes
    // through the same lower-casing again so that both sides are treated alike (on a text that is
    // already lower case this costs one scan and no copy).
    preferred = preferred.toLower();
    pageText = pageText.toLower();

    MatchResult result;
    result.minimumFound = !minimum.isEmpty() && pageText.contains(minimum);
    result.preferredFound = !preferred.isEmpty() && pageText.contains(preferred);
    result.resultImage = chooseResultImage(result.minimumFound, result.preferredFound, hasPreferredCode);
    return result;
}
