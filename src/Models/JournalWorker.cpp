/*
 * Runs the journal's requests on one thread against a single database that run() opens there.
 * submit() queues a request under the mutex from any thread, and the loop in run() takes the
 * requests one at a time, in the order they were queued. A cancel only wakes the loop.
 */
#include "JournalWorker.h"

#include "Models/JournalDatabase.h"

#include <utility>

namespace Models {

JournalWorker::JournalWorker(const QString &filePath, const QString &tasksJsonPath, bool memoryOnly,
    const Common::IClock &clock)
    : filePath(filePath)
    , tasksJsonPath(tasksJsonPath)
    , clock(clock)
    , memoryOnly(memoryOnly)
{ }

void JournalWorker::submit(Request request)
{
    std::lock_guard<std::mutex> locker(queueMutex);
    queue.push_back(std::move(request));
    queueChanged.notify_one();
}

void JournalWorker::cancelRequested()
{
    // Under the lock, so that the wait below either sees the flag or gets the notification.
    std::lock_guard<std::mutex> locker(queueMutex);
    queueChanged.notify_one();
}

void JournalWorker::run()
{
    JournalDatabase database(filePath, tasksJsonPath, memoryOnly, clock);
    emit opened(database.open(true));
    for (;;) {
        Request request;
        {
            std::unique_lock<std::mutex> locker(queueMutex);
            queueChanged.wait(locker, [this] { return !queue.empty() || isCancelled(); });
            // The queue is checked before the cancel, so a cancel with work left still takes the
            // next request; only an empty queue ends the loop.
            if (queue.empty()) {
                return;
            }
            request = std::move(queue.front());
            queue.pop_front();
        }
        // Runs outside the lock, so a submit() from another thread does not wait on a slow query.
        request(database);
    }
}

} // namespace Models
