/*
 * Receives a spreadsheet parser's callbacks and keeps only cell contents as strings, grouped by
 * sheet in the order openSheet() is called. A cell's text is gathered between openSheetCell() and
 * closeSheetCell() from the text, space, tab and line-break calls, with each closed paragraph
 * adding a line feed. Text inside footnotes, comments and frames is skipped through a nesting
 * counter. Callers read sheets() after the parse, and most other callbacks do nothing.
 */
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <librevenge/librevenge.h>

// Collects the cells a spreadsheet parser sends, sheet by sheet, as text: numbers as plain
// decimals, dates as YYYY-MM-DD, text as written. Everything else the parser sends (styles,
// charts, frames) is ignored.
class WorksheetCells : public librevenge::RVNGSpreadsheetInterface
{
public:
    // rows[r][c] holds the cell the parser placed at row r and column c; rows before the first
    // filled one are empty lists.
    struct Sheet
    {
        QString name;
        QList<QStringList> rows; // ragged: a row ends at its last non-empty cell
        // One past the highest column that holds a cell in any row of the sheet, the width a
        // caller needs for the widest row.
        int columnCount = 0;
    };

    // Complete only after the parser has finished, since cells arrive one at a time.
    const QList<Sheet> &sheets() const { return m_sheets; }

    void openSheet(const librevenge::RVNGPropertyList &properties) override;
    void openSheetCell(const librevenge::RVNGPropertyList &properties) override;
    void closeSheetCell() override;
    void insertText(const librevenge::RVNGString &text) override;
    // Spaces, tabs and line breaks go into the cell text as plain characters, like inserted text.
    void insertSpace() override { appendText(QStringLiteral(" ")); }
    void insertTab() override { appendText(QStringLiteral("\t")); }
    void insertLineBreak() override { appendText(QStringLiteral("\n")); }
    void closeParagraph() override;

    // The rest of the interface carries nothing a row of values needs.
    void setDocumentMetaData(const librevenge::RVNGPropertyList &) override { }
    void startDocument(const librevenge::RVNGPropertyList &) override { }
    void endDocument() override { }
    void definePageStyle(const librevenge::RVNGPropertyList &) override { }
    void defineEmbeddedFont(const librevenge::RVNGPropertyList &) override { }
    void openPageSpan(const librevenge::RVNGPropertyList &) override { }
    void closePageSpan() override { }
    void openHeader(const librevenge::RVNGPropertyList &) override { }
    void closeHeader() override { }
    void openFooter(const librevenge::RVNGPropertyList &) override { }
    void closeFooter() override { }
    void defineSheetNumberingStyle(const librevenge::RVNGPropertyList &) override { }
    void closeSheet() override { }
    void openSheetRow(const librevenge::RVNGPropertyList &) override { }
    void closeSheetRow() override { }
    void defineChartStyle(const librevenge::RVNGPropertyList &) override { }
    void openChart(const librevenge::RVNGPropertyList &) override { }
    void closeChart() override { }
    void openChartTextObject(const librevenge::RVNGPropertyList &) override { }
    void closeChartTextObject() override { }
    void openChartPlotArea(const librevenge::RVNGPropertyList &) override { }
    void closeChartPlotArea() override { }
    void insertChartAxis(const librevenge::RVNGPropertyList &) override { }
    void openChartSerie(const librevenge::RVNGPropertyList &) override { }
    void closeChartSerie() override { }
    void defineParagraphStyle(const librevenge::RVNGPropertyList &) override { }
    void openParagraph(const librevenge::RVNGPropertyList &) override { }
    void defineCharacterStyle(const librevenge::RVNGPropertyList &) override { }
    void openSpan(const librevenge::RVNGPropertyList &) override { }
    void closeSpan() override { }
    void openLink(const librevenge::RVNGPropertyList &) override { }
    void closeLink() override { }
    void defineSectionStyle(const librevenge::RVNGPropertyList &) override { }
    void openSection(const librevenge::RVNGPropertyList &) override { }
    void closeSection() override { }
    void insertField(const librevenge::RVNGPropertyList &) override { }
    void openOrderedListLevel(const librevenge::RVNGPropertyList &) override { }
    void openUnorderedListLevel(const librevenge::RVNGPropertyList &) override { }
    void closeOrderedListLevel() override { }
    void closeUnorderedListLevel() override { }
    void openListElement(const librevenge::RVNGPropertyList &) override { }
    void closeListElement() override { }
    // Footnotes, comments and frames raise m_ignored while open, so text inside them, even when
    // nested, is kept out of the cell.
    void openFootnote(const librevenge::RVNGPropertyList &) override { ++m_ignored; }
    void closeFootnote() override { --m_ignored; }
    void openComment(const librevenge::RVNGPropertyList &) override { ++m_ignored; }
    void closeComment() override { --m_ignored; }
    void openFrame(const librevenge::RVNGPropertyList &) override { ++m_ignored; }
    void closeFrame() override { --m_ignored; }
    void insertBinaryObject(const librevenge::RVNGPropertyList &) override { }
    void openTextBox(const librevenge::RVNGPropertyList &) override { }
    void closeTextBox() override { }
    void openTable(const librevenge::RVNGPropertyList &) override { }
    void openTableRow(const librevenge::RVNGPropertyList &) override { }
    void closeTableRow() override { }
    void openTableCell(const librevenge::RVNGPropertyList &) override { }
    void closeTableCell() override { }
    void insertCoveredTableCell(const librevenge::RVNGPropertyList &) override { }
    void closeTable() override { }
    void openGroup(const librevenge::RVNGPropertyList &) override { }
    void closeGroup() override { }
    void defineGraphicStyle(const librevenge::RVNGPropertyList &) override { }
    void drawRectangle(const librevenge::RVNGPropertyList &) override { }
    void drawEllipse(const librevenge::RVNGPropertyList &) override { }
    void drawPolygon(const librevenge::RVNGPropertyList &) override { }
    void drawPolyline(const librevenge::RVNGPropertyList &) override { }
    void drawPath(const librevenge::RVNGPropertyList &) override { }
    void drawConnector(const librevenge::RVNGPropertyList &) override { }
    void insertEquation(const librevenge::RVNGPropertyList &) override { }

private:
    // Adds text only while a cell is open and nothing ignored is open.
    void appendText(const QString &text);

    QList<Sheet> m_sheets;
    // Set between openSheetCell() and closeSheetCell(); text that arrives outside a cell is
    // dropped.
    bool m_inCell = false;
    // Position of the open cell, -1 when the parser gave none, which makes closeSheetCell() drop
    // the cell.
    int m_row = 0;
    int m_column = 0;
    QString m_value; // the cell's typed value as text, when it has one
    QString m_text; // the cell's text, as the parser writes it
    bool m_paragraphOpen = false;
    // Depth of open footnotes, comments and frames; text counts only when it is 0.
    int m_ignored = 0;
};
