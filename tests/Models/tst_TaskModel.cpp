#include "ManualClock.h"
#include "Models/TaskModel.h"
#include "Models/TimeFormat.h"
#include "TestEnvironment.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

using Models::TaskModel;

namespace {

// The model, and a log of its signals in the order they came; the ticks of a run on their own.
struct Fixture
{
    Fixture()
    {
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
        QObject::connect(&model, &TaskModel::timeIsUp, log("timeIsUp"));
        QObject::connect(&model, &TaskModel::runTicked, [this](double progress, int elapsed) {
            ticks.append({ progress, elapsed });
        });
    }

    bool startRun(
        int h, int m, int s, const QString &description = QStringLiteral("Write the report"))
    {
        model.setTaskDescription(description);
        model.setHours(h);
        model.setMinutes(m);
        model.setSeconds(s);
        emitted.clear();
        ticks.clear();
        startReading = clock.monotonicMillis();
        return model.start();
    }

    qint64 elapsed() const { return clock.monotonicMillis() - startReading; }

    TestEnvironment test;
    ManualClock clock;
    TaskModel model { test.environment(), clock };
    QStringList emitted;
    QList<QPair<double, int>> ticks;
    qint64 startReading = 0;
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

        // The extra update half a second after the start.
        f.clock.advance(499);
        QCOMPARE(f.model.getTimeLeft(), QStringLiteral("00:01"));
        f.clock.advance(1);
        QCOMPARE(f.model.getTimeLeft(), QStringLiteral("00:00"));
        QCOMPARE(f.model.getProgress(), 50.0);
        QVERIFY(f.model.getInProgress());
        QCOMPARE(f.ticks, (QList<QPair<double, int>> { { 50.0, 500 } }));

        // The time is up on the dot, not at the next whole second after it.
        f.emitted.clear();
        f.clock.advance(499);
        QVERIFY(f.model.getInProgress());
        f.clock.advance(1);
        QVERIFY(!f.model.getInProgress());
        QVERIFY(!f.model.getAlmostFinished());
        QCOMPARE(f.model.getProgress(), 0.0);
        QCOMPARE(f.emitted,
            (QStringList {
                "progress", "timeLeft", "timeIsUp", "inProgress", "finished", "description" }));
        QCOMPARE(f.ticks.size(), 1);
        QCOMPARE(f.model.getTaskDescription(), QString());

        const Models::TaskItemPtr record = f.model.getLastTask();
        QVERIFY(record);
        QCOMPARE(record->timeSpent, 1000);
        QCOMPARE(record->description, QStringLiteral("Write the report"));
        QCOMPARE(record->startTime, QDateTime(QDate(2026, 12, 12), QTime(9, 30), Qt::LocalTime));
        QCOMPARE(int(record->category), int(Models::TaskCategory::Today));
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
        f.clock.advance(elapsed);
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

        TaskModel next(f.test.environment(), f.clock);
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
    }

    void stopLeavesTheTimeSpentSoFar()
    {
        Fixture f;
        QVERIFY(f.startRun(0, 25, 0));
        f.clock.advance(10250);
        f.emitted.clear();
        f.model.stop();

        QCOMPARE(f.emitted,
            (QStringList { "progress", "timeLeft", "inProgress", "finished", "description" }));
        QCOMPARE(f.model.getLastTask()->timeSpent, 10250);
        QCOMPARE(f.model.getTaskDescription(), QString());
    }

    void cancelLeavesTheWholeInterval()
    {
        Fixture f;
        QVERIFY(f.startRun(0, 25, 0));
        f.clock.advance(10000);
        f.emitted.clear();
        f.model.cancel();

        QCOMPARE(f.emitted, (QStringList { "progress", "timeLeft", "inProgress", "cancelled" }));
        QCOMPARE(f.model.getLastTask()->timeSpent, 25 * 60000);
        QCOMPARE(f.model.getTaskDescription(), QStringLiteral("Write the report"));

        f.emitted.clear();
        f.model.reset();
        QCOMPARE(f.emitted, (QStringList { "description", "reset" }));
        QCOMPARE(f.model.getTaskDescription(), QString());
    }

    // However early in its first second a run ends, and however far the clock then jumps (a
    // suspend, a stopped process), it leaves one record and nothing more happens: no finish, no
    // tick, no end of its time.
    void endedRunNeverTicksAgain_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<int>("seconds");

