#include "SourceColumns.h"

namespace SourceColumns {

namespace {
QString generatedTitle(qsizetype index)
{
    return QStringLiteral("Column %1").arg(index + 1);
}
} // namespace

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

} // namespace SourceColumns
