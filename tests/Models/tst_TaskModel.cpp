#include "ManualClock.h"
#include "MessageRecorder.h"
#include "Models/SettingsModel.h"
#include "Models/TaskModel.h"
#include "RecordingNotificationService.h"
#include "TestEnvironment.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

using Models::TaskModel;

namespace {

// The model, its collaborators, and a log of its signals in the order they came.
struct Fixture
{
    Fixture()
    {
        settings.load();
        const auto log = [this](const char *name) {
            return [this, name] {
                emitted.append(QLatin1String(name));
            };
        };
        QObject::connect(&model, &TaskModel::progressChanged, log("progress"));
        QObject::connect(&model, &TaskModel::timeLeftChanged, log("timeLeft"));
        QObject::connect(&model, &TaskModel::inProgressChanged, log("inProgress"));
        QObject::connect(&model, &TaskModel::taskStarted, log("started"));
        QObject::connect(&model, &TaskModel::taskFinished, log("finished"));
        QObject::connect(&model, &TaskModel::taskCancelled, log("cancelled"));
        QObject::connect(&model, &TaskModel::taskDescriptionChanged, log("description"));
        QObject::connect(&model, &TaskModel::taskReset, log("reset"));
    }

    bool startRun(
        int h, int m, int s, const QString &description = QStringLiteral("Write the report"))
    {
        model.setTaskDescription(description);
        model.setHours(h);
        model.setMinutes(m);
        model.setSeconds(s);
        emitted.clear();
        notifications.clear();
        return model.start();
    }

    // Moves time on and delivers the tick that the tick timer would deliver then.
    void tickAfter(int millis)
    {
        clock.advance(millis);
        QMetaObject::invokeMethod(&model, "onTimer", Qt::DirectConnection);
    }

    QStringList titles() const
    {
        QStringList result;
        for (const auto &message : notifications.messages) {
            result.append(message.title);
        }
        return result;
    }

    TestEnvironment test;
    ManualClock clock;
    RecordingNotificationService notifications;
    Models::SettingsModel settings { test.environment(), clock };
    TaskModel model { test.environment(), notifications, settings, clock, nullptr };
    QStringList emitted;
};

} // namespace

class TestTaskModel : public QObject
{
    Q_OBJECT

private slots:
    void oneSecondRun()
    {
        Fixture f;
        QVERIFY(f.startRun(0, 0, 1));
        QCOMPARE(f.model.getTimeLeft(), QStringLiteral("00:01"));
        QCOMPARE(f.model.getProgress(), 100.0);
        QVERIFY(f.model.getAlmostFinished());
        QVERIFY(f.model.getInProgress());
        QCOMPARE(f.emitted, (QStringList { "progress", "timeLeft", "inProgress", "started" }));
        QCOMPARE(f.notifications.events(), QStringList { "startInterval(true)" });

        // The extra update half a second after the start.
        f.clock.advance(500);
        QTRY_COMPARE(f.model.getTimeLeft(), QStringLiteral("00:00"));
        QCOMPARE(f.model.getProgress(), 50.0);
        QVERIFY(f.model.getInProgress());

        f.emitted.clear();
        f.tickAfter(500);
        QVERIFY(!f.model.getInProgress());
        QVERIFY(!f.model.getAlmostFinished());
        QCOMPARE(f.model.getProgress(), 0.0);
        QCOMPARE(f.emitted,
            (QStringList { "progress", "timeLeft", "inProgress", "finished", "description" }));
        QCOMPARE(f.notifications.events(),
            (QStringList {
                "startInterval(true)", "sendNotification", "endInterval", "flashWindow" }));
        QCOMPARE(f.notifications.messages.last().title, QStringLiteral("Time is up!"));
        QCOMPARE(f.notifications.messages.last().text, QStringLiteral("Write the report"));
        QCOMPARE(f.model.getTaskDescription(), QString());

        const Models::TaskItemPtr record = f.model.getLastTask();
        QVERIFY(record);
        QCOMPARE(record->timeSpent, 1000);
        QCOMPARE(record->description, QStringLiteral("Write the report"));
        QCOMPARE(record->startTime, QDateTime(QDate(2026, 12, 12), QTime(9, 30), Qt::LocalTime));
        QCOMPARE(int(record->category), int(QMLExtensions::UICategoryID::Today));
        QCOMPARE(record->id, -1);
    }

