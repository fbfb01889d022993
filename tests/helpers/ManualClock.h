#pragma once

#include "Common/IClock.h"
#include "Common/ITimer.h"

#include <QPointer>
#include <QVector>

class ManualClock;

// A timer of the manual clock: it fires only when the test moves the clock past its deadline.
class ManualTimer : public Common::ITimer
{
    Q_OBJECT

public:
    ManualTimer(ManualClock &clock, QObject *parent);

    void setSingleShot(bool value) override { singleShot = value; }
    bool isSingleShot() const override { return singleShot; }
    void setInterval(int millis) override;
    int interval() const override { return intervalMillis; }
    void setTimerType(Qt::TimerType) override { }
    using Common::ITimer::start;
    void start() override;
    void stop() override { active = false; }
    bool isActive() const override { return active; }

    qint64 deadline() const { return deadlineMillis; }
    quint64 startOrder() const { return order; }

private:
    friend class ManualClock;
    void fire();

    ManualClock &clock;
    qint64 deadlineMillis = 0;
    quint64 order = 0;
    int intervalMillis = 0;
    bool singleShot = false;
    bool active = false;
};

// A clock that only moves when the test says so. Moving it fires every timer that comes due on
// the way, in the order of their deadlines and each at the exact reading it was due at. The wall
// clock and the monotonic clock can be moved apart, as a daylight-saving switch or an NTP step
// does.
class ManualClock : public Common::IClock
{
public:
    explicit ManualClock(
        const QDateTime &start = QDateTime(QDate(2026, 12, 12), QTime(9, 30), Qt::LocalTime))
        : wallClock(start)
    { }

    qint64 monotonicMillis() const override { return monotonic; }
    QDateTime now() const override { return wallClock; }
    Common::ITimer *createTimer(QObject *parent) override;

    // Moves both clocks forward, firing the timers that come due on the way.
    void advance(qint64 millis);
    // Moves both clocks to the next timer's deadline, at most `limit` ahead, and fires what is
    // due there. Returns false when no timer was due within the limit (the clocks then moved by
    // the whole limit).
    bool advanceToNextTimer(qint64 limit = 24LL * 3600 * 1000);
    // Moves both clocks forward without firing anything, as a suspended machine does: what came
    // due meanwhile fires late, at the reading of the next advance.
    void suspend(qint64 millis) { moveTo(monotonic + millis); }
    void setWallClock(const QDateTime &value) { wallClock = value; }

    // The active timers, for tests that check that nothing is left waiting.
    int activeTimerCount() const;

private:
    friend class ManualTimer;
    ManualTimer *nextDue(qint64 until) const;
    void moveTo(qint64 target);

    qint64 monotonic = 1000000;
    QDateTime wallClock;
    QVector<QPointer<ManualTimer>> timers;
    quint64 starts = 0;
};
