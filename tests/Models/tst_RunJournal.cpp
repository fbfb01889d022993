/*
 * Checks RunJournal, which stores runs in a journal database and reports asynchronously through
 * its opened, changed and statisticsReady signals. Each test drives a journal inside a block, so
 * destroying it writes whatever is still pending, then reads the file back with a fresh
 * JournalDatabase through readRuns. The cases cover the file's mode and journaling, the one-time
 * import of tasks.json, runs met both through the import and directly, setting a damaged file
 * aside, and removal by record or by start and text. They also cover runs recorded from TaskModel
 * through RunRecorder and an in-memory mode that leaves no file.
 */
#include "ManualClock.h"
#include "Models/JournalDatabase.h"
#include "Models/JournalRun.h"
#include "Models/RunJournal.h"
#include "Models/RunRecorder.h"
#include "Models/TaskModel.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <sys/stat.h>

using Models::JournalDatabase;
using Models::JournalRun;
using Models::RunJournal;

namespace {

// The run ends focusedMs after its start and always plans 25 minutes; recordId stays -1 unless a
// test needs to remove or match by record.
JournalRun makeRun(const QDateTime &start, qint64 focusedMs, const QString &description,
    bool finished = true, int recordId = -1)
{
    JournalRun run;
    run.setStart(start);
    run.setEnd(start.addMSecs(focusedMs));
    run.focusedMs = focusedMs;
    run.plannedMs = 25 * 60 * 1000;
    run.description = description;
    run.finished = finished;
    run.recordId = recordId;
    return run;
}

// Opens the file with its own database object, apart from any RunJournal, and collects every run
// in forEachRun order; a file that fails to open gives an empty list.
QVector<JournalRun> readRuns(const QString &path, const ManualClock &clock)
{
    JournalDatabase database(path, QString(), false, clock);
    QVector<JournalRun> runs;
    if (database.open(false)) {
        database.forEachRun([&runs](const JournalRun &run) { runs.append(run); });
    }
    return runs;
}

QStringList descriptions(const QVector<JournalRun> &runs)
{
    QStringList list;
    for (const JournalRun &run : runs) {
        list.append(run.description);
    }
    return list;
}

// One answer of the file itself, through a connection of the test's own.
QVariant pragma(const QString &path, const QString &name)
{
    QVariant value;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        database.open();
        QSqlQuery query(database);
        if (query.exec(QStringLiteral("PRAGMA ") + name) && query.next()) {
            value = query.value(0);
        }
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

// The first task starts in year 9999 with no time spent, and each description adds a task at 09:00
// on day i + 1 of December 2026 with 1500000 ms spent. The day is a single digit, so up to nine
// descriptions fit.
QByteArray tasksJson(const QStringList &descriptions)
{
    QByteArray json = "{\"tasks\": [{\"description\": \"A todo\", \"start_time\": "
                      "\"9999-12-30T00:00:00\", \"time_spent\": 0}";
    for (int i = 0; i < descriptions.size(); ++i) {
        json += ", {\"description\": \"" + descriptions[i].toUtf8()
            + "\", \"start_time\": \"2026-12-0" + QByteArray::number(i + 1)
            + "T09:00:00\", \"time_spent\": 1500000}";
    }
    return json + "]}";
}

} // namespace

class TestRunJournal : public QObject
{
    Q_OBJECT

private slots:
    void writesThroughItsWorkerIntoAPrivateWalFile();
    void importsTheDoneRecordsOfTasksJsonOnce();
    void keepsARunImportedAndRecordedOnce();
    void keepsADamagedJournalAsideAndStartsANewOne_data();
    void keepsADamagedJournalAsideAndStartsANewOne();
    void removesARunByItsRecord();
    void recordsFinishedAndStoppedRuns();
    void keepsTheMemoryOnlyModeInMemory();
};

// changed.wait() confirms the first write; the second append is left pending and must still reach
// the file when the journal is destroyed at the end of the block.
void TestRunJournal::writesThroughItsWorkerIntoAPrivateWalFile()
{
    TestEnvironment test;
    ManualClock clock;
    const QString path = test.filePath(RunJournal::fileName());
    {
        RunJournal journal(test.environment(), clock);
        QSignalSpy opened(&journal, &RunJournal::opened);
        QSignalSpy changed(&journal, &RunJournal::changed);
        journal.open();
        QVERIFY(opened.wait());
        QCOMPARE(opened.constFirst().constFirst().toBool(), true);
        journal.append(makeRun(clock.now(), 60000, QStringLiteral("First")));
        QVERIFY(changed.wait());
        // Asked for just before the program closes: closing still writes it.
        journal.append(makeRun(clock.now().addSecs(120), 1000, QStringLiteral("Last"), false));
    }
    const QVector<JournalRun> runs = readRuns(path, clock);
    QCOMPARE(descriptions(runs), QStringList({ "First", "Last" }));
    // The start is stored as UTC milliseconds together with its offset in seconds.
    QCOMPARE(runs[0].startUtcMs, clock.now().toMSecsSinceEpoch());
    QCOMPARE(runs[0].startOffsetSeconds, clock.now().offsetFromUtc());
    QCOMPARE(runs[0].focusedMs, 60000);
    QCOMPARE(runs[0].finished, true);
    QCOMPARE(runs[1].finished, false);

    struct stat status
    {
    };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    // The file must be readable and writable by its owner alone, use WAL journaling and carry the
    // current schema version in user_version.
    QCOMPARE(status.st_mode & 0777, 0600u);
    QCOMPARE(pragma(path, QStringLiteral("journal_mode")).toString(), QStringLiteral("wal"));
    QCOMPARE(pragma(path, QStringLiteral("user_version")).toInt(), JournalDatabase::schemaVersion);
}

void TestRunJournal::importsTheDoneRecordsOfTasksJsonOnce()
{
    TestEnvironment test;
    ManualClock clock;
    const QString path = test.filePath(RunJournal::fileName());
    const QString tasksPath = test.filePath(QStringLiteral("tasks.json"));
    test.writeFile(QStringLiteral("tasks.json"), tasksJson({ "Old one", "Old two" }));
    const QByteArray tasksBefore = test.readFile(QStringLiteral("tasks.json"));
    {
        JournalDatabase database(path, tasksPath, false, clock);
        // The first open creates the journal and imports the done records of tasks.json.
        QVERIFY(database.open(true));
    }
    QVector<JournalRun> runs = readRuns(path, clock);
    // The first task of tasks.json is not among the stored runs.
    QCOMPARE(descriptions(runs), QStringList({ "Old one", "Old two" }));
    // The start is read as local time and the end derived from time_spent: 1500000 ms puts it 1500
    // s later.
    QCOMPARE(runs[0].start(), QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::LocalTime));
    QCOMPARE(runs[0].focusedMs, 1500000);
    QCOMPARE(runs[0].end(), runs[0].start().addSecs(1500));
    // Importing must leave tasks.json unchanged byte for byte.
    QCOMPARE(test.readFile(QStringLiteral("tasks.json")), tasksBefore);

