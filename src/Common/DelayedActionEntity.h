#pragma once

#include <QObject>

class QTimerEvent;

namespace Common {

// Turns a burst of changes into one delayed action (normally a save) on the owner's own
// QObject timer. The restarts are capped, so a steady stream of changes cannot postpone the
// action forever. The owner overrides QObject::timerEvent to call onQtTimer().
class DelayedActionEntity
{
public:
    DelayedActionEntity(int delayMs, int maxDelays);

    virtual void justChanged();
    void onQtTimer(QTimerEvent *event);

    // Carries out a pending action at once. Owners call it before they go away and when the
    // program shuts down, so the last change is never lost with the timer.
    void flushPendingAction();
    bool hasPendingAction() const { return timerId != -1; }

protected:
    // Not virtual: owners are never deleted through this base.
    ~DelayedActionEntity() = default;

    virtual void doKillTimer(int timerId) = 0;
    virtual int doStartTimer(int interval, Qt::TimerType timerType) = 0;
    virtual void doOnTimer() = 0;
    virtual void doHandleTimerEvent(QTimerEvent *event) = 0;

private:
    int delaysCount = 0;
    int timerId = -1;
    int maxDelays = 0;
    int delayMs = 0;
};

} // namespace Common

// Lets qobject_cast find this base of an owner that names it in Q_INTERFACES.
Q_DECLARE_INTERFACE(Common::DelayedActionEntity, "Common::DelayedActionEntity")
