#include "FakeLogind.h"
#include "ManualClock.h"
#include "Models/SettingsModel.h"
#include "Models/TaskModel.h"
#include "Platform/LogindSleepWatcher.h"
#include "PrivateSessionBus.h"
#include "RecordingNotificationService.h"
#include "Services/SleepPauser.h"
#include "TestEnvironment.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
constexpr int minute = 60000;
} // namespace

// Sleep announced by a stand-in logind on a private system bus, through the watcher the
// program makes, to the countdown and the messages.
class TestSleepPauser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        bus = std::make_unique<PrivateSessionBus>();
        QVERIFY2(bus->isRunning(), qPrintable(bus->errorString()));
        // Before anything asks for the system bus: the watcher finds this one instead.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus->address().toUtf8());
        logind = std::make_unique<FakeLogind>(bus->connect(QStringLiteral("logind")));
        QVERIFY(logind->publish());
        watcher = std::make_unique<Platform::LogindSleepWatcher>();
        // The lock is asked for at once, so that the first sleep already waits for the pause.
        QTRY_VERIFY(watcher->holdsDelayLock());
        QCOMPARE(logind->heldLocks(), 1);
        QCOMPARE(logind->requests,
            QStringList { QStringLiteral("sleep|Tamarune|Pause the running timer|delay") });
    }

    void cleanupTestCase()
    {
        watcher.reset();
        logind.reset();
        bus.reset();
    }

    void sleepPausesTheRun_data()
    {
        QTest::addColumn<bool>("setting");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("onBreak");
        QTest::addColumn<bool>("pausedBefore");
        QTest::addColumn<bool>("pausedBySleep");

        QTest::addRow("a run, setting on") << true << true << false << false << true;
        QTest::addRow("a run, setting off") << false << true << false << false << false;
        QTest::addRow("no run") << true << false << false << false << false;
        QTest::addRow("a break goes on") << true << true << true << false << false;
        QTest::addRow("paused by the user") << true << true << false << true << false;
    }

    void sleepPausesTheRun()
    {
        QFETCH(bool, setting);
        QFETCH(bool, running);
        QFETCH(bool, onBreak);
        QFETCH(bool, pausedBefore);
        QFETCH(bool, pausedBySleep);

        TestEnvironment test;
        ManualClock clock;
        RecordingNotificationService notifications;
        Models::SettingsModel settings(test.environment(), clock);
        settings.load();
        settings.setPauseWhileAsleep(setting);
        Models::TaskModel model(test.environment(), clock);
        Services::SleepPauser pauser(*watcher, model, settings, notifications);
        QSignalSpy sleepSpy(watcher.get(), &Platform::ISleepWatcher::sleepingChanged);

        model.setTaskDescription(QStringLiteral("Write the report"));
        model.setMinutes(25);
        if (onBreak) {
            QVERIFY(model.startBreak(15));
        } else if (running) {
            QVERIFY(model.start());
        }
        clock.advance(10 * minute);
        if (pausedBefore) {
            model.pause();
        }

        QVERIFY(logind->prepareForSleep(true));
        QTRY_COMPARE(sleepSpy.size(), 1);
        QCOMPARE(model.getPaused(), pausedBySleep || pausedBefore);
        // The lock goes once the pause is made, and logind may put the computer to sleep.
        QCOMPARE(logind->heldLocks(), 0);
        QVERIFY(!watcher->holdsDelayLock());

        // An hour asleep; the boot-time clock counts it.
        clock.suspend(60 * minute);
        QVERIFY(logind->prepareForSleep(false));
        QTRY_COMPARE(sleepSpy.size(), 2);
        QTRY_VERIFY(watcher->holdsDelayLock());
        QCOMPARE(logind->heldLocks(), 1);

        // Woken, still paused, and told why; a pause of the user's own needs no word.
        QCOMPARE(model.getPaused(), pausedBySleep || pausedBefore);
        QCOMPARE(notifications.messages.size(), pausedBySleep ? 1 : 0);
        if (pausedBySleep) {
            QCOMPARE(notifications.messages.first().title,
                QStringLiteral("Paused while the computer slept"));
            QCOMPARE(notifications.messages.first().text, QStringLiteral("Write the report"));
            model.resume();
            clock.advance(minute);
            model.stop();
            QCOMPARE(model.getLastTask()->timeSpent, 11 * minute);
            QCOMPARE(model.getLastTask()->pausedMillis, qint64(60 * minute));
        }
        model.cancel();
    }

private:
    std::unique_ptr<PrivateSessionBus> bus;
    std::unique_ptr<FakeLogind> logind;
    std::unique_ptr<Platform::LogindSleepWatcher> watcher;
};

QTEST_GUILESS_MAIN(TestSleepPauser)
#include "tst_SleepPauser.moc"
