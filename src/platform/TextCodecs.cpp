/*
 * Decodes and encodes text for a named character set, matching names without regard to case. The
 * three built-in tables cover bytes 0x80 to 0xFF, and bytes below 0x80 pass through as the same
 * code unit. decode() and encode() try a table first, then UTF-8, then Qt's decoder or encoder.
 * encode() builds a reverse map for each table on first use and keeps it in a static hash.
 * encodeReplacing() calls encode() repeatedly: it copies the part before each refused character,
 * writes '?' and carries on after it.
 */
#include "platform/TextCodecs.h"

#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// The upper halves of the single-byte code pages that tables and text files of Windows and DOS
// programs use. Kept here so that they read the same whether or not Qt was built with ICU.
// Windows-1252's five unassigned bytes map to the C1 controls of the same value, as browsers do.
// clang-format off
constexpr char16_t Windows1252High[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

constexpr char16_t Cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr char16_t Cp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

const char16_t *highHalf(const QByteArray &codec)
{
    // The name is lowered first, so "CP850" and "Ibm850" both match. latin1 and iso-8859-1 are
    // read with the Windows-1252 table. Any other name gives null, which sends the caller to UTF-8
    // or Qt.
    const QByteArray name = codec.toLower();
    if (name == "windows-1252" || name == "cp1252" || name == "latin1" || name == "iso-8859-1")
        return Windows1252High;
    if (name == "ibm437" || name == "cp437")
        return Cp437High;
    if (name == "ibm850" || name == "cp850")
        return Cp850High;
    return nullptr;
}

bool isUtf8(const QByteArray &codec)
{
    const QByteArray name = codec.toLower();
    return name == "utf-8" || name == "utf8";
}

QString decodeHighHalf(QByteArrayView bytes, const char16_t *high)
{
    // Each byte yields exactly one UTF-16 unit, so the output has the input's length and every
    // uninitialised slot gets written. Byte 0x41 stays 'A', and byte 0xC9 is looked up at
    // high[0x49].
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        *out++ = QChar(value < 0x80 ? char16_t(value) : high[value - 0x80]);
    }
    return text;
}

} // namespace

namespace TextCodecs {

bool isKnown(const QByteArray &codec)
{
    // Builds a throwaway decoder only to ask Qt whether it knows the name.
    return isUtf8(codec) || highHalf(codec) != nullptr || QStringDecoder(codec.constData()).isValid();
}

QByteArray detect(QByteArrayView bytes)
{
    // Byte-order marks are checked before validity. Empty input counts as valid UTF-8, so it gives
    // "UTF-8".
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return "UTF-8";
    if (bytes.startsWith("\xFF\xFE"))
        return "UTF-16LE";
    if (bytes.startsWith("\xFE\xFF"))
        return "UTF-16BE";
    return bytes.isValidUtf8() ? QByteArray("UTF-8") : QByteArray("windows-1252");
}

QString decodeUtf8OrWindows1252(QByteArrayView bytes)
{
    // A single invalid byte anywhere sends the whole input to Windows-1252.
    if (!bytes.isValidUtf8())
        return decodeWindows1252(bytes);
    return QString::fromUtf8(bytes);
}

QString decodeWindows1252(QByteArrayView bytes)
{
    return decodeHighHalf(bytes, Windows1252High);
}

QString decode(QByteArrayView bytes, const QByteArray &codec)
{
    // The tables come first, so these names never reach QStringDecoder and read the same with or
    // without ICU.
    if (const char16_t *high = highHalf(codec))
        return decodeHighHalf(bytes, high);
    if (isUtf8(codec)) {
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes = bytes.sliced(3);
        return QStringDecoder(QStringDecoder::Utf8).decode(bytes);
    }
    // ConvertInitialBom keeps a leading byte-order mark as U+FEFF instead of dropping it.
    QStringDecoder decoder(codec.constData(), QStringDecoder::Flag::ConvertInitialBom);
    // An unknown name falls back to UTF-8 instead of failing, so decode() always returns text.
    if (!decoder.isValid())
        return QStringDecoder(QStringDecoder::Utf8).decode(bytes);
    return decoder.decode(bytes);
}

std::optional<QByteArray> encode(QStringView text, const QByteArray &codec, qsizetype *badAt)
{
    if (const char16_t *high = highHalf(codec)) {
        // Keyed by table pointer, so each table's reverse map is built once and reused. Entries
        // holding U+FFFD are left out, so that character is never written back as a byte.
        static QHash<const char16_t *, QHash<char16_t, char>> reverse;
        auto &map = reverse[high];
        if (map.isEmpty())
            for (int i = 0; i < 128; ++i)
                if (high[i] != 0xFFFD)
                    map.insert(high[i], char(0x80 + i));
        QByteArray out;
        out.reserve(text.size());
        // Works per UTF-16 unit. A surrogate is never in a map, so a character beyond the BMP is
        // refused at its high surrogate, and badAt points there.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t unit = text[i].unicode();
            if (unit < 0x80) {
                out.append(char(unit));
                continue;
            }
            const auto found = map.constFind(unit);
            if (found == map.cend()) {
                if (badAt)
                    *badAt = i;
                return std::nullopt;
            }
            out.append(*found);
        }
        return out;
    }
    if (isUtf8(codec))
        return text.toUtf8();
    QStringEncoder encoder(codec.constData());
    // Qt's encoder reports no position, so badAt is set to 0 whenever the name is unknown or the
    // text cannot be encoded.
    if (!encoder.isValid()) {
        if (badAt)
            *badAt = 0;
        return std::nullopt;
    }
    QByteArray out = encoder.encode(text);
    if (encoder.hasError()) {
        if (badAt)
            *badAt = 0;
        return std::nullopt;
    }
    return out;
}

