/*
 * Collapses a burst of changes into one call of doOnTimer. Each justChanged restarts a single-shot
 * timer until maxDelays restarts have piled up, and then the timer runs out. The timeout,
 * flushPendingAction and cancelPendingAction each clear the pending flag and the restart count,
 * and only the first two run doOnTimer.
 */
#include "DelayedActionEntity.h"

#include "ITimer.h"

#include <QtDebug>

namespace Common {

DelayedActionEntity::DelayedActionEntity(ITimer *timer, int delayMs, int maxDelays)
    : timer(timer)
    , maxDelays(maxDelays)
    , delayMs(delayMs)
{
    Q_ASSERT(timer != nullptr);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::VeryCoarseTimer);
    timer->setInterval(delayMs);
    // The timer is the connection's context: it dies with the owner, and the connection with it.
    QObject::connect(timer, &ITimer::timeout, timer, [this] { onTimer(); });
}

void DelayedActionEntity::justChanged()
{
    // Once the cap is reached, the running timer is left alone, so the action fires at its last
    // scheduled time. With maxDelays 3, the fourth change in a burst no longer postpones it.
    if (delaysCount >= maxDelays) {
        qInfo() << "Maximum backup delays occured, forcing backup";
        return;
    }
    if (pending) {
        qDebug() << "postponed the action by" << delayMs << "ms";
    } else {
        qDebug() << "started timer of" << delayMs << "ms";
    }
    pending = true;
    timer->start(delayMs);
    delaysCount++;
}

void DelayedActionEntity::onTimer()
{
    // A timeout that comes after a cancel or a flush finds nothing pending and does nothing.
    if (!pending) {
        return;
    }
    // The state is reset before doOnTimer, so a change made during the action starts a fresh
    // cycle.
    delaysCount = 0;
    pending = false;
    doOnTimer();
}

void DelayedActionEntity::cancelPendingAction()
{
    timer->stop();
    delaysCount = 0;
    pending = false;
}

void DelayedActionEntity::flushPendingAction()
{
    if (!pending) {
        return;
    }
    timer->stop();
    delaysCount = 0;
    pending = false;
    doOnTimer();
}

} // namespace Common
