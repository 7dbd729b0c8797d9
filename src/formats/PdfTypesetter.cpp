#include "PdfTypesetter.h"

#include "PdfDocument.h"

#include <QGlyphRun>
#include <QTextLayout>

#include <cmath>

namespace {

constexpr double Em = 1000;

// Scripts whose letters stand alone, each drawn by its own glyph and read left to right.
bool standsAlone(char32_t code)
{
    switch (QChar::direction(code)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirNSM:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirPDF:
    case QChar::DirRLI:
    case QChar::DirLRI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return false;
    default:
        break;
    }
    switch (QChar::category(code)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
        return false;
    default:
        break;
    }
    switch (QChar::script(code)) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Armenian:
    case QChar::Script_Georgian:
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo:
    case QChar::Script_Yi:
    case QChar::Script_Ethiopic:
    case QChar::Script_Cherokee:
    case QChar::Script_Braille:
        return true;
    default:
        return false;
    }
}

// The code point at `i`, and how many UTF-16 units it takes.
char32_t codeAt(QStringView text, qsizetype i, qsizetype &length)
{
    const char16_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        length = 2;
        return QChar::surrogateToUcs4(c, text[i + 1].unicode());
    }
    length = 1;
    return c;
}

} // namespace

PdfTypesetter::PdfTypesetter(PdfDocument &document, QFont font, double size) :
    m_document(document), m_font(std::move(font)), m_size(size)
{
    // Unhinted outlines at 1000 pixels: the advances are the font's design, in the unit PDF states
    // widths in, and kerning stays off so that widths add up character by character.
    m_font.setPixelSize(int(Em));
    m_font.setKerning(false);
    m_font.setHintingPreference(QFont::PreferNoHinting);
    m_raw = QRawFont::fromFont(m_font);
    m_primary = m_document.addFont(m_raw);
    m_ascent = m_raw.ascent() * m_size / Em;
    m_lineSpacing = (m_raw.ascent() + m_raw.descent() + m_raw.leading()) * m_size / Em;
    for (char32_t code = 0; code < m_latin1.size(); ++code)
        m_latin1[code] = makeGlyph(code);
}

PdfTypesetter::Glyph PdfTypesetter::makeGlyph(char32_t code) const
{
    Glyph glyph;
    glyph.font = m_primary;
    if (!standsAlone(code)) {
        glyph.shaped = true;
        return glyph;
    }
    const QString text = QString::fromUcs4(&code, 1);
    // Room for one glyph per UTF-16 unit, as the call wants even for a surrogate pair.
    quint32 indexes[2] = {0, 0};
    int count = 2;
    if (m_primary >= 0 && m_raw.glyphIndexesForChars(text.constData(), int(text.size()), indexes, &count) && count == 1
        && indexes[0] != 0) {
        const quint32 index = indexes[0];
        glyph.glyph = quint16(index);
        glyph.advance = m_document.font(m_primary).advance(index);
        return glyph;
    }
    // Not in the font: the font the system falls back to for it, found the way the text engine
    // finds it.
    QTextLayout layout(text, m_font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() == 1 && runs.first().glyphIndexes().size() == 1 && runs.first().glyphIndexes().first() != 0) {
        const int font = m_document.addFont(runs.first().rawFont());
        if (font >= 0) {
            glyph.font = font;
            glyph.glyph = quint16(runs.first().glyphIndexes().first());
            glyph.advance = m_document.font(font).advance(glyph.glyph);
            return glyph;
        }
    } else if (runs.size() > 1 || (runs.size() == 1 && runs.first().glyphIndexes().size() > 1)) {
        glyph.shaped = true;
        return glyph;
    }
    // No font has it: the missing-character box, as the text engine draws it.
    if (m_primary >= 0)
        glyph.advance = m_document.font(m_primary).advance(0);
    return glyph;
}

const PdfTypesetter::Glyph &PdfTypesetter::glyphFor(char32_t code) const
{
    if (code < m_latin1.size())
        return m_latin1[code];
    auto found = m_other.constFind(code);
    if (found == m_other.cend())
        found = m_other.insert(code, makeGlyph(code));
    return *found;
}

bool PdfTypesetter::needsShaping(QStringView text) const
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            continue;
        qsizetype length = 1;
        if (glyphFor(codeAt(text, i, length)).shaped)
            return true;
        i += length - 1;
    }
    return false;
}

double PdfTypesetter::width(QStringView text) const
{
    int sum = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < m_latin1.size()) {
            // A soft hyphen, say, is the text engine's to place.
            if (m_latin1[c].shaped)
                return shapedWidth(text);
            sum += m_latin1[c].advance;
            continue;
        }
        qsizetype length = 1;
        const Glyph &glyph = glyphFor(codeAt(text, i, length));
        if (glyph.shaped)
            return shapedWidth(text);
        sum += glyph.advance;
        i += length - 1;
    }
    return sum * m_size / Em;
}

void PdfTypesetter::draw(QStringView text, double x, double y)
{
    if (text.isEmpty() || m_primary < 0)
        return;
    if (needsShaping(text)) {
        drawShaped(text, x, y);
        return;
    }
    // One string per font change: most lines are one.
    m_glyphs.clear();
    int font = -1;
    int advance = 0; // of the glyphs before the current string
    int runStart = 0;
    const auto flush = [&] {
        if (!m_glyphs.isEmpty())
            m_document.page().showGlyphs(font, m_size, x + runStart * m_size / Em, y, m_glyphs.constData(), m_glyphs.size());
        m_glyphs.clear();
        runStart = advance;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype length = 1;
        const char32_t code = codeAt(text, i, length);
        const Glyph &glyph = glyphFor(code);
        if (glyph.font != font) {
            flush();
            font = glyph.font;
        }
        m_document.font(glyph.font).use(glyph.glyph, code);
        m_glyphs << glyph.glyph;
        advance += glyph.advance;
        i += length - 1;
    }
    flush();
}

double PdfTypesetter::shapedWidth(QStringView text) const
{
    QTextLayout layout(text.toString(), m_font);
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return line.horizontalAdvance() * m_size / Em;
}

void PdfTypesetter::drawShaped(QStringView text, double x, double y)
{
    QTextLayout layout(text.toString(), m_font);
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const double scale = m_size / Em;
    const double baseline = line.ascent();
    for (const QGlyphRun &run : layout.glyphRuns()) {
        int font = m_document.addFont(run.rawFont());
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
            quint16 glyph = quint16(indexes[i]);
            int drawn = font;
            if (drawn < 0) {
                // A font that cannot be embedded: its place gets the missing-character box.
                drawn = m_primary;
                glyph = 0;
            }
            // The glyph's character is not known here; the font's own map gives it one when
            // the document is finished.
            m_document.font(drawn).use(glyph, 0);
            m_document.page().showGlyphs(drawn, m_size, x + positions[i].x() * scale,
                y + (positions[i].y() - baseline) * scale, &glyph, 1);
        }
    }
}
