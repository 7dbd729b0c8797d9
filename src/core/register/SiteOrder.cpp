/*
 * Sorts Names by comparing sort keys that the collator computes once per Name, with row ids
 * breaking ties; sortedRowIds reads Names and row ids together, sorts their positions, and maps
 * them back to both lists.
 */
#include "core/register/SiteOrder.h"

#include "core/register/SiteSchema.h"
#include "platform/Table.h"

#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

QCollator collatorFor(const QLocale &locale)
{
    // The root order is the one English uses: CLDR tailors nothing for it.
    QCollator collator(locale.language() == QLocale::C ? QLocale(QLocale::English) : locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    collator.setIgnorePunctuation(false);
    return collator;
}

} // namespace

SiteOrder::SiteOrder(const QLocale &locale) : m_collator(collatorFor(locale)) { }

QList<qsizetype> SiteOrder::sortedPositions(const QList<QVariant> &names, const QList<qint64> &rowIds) const
{
    std::vector<std::pair<Place, qsizetype>> places;
    places.reserve(std::size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i)
        places.emplace_back(place(names.at(i).toString(), rowIds.value(i, i)), i);
    // Place compares keys and then row ids, so distinct row ids make the order total and
    // std::sort's lack of stability never shows.
    std::sort(places.begin(), places.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<qsizetype> positions;
    positions.reserve(names.size());
    for (const auto &entry : places)
        positions << entry.second;
    return positions;
}

QList<qint64> SiteOrder::sortedRowIds(const Table &table, QStringList *names) const
{
    QList<qint64> rowIds;
    // fieldValues fills rowIds beside the Names, so each sorted position indexes both lists alike.
    const QList<QVariant> stored = table.fieldValues(SiteSchema::Name, &rowIds);
    const QList<qsizetype> positions = sortedPositions(stored, rowIds);
    QList<qint64> sorted;
    sorted.reserve(positions.size());
    if (names) {
        names->clear();
        names->reserve(positions.size());
    }
    for (const qsizetype position : positions) {
        sorted << rowIds.at(position);
        if (names)
            *names << stored.at(position).toString();
    }
    return sorted;
}
