#include "Common/ITimer.h"
#include "Common/ScaledClock.h"
#include "Common/SystemClock.h"
#include "Common/Worker.h"
#include "Common/WorkerHandle.h"
#include "ManualClock.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>

// The clock's timers: the manual clock that every timed test relies on fires exactly what is due,
// in order, at the reading it was due at; the real clock's timer is a plain event-loop timer.
namespace {

// Waits on its own thread for one timer of the clock, made there as a worker makes its own, and
// tells on which thread it ran and the timer fired.
class TimerWorker : public Common::Worker
{
public:
    TimerWorker(Common::IClock &clock, int millis, std::atomic<QThread *> &ranOn,
        std::atomic<QThread *> &firedOn)
        : clock(clock)
        , millis(millis)
        , ranOn(ranOn)
        , firedOn(firedOn)
    { }

protected:
    void run() override
    {
        ranOn = QThread::currentThread();
        QEventLoop loop;
        Common::ITimer *timer = clock.createTimer(&loop);
        timer->setSingleShot(true);
        connect(timer, &Common::ITimer::timeout, &loop, [this, &loop] {
            firedOn = QThread::currentThread();
            loop.quit();
        });
        timer->start(millis);
        exec(loop);
    }

private:
    Common::IClock &clock;
    int millis = 0;
    std::atomic<QThread *> &ranOn;
    std::atomic<QThread *> &firedOn;
};

} // namespace

class TimersTest : public QObject
{
    Q_OBJECT

private slots:
    void manualTimersFireInDeadlineOrderAtTheirReading()
    {
        ManualClock clock;
        const qint64 origin = clock.monotonicMillis();
        QObject owner;
        Common::ITimer *tick = clock.createTimer(&owner);
        Common::ITimer *once = clock.createTimer(&owner);
        once->setSingleShot(true);

        QVector<QPair<char, qint64>> fired;
        connect(tick, &Common::ITimer::timeout, [&] {
            fired.append({ 't', clock.monotonicMillis() - origin });
        });
        connect(once, &Common::ITimer::timeout, [&] {
            fired.append({ 'o', clock.monotonicMillis() - origin });
        });
        tick->start(1000);
        once->start(1000); // same deadline, started later: fires second

        clock.advance(999);
        QVERIFY(fired.isEmpty());
        clock.advance(2001);
        const QVector<QPair<char, qint64>> expected { { 't', 1000 }, { 'o', 1000 }, { 't', 2000 },
            { 't', 3000 } };
        QCOMPARE(fired, expected);
        QCOMPARE(clock.monotonicMillis() - origin, 3000);
        QVERIFY(!once->isActive());
        QCOMPARE(clock.activeTimerCount(), 1);
    }

    void timerStoppedOrRestartedByAnotherTimerIsHonoured()
    {
        ManualClock clock;
        QObject owner;
        Common::ITimer *first = clock.createTimer(&owner);
        Common::ITimer *second = clock.createTimer(&owner);
        first->setSingleShot(true);
        QSignalSpy secondFired(second, &Common::ITimer::timeout);
        connect(first, &Common::ITimer::timeout, second, [second] { second->stop(); });
        first->start(500);
        second->start(800);
        clock.advance(10000);
        QCOMPARE(secondFired.count(), 0);

        // Restarting pushes the deadline out from the current reading.
        second->start(1000);
        clock.advance(600);
        second->start();
        clock.advance(600);
        QCOMPARE(secondFired.count(), 0);
        clock.advance(400);
        QCOMPARE(secondFired.count(), 1);
    }

    void advanceToNextTimerStopsAtTheDeadline()
    {
        ManualClock clock;
        const qint64 origin = clock.monotonicMillis();
        QObject owner;
        Common::ITimer *timer = clock.createTimer(&owner);
        QSignalSpy fired(timer, &Common::ITimer::timeout);
        QVERIFY(!clock.advanceToNextTimer(5000));
        QCOMPARE(clock.monotonicMillis() - origin, 5000);
        timer->start(700);
        QVERIFY(clock.advanceToNextTimer());
        QCOMPARE(fired.count(), 1);
        QCOMPARE(clock.monotonicMillis() - origin, 5700);
    }

