/*
 * Runs ItemProcessingWorker on its own thread through RecordingWorker, whose hooks record
 * processed values, reported result batches, empty-queue calls and the stop. An item with a
 * negative value blocks inside processWorkItem on a pair of semaphores, so a test can stop, cancel
 * or queue items while one is in progress and then let it go. The recorded lists sit behind a
 * mutex and the counters are atomic, because the hooks run on the worker thread while the test
 * thread polls them with QTRY checks.
 */
#include "Common/ItemProcessingWorker.h"
#include "MessageRecorder.h"

#include <QtTest>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

struct Item
{
    int value = 0;
};

// A counting semaphore of the standard library's parts, which ThreadSanitizer sees.
class Semaphore
{
public:
    void release()
    {
        std::lock_guard<std::mutex> locker(mutex);
        ++count;
        changed.notify_all();
    }
    void acquire()
    {
        std::unique_lock<std::mutex> locker(mutex);
        // The predicate covers spurious wake-ups and a release that came before this acquire,
        // which the count keeps.
        changed.wait(locker, [this] { return count > 0; });
        --count;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
};

// Records what the hooks see. An item whose value is negative holds the loop inside
// processWorkItem until the test releases it, so a test can act while an item is in progress.
class RecordingWorker : public Common::ItemProcessingWorker<Item, int>
{
public:
    // Stops first, then releases one held item so a processWorkItem blocked on the semaphore can
    // return; without that release, join would wait forever when a test ends mid-item.
    ~RecordingWorker() override
    {
        stopWorking(true);
        release.release();
        join();
    }

    void start(bool init = true)
    {
        initResult = init;
        // initResult is written before the thread is created, so the new thread sees it without a
        // lock.
        thread = std::thread([this] { doWork(); });
    }
    void join()
    {
        if (thread.joinable()) {
            thread.join();
        }
    }

    Semaphore entered;
    Semaphore release;

    QList<int> processed() const
    {
        std::lock_guard<std::mutex> locker(mutex);
        return processedValues;
    }
    QList<QList<QPair<int, quint32>>> batches() const
    {
        std::lock_guard<std::mutex> locker(mutex);
        return reported;
    }
    int emptyQueueCount() const { return queueEmpty.load(); }
    bool hasStopped() const { return stoppedFlag.load(); }

protected:
    bool initWorker() override { return initResult; }

    std::shared_ptr<int> processWorkItem(WorkItem &workItem) override
    {
        const int value = workItem.item->value;
        // Signals entered first so the test knows the item has been taken, then waits for the
        // test's release.
        if (value < 0) {
            entered.release();
            release.acquire();
        }
        {
            std::lock_guard<std::mutex> locker(mutex);
            processedValues.append(value);
        }
        // 13 is recorded before it throws, so the tests see it as processed although it yields no
        // result.
        if (value == 13) {
            throw std::runtime_error("unlucky");
        }
        // Even values have no result.
        return value % 2 != 0 ? std::make_shared<int>(value * 10) : nullptr;
    }

    void onQueueIsEmpty() override { ++queueEmpty; }
    void workerStopped() override { stoppedFlag = true; }

    void onResultsReady(Results &results) override
    {
        QList<QPair<int, quint32>> batch;
        for (const auto &result : results) {
            // Each result pairs the value with the id that submitItem returned, e.g. {10, 1} for
            // the first item.
            batch.append({ *result.first, result.second });
        }
        std::lock_guard<std::mutex> locker(mutex);
        reported.append(batch);
    }

private:
    mutable std::mutex mutex;
    QList<int> processedValues;
    QList<QList<QPair<int, quint32>>> reported;
    std::atomic_int queueEmpty { 0 };
    std::atomic_bool stoppedFlag { false };
    bool initResult = true;
    std::thread thread;
};

std::shared_ptr<Item> item(int value)
{
    return std::make_shared<Item>(Item { value });
}

} // namespace

class TestItemProcessingWorker : public QObject
{
    Q_OBJECT

private slots:
    void processesInOrderAndReportsResultsWhenTheQueueRunsEmpty()
    {
        MessageRecorder recorder;
        RecordingWorker worker;
        // Ids count from 1 in submission order; items queued before start wait for the thread.
        QCOMPARE(worker.submitItem(item(1)), 1u);
        QCOMPARE(worker.submitItem(item(2)), 2u);
        QCOMPARE(worker.submitItem(item(3)), 3u);
        worker.start();
        QTRY_COMPARE(worker.processed(), (QList<int> { 1, 2, 3 }));
        QTRY_COMPARE(worker.emptyQueueCount(), 1);
        // One batch once the queue ran empty; the even item has no result.
        const QList<QPair<int, quint32>> batch { { 10, 1u }, { 30, 3u } };
        // Item 2 is even and yields no result, so the one batch holds only {10, 1} and {30, 3}.
        QCOMPARE(worker.batches(), (QList<QList<QPair<int, quint32>>> { batch }));
        QTRY_VERIFY(worker.isIdle());

        // An item with no result: the queue runs empty again, nothing is reported.
        QCOMPARE(worker.submitItem(item(4)), 4u);
        QTRY_COMPARE(worker.emptyQueueCount(), 2);
        QCOMPARE(worker.batches().size(), 1);
        worker.stopWorking(false);
        worker.join();
        QVERIFY(worker.hasStopped());
        // The second empty queue had no result to report, and exactly one such debug line is
        // expected for it.
        QCOMPARE(recorder.count(QtDebugMsg, QStringLiteral("0 results to report")), 1);
    }

