#pragma once

#include "WorkerThread.h"

#include <memory>
#include <utility>

namespace Common {

// The owner's side of a launched worker (see Common::Worker): cancels and joins it, at the
// latest when the handle is destroyed or replaced.
class WorkerHandle
{
public:
    // How long destroying a handle waits for its worker at most.
    static constexpr int defaultJoinMs = 2000;

    WorkerHandle() = default;
    explicit WorkerHandle(std::unique_ptr<WorkerThread> thread);
    WorkerHandle(WorkerHandle &&other) noexcept = default;
    WorkerHandle &operator=(WorkerHandle &&other) noexcept;
    ~WorkerHandle();

    // True once launched, also after the worker has ended.
    bool isActive() const { return thread != nullptr; }
    // Launched and not ended yet.
    bool isRunning() const { return thread != nullptr && !thread->hasEnded(); }

    // Any thread; any number of times.
    void cancel();
    // Waits, at most millis, until the worker's thread has ended; true once it has (or when
    // there was none).
    bool join(int millis);
    bool cancelAndJoin(int millis);

    // Calls visit with the worker while it runs; false when it has ended or there is none.
    template<typename W, typename F>
    bool visitWorker(F &&visit)
    {
        return thread != nullptr && thread->visitWorker<W>(std::forward<F>(visit));
    }

private:
    void release();

    std::unique_ptr<WorkerThread> thread;
};

} // namespace Common
