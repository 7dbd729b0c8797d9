/*
 * Turns dates and variant values into the text an export writes, picking the form by the variant's
 * type; any other type uses the variant's own string conversion.
 */
#include "ExportValues.h"

namespace ExportValues {

QString dateText(const QDate &date)
{
    if (!date.isValid())
        return {};
    // Only the year is padded, to four digits: 7 March of year 99 gives "3/7/0099".
    return QStringLiteral("%1/%2/%3").arg(date.month()).arg(date.day()).arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString text(const QVariant &value)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return dateText(value.toDate());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

} // namespace ExportValues
