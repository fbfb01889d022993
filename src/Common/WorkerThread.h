#pragma once

#include <QThread>

#include <memory>
#include <mutex>
#include <utility>

namespace Common {

class Worker;
class WorkerHandle;

// The thread of one Common::Worker (see there for the protocol). It deletes the worker on itself
// once run() has returned, and the objects whose deletion was scheduled there before it ends;
// waitForEnd() is a join whose ordering ThreadSanitizer sees (QThread::wait synchronises inside
// Qt, which is not instrumented), so the owner may then release what the worker touched.
class WorkerThread : public QThread
{
public:
    // Runs first on every worker thread. Crash reporting sets it so that a crash on a worker, a
    // stack overflow included, is reported like one on the GUI thread; this layer cannot know it.
    using StartHook = void (*)();
    static void setStartHook(StartHook hook);

    // The one way to start a worker: on a new thread of this name and priority.
    static WorkerHandle launch(
        std::unique_ptr<Worker> worker, const QString &name, QThread::Priority priority);

    // Any thread: cancels the worker unless it has ended already.
    void cancel();
    bool waitForEnd(int millis);
    // Any thread: true once run() has returned, the worker deleted.
    bool hasEnded();

    // Any thread: calls visit with the worker, which cannot end meanwhile; false when it has.
    template<typename W, typename F>
    bool visitWorker(F &&visit)
    {
        std::lock_guard<std::mutex> locker(workerMutex);
        if (worker == nullptr) {
            return false;
        }
        visit(static_cast<W &>(*worker));
        return true;
    }

protected:
    void run() override;

private:
    WorkerThread() = default;
    void runWorker();

    std::mutex workerMutex;
    // Guarded by workerMutex once the thread has started.
    Worker *worker = nullptr;
    std::mutex endMutex;
    bool ended = false;
};

} // namespace Common
