#include "Common/DelayedActionEntity.h"

#include <QElapsedTimer>
#include <QTimerEvent>
#include <QtTest>

namespace {

// A minimal owner that records what the entity asks of it.
class Owner : public QObject, public Common::DelayedActionEntity
{
    Q_OBJECT
    Q_INTERFACES(Common::DelayedActionEntity)

public:
    Owner(int delayMs, int maxDelays)
        : Common::DelayedActionEntity(delayMs, maxDelays)
    { }

    int starts = 0;
    int actions = 0;
    int foreignEvents = 0;
    QList<Qt::TimerType> requestedTypes;

protected:
    void timerEvent(QTimerEvent *event) override { onQtTimer(event); }
    void doKillTimer(int timerId) override { killTimer(timerId); }
    int doStartTimer(int interval, Qt::TimerType timerType) override
    {
        ++starts;
        requestedTypes.append(timerType);
        // A very coarse timer rounds short test delays to whole seconds; keep the test quick.
        return startTimer(interval, Qt::PreciseTimer);
    }
    void doOnTimer() override { ++actions; }
    void doHandleTimerEvent(QTimerEvent *) override { ++foreignEvents; }
};

constexpr int delayMs = 100;

} // namespace

class TestDelayedActionEntity : public QObject
{
    Q_OBJECT

private slots:
    void burstOfChanges_data()
    {
        QTest::addColumn<int>("maxDelays");
        QTest::addColumn<int>("changes");

        QTest::addRow("one change") << 2 << 1;
        QTest::addRow("task list: three changes, two starts") << 2 << 3;
        QTest::addRow("settings: ten changes, five starts") << 5 << 10;
    }

    void burstOfChanges()
    {
        QFETCH(int, maxDelays);
        QFETCH(int, changes);

        Owner owner(delayMs, maxDelays);
        for (int i = maxDelays; i < changes; ++i) {
            QTest::ignoreMessage(QtInfoMsg, "Maximum backup delays occured, forcing backup");
        }
        for (int i = 0; i < changes; ++i) {
            owner.justChanged();
        }
        QCOMPARE(owner.starts, qMin(changes, maxDelays));
        QVERIFY(owner.requestedTypes.count(Qt::VeryCoarseTimer) == owner.starts);
        QCOMPARE(owner.actions, 0);
        QVERIFY(owner.hasPendingAction());

        QTRY_COMPARE(owner.actions, 1);
        QVERIFY(!owner.hasPendingAction());
        // The object timer repeats unless it is killed after the action.
        QTest::qWait(3 * delayMs);
        QCOMPARE(owner.actions, 1);

        // A new change starts a fresh cycle.
        owner.justChanged();
        QCOMPARE(owner.starts, qMin(changes, maxDelays) + 1);
        QTRY_COMPARE(owner.actions, 2);
    }

    void cappedChangesDoNotMoveTheAction()
    {
        Owner owner(delayMs, 2);
        QElapsedTimer elapsed;
        elapsed.start();
        owner.justChanged();
        owner.justChanged();
        // Changes keep coming: once the cap is reached they no longer postpone the action.
        QTest::ignoreMessage(QtInfoMsg, "Maximum backup delays occured, forcing backup");
        QTest::ignoreMessage(QtInfoMsg, "Maximum backup delays occured, forcing backup");
        QTest::qWait(delayMs / 2);
        owner.justChanged();
        QTest::qWait(delayMs / 4);
        owner.justChanged();
        QTRY_COMPARE(owner.actions, 1);
        QCOMPARE(owner.starts, 2);
    }

    void foreignTimerEventsReachTheOwner()
    {
        Owner owner(delayMs, 2);
        owner.justChanged();
        const int foreignTimer = owner.startTimer(10, Qt::PreciseTimer);
        QTRY_VERIFY(owner.foreignEvents > 0);
        owner.killTimer(foreignTimer);
        QCOMPARE(owner.actions, 0);
        QVERIFY(owner.hasPendingAction());
        QTRY_COMPARE(owner.actions, 1);
    }

    void flushCarriesOutThePendingActionOnce()
    {
        Owner owner(delayMs, 2);
        owner.flushPendingAction();
        QCOMPARE(owner.actions, 0);

        owner.justChanged();
        owner.flushPendingAction();
        QCOMPARE(owner.actions, 1);
        QVERIFY(!owner.hasPendingAction());
        QTest::qWait(2 * delayMs);
        QCOMPARE(owner.actions, 1);
    }

    void nullEventIsIgnored()
    {
        Owner owner(delayMs, 2);
        owner.justChanged();
        owner.onQtTimer(nullptr);
        QCOMPARE(owner.actions, 0);
        QCOMPARE(owner.foreignEvents, 0);
    }

    void ownerIsFoundByInterfaceName()
    {
        Owner owner(delayMs, 2);
        QObject *object = &owner;
        QCOMPARE(qobject_cast<Common::DelayedActionEntity *>(object),
            static_cast<Common::DelayedActionEntity *>(&owner));
        QVERIFY(object->qt_metacast("Common::DelayedActionEntity") != nullptr);
    }
};

QTEST_GUILESS_MAIN(TestDelayedActionEntity)
#include "tst_DelayedActionEntity.moc"
