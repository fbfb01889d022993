#include "ManualClock.h"
#include "Models/SettingsModel.h"
#include "Models/TaskModel.h"
#include "Platform/LogindSleepWatcher.h"
#include "PrivateSessionBus.h"
#include "RecordingNotificationService.h"
#include "Services/SleepPauser.h"
#include "TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QSignalSpy>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace {
const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
constexpr int minute = 60000;

// logind as far as a sleeping computer goes: it hands out delay locks and announces sleep and
// wake. Each lock is the write end of a pipe whose read end it keeps, so it sees the lock
// released when every copy of that end is closed.
class FakeLogind : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    explicit FakeLogind(QDBusConnection connection)
        : connection(std::move(connection))
    { }

    ~FakeLogind() override
    {
        for (const int fd : qAsConst(lockReadEnds)) {
            ::close(fd);
        }
    }

    bool publish()
    {
        return connection.registerObject(logindPath, this, QDBusConnection::ExportAllSlots)
            && connection.registerService(logindService);
    }

    void prepareForSleep(bool sleeping)
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            logindPath, managerInterface, QStringLiteral("PrepareForSleep"));
        signal << sleeping;
        QVERIFY(connection.send(signal));
    }

    // Delay locks still held by someone.
    int heldLocks() const
    {
        int held = 0;
        for (const int fd : qAsConst(lockReadEnds)) {
            char byte = 0;
            // Nothing is ever written: EAGAIN while a write end is open, 0 (end of file) after.
            if (::read(fd, &byte, 1) < 0) {
                ++held;
            }
        }
        return held;
    }

    QStringList requests;

public slots:
    QDBusUnixFileDescriptor Inhibit(
        const QString &what, const QString &who, const QString &why, const QString &mode)
    {
        requests.append(QStringList { what, who, why, mode }.join(QLatin1Char('|')));
        int ends[2] = { -1, -1 };
        if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
            return QDBusUnixFileDescriptor();
        }
        lockReadEnds.append(ends[0]);
        QDBusUnixFileDescriptor lock(ends[1]);
        ::close(ends[1]);
        return lock;
    }

private:
    QDBusConnection connection;
    QVector<int> lockReadEnds;
};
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
        QTRY_COMPARE(logind->heldLocks(), 1);
        QVERIFY(watcher->holdsDelayLock());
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

        logind->prepareForSleep(true);
        QTRY_COMPARE(sleepSpy.size(), 1);
        QCOMPARE(model.getPaused(), pausedBySleep || pausedBefore);
        // The lock goes once the pause is made, and logind may put the computer to sleep.
        QCOMPARE(logind->heldLocks(), 0);
        QVERIFY(!watcher->holdsDelayLock());

        // An hour asleep; the boot-time clock counts it.
        clock.suspend(60 * minute);
        logind->prepareForSleep(false);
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
