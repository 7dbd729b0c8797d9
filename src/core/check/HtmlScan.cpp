/*
 * Turns character references in page text into characters, and folds runs of spaces into one.
 * decodeEntities copies the text between ampersands and hands each "&" to readReference, which
 * either appends the decoded character and skips the whole reference or leaves the "&" to be
 * copied as written. collapseSpaces works on its own.
 */
#include "core/check/HtmlScan.h"

#include <algorithm>

namespace {

struct NamedReference
{
    QLatin1StringView name;
    char16_t character;
};

// Compared case-sensitively with the reference's body, so "&AMP;" stays as written.
constexpr NamedReference namedReferences[] = {
    {QLatin1StringView("amp"), u'&'},
    {QLatin1StringView("lt"), u'<'},
    {QLatin1StringView("gt"), u'>'},
    {QLatin1StringView("quot"), u'"'},
    {QLatin1StringView("apos"), u'\''},
    {QLatin1StringView("nbsp"), u'\u00a0'},
};

// The longest reference worth reading: "&#x10FFFF;" and the names above fit.
constexpr qsizetype longestReference = 12;

// A code point from 0x10000 up is written as two UTF-16 units (a surrogate pair); 0xD800 becomes
// U+FFFD.
void appendCodePoint(QString &out, char32_t code)
{
    // What a browser shows for a reference to nothing, a surrogate or past the last code point.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    if (code >= 0x10000) {
        out += QChar(QChar::highSurrogate(code));
        out += QChar(QChar::lowSurrogate(code));
    } else {
        out += QChar(char16_t(code));
    }
}

// Reads the reference at text[pos] == '&'; on success appends its character and returns the
// position after its ";", otherwise returns pos.
qsizetype readReference(QStringView text, qsizetype pos, QString &out)
{
    const qsizetype limit = std::min(text.size(), pos + longestReference);
    const qsizetype semicolon = text.sliced(pos, limit - pos).indexOf(u';');
    // The semicolon is counted from pos, which holds the "&": -1 means there is no ";" in the
    // window, and 1 means an empty "&;". A ";" more than eleven characters after the "&" is never
    // seen.
    if (semicolon < 2)
        return pos;
    const QStringView body = text.sliced(pos + 1, semicolon - 1);
    if (body.startsWith(u'#')) {
        const bool hex = body.size() > 1 && (body[1] == u'x' || body[1] == u'X');
        const QStringView digits = body.sliced(hex ? 2 : 1);
        if (digits.isEmpty())
            return pos;
        bool ok = false;
        // A number too large for uint fails ok and stays as written; one that fits but passes
        // 0x10FFFF becomes U+FFFD.
        const uint code = digits.toUInt(&ok, hex ? 16 : 10);
        if (!ok || digits.startsWith(u'+') || digits.startsWith(u'-'))
            return pos;
        appendCodePoint(out, char32_t(code));
        return pos + semicolon + 1;
    }
    for (const NamedReference &reference : namedReferences) {
        if (body == reference.name) {
            out += QChar(reference.character);
            return pos + semicolon + 1;
        }
    }
    return pos;
}

bool isCollapsedSpace(char16_t c)
{
    return isHtmlSpace(c) || c == u'\u00a0';
}

} // namespace

QString decodeEntities(QStringView text)
{
    qsizetype amp = text.indexOf(u'&');
    if (amp < 0)
        return text.toString();
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    while (amp >= 0) {
        out += text.sliced(from, amp - from);
        const qsizetype after = readReference(text, amp, out);
        // Resuming just after a failed "&" lets a following "&" start a reference: "&&amp;" gives
        // "&&".
        if (after == amp) {
            out += u'&';
            from = amp + 1;
        } else {
            from = after;
        }
        amp = text.indexOf(u'&', from);
    }
    out += text.sliced(from);
    return out;
}

QString collapseSpaces(QStringView text)
{
    QString out;
    out.reserve(text.size());
    // A space is written only before a kept character and never first, so "  a \n b  " gives "a
    // b".
    bool space = false;
    for (const QChar c : text) {
        if (isCollapsedSpace(c.unicode())) {
            space = true;
            continue;
        }
        if (space && !out.isEmpty())
            out += u' ';
        space = false;
        out += c;
    }
    return out;
}