        QTest::addRow("stopped, 1 s run") << false << 1;
        QTest::addRow("cancelled, 1 s run") << true << 1;
        QTest::addRow("stopped, 25 min run") << false << 25 * 60;
        QTest::addRow("cancelled, 25 min run") << true << 25 * 60;
    }

    void endedRunNeverTicksAgain()
    {
        QFETCH(bool, cancelled);
        QFETCH(int, seconds);

        Fixture f;
        int ended = 0;
        QObject::connect(&f.model, &TaskModel::taskFinished, [&] { ++ended; });
        QObject::connect(&f.model, &TaskModel::taskCancelled, [&] { ++ended; });
        // Every millisecond of the first second at which the run is still going.
        for (int moment = 0; moment < 1000; ++moment) {
            const QString at = QStringLiteral("ended at %1 ms").arg(moment);
            ended = 0;
            QVERIFY(f.startRun(0, seconds / 60, seconds % 60));
            f.clock.advance(moment);
            QVERIFY2(f.model.getInProgress(), qPrintable(at));
            if (cancelled) {
                f.model.cancel();
            } else {
                f.model.stop();
            }
            const QStringList emitted = f.emitted;
            const QList<QPair<double, int>> ticks = f.ticks;
            const Models::TaskItemPtr record = f.model.getLastTask();
            const QString timeLeft = f.model.getTimeLeft();

            f.clock.suspend(3600000);
            f.clock.advance(3600000);
            QVERIFY2(QMetaObject::invokeMethod(&f.model, "onTimer", Qt::DirectConnection),
                qPrintable(at));

            QVERIFY2(!f.model.getInProgress(), qPrintable(at));
            QVERIFY2(!f.model.getAlmostFinished(), qPrintable(at));
            QCOMPARE(ended, 1);
            QCOMPARE(f.emitted, emitted);
            QCOMPARE(f.ticks, ticks);
            QVERIFY2(!f.emitted.contains("timeIsUp"), qPrintable(at));
            QCOMPARE(f.model.getLastTask(), record);
            QCOMPARE(f.model.getTimeLeft(), timeLeft);
            QCOMPARE(record->timeSpent, cancelled ? seconds * 1000 : moment);
            QCOMPARE(f.emitted.contains("finished"), !cancelled);
            f.model.reset();
        }
    }

    // The dial turns red in the last five seconds of a run, and only while it runs.
    void almostFinishedFollowsTheRun()
    {
        Fixture f;
        QSignalSpy spy(&f.model, &TaskModel::almostFinishedChanged);
        QVERIFY(f.startRun(0, 0, 10));
        f.clock.advance(5000);
        QVERIFY(!f.model.getAlmostFinished());
        QVERIFY(spy.isEmpty());
        f.clock.advance(1);
        QVERIFY(f.model.getAlmostFinished());
        f.clock.advance(2000);
        f.model.stop();
        QVERIFY(!f.model.getAlmostFinished());
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.at(0).first().toBool(), true);
        QCOMPARE(spy.at(1).first().toBool(), false);

        spy.clear();
        QVERIFY(f.startRun(0, 0, 4));
        QVERIFY(f.model.getAlmostFinished());
        f.model.cancel();
        QVERIFY(!f.model.getAlmostFinished());

        QVERIFY(f.startRun(0, 0, 3));
        f.clock.advance(3000);
        QVERIFY(!f.model.getInProgress());
        QVERIFY(!f.model.getAlmostFinished());
        QCOMPARE(spy.size(), 4);
        QCOMPARE(spy.last().first().toBool(), false);
        // Nothing ever read the clock behind the model's back.
        f.clock.advance(3600000);
        QCOMPARE(spy.size(), 4);
    }

    void emptyDescriptionNamesTheStart()
    {
        Fixture f;
        QVERIFY(f.startRun(0, 0, 1, QStringLiteral("   ")));
        f.clock.advance(1000);
        const QString description = f.model.getLastTask()->description;
        QVERIFY2(description.startsWith(QStringLiteral("Task started at "))
                && description.contains(QStringLiteral("9:30")),
            qPrintable(description));
        QCOMPARE(f.model.getEffectiveDescription(), description);
    }

    void wallClockJumpsDoNotChangeTheCountdown()
    {
        Fixture f;
        QVERIFY(f.startRun(0, 2, 0));
        const QDateTime started = f.clock.now();
        f.clock.advance(30000);
        // Daylight saving ends, or the user sets the clock back: the wall clock jumps, the run does
        // not.
        f.clock.setWallClock(f.clock.now().addSecs(-3600));
        f.clock.advance(60000);
        QCOMPARE(f.model.getTimeLeft(), QStringLiteral("00:30"));
        f.clock.setWallClock(f.clock.now().addSecs(7200));
        f.clock.advance(29999);
        QVERIFY(f.model.getInProgress());
        f.clock.advance(1);
        QVERIFY(!f.model.getInProgress());
        QCOMPARE(f.model.getLastTask()->timeSpent, 120000);
        QCOMPARE(f.model.getLastTask()->startTime, started);
    }

    // A wake-up aimed at the moment the shown second changes shows each second once, one
    // wake-up a second; a late one (a suspended machine) shows its own time and aims again.
    void everyShownSecondComesOnce()
    {
        Fixture f;
        QVERIFY(f.startRun(0, 10, 0));
        QVector<qint64> readings;
        QStringList shown;
        QObject::connect(&f.model, &TaskModel::timeLeftChanged, [&](const QString &value) {
            readings.append(f.elapsed());
            shown.append(value);
        });
        const auto runFor = [&](qint64 until) {
            while (f.elapsed() < until && f.model.getInProgress()) {
                QVERIFY(f.clock.advanceToNextTimer());
            }
        };

        runFor(150001);
        QCOMPARE(readings.size(), 151);
        QCOMPARE(readings.first(), qint64(500));
        for (int i = 1; i < readings.size(); ++i) {
            QCOMPARE(readings.at(i), qint64((i - 1) * 1000 + 1001));
            QCOMPARE(shown.at(i), Models::formatTimeLeft(600000 - readings.at(i)));
            QVERIFY(shown.at(i) != shown.at(i - 1));
        }
        // Every wake-up tells how far the run has come.
        QCOMPARE(f.ticks.size(), readings.size());
        QCOMPARE(f.ticks.last(), qMakePair(449999 * 100.0 / 600000, 150001));

        readings.clear();
        shown.clear();
        f.clock.suspend(2300);
        runFor(155001);
        QCOMPARE(readings, (QVector<qint64> { 152301, 153001, 154001, 155001 }));
        QCOMPARE(shown, (QStringList { "07:27", "07:26", "07:25", "07:24" }));

        readings.clear();
        runFor(600000);
        QVERIFY(!f.model.getInProgress());
        QCOMPARE(readings.size(), 445);
        QCOMPARE(readings.last(), qint64(600000));
        QCOMPARE(f.model.getLastTask()->timeSpent, 600000);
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
