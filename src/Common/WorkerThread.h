#pragma once

#include <QThread>

#include <mutex>

namespace Common {

// A QThread for a worker object that deletes itself when it stops. The objects whose deletion
// was scheduled on the thread are deleted before it ends, and waitForEnd() is a join whose
// ordering ThreadSanitizer sees (QThread::wait synchronises inside Qt, which is not
// instrumented), so the owner may then release what the worker touched to the last.
class WorkerThread : public QThread
{
public:
    // Runs first on every worker thread. Crash reporting sets it so that a crash on a worker, a
    // stack overflow included, is reported like one on the GUI thread; this layer cannot know it.
    using StartHook = void (*)();
    static void setStartHook(StartHook hook);

    explicit WorkerThread(QObject *parent = nullptr);

    bool waitForEnd(int millis);

protected:
    void run() override;

private:
    std::mutex endMutex;
    bool ended = false;
};

} // namespace Common
