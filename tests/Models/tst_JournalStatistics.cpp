/*
 * Checks JournalDatabase::statistics for a given today and week start. It gives today's focused
 * time, the week's, a streak of consecutive days with a finished run, per-day totals over
 * JournalStatistics::shownDays days ending today, and the week's tasks ranked by time. Each run
 * counts on the local date of the UTC offset it was started in, so the fixtures cross midnight and
 * time zones to pin down the day each run lands on. Runs are appended to an in-process database
 * built with empty paths and a ManualClock, and statistics is then queried once per case.
 */
#include "ManualClock.h"
#include "Models/JournalDatabase.h"
#include "Models/JournalRun.h"

#include <QtTest>

using Models::JournalDatabase;
using Models::JournalRun;
using Models::JournalStatistics;

namespace {

// A short form of a run; addsUpTheLocalDays derives its end and planned time from focusedMinutes.
struct FixtureRun
{
    QDateTime start;
    int focusedMinutes = 0;
    QString description;
    bool finished = true;
};

// 2026-12-14 is a Monday, the week's first day here; "today" is Wednesday the 16th.
const QDate today(2026, 12, 16);
// Runs before this date stay out of the week totals but still appear in the daily totals.
const QDate weekStart(2026, 12, 14);

// Builds a start on a December 2026 day with a whole-hour offset, UTC+1 by default: at(15, 23, 40)
// is 22:40 UTC on the 15th.
QDateTime at(int day, int hour, int minute, int offsetHours = 1)
{
    return QDateTime(
        QDate(2026, 12, day), QTime(hour, minute), Qt::OffsetFromUTC, offsetHours * 3600);
}

} // namespace

using FixtureRuns = QVector<FixtureRun>;
// Lets the fixture vector travel through a QTest data column.
Q_DECLARE_METATYPE(FixtureRuns)

class TestJournalStatistics : public QObject
{
    Q_OBJECT

private slots:
    void addsUpTheLocalDays_data();
    void addsUpTheLocalDays();
    void ranksTheWeeksTasksAndDrawsFourteenDays();
};

void TestJournalStatistics::addsUpTheLocalDays_data()
{
    QTest::addColumn<FixtureRuns>("runs");
    QTest::addColumn<qint64>("todayMinutes");
    QTest::addColumn<qint64>("weekMinutes");
    QTest::addColumn<int>("streak");

    // Even an empty journal must yield shownDays daily totals, as the test body checks.
    QTest::newRow("empty") << FixtureRuns {} << qint64(0) << qint64(0) << 0;
    // Started before midnight, ended after it: it belongs to the day it started.
    QTest::newRow("over midnight")
        << FixtureRuns { { at(15, 23, 40), 50, "Late" }, { at(16, 0, 10), 5, "Early" } }
        << qint64(5) << qint64(55) << 2;
    // The same instant falls on different local days in different zones; each run keeps the
    // day of the zone it was lived in.
    QTest::newRow("time zones") << FixtureRuns { { at(16, 1, 0, 9), 10, "Tokyo" },
        { at(15, 22, 0, -5), 20, "New York" }, { at(13, 23, 30, 1), 30, "Sunday night" } }
                                << qint64(10) << qint64(30) << 2;
    // Today has only a stopped run, yet the streak is 2 from the finished runs of the 15th and
    // 14th, so a streak may end yesterday.
    QTest::newRow("stopped runs count as focus, not for the streak")
        << FixtureRuns { { at(16, 9, 0), 10, "Stopped", false }, { at(15, 9, 0), 10, "Done" },
               { at(14, 9, 0), 10, "Done" } }
        << qint64(10) << qint64(30) << 2;
    // Nothing on the 15th, so the streak is today alone; the 13th is before the week start,
    // leaving 20 minutes in the week.
    QTest::newRow("a gap ends the streak") << FixtureRuns { { at(16, 9, 0), 10, "A" },
        { at(14, 9, 0), 10, "B" }, { at(13, 9, 0), 10, "C" } }
                                           << qint64(10) << qint64(20) << 1;
    // A run on the 17th, after today, adds to neither today nor the week; the 15th alone makes a
    // streak of 1.
    QTest::newRow("the future does not count")
        << FixtureRuns { { at(17, 9, 0), 10, "Tomorrow" }, { at(15, 9, 0), 10, "Yesterday" } }
        << qint64(0) << qint64(10) << 1;
}

