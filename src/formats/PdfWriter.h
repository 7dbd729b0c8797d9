#pragma once

#include "StreamTargetWriter.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

class PdfDocument;
class PdfTypesetter;

// A PDF document of one table, written page by page as the rows come, on the paper and the way
// round the options say. A row is as tall as its text, one line for most sites. The
// columns share the page by what the first rows hold, each at least as wide as its longest word
// where the page allows, so text wraps between words; a word wider than its whole column is the
// only one broken. A row taller than what is left of a page goes on over the next pages, nothing
// cut. The bold title row stands again at the top of every page, under the document's title and
// the page number. Needs a QGuiApplication for its fonts. Its memory does not grow with the rows:
// only the first rows are held, to lay out the columns, and each page is written out when full.
// The same rows at the same moment of the program's clock give the same bytes.
class PdfWriter : public StreamTargetWriter
{
public:
    explicit PdfWriter(QIODevice *device = nullptr);
    ~PdfWriter() override;

    // The document's title: in its properties, where a viewer shows it, and at the head of each page.
    static QString documentTitle();
    // The rows the columns are measured on before the first page is drawn.
    static constexpr int SampleRows = 500;

protected:
    bool writeStart() override;
    bool writeRecord(const QVariantList &values) override;
    bool writeEnd() override;

private:
    // Each cell's lines, as views into the cell's text.
    using CellLines = QList<QList<QStringView>>;

    void layColumns();
    CellLines wrapCells(const QStringList &cells, const PdfTypesetter &text) const;
    bool drawSample();
    bool drawRow(const QStringList &cells);
    void drawLines(const CellLines &lines, qsizetype from, qsizetype count, PdfTypesetter &text);
    // How many lines of text fit between the next row's top and the page's foot.
    qsizetype linesLeft() const;
    bool newPage();
    void drawRules();

    std::unique_ptr<PdfDocument> m_document;
    std::unique_ptr<PdfTypesetter> m_plain;
    std::unique_ptr<PdfTypesetter> m_bold;
    qreal m_lineHeight = 0;
    qreal m_ascent = 0;
    QSizeF m_paper; // in points, the way round it lies
    qreal m_pageWidth = 0; // the width inside the margins, in points
    qreal m_tableWidth = 0; // the columns' widths added up
    QList<qreal> m_left; // each column's left edge
    QList<qreal> m_width; // each column's width
    QStringList m_titles;
    CellLines m_titleLines;
    QList<QStringList> m_sample; // the first rows, until the columns are laid out
    bool m_laidOut = false;
    int m_page = 0;
    qreal m_tableTop = 0; // the top of this page's table
    qreal m_firstRowTop = 0; // where the first row of a page goes, under the titles
    qsizetype m_linesPerPage = 0; // the lines of text a page holds below its titles
    qreal m_top = 0; // where the next row goes
    qreal m_bottom = 0; // the lowest a row may reach
    QList<qreal> m_rules; // the lines under this page's rows
    QList<qreal> m_goesOn; // the dashed lines under rows that go on over the next page
};
