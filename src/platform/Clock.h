#pragma once

#include <QDate>
#include <QDateTime>

// The one source of "today" for dates the program stamps on records, and of "now" for the moment
// written into the files it exports, so that tests can fix them and two exports of the same
// records can be compared byte for byte.
namespace Clock {
QDate today();
// In UTC. While only today is fixed, the start of that day.
QDateTime now();
// An invalid date returns to the system clock.
void setTodayForTesting(const QDate &date);
// An invalid moment returns to the system clock. While a moment is fixed and today is not, today
// is the moment's day in local time.
void setNowForTesting(const QDateTime &moment);
} // namespace Clock