    // Later starts leave the journal to its own runs, whatever tasks.json holds by then.
    test.writeFile(QStringLiteral("tasks.json"), tasksJson({ "Old one", "Old two", "New" }));
    {
        JournalDatabase database(path, tasksPath, false, clock);
        QVERIFY(database.open(true));
    }
    QCOMPARE(descriptions(readRuns(path, clock)), QStringList({ "Old one", "Old two" }));
}

// A run that ends before the journal first opens reaches tasks.json first, and the journal both
// through the import and as itself: it is kept once, as itself.
void TestRunJournal::keepsARunImportedAndRecordedOnce()
{
    TestEnvironment test;
    ManualClock clock;
    test.writeFile(QStringLiteral("tasks.json"), tasksJson({ "Old one", "Just ended" }));
    {
        RunJournal journal(test.environment(), clock);
        JournalRun run = makeRun(QDateTime(QDate(2026, 12, 2), QTime(9, 0, 0, 420), Qt::LocalTime),
            1500000, QStringLiteral("Just ended"), false, 1);
        journal.append(run);
        // The first append matches the imported entry of 2 December at 09:00 and takes its place,
        // as the 420 ms and finished flag of runs[1] show. The second, one second later, matches
        // nothing and is kept as a run of its own.
        run.setStart(run.start().addSecs(1));
        journal.append(run);
    }
    const QVector<JournalRun> runs = readRuns(test.filePath(RunJournal::fileName()), clock);
    QCOMPARE(descriptions(runs), QStringList({ "Old one", "Just ended", "Just ended" }));
    QCOMPARE(runs[1].finished, false);
    QCOMPARE(runs[1].startUtcMs % 1000, 420);
}

