/*
 * Converts between hours, minutes and seconds and milliseconds, and prints a millisecond count as
 * a zero-padded clock.
 */
#include "TimeFormat.h"

namespace Models {

namespace {
constexpr int hourMs = 3600000;
constexpr int minuteMs = 60000;
constexpr int secondMs = 1000;

QString twoDigits(int value)
{
    // Pads to two digits; larger values, such as 100 hours, print in full.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}
} // namespace

int toMillis(int hours, int minutes, int seconds)
{
    return hours * hourMs + minutes * minuteMs + seconds * secondMs;
}

SplitTime splitMillis(int millis)
{
    // For example, 3725000 ms splits into 1 hour, 2 minutes and 5 seconds.
    return SplitTime { millis / hourMs, (millis % hourMs) / minuteMs,
        (millis % hourMs % minuteMs) / secondMs };
}

QString formatTimeLeft(int millis)
{
    const SplitTime time = splitMillis(millis);
    // So 3725000 gives "01:02:05", while 65000 gives "01:05".
    if (time.hours <= 0) {
        return twoDigits(time.minutes) + QLatin1Char(':') + twoDigits(time.seconds);
    }
    return twoDigits(time.hours) + QLatin1Char(':') + twoDigits(time.minutes) + QLatin1Char(':')
        + twoDigits(time.seconds);
}

} // namespace Models
