#pragma once

#include <QFont>
#include <QHash>
#include <QRawFont>
#include <QStringView>

#include <array>

class PdfDocument;

// Sets text in one font and size on the pages of a PdfDocument, and measures it with the very
// advances it is drawn with. Most text is set character by character from a table of glyphs and
// advances, which keeps a big document quick; a character the font lacks comes from the font the
// system would fall back to; text that needs shaping (joined or right-to-left scripts, combining
// marks) is laid out by Qt's text engine and drawn glyph by glyph where it placed them.
class PdfTypesetter
{
public:
    PdfTypesetter(PdfDocument &document, QFont font, double size);

    // False when the system gave no font that can be embedded.
    bool hasFont() const { return m_primary >= 0; }
    // In points.
    double width(QStringView text) const;
    double ascent() const { return m_ascent; }
    double lineSpacing() const { return m_lineSpacing; }
    // Draws `text` on one line on the current page, starting at `x` on the baseline `y`.
    void draw(QStringView text, double x, double y);

private:
    struct Glyph
    {
        int font = 0; // the document's number of the font
        quint16 glyph = 0;
        bool shaped = false; // needs the text engine
        int advance = 0; // in thousandths of the em
    };

    const Glyph &glyphFor(char32_t code) const;
    Glyph makeGlyph(char32_t code) const;
    bool needsShaping(QStringView text) const;
    double shapedWidth(QStringView text) const;
    void drawShaped(QStringView text, double x, double y);

    PdfDocument &m_document;
    QFont m_font; // at 1000 pixels, the unit of the advances
    QRawFont m_raw;
    int m_primary = -1;
    double m_size;
    double m_ascent = 0;
    double m_lineSpacing = 0;
    std::array<Glyph, 256> m_latin1;
    mutable QHash<char32_t, Glyph> m_other;
    QList<quint16> m_glyphs; // reused for each line
};
