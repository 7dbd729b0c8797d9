#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Small pieces of an HTML reader that makes one pass over a page: names, attributes and
// character references, read as a browser reads them, without building a document.

inline bool isHtmlSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

inline bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The position of the first c in data[from, size), or -1. The page reader looks for the next "<"
// and ">" thousands of times in a page, mostly a few characters away: this costs no more than the
// characters it passes over, eight at a time where the processor allows.
inline qsizetype findChar(const char16_t *data, qsizetype from, qsizetype size, char16_t c)
{
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi16(static_cast<short>(c));
    for (; i + 8 <= size; i += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(chunk, needle));
        if (mask != 0)
            return i + (__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == c)
            return i;
    }
    return -1;
}

inline qsizetype findChar(QStringView text, qsizetype from, char16_t c)
{
    return findChar(text.utf16(), from, text.size(), c);
}

// Whether an ASCII name equals a lower-case one, case ignored.
inline bool isName(QStringView name, QLatin1StringView lowerName)
{
    if (name.size() != lowerName.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char16_t c = name[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
        if (c != char16_t(lowerName[i].unicode()))
            return false;
    }
    return true;
}

// The end of a tag's name that starts at pos: the first space, "/" or ">".
inline qsizetype tagNameEnd(QStringView text, qsizetype pos)
{
    const char16_t *data = text.utf16();
    const qsizetype size = text.size();
    while (pos < size) {
        const char16_t c = data[pos];
        if (isHtmlSpace(c) || c == u'/' || c == u'>')
            break;
        ++pos;
    }
    return pos;
}

// Reads the attributes of a tag from pos (just after its name) up to and including its ">",
// calling attribute(name, value) for each, the value as written (quotes off, references not
// decoded; null for an attribute without "="). Values may be quoted with " or ' or not at all,
// and a quoted value may hold ">". Returns the position after the ">", or the text's size when
// the tag never ends.
template <typename Attribute> qsizetype readAttributes(QStringView text, qsizetype pos, Attribute attribute)
{
    const char16_t *data = text.utf16();
    const qsizetype size = text.size();
    while (pos < size) {
        char16_t c = data[pos];
        if (isHtmlSpace(c) || c == u'/') {
            ++pos;
            continue;
        }
        if (c == u'>')
            return pos + 1;
        // A name runs up to a space, "/", ">" or "="; a leading "=" belongs to the name.
        const qsizetype nameStart = pos;
        ++pos;
        while (pos < size) {
            c = data[pos];
            if (isHtmlSpace(c) || c == u'/' || c == u'>' || c == u'=')
                break;
            ++pos;
        }
        const QStringView name = text.sliced(nameStart, pos - nameStart);
        qsizetype look = pos;
        while (look < size && isHtmlSpace(data[look]))
            ++look;
        if (look >= size || data[look] != u'=') {
            attribute(name, QStringView());
            continue;
        }
        pos = look + 1;
        while (pos < size && isHtmlSpace(data[pos]))
            ++pos;
        if (pos >= size)
            return size;
        c = data[pos];
        if (c == u'"' || c == u'\'') {
            const qsizetype valueStart = pos + 1;
            qsizetype close = valueStart;
            while (close < size && data[close] != c)
                ++close;
            attribute(name, text.sliced(valueStart, close - valueStart));
            pos = close < size ? close + 1 : size;
        } else if (c == u'>') {
            attribute(name, QStringView(u""));
            return pos + 1;
        } else {
            const qsizetype valueStart = pos;
            while (pos < size && !isHtmlSpace(data[pos]) && data[pos] != u'>')
                ++pos;
            attribute(name, text.sliced(valueStart, pos - valueStart));
        }
    }
    return size;
}

// Decodes the character references a page's texts hold most: &amp; &lt; &gt; &quot; &apos;
// &#39; &nbsp; and any numeric one (&#233; &#xE9;). Others stay as written.
QString decodeEntities(QStringView text);

// A text with every run of spaces (line breaks, tabs, no-break spaces) made one space, and none at
// either end.
QString collapseSpaces(QStringView text);
