#include "WorkerThread.h"

#include <QCoreApplication>
#include <QEvent>

#include <atomic>

namespace Common {

namespace {
std::atomic<WorkerThread::StartHook> startHook { nullptr };
} // namespace

void WorkerThread::setStartHook(StartHook hook)
{
    startHook.store(hook);
}

WorkerThread::WorkerThread(QObject *parent)
    : QThread(parent)
{ }

void WorkerThread::run()
{
    if (StartHook hook = startHook.load()) {
        hook();
    }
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