    void deletedTimerIsForgotten()
    {
        ManualClock clock;
        auto owner = std::make_unique<QObject>();
        clock.createTimer(owner.get())->start(100);
        owner.reset();
        clock.advance(1000);
        QCOMPARE(clock.activeTimerCount(), 0);
    }

    // The end-to-end tests' fast clock: readings, wall clock and timers all move at its pace
    // from the moment it is made, while the timers still report the interval asked for.
    void scaledClockRunsItsReadingsAndTimersFaster()
    {
        ManualClock base;
        const QDateTime wallStart = base.now();
        base.advance(5000); // what passed before it was made is not scaled
        Common::ScaledClock clock(base, 60);
        const qint64 origin = clock.monotonicMillis();
        QCOMPARE(origin, base.monotonicMillis());

        QObject owner;
        Common::ITimer *minute = clock.createTimer(&owner);
        minute->setSingleShot(true);
        QSignalSpy fired(minute, &Common::ITimer::timeout);
        minute->start(60000);
        QCOMPARE(minute->interval(), 60000);
        base.advance(999);
        QCOMPARE(fired.count(), 0);
        base.advance(1);
        QCOMPARE(fired.count(), 1);
        QCOMPARE(clock.monotonicMillis() - origin, 60000);
        QCOMPARE(clock.now(), wallStart.addMSecs(5000 + 60000));

        // An interval that does not divide evenly never fires early.
        minute->start(90);
        base.advance(1);
        QCOMPARE(fired.count(), 1);
        base.advance(1);
        QCOMPARE(fired.count(), 2);
    }

    void timerMadeOnAWorkerThreadFiresThere_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<int>("speed");
        QTest::addRow("manual") << true << 1;
        QTest::addRow("scaled manual") << true << 6;
        QTest::addRow("system") << false << 1;
        QTest::addRow("scaled system") << false << 6;
    }

    // The test's thread moves the manual clock; the firing is delivered on the timer's thread.
    void timerMadeOnAWorkerThreadFiresThere()
    {
        QFETCH(bool, manual);
        QFETCH(int, speed);
        constexpr int millis = 60;
        ManualClock manualClock;
        Common::SystemClock systemClock;
        Common::IClock &base = manual ? static_cast<Common::IClock &>(manualClock) : systemClock;
        Common::ScaledClock scaledClock(base, speed);
        Common::IClock &clock = speed > 1 ? static_cast<Common::IClock &>(scaledClock) : base;
        std::atomic<QThread *> ranOn { nullptr };
        std::atomic<QThread *> firedOn { nullptr };

        Common::WorkerHandle worker = Common::WorkerThread::launch(
            std::make_unique<TimerWorker>(clock, millis, ranOn, firedOn), QStringLiteral("Timer"),
            QThread::InheritPriority);
        if (manual) {
            QTRY_COMPARE(manualClock.activeTimerCount(), 1);
            manualClock.advance(millis / speed);
        }
        // The worker ends once its timer has fired.
        QVERIFY(worker.join(5000));
        QVERIFY(!worker.isRunning());
        QVERIFY(firedOn.load() != nullptr);
        QCOMPARE(firedOn.load(), ranOn.load());
        QVERIFY(firedOn.load() != QThread::currentThread());
        QCOMPARE(manualClock.timerCount(), 0);
    }

    void systemTimerFires()
    {
        Common::SystemClock clock;
        QObject owner;
        Common::ITimer *timer = clock.createTimer(&owner);
        timer->setSingleShot(true);
        QSignalSpy fired(timer, &Common::ITimer::timeout);
        timer->start(10);
        QVERIFY(fired.wait(5000));
        QVERIFY(!timer->isActive());
    }
};

QTEST_GUILESS_MAIN(TimersTest)
#include "tst_Timers.moc"