void TestRunJournal::keepsADamagedJournalAsideAndStartsANewOne_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("foreignDatabase");
    // Three kinds of damage: bytes that are not a database, a header cut short, and a valid SQLite
    // file whose tables and user_version are not the journal's.
    QTest::newRow("not a database") << QByteArray(4096, 'x') << false;
    QTest::newRow("a torn header") << QByteArray("SQLite format 3\0garbage", 23) << false;
    QTest::newRow("someone else's database") << QByteArray() << true;
}

void TestRunJournal::keepsADamagedJournalAsideAndStartsANewOne()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, foreignDatabase);
    TestEnvironment test;
    // The clock fixes the instant in the name of the set-aside copy: .corrupt- followed by the
    // date, the time and the milliseconds.
    ManualClock clock(QDateTime(QDate(2026, 12, 12), QTime(9, 30), Qt::UTC).toLocalTime());
    const QString path = test.filePath(RunJournal::fileName());
    if (foreignDatabase) {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "foreign");
        database.setDatabaseName(path);
        QVERIFY(database.open());
        QSqlQuery(database).exec(QStringLiteral("CREATE TABLE notes (text TEXT)"));
        QSqlQuery(database).exec(QStringLiteral("PRAGMA user_version=7"));
        database.close();
    } else {
        QVERIFY(test.writeFile(RunJournal::fileName(), content));
    }
    // The handle made in the if block is already gone here, so the named connection can be removed
    // without an in-use warning.
    QSqlDatabase::removeDatabase("foreign");
    const QByteArray damaged = test.readFile(RunJournal::fileName());
    // A WAL left beside it belongs to the damaged file and must not spoil the new one.
    test.writeFile(RunJournal::fileName() + QStringLiteral("-wal"), QByteArray(64, 'w'));

    {
        RunJournal journal(test.environment(), clock);
        QSignalSpy opened(&journal, &RunJournal::opened);
        QSignalSpy changed(&journal, &RunJournal::changed);
        // No explicit open call: the append itself leads to opened being emitted.
        journal.append(makeRun(clock.now(), 60000, QStringLiteral("After")));
        QVERIFY(changed.wait());
        QCOMPARE(opened.constFirst().constFirst().toBool(), true);
    }
    const QString suffix = QStringLiteral(".corrupt-20261212-093000-000");
    // The damaged bytes are kept unchanged under the suffixed name, and the new file holds only
    // the run appended afterwards.
    QCOMPARE(test.readFile(RunJournal::fileName() + suffix), damaged);
    QCOMPARE(descriptions(readRuns(path, clock)), QStringList({ "After" }));
}

