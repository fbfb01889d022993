#pragma once

#include "Common/IClock.h"

// A clock that only moves when the test says so. The wall clock and the monotonic clock can be
// moved apart, as a daylight-saving switch or an NTP step does.
class ManualClock : public Common::IClock
{
public:
    explicit ManualClock(
        const QDateTime &start = QDateTime(QDate(2026, 12, 12), QTime(9, 30), Qt::LocalTime))
        : wallClock(start)
    { }

    qint64 monotonicMillis() const override { return monotonic; }
    QDateTime now() const override { return wallClock; }

    void advance(qint64 millis)
    {
        monotonic += millis;
        wallClock = wallClock.addMSecs(millis);
    }
    void setWallClock(const QDateTime &value) { wallClock = value; }

private:
    qint64 monotonic = 1000000;
    QDateTime wallClock;
};
