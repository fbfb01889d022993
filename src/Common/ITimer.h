#pragma once

#include <QObject>

namespace Common {

// A wake-up that the clock hands out. Code that waits on time asks its clock for a timer
// instead of making a QTimer, so a test that moves a manual clock also fires every timer that
// has come due, in order, at the exact reading it was due at: no real timer ever races the
// test's clock.
class ITimer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void setSingleShot(bool singleShot) = 0;
    virtual bool isSingleShot() const = 0;
    virtual void setInterval(int millis) = 0;
    virtual int interval() const = 0;
    // How precisely the real timer wakes up; a manual clock fires exactly in any case.
    virtual void setTimerType(Qt::TimerType type) = 0;
    // Starts or restarts the timer with its interval.
    virtual void start() = 0;
    void start(int millis)
    {
        setInterval(millis);
        start();
    }
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void timeout();
};

} // namespace Common
