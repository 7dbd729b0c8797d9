#include "platform/Clock.h"

#include <atomic>
#include <limits>

namespace {
constexpr qint64 SystemClock = std::numeric_limits<qint64>::min();
std::atomic<qint64> fixedDay{0}; // Julian day; 0 means "use the system clock"
std::atomic<qint64> fixedMoment{SystemClock}; // milliseconds since the epoch
} // namespace

QDate Clock::today()
{
    const qint64 day = fixedDay.load();
    if (day)
        return QDate::fromJulianDay(day);
    const qint64 moment = fixedMoment.load();
    if (moment != SystemClock)
        return QDateTime::fromMSecsSinceEpoch(moment, Qt::LocalTime).date();
    return QDate::currentDate();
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
