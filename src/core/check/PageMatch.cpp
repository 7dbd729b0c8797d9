#include "core/check/PageMatch.h"

namespace {

// Copies text through put(c, out), which writes what it keeps of c at out and moves out on, leaving
// out the markup as stripTags describes it; lastOpen is the position of the last "<" in text, or -1
// to keep all markup. Returns the end of what was written (at most text.size() characters). Every
// character is read before anything is written at its place, so out may point into text itself to
// filter it in place.
//
// Removing the first tag again and again from the front gives the same text as this single
// left-to-right pass: whatever stands before the first "<" never holds a "<" or a ">" once it is
// done with, so each step only ever works on what lies after it. Characters that put leaves out
// are never "<" or ">", so leaving them out first or last comes to the same.
template <typename Put> QChar *copyFiltered(QStringView text, qsizetype lastOpen, Put put, QChar *out)
{
    const char16_t *data = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i <= lastOpen) {
        const char16_t c = data[i];
        if (c == u'<') {
            qsizetype close = i + 1;
            while (close < size && data[close] != u'>')
                ++close;
            if (close == size)
                return out; // an unterminated tag swallows the rest of the text
            i = close + 1;
        } else {
            // A ">" here stands before a "<" that is still to come, so it goes.
            if (c != u'>')
                put(c, out);
            ++i;
        }
    }
    // No "<" is left from here on, so every ">" after this point stays.
    for (; i < size; ++i)
        put(data[i], out);
    return out;
}

ResultPicture chooseResultPicture(bool minimumFound, bool preferredFound, bool hasPreferredCode)
{
    if (preferredFound)
        return minimumFound ? ResultPicture::BothFound : ResultPicture::OnlyPreferredFound;
    if (hasPreferredCode)
        return minimumFound ? ResultPicture::OnlyMinimumFound : ResultPicture::NeitherFound;
    return minimumFound ? ResultPicture::MinimumFound : ResultPicture::MinimumNotFound;
}

bool isAscii(QStringView text)
{
    char16_t bits = 0;
    for (const QChar c : text)
        bits |= c.unicode();
    return bits < 0x80;
}

// QString::toLower on a text of our own, worked in its own memory. Qt's conversion in place differs
// from its copying one in one corner: once a character has grown (a capital I with dot becomes
// two), it also turns lone high surrogates at the very end of the text into U+FFFD, which the
// copying one keeps as they are. They are set aside and put back, so both give the same text.
QString lowerInPlace(QString &&text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    if (end == text.size())
        return std::move(text).toLower();
    const QString tail = text.sliced(end);
    text.truncate(end);
    QString lowered = std::move(text).toLower();
    lowered += tail;
    return lowered;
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
//
// A page may be tens of megabytes, so the work is done in the page's own memory: filtering only
// ever drops characters, so each one is written at or before the place it was read from, and
// lower-casing works in place unless a character grows. The caller's page is taken over for it.
QString normalisedPage(QString &&page, bool removeSpaces)
{
    const auto removed = [removeSpaces](char16_t c) { return c == u'\r' || c == u'\n' || (removeSpaces && c == u' '); };
    const auto filterInPlace = [&](QString &text, auto put) {
        QChar *begin = text.data(); // ours alone from here on
        const QStringView view(begin, text.size());
        QChar *end = copyFiltered(view, removeSpaces ? view.lastIndexOf(QLatin1Char('<')) : -1, put, begin);
        text.truncate(end - begin);
    };

    if (isAscii(page)) {
        filterInPlace(page, [&](char16_t c, QChar *&out) {
            if (!removed(c))
                *out++ = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c);
        });
        return std::move(page);
    }

    page = lowerInPlace(std::move(page));
    filterInPlace(page, [&](char16_t c, QChar *&out) {
        if (!removed(c))
            *out++ = QChar(c);
    });
    return lowerInPlace(std::move(page));
}

} // namespace

QString stripTags(const QString &text)
{
    const qsizetype lastOpen = text.lastIndexOf(QLatin1Char('<'));
    if (lastOpen < 0)
        return text;
    QString result(text.size(), Qt::Uninitialized);
    QChar *begin = result.data();
    QChar *end = copyFiltered(
        text, lastOpen, [](char16_t c, QChar *&out) { *out++ = QChar(c); }, begin);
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
            *text = stripTags(*text);
        }
    }

    // The preferred string keeps its case until its spaces and tags are gone; the page is then
    // treated alike (see normalisedPage).
    preferred = preferred.toLower();

    const QString pageText = normalisedPage(std::move(page), removeSpaces);

    MatchResult result;
    result.minimumFound = !minimum.isEmpty() && pageText.contains(minimum);
    result.preferredFound = !preferred.isEmpty() && pageText.contains(preferred);
    result.picture = chooseResultPicture(result.minimumFound, result.preferredFound, hasPreferredCode);
    return result;
}
