/*
 * Checks that SaveStatus keeps one failure per path with its latest reason and clears it when that
 * path, or a file inside that folder, saves. It also checks that saveFailed is emitted only when a
 * path starts failing. A second test reports from another thread and waits for the signal on the
 * test's own thread.
 */
#include "Common/SaveStatus.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

using Common::SaveStatus;

class TestSaveStatus : public QObject
{
    Q_OBJECT

private slots:
    // A failure lasts until that file is saved, or a file inside that folder is; it is announced
    // once however often the retries fail.
    void failuresLastUntilASaveSucceeds()
    {
        SaveStatus status;
        QSignalSpy failed(&status, &SaveStatus::saveFailed);
        QSignalSpy changed(&status, &SaveStatus::changed);

        // Saving a path that has no recorded failure is a no-op: it emits no changed signal.
        status.reportSaved(QStringLiteral("/data/tasks.json"));
        QVERIFY(!status.isFailing());
        QCOMPARE(changed.count(), 0);

        status.reportFailed(QStringLiteral("/data/logs"), QStringLiteral("Not a directory"));
        status.reportFailed(
            QStringLiteral("/data/tasks.json"), QStringLiteral("Disk quota exceeded"));
        status.reportFailed(
            QStringLiteral("/data/tasks.json"), QStringLiteral("Disk quota exceeded"));
        // Three reports give two of each signal, because the repeated identical report for
        // tasks.json emits neither saveFailed nor changed.
        QCOMPARE(failed.count(), 2);
        QCOMPARE(changed.count(), 2);
        // The message has one line per failing path: the file name, then its folder, then the
        // reason. Here the logs line comes before the tasks.json line.
        QCOMPARE(status.getMessage(),
            QStringLiteral("logs could not be saved in /data: Not a directory\n"
                           "tasks.json could not be saved in /data: Disk quota exceeded"));

        // Another reason shows, but is no new failure.
        status.reportFailed(
            QStringLiteral("/data/tasks.json"), QStringLiteral("No space left on device"));
        QCOMPARE(failed.count(), 2);
        QVERIFY(status.getMessage().endsWith(QStringLiteral("No space left on device")));

        status.reportSaved(QStringLiteral("/data/tasks.json"));
        QVERIFY(status.isFailing());
        // "/data/logsx" starts with the text "/data/logs" but is not inside that folder, so the
        // folder's failure stays.
        status.reportSaved(QStringLiteral("/data/logsx/a.log"));
        QVERIFY(status.isFailing());
        status.reportSaved(QStringLiteral("/data/logs/a.log"));
        QVERIFY(!status.isFailing());
        QCOMPARE(status.getMessage(), QString());

        status.reportFailed(
            QStringLiteral("/data/tasks.json"), QStringLiteral("Read-only file system"));
        // Once a path has been cleared, its next failure counts as new and is announced again.
        QCOMPARE(failed.count(), 3);
    }

    void reportsFromAnotherThreadArriveOnTheStatusThread()
    {
        SaveStatus status;
        QSignalSpy failed(&status, &SaveStatus::saveFailed);
        // The lambda captures status by reference, which holds because the thread is joined below
        // before the test returns.
        std::unique_ptr<QThread> thread(QThread::create([&status] {
            status.reportFailed(
                QStringLiteral("/data/logs/a.log"), QStringLiteral("Input/output error"));
        }));
        thread->start();
        QVERIFY(thread->wait(10000));
        // The thread has already finished, so this wait succeeds only on an emission made later,
        // while this thread's event loop runs. That means the report must be handed over to the
        // status object's thread.
        QVERIFY(failed.wait(10000));
        QVERIFY(status.isFailing());
    }
};

QTEST_GUILESS_MAIN(TestSaveStatus)
#include "tst_SaveStatus.moc"
