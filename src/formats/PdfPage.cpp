/*
 * Builds one page's content stream in m_content. It tracks the open text object, the font, the
 * size and the fill gray, so that each operator is written only when it changes something. Glyph
 * runs go inside BT ... ET. Rectangles and lines close any open text object first, because paths
 * cannot be built inside one.
 */
#include "PdfPage.h"

#include "PdfFile.h"

void PdfPage::begin(QPointF origin)
{
    m_content.clear();
    m_origin = origin;
    m_inText = false;
    // -1 and 0 match no real font and size, so the first showGlyphs() always writes Tf. Gray 0 is
    // PDF's starting black fill, so black text needs no g.
    m_font = -1;
    m_fontSize = 0;
    m_fillGray = 0;
}

void PdfPage::endText()
{
    if (m_inText)
        m_content += "ET\n";
    m_inText = false;
}

void PdfPage::setFillGray(double gray)
{
    if (gray == m_fillGray)
        return;
    PdfFile::appendNumber(m_content, gray);
    m_content += " g\n";
    m_fillGray = gray;
}

void PdfPage::showGlyphs(int font, double size, double x, double y, const quint16 *glyphs, qsizetype count)
{
    if (count == 0)
        return;
    setFillGray(0);
    if (!m_inText) {
        m_content += "BT\n";
        m_inText = true;
        // Td moves from the start of the current line, and each BT resets that start to the
        // origin.
        m_lineStart = QPointF();
    }
    if (font != m_font || size != m_fontSize) {
        m_content += "/F";
        m_content += QByteArray::number(font);
        m_content += ' ';
        PdfFile::appendNumber(m_content, size);
        m_content += " Tf\n";
        m_font = font;
        m_fontSize = size;
    }
    // Each line moves from the one before, which keeps the numbers short.
    const QPointF at(m_origin.x() + x, m_origin.y() - y);
    PdfFile::appendNumber(m_content, at.x() - m_lineStart.x());
    m_content += ' ';
    PdfFile::appendNumber(m_content, at.y() - m_lineStart.y());
    m_content += " Td(";
    // Within one text object, with origin (56, 786), a line at y 12 and then one at y 26 give 56
    // 774 Td, then 0 -14 Td.
    m_lineStart = at;
    // Two bytes a glyph in a literal string: only the brackets, the backslash and a carriage
    // return (which a reader would take for a line end) need a backslash.
    for (qsizetype i = 0; i < count; ++i) {
        // High byte first, the order in which Identity-H reads two-byte codes.
        for (const char byte : {char(glyphs[i] >> 8), char(glyphs[i] & 0xFF)}) {
            switch (byte) {
            case '(':
            case ')':
            case '\\':
                m_content += '\\';
                m_content += byte;
                break;
            case '\r':
                m_content += "\\r";
                break;
            default:
                m_content += byte;
            }
        }
    }
    m_content += ")Tj\n";
}

void PdfPage::fillRect(const QRectF &rect, double gray)
{
    endText();
    setFillGray(gray);
    PdfFile::appendNumber(m_content, m_origin.x() + rect.left());
    m_content += ' ';
    // re takes the lower left corner, so y comes from the rectangle's bottom: origin y 786 and a
    // rectangle from 10 to 15 give 771.
    PdfFile::appendNumber(m_content, m_origin.y() - rect.bottom());
    m_content += ' ';
    PdfFile::appendNumber(m_content, rect.width());
    m_content += ' ';
    PdfFile::appendNumber(m_content, rect.height());
    m_content += " re f\n";
}

void PdfPage::strokeLines(const QList<QLineF> &lines, double gray, double width, bool dashed)
{
    if (lines.isEmpty())
        return;
    endText();
    // q and Q keep the stroke gray, width and dash from reaching later drawing. The fill gray is
    // never touched here, so m_fillGray stays accurate.
    m_content += "q ";
    PdfFile::appendNumber(m_content, gray);
    m_content += " G ";
    PdfFile::appendNumber(m_content, width);
    m_content += dashed ? " w [2 1] 0 d\n" : " w\n";
    for (const QLineF &line : lines) {
        PdfFile::appendNumber(m_content, m_origin.x() + line.x1());
        m_content += ' ';
        PdfFile::appendNumber(m_content, m_origin.y() - line.y1());
        m_content += " m ";
        PdfFile::appendNumber(m_content, m_origin.x() + line.x2());
        m_content += ' ';
        PdfFile::appendNumber(m_content, m_origin.y() - line.y2());
        m_content += " l\n";
    }
    m_content += "S Q\n";
}
