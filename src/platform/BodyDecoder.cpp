#include "platform/BodyDecoder.h"

#include "platform/TextCodecs.h"

#include <QHash>
#include <QStringDecoder>

#include <optional>
#include <vector>

namespace {

// Declarations further into the body than this are not looked for: a page states its character
// set in its head, and browsers do not look further either.
constexpr qsizetype MetaScanLimit = 4096;

// The encodings of the web's encoding standard that need handling of their own; every other one
// is read by the converter named in its table entry.
enum class Special { None, Utf8, Utf16LE, Utf16BE, Windows1252, Replacement, UserDefined };

struct Encoding
{
    Special special = Special::None;
    // Names under which the converters may know the encoding, tried in order; the first one the
    // converters accept reads it. None accepted: the label is passed over.
    std::vector<const char *> converters;
};

struct LabelledEncoding
{
    Encoding encoding;
    std::vector<const char *> labels;
};

// Every label of the encoding standard, lower-case, with the encoding it names. GBK is read by the
// GB18030 converter, Big5 by Big5-HKSCS, EUC-KR by windows-949 and Shift_JIS by windows-31j, as the
// standard's own decoders are those supersets. ISO-8859-8-I differs from ISO-8859-8 only in the
// direction text is laid out in.
const std::vector<LabelledEncoding> &labelledEncodings()
{
    static const std::vector<LabelledEncoding> table = {
        {{Special::Utf8, {}},
            {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"}},
        {{Special::None, {"ibm866"}}, {"866", "cp866", "csibm866", "ibm866"}},
        {{Special::None, {"iso-8859-2"}},
            {"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2", "iso_8859-2:1987", "l2",
                "latin2"}},
        {{Special::None, {"iso-8859-3"}},
            {"csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3", "iso_8859-3:1988", "l3",
                "latin3"}},
        {{Special::None, {"iso-8859-4"}},
            {"csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4", "iso_8859-4:1988", "l4",
                "latin4"}},
        {{Special::None, {"iso-8859-5"}},
            {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595", "iso_8859-5",
                "iso_8859-5:1988"}},
        {{Special::None, {"iso-8859-6"}},
            {"arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114", "iso-8859-6",
                "iso-8859-6-e", "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596", "iso_8859-6",
                "iso_8859-6:1987"}},
        {{Special::None, {"iso-8859-7"}},
            {"csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126", "iso8859-7",
                "iso88597", "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek"}},
        {{Special::None, {"iso-8859-8"}},
            {"csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138", "iso8859-8",
                "iso88598", "iso_8859-8", "iso_8859-8:1988", "visual"}},
        {{Special::None, {"iso-8859-8"}}, {"csiso88598i", "iso-8859-8-i", "logical"}},
        {{Special::None, {"iso-8859-10"}},
            {"csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6"}},
        {{Special::None, {"iso-8859-13"}}, {"iso-8859-13", "iso8859-13", "iso885913"}},
        {{Special::None, {"iso-8859-14"}}, {"iso-8859-14", "iso8859-14", "iso885914"}},
        {{Special::None, {"iso-8859-15"}},
            {"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"}},
        {{Special::None, {"iso-8859-16"}}, {"iso-8859-16"}},
        {{Special::None, {"koi8-r"}}, {"cskoi8r", "koi", "koi8", "koi8-r", "koi8_r"}},
        {{Special::None, {"koi8-u"}}, {"koi8-ru", "koi8-u"}},
        {{Special::None, {"macintosh"}}, {"csmacintosh", "mac", "macintosh", "x-mac-roman"}},
        {{Special::None, {"windows-874"}},
            {"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874"}},
        {{Special::None, {"windows-1250"}}, {"cp1250", "windows-1250", "x-cp1250"}},
        {{Special::None, {"windows-1251"}}, {"cp1251", "windows-1251", "x-cp1251"}},
        {{Special::Windows1252, {}},
            {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100",
                "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252",
                "x-cp1252"}},
        {{Special::None, {"windows-1253"}}, {"cp1253", "windows-1253", "x-cp1253"}},
        {{Special::None, {"windows-1254"}},
            {"cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9",
                "iso_8859-9:1989", "l5", "latin5", "windows-1254", "x-cp1254"}},
        {{Special::None, {"windows-1255"}}, {"cp1255", "windows-1255", "x-cp1255"}},
        {{Special::None, {"windows-1256"}}, {"cp1256", "windows-1256", "x-cp1256"}},
        {{Special::None, {"windows-1257"}}, {"cp1257", "windows-1257", "x-cp1257"}},
        {{Special::None, {"windows-1258"}}, {"cp1258", "windows-1258", "x-cp1258"}},
        {{Special::None, {"x-mac-cyrillic"}}, {"x-mac-cyrillic", "x-mac-ukrainian"}},
        {{Special::None, {"gb18030", "gbk"}},
            {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk", "iso-ir-58", "x-gbk"}},
        {{Special::None, {"gb18030"}}, {"gb18030"}},
        {{Special::None, {"big5-hkscs", "big5"}}, {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
        {{Special::None, {"euc-jp"}}, {"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"}},
        {{Special::None, {"iso-2022-jp"}}, {"csiso2022jp", "iso-2022-jp"}},
        {{Special::None, {"windows-31j", "shift_jis"}},
            {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j", "x-sjis"}},
        {{Special::None, {"windows-949", "euc-kr"}},
            {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987", "ks_c_5601-1989",
                "ksc5601", "ksc_5601", "windows-949"}},
        {{Special::Replacement, {}},
            {"csiso2022kr", "hz-gb-2312", "iso-2022-cn", "iso-2022-cn-ext", "iso-2022-kr", "replacement"}},
        {{Special::Utf16BE, {}}, {"unicodefffe", "utf-16be"}},
        {{Special::Utf16LE, {}},
            {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le"}},
        {{Special::UserDefined, {}}, {"x-user-defined"}},
    };
    return table;
}

// The encoding a label names, or nothing when the label is not one of the standard's.
std::optional<Encoding> encodingForLabel(const QByteArray &label)
{
    static const QHash<QByteArray, const Encoding *> byLabel = [] {
        QHash<QByteArray, const Encoding *> map;
        for (const LabelledEncoding &entry : labelledEncodings()) {
            for (const char *name : entry.labels)
                map.insert(QByteArray(name), &entry.encoding);
        }
        return map;
    }();
    const auto found = byLabel.constFind(label.trimmed().toLower());
    if (found == byLabel.constEnd())
        return std::nullopt;
    return **found;
}

// Bytes 0x80-0xFF go to a private-use range, so that nothing is lost and nothing is guessed.
QString decodeUserDefined(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        *out++ = QChar(value < 0x80 ? char16_t(value) : char16_t(0xF780 + value - 0x80));
    }
    return text;
}

bool isCharsetNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
        || c == '.' || c == ':';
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

// The text of the bytes in the encoding, or nothing when no converter reads it.
std::optional<QString> decodeAs(const Encoding &encoding, QByteArrayView bytes)
{
    switch (encoding.special) {
    case Special::Utf8:
        return TextCodecs::decodeUtf8OrWindows1252(bytes);
    case Special::Utf16LE:
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes);
    case Special::Utf16BE:
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes);
    case Special::Windows1252:
        return TextCodecs::decodeWindows1252(bytes);
    case Special::Replacement:
        // Encodings that were used to smuggle markup past filters: nothing of the page is read.
        return bytes.isEmpty() ? QString() : QString(QChar(QChar::ReplacementCharacter));
    case Special::UserDefined:
        return decodeUserDefined(bytes);
    case Special::None:
        break;
    }
    for (const char *name : encoding.converters) {
        QStringDecoder decoder(name);
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return std::nullopt;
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

    if (const std::optional<Encoding> declared = encodingForLabel(charsetFromContentType(contentType))) {
        if (std::optional<QString> text = decodeAs(*declared, body))
            return *text;
    }
    if (std::optional<Encoding> declared = encodingForLabel(charsetFromMeta(body))) {
        // Found by reading the page's bytes as ASCII, which UTF-16 text is not.
        if (declared->special == Special::Utf16LE || declared->special == Special::Utf16BE)
            declared->special = Special::Utf8;
        // Bytes meant for nobody's encoding are not read as private characters here.
        if (declared->special == Special::UserDefined)
            declared->special = Special::Windows1252;
        if (std::optional<QString> text = decodeAs(*declared, body))
            return *text;
    }
    return TextCodecs::decodeUtf8OrWindows1252(body);
}
