#pragma once

#include <QObject>

#include <atomic>

class QEventLoop;

namespace Common {

class IClock;
class WorkerThread;

// Work that runs on a thread of its own, started, cancelled and joined one way:
// - Common::WorkerThread::launch() moves the worker to a new thread and calls run() there; when
//   run() returns, the worker emits stopped() and is deleted on that thread, and the thread ends.
//   The owner keeps the returned Common::WorkerHandle and ends the work with cancelAndJoin().
// - A cancel, from any thread, sets a flag. Long work reads isCancelled() between chunks short
//   enough that a cancel is seen within 100 ms, and returns from run().
// - A cancel also wakes what run() waits on: a wait in an event loop of the worker's thread
//   (exec(), pause()) ends at once; other waits are woken by the worker's own cancelRequested()
//   (a condition variable) or interrupt() (a request in flight in a nested event loop).
// - The handle holds the worker alive while it cancels it or lets the owner reach it, so neither
//   races the worker's deletion on its thread.
class Worker : public QObject
{
    Q_OBJECT

public:
    explicit Worker(QObject *parent = nullptr);

    // Any thread.
    bool isCancelled() const { return cancelled.load(); }

signals:
    // On the worker's thread, after run() has returned and before the worker is deleted.
    void stopped();

protected:
    // The work, on the worker's thread, from start to end.
    virtual void run() = 0;
    // On the cancelling thread, once, with the worker held alive: wakes a wait that is not in an
    // event loop of the worker's thread, e.g. by notifying a condition variable.
    virtual void cancelRequested() { }
    // On the worker's thread, from its event loop, after a cancel: ends what waits in an event
    // loop of its own, e.g. aborts a request in flight.
    virtual void interrupt() { }

    // On the worker's thread: runs the loop until it quits or the worker is cancelled; false
    // once cancelled, when the loop may not have run at all.
    bool exec(QEventLoop &loop);
    // On the worker's thread: waits until the clock has moved by millis; false when cancelled.
    bool pause(IClock &clock, int millis);

private:
    friend class WorkerThread;
    void cancel();
    void interruptWaiting();

    std::atomic_bool cancelled { false };
    QEventLoop *waitingLoop = nullptr;
};

} // namespace Common
