/*
 * Drives TaskModel, the countdown behind a focused run or a break, through a Fixture that owns a
 * TestEnvironment, a ManualClock and the model, and logs each signal by name in the order it came.
 * Time moves only when a test calls advance, suspend or advanceToNextTimer on the clock, so every
 * wake-up, shown second and end falls at a millisecond the test chose. The tests cover what start,
 * stop, cancel, pause, resume, undo and startBreak emit and record, and how time left and progress
 * come from monotonic time minus pauses. They also cover the duration kept in
 * states/taskmodel.json from one model to the next.
 */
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
    // Each connection appends the signal's name in emission order. runTicked is logged separately,
    // keeping its progress and elapsed milliseconds.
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

    // Sets the description and the three fields, then clears both logs so they hold only what
    // start() emits. It notes the monotonic reading that elapsed() measures from and returns what
    // start() returned.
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

    // Monotonic milliseconds since the reading taken in startRun, so pauses and suspends are
    // included.
    qint64 elapsed() const { return clock.monotonicMillis() - startReading; }

    TestEnvironment test;
    ManualClock clock;
    // Declared after test and clock, so both are built before the model that uses them.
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
        // At the start, progress is the share of time left, 100, and a one-second run is already
        // inside its last five seconds.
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
        // With 500 ms left the text shows 00:00, because time left is rounded down to the whole
        // second.
        QCOMPARE(f.model.getTimeLeft(), QStringLiteral("00:00"));
        QCOMPARE(f.model.getProgress(), 50.0);
        QVERIFY(f.model.getInProgress());
        // That half-second update is the only tick so far: progress 50 at 500 ms elapsed.
        QCOMPARE(f.ticks, (QList<QPair<double, int>> { { 50.0, 500 } }));

        // The time is up on the dot, not at the next whole second after it.
        f.emitted.clear();
        f.clock.advance(499);
        QVERIFY(f.model.getInProgress());
        f.clock.advance(1);
        QVERIFY(!f.model.getInProgress());
        QVERIFY(!f.model.getAlmostFinished());
        QCOMPARE(f.model.getProgress(), 0.0);
        // The end emits timeIsUp before inProgress and finished, and then clears the description.
        QCOMPARE(f.emitted,
            (QStringList {
                "progress", "timeLeft", "timeIsUp", "inProgress", "finished", "description" }));
        // The wake-up that ends the run adds no tick of its own.
        QCOMPARE(f.ticks.size(), 1);
        QCOMPARE(f.model.getTaskDescription(), QString());

        const Models::TaskItemPtr record = f.model.getLastTask();
        QVERIFY(record);
        QCOMPARE(record->timeSpent, 1000);
        QCOMPARE(record->description, QStringLiteral("Write the report"));
        // The record's start is the clock's wall time at start(), which the test expects to be
        // 9:30 on 12 December 2026.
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

        // Hours are shown only while at least an hour is left: 3600000 ms shows 01:00:00 and
        // 3599500 ms shows 59:59.
        QTest::addRow("one hour at the start") << 1 << 0 << 0 << 0 << "01:00:00";
        QTest::addRow("one hour, half a second in") << 1 << 0 << 0 << 500 << "59:59";
        // 3000 - 1001 = 1999 ms, rounded down to 00:01.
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

        // An empty state writes no file, so the defaults of 0 h 25 min 0 s apply.
        QTest::addRow("none yet") << QByteArray() << 0 << 25 << 0;
        // The stored 30 s is expected to come back as 25 min 30 s, not as 0 min 30 s.
        QTest::addRow("30 s gets 25 minutes added")
            << QByteArray(R"({"intervalMillis":30000})") << 0 << 25 << 30;
        QTest::addRow("90 s") << QByteArray(R"({"intervalMillis":90000})") << 0 << 1 << 30;
        QTest::addRow("two hours") << QByteArray(R"({"intervalMillis":7200000})") << 2 << 0 << 0;
        // A fraction or a string is refused, and the 25-minute default applies.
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
        // initialize() comes first, and start() then writes the duration: 1 min 30 s is stored as
        // 90000.
        QVERIFY(f.startRun(0, 1, 30));
        const QJsonObject state
            = QJsonDocument::fromJson(f.test.readFile(QStringLiteral("states/taskmodel.json")))
                  .object();
        QCOMPARE(state.value("intervalMillis"), QJsonValue(90000));

        // A second model on the same environment and clock reads that file back.
        TaskModel next(f.test.environment(), f.clock);
        next.initialize();
        QCOMPARE(next.getMinutes(), 1);
        QCOMPARE(next.getSeconds(), 30);
    }

    void emptyIntervalIsRefused()
    {
        Fixture f;
        QTest::ignoreMessage(QtWarningMsg, "Time interval is empty");
        // 0:00:00 is refused with a warning and emits nothing; startRun cleared the log just
        // before, so the empty log proves it.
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
        // stop() records the time actually run, 10250 ms, and clears the description.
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
        // cancel() records the whole 25-minute interval and keeps the description until reset()
        // clears it.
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
            // seconds / 60 and seconds % 60 split 1500 into 25 min 0 s, and 1 into 0 min 1 s.
            QVERIFY(f.startRun(0, seconds / 60, seconds % 60));
            f.clock.advance(moment);
            QVERIFY2(f.model.getInProgress(), qPrintable(at));
            if (cancelled) {
                f.model.cancel();
            } else {
                f.model.stop();
            }
            // Snapshots of everything the end produced, to compare after the clock has jumped.
            const QStringList emitted = f.emitted;
            const QList<QPair<double, int>> ticks = f.ticks;
            const Models::TaskItemPtr record = f.model.getLastTask();
            const QString timeLeft = f.model.getTimeLeft();

            f.clock.suspend(3600000);
            f.clock.advance(3600000);
            // onTimer is invoked by name through the meta-object, as an overdue timer would call
            // it. The call must succeed, so onTimer has to stay invokable.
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
            // A stop keeps the milliseconds run so far, while a cancel keeps the whole interval.
            QCOMPARE(record->timeSpent, cancelled ? seconds * 1000 : moment);
            QCOMPARE(f.emitted.contains("finished"), !cancelled);
            // reset() returns the page to idle so the next moment starts afresh.
            f.model.reset();
        }
    }

    // The dial turns red in the last five seconds of a run, and only while it runs.
    void almostFinishedFollowsTheRun()
    {
        Fixture f;
        QSignalSpy spy(&f.model, &TaskModel::almostFinishedChanged);
        QVERIFY(f.startRun(0, 0, 10));
        // At 5000 ms into a 10-second run, 5000 ms are left and it is not yet almost finished. One
        // more millisecond sets it, so the flag means strictly less than 5000 ms left.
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
        // A 4-second run starts inside that window, so it is almost finished at once.
        QVERIFY(f.startRun(0, 0, 4));
        QVERIFY(f.model.getAlmostFinished());
        f.model.cancel();
        QVERIFY(!f.model.getAlmostFinished());

        QVERIFY(f.startRun(0, 0, 3));
        f.clock.advance(3000);
        QVERIFY(!f.model.getInProgress());
        QVERIFY(!f.model.getAlmostFinished());
        // Four signals since clear(): on and off for the 4-second run, and on and off again for
        // the 3-second one.
        QCOMPARE(spy.size(), 4);
        QCOMPARE(spy.last().first().toBool(), false);
        // Nothing ever read the clock behind the model's back.
        f.clock.advance(3600000);
        QCOMPARE(spy.size(), 4);
    }

    void emptyDescriptionNamesTheStart()
    {
        Fixture f;
        // A blank description is replaced at the end by text naming the start, which contains the
        // 9:30 start time.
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
        // Only monotonic time counts: 30000 + 60000 of 120000 ms leaves 00:30, whatever the wall
        // clock says.
        QCOMPARE(f.model.getTimeLeft(), QStringLiteral("00:30"));
        f.clock.setWallClock(f.clock.now().addSecs(7200));
        f.clock.advance(29999);
        QVERIFY(f.model.getInProgress());
        f.clock.advance(1);
        QVERIFY(!f.model.getInProgress());
        QCOMPARE(f.model.getLastTask()->timeSpent, 120000);
        // The start time stays the wall time read at start(), untouched by the later jumps.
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
        // Steps from timer to timer until the run has gone until ms or has ended. While the run
        // goes on, each step must find a timer.
        const auto runFor = [&](qint64 until) {
            while (f.elapsed() < until && f.model.getInProgress()) {
                QVERIFY(f.clock.advanceToNextTimer());
            }
        };

        runFor(150001);
        QCOMPARE(readings.size(), 151);
        // The first update comes at 500 ms and each later one 1 ms past a whole second (1001,
        // 2001, up to 150001), which makes 151 readings.
        QCOMPARE(readings.first(), qint64(500));
        for (int i = 1; i < readings.size(); ++i) {
            QCOMPARE(readings.at(i), qint64((i - 1) * 1000 + 1001));
            QCOMPARE(shown.at(i), Models::formatTimeLeft(600000 - readings.at(i)));
            QVERIFY(shown.at(i) != shown.at(i - 1));
        }
        // Every wake-up tells how far the run has come.
        QCOMPARE(f.ticks.size(), readings.size());
        // Progress is the share left: at 150001 ms, 449999 of 600000 ms remain.
        QCOMPARE(f.ticks.last(), qMakePair(449999 * 100.0 / 600000, 150001));

        readings.clear();
        shown.clear();
        // A 2300 ms suspend makes the next wake-up late, at 152301, showing 07:27 for 447699 ms
        // left. The one after aims at 153001 again.
        f.clock.suspend(2300);
        runFor(155001);
        QCOMPARE(readings, (QVector<qint64> { 152301, 153001, 154001, 155001 }));
        QCOMPARE(shown, (QStringList { "07:27", "07:26", "07:25", "07:24" }));

        readings.clear();
        runFor(600000);
        QVERIFY(!f.model.getInProgress());
        // From 156001 to 599001 there are 444 whole-second wake-ups, plus the end on the dot at
        // 600000, giving 445.
        QCOMPARE(readings.size(), 445);
        QCOMPARE(readings.last(), qint64(600000));
        QCOMPARE(f.model.getLastTask()->timeSpent, 600000);
    }

    void todoTaskIsPreparedOnlyWhenIdle()
    {
        Fixture f;
        // A stored duration of 3000000 ms, which is 50 minutes.
        QVERIFY(f.test.writeFile(
            QStringLiteral("states/taskmodel.json"), R"({"intervalMillis":3000000})"));
        f.model.initialize();
        QSignalSpy todoSpy(&f.model, &TaskModel::todoTaskSet);

        Models::TaskItem todo;
        todo.description = QStringLiteral("Call the bank");
        todo.id = 7;
        f.model.setHours(3);
        // The test expects the 3 hours set just before to give way to the stored 50 minutes, and
        // the entry's description and id to be taken over.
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
        // While a run goes on this is refused with a warning, with no signal, and the description
        // stays.
        f.model.setTaskToStart(other);
        QCOMPARE(todoSpy.count(), 1);
        QCOMPARE(f.model.getTaskDescription(), QStringLiteral("Call the bank"));

        f.model.stop();
        QCOMPARE(f.model.getLastTask()->id, 7);
        // The record keeps id 7, and the page drops it for the next run.
        QCOMPARE(f.model.getTodoTaskID(), -1);
    }

    // Pauses leave the countdown where it was: the focused time is what the clock ran minus
    // every pause, the run ends that much later, and nothing ticks while it stands still. Each
    // row alternates running and paused stretches (in ms), starting with a running one; a row
    // that ends on a pause is still paused when it is stopped or carried on to its end.
    void pausesAreLeftOutOfTheFocusedTime_data()
    {
        QTest::addColumn<int>("intervalSeconds");
        QTest::addColumn<QVector<int>>("stretches");
        QTest::addColumn<bool>("stop");

        QTest::addRow("no pause, stopped") << 60 << QVector<int> { 20000 } << true;
        QTest::addRow("one pause, stopped") << 60 << QVector<int> { 10000, 5000, 2500 } << true;
        QTest::addRow("stopped while paused") << 60 << QVector<int> { 10250, 300000 } << true;
        QTest::addRow("paused at once, to the end") << 60 << QVector<int> { 0, 7000 } << false;
        QTest::addRow("pause in the last second, to the end")
            << 5 << QVector<int> { 4999, 1 } << false;
        QTest::addRow("a pause longer than the run, to the end")
            << 60 << QVector<int> { 30000, 3600000, 1 } << false;
        QVector<int> many;
        for (int i = 0; i < 50; ++i) {
            many << 333 << 777;
        }
        QTest::addRow("fifty odd pauses, stopped") << 60 << many << true;
        QTest::addRow("fifty odd pauses, to the end") << 60 << many << false;
    }

    void pausesAreLeftOutOfTheFocusedTime()
    {
        QFETCH(int, intervalSeconds);
        QFETCH(QVector<int>, stretches);
        QFETCH(bool, stop);

        Fixture f;
        const int interval = intervalSeconds * 1000;
        QVERIFY(f.startRun(0, 0, intervalSeconds));
        QSignalSpy pausedSpy(&f.model, &TaskModel::pausedChanged);
        int focused = 0;
        int paused = 0;
        for (int i = 0; i < stretches.size(); ++i) {
            // Even positions are running stretches and odd positions are paused ones.
            const bool pausing = i % 2 == 1;
            if (pausing) {
                f.model.pause();
                QVERIFY(f.model.getPaused());
                const QString shown = f.model.getTimeLeft();
                const int tickCount = f.ticks.size();
                f.clock.advance(stretches[i]);
                paused += stretches[i];
                // Standing still: the same time, no wake-up, the exact share left.
                QCOMPARE(f.model.getTimeLeft(), shown);
                QCOMPARE(f.ticks.size(), tickCount);
                // During a pause, progress is the share not yet focused: with 10000 of 60000 ms
                // focused it is 83.33.
                QCOMPARE(f.model.getProgress(), (interval - focused) * 100.0 / interval);
                QCOMPARE(f.model.getPausedMillis(), qint64(paused));
                // The final paused stretch is not resumed, so the stop or the run to the end meets
                // a paused run.
                if (i + 1 < stretches.size()) {
                    f.model.resume();
                }
            } else {
                f.clock.advance(stretches[i]);
                focused += stretches[i];
                // The shown time changes on the wake-up a whole second brings.
                if (stretches[i] >= 1000) {
                    QCOMPARE(f.model.getTimeLeft(), Models::formatTimeLeft(interval - focused));
                }
            }
            QVERIFY(f.model.getInProgress());
        }
        // Every tick told the focused time, never the clock's.
        for (const auto &tick : qAsConst(f.ticks)) {
            // No tick reports more than the focused time, so pauses never count in elapsed.
            QVERIFY(tick.second <= focused);
        }

        if (stop) {
            f.model.stop();
        } else {
            // Resume and run to one millisecond short of the focused remainder; the last
            // millisecond then ends the run.
            f.model.resume();
            f.clock.advance(interval - focused - 1);
            QVERIFY(f.model.getInProgress());
            f.clock.advance(1);
            QVERIFY(f.emitted.contains("timeIsUp"));
            focused = interval;
        }
        QVERIFY(!f.model.getInProgress());
        QVERIFY(!f.model.getPaused());
        // Every pause signal is matched by one for its end, whether that end comes from resume,
        // stop or the run finishing.
        QCOMPARE(pausedSpy.size() % 2, 0);
        // In all, the clock ran focused plus paused time, and the record keeps the two apart.
        QCOMPARE(f.elapsed(), qint64(focused + paused));
        const Models::TaskItemPtr record = f.model.getLastTask();
        QCOMPARE(record->timeSpent, focused);
        QCOMPARE(record->pausedMillis, qint64(paused));
        QCOMPARE(f.model.getPausedMillis(), qint64(paused));
    }

    // Pause and resume mean something only while a run goes on, once each.
    void pauseOnlyWhileRunning()
    {
        Fixture f;
        QSignalSpy pausedSpy(&f.model, &TaskModel::pausedChanged);
        // While idle, neither pause() nor togglePause() changes anything.
        f.model.pause();
        f.model.togglePause();
        QVERIFY(!f.model.getPaused());
        QVERIFY(pausedSpy.isEmpty());

        QVERIFY(f.startRun(0, 1, 0));
        f.model.togglePause();
        // togglePause already paused the run, so this pause() adds nothing and one signal results;
        // resume() after toggling back works the same way.
        f.model.pause();
        QCOMPARE(pausedSpy.size(), 1);
        f.model.togglePause();
        f.model.resume();
        QCOMPARE(pausedSpy.size(), 2);
        QVERIFY(!f.model.getPaused());

        // A wake-up that ends the run comes late (the machine slept through it): pausing then
        // ends the run as its time says, and pauses nothing.
        f.clock.suspend(61000);
        f.model.pause();
        QVERIFY(!f.model.getInProgress());
        QVERIFY(f.emitted.contains("timeIsUp"));
        QCOMPARE(pausedSpy.size(), 2);
        // The record takes the interval's 60000 ms, not the 61000 ms the clock ran.
        QCOMPARE(f.model.getLastTask()->timeSpent, 60000);
    }

    // Undo brings a stopped or cancelled run back where it was, running; the time it was over
    // counts as a pause. The chance lasts eight seconds and ends with the next start.
    void undoBringsTheRunBack_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<bool>("pausedBefore");
        QTest::addColumn<int>("waited");
        QTest::addColumn<bool>("undone");

        // waited is the time from the end to undo(): 7999 ms is inside the eight seconds and 8000
        // ms is not.
        QTest::addRow("stopped, undone at once") << false << false << 0 << true;
        QTest::addRow("stopped while paused, undone late") << false << true << 7999 << true;
        QTest::addRow("cancelled, undone") << true << false << 3000 << true;
        QTest::addRow("stopped, too late") << false << false << 8000 << false;
        QTest::addRow("cancelled, too late") << true << true << 8000 << false;
    }

    void undoBringsTheRunBack()
    {
        QFETCH(bool, cancelled);
        QFETCH(bool, pausedBefore);
        QFETCH(int, waited);
        QFETCH(bool, undone);

        Fixture f;
        QSignalSpy restoredSpy(&f.model, &TaskModel::taskRestored);
        QSignalSpy undoSpy(&f.model, &TaskModel::canUndoChanged);
        Models::TaskItem todo;
        todo.description = QStringLiteral("Call the bank");
        todo.id = 7;
        f.model.setTaskToStart(todo);
        f.model.setMinutes(1);
        QVERIFY(f.model.start());
        f.clock.advance(20000);
        qint64 paused = 0;
        if (pausedBefore) {
            f.model.pause();
            f.clock.advance(4000);
            paused += 4000;
        }
        if (cancelled) {
            f.model.cancel();
        } else {
            f.model.stop();
            // Stopping during a pause still records only the 20000 focused ms.
            QCOMPARE(f.model.getLastTask()->timeSpent, 20000);
        }
        QVERIFY(f.model.getCanUndo());
        QCOMPARE(f.model.getUndoStopped(), !cancelled);
        QCOMPARE(f.model.getUndoDescription(), QStringLiteral("Call the bank"));
        f.clock.advance(waited);
        // If the run is undone, the wait after its end counts as pause time.
        paused += waited;

        QCOMPARE(f.model.undo(), undone);
        QVERIFY(!f.model.getCanUndo());
        // canUndoChanged fires twice, on at the end and off at the undo or when the chance
        // expires.
        QCOMPARE(undoSpy.size(), 2);
        if (!undone) {
            QVERIFY(!f.model.getInProgress());
            QVERIFY(restoredSpy.isEmpty());
            return;
        }
        QCOMPARE(restoredSpy.size(), 1);
        // The argument tells whether the restored run had been stopped rather than cancelled.
        QCOMPARE(restoredSpy.first().first().toBool(), !cancelled);
        QVERIFY(f.model.getInProgress());
        QVERIFY(!f.model.getPaused());
        QCOMPARE(f.model.getTaskDescription(), QStringLiteral("Call the bank"));
        QCOMPARE(f.model.getTodoTaskID(), 7);
        // 20000 of 60000 ms were focused, so 40 s are left.
        QCOMPARE(f.model.getTimeLeft(), QStringLiteral("00:40"));
        QCOMPARE(f.model.getPausedMillis(), paused);

        // On to its end, 40 focused seconds later, with the start it always had.
        f.clock.advance(39999);
        QVERIFY(f.model.getInProgress());
        f.clock.advance(1);
        QVERIFY(!f.model.getInProgress());
        QCOMPARE(f.model.getLastTask()->timeSpent, 60000);
        QCOMPARE(f.model.getLastTask()->pausedMillis, paused);
        QCOMPARE(f.model.getLastTask()->startTime,
            QDateTime(QDate(2026, 12, 12), QTime(9, 30), Qt::LocalTime));
        QCOMPARE(f.model.getLastTask()->id, 7);
        // A run that ended by itself cannot be undone.
        QVERIFY(!f.model.getCanUndo());
    }

    // Both a new run and a break end the chance to undo.
    void undoEndsWithTheNextRun()
    {
        Fixture f;
        QVERIFY(f.startRun(0, 1, 0));
        f.model.stop();
        QVERIFY(f.model.getCanUndo());
        QVERIFY(f.startRun(0, 1, 0));
        QVERIFY(!f.model.getCanUndo());
        QTest::ignoreMessage(QtWarningMsg, "Nothing to undo");
        QVERIFY(!f.model.undo());
        QVERIFY(f.model.getInProgress());
        f.model.stop();
        QVERIFY(f.model.getCanUndo());
        // startBreak(5) after a stop clears the pending undo.
        QVERIFY(f.model.startBreak(5));
        QVERIFY(!f.model.getCanUndo());
    }

    // A break counts down like a run, but leaves no record, tells its own end, and keeps the
    // task's duration for the next start.
    void breakIsARunOfItsOwn_data()
    {
        QTest::addColumn<QString>("ending");

        QTest::addRow("over") << "over";
        QTest::addRow("cancelled") << "cancel";
        QTest::addRow("stopped (as at shutdown)") << "stop";
    }

    void breakIsARunOfItsOwn()
    {
        QFETCH(QString, ending);

        Fixture f;
        f.model.initialize();
        QVERIFY(f.startRun(0, 25, 0));
        // The 25-minute run ends by itself and leaves a record, which getLastTask() no longer
        // returns after the break.
        f.clock.advance(25 * 60000);
        const Models::TaskItemPtr record = f.model.getLastTask();
        QVERIFY(record);
        QSignalSpy endedSpy(&f.model, &TaskModel::breakEnded);
        f.emitted.clear();

        // A break of 0 minutes is refused with a warning.
        QTest::ignoreMessage(QtWarningMsg, "Cannot start a break of 0 minutes now");
        QVERIFY(!f.model.startBreak(0));
        QVERIFY(f.model.startBreak(5));
        QVERIFY(f.model.getIsBreak());
        QVERIFY(f.model.getInProgress());
        QCOMPARE(f.model.getTimeLeft(), QStringLiteral("05:00"));
        f.clock.advance(60000);
        f.model.pause();
        f.clock.advance(60000);
        f.model.resume();
        if (ending == QLatin1String("over")) {
            // 1 min running, 1 min paused and then 4 min running: five focused minutes end the
            // break.
            f.clock.advance(4 * 60000);
        } else if (ending == QLatin1String("cancel")) {
            f.model.cancel();
        } else {
            f.model.stop();
        }
        QVERIFY(!f.model.getInProgress());
        QCOMPARE(endedSpy.size(), 1);
        // breakEnded's argument is true only when the break ran out.
        QCOMPARE(endedSpy.first().first().toBool(), ending == QLatin1String("over"));
        for (const char *name : { "started", "finished", "cancelled", "timeIsUp" }) {
            QVERIFY2(!f.emitted.contains(QLatin1String(name)), name);
        }
        // After the break, the earlier run's record is no longer returned as the last task.
        QVERIFY(!f.model.getLastTask());
        QVERIFY(!f.model.getCanUndo());
        // A cancelled break is gone; one that is over shows as such until the page is reset.
        QCOMPARE(f.model.getIsBreak(), ending == QLatin1String("over"));
        f.model.reset();
        QVERIFY(!f.model.getIsBreak());

        // The next model still reads 25 minutes, because the break did not store its own 5.
        TaskModel next(f.test.environment(), f.clock);
        next.initialize();
        QCOMPARE(next.getMinutes(), 25);
    }

    void settersEmitOnlyOnChange()
    {
        Fixture f;
        QSignalSpy hoursSpy(&f.model, &TaskModel::hoursChanged);
        // 0 is already the hours value of a new model, so setting it emits nothing.
        f.model.setHours(0);
        QCOMPARE(hoursSpy.count(), 0);
        f.model.setHours(2);
        QCOMPARE(hoursSpy.count(), 1);
        QCOMPARE(hoursSpy.first().first().toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(TestTaskModel)
#include "tst_TaskModel.moc"
