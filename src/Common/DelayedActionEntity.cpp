#include "DelayedActionEntity.h"

#include <QTimerEvent>
#include <QtDebug>

namespace Common {

DelayedActionEntity::DelayedActionEntity(int delayMs, int maxDelays)
    : maxDelays(maxDelays)
    , delayMs(delayMs)
{ }

void DelayedActionEntity::justChanged()
{
    if (delaysCount >= maxDelays) {
        qInfo() << "Maximum backup delays occured, forcing backup";
        return;
    }
    if (timerId != -1) {
        doKillTimer(timerId);
        qDebug() << "killed timer" << timerId;
    }
    timerId = doStartTimer(delayMs, Qt::VeryCoarseTimer);
    qDebug() << "started timer" << timerId;
    delaysCount++;
}

void DelayedActionEntity::onQtTimer(QTimerEvent *event)
{
    if (event == nullptr) {
        return;
    }
    const int firedId = event->timerId();
    qDebug() << "timer" << firedId;
    if (firedId == timerId) {
        delaysCount = 0;
        timerId = -1;
        doOnTimer();
        // QObject timers repeat until they are killed.
        doKillTimer(firedId);
    } else {
        doHandleTimerEvent(event);
    }
}

void DelayedActionEntity::flushPendingAction()
{
    if (timerId == -1) {
        return;
    }
    const int pendingId = timerId;
    delaysCount = 0;
    timerId = -1;
    doKillTimer(pendingId);
    doOnTimer();
}

} // namespace Common