void TestRunJournal::removesARunByItsRecord()
{
    TestEnvironment test;
    ManualClock clock;
    const QString path = test.filePath(RunJournal::fileName());
    const QDateTime start = clock.now().addMSecs(250);
    {
        RunJournal journal(test.environment(), clock);
        // Runs 7 and 8 share a start, so removal by record id must pick the right one of the two.
        journal.append(makeRun(start, 1000, QStringLiteral("Undone"), false, 7));
        journal.append(makeRun(start, 1000, QStringLiteral("Kept"), false, 8));
        journal.append(makeRun(start.addSecs(60), 1000, QStringLiteral("Removed from the list")));
        journal.append(makeRun(start.addSecs(120), 1000, QStringLiteral("Kept too")));
        journal.remove(7);
        // An id no run of this session has, as after a restart.
        journal.remove(3);
        // As tasks.json has it: local time, whole seconds.
        const QDateTime stored = start.addSecs(60);
        // The start is rebuilt in local time without its 250 ms, yet it must still match the
        // stored run that carries them.
        journal.removeRun(
            QDateTime(stored.date(),
                QTime(stored.time().hour(), stored.time().minute(), stored.time().second()),
                Qt::LocalTime),
            QStringLiteral("Removed from the list"));
    }
    QCOMPARE(descriptions(readRuns(path, clock)), QStringList({ "Kept", "Kept too" }));
}

void TestRunJournal::recordsFinishedAndStoppedRuns()
{
    TestEnvironment test;
    ManualClock clock;
    const QDateTime firstStart = clock.now();
    {
        // The TaskModel and RunJournal are built before the RunRecorder that takes both, and all
        // three end together with the block.
        Models::TaskModel taskModel(test.environment(), clock);
        RunJournal journal(test.environment(), clock);
        Models::RunRecorder recorder(taskModel, journal, clock);
        taskModel.initialize();
        taskModel.setHours(0);
        taskModel.setMinutes(1);
        taskModel.setSeconds(0);
        taskModel.setTaskDescription(QStringLiteral("Runs out"));
        QVERIFY(taskModel.start());
        // Advancing past the one-minute plan runs the task out, and that alone records a finished
        // run.
        clock.advance(61000);
        QVERIFY(!taskModel.getInProgress());

        taskModel.setTaskDescription(QStringLiteral("Stopped"));
        QVERIFY(taskModel.start());
        clock.advance(20000);
        // Stopping after 20 s records an unfinished run with 20000 ms focused, the 60000 ms plan
        // and an end at the clock's current time.
        taskModel.stop();

        // Cancelled runs leave no record.
        QVERIFY(taskModel.start());
        taskModel.cancel();
    }
    const QVector<JournalRun> runs = readRuns(test.filePath(RunJournal::fileName()), clock);
    QCOMPARE(descriptions(runs), QStringList({ "Runs out", "Stopped" }));
    QCOMPARE(runs[0].finished, true);
    QCOMPARE(runs[0].focusedMs, 60000);
    QCOMPARE(runs[0].plannedMs, 60000);
    QCOMPARE(runs[0].start(), firstStart);
    QCOMPARE(runs[1].finished, false);
    QCOMPARE(runs[1].focusedMs, 20000);
    QCOMPARE(runs[1].plannedMs, 60000);
    QCOMPARE(runs[1].pausedMs, 0);
    QCOMPARE(runs[1].end(), clock.now());
}

void TestRunJournal::keepsTheMemoryOnlyModeInMemory()
{
    TestEnvironment test({ QStringLiteral("--in-memory") });
    ManualClock clock;
    test.writeFile(QStringLiteral("tasks.json"), tasksJson({ "Imported" }));
    RunJournal journal(test.environment(), clock);
    QSignalSpy ready(&journal, &RunJournal::statisticsReady);
    journal.append(makeRun(clock.now(), 60000, QStringLiteral("Today")));
    // Statistics are asked for asynchronously and arrive in statisticsReady as a JournalStatistics
    // value.
    journal.requestStatistics(clock.now().date(), QDate(2026, 11, 30));
    QVERIFY(ready.wait());
    const auto statistics = ready.constFirst().constFirst().value<Models::JournalStatistics>();
    QCOMPARE(statistics.todayMs, 60000);
    // Two top tasks mean the tasks.json entry was imported alongside today's run, even though no
    // journal file is ever created.
    QCOMPARE(statistics.topTasks.size(), 2);
    QVERIFY(!QFileInfo::exists(test.filePath(RunJournal::fileName())));
}

QTEST_GUILESS_MAIN(TestRunJournal)

#include "tst_RunJournal.moc"
