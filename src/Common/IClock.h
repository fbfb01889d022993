#pragma once

#include <QDateTime>
#include <QtGlobal>

class QObject;

namespace Common {

class ITimer;

// The program's only source of time, so that tests move time instead of waiting for it.
class IClock
{
public:
    virtual ~IClock() = default;

    // Milliseconds on a clock that only moves forward and keeps counting while the machine is
    // suspended; unaffected by changes of the wall clock.
    virtual qint64 monotonicMillis() const = 0;

    // The current local wall-clock date and time.
    virtual QDateTime now() const = 0;

    // A stopped timer that fires on this clock, owned by parent; tests fire it by moving
    // the clock.
    virtual ITimer *createTimer(QObject *parent) = 0;
};

} // namespace Common
