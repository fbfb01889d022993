/*
 * Tests drive a Services::RunAnnouncer from a TaskModel run on a ManualClock and check what it
 * tells a recording notification service and a recording dock. Each test builds a Fixture, whose
 * members are constructed in declaration order: the clock exists before the services that read it,
 * and the announcer is made last, after the settings are loaded. Time moves only through
 * clock.advance, so each message, progress value and dock call can be tied to an exact
 * millisecond. Recorded calls are compared as ordered string lists, so any change in the order or
 * wording of the announcer's calls shows up as a list mismatch.
 */
#include "ManualClock.h"
#include "MessageRecorder.h"
#include "Models/SettingsModel.h"
#include "Models/TaskModel.h"
#include "Platform/ITaskbarProgress.h"
#include "RecordingNotificationService.h"
#include "Services/RunAnnouncer.h"
#include "TestEnvironment.h"

#include <QtTest>

#include <memory>

using Kind = Services::INotificationService::MessageKind;

namespace {

// Stands in for the dock's progress bar: records every change asked of it.
class RecordingTaskbar : public Platform::ITaskbarProgress
{
public:
    // Each override appends one string per call, so tests compare the whole ordered sequence of
    // dock changes as a QStringList; the window itself is not kept.
    void setWindow(QWindow *) override { calls.append(QStringLiteral("window")); }
    void setVisible(bool visible) override
    {
        // The bool goes through QString::arg as a number, so the recorded text is "visible 1" or
        // "visible 0", as the expected lists spell it.
        calls.append(QStringLiteral("visible %1").arg(visible));
    }
    void setRange(int minimum, int maximum) override
    {
        calls.append(QStringLiteral("range %1-%2").arg(minimum).arg(maximum));
    }
    void setValue(int value) override { calls.append(QStringLiteral("value %1").arg(value)); }

    // Cleared by Fixture::startRun, so afterwards only the current run's dock calls remain.
    QStringList calls;
};

// A pause: the focused time at which it begins, and its length.
using Pauses = QVector<QPair<int, int>>;

// Also notes when, by the clock, each message went out.
class TimedNotificationService : public RecordingNotificationService
{
public:
    // Keeps a reference, so the clock must outlive this service; Fixture ensures this by declaring
    // the clock first.
    explicit TimedNotificationService(const ManualClock &clock)
        : clock(clock)
    { }

    void sendNotification(const QString &title, const QString &message, MessageKind kind) override
    {
        RecordingNotificationService::sendNotification(title, message, kind);
        // One timestamp per sendNotification call, in call order, so sentAt lines up index by
        // index with the recorded titles.
        sentAt.append(clock.monotonicMillis());
    }

    const ManualClock &clock;
    QList<qint64> sentAt;
};

// A countdown announced to a recording desktop; a test without a dock says so.
struct Fixture
{
    // With withDock false the announcer is given a null taskbar.
    explicit Fixture(bool withDock = true)
    {
        // Loaded before the announcer is built, so it is constructed against loaded settings.
        settings.load();
        if (!withDock) {
            // Registered before the announcer is constructed, because that is when the warning is
            // expected; QTest fails the test if an ignored message never appears.
            QTest::ignoreMessage(QtWarningMsg, "The desktop offers no dock progress");
        }
        announcer = std::make_unique<Services::RunAnnouncer>(
            model, notifications, settings, withDock ? &taskbar : nullptr);
    }

    // Sets the model to minutes:seconds with zero hours, clears both recorders so that only this
    // run's calls are compared, and returns whatever TaskModel::start reports.
    bool startRun(
        int minutes, int seconds, const QString &description = QStringLiteral("Write the report"))
    {
        model.setTaskDescription(description);
        model.setHours(0);
        model.setMinutes(minutes);
        model.setSeconds(seconds);
        notifications.clear();
        taskbar.calls.clear();
        return model.start();
    }

    // Titles in the order the messages were sent, which is the form most assertions compare
    // against.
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
    // Initialised from clock, which is declared just above and so is already constructed.
    TimedNotificationService notifications { clock };
    RecordingTaskbar taskbar;
    Models::SettingsModel settings { test.environment(), clock };
    Models::TaskModel model { test.environment(), clock };
    // Declared last, so it is destroyed first, before the model, settings and recorders it was
    // given.
    std::unique_ptr<Services::RunAnnouncer> announcer;
};

} // namespace

