#include "ManualClock.h"

ManualTimer::ManualTimer(ManualClock &clock, QObject *parent)
    : Common::ITimer(parent)
    , clock(clock)
{ }

void ManualTimer::setInterval(int millis)
{
    intervalMillis = qMax(0, millis);
    if (active) {
        start();
    }
}

void ManualTimer::start()
{
    active = true;
    deadlineMillis = clock.monotonic + intervalMillis;
    order = ++clock.starts;
}

void ManualTimer::fire()
{
    if (singleShot) {
        active = false;
    } else {
        // A zero interval would fire for ever at one reading: let it move at least a millisecond.
        deadlineMillis += qMax(1, intervalMillis);
        order = ++clock.starts;
    }
    emit timeout();
}

Common::ITimer *ManualClock::createTimer(QObject *parent)
{
    auto *timer = new ManualTimer(*this, parent);
    timers.removeAll(QPointer<ManualTimer>());
    timers.append(timer);
    return timer;
}

ManualTimer *ManualClock::nextDue(qint64 until) const
{
    ManualTimer *next = nullptr;
    for (const auto &timer : timers) {
        if (!timer || !timer->isActive() || timer->deadline() > until) {
            continue;
        }
        if (!next || timer->deadline() < next->deadline()
            || (timer->deadline() == next->deadline()
                && timer->startOrder() < next->startOrder())) {
            next = timer;
        }
    }
    return next;
}

void ManualClock::moveTo(qint64 target)
{
    if (target > monotonic) {
        wallClock = wallClock.addMSecs(target - monotonic);
        monotonic = target;
    }
}

void ManualClock::advance(qint64 millis)
{
    const qint64 target = monotonic + millis;
    while (ManualTimer *timer = nextDue(target)) {
        moveTo(timer->deadline());
        timer->fire();
    }
    moveTo(target);
}

bool ManualClock::advanceToNextTimer(qint64 limit)
{
    const qint64 target = monotonic + limit;
    ManualTimer *timer = nextDue(target);
    if (!timer) {
        moveTo(target);
        return false;
    }
    const qint64 deadline = timer->deadline();
    moveTo(deadline);
    while ((timer = nextDue(deadline))) {
        timer->fire();
    }
    return true;
}

int ManualClock::activeTimerCount() const
{
    int count = 0;
    for (const auto &timer : timers) {
        count += timer && timer->isActive() ? 1 : 0;
    }
    return count;
}
