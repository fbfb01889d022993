#pragma once

#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Common {

// A queue that producers on any thread fill and one worker thread empties, item by item, handing
// each to the hooks of the concrete worker. The concrete worker derives from Common::Worker first
// and from this second, calls doWork() from its run(), and stops the loop from its cancel.
// The standard library's mutexes rather than Qt's: ThreadSanitizer sees their locking, while
// Qt's own build is not instrumented.
template<typename T, typename R>
class ItemProcessingWorker
{
public:
    enum WorkItemFlag : quint32
    {
        ReportResultsFlag = 1,
        StopMarkerFlag = 2,
    };

    struct WorkItem
    {
        std::shared_ptr<T> item;
        quint32 flags = 0;
        quint32 id = 0;

        bool isStopMarker() const { return !item && (flags & StopMarkerFlag) != 0; }
    };

    using Result = std::pair<std::shared_ptr<R>, quint32>;
    using Results = std::vector<Result>;

    ItemProcessingWorker() = default;
    virtual ~ItemProcessingWorker() = default;
    ItemProcessingWorker(const ItemProcessingWorker &) = delete;
    ItemProcessingWorker &operator=(const ItemProcessingWorker &) = delete;

    // Any thread. Returns the item's id, counting from 1, or 0 once the worker is stopping.
    quint32 submitItem(const std::shared_ptr<T> &item)
    {
        if (cancelFlag.load()) {
            return 0;
        }
        std::lock_guard<std::mutex> locker(queueMutex);
        const quint32 id = nextId++;
        const bool wasEmpty = queue.empty();
        queue.push_back(WorkItem { item, 0, id });
        if (wasEmpty) {
            newItems.notify_one();
        }
        return id;
    }

    // Any thread. Drops the queued items with this id; the one being processed goes on.
    virtual void cancelItem(quint32 id)
    {
        if (id == 0) {
            return;
        }
        std::size_t size = 0;
        {
            std::lock_guard<std::mutex> locker(queueMutex);
            queue.erase(std::remove_if(queue.begin(), queue.end(),
                            [id](const WorkItem &workItem) { return workItem.id == id; }),
                queue.end());
            size = queue.size();
        }
        if (size == 0) {
            onQueueIsEmpty();
        }
    }

    // Any thread. Ends the loop after the item in progress; with immediately, the queued items are
    // released unprocessed at once.
    void stopWorking(bool immediately)
    {
        // The flag is set under the lock, and the loop takes the lock once more on its way out:
        // so the worker cannot end, and be deleted, while this call is still inside it.
        std::lock_guard<std::mutex> locker(queueMutex);
        cancelFlag.store(true);
        if (immediately) {
            queue.clear();
        }
        queue.push_back(WorkItem { nullptr, StopMarkerFlag, 0 });
        newItems.notify_one();
    }

    bool isStopping() const { return cancelFlag.load(); }

    bool isIdle() const
    {
        std::lock_guard<std::mutex> locker(idleMutex);
        return idle;
    }

protected:
    virtual bool initWorker() { return true; }

    virtual std::shared_ptr<R> processWorkItem(WorkItem &workItem)
    {
        processItem(workItem.item);
        return nullptr;
    }

    virtual void processItem(std::shared_ptr<T> &) { }
    virtual void onQueueIsEmpty() { }
    // The last hook that runs on the worker thread.
    virtual void workerStopped() { }
    virtual void onResultsReady(Results &) { }

    // On the worker thread: runs the worker to its end.
    void doWork()
    {
        if (initWorker()) {
            runWorkerLoop();
        } else {
            cancelFlag.store(true);
        }
        {
            std::lock_guard<std::mutex> waitForStopWorking(queueMutex);
        }
        workerStopped();
    }

private:
    void runWorkerLoop()
    {
        setIdle(true);
        while (!cancelFlag.load()) {
            WorkItem workItem;
            std::size_t pending = 0;
            {
                std::unique_lock<std::mutex> locker(queueMutex);
                newItems.wait(locker, [this] { return !queue.empty(); });
                workItem = std::move(queue.front());
                queue.pop_front();
                pending = queue.size();
            }
            qDebug() << "Pending" << pending << "tasks";
            if (workItem.isStopMarker()) {
                return;
            }

            setIdle(false);
            try {
                std::shared_ptr<R> result = processWorkItem(workItem);
                if (result) {
                    std::lock_guard<std::mutex> locker(queueMutex);
                    results.emplace_back(std::move(result), workItem.id);
                }
            } catch (...) {
                qWarning() << "Exception while processing item!";
            }
            setIdle(true);

            if (pending == 0) {
                onQueueIsEmpty();
            }
            if (pending == 0 || (workItem.flags & ReportResultsFlag) != 0) {
                reportResults();
            }
        }
        qDebug() << "Cancelled. Exiting...";
    }

    void reportResults()
    {
        Results batch;
        {
            std::lock_guard<std::mutex> locker(queueMutex);
            batch.swap(results);
        }
        qDebug() << batch.size() << "results to report";
        if (!batch.empty()) {
            onResultsReady(batch);
        }
    }

    void setIdle(bool value)
    {
        std::lock_guard<std::mutex> locker(idleMutex);
        idle = value;
        if (value) {
            idleChanged.notify_all();
        }
    }

    mutable std::mutex idleMutex;
    std::condition_variable idleChanged;
    bool idle = false;
    std::condition_variable newItems;
    std::mutex queueMutex;
    std::deque<WorkItem> queue;
    Results results;
    quint32 nextId = 1;
    std::atomic_bool cancelFlag { false };
};

} // namespace Common
