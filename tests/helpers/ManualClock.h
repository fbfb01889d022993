#pragma once

#include "Common/IClock.h"
#include "Common/ITimer.h"

#include <QVector>

#include <atomic>
#include <memory>
#include <mutex>

class ManualTimer;

// What the clock and its timers share, so that a timer may outlive the clock.
struct ManualClockState
{
    // std::mutex, which ThreadSanitizer sees, rather than Qt's.
    std::mutex mutex;
    std::atomic<qint64> monotonic { 1000000 };
    // Guarded by the mutex, as everything of the timers is.
    QDateTime wallClock;
    QVector<ManualTimer *> timers;
    quint64 starts = 0;
};

// A timer of the manual clock: it fires only when the test moves the clock past its deadline.
// It may belong to another thread than the test's: it is then created there, and its firing is
// delivered there by a queued call.
class ManualTimer : public Common::ITimer
{
    Q_OBJECT

public:
    ManualTimer(std::shared_ptr<ManualClockState> state, QObject *parent);
    ~ManualTimer() override;

    void setSingleShot(bool value) override;
    bool isSingleShot() const override;
    void setInterval(int millis) override;
    int interval() const override;
    void setTimerType(Qt::TimerType) override { }
    using Common::ITimer::start;
    void start() override;
    void stop() override;
    bool isActive() const override;

private:
    friend class ManualClock;
    void startLocked();

    std::shared_ptr<ManualClockState> state;
    // All guarded by the state's mutex.
    qint64 deadlineMillis = 0;
    quint64 order = 0;
    int intervalMillis = 0;
    bool singleShot = false;
    bool active = false;
};

// A clock that only moves when the test says so. Moving it fires every timer that comes due on
// the way, in the order of their deadlines and each at the exact reading it was due at. The wall
// clock and the monotonic clock can be moved apart, as a daylight-saving switch or an NTP step
// does. Readings and timers may be used from any thread; the clock is moved from one.
class ManualClock : public Common::IClock
{
public:
    explicit ManualClock(
        const QDateTime &start = QDateTime(QDate(2026, 12, 12), QTime(9, 30), Qt::LocalTime))
        : state(std::make_shared<ManualClockState>())
    {
        state->wallClock = start;
    }

    qint64 monotonicMillis() const override { return state->monotonic.load(); }
    QDateTime now() const override;
    Common::ITimer *createTimer(QObject *parent) override;

    // Moves both clocks forward, firing the timers that come due on the way.
    void advance(qint64 millis);
    // Moves both clocks to the next timer's deadline, at most `limit` ahead, and fires what is
    // due there. Returns false when no timer was due within the limit (the clocks then moved by
    // the whole limit).
    bool advanceToNextTimer(qint64 limit = 24LL * 3600 * 1000);
    // Moves both clocks forward without firing anything, as a suspended machine does: what came
    // due meanwhile fires late, at the reading of the next advance.
    void suspend(qint64 millis);
    void setWallClock(const QDateTime &value);

    // The active timers, for tests that check that nothing is left waiting, or wait until a
    // worker thread has started its own.
    int activeTimerCount() const;
    // The timers that exist, active or not, for tests that check that their owners are gone.
    int timerCount() const;

private:
    ManualTimer *nextDue(qint64 until) const;
    void moveTo(qint64 target);
    // Fires the next timer due by `until`; false when there is none.
    bool fireNext(qint64 until);

    std::shared_ptr<ManualClockState> state;
};