// Each fixture ends exactly focusedMinutes after its start and plans the same time. The last daily
// total is today's, so it must match todayMs.
void TestJournalStatistics::addsUpTheLocalDays()
{
    QFETCH(FixtureRuns, runs);
    QFETCH(qint64, todayMinutes);
    QFETCH(qint64, weekMinutes);
    QFETCH(int, streak);

    ManualClock clock;
    JournalDatabase database(QString(), QString(), true, clock);
    QVERIFY(database.open(false));
    for (const FixtureRun &fixture : runs) {
        JournalRun run;
        run.setStart(fixture.start);
        run.setEnd(fixture.start.addSecs(fixture.focusedMinutes * 60));
        run.focusedMs = fixture.focusedMinutes * 60000LL;
        run.plannedMs = run.focusedMs;
        run.description = fixture.description;
        run.finished = fixture.finished;
        QVERIFY(database.append(run) > 0);
    }
    const JournalStatistics statistics = database.statistics(today, weekStart);
    QCOMPARE(statistics.todayMs, todayMinutes * 60000);
    QCOMPARE(statistics.weekMs, weekMinutes * 60000);
    QCOMPARE(statistics.streakDays, streak);
    QCOMPARE(statistics.dayTotalsMs.size(), JournalStatistics::shownDays);
    QCOMPARE(statistics.dayTotalsMs.constLast(), todayMinutes * 60000);
}

// Task i for i from 0 to 5 lands on the 14th, 15th or 16th (i % 3) with 10 + i minutes; Task 0's
// second run brings it to 20. The list shows five tasks, largest first, so Task 1 with 11 minutes
// is left off.
void TestJournalStatistics::ranksTheWeeksTasksAndDrawsFourteenDays()
{
    ManualClock clock;
    JournalDatabase database(QString(), QString(), true, clock);
    QVERIFY(database.open(false));
    const auto add = [&database](const QDateTime &start, int minutes, const QString &text) {
        JournalRun run;
        run.setStart(start);
        run.setEnd(start.addSecs(minutes * 60));
        run.focusedMs = minutes * 60000LL;
        run.description = text;
        run.finished = true;
        QVERIFY(database.append(run) > 0);
    };
    // Seven tasks this week, one of them in two runs; a bigger one last week stays out.
    for (int i = 0; i < 6; ++i) {
        add(at(14 + i % 3, 10, i), 10 + i, QStringLiteral("Task %1").arg(i));
    }
    add(at(16, 12, 0), 10, QStringLiteral("Task 0"));
    // The 10th is before the week start, so its 500 minutes stay out of the ranking but still fill
    // the daily slot six days before today.
    add(at(10, 12, 0), 500, QStringLiteral("Last week"));
    // The first of the fourteen days shows; the day before does not.
    add(at(3, 12, 0), 7, QStringLiteral("Fourteen days ago"));
    // The 3rd is thirteen days before the 16th and so takes the first slot of the daily totals;
    // the 2nd falls outside them.
    add(at(2, 12, 0), 9, QStringLiteral("Fifteen days ago"));

    const JournalStatistics statistics = database.statistics(today, weekStart);
    QStringList top;
    for (const JournalStatistics::TaskTotal &task : statistics.topTasks) {
        top.append(QStringLiteral("%1 %2").arg(task.description).arg(task.focusedMs / 60000));
    }
    QCOMPARE(top, QStringList({ "Task 0 20", "Task 5 15", "Task 4 14", "Task 3 13", "Task 2 12" }));
    QCOMPARE(statistics.dayTotalsMs.constFirst(), 7 * 60000LL);
    QCOMPARE(statistics.dayTotalsMs.at(JournalStatistics::shownDays - 7), 500 * 60000LL);
}

QTEST_GUILESS_MAIN(TestJournalStatistics)

#include "tst_JournalStatistics.moc"
