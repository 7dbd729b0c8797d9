#pragma once

#include "StreamTargetWriter.h"

#include <QFont>
#include <QList>
#include <QStringList>

#include <memory>

class QPainter;
class QPdfWriter;
class PdfDeviceGuard;

// A PDF document of one table, drawn page by page with QPainter on a QPdfWriter: the bold title
// row again at the top of every page, cell text wrapped inside its column, the page turned to
// landscape when the columns need it, and the generator label as the document title. Needs a
// QGuiApplication for its fonts. What the PDF engine keeps per page grows with the rows.
class PdfWriter : public StreamTargetWriter
{
public:
    explicit PdfWriter(QIODevice *device = nullptr);
    ~PdfWriter() override;

protected:
    bool writeStart() override;
    bool writeRecord(const QVariantList &values) override;
    bool writeEnd() override;

private:
    bool drawRow(const QStringList &cells, bool isTitle);
    bool newPage();
    void layColumns(const QList<int> &natural, qreal usable);
    qreal rowHeight(const QStringList &cells, const QFont &font) const;
    bool checkDevice();

    std::unique_ptr<PdfDeviceGuard> m_guard;
    std::unique_ptr<QPdfWriter> m_pdf;
    std::unique_ptr<QPainter> m_painter;
    QFont m_font;
    QFont m_bold;
    QList<qreal> m_left;  // each column's left edge, in points
    QList<qreal> m_width; // each column's width
    QStringList m_titles;
    qreal m_top = 0;     // where the next row goes
    qreal m_bottom = 0;  // the lowest a row may reach
    qreal m_pageTop = 0;
    bool m_pageStarted = false;
};
