#pragma once

#include "FieldNames.h"
#include "RowWindow.h"

#include <QList>
#include <QStringList>

#include <utility>

// Column titles and row widths, the same for every reader.
namespace SourceColumns {

// The widest table a reader hands out: the most columns a spreadsheet holds. A source that
// claims more (spans of thousands of columns, cells placed far to the right) is cut there.
inline constexpr qsizetype MaxColumns = 16384;

// A row as a reader meets it: cells one after the other, each of which may span several
// columns, or begin further right. Only the cells that hold text are kept, with the column each
// begins at, so that a span costs nothing however wide it claims to be; the row becomes a list
// of values only when it is handed out, at the width of its table.
class SpannedRow
{
public:
    // A cell at the next column, covering `span` columns (at least one); its text fills the
    // first of them and leaves the others empty.
    void add(const QString &text, qint64 span = 1);
    // Moves to a later column (0-based); a column already passed is left as it is.
    void moveTo(qint64 column);

    bool isEmpty() const { return m_next == 0; }
    // True when no cell holds more than white space.
    bool isBlank() const;
    // The columns the row covers, its empty cells and spans included.
    qint64 extent() const { return m_next; }
    // The columns up to its last cell that holds text.
    qint64 filledExtent() const { return m_cells.isEmpty() ? 0 : m_cells.constLast().first + 1; }
    // The row's values: `width` of them, empty where no cell holds text.
    QStringList values(qsizetype width) const;

private:
    QList<std::pair<qint64, QString>> m_cells; // (column, text), text never empty
    qint64 m_next = 0;
};

// The width of a table whose titles come from a row of `titleExtent` columns: no wider than that
// row (as ever), no wider than the columns that hold a title or a value in any row
// (`filledExtent`, the widest of them; 0 when none holds any), and never wider than MaxColumns.
qsizetype tableWidth(qint64 titleExtent, qint64 filledExtent);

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
bool takeHeldRow(QList<SpannedRow> &rows, qsizetype &next, RowWindow &window, qsizetype width, QStringList &values);

// Which column feeds each of `fields` (whose captions are `captions`), -1 for none: the first
// column whose title, or its name where the source keeps one beside the title (`names`), is the
// field's name or caption, letter case ignored. A table whose field names are short and plain
// (`shortNames`, the rules of dBase or Paradox) cannot hold most names and captions whole: there a
// column that matches no field that way feeds the one field whose name or caption, named by those
// rules or cut to their length, is the column's title; a title that fits two fields feeds neither.
QList<int> matchFields(const QStringList &fields, const QStringList &captions, const QStringList &titles,
    const QStringList &names, const std::optional<FieldNames::Rules> &shortNames = std::nullopt);

} // namespace SourceColumns
