#pragma once

#include "RowWindow.h"

#include <QList>
#include <QStringList>

// Column titles and row widths, the same for every reader.
namespace SourceColumns {

// "Column 1", "Column 2", ... for a source without a title row.
QString generatedTitle(qsizetype index);
QStringList generatedTitles(qsizetype count);
// Titles taken from a row of the source: surrounding spaces dropped, an empty title replaced by
// its generated one, so that every column can still be told apart.
QStringList titlesFrom(const QStringList &row);
// Pads a row with empty values, or cuts it, to `width` values.
void fit(QStringList &row, qsizetype width);
// For readers that hold a table's rows: the next row from `next` on that `window` takes, moved
// out of `rows` and fitted to `width`. False when no row is left.
bool takeHeldRow(QList<QStringList> &rows, qsizetype &next, RowWindow &window, qsizetype width, QStringList &values);

} // namespace SourceColumns
