/*
 * Exercises the task list together with the timer model, settings, controller and filtered view,
 * all driven by a manual clock over a temporary data folder. Each test builds a Fixture, which may
 * first write a tasks.json and then initializes settings, timer, list and controller in that
 * order, while item-model testers watch the list and the view throughout. Results are read back
 * through the view, one category at a time, and through the file after the list's pending save is
 * flushed. Time passes only when the clock is advanced, which is what fires the hourly
 * re-evaluation and the reminder; finishRun ends a run by calling the timer's slot directly.
 */
#include "ManualClock.h"
#include "MessageRecorder.h"
#include "Models/FilteredTasksListModel.h"
#include "Models/SettingsModel.h"
#include "Models/TaskModel.h"
#include "Models/TasksController.h"
#include "Models/TasksListModel.h"
#include "TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

using Models::FilteredTasksListModel;
using Models::TaskCategory;
using Models::TasksController;
using Models::TasksListModel;

namespace {

// 2026-12-12 is a Saturday; the clock starts at 09:30 that day.
QString isoDaysAgo(const ManualClock &clock, int days, const QTime &time = QTime(8, 0))
{
    // Takes the manual clock's current date, steps back the given number of calendar days and
    // attaches the chosen local time. So isoDaysAgo(clock, 1) is the previous day at 08:00,
    // whatever the clock's own time of day.
    return QDateTime(clock.now().date().addDays(-days), time, Qt::LocalTime).toString(Qt::ISODate);
}

// Puts the records in an array under a tasks key in a top-level object, the only layout that
// malformedDocuments shows being taken in whole.
QByteArray tasksDocument(const QList<QJsonObject> &tasks)
{
    QJsonArray array;
    for (const QJsonObject &task : tasks) {
        array.append(task);
    }
    return QJsonDocument(QJsonObject { { "tasks", array } }).toJson();
}

// A done record; time spent is in milliseconds, so the default of 60000 is one minute.
QJsonObject record(const QString &description, const QString &startTime, int timeSpent = 60000)
{
    return QJsonObject { { "description", description }, { "start_time", startTime },
        { "time_spent", timeSpent } };
}

QJsonObject todo(const QString &description)
{
    return record(description, QStringLiteral("9999-12-30T00:00:00"), 0);
}

// The real timer, list, controller and view over a temporary data folder, with the item-model
// testers attached before anything is loaded.
struct Fixture
{
    // A null array means no file is written at all, while an empty but non-null array writes an
    // empty file; malformedDocuments tests both cases.
    explicit Fixture(const QByteArray &tasksJson = QByteArray())
    {
        if (!tasksJson.isNull()) {
            test.writeFile(QStringLiteral("tasks.json"), tasksJson);
        }
        // Initialization runs after the file is written, so each test sees the file's contents
        // loaded as soon as the Fixture exists.
        settings.load();
        model.initialize();
        list.initialize();
        controller.initialize();
    }

    // Switches the one shared filtered view to the category and returns its rows' descriptions in
    // view order. The category stays set afterwards, and later calls to filtered.index() rely on
    // that.
    QStringList view(int category)
    {
        filtered.setCategory(category);
        QStringList descriptions;
        for (int row = 0; row < filtered.rowCount(); ++row) {
            descriptions.append(
                filtered.index(row, 0).data(TasksListModel::DescriptionRole).toString());
        }
        return descriptions;
    }

    QStringList storedDescriptions()
    {
        // Pushes out the list's pending save first. Without it the file can still hold the state
        // from before the last change, as pendingSaveIsWrittenWhenTheListGoes shows 200 ms after a
        // change.
        list.flushPendingAction();
        QStringList descriptions;
        const QJsonArray tasks
            = QJsonDocument::fromJson(test.readFile(QStringLiteral("tasks.json")))
                  .object()
                  .value("tasks")
                  .toArray();
        for (const QJsonValue &task : tasks) {
            descriptions.append(task.toObject().value("description").toString());
        }
        return descriptions;
    }

    // Moves the clock forward and then invokes the timer's onTimer slot synchronously by name, so
    // that tick sees the new time at once; a run of millis length ends here.
    void finishRun(int millis)
    {
        clock.advance(millis);
        QMetaObject::invokeMethod(&model, "onTimer", Qt::DirectConnection);
    }

