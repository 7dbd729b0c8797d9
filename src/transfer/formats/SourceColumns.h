#pragma once

#include <QStringList>

// Column titles and row widths, the same for every reader.
namespace SourceColumns {

// "Column 1", "Column 2", ... for a source without a title row.
QStringList generatedTitles(qsizetype count);
// Titles taken from a row of the source: surrounding spaces dropped, an empty title replaced by
// its generated one, so that every column can still be told apart.
QStringList titlesFrom(const QStringList &row);
// Pads a row with empty values, or cuts it, to `width` values.
void fit(QStringList &row, qsizetype width);

} // namespace SourceColumns
