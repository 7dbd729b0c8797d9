#pragma once

#include <QByteArray>
#include <QLineF>
#include <QList>
#include <QRectF>

// The drawing of one PDF page, as the operators of its content stream. Places are in points from
// the top left corner of the area inside the margins, as a page is laid out; the page turns them
// into PDF's own, from the bottom left corner of the paper.
class PdfPage
{
public:
    // `origin`: the top left corner of the laid-out area, in PDF's own coordinates.
    void begin(QPointF origin);
    // The content stream, complete.
    const QByteArray &finish()
    {
        endText();
        return m_content;
    }

    // Glyphs shown one after the other by their stated widths, the first with its origin at
    // `x` on the baseline `y`. `font` is the font's resource number.
    void showGlyphs(int font, double size, double x, double y, const quint16 *glyphs, qsizetype count);
    void fillRect(const QRectF &rect, double gray);
    // Straight lines in one gray, plain or dashed.
    void strokeLines(const QList<QLineF> &lines, double gray, double width, bool dashed);

private:
    void endText();
    void setFillGray(double gray);

    QByteArray m_content;
    QPointF m_origin;
    bool m_inText = false;
    int m_font = -1;
    double m_fontSize = 0;
    double m_fillGray = 0;
    QPointF m_lineStart; // of the text line shown last, in PDF's coordinates
};
