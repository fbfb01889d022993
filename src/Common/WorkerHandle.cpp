#include "WorkerHandle.h"

#include <QtDebug>

namespace Common {

WorkerHandle::WorkerHandle(std::unique_ptr<WorkerThread> thread)
    : thread(std::move(thread))
{ }

WorkerHandle &WorkerHandle::operator=(WorkerHandle &&other) noexcept
{
    if (this != &other) {
        release();
        thread = std::move(other.thread);
    }
    return *this;
}

WorkerHandle::~WorkerHandle()
{
    release();
}

void WorkerHandle::cancel()
{
    if (thread != nullptr) {
        thread->cancel();
    }
}

bool WorkerHandle::join(int millis)
{
    return thread == nullptr || thread->waitForEnd(millis);
}

bool WorkerHandle::cancelAndJoin(int millis)
{
    cancel();
    return join(millis);
}

void WorkerHandle::release()
{
    if (thread == nullptr) {
        return;
    }
    if (!cancelAndJoin(defaultJoinMs)) {
        // Destroying a running QThread ends the process; a thread that never ends is left to the
        // exit instead.
        qWarning() << "Worker thread" << thread->objectName() << "did not end; leaving it";
        (void)thread.release();
        return;
    }
    thread.reset();
}

} // namespace Common
