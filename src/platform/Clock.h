#pragma once

#include <QDate>

// The one source of "today" for dates the program stamps on records, so that tests can fix it.
namespace Clock {
QDate today();
// An invalid date returns to the system clock.
void setTodayForTesting(const QDate &date);
} // namespace Clock
