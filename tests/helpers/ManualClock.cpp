/*
 * Simulates time for tests: a shared ManualClockState holds the monotonic reading, the wall clock
 * and the list of live timers, each timer adding itself on construction and removing itself on
 * destruction. Timers only record deadlines; advance, advanceToNextTimer and suspend move the
 * readings, and fireNext picks the earliest due timer under the mutex, moves the clocks to its
 * deadline, re-arms or deactivates it, then emits timeout outside the lock or posts it to the
 * timer's thread.
 */
#include "ManualClock.h"

#include <QThread>

ManualTimer::ManualTimer(std::shared_ptr<ManualClockState> state, QObject *parent)
    : Common::ITimer(parent)
    , state(std::move(state))
{
    std::lock_guard<std::mutex> locker(this->state->mutex);
    this->state->timers.append(this);
}

// Under the lock, so that a firing queued for this timer from another thread is either posted
// before (and dropped with the object) or never.
ManualTimer::~ManualTimer()
{
    std::lock_guard<std::mutex> locker(state->mutex);
    state->timers.removeOne(this);
}

void ManualTimer::setSingleShot(bool value)
{
    std::lock_guard<std::mutex> locker(state->mutex);
    singleShot = value;
}

bool ManualTimer::isSingleShot() const
{
    std::lock_guard<std::mutex> locker(state->mutex);
    return singleShot;
}

void ManualTimer::setInterval(int millis)
{
    std::lock_guard<std::mutex> locker(state->mutex);
    // Negative intervals count as zero; an active timer restarts, so its deadline is measured from
    // now.
    intervalMillis = qMax(0, millis);
    if (active) {
        startLocked();
    }
}

int ManualTimer::interval() const
{
    std::lock_guard<std::mutex> locker(state->mutex);
    return intervalMillis;
}

void ManualTimer::start()
{
    std::lock_guard<std::mutex> locker(state->mutex);
    startLocked();
}

void ManualTimer::startLocked()
{
    active = true;
    // Starting 500 ms at reading 1000000 gives deadline 1000500; the rising start count breaks
    // ties between equal deadlines, earlier start first.
    deadlineMillis = state->monotonic.load() + intervalMillis;
    order = ++state->starts;
}

void ManualTimer::stop()
{
    std::lock_guard<std::mutex> locker(state->mutex);
    active = false;
}

bool ManualTimer::isActive() const
{
    std::lock_guard<std::mutex> locker(state->mutex);
    return active;
}

QDateTime ManualClock::now() const
{
    std::lock_guard<std::mutex> locker(state->mutex);
    return state->wallClock;
}

Common::ITimer *ManualClock::createTimer(QObject *parent)
{
    return new ManualTimer(state, parent);
}

// Callers hold the mutex; inactive timers and those due after `until` are skipped, leaving the
// earliest deadline, then the lowest start order.
ManualTimer *ManualClock::nextDue(qint64 until) const
{
    ManualTimer *next = nullptr;
    for (ManualTimer *timer : state->timers) {
        if (!timer->active || timer->deadlineMillis > until) {
            continue;
        }
        if (!next || timer->deadlineMillis < next->deadlineMillis
            || (timer->deadlineMillis == next->deadlineMillis && timer->order < next->order)) {
            next = timer;
        }
    }
    return next;
}

// Never moves backwards; the wall clock shifts by the same amount, e.g. 1000000 to 1000500 adds
// 500 ms. Callers hold the mutex.
void ManualClock::moveTo(qint64 target)
{
    const qint64 current = state->monotonic.load();
    if (target > current) {
        state->wallClock = state->wallClock.addMSecs(target - current);
        state->monotonic.store(target);
    }
}

bool ManualClock::fireNext(qint64 until)
{
    ManualTimer *timer = nullptr;
    {
        std::lock_guard<std::mutex> locker(state->mutex);
        timer = nextDue(until);
        if (timer == nullptr) {
            return false;
        }
        // The clocks sit exactly at the deadline when the slots run, so they see the reading the
        // timer was due at.
        moveTo(timer->deadlineMillis);
        if (timer->singleShot) {
            timer->active = false;
        } else {
            // A zero interval would fire for ever at one reading: let it move at least a
            // millisecond.
            timer->deadlineMillis += qMax(1, timer->intervalMillis);
            timer->order = ++state->starts;
        }
        if (timer->thread() != QThread::currentThread()) {
            // Posted while the lock keeps the timer alive; its deletion drops the call.
            QMetaObject::invokeMethod(
                timer, [timer] { emit timer->timeout(); }, Qt::QueuedConnection);
            return true;
        }
    }
    // Outside the lock: the slots may start, stop or create timers.
    emit timer->timeout();
    return true;
}

void ManualClock::advance(qint64 millis)
{
    // With a 1000 ms repeating timer due at 1001000, advance(1500) from 1000000 fires it once,
    // re-arms it to 1002000, then stops at 1001500.
    const qint64 target = state->monotonic.load() + millis;
    while (fireNext(target)) { }
    std::lock_guard<std::mutex> locker(state->mutex);
    moveTo(target);
}

bool ManualClock::advanceToNextTimer(qint64 limit)
{
    qint64 deadline = 0;
    {
        std::lock_guard<std::mutex> locker(state->mutex);
        const qint64 target = state->monotonic.load() + limit;
        ManualTimer *timer = nextDue(target);
        if (!timer) {
            moveTo(target);
            return false;
        }
        deadline = timer->deadlineMillis;
    }
    // Fires everything due at that deadline; repeaters re-armed at least a millisecond later wait
    // for the next call.
    while (fireNext(deadline)) { }
    return true;
}

void ManualClock::suspend(qint64 millis)
{
    std::lock_guard<std::mutex> locker(state->mutex);
    // Timers are not visited, so any whose deadline passed fire at the next advance, at the later
    // reading.
    moveTo(state->monotonic.load() + millis);
}

void ManualClock::setWallClock(const QDateTime &value)
{
    std::lock_guard<std::mutex> locker(state->mutex);
    state->wallClock = value;
}

int ManualClock::activeTimerCount() const
{
    std::lock_guard<std::mutex> locker(state->mutex);
    int count = 0;
    for (const ManualTimer *timer : state->timers) {
        count += timer->active ? 1 : 0;
    }
    return count;
}

int ManualClock::timerCount() const
{
    std::lock_guard<std::mutex> locker(state->mutex);
    return state->timers.size();
}