// For "ab", then an unencodable X, then "c", in a table set: encode fails with badAt 2. "ab" is
// encoded, '?' is appended and the count becomes 1, and the text becomes "c", which then encodes.
// The result is "ab?c" with replaced set to 1.
std::optional<QByteArray> encodeReplacing(QStringView text, const QByteArray &codec, qsizetype *replaced)
{
    qsizetype count = 0;
    QByteArray out;
    // Encoded piece by piece: each refusal names where it stopped, the rest goes on from there.
    while (true) {
        qsizetype badAt = -1;
        const std::optional<QByteArray> bytes = encode(text, codec, &badAt);
        if (bytes) {
            out += *bytes;
            break;
        }
        // Covers an unusable name with empty text, where badAt 0 is not inside the text.
        if (badAt < 0 || badAt >= text.size())
            return std::nullopt;
        if (!isUtf8(codec) && !highHalf(codec)) {
            // A set of Qt's: its encoder names no position, so each character is tried alone.
            QStringEncoder probe(codec.constData());
            if (!probe.isValid())
                return std::nullopt;
            for (qsizetype i = 0; i < text.size(); ++i) {
                // A valid surrogate pair is tried as one character, so it becomes one '?', not
                // two.
                const qsizetype width
                    = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
                const std::optional<QByteArray> one = encode(text.sliced(i, width), codec);
                if (one) {
                    out += *one;
                } else {
                    out += '?';
                    ++count;
                }
                // Together with the loop's ++i, this moves past the low surrogate of a pair.
                i += width - 1;
            }
            break;
        }
        // The characters before badAt all encoded in the failed call, so encoding them alone
        // yields a value.
        out += *encode(text.first(badAt), codec);
        const qsizetype width
            = text[badAt].isHighSurrogate() && badAt + 1 < text.size() && text[badAt + 1].isLowSurrogate() ? 2 : 1;
        out += '?';
        ++count;
        // Continues after the refused character. Empty text encodes to empty bytes, which ends the
        // loop.
        text = text.sliced(badAt + width);
    }
    if (replaced)
        *replaced = count;
    return out;
}

} // namespace TextCodecs
