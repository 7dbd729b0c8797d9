#pragma once

#include "FieldNames.h"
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

// Which column feeds each of `fields` (whose captions are `captions`), -1 for none: the first
// column whose title, or its name where the source keeps one beside the title (`names`), is the
// field's name or caption, letter case ignored. A table whose field names are short and plain
// (`shortNames`, the rules of dBase or Paradox) cannot hold most names and captions whole: there a
// column that matches no field that way feeds the one field whose name or caption, named by those
// rules or cut to their length, is the column's title; a title that fits two fields feeds neither.
QList<int> matchFields(const QStringList &fields, const QStringList &captions, const QStringList &titles,
    const QStringList &names, const std::optional<FieldNames::Rules> &shortNames = std::nullopt);

} // namespace SourceColumns
