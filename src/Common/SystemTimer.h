#pragma once

#include "ITimer.h"

#include <QTimer>

namespace Common {

// The real clock's timer: a QTimer in the event loop of the thread that owns it.
class SystemTimer : public ITimer
{
    Q_OBJECT

public:
    explicit SystemTimer(QObject *parent = nullptr);

    void setSingleShot(bool singleShot) override { timer.setSingleShot(singleShot); }
    bool isSingleShot() const override { return timer.isSingleShot(); }
    void setInterval(int millis) override { timer.setInterval(millis); }
    int interval() const override { return timer.interval(); }
    void setTimerType(Qt::TimerType type) override { timer.setTimerType(type); }
    using ITimer::start;
    void start() override { timer.start(); }
    void stop() override { timer.stop(); }
    bool isActive() const override { return timer.isActive(); }

private:
    QTimer timer;
};

} // namespace Common
