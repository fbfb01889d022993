#include "WorkerThread.h"

#include <QCoreApplication>
#include <QEvent>

namespace Common {

WorkerThread::WorkerThread(QObject *parent)
    : QThread(parent)
{ }

void WorkerThread::run()
{
    QThread::run();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::lock_guard<std::mutex> locker(endMutex);
    ended = true;
}

bool WorkerThread::waitForEnd(int millis)
{
    if (!wait(static_cast<unsigned long>(millis))) {
        return false;
    }
    std::lock_guard<std::mutex> locker(endMutex);
    return ended || !isRunning();
}

} // namespace Common
