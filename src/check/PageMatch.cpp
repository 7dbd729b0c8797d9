#include "check/PageMatch.h"

namespace {

// Copies text through put(c, out), which writes what it keeps of c at out and moves out on, leaving
// out the markup as StripTags describes it; lastOpen is the position of the last "<" in text, or -1
// to keep all markup. Returns the end of what was written (at most text.size() characters) and
// ORs every code unit of text, markup included, into seen.
//
// Removing the first tag again and again from the front gives the same text as this single
// left-to-right pass: whatever stands before the first "<" never holds a "<" or a ">" once it is
// done with, so each step only ever works on what lies after it. Characters that put leaves out
// are never "<" or ">", so leaving them out first or last comes to the same.
template<typename Put>
QChar *copyFiltered(QStringView text, qsizetype lastOpen, Put put, QChar *out, char16_t &seen)
{
    const char16_t *data = text.utf16();
    const qsizetype size = text.size();
    char16_t bits = 0;
    qsizetype i = 0;
    while (i <= lastOpen) {
        const char16_t c = data[i];
        bits |= c;
        if (c == u'<') {
            qsizetype close = i + 1;
            while (close < size && data[close] != u'>')
                bits |= data[close++];
            if (close == size) {
                seen |= bits;
                return out; // an unterminated tag swallows the rest of the text
            }
            i = close + 1;
        } else {
            // A ">" here stands before a "<" that is still to come, so it goes.
            if (c != u'>')
                put(c, out);
            ++i;
        }
    }
    // No "<" is left from here on, so every ">" after this point stays.
    for (; i < size; ++i) {
        bits |= data[i];
        put(data[i], out);
    }
    seen |= bits;
    return out;
}

int chooseResultImage(bool minimumFound, bool preferredFound, bool hasPreferredCode)
{
    if (preferredFound)
        return minimumFound ? 2 : 3;
    if (hasPreferredCode)
        return minimumFound ? 4 : 1;
    return minimumFound ? 7 : 6;
}

// The page as the check strings are looked for in it: lower-cased, without CR and LF and, with
// removeSpaces, without spaces and tags, then lower-cased again (removing characters can bring
// the two halves of a surrogate pair together).
//
// A partner page can be large and QString::toLower is slow on it, so a page made of ASCII only
// takes one pass: the removals and the lower-casing of A to Z, which is all that lower-casing does
// to ASCII; lower-casing never makes or changes a CR, LF, space, "<" or ">", and a second time it
// changes nothing. Any other page goes through the steps one after the other with QString::toLower,
// whose handling of characters beyond ASCII (a capital I with dot becomes two characters, a lone
// surrogate half can become U+FFFD) is kept exactly so.
QString normalisedPage(QString &&page, bool removeSpaces)
{
    const auto removed = [removeSpaces](char16_t c) {
        return c == u'\r' || c == u'\n' || (removeSpaces && c == u' ');
    };
    const auto filter = [&](const QString &text, auto put, char16_t &seen) {
        QString result(text.size(), Qt::Uninitialized);
        QChar *begin = result.data();
        QChar *end = copyFiltered(text, removeSpaces ? text.lastIndexOf(QLatin1Char('<')) : -1, put, begin, seen);
        result.truncate(end - begin);
        return result;
    };

    // A page may be tens of megabytes: at most two copies of it are alive at any time, the one
    // being read and the one being written; each is let go as soon as its successor is made.
    char16_t seen = 0;
    QString text = filter(page, [&](char16_t c, QChar *&out) {
        if (removed(c))
            return;
        *out++ = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c);
    }, seen);
    if (seen < 0x80) {
        page = QString();
        return text;
    }
    text = QString();

    // Lower-cased in place when the page is ours alone and keeps its length.
    QString lowered = std::move(page).toLower();
    QString filtered = filter(lowered, [&](char16_t c, QChar *&out) {
        if (!removed(c))
            *out++ = QChar(c);
    }, seen);
    lowered = QString();
    return std::move(filtered).toLower();
}

} // namespace

QString StripTags(const QString &text)
{
    const qsizetype lastOpen = text.lastIndexOf(QLatin1Char('<'));
    if (lastOpen < 0)
        return text;
    QString result(text.size(), Qt::Uninitialized);
    QChar *begin = result.data();
    char16_t seen = 0;
    QChar *end = copyFiltered(text, lastOpen, [](char16_t c, QChar *&out) { *out++ = QChar(c); }, begin, seen);
    result.truncate(end - begin);
    return result;
}

MatchResult matchPage(QString page, const QString &minimumSource, const QString &preferredSource, bool removeSpaces)
{
    const bool hasPreferredCode = !preferredSource.isEmpty();

    // The order of these steps decides what a check string can match; it is kept step for step.
    QString minimum = minimumSource.toLower();
    QString preferred = preferredSource;

    for (QString *text : {&minimum, &preferred}) {
        text->remove(QLatin1Char('\r'));
        text->remove(QLatin1Char('\n'));
    }

    if (removeSpaces) {
        for (QString *text : {&preferred, &minimum}) {
            text->remove(QLatin1Char(' '));
            *text = StripTags(*text);
        }
    }

    // The preferred string keeps its case until its spaces and tags are gone; the page is then
    // treated alike (see normalisedPage).
    preferred = preferred.toLower();

    const QString pageText = normalisedPage(std::move(page), removeSpaces);

    MatchResult result;
    result.minimumFound = !minimum.isEmpty() && pageText.contains(minimum);
    result.preferredFound = !preferred.isEmpty() && pageText.contains(preferred);
    result.resultImage = chooseResultImage(result.minimumFound, result.preferredFound, hasPreferredCode);
    return result;
}