    // Members are built in declaration order: the environment and clock before the models that
    // take them, each model before its tester, and both testers before the constructor body loads
    // anything.
    TestEnvironment test;
    ManualClock clock;
    Models::SettingsModel settings { test.environment(), clock };
    Models::TaskModel model { test.environment(), clock };
    TasksListModel list { test.environment(), clock };
    QAbstractItemModelTester listTester { &list,
        QAbstractItemModelTester::FailureReportingMode::QtTest };
    // The controller holds the list, timer, settings and clock, which are declared earlier, so
    // they are built before it and destroyed after it.
    TasksController controller { list, model, settings, clock };
    FilteredTasksListModel filtered { &list };
    QAbstractItemModelTester viewTester { &filtered,
        QAbstractItemModelTester::FailureReportingMode::QtTest };
};

} // namespace

// Each private slot is a test that QtTest runs in turn, and each *_data slot supplies the rows for
// the test of the same name.
class TestTasksListModel : public QObject
{
    Q_OBJECT

private slots:
    // A file the list cannot take in whole loads what it can and is kept aside before the
    // first change replaces it; only a file that holds nothing is left to be replaced.
    void malformedDocuments_data()
    {
        // Columns: the bytes written as tasks.json, the expected warning text (empty skips that
        // check), the rows expected after loading, and whether a tasks.json.corrupt-* copy must
        // appear.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("keptAside");

        QTest::addRow("tasks is an object")
            << QByteArray(R"({"tasks": {"0": {"description": "a"}}})")
            << "tasks array object is not an array" << 0 << true;
        QTest::addRow("tasks is null") << QByteArray(R"({"tasks": null})")
                                       << "tasks array object is not an array" << 0 << true;
        QTest::addRow("records at the top")
            << QByteArray(R"([{"description": "a", "time_spent": 5}])")
            << "Json document is not an object" << 0 << true;
        QTest::addRow("records under another key")
            << QByteArray(R"({"history": [{"description": "a"}]})")
            << "There's no tasks key in json" << 0 << true;
        QTest::addRow("a lone string") << QByteArray(R"("tasks")") << "Parsing file" << 0 << true;
        QTest::addRow("not JSON") << QByteArray("{\"tasks\": [") << "Parsing file" << 0 << true;
        // Of the five elements only the last has a string description, so one row loads, and the
        // file still counts as not taken in whole.
        QTest::addRow("elements without a string description") << QByteArray(
            R"({"tasks": [1, "text", {"description": 5}, {"time_spent": 3}, {"description": "kept"}]})")
                                                               << QString() << 1 << true;
        // The record loads, but a fractional time_spent alone is enough for the file to be kept
        // aside.
        QTest::addRow("a fractional time spent")
            << QByteArray(R"({"tasks": [{"description": "a", "time_spent": 1500.5}]})") << QString()
            << 1 << true;
        QTest::addRow("a start time that does not parse")
            << QByteArray(R"({"tasks": [{"description": "a", "start_time": "soon"}]})")
            << "Correcting invalid date of task:" << 1 << true;
        // An unknown field inside a record makes the file kept aside, while an unknown top-level
        // key, as in the next row, does not.
        QTest::addRow("a field of a later version")
            << QByteArray(R"({"tasks": [{"description": "a", "tags": ["x"]}]})") << QString() << 1
            << true;
        // An empty start time and zero time spent are accepted as written, so this file is
        // replaced without a copy.
        QTest::addRow("as written") << QByteArray(
            R"({"tasks": [{"description": "a", "start_time": "", "time_spent": 0}], "v": 2})")
                                    << QString() << 1 << false;
        // An empty object warns but holds nothing, so it is replaced without a copy.
        QTest::addRow("no tasks key in an empty object")
            << QByteArray("{}") << "There's no tasks key in json" << 0 << false;
        // Nothing to read is no fault: a first start has no file yet.
        QTest::addRow("empty file") << QByteArray("") << QString() << 0 << false;
        // A null array makes the Fixture write no file at all.
        QTest::addRow("no file") << QByteArray() << QString() << 0 << false;
    }

