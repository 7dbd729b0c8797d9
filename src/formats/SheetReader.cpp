/*
 * Turns a loaded sheet, reached only through the subclass's cellText, into titles and records.
 * startSheet must run first: it reads the title row and sets the sheet's extent, the RowWindow and
 * the first record row. readRow then walks on from there and passes over rows whose cells are all
 * empty before the window decides on a row.
 */
#include "SheetReader.h"

void SheetReader::startSheet(const SourceOptions &options, int rowCount, int columnCount)
{
    m_rowCount = rowCount;
    m_columnCount = columnCount;
    m_window = RowWindow(options);
    m_titles.clear();
    // titleRow is 1-based, so 0, or a row past the sheet's end, means no titles; records then
    // start at row 0.
    m_hasTitles = options.titleRow > 0 && options.titleRow <= rowCount;
    if (m_hasTitles) {
        const int titleRow = options.titleRow - 1;
        for (int column = 0; column < columnCount; ++column) {
            const QString title = cellText(titleRow, column).trimmed();
            m_titles.append(title.isEmpty() ? SourceColumns::generatedTitle(column) : title);
        }
        m_nextRow = titleRow + 1;
    } else {
        for (int column = 0; column < columnCount; ++column)
            m_titles.append(SourceColumns::generatedTitle(column));
        m_nextRow = 0;
    }
}

bool SheetReader::readRow(QStringList &values)
{
    values.clear();
    if (m_error)
        return false;
    while (m_nextRow < m_rowCount && !m_window.done()) {
        const int row = m_nextRow++;
        QStringList cells;
        cells.reserve(m_columnCount);
        bool empty = true;
        for (int column = 0; column < m_columnCount; ++column) {
            cells.append(cellText(row, column));
            empty = empty && cells.constLast().isEmpty();
        }
        // cellText may have set the error; the partly read row is then dropped.
        if (m_error)
            return false;
        if (empty)
            continue;
        if (m_window.take()) {
            values = std::move(cells);
            return true;
        }
    }
    return false;
}