class TestRunAnnouncer : public QObject
{
    Q_OBJECT

private slots:
    // A one-second run, its extra update at half a second, and each way it can end.
    void runAsTheDesktopSeesIt_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("dock");

        // Every ending shares this start: the dock gets a 0-100 range, is set full at 100, is
        // shown, and then reads 50 after the half second the test advances.
        const QStringList shown { "range 0-100", "value 100", "visible 1", "value 50" };
        // Only running out of time sends a message and flashes the window, and only then does the
        // dock go to 0 before hiding; stop and cancel just hide it.
        QTest::addRow("time is up") << "time up"
                                    << QStringList { "startInterval(true)", "sendNotification",
                                           "endInterval", "flashWindow" }
                                    << shown + QStringList { "value 0", "visible 0" };
        QTest::addRow("stopped") << "stop" << QStringList { "startInterval(true)", "endInterval" }
                                 << shown + QStringList { "visible 0" };
        // Cancel adds a reset after the interval ends; a further model.reset() adds a second one.
        QTest::addRow("cancelled")
            << "cancel" << QStringList { "startInterval(true)", "endInterval", "reset" }
            << shown + QStringList { "visible 0" };
        QTest::addRow("cancelled, then reset")
            << "cancel and reset"
            << QStringList { "startInterval(true)", "endInterval", "reset", "reset" }
            << shown + QStringList { "visible 0" };
    }

    void runAsTheDesktopSeesIt()
    {
        QFETCH(QString, ending);
        QFETCH(QStringList, events);
        QFETCH(QStringList, dock);

        Fixture f;
        // A one-second run; the half-second step yields exactly one tray progress update, of 50
        // percent left.
        QVERIFY(f.startRun(0, 1));
        f.clock.advance(500);
        QCOMPARE(f.notifications.progress, QList<double> { 50.0 });
        if (ending == QLatin1String("time up")) {
            // The second half second ends the run exactly at its length, and the last tray
            // progress is 0.
            f.clock.advance(500);
            QCOMPARE(f.notifications.progress.last(), 0.0);
        } else if (ending == QLatin1String("stop")) {
            f.model.stop();
        } else {
            f.model.cancel();
            if (ending.endsWith(QLatin1String("reset"))) {
                f.model.reset();
            }
        }
        QCOMPARE(f.notifications.events(), events);
        QCOMPARE(f.taskbar.calls, dock);
        QVERIFY(!f.model.getInProgress());

        // The next run asks for attention only if its own time is up.
        QVERIFY(f.startRun(0, 5));
        f.model.stop();
        QCOMPARE(f.notifications.events(), (QStringList { "startInterval(true)", "endInterval" }));
    }

    void timeIsUpNamesTheRun_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("textStart");

        // The typed description is trimmed and its inner spaces collapsed. A blank one is replaced
        // by text beginning "Task started at ". Either way the message matches the saved task's
        // description.
        QTest::addRow("typed") << " Write  the report "
                               << "Write the report";
        QTest::addRow("blank") << "   "
                               << "Task started at ";
    }

    void timeIsUpNamesTheRun()
    {
        QFETCH(QString, description);
        QFETCH(QString, textStart);

        Fixture f;
        QVERIFY(f.startRun(0, 1, description));
        // Exactly one second ends the run, and the only message is the time-up one, so a run this
        // short gets no progress messages.
        f.clock.advance(1000);
        QCOMPARE(f.notifications.messages.size(), 1);
        QCOMPARE(f.notifications.messages.first().title, QStringLiteral("Time is up!"));
        QCOMPARE(int(f.notifications.messages.first().kind), int(Kind::TimeIsUp));
        // The message names the run as its record does.
        const QString text = f.notifications.messages.first().text;
        QVERIFY2(text.startsWith(textStart), qPrintable(text));
        QCOMPARE(text, f.model.getLastTask()->description);
    }

    void progressMessages_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<int>("silenced");

        // Quarters of the run's length: 10 minutes gives 2:30, 5:00 and 7:30.
        QTest::addRow("10 minutes")
            << 10 << QStringList { "02:30 have passed", "05:00 have passed", "07:30 have passed" }
            << 0;
        QTest::addRow("25 minutes")
            << 25 << QStringList { "06:15 have passed", "12:30 have passed", "18:45 have passed" }
            << 0;
        // In shorter runs, the quarters not listed are silenced and logged at info level instead:
        // 0:45 for 3 minutes, and 0:15 and 0:45 for 1 minute.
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
        // Set up before the run starts, since the silencing lines are logged while it runs.
        MessageRecorder recorder;
        QVERIFY(f.startRun(minutes, 0));
        // One millisecond short of the end, so the time-up message is not among the titles.
        f.clock.advance(minutes * 60000 - 1);
        QCOMPARE(f.titles(), titles);
        for (const auto &message : f.notifications.messages) {
            QCOMPARE(message.text, QStringLiteral("Write the report"));
            QCOMPARE(int(message.kind), int(Kind::Progress));
        }
        QCOMPARE(recorder.count(QtInfoMsg, QStringLiteral("Silencing notification on")), silenced);

        // Each run counts its own quarters.
        f.model.stop();
        // startRun clears the recorders, so this second run alone must produce the same titles,
        // which shows that announced quarters start afresh with each run.
        QVERIFY(f.startRun(minutes, 0));
        f.clock.advance(minutes * 60000 - 1);
        QCOMPARE(f.titles(), titles);
    }

    // The quarters are of focused time: a pause moves every message after it by its length,
    // and none falls due while paused. Pauses are (focused ms when it begins, its length).
    void progressMessagesFollowFocusedTime_data()
    {
        QTest::addColumn<Pauses>("pauses");
        QTest::addColumn<QList<qint64>>("sentAt");

        // A 10-minute run: the quarters are seen on the wake-ups after 2:30, 5:00 and 7:30.
        QTest::addRow("no pause") << Pauses {} << QList<qint64> { 150001, 300001, 450001, 600000 };
        // A 5-minute pause at focused time 0 shifts all four times by exactly 300000.
        QTest::addRow("five minutes at the start")
            << Pauses { { 0, 300000 } } << QList<qint64> { 450001, 600001, 750001, 900000 };
        // Pausing at focused 150000, just as the first quarter is due, holds it back until resume,
        // so it comes 60000 later, at 210001.
        QTest::addRow("paused as the first quarter falls due")
            << Pauses { { 150000, 60000 } } << QList<qint64> { 210001, 360001, 510001, 660000 };
        // Traced: the first pause begins at 299999, before the half, so the first quarter stays at
        // 150001 and the half comes at 300000 + 1234 + 1 = 301235. The second pause begins at
        // focused 300500, so later times move by 1234 + 5 = 1239, giving 451240 and the end at
        // 601239.
        QTest::addRow("two pauses around the halfway") << Pauses { { 299999, 1234 },
            { 300500, 5 } } << QList<qint64> { 150001, 301235, 451240, 601239 };
    }

    void progressMessagesFollowFocusedTime()
    {
        QFETCH(Pauses, pauses);
        QFETCH(QList<qint64>, sentAt);

        Fixture f;
        // Wall-clock origin; the expected times in the data rows are relative to it.
        const qint64 start = f.clock.monotonicMillis();
        QVERIFY(f.startRun(10, 0));
        qint64 pausedTotal = 0;
        for (const auto &pause : qAsConst(pauses)) {
            // Converts the pause's focused start to wall time by adding the pauses already taken.
            // For a pause at 0 this advances by zero and pauses at once.
            f.clock.advance(start + pause.first + pausedTotal - f.clock.monotonicMillis());
            f.model.pause();
            // Snapshots are taken at the moment of pausing and compared once the pause has run its
            // full length.
            const int sent = f.notifications.messages.size();
            const int progressUpdates = f.notifications.progress.size();
            const QStringList dock = f.taskbar.calls;
            f.clock.advance(pause.second);
            // The tray and the dock hold, and nothing is said.
            QCOMPARE(f.notifications.messages.size(), sent);
            QCOMPARE(f.notifications.progress.size(), progressUpdates);
            QCOMPARE(f.taskbar.calls, dock);
            pausedTotal += pause.second;
            f.model.resume();
        }
        // The run ends at 600000 focused ms plus all the pausing, and at that point the model must
        // report no run in progress.
        f.clock.advance(start + 600000 + pausedTotal - f.clock.monotonicMillis());
        QVERIFY(!f.model.getInProgress());

        QList<qint64> relative;
        for (const qint64 at : qAsConst(f.notifications.sentAt)) {
            relative.append(at - start);
        }
        QCOMPARE(relative, sentAt);
        QCOMPARE(f.titles(),
            (QStringList {
                "02:30 have passed", "05:00 have passed", "07:30 have passed", "Time is up!" }));
    }

    // A break shows its progress as a run does, says nothing on the way and its own words at
    // the end, and offers no break of its own.
    void breakAsTheDesktopSeesIt()
    {
        Fixture f;
        // startRun is not used here, so the recorder is cleared by hand.
        f.notifications.clear();
        QVERIFY(f.model.startBreak(5));
        f.clock.advance(5 * 60000);
        QVERIFY(!f.model.getInProgress());
        QCOMPARE(f.titles(), QStringList { "Break is over" });
        QCOMPARE(int(f.notifications.messages.first().kind), int(Kind::BreakOver));
        QCOMPARE(f.notifications.events(),
            (QStringList {
                "startInterval(true)", "sendNotification", "endInterval", "flashWindow" }));
        QCOMPARE(f.notifications.progress.last(), 0.0);
        // Only the first three and the last dock calls are checked, which leaves the values in
        // between free.
        QCOMPARE(
            f.taskbar.calls.mid(0, 3), (QStringList { "range 0-100", "value 100", "visible 1" }));
        QCOMPARE(f.taskbar.calls.last(), QStringLiteral("visible 0"));
        // The tray tells of the break while it lasts, and no longer once it is over.
        QVERIFY(!f.notifications.runStatuses.isEmpty());
        QVERIFY(f.notifications.runStatuses.first().second);
        // Once the break is over, the tray goes back to the idle text with the run actions
        // switched off.
        QCOMPARE(f.notifications.runStatuses.last(), qMakePair(QStringLiteral("Tamarune"), false));

        f.notifications.clear();
        QVERIFY(f.model.startBreak(5));
        // A cancelled break sends no message at all and ends the same way as a cancelled run.
        f.model.cancel();
        QVERIFY(f.notifications.messages.isEmpty());
        QCOMPARE(f.notifications.events(),
            (QStringList { "startInterval(true)", "endInterval", "reset" }));
    }

    // A run brought back by Undo shows again where it was, and the quarters it has announced
    // are not announced again.
    void restoredRunGoesOnWhereItWas()
    {
        Fixture f;
        QVERIFY(f.startRun(10, 0));
        // 200000 ms is 3:20 into the 10-minute run, past the first quarter only.
        f.clock.advance(200000);
        QCOMPARE(f.titles(), QStringList { "02:30 have passed" });
        f.model.stop();
        // Three seconds spent stopped, which must not count, as the dock value below shows.
        f.clock.advance(3000);
        f.taskbar.calls.clear();
        // Only the call log is cleared, not the messages, so the later title list still holds the
        // first quarter exactly once.
        f.notifications.calls.clear();
        QVERIFY(f.model.undo());
        QCOMPARE(f.notifications.events(), QStringList { "startInterval(true)" });
        QCOMPARE(f.notifications.progress.last(), f.model.getProgress());
        QCOMPARE(
            f.taskbar.calls, (QStringList { "range 0-100", "value 100", "visible 1", "value 66" }));
        // The remaining 400000 ms reach the end, and the first quarter is not announced again.
        f.clock.advance(400000);
        QCOMPARE(f.titles(),
            (QStringList {
                "02:30 have passed", "05:00 have passed", "07:30 have passed", "Time is up!" }));
    }

    void progressMessagesSwitchedOffAndOnMidRun()
    {
        Fixture f;
        QVERIFY(f.startRun(10, 0));
        // Switched off at 2:00, before any quarter falls due.
        f.clock.advance(120000);
        f.settings.setShowProgressNotifications(false);
        // Now at 5:31: the 2:30 and 5:00 quarters fell due while the setting was off, and nothing
        // was sent.
        f.clock.advance(211000);
        QVERIFY(f.titles().isEmpty());

        // The messages that fell due meanwhile come one per tick, each with its own time.
        f.settings.setShowProgressNotifications(true);
        f.clock.advance(3000);
        // Exactly the two pending quarters come out; no third message follows within these three
        // seconds.
        QCOMPARE(f.titles(), (QStringList { "05:31 have passed", "05:32 have passed" }));
    }

    void pendingReminder_data()
    {
        QTest::addColumn<int>("reminderIndex");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("shown");

        // Index 2 turns the reminder on, and index 0, going by the row names, turns it off; with a
        // count of 0 nothing is sent either way.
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
        // Called directly rather than through a run; the count of 3 is what appears in the title.
        f.announcer->remindOfPendingTodos(count);
        QCOMPARE(f.notifications.messages.size(), shown ? 1 : 0);
        if (shown) {
            QCOMPARE(
                f.notifications.messages.first().title, QStringLiteral("3 TODO tasks are pending"));
            QCOMPARE(f.notifications.messages.first().text,
                QStringLiteral("Would you like to start some?"));
            QCOMPARE(int(f.notifications.messages.first().kind), int(Kind::Reminder));
        }
    }

    void trayProgressFollowsTheSetting()
    {
        Fixture f;
        // With the tray icon setting off, startInterval gets false, but tray progress is still
        // sent.
        f.settings.setShowTrayIcon(false);
        QVERIFY(f.startRun(1, 0));
        QCOMPARE(f.notifications.events(), QStringList { "startInterval(false)" });
        f.clock.advance(500);
        // Half a second into a one-minute run leaves 59500 of 60000 ms, which is 99.1666...
        // percent; it is kept as a fraction, unlike the dock's whole numbers.
        QCOMPARE(f.notifications.progress.last(), 59500 * 100.0 / 60000);
    }

    // The tray is told when the minute changes, not on every tick, and the idle text after the
    // run; Stop and Cancel are offered for exactly as long as the run lasts. Rounded up, the
    // minutes go from 2 (1:59 left) to the last one.
    void trayToolTipFollowsTheMinutes()
    {
        Fixture f;
        QVERIFY(f.startRun(2, 30));
        // 150 one-second steps reach the end of the 2:30 run, yet they yield one status per change
        // of minute rather than 150.
        for (int second = 0; second < 150; ++second) {
            f.clock.advance(1000);
        }
        using Status = QPair<QString, bool>;
        QCOMPARE(f.notifications.runStatuses,
            (QList<Status> { { "3 min left · Write the report", true },
                { "2 min left · Write the report", true },
                { "less than a minute left · Write the report", true }, { "Tamarune", false } }));

        // This list holds only the second run's statuses, since startRun clears the recorder
        // first.
        QVERIFY(f.startRun(1, 0, "Call back"));
        f.clock.advance(1000);
        // Cancelled one second in, and the idle status follows at once.
        f.model.cancel();
        QCOMPARE(f.notifications.runStatuses,
            (QList<Status> { { "1 min left · Call back", true },
                { "less than a minute left · Call back", true }, { "Tamarune", false } }));
    }

    // Where the desktop offers no dock, the rest of a run's announcements still come.
    void withoutADockTheTrayStillFollows()
    {
        // No taskbar is given, and the fixture also expects the announcer's warning about that.
        Fixture f(false);
        // Setting a dock window when there is no dock must be accepted without failing.
        f.announcer->setDockWindow(nullptr);
        QVERIFY(f.startRun(0, 1));
        f.clock.advance(1000);
        QCOMPARE(f.notifications.events(),
            (QStringList {
                "startInterval(true)", "sendNotification", "endInterval", "flashWindow" }));
        // A single 1000 ms advance still yields the half-way update at 50 as well as 0 at the end.
        QCOMPARE(f.notifications.progress, (QList<double> { 50.0, 0.0 }));
    }
};

QTEST_GUILESS_MAIN(TestRunAnnouncer)
#include "tst_RunAnnouncer.moc"
