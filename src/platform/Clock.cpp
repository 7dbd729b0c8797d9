#include "platform/Clock.h"

#include <atomic>

namespace {
std::atomic<qint64> fixedDay{0}; // Julian day; 0 means "use the system clock"
}

QDate Clock::today()
{
    const qint64 day = fixedDay.load();
    return day ? QDate::fromJulianDay(day) : QDate::currentDate();
}

void Clock::setTodayForTesting(const QDate &date)
{
    fixedDay.store(date.isValid() ? date.toJulianDay() : 0);
}
