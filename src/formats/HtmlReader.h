#pragma once

#include "RowWindow.h"
#include "SourceColumns.h"
#include "SourceReader.h"

// The tables of an HTML page, as office programs and web pages write them. Each <table> is one
// source; tableNames() lists them when there are several. The first row gives the titles
// (a row of <th> cells, or the first row of <td> cells). Cell text is what a browser shows:
// entities decoded, tags dropped, runs of white space made one space, <br> and paragraphs kept
// as line breaks; a cell spanning several columns fills the first and leaves the others empty.
// The page's character set is taken from a byte-order mark, then its <meta> declaration, then
// valid UTF-8, else Windows-1252.
class HtmlReader : public SourceReader
{
public:
    // Pages are parsed whole, and the parsed tree takes about twenty times the page in memory
    // (a 23 MB page of 100,000 rows takes 450 MB), hence a cap well below other formats'.
    static constexpr qint64 MaxPageBytes = 32LL * 1024 * 1024;
    // The page and its parsed tree are held in at most this much memory, as counted from its
    // tags before it is parsed; a page of more elements is refused. A page of plain table rows
    // of 9 MB (80,000 rows) fits; 1.4 million empty elements in 10 MB do not.
    static constexpr qint64 MaxTreeBytes = 256LL * 1024 * 1024;
    // Elements nested deeper than this (browsers stop nesting at 512) make the parser's time
    // grow with the square of the page; such a page is refused before it is parsed.
    static constexpr int MaxNesting = 1000;

    bool open(const SourceOptions &options) override;
    QStringList tableNames() const override { return m_tableNames.size() > 1 ? m_tableNames : QStringList(); }
    QStringList columnTitles() const override { return m_titles; }
    bool readRow(QStringList &values) override;

    // The character set named in the page or detected: exposed for the wizard's preview.
    QByteArray encoding() const { return m_encoding; }

private:
    QStringList m_tableNames;
    QStringList m_titles;
    QList<SourceColumns::SpannedRow> m_rows;
    qsizetype m_next = 0;
    RowWindow m_window;
    QByteArray m_encoding;
};
