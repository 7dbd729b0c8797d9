/*
 * Shared column and row handling for every reader. SpannedRow stores only the cells that hold
 * text, keyed by starting column, and expands to a list of values only in values(), cut at the
 * table's width. The takeHeldRow overloads hand out held rows one at a time through a RowWindow,
 * moving each row out and fitting it. matchFields links target fields to source columns, first by
 * exact name or caption and then, for short-name formats, by the shortened forms.
 */
#include "SourceColumns.h"

#include <algorithm>

namespace SourceColumns {

void SpannedRow::add(const QString &text, qint64 span)
{
    // Empty text is not stored but still advances the column, so later cells keep their place; a
    // span below 1 counts as 1.
    if (!text.isEmpty())
        m_cells.append({m_next, text});
    // Past the widest table nothing is handed out; the count only has to stay finite.
    m_next = qMin<qint64>(m_next + qMax<qint64>(1, span), qint64(1) << 40);
}

void SpannedRow::moveTo(qint64 column)
{
    // Only moves forward, and is capped the same way as add().
    if (column > m_next)
        m_next = qMin<qint64>(column, qint64(1) << 40);
}

bool SpannedRow::isBlank() const
{
    for (const auto &cell : m_cells)
        if (!cell.second.trimmed().isEmpty())
            return false;
    return true;
}

QStringList SpannedRow::values(qsizetype width) const
{
    QStringList values(width);
    for (const auto &[column, text] : m_cells) {
        // Cells are kept in ascending column order because add() appends at m_next, which never
        // decreases; so the loop can stop at the first cell past the width.
        if (column >= width)
            break;
        values[column] = text;
    }
    return values;
}

// For example, titleExtent 5 and filledExtent 3 give 3; filledExtent 0 gives 5; titleExtent 20000
// with filledExtent 20000 gives 16384.
qsizetype tableWidth(qint64 titleExtent, qint64 filledExtent)
{
    // A table that holds no text at all keeps the columns of its title row.
    return qsizetype(std::min<qint64>({titleExtent, filledExtent > 0 ? filledExtent : titleExtent, MaxColumns}));
}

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
        // simplified() also collapses runs of inner white space into one space.
        const QString title = row[i].simplified();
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
        // A row before the window's range is still consumed: next moves past it, and the row is
        // never offered again.
        if (!window.take())
            continue;
        values = std::move(row);
        fit(values, width);
        return true;
    }
    return false;
}

bool takeHeldRow(QList<SpannedRow> &rows, qsizetype &next, RowWindow &window, qsizetype width, QStringList &values)
{
    while (next < rows.size() && !window.done()) {
        SpannedRow row = std::move(rows[next++]);
        if (!window.take())
            continue;
        values = row.values(width);
        return true;
    }
    return false;
}

QList<int> matchFields(const QStringList &fields, const QStringList &captions, const QStringList &titles,
    const QStringList &names, const std::optional<FieldNames::Rules> &shortNames)
{
    const auto same
        = [](const QString &a, const QString &b) { return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0; };
    // What a column is called: its title and, where the source keeps one, its field name.
    const auto calledAny = [&](qsizetype column, const QStringList &candidates) {
        for (const QString &text : {titles.at(column), names.value(column)}) {
            for (const QString &candidate : candidates) {
                if (same(text, candidate))
                    return true;
            }
        }
        return false;
    };
    const auto exactly = [&](qsizetype column, qsizetype field) {
        return calledAny(column, {fields.at(field), captions.value(field)});
    };

    // The first pass takes the first column whose title or name equals the field's name or
    // caption; one column may feed several fields.
    QList<int> chosen(fields.size(), -1);
    for (qsizetype field = 0; field < fields.size(); ++field) {
        for (qsizetype column = 0; column < titles.size() && chosen[field] < 0; ++column) {
            if (exactly(column, field))
                chosen[field] = int(column);
        }
    }
    if (!shortNames)
        return chosen;

    const FieldNames::Rules &rules = *shortNames;
    QList<QStringList> shortened;
    for (qsizetype field = 0; field < fields.size(); ++field) {
        const QString &name = fields.at(field);
        const QString caption = captions.value(field);
        // Each field is matched against its name put through the rules and its name cut to
        // maxLength, plus the same two forms of its caption when it has one.
        shortened.append({FieldNames::name(name, rules), name.left(rules.maxLength)});
        if (!caption.isEmpty())
            shortened.last() << FieldNames::name(caption, rules) << caption.left(rules.maxLength);
    }
    for (qsizetype column = 0; column < titles.size(); ++column) {
        bool taken = false;
        QList<qsizetype> fits;
        for (qsizetype field = 0; field < fields.size(); ++field) {
            // A column that exactly names any field is never used for a short-name match, even
            // when that field took an earlier column.
            taken = taken || exactly(column, field);
            if (calledAny(column, shortened.at(field)))
                fits.append(field);
        }
        // With maxLength 10, the title "CUSTOMER_N" fits both "customer_name" and
        // "customer_number" cut to 10 characters, so it feeds neither.
        if (taken || fits.size() != 1)
            continue;
        // A field that already has an exact match, or that an earlier column matched by short
        // name, keeps that column.
        if (chosen[fits.first()] < 0)
            chosen[fits.first()] = int(column);
    }
    return chosen;
}

} // namespace SourceColumns
