#include "Worker.h"

#include "IClock.h"
#include "ITimer.h"

#include <QEventLoop>

namespace Common {

Worker::Worker(QObject *parent)
    : QObject(parent)
{ }

void Worker::cancel()
{
    if (cancelled.exchange(true)) {
        return;
    }
    cancelRequested();
    // Posted, so that it runs on the worker's thread at its next turn of an event loop, or not at
    // all when run() returns first: its deletion drops the event.
    QMetaObject::invokeMethod(this, &Worker::interruptWaiting, Qt::QueuedConnection);
}

void Worker::interruptWaiting()
{
    if (waitingLoop != nullptr) {
        waitingLoop->quit();
    }
    interrupt();
}

bool Worker::exec(QEventLoop &loop)
{
    // A cancel after this check posts its wake-up, which this loop delivers.
    if (isCancelled()) {
        return false;
    }
    QEventLoop *outer = waitingLoop;
    waitingLoop = &loop;
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    waitingLoop = outer;
    if (isCancelled() && outer != nullptr) {
        // The wake-up came once, to the innermost loop.
        outer->quit();
    }
    return !isCancelled();
}

bool Worker::pause(IClock &clock, int millis)
{
    if (millis <= 0) {
        return !isCancelled();
    }
    QEventLoop loop;
    ITimer *timer = clock.createTimer(&loop);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &ITimer::timeout, &loop, &QEventLoop::quit);
    timer->start(millis);
    return exec(loop);
}

} // namespace Common