    void stop_data()
    {
        QTest::addColumn<bool>("immediately");
        QTest::addColumn<bool>("whileProcessing");
        QTest::addColumn<QList<int>>("processed");
        QTest::addColumn<bool>("cancelLogged");

        QTest::addRow("waiting, immediately") << true << false << QList<int> {} << false;
        QTest::addRow("waiting, after the queue") << false << false << QList<int> {} << false;
        // The queued items are dropped either way: the loop checks the stop before each item.
        QTest::addRow("processing, immediately") << true << true << QList<int> { -1 } << true;
        QTest::addRow("processing, after the queue") << false << true << QList<int> { -1 } << true;
    }

    void stop()
    {
        QFETCH(bool, immediately);
        QFETCH(bool, whileProcessing);
        QFETCH(QList<int>, processed);
        QFETCH(bool, cancelLogged);

        MessageRecorder recorder;
        RecordingWorker worker;
        worker.start();
        if (whileProcessing) {
            // Waiting on entered makes sure -1 is inside processWorkItem before 5 and 7 are queued
            // behind it.
            worker.submitItem(item(-1));
            worker.entered.acquire();
            worker.submitItem(item(5));
            worker.submitItem(item(7));
        } else {
            QTRY_VERIFY(worker.isIdle());
        }
        worker.stopWorking(immediately);
        // Once stopped, submitItem refuses new items and returns 0 instead of an id.
        QCOMPARE(worker.submitItem(item(9)), 0u);
        // Lets the held item finish; in the waiting rows nothing is held, and the extra count is
        // never taken.
        worker.release.release();
        worker.join();

        QVERIFY(worker.hasStopped());
        QCOMPARE(worker.processed(), processed);
        QCOMPARE(recorder.count(QtDebugMsg, QStringLiteral("Cancelled. Exiting...")),
            cancelLogged ? 1 : 0);
    }

    void cancelItemDropsOnlyThatQueuedItem()
    {
        RecordingWorker worker;
        worker.start();
        QCOMPARE(worker.submitItem(item(-1)), 1u);
        worker.entered.acquire();
        QCOMPARE(worker.submitItem(item(3)), 2u);
        QCOMPARE(worker.submitItem(item(5)), 3u);
        // 0 matches no id, while 2 drops item 3, which is still queued behind the held one.
        worker.cancelItem(0);
        worker.cancelItem(2);
        worker.release.release();
        QTRY_COMPARE(worker.processed(), (QList<int> { -1, 5 }));
        // After the first item too: the queue was empty when it was taken.
        QTRY_COMPARE(worker.emptyQueueCount(), 2);

        // Nothing queued: cancelling an unknown id still tells that the queue is empty.
        QTRY_VERIFY(worker.isIdle());
        worker.cancelItem(42);
        QCOMPARE(worker.emptyQueueCount(), 3);
    }

    void exceptionDropsTheItemAndTheLoopGoesOn()
    {
        MessageRecorder recorder;
        RecordingWorker worker;
        worker.submitItem(item(13));
        worker.submitItem(item(15));
        worker.start();
        QTRY_COMPARE(worker.processed(), (QList<int> { 13, 15 }));
        QTRY_COMPARE(worker.batches().size(), 1);
        // Item 13's exception costs only its own result: 15 has id 2 and yields 150.
        QCOMPARE(worker.batches().constFirst(), (QList<QPair<int, quint32>> { { 150, 2u } }));
        worker.stopWorking(true);
        worker.join();
        QCOMPARE(
            recorder.count(QtWarningMsg, QStringLiteral("Exception while processing item!")), 1);
    }

    void failedInitStopsTheWorker()
    {
        RecordingWorker worker;
        worker.submitItem(item(1));
        // With initWorker returning false, the thread ends without taking the queued item and the
        // worker counts as stopped.
        worker.start(false);
        worker.join();
        QVERIFY(worker.hasStopped());
        QVERIFY(worker.processed().isEmpty());
        QCOMPARE(worker.submitItem(item(2)), 0u);
    }
};

QTEST_GUILESS_MAIN(TestItemProcessingWorker)
#include "tst_ItemProcessingWorker.moc"
