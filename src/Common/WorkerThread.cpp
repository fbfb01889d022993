/*
 * Runs one worker on its own QThread. launch() moves the worker over and starts the thread, and
 * run() calls the worker and then deletes it on that thread. cancel and visits take workerMutex,
 * so the worker cannot be deleted while they use it. ended is set last, under endMutex.
 */
#include "WorkerThread.h"

#include "Worker.h"
#include "WorkerHandle.h"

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

WorkerHandle WorkerThread::launch(
    std::unique_ptr<Worker> worker, const QString &name, QThread::Priority priority)
{
    // Not make_unique: only launch() makes a thread, and always with its worker.
    std::unique_ptr<WorkerThread> thread(new WorkerThread());
    thread->setObjectName(name);
    // The worker is moved before start, so its events and timers belong to the new thread from the
    // start.
    worker->moveToThread(thread.get());
    thread->worker = worker.release();
    thread->start(priority);
    return WorkerHandle(std::move(thread));
}

void WorkerThread::run()
{
    if (StartHook hook = startHook.load()) {
        hook();
    }
    runWorker();
    // No event loop runs after this, so objects scheduled with deleteLater on this thread are
    // deleted here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::lock_guard<std::mutex> locker(endMutex);
    ended = true;
}

void WorkerThread::runWorker()
{
    worker->run();
    emit worker->stopped();
    std::unique_ptr<Worker> finished;
    {
        // A cancel or a visit in progress keeps the worker until it is done with it.
        std::lock_guard<std::mutex> locker(workerMutex);
        // Deletion happens when finished leaves scope, after the lock is released, so the worker's
        // destructor does not run under workerMutex.
        finished.reset(worker);
        worker = nullptr;
    }
}

void WorkerThread::cancel()
{
    std::lock_guard<std::mutex> locker(workerMutex);
    if (worker != nullptr) {
        worker->cancel();
    }
}

bool WorkerThread::waitForEnd(int millis)
{
    if (!wait(static_cast<unsigned long>(millis))) {
        return false;
    }
    std::lock_guard<std::mutex> locker(endMutex);
    // wait also returns true for a thread that never started; !isRunning() counts that case as
    // ended.
    return ended || !isRunning();
}

bool WorkerThread::hasEnded()
{
    std::lock_guard<std::mutex> locker(endMutex);
    return ended;
}

} // namespace Common
