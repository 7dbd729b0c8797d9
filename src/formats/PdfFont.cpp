/*
 * Records which glyphs of one TrueType font a document shows, and at the end writes the font as a
 * Type 0 composite font over a CIDFontType2 descendant. use() marks glyphs and their characters
 * while pages are drawn. write() builds the subset program, the /W widths and the ToUnicode map
 * from those marks, so it must come after the last page that uses the font.
 */
#include "PdfFont.h"

#include "PdfFile.h"
#include "TrueTypeSubset.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <cmath>

namespace {

int glyphCount(const QRawFont &font)
{
    const QByteArray maxp = font.fontTable("maxp");
    // Reads numGlyphs, a big-endian 16-bit value at byte 4 of maxp. A shorter table gives 0, which
    // fails embeddable() and leaves the per-glyph lists empty.
    return maxp.size() >= 6 ? qFromBigEndian<quint16>(maxp.constData() + 4) : 0;
}

void appendHex(QByteArray &out, char32_t code)
{
    char buffer[16];
    if (code < 0x10000) {
        std::snprintf(buffer, sizeof buffer, "%04X", unsigned(code));
    } else {
        // Codes above the BMP become a surrogate pair: 0x1F600 leaves 0xF600, giving D83D and
        // DE00.
        const char32_t rest = code - 0x10000;
        std::snprintf(buffer, sizeof buffer, "%04X%04X", unsigned(0xD800 + (rest >> 10)), unsigned(0xDC00 + (rest & 0x3FF)));
    }
    out += buffer;
}

} // namespace

PdfFont::PdfFont(const QRawFont &font) : m_font(font)
{
    const int count = glyphCount(font);
    m_used.resize(count);
    m_codes.resize(count);
}

bool PdfFont::embeddable(const QRawFont &font)
{
    // glyf and loca hold the TrueType outlines that FontFile2 carries. The 54 bytes of head cover
    // the unitsPerEm and bounding box that write() reads.
    return font.isValid() && glyphCount(font) > 0 && !font.fontTable("glyf").isEmpty()
        && !font.fontTable("loca").isEmpty() && font.fontTable("head").size() >= 54;
}

int PdfFont::advance(quint32 glyph) const
{
    const QList<QPointF> advances = m_font.advancesForGlyphIndexes(QList<quint32>{glyph}, QRawFont::UseDesignMetrics);
    // The font is at pixel size 1000, so its rounded design advance is in thousandths of the em.
    // When no advance comes back, the result is 0.
    return advances.isEmpty() ? 0 : int(std::lround(advances.first().x()));
}

QByteArray PdfFont::widths() const
{
    QList<quint32> glyphs;
    for (qsizetype glyph = 0; glyph < m_used.size(); ++glyph)
        if (m_used[glyph])
            glyphs << quint32(glyph);
    const QList<QPointF> advances = m_font.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
    // Runs of consecutive glyphs share one entry: first [w w w ...].
    QByteArray out = "[";
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        // A glyph that is not one past the previous starts a new group. Glyphs 3, 4 and 9 give
        // [3[w w]9[w]], and no glyphs at all give [].
        if (i == 0 || glyphs[i] != glyphs[i - 1] + 1) {
            if (i > 0)
                out += ']';
            out += QByteArray::number(glyphs[i]);
            out += '[';
        } else {
            out += ' ';
        }
        out += QByteArray::number(std::lround(advances.value(i).x()));
    }
    if (!glyphs.isEmpty())
        out += ']';
    return out + ']';
}

