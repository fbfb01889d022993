#pragma once

#include "IClock.h"

namespace Common {

// A clock that runs a whole number of times faster than another one, from the moment it is made:
// its readings, its wall clock and its timers all move at that pace. End-to-end tests use it
// through the program's TAMARUNE_TEST_CLOCK_SPEED so that a one-minute run, the shortest the
// window allows, ends within a second or two of real time.
class ScaledClock : public IClock
{
public:
    ScaledClock(IClock &base, int speed);

    qint64 monotonicMillis() const override;
    QDateTime now() const override;
    ITimer *createTimer(QObject *parent) override;

    int speed() const { return factor; }

private:
    qint64 scaledElapsed() const;

    IClock &base;
    int factor = 1;
    qint64 originMillis = 0;
    QDateTime originWallClock;
};

} // namespace Common