    void malformedDocuments()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, warning);
        QFETCH(int, rows);
        QFETCH(bool, keptAside);

        MessageRecorder recorder;
        Fixture f(content);
        QCOMPARE(f.list.rowCount(), rows);
        if (!warning.isEmpty()) {
            QCOMPARE(recorder.count(QtWarningMsg, warning), 1);
        }
        // Both an empty file and a missing one must load without a single warning.
        if (content.isEmpty()) {
            QCOMPARE(recorder.messages(QtWarningMsg), QStringList());
        }

        // The first change causes the save that replaces the file; any copy set aside must exist
        // by the time it is written.
        f.list.addTodoTask(QStringLiteral("new"));
        // The loaded rows plus the new entry.
        QCOMPARE(f.storedDescriptions().size(), rows + 1);
        const QStringList aside
            = QDir(f.test.root()).entryList({ QStringLiteral("tasks.json.corrupt-*") });
        QCOMPARE(aside.size(), keptAside ? 1 : 0);
        if (keptAside) {
            // The copy set aside holds the original bytes unchanged.
            QCOMPARE(f.test.readFile(aside.first()), content);
        }
    }

    // The record 40 days back is skipped at load with one info message. That leaves 7 of the 8
    // entries, and the clock stays at its starting time throughout.
    void loadingFilesRecordsByAge()
    {
        ManualClock clock;
        const QByteArray file = tasksDocument({
            todo("Plan the trip"),
            record("Old report", isoDaysAgo(clock, 40)),
            record("Yesterday's call", isoDaysAgo(clock, 1)),
            record("Morning mail", isoDaysAgo(clock, 0, QTime(7, 15))),
            record("Twenty days back", isoDaysAgo(clock, 20)),
            todo("Water the plants"),
            record("Early start", isoDaysAgo(clock, 0, QTime(6, 0))),
            record("Three days back", isoDaysAgo(clock, 3)),
        });

        MessageRecorder recorder;
        Fixture f(file);
        QCOMPARE(recorder.count(QtInfoMsg, QStringLiteral("Skipping task created at")), 1);
        QCOMPARE(f.list.rowCount(), 7);

        // Done lists put the newest start first: 07:15 comes before 06:00.
        QCOMPARE(f.view(TaskCategory::Today), (QStringList { "Morning mail", "Early start" }));
        QCOMPARE(f.view(TaskCategory::Yesterday), (QStringList { "Yesterday's call" }));
        // This week reaches back three days to the Wednesday but not twenty days; this month takes
        // in the twenty-day record too.
        QCOMPARE(f.view(TaskCategory::ThisWeek),
            (QStringList { "Morning mail", "Early start", "Yesterday's call", "Three days back" }));
        QCOMPARE(f.view(TaskCategory::ThisMonth),
            (QStringList { "Morning mail", "Early start", "Yesterday's call", "Three days back",
                "Twenty days back" }));
        QCOMPARE(f.view(TaskCategory::Todo), (QStringList { "Plan the trip", "Water the plants" }));
        // The in-progress, very old and removed categories show nothing here, and neither does the
        // unknown category 42.
        for (int category : { int(TaskCategory::TodoInProgress), int(TaskCategory::VeryOld),
                 int(TaskCategory::Removed), 42 }) {
            QVERIFY(f.view(category).isEmpty());
        }

        // The next change rewrites the file without the record that aged out.
        f.filtered.addTodoTask(QStringLiteral("Buy stamps"));
        const QStringList stored = f.storedDescriptions();
        QVERIFY(!stored.contains(QStringLiteral("Old report")));
        // The 7 loaded rows plus "Buy stamps" make 8, and the aged-out record is not among them.
        QCOMPARE(stored.size(), 8);
    }

    void idsAndStoredForm()
    {
        ManualClock clock;
        // The element with a numeric description is dropped, B starts a year back, and C has a
        // start time that does not parse and is corrected with a warning.
        const QByteArray file = tasksDocument({
            record("A", isoDaysAgo(clock, 2)),
            QJsonObject { { "description", 12 } },
            record("B", isoDaysAgo(clock, 365, QTime(10, 0))),
            QJsonObject {
                { "description", "C" }, { "start_time", "not a date" }, { "time_spent", 5 } },
        });
        MessageRecorder recorder;
        Fixture f(file);
        QCOMPARE(
            recorder.count(QtWarningMsg, QStringLiteral("Correcting invalid date of task:")), 1);
        // Four elements minus the one dropped give three rows.
        QCOMPARE(f.list.rowCount(), 3);
        // A record from the same calendar month a year ago still counts as this month; one
        // without a start time sorts last.
        QCOMPARE(f.view(TaskCategory::ThisMonth), (QStringList { "A", "B", "C" }));

        // addTodoTask returns 3 and then 4, counting on from the three rows loaded, so the dropped
        // element leaves no gap.
        QCOMPARE(f.list.addTodoTask(QStringLiteral("D")), 3);
        QCOMPARE(f.list.addTodoTask(QStringLiteral("E")), 4);

        f.list.flushPendingAction();
        const QJsonArray stored
            = QJsonDocument::fromJson(f.test.readFile(QStringLiteral("tasks.json")))
                  .object()
                  .value("tasks")
                  .toArray();
        QCOMPARE(stored.size(), 5);
        // C's corrected start time is written back as an empty string at its position.
        QCOMPARE(stored.at(2).toObject().value("start_time").toString(), QString());
        QCOMPARE(stored.at(3).toObject(), todo("D"));
    }

    void finishedRunIsStoredToTheSecond()
    {
        Fixture f;
        // The 750 ms on the wall clock must not survive the round trip through the file.
        f.clock.setWallClock(QDateTime(QDate(2026, 12, 12), QTime(18, 40, 29, 750), Qt::LocalTime));
        f.model.setMinutes(0);
        f.model.setSeconds(2);
        f.model.setTaskDescription(QStringLiteral("Proofread"));
        QVERIFY(f.model.start());
        f.finishRun(2000);
        QCOMPARE(f.view(TaskCategory::Today), QStringList { "Proofread" });
        QCOMPARE(f.filtered.index(0, 0).data(TasksListModel::DurationRole).toString(),
            QStringLiteral("00:02"));

        f.list.flushPendingAction();
        // A second Fixture loads the saved bytes into its own fresh data folder, so what it reads
        // is exactly what was written.
        Fixture reloaded(f.test.readFile(QStringLiteral("tasks.json")));
        QCOMPARE(reloaded.list.recordAt(0)->startTime,
            QDateTime(QDate(2026, 12, 12), QTime(18, 40, 29), Qt::LocalTime));
        QCOMPARE(reloaded.list.recordAt(0)->timeSpent, 2000);
    }

    void todoEntriesThroughTheView()
    {
        Fixture f;
        QSignalSpy inserted(&f.list, &QAbstractItemModel::rowsInserted);
        // Runs of spaces, tabs and newlines collapse to single spaces and the ends are trimmed,
        // giving "Call the bank"; a description of whitespace alone is refused, so only one row is
        // inserted.
        f.filtered.addTodoTask(QStringLiteral("  Call   the\tbank \n"));
        QTest::ignoreMessage(QtWarningMsg, "Failed to add task: empty description");
        f.filtered.addTodoTask(QStringLiteral("  \t "));
        QCOMPARE(inserted.count(), 1);
        f.filtered.addTodoTask(QStringLiteral("Book the dentist"));
        f.filtered.addTodoTask(QStringLiteral("Pay rent"));
        QCOMPARE(f.view(TaskCategory::Todo),
            (QStringList { "Call the bank", "Book the dentist", "Pay rent" }));

        // Removed entries vanish from the view at once and from the file at the next save,
        // but stay in memory until the hourly re-evaluation.
        QVERIFY(f.filtered.removeTask(0));
        QCOMPARE(f.view(TaskCategory::Todo), (QStringList { "Book the dentist", "Pay rent" }));
        QCOMPARE(f.storedDescriptions(), (QStringList { "Book the dentist", "Pay rent" }));
        QCOMPARE(f.list.rowCount(), 3);

        MessageRecorder recorder;
        // The re-evaluation pass drops the removed entry from memory and logs the sizes before and
        // after.
        f.controller.onReevaluation();
        QCOMPARE(f.list.rowCount(), 2);
        QCOMPARE(recorder.count(QtInfoMsg, QStringLiteral("Squeezed size: 2 Original size: 3")), 1);

        // Marking done moves the entry to the top of today's list.
        f.clock.advance(60000);
        QVERIFY(f.filtered.markDone(1));
        QCOMPARE(f.view(TaskCategory::Todo), QStringList { "Book the dentist" });
        QCOMPARE(f.view(TaskCategory::Today), QStringList { "Pay rent" });
        QCOMPARE(f.filtered.index(0, 0).data(TasksListModel::DurationRole).toString(),
            QStringLiteral("00:01"));
    }

    void refusedCommands_data()
    {
        // Columns: the command to send through the view, the category the view shows, the row in
        // that view, and the warning expected.
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("category");
        QTest::addColumn<int>("proxyRow");
        QTest::addColumn<QString>("warning");

        QTest::addRow("start beyond the view")
            << "start" << int(TaskCategory::Todo) << 5 << "Invalid index: 18446744073709551615";
        QTest::addRow("remove beyond the view")
            << "remove" << int(TaskCategory::Todo) << 2 << "Invalid index:";
        QTest::addRow("mark done at -1")
            << "done" << int(TaskCategory::Todo) << -1 << "Invalid index:";
        QTest::addRow("start a done task")
            << "start" << int(TaskCategory::Today) << 0 << "Task is not a TODO task";
        QTest::addRow("remove a done task")
            << "remove" << int(TaskCategory::Today) << 0 << "Task is not a TODO task";
        QTest::addRow("remove a TODO entry from the Done list")
            << "removeDone" << int(TaskCategory::Todo) << 0 << "Task is not a done task";
        QTest::addRow("remove a done task beyond the view")
            << "removeDone" << int(TaskCategory::Today) << 1 << "Invalid index:";
    }

    void refusedCommands()
    {
        QFETCH(QString, command);
        QFETCH(int, category);
        QFETCH(int, proxyRow);
        QFETCH(QString, warning);

        ManualClock clock;
        Fixture f(
            tasksDocument({ todo("One"), todo("Two"), record("Done", isoDaysAgo(clock, 0)) }));
        f.filtered.setCategory(category);
        MessageRecorder recorder;
        bool result = true;
        if (command == QLatin1String("start")) {
            result = f.filtered.startTask(proxyRow);
        } else if (command == QLatin1String("remove")) {
            result = f.filtered.removeTask(proxyRow);
        } else if (command == QLatin1String("removeDone")) {
            result = f.filtered.removeDoneTask(proxyRow);
        } else {
            result = f.filtered.markDone(proxyRow);
        }
        QVERIFY(!result);
        QCOMPARE(recorder.count(QtWarningMsg, warning), 1);
        QVERIFY(!f.list.hasPendingAction());
    }

    // The Done list's Remove: the record leaves the view and tasks.json, and the journal is told
    // which run it was.
    void removeADoneRecord()
    {
        ManualClock clock;
        // "Accident" has zero time spent and starts at 09:15:07, after "Kept" at 08:00, so it
        // heads today's list.
        Fixture f(tasksDocument({ todo("Kept todo"), record("Kept", isoDaysAgo(clock, 0)),
            record("Accident", isoDaysAgo(clock, 0, QTime(9, 15, 7)), 0) }));
        QSignalSpy removed(&f.list, &TasksListModel::doneTaskRemoved);
        QCOMPARE(f.view(TaskCategory::Today), (QStringList { "Accident", "Kept" }));
        QVERIFY(f.filtered.removeDoneTask(0));
        QCOMPARE(f.view(TaskCategory::Today), QStringList { "Kept" });
        QCOMPARE(f.storedDescriptions(), (QStringList { "Kept todo", "Kept" }));
        QCOMPARE(removed.count(), 1);
        // The signal carries the start time and description of the removed run.
        QCOMPARE(removed.constFirst().at(0).toDateTime(),
            QDateTime(clock.now().date(), QTime(9, 15, 7), Qt::LocalTime));
        QCOMPARE(removed.constFirst().at(1).toString(), QStringLiteral("Accident"));
    }

    void todoEntryThroughARun()
    {
        Fixture f(tasksDocument({ todo("Write tests"), todo("Refactor") }));
        f.filtered.setCategory(TaskCategory::Todo);
        QSignalSpy todoSet(&f.model, &Models::TaskModel::todoTaskSet);
        QVERIFY(f.filtered.startTask(1));
        QCOMPARE(todoSet.count(), 1);
        QCOMPARE(f.model.getTaskDescription(), QStringLiteral("Refactor"));
        QCOMPARE(f.model.getTodoTaskID(), 1);

        f.model.setMinutes(1);
        f.model.setSeconds(0);
        QVERIFY(f.model.start());
        QVERIFY(!f.controller.getReminderTimer().isActive());
        QCOMPARE(f.view(TaskCategory::Todo), QStringList { "Write tests" });
        // recordAt indexes the whole list, not the view.
        QCOMPARE(int(f.list.recordAt(1)->category), int(TaskCategory::TodoInProgress));

        // The hourly pass never turns the running entry back into a TODO.
        f.controller.onReevaluation();
        QCOMPARE(int(f.list.recordAt(1)->category), int(TaskCategory::TodoInProgress));

        // The finished run turns the entry into Removed and appends a done record at row 2 with id
        // 2 and the full minute.
        f.finishRun(60000);
        QCOMPARE(int(f.list.recordAt(1)->category), int(TaskCategory::Removed));
        QCOMPARE(f.view(TaskCategory::Today), QStringList { "Refactor" });
        QCOMPARE(f.list.recordAt(2)->id, 2);
        QCOMPARE(f.list.recordAt(2)->timeSpent, 60000);
        QVERIFY(f.controller.getReminderTimer().isActive());
        QCOMPARE(f.storedDescriptions(), (QStringList { "Write tests", "Refactor" }));
    }

    void cancelledRunReturnsTheEntry()
    {
        Fixture f(tasksDocument({ todo("Write tests") }));
        f.filtered.setCategory(TaskCategory::Todo);
        QVERIFY(f.filtered.startTask(0));
        QVERIFY(f.model.start());
        QVERIFY(f.view(TaskCategory::Todo).isEmpty());
        f.model.cancel();
        QCOMPARE(f.view(TaskCategory::Todo), QStringList { "Write tests" });
        QCOMPARE(f.list.rowCount(), 1);
        QVERIFY(f.controller.getReminderTimer().isActive());
    }

    void markDoneResetsOnlyTheIdleTimerHoldingThatEntry_data()
    {
        // Columns: the list row handed to the timer, whether the timer is then started, and
        // whether marking row 0 done should reset the timer.
        QTest::addColumn<int>("preparedRow");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("reset");

        QTest::addRow("this entry prepared, idle") << 0 << false << true;
        QTest::addRow("this entry running") << 0 << true << false;
        QTest::addRow("another entry prepared") << 1 << false << false;
    }

    void markDoneResetsOnlyTheIdleTimerHoldingThatEntry()
    {
        QFETCH(int, preparedRow);
        QFETCH(bool, running);
        QFETCH(bool, reset);

        Fixture f(tasksDocument({ todo("First"), todo("Second") }));
        // Hands the list row straight to the timer without going through the view.
        QVERIFY(f.list.startTodoTask(quint64(preparedRow)));
        if (running) {
            QVERIFY(f.model.start());
        }
        QSignalSpy resetSpy(&f.model, &Models::TaskModel::taskReset);
        // Only an idle timer holding row 0 is reset, and that reset clears its description.
        QVERIFY(f.list.markDone(0));
        QCOMPARE(resetSpy.count(), reset ? 1 : 0);
        QCOMPARE(f.model.getTaskDescription().isEmpty(), reset);
    }

    // The hourly timer runs on the clock: each hour of the manual clock is one re-evaluation.
    void reevaluationFollowsTheCalendar()
    {
        // One hour in milliseconds.
        constexpr qint64 hour = 3600000;
        Fixture f;
        QSignalSpy revaluated(&f.controller, &TasksController::revaluated);
        {
            MessageRecorder recorder;
            // One millisecond short of the hour fires nothing; the last millisecond brings the
            // first pass.
            f.clock.advance(hour - 1);
            QCOMPARE(revaluated.count(), 0);
            f.clock.advance(1);
            QCOMPARE(
                recorder.count(QtDebugMsg, QStringLiteral("There're no tasks to reevaluate")), 1);
            QCOMPARE(revaluated.count(), 1);
        }

        // The next pass comes at 23:30, the one after at half past midnight.
        f.clock.setWallClock(QDateTime(QDate(2026, 12, 12), QTime(22, 30), Qt::LocalTime));
        f.model.setTaskDescription(QStringLiteral("Late work"));
        f.model.setMinutes(1);
        QVERIFY(f.model.start());
        f.finishRun(60000);
        // The pass at 23:30 changes nothing visible, so the list sends no model reset.
        QSignalSpy reset(&f.list, &QAbstractItemModel::modelReset);
        f.clock.advance(hour - 60000);
        QCOMPARE(revaluated.count(), 2);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(f.view(TaskCategory::Today), QStringList { "Late work" });

        // The pass after midnight moves the run from today to yesterday.
        f.clock.advance(hour);
        QCOMPARE(revaluated.count(), 3);
        QCOMPARE(f.view(TaskCategory::Today), QStringList());
        QCOMPARE(f.view(TaskCategory::Yesterday), QStringList { "Late work" });

        // A week of hourly passes later, in another ISO week.
        f.clock.advance(7 * 24 * hour);
        QCOMPARE(revaluated.count(), 3 + 7 * 24);
        QCOMPARE(f.view(TaskCategory::ThisWeek), QStringList());
        // A week on, the run has left this ISO week but still counts under this month.
        QCOMPARE(f.view(TaskCategory::ThisMonth), QStringList { "Late work" });
    }

    void reminder()
    {
        Fixture f(tasksDocument({ todo("One"), todo("Two"), todo("Three") }));
        QSignalSpy reminded(&f.controller, &TasksController::pendingTodoReminder);
        QVERIFY(f.controller.getReminderTimer().isActive());
        QCOMPARE(f.controller.getReminderTimer().interval(), 1800000);
        f.controller.onPendingTodoReminder();
        QCOMPARE(reminded.size(), 1);
        QCOMPARE(reminded.first().first().toInt(), 3);

        MessageRecorder recorder;
        // Saving with nothing changed must not restart the reminder, so the running schedule is
        // kept.
        f.settings.save();
        QCOMPARE(recorder.count(QtDebugMsg, QStringLiteral("restart: true")), 0);

        // Selecting index 1 and saving restarts the reminder at a 15-minute interval.
        f.settings.setTodoReminderSelectedIndex(1);
        f.settings.save();
        QCOMPARE(recorder.count(QtDebugMsg, QStringLiteral("restart: true")), 1);
        QCOMPARE(f.controller.getReminderTimer().interval(), 900000);

        // A running task stops the reminder; a settings save or a new TODO entry starts it again.
        QVERIFY(f.model.start());
        QVERIFY(!f.controller.getReminderTimer().isActive());
        // Saving settings restarts the reminder even while a task is running.
        f.settings.save();
        QVERIFY(f.controller.getReminderTimer().isActive());
        f.model.stop();
        QVERIFY(f.model.start());
        QVERIFY(!f.controller.getReminderTimer().isActive());
        f.list.addTodoTask(QStringLiteral("Four"));
        QVERIFY(f.controller.getReminderTimer().isActive());
    }

    // Chosen at 09:50 with a 30-minute reminder running since 09:30: the reminder follows
    // the new interval once the choice is saved, a second later, instead of the old one.
    void newReminderIntervalTakesEffectOnceSaved()
    {
        constexpr qint64 minute = 60000;
        Fixture f(tasksDocument({ todo("One") }));
        QSignalSpy reminded(&f.controller, &TasksController::pendingTodoReminder);
        f.clock.advance(20 * minute);
        // The property is set by name through the meta-object and must be accepted; the save
        // follows one second later.
        QVERIFY(f.settings.setProperty("todoReminderSelectedIndex", 1));
        f.clock.advance(1000);
        QCOMPARE(f.controller.getReminderTimer().interval(), 900000);

        // The 15-minute interval counts from the save at 09:50:01, so the reminder is due at
        // 10:05:01 and not at 10:00.
        f.clock.advance(15 * minute - 1);
        QCOMPARE(reminded.size(), 0);
        f.clock.advance(1);
        QCOMPARE(reminded.size(), 1);
        QCOMPARE(f.clock.now().time(), QTime(10, 5, 1));
        f.clock.advance(15 * minute);
        QCOMPARE(reminded.size(), 2);
    }

    // A row shows the start of a long description; the record, and the file, keep all of it.
    void longDescriptionsAreShownShort_data()
    {
        // Columns: the stored description and the text the row shows for it.
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("shown");

        const QString emoji = QStringLiteral("\U0001F345");
        QTest::addRow("short") << "Call the bank"
                               << "Call the bank";
        QTest::addRow("just fits") << QString(300, 'a') << QString(300, 'a');
        // At 301 characters the row shows the first 300 followed by an ellipsis, U+2026.
        QTest::addRow("one too many") << QString(301, 'a') << QString(300, 'a') + QChar(0x2026);
        QTest::addRow("a character outside the basic plane at the cut")
            << QString(299, 'a') + emoji + "b" << QString(299, 'a') + QChar(0x2026);
        QTest::addRow("a megabyte") << QString(1 << 20, 'x') << QString(300, 'x') + QChar(0x2026);
    }

    void longDescriptionsAreShownShort()
    {
        QFETCH(QString, description);
        QFETCH(QString, shown);

        Fixture f(tasksDocument({ todo(description) }));
        f.filtered.setCategory(TaskCategory::Todo);
        QCOMPARE(f.filtered.index(0, 0).data(TasksListModel::DescriptionRole).toString(), shown);
        // The record keeps the whole description, even a megabyte.
        QCOMPARE(f.list.recordAt(0)->description, description);
        // Adding an entry forces a save, so the file's copy can be checked too.
        f.list.addTodoTask(QStringLiteral("another"));
        QCOMPARE(f.storedDescriptions().first(), description);
    }

    void durations_data()
    {
        QTest::addColumn<int>("millis");
        QTest::addColumn<QString>("text");

        // Below an hour a duration is shown as minutes:seconds, so 1500000 ms gives 25:00; 3725000
        // ms is 1 h 2 min 5 s and gains an hours field.
        QTest::addRow("25 minutes") << 1500000 << "25:00";
        QTest::addRow("over an hour") << 3725000 << "01:02:05";
        // Leftover milliseconds are dropped: 59999 ms shows 00:59.
        QTest::addRow("just under a minute") << 59999 << "00:59";
        QTest::addRow("marked done") << 1000 << "00:01";
        QTest::addRow("zero") << 0 << "00:00";
    }

    void durations()
    {
        QFETCH(int, millis);
        QFETCH(QString, text);
        QCOMPARE(TasksListModel::formatDuration(millis), text);
    }

    void pendingSaveIsWrittenWhenTheListGoes()
    {
        TestEnvironment test;
        ManualClock clock;
        {
            // A list on its own, built without a Fixture, so that its destruction can be placed
            // inside this scope.
            TasksListModel list(test.environment(), clock);
            list.initialize();
            list.addTodoTask(QStringLiteral("Last thing"));
            // 200 ms after the change the save is still pending and no file exists yet.
            clock.advance(200);
            QVERIFY(list.hasPendingAction());
            QVERIFY(!QFileInfo::exists(test.filePath(QStringLiteral("tasks.json"))));
        }
        // Leaving the scope destroys the list, and the pending save is written then.
        const QJsonArray stored
            = QJsonDocument::fromJson(test.readFile(QStringLiteral("tasks.json")))
                  .object()
                  .value("tasks")
                  .toArray();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().toObject().value("description").toString(),
            QStringLiteral("Last thing"));
    }
};

// Runs the tests under a non-GUI application object, since none of them needs a window.
QTEST_GUILESS_MAIN(TestTasksListModel)
#include "tst_TasksListModel.moc"
