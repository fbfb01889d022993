#pragma once

#include <QObject>

namespace Common {

class ITimer;

// Turns a burst of changes into one delayed action (normally a save). The restarts are capped,
// so a steady stream of changes cannot postpone the action forever. The wait runs on a timer
// that the owner takes from its clock, so a test that moves a manual clock decides exactly
// when the action comes.
class DelayedActionEntity
{
public:
    // The timer belongs to the owner (its Qt parent); the entity only drives it.
    DelayedActionEntity(ITimer *timer, int delayMs, int maxDelays);

    virtual void justChanged();

    // Carries out a pending action at once. Owners call it before they go away and when the
    // program shuts down, so the last change is never lost with the timer.
    void flushPendingAction();
    bool hasPendingAction() const { return pending; }

protected:
    // Drops a pending action, for an owner that is about to do the same work itself.
    void cancelPendingAction();

    // Not virtual: owners are never deleted through this base.
    ~DelayedActionEntity() = default;

    virtual void doOnTimer() = 0;

private:
    void onTimer();

    ITimer *timer = nullptr;
    int delaysCount = 0;
    bool pending = false;
    int maxDelays = 0;
    int delayMs = 0;
};

} // namespace Common

// Lets qobject_cast find this base of an owner that names it in Q_INTERFACES.
Q_DECLARE_INTERFACE(Common::DelayedActionEntity, "Common::DelayedActionEntity")
