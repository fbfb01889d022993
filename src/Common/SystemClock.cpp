#include "SystemClock.h"

#include "SystemTimer.h"

#include <ctime>

namespace Common {

qint64 SystemClock::monotonicMillis() const
{
    timespec reading {};
    // CLOCK_BOOTTIME, unlike CLOCK_MONOTONIC, includes time spent suspended: a countdown
    // started before the lid was closed has to account for that time too.
    clock_gettime(CLOCK_BOOTTIME, &reading);
    return qint64(reading.tv_sec) * 1000 + reading.tv_nsec / 1000000;
}

void SystemClock::cacheLocalTimeZone()
{
    if (qEnvironmentVariableIsEmpty("TZ")) {
        qputenv("TZ", ":/etc/localtime");
    }
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

ITimer *SystemClock::createTimer(QObject *parent)
{
    return new SystemTimer(parent);
}

} // namespace Common
