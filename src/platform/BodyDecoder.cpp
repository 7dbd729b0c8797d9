#include "platform/BodyDecoder.h"

#include <QByteArrayList>
#include <QStringDecoder>

#include <optional>

namespace {

// Declarations further into the body than this are not looked for: a page states its character
// set in its head, and browsers do not look further either.
constexpr qsizetype MetaScanLimit = 4096;

// Windows-1252 at 0x80-0x9F, for a Qt built without the ICU converters; elsewhere it equals
// Latin-1. The five unassigned bytes map to the control characters of the same value.
constexpr char16_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString decodeWindows1252(QByteArrayView bytes)
{
    QStringDecoder decoder("windows-1252");
    if (decoder.isValid())
        return decoder.decode(bytes);
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        *out++ = QChar(value >= 0x80 && value <= 0x9F ? Windows1252High[value - 0x80] : char16_t(value));
    }
    return text;
}

bool isCharsetNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
           || c == '_' || c == '.' || c == ':';
}

// The value after "charset" at position pos of text (pos points just past the word), or nothing
// when no "=" follows.
QByteArray charsetValueAfter(const QByteArray &text, qsizetype pos)
{
    auto skipSpaces = [&] {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n'))
            ++pos;
    };
    skipSpaces();
    if (pos >= text.size() || text[pos] != '=')
        return {};
    ++pos;
    skipSpaces();
    if (pos < text.size() && (text[pos] == '"' || text[pos] == '\''))
        ++pos;
    const qsizetype start = pos;
    while (pos < text.size() && isCharsetNameChar(text[pos]))
        ++pos;
    return text.mid(start, pos - start);
}

QByteArray charsetFromContentType(const QByteArray &contentType)
{
    const QByteArray lower = contentType.toLower();
    qsizetype pos = 0;
    while ((pos = lower.indexOf("charset", pos)) >= 0) {
        pos += 7;
        const QByteArray value = charsetValueAfter(lower, pos);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

QByteArray charsetFromMeta(const QByteArray &body)
{
    const QByteArray head = body.left(MetaScanLimit).toLower();
    qsizetype pos = 0;
    while ((pos = head.indexOf("<meta", pos)) >= 0) {
        pos += 5;
        const qsizetype end = head.indexOf('>', pos);
        const QByteArray tag = head.mid(pos, end < 0 ? -1 : end - pos);
        qsizetype at = 0;
        while ((at = tag.indexOf("charset", at)) >= 0) {
            at += 7;
            const QByteArray value = charsetValueAfter(tag, at);
            if (!value.isEmpty())
                return value;
        }
        if (end < 0)
            break;
        pos = end + 1;
    }
    return {};
}

// A decoder for a declared character set, or nothing when the name is unknown.
std::optional<QString> decodeAs(const QByteArray &charset, QByteArrayView bytes)
{
    static const QByteArrayList readAsWindows1252 = {"iso-8859-1", "iso8859-1", "latin1", "latin-1",
                                                     "l1", "us-ascii", "ascii", "windows-1252", "cp1252",
                                                     "x-cp1252", "iso_8859-1", "cp819", "ibm819"};
    if (readAsWindows1252.contains(charset))
        return decodeWindows1252(bytes);
    // A page cannot declare UTF-16 in its own bytes and be read by the declaration; what
    // browsers do is read it as UTF-8.
    if (charset.startsWith("utf-16"))
        return std::nullopt;
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return std::nullopt;
    return decoder.decode(bytes);
}

} // namespace

QString decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    if (body.startsWith("\xEF\xBB\xBF"))
        return QStringDecoder(QStringDecoder::Utf8).decode(QByteArrayView(body).sliced(3));
    if (body.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(QByteArrayView(body).sliced(2));
    if (body.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(QByteArrayView(body).sliced(2));

    for (const QByteArray &declared : {charsetFromContentType(contentType), charsetFromMeta(body)}) {
        if (declared.isEmpty())
            continue;
        if (std::optional<QString> text = decodeAs(declared, body))
            return *text;
    }

    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    return decodeWindows1252(body);
}
