#pragma once

#include "PdfFile.h"
#include "PdfFont.h"
#include "PdfPage.h"

#include <QDateTime>
#include <QHash>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

// A PDF document written page by page as it is drawn: each page goes to the file when the next
// one starts, and what every page shares (the fonts, the page tree) follows the last. Its memory
// is one page's drawing, the fonts' note of the glyphs shown, and a number per object.
class PdfDocument
{
public:
    struct Properties
    {
        QString title;
        QString creator;
        QDateTime created;
    };

    explicit PdfDocument(PdfFile::Sink sink);
    ~PdfDocument();

    // Writes the header; every page is `paper` points wide and high. False when the sink refused it.
    bool start(const QSizeF &paper, const Properties &properties);
    // The font's number for PdfPage::showGlyphs(), -1 for a font that cannot be embedded.
    int addFont(const QRawFont &font);
    PdfFont &font(int number) { return *m_fonts[size_t(number)]; }
    // Ends the page being drawn, if any, and starts the next, its drawing placed from `origin`
    // (the top left corner of the area inside the margins, from the paper's top left corner).
    bool newPage(QPointF origin);
    PdfPage &page() { return m_page; }
    // Ends the last page and writes what the pages share and the file's end.
    bool finish();

private:
    bool endPage();

    PdfFile m_file;
    QSizeF m_paper;
    Properties m_properties;
    PdfPage m_page;
    bool m_drawing = false;
    int m_pageTree = 0;
    int m_resources = 0;
    QList<int> m_pages;
    std::vector<std::unique_ptr<PdfFont>> m_fonts;
    QList<int> m_fontObjects;
    QHash<QString, int> m_fontNumbers; // by family and style
};
