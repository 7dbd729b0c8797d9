#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

// How an export writes values where its format holds them as text: dates as month/day/year
// without leading zeros ("3/7/2026"), numbers with "." as the decimal separator, a zero as 0,
// booleans as "True" and "False", nothing for a null value.
namespace ExportValues {

QString dateText(const QDate &date);
QString text(const QVariant &value);

} // namespace ExportValues
