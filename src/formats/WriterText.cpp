/*
 * Shared text rules for the writers: spotting formula-like values, removing control characters,
 * keeping text on one line, converting line breaks, counting characters by code point, escaping
 * markup and forming the notices shown after an export. Every function works only on its arguments
 * and keeps no state.
 */
#include "WriterText.h"

#include <algorithm>

namespace WriterText {

bool looksLikeFormula(QStringView text)
{
    if (text.isEmpty())
        return false;
    // Only the first character decides. For example, "-5" counts as a formula.
    switch (text.front().unicode()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
    case u'\t':
    case u'\r':
        return true;
    default:
        return false;
    }
}

QString withoutControls(const QString &text, bool keepTabsAndBreaks)
{
    const auto isDropped = [keepTabsAndBreaks](QChar c) {
        const char16_t u = c.unicode();
        // Code units below 0x20 and DEL are dropped, unless they are a tab, line feed or carriage
        // return that the caller keeps.
        if (u >= 0x20 && u != 0x7F)
            return false;
        if (keepTabsAndBreaks && (u == u'\t' || u == u'\n' || u == u'\r'))
            return false;
        return true;
    };
    // Text with nothing to drop is returned as it is, without building a copy.
    if (std::none_of(text.cbegin(), text.cend(), isDropped))
        return text;
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!isDropped(c))
            out.append(c);
    return out;
}

QString oneLine(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // For "a\r\nb" the CR is skipped and the LF becomes the space, which gives "a b".
        if (u == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue; // the LF that follows becomes the space
        if (u == u'\r' || u == u'\n' || u == u'\t')
            out.append(QLatin1Char(' '));
        else if (u >= 0x20 && u != 0x7F)
            out.append(text[i]);
    }
    return out;
}

QString unixBreaks(const QString &text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString out = text;
    // CR LF is replaced first; otherwise each pair would turn into two line feeds.
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

qsizetype characterCount(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A lone surrogate counts as one character. "a" followed by an emoji is 3 code units but 2
        // characters.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

QString leftCharacters(const QString &text, qsizetype count)
{
    qsizetype i = 0;
    // i moves past both halves of a pair, so a count of 1 on a text that starts with a pair keeps
    // both code units.
    for (qsizetype taken = 0; i < text.size() && taken < count; ++i, ++taken)
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    return text.left(i);
}

QString commentText(const QString &label, QStringView closing)
{
    QString out = oneLine(label);
    if (!closing.isEmpty())
        while (out.contains(closing))
            out.replace(closing.toString(), closing.first(1).toString() + QLatin1Char(' ') + closing.mid(1).toString());
    return out;
}

QString replacedNotice(qsizetype values)
{
    // Zero or less gives an empty notice, which joinNotices then leaves out.
    if (values <= 0)
        return {};
    if (values == 1)
        return QStringLiteral("1 value held characters the format cannot hold; each of them was written as ?.");
    return QStringLiteral("%1 values held characters the format cannot hold; each of them was written as ?.")
        .arg(values);
}

QString joinNotices(const QString &first, const QString &second)
{
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    return first + QLatin1Char('\n') + second;
}

QString markupEscaped(const QString &text)
{
    QString out;
    // The extra eighth is only room for escapes reserved ahead; the output grows as needed.
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace WriterText
