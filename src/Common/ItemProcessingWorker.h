#pragma once

#include <QMutex>
#include <QWaitCondition>
#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace Common {

// A queue that producers on any thread fill and one worker thread empties, item by item, handing
// each to the hooks of the concrete worker. The concrete worker derives from QObject first and
// from this second, and calls doWork() from the slot that its thread's start runs.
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
        QMutexLocker locker(&queueMutex);
        const quint32 id = nextId++;
        const bool wasEmpty = queue.empty();
        queue.push_back(WorkItem { item, 0, id });
        if (wasEmpty) {
            newItems.wakeOne();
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
            QMutexLocker locker(&queueMutex);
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
        cancelFlag.store(true);
        QMutexLocker locker(&queueMutex);
        if (immediately) {
            queue.clear();
        }
        queue.push_back(WorkItem { nullptr, StopMarkerFlag, 0 });
        newItems.wakeOne();
    }

    bool isCancelled() const { return cancelFlag.load(); }

    bool isIdle() const
    {
        QMutexLocker locker(&idleMutex);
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
                QMutexLocker locker(&queueMutex);
                while (queue.empty()) {
                    if (!newItems.wait(&queueMutex)) {
                        qWarning() << "Waiting failed for new items";
                    }
                }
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
                    QMutexLocker locker(&queueMutex);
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
            QMutexLocker locker(&queueMutex);
            qDebug() << results.size() << "results to report";
            if (results.empty()) {
                return;
            }
            batch.swap(results);
        }
        onResultsReady(batch);
    }

    void setIdle(bool value)
    {
        QMutexLocker locker(&idleMutex);
        idle = value;
        if (value) {
            idleChanged.wakeAll();
        }
    }

    mutable QMutex idleMutex;
    QWaitCondition idleChanged;
    bool idle = false;
    QWaitCondition newItems;
    QMutex queueMutex;
    std::deque<WorkItem> queue;
    Results results;
    quint32 nextId = 1;
    std::atomic_bool cancelFlag { false };
};

} // namespace Common