    void timeLeftText_data()
    {
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<QString>("timeLeft");

        QTest::addRow("one hour at the start") << 1 << 0 << 0 << 0 << "01:00:00";
        QTest::addRow("one hour, half a second in") << 1 << 0 << 0 << 500 << "59:59";
        QTest::addRow("1999 ms left shows 00:01") << 0 << 0 << 3 << 1001 << "00:01";
        QTest::addRow("ten hours") << 10 << 30 << 0 << 0 << "10:30:00";
    }

    void timeLeftText()
    {
        QFETCH(int, hours);
        QFETCH(int, minutes);
        QFETCH(int, seconds);
        QFETCH(int, elapsed);
        QFETCH(QString, timeLeft);

        Fixture f;
        QVERIFY(f.startRun(hours, minutes, seconds));
        if (elapsed > 0) {
            f.tickAfter(elapsed);
        }
        QCOMPARE(f.model.getTimeLeft(), timeLeft);
    }

    void lastDurationIsRestored_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("seconds");

        QTest::addRow("none yet") << QByteArray() << 0 << 25 << 0;
        QTest::addRow("30 s gets 25 minutes added")
            << QByteArray(R"({"intervalMillis":30000})") << 0 << 25 << 30;
        QTest::addRow("90 s") << QByteArray(R"({"intervalMillis":90000})") << 0 << 1 << 30;
        QTest::addRow("two hours") << QByteArray(R"({"intervalMillis":7200000})") << 2 << 0 << 0;
        QTest::addRow("not a whole number")
            << QByteArray(R"({"intervalMillis":12.5})") << 0 << 25 << 0;
        QTest::addRow("not a number")
            << QByteArray(R"({"intervalMillis":"90000"})") << 0 << 25 << 0;
    }

    void lastDurationIsRestored()
    {
        QFETCH(QByteArray, state);
        QFETCH(int, hours);
        QFETCH(int, minutes);
        QFETCH(int, seconds);

        Fixture f;
        if (!state.isEmpty()) {
            QVERIFY(f.test.writeFile(QStringLiteral("states/taskmodel.json"), state));
        }
        f.model.initialize();
        QCOMPARE(f.model.getHours(), hours);
        QCOMPARE(f.model.getMinutes(), minutes);
        QCOMPARE(f.model.getSeconds(), seconds);
    }

    void startStoresTheDuration()
    {
        Fixture f;
        f.model.initialize();
        QVERIFY(f.startRun(0, 1, 30));
        const QJsonObject state
            = QJsonDocument::fromJson(f.test.readFile(QStringLiteral("states/taskmodel.json")))
                  .object();
        QCOMPARE(state.value("intervalMillis"), QJsonValue(90000));

        TaskModel next(f.test.environment(), f.notifications, f.settings, f.clock, nullptr);
        next.initialize();
        QCOMPARE(next.getMinutes(), 1);
        QCOMPARE(next.getSeconds(), 30);
    }

    void emptyIntervalIsRefused()
    {
        Fixture f;
        QTest::ignoreMessage(QtWarningMsg, "Time interval is empty");
        QVERIFY(!f.startRun(0, 0, 0));
        QVERIFY(!f.model.getInProgress());
        QVERIFY(f.emitted.isEmpty());
        QVERIFY(f.notifications.calls.isEmpty());
    }

    void stopLeavesTheTimeSpentSoFar()
    {
        Fixture f;
        QVERIFY(f.startRun(0, 25, 0));
        f.tickAfter(10000);
        f.clock.advance(250);
        f.emitted.clear();
        f.model.stop();

        QCOMPARE(f.emitted,
            (QStringList { "progress", "timeLeft", "inProgress", "finished", "description" }));
        QCOMPARE(f.notifications.events(), (QStringList { "startInterval(true)", "endInterval" }));
        QCOMPARE(f.model.getLastTask()->timeSpent, 10250);
        QCOMPARE(f.model.getTaskDescription(), QString());
    }

    void cancelLeavesTheWholeInterval()
    {
        Fixture f;
        QVERIFY(f.startRun(0, 25, 0));
        f.tickAfter(10000);
        f.emitted.clear();
        f.model.cancel();

        QCOMPARE(f.emitted, (QStringList { "progress", "timeLeft", "inProgress", "cancelled" }));
        QCOMPARE(f.notifications.events(),
            (QStringList { "startInterval(true)", "endInterval", "reset" }));
        QCOMPARE(f.model.getLastTask()->timeSpent, 25 * 60000);
        QCOMPARE(f.model.getTaskDescription(), QStringLiteral("Write the report"));

        f.emitted.clear();
        f.model.reset();
        QCOMPARE(f.emitted, (QStringList { "description", "reset" }));
        QCOMPARE(f.model.getTaskDescription(), QString());
    }

    void emptyDescriptionNamesTheStart()
    {
        Fixture f;
        QVERIFY(f.startRun(0, 0, 1, QStringLiteral("   ")));
        f.tickAfter(1000);
        const QString description = f.model.getLastTask()->description;
        QVERIFY2(description.startsWith(QStringLiteral("Task started at "))
                && description.contains(QStringLiteral("9:30")),
            qPrintable(description));
        QCOMPARE(f.notifications.messages.last().text, description);
    }

    void wallClockJumpsDoNotChangeTheCountdown()
    {
        Fixture f;
        QVERIFY(f.startRun(0, 2, 0));
        const QDateTime started = f.clock.now();
        f.tickAfter(30000);
        // Daylight saving ends, or the user sets the clock back: the wall clock jumps, the run does
        // not.
        f.clock.setWallClock(f.clock.now().addSecs(-3600));
        f.tickAfter(60000);
        QCOMPARE(f.model.getTimeLeft(), QStringLiteral("00:30"));
        f.clock.setWallClock(f.clock.now().addSecs(7200));
        f.tickAfter(29000);
        QVERIFY(f.model.getInProgress());
        f.tickAfter(1000);
        QVERIFY(!f.model.getInProgress());
        QCOMPARE(f.model.getLastTask()->timeSpent, 120000);
        QCOMPARE(f.model.getLastTask()->startTime, started);
    }

    void progressMessages_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<int>("silenced");

        QTest::addRow("10 minutes")
            << 10 << QStringList { "02:30 have passed", "05:00 have passed", "07:30 have passed" }
            << 0;
        QTest::addRow("25 minutes")
            << 25 << QStringList { "06:15 have passed", "12:30 have passed", "18:45 have passed" }
            << 0;
        QTest::addRow("3 minutes")
            << 3 << QStringList { "01:30 have passed", "02:15 have passed" } << 1;
        QTest::addRow("1 minute") << 1 << QStringList { "00:30 have passed" } << 2;
    }

    void progressMessages()
    {
        QFETCH(int, minutes);
        QFETCH(QStringList, titles);
        QFETCH(int, silenced);

        Fixture f;
        MessageRecorder recorder;
        QVERIFY(f.startRun(0, minutes, 0));
        for (int second = 1; second < minutes * 60; ++second) {
            f.tickAfter(1000);
        }
        QCOMPARE(f.titles(), titles);
        for (const auto &message : f.notifications.messages) {
            QCOMPARE(message.text, QStringLiteral("Write the report"));
        }
        QCOMPARE(recorder.count(QtInfoMsg, QStringLiteral("Silencing notification on")), silenced);
    }

    void lateTicksShowTheirOwnElapsedTime()
    {
        Fixture f;
        QVERIFY(f.startRun(0, 10, 0));
        f.tickAfter(149000);
        f.tickAfter(2300);
        QCOMPARE(f.titles(), QStringList { "02:31 have passed" });
    }

    void progressMessagesSwitchedOffAndOnMidRun()
    {
        Fixture f;
        QVERIFY(f.startRun(0, 10, 0));
        f.tickAfter(120000);
        f.settings.setShowProgressNotifications(false);
        for (int second = 121; second <= 331; ++second) {
            f.tickAfter(1000);
        }
        QVERIFY(f.titles().isEmpty());

        // The messages that fell due meanwhile come one per tick, each with its own time.
        f.settings.setShowProgressNotifications(true);
        f.tickAfter(1000);
        f.tickAfter(1000);
        f.tickAfter(1000);
        QCOMPARE(f.titles(), (QStringList { "05:32 have passed", "05:33 have passed" }));
    }

    void pendingReminder_data()
    {
        QTest::addColumn<int>("reminderIndex");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("shown");

        QTest::addRow("three pending, every 30 minutes") << 2 << 3 << true;
        QTest::addRow("none pending") << 2 << 0 << false;
        QTest::addRow("reminder off") << 0 << 3 << false;
        QTest::addRow("none pending, reminder off") << 0 << 0 << false;
    }

    void pendingReminder()
    {
        QFETCH(int, reminderIndex);
        QFETCH(int, count);
        QFETCH(bool, shown);

        Fixture f;
        f.settings.setTodoReminderSelectedIndex(reminderIndex);
        f.model.sendPendingReminder(count);
        QCOMPARE(f.notifications.messages.size(), shown ? 1 : 0);
        if (shown) {
            QCOMPARE(
                f.notifications.messages.first().title, QStringLiteral("3 TODO tasks are pending"));
            QCOMPARE(f.notifications.messages.first().text,
                QStringLiteral("Would you like to start some?"));
        }
    }

    void trayProgressFollowsTheSetting()
    {
        Fixture f;
        f.settings.setShowTrayIcon(false);
        QVERIFY(f.startRun(0, 1, 0));
        QCOMPARE(f.notifications.events(), QStringList { "startInterval(false)" });
        f.tickAfter(1000);
        QCOMPARE(f.notifications.progress.last(), 59000 * 100.0 / 60000);
    }

    void todoTaskIsPreparedOnlyWhenIdle()
    {
        Fixture f;
        QVERIFY(f.test.writeFile(
            QStringLiteral("states/taskmodel.json"), R"({"intervalMillis":3000000})"));
        f.model.initialize();
        QSignalSpy todoSpy(&f.model, &TaskModel::todoTaskSet);

        Models::TaskItem todo;
        todo.description = QStringLiteral("Call the bank");
        todo.id = 7;
        f.model.setHours(3);
        f.model.setTaskToStart(todo);
        QCOMPARE(todoSpy.count(), 1);
        QCOMPARE(f.model.getTaskDescription(), QStringLiteral("Call the bank"));
        QCOMPARE(f.model.getHours(), 0);
        QCOMPARE(f.model.getMinutes(), 50);
        QCOMPARE(f.model.getTodoTaskID(), 7);

        QVERIFY(f.model.start());
        Models::TaskItem other;
        other.description = QStringLiteral("Something else");
        QTest::ignoreMessage(QtWarningMsg, "Cannot set new task. Already in progress.");
        f.model.setTaskToStart(other);
        QCOMPARE(todoSpy.count(), 1);
        QCOMPARE(f.model.getTaskDescription(), QStringLiteral("Call the bank"));

        f.model.stop();
        QCOMPARE(f.model.getLastTask()->id, 7);
        QCOMPARE(f.model.getTodoTaskID(), -1);
    }

    void settersEmitOnlyOnChange()
    {
        Fixture f;
        QSignalSpy hoursSpy(&f.model, &TaskModel::hoursChanged);
        f.model.setHours(0);
        QCOMPARE(hoursSpy.count(), 0);
        f.model.setHours(2);
        QCOMPARE(hoursSpy.count(), 1);
        QCOMPARE(hoursSpy.first().first().toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(TestTaskModel)
#include "tst_TaskModel.moc"
