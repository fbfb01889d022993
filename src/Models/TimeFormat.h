#pragma once

#include <QString>

namespace Models {

struct SplitTime
{
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
};

int toMillis(int hours, int minutes, int seconds);
// Whole hours, minutes and seconds; the sub-second rest is dropped.
SplitTime splitMillis(int millis);
// "MM:SS" below one hour, "HH:MM:SS" from one hour up.
QString formatTimeLeft(int millis);

} // namespace Models