QByteArray PdfFont::toUnicode()
{
    // Glyphs drawn from a shaped run (joined letters, a reordered line) came without their
    // characters: the font's own character map, read backwards, gives them one.
    bool unknown = false;
    // Glyph 0 is the missing-character glyph, which is never mapped.
    for (qsizetype glyph = 1; glyph < m_used.size() && !unknown; ++glyph)
        unknown = m_used[glyph] && !m_codes[glyph];
    if (unknown) {
        QString all;
        for (char16_t code = 0x20; code < 0xFFFE; ++code)
            if (!QChar::isSurrogate(code))
                all += QChar(code);
        const QList<quint32> glyphs = m_font.glyphIndexesForString(all);
        // The string holds no surrogates, so glyph i belongs to character i. The first character
        // met for a glyph is the one kept.
        for (qsizetype i = 0; i < glyphs.size() && i < all.size(); ++i) {
            const quint32 glyph = glyphs[i];
            if (glyph > 0 && glyph < quint32(m_used.size()) && m_used[glyph] && !m_codes[glyph])
                m_codes[glyph] = all[i].unicode();
        }
    }
    QByteArray entries;
    int count = 0;
    QByteArray out = "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
                     "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
    const auto flush = [&] {
        if (count == 0)
            return;
        out += QByteArray::number(count) + " beginbfchar\n" + entries + "endbfchar\n";
        entries.clear();
        count = 0;
    };
    for (qsizetype glyph = 1; glyph < m_used.size(); ++glyph) {
        if (!m_used[glyph] || !m_codes[glyph])
            continue;
        entries += '<';
        appendHex(entries, char32_t(glyph));
        entries += "><";
        appendHex(entries, m_codes[glyph]);
        entries += ">\n";
        // A bfchar block may hold at most 100 entries, hence a flush every 100.
        if (++count == 100)
            flush();
    }
    flush();
    return out + "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
}

bool PdfFont::write(PdfFile &file, int id)
{
    const QByteArray program = TrueTypeSubset::make([this](const char *tag) { return m_font.fontTable(tag); }, m_used);
    // A subset is named with six capitals of its own before the font's name; they come from the
    // glyphs kept, so the same text gives the same name.
    const QByteArray digest = QCryptographicHash::hash(program, QCryptographicHash::Md5);
    QByteArray name;
    for (int i = 0; i < 6; ++i)
        name += char('A' + quint8(digest[i]) % 26);
    name += '+';
    const QString fullName = m_font.familyName() + QLatin1Char('-') + m_font.styleName();
    // Only printable ASCII other than PDF's delimiters and # may stand unescaped in a name, so
    // every other character is dropped.
    for (const QChar c : fullName)
        if (c.unicode() > 0x20 && c.unicode() < 0x7F && !QByteArrayView("()<>[]{}/%#").contains(char(c.unicode())))
            name += char(c.unicode());

    // These four numbers are reserved here; `id` was reserved by the document when the font was
    // added.
    const int descendant = file.reserve();
    const int descriptor = file.reserve();
    const int fontFile = file.reserve();
    const int map = file.reserve();
    QByteArray type0 = "<</Type/Font/Subtype/Type0/BaseFont/" + name + "/Encoding/Identity-H/DescendantFonts["
        + QByteArray::number(descendant) + " 0 R]/ToUnicode " + QByteArray::number(map) + " 0 R>>";
    QByteArray cidFont = "<</Type/Font/Subtype/CIDFontType2/BaseFont/" + name
        + "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor "
        + QByteArray::number(descriptor) + " 0 R/CIDToGIDMap/Identity/W" + widths() + ">>";

    const QByteArray head = m_font.fontTable("head");
    // head stores unitsPerEm at byte 18 and the bounding box as four signed 16-bit values from
    // byte 36. fontUnits scales one of them to thousandths, so -1000 at 2048 units per em gives
    // -488.
    const double unitsPerEm = qFromBigEndian<quint16>(head.constData() + 18);
    const auto fontUnits = [&](int at) {
        return QByteArray::number(std::lround(qFromBigEndian<qint16>(head.constData() + at) * 1000 / unitsPerEm));
    };
    // Descent is negated because QRawFont gives it as a positive distance below the baseline.
    // StemV is 120 for weights of 600 and above, and 80 otherwise.
    QByteArray description = "<</Type/FontDescriptor/FontName/" + name + "/Flags 4/FontBBox[" + fontUnits(36) + ' '
        + fontUnits(38) + ' ' + fontUnits(40) + ' ' + fontUnits(42)
        + "]/ItalicAngle 0/Ascent " + QByteArray::number(std::lround(m_font.ascent())) + "/Descent "
        + QByteArray::number(-std::lround(m_font.descent())) + "/CapHeight "
        + QByteArray::number(std::lround(m_font.capHeight())) + "/StemV " + QByteArray(m_font.weight() >= 600 ? "120" : "80")
        + "/FontFile2 " + QByteArray::number(fontFile) + " 0 R>>";
    return file.writeObject(id, type0) && file.writeObject(descendant, cidFont)
        && file.writeObject(descriptor, description)
        && file.writeStream(fontFile, QByteArray("/Length1 " + QByteArray::number(program.size())), program)
        && file.writeStream(map, {}, toUnicode());
}
