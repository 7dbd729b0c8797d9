/*
 * Builds column titles and shapes rows for the readers. Generated titles number columns from 1,
 * and titles read from a row are simplified, with blanks replaced by generated ones. Held rows are
 * handed out one by one through a row window, moved out and fitted to the table's width.
 */
#include "SourceColumns.h"

namespace SourceColumns {

QString generatedTitle(qsizetype index)
{
    return QStringLiteral("Column %1").arg(index + 1);
}

QStringList generatedTitles(qsizetype count)
{
    QStringList titles;
    titles.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        titles.append(generatedTitle(i));
    return titles;
}

QStringList titlesFrom(const QStringList &row)
{
    QStringList titles;
    titles.reserve(row.size());
    for (qsizetype i = 0; i < row.size(); ++i) {
        const QString title = row[i].simplified();
        // simplified() also squeezes inner spaces, so the row {" Unit  price ", ""} gives {"Unit
        // price", "Column 2"}.
        titles.append(title.isEmpty() ? generatedTitle(i) : title);
    }
    return titles;
}

void fit(QStringList &row, qsizetype width)
{
    if (row.size() > width)
        row.resize(width);
    while (row.size() < width)
        row.append(QString());
}

bool takeHeldRow(QList<QStringList> &rows, qsizetype &next, RowWindow &window, qsizetype width, QStringList &values)
{
    while (next < rows.size() && !window.done()) {
        QStringList &row = rows[next++];
        // A row the window passes over is still used up, because next has already moved past it.
        if (!window.take())
            continue;
        values = std::move(row);
        fit(values, width);
        return true;
    }
    return false;
}

} // namespace SourceColumns
