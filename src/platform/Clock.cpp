#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <limits>

namespace {
constexpr qint64 SystemClock = std::numeric_limits<qint64>::min();
std::atomic<qint64> fixedDay{0}; // Julian day; 0 means "use the system clock"
std::atomic<qint64> fixedMoment{SystemClock}; // milliseconds since the epoch

// The system's local date costs a look at the time zone's file each time it is asked, and an
// import stamps tens of thousands of records a second: each thread asks again once a second.
QDate systemToday()
{
    using Steady = std::chrono::steady_clock;
    thread_local QDate day;
    thread_local Steady::time_point askedAt;
    const Steady::time_point now = Steady::now();
    if (!day.isValid() || now - askedAt >= std::chrono::seconds(1)) {
        day = QDate::currentDate();
        askedAt = now;
    }
    return day;
}
} // namespace

QDate Clock::today()
{
    const qint64 day = fixedDay.load();
    if (day)
        return QDate::fromJulianDay(day);
    const qint64 moment = fixedMoment.load();
    if (moment != SystemClock)
        return QDateTime::fromMSecsSinceEpoch(moment, Qt::LocalTime).date();
    return systemToday();
}

QDateTime Clock::now()
{
    const qint64 moment = fixedMoment.load();
    if (moment != SystemClock)
        return QDateTime::fromMSecsSinceEpoch(moment, Qt::UTC);
    const qint64 day = fixedDay.load();
    if (day)
        return QDateTime(QDate::fromJulianDay(day), QTime(0, 0), Qt::UTC);
    return QDateTime::currentDateTimeUtc();
}

void Clock::setTodayForTesting(const QDate &date)
{
    fixedDay.store(date.isValid() ? date.toJulianDay() : 0);
}

void Clock::setNowForTesting(const QDateTime &moment)
{
    fixedMoment.store(moment.isValid() ? moment.toMSecsSinceEpoch() : SystemClock);
}
