/*
 * Drives a DelayedActionEntity owner with a manually advanced clock to check when its postponed
 * action runs. Owner records the clock reading at each run of doOnTimer, so each test moves time
 * and compares those readings with expected offsets. The rows fix how many changes may move the
 * deadline before later ones only log that the action is forced.
 */
#include "Common/DelayedActionEntity.h"
#include "ManualClock.h"

#include <QtTest>

namespace {

// A minimal owner that counts its actions and notes the clock reading of each.
class Owner : public QObject, public Common::DelayedActionEntity
{
    Q_OBJECT
    Q_INTERFACES(Common::DelayedActionEntity)

public:
    Owner(ManualClock &clock, int maxDelays)
        : Common::DelayedActionEntity(clock.createTimer(this), delayMs, maxDelays)
        , clock(clock)
    { }

    static constexpr int delayMs = 1000;
    ManualClock &clock;
    QList<qint64> actionTimes;

protected:
    void doOnTimer() override { actionTimes.append(clock.monotonicMillis()); }
};

} // namespace

class TestDelayedActionEntity : public QObject
{
    Q_OBJECT

private slots:
    // Changes at the given offsets (ms): the action runs once, at the expected offset, and a
    // change after it starts a fresh cycle.
    void burstOfChanges_data()
    {
        QTest::addColumn<int>("maxDelays");
        QTest::addColumn<QList<int>>("changes");
        QTest::addColumn<int>("forced");
        QTest::addColumn<int>("actionAt");

        QTest::addRow("one change") << 2 << QList<int> { 0 } << 0 << 1000;
        // The rows expect the first maxDelays changes each to set the deadline one delay ahead,
        // and every later change to log the forcing message once without moving it: here 0 and 500
        // count and 900 is forced, so the action runs at 500 + 1000 = 1500.
        QTest::addRow("task list: 0, 500, 900 ms") << 2 << QList<int> { 0, 500, 900 } << 1 << 1500;
        // Changes 0 to 400 are the five that count and 500 to 900 are the five forced ones, so the
        // action lands at 400 + 1000 = 1400.
        QTest::addRow("settings: ten changes 100 ms apart")
            << 5 << QList<int> { 0, 100, 200, 300, 400, 500, 600, 700, 800, 900 } << 5 << 1400;
        QTest::addRow("changes just inside the delay")
            << 5 << QList<int> { 0, 999, 1998 } << 0 << 2998;
    }

    void burstOfChanges()
    {
        QFETCH(int, maxDelays);
        QFETCH(QList<int>, changes);
        QFETCH(int, forced);
        QFETCH(int, actionAt);

        ManualClock clock;
        Owner owner(clock, maxDelays);
        const qint64 start = clock.monotonicMillis();
        // Each ignoreMessage expects one occurrence, and QtTest fails the test when an expected
        // message never arrives.
        for (int i = 0; i < forced; ++i) {
            QTest::ignoreMessage(QtInfoMsg, "Maximum backup delays occured, forcing backup");
        }
        for (int offset : changes) {
            clock.advance(start + offset - clock.monotonicMillis());
            QVERIFY(owner.actionTimes.isEmpty());
            owner.justChanged();
            QVERIFY(owner.hasPendingAction());
        }

        // Stops 1 ms short of the due time so the check below shows nothing ran early; the next
        // timer then fires at exactly start + actionAt.
        clock.advance(start + actionAt - 1 - clock.monotonicMillis());
        QVERIFY(owner.actionTimes.isEmpty());
        QVERIFY(clock.advanceToNextTimer());
        QCOMPARE(owner.actionTimes, QList<qint64> { start + actionAt });
        QVERIFY(!owner.hasPendingAction());
        // Nothing repeats once the action ran.
        QVERIFY(!clock.advanceToNextTimer());
        QCOMPARE(owner.actionTimes.size(), 1);

        // A new change starts a fresh cycle with the full count of postponements.
        const qint64 next = clock.monotonicMillis();
        owner.justChanged();
        // Both changes count again in the new cycle, so the second one moves the deadline and the
        // action runs at next + 1500.
        clock.advance(500);
        owner.justChanged();
        clock.advance(Owner::delayMs);
        QCOMPARE(owner.actionTimes.size(), 2);
        QCOMPARE(owner.actionTimes.last(), next + 500 + Owner::delayMs);
    }

    void flushCarriesOutThePendingActionOnce()
    {
        ManualClock clock;
        Owner owner(clock, 2);
        owner.flushPendingAction();
        QVERIFY(owner.actionTimes.isEmpty());

        owner.justChanged();
        clock.advance(300);
        owner.flushPendingAction();
        QCOMPARE(owner.actionTimes.size(), 1);
        QVERIFY(!owner.hasPendingAction());
        // The flush also stops the timer, so advancing far past the delay brings no second run.
        QCOMPARE(clock.activeTimerCount(), 0);
        clock.advance(10 * Owner::delayMs);
        QCOMPARE(owner.actionTimes.size(), 1);
    }

    void ownerIsFoundByInterfaceName()
    {
        ManualClock clock;
        Owner owner(clock, 2);
        QObject *object = &owner;
        // Q_INTERFACES lets qobject_cast reach the interface base through a plain QObject pointer.
        QCOMPARE(qobject_cast<Common::DelayedActionEntity *>(object),
            static_cast<Common::DelayedActionEntity *>(&owner));
        QVERIFY(object->qt_metacast("Common::DelayedActionEntity") != nullptr);
    }
};

QTEST_GUILESS_MAIN(TestDelayedActionEntity)
#include "tst_DelayedActionEntity.moc"
