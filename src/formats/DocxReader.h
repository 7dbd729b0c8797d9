#pragma once

#include "RowWindow.h"
#include "SourceColumns.h"
#include "SourceReader.h"

// The tables of a Word document. A .docx file is read directly: the tables of
// word/document.xml, each row's cells, each cell's paragraphs as lines (text runs, tabs and
// breaks; deleted text and field codes left out), a cell spanning several grid columns followed
// by empty values so that the columns stay in line. A Word 97-2003 file (.doc) is first converted
// to .docx by an installed LibreOffice (see DocConverter). The first row of the table gives the
// titles; tableNames() lists the tables when there are several.
class DocxReader : public SourceReader
{
public:
    bool open(const SourceOptions &options) override;
    QStringList tableNames() const override { return m_tableNames.size() > 1 ? m_tableNames : QStringList(); }
    QStringList columnTitles() const override { return m_titles; }
    bool readRow(QStringList &values) override;

private:
    bool readDocx(const QString &docxFile, const SourceOptions &options);

    QStringList m_tableNames;
    QStringList m_titles;
    QList<SourceColumns::SpannedRow> m_rows;
    qsizetype m_next = 0;
    RowWindow m_window;
};
