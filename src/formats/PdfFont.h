#pragma once

#include <QByteArray>
#include <QList>
#include <QRawFont>

class PdfFile;

// One TrueType font embedded in a PDF document as a composite font: text is shown as two-byte
// glyph numbers (Identity-H), the document states the widths of the glyphs it shows, and a map
// from glyphs back to characters lets readers copy and search the text. Only the outlines of the
// glyphs shown are embedded.
class PdfFont
{
public:
    // `font` at a pixel size of 1000, so that its advances are in thousandths of the em.
    explicit PdfFont(const QRawFont &font);

    // Whether the font has the TrueType outlines that can be embedded this way.
    static bool embeddable(const QRawFont &font);
    const QRawFont &rawFont() const { return m_font; }
    // The glyph's advance, in thousandths of the em, as the document states it.
    int advance(quint32 glyph) const;
    // Notes that `glyph` is shown, for `code` (0 when the text it stands for is not known).
    void use(quint32 glyph, char32_t code)
    {
        if (glyph >= quint32(m_used.size()))
            return;
        m_used[glyph] = true;
        if (code && !m_codes[glyph])
            m_codes[glyph] = code;
    }
    // Writes the font's objects, the composite font itself as object `id`.
    bool write(PdfFile &file, int id);

private:
    QByteArray widths() const;
    QByteArray toUnicode();

    QRawFont m_font;
    QList<bool> m_used; // per glyph
    QList<char32_t> m_codes; // per glyph: the character it was shown for
};
