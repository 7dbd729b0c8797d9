#pragma once

#include "SourceReader.h"
#include "SourceRows.h"

// What the worksheet readers share once a sheet is loaded: the title row the user chose, the
// first and last rows, and rows left wholly empty, which carry no record and are passed over.
class SheetReader : public SourceReader
{
public:
    QStringList columnTitles() const override { return m_titles; }
    bool hasTitles() const override { return m_hasTitles; }
    bool readRow(QStringList &values) override;

protected:
    // Called by a subclass's open() once it knows the sheet's extent; reads the title row.
    void startSheet(const SourceOptions &options, int rowCount, int columnCount);
    // The text of one cell, 0-based; empty for a cell that holds nothing.
    virtual QString cellText(int row, int column) = 0;

private:
    QStringList m_titles;
    bool m_hasTitles = true;
    int m_rowCount = 0;
    int m_columnCount = 0;
    int m_nextRow = 0;
    RowWindow m_window;
};
