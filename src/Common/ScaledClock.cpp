#include "ScaledClock.h"

#include "ITimer.h"

#include <QtGlobal>

namespace Common {

namespace {

// A timer of the base clock that waits the scaled share of each interval, while callers keep
// seeing the interval they asked for.
class ScaledTimer : public ITimer
{
public:
    ScaledTimer(IClock &base, int factor, QObject *parent)
        : ITimer(parent)
        , timer(base.createTimer(this))
        , factor(factor)
    {
        connect(timer, &ITimer::timeout, this, &ITimer::timeout);
    }

    void setSingleShot(bool singleShot) override { timer->setSingleShot(singleShot); }
    bool isSingleShot() const override { return timer->isSingleShot(); }
    void setInterval(int millis) override
    {
        requested = millis;
        // Rounded up, so that nothing fires before its scaled time has passed.
        timer->setInterval(millis <= 0 ? 0 : (millis + factor - 1) / factor);
    }
    int interval() const override { return requested; }
    void setTimerType(Qt::TimerType type) override { timer->setTimerType(type); }
    using ITimer::start;
    void start() override { timer->start(); }
    void stop() override { timer->stop(); }
    bool isActive() const override { return timer->isActive(); }

private:
    ITimer *timer = nullptr;
    int factor = 1;
    int requested = 0;
};

} // namespace

ScaledClock::ScaledClock(IClock &base, int speed)
    : base(base)
    , factor(qMax(1, speed))
    , originMillis(base.monotonicMillis())
    , originWallClock(base.now())
{ }

qint64 ScaledClock::scaledElapsed() const
{
    return (base.monotonicMillis() - originMillis) * factor;
}

qint64 ScaledClock::monotonicMillis() const
{
    return originMillis + scaledElapsed();
}

QDateTime ScaledClock::now() const
{
    return originWallClock.addMSecs(scaledElapsed());
}

ITimer *ScaledClock::createTimer(QObject *parent)
{
    return new ScaledTimer(base, factor, parent);
}

} // namespace Common
