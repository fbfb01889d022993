// What the journal of runs costs with a long history: the Statistics page's queries, opening the
// file, and the CSV export, over 1 000 to 100 000 runs. Run with: tools/setup.sh bench
#include "Common/SystemClock.h"
#include "Models/JournalCsv.h"
#include "Models/JournalDatabase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

// A journal of `count` runs over the last two years, 25 minutes each, most of them finished,
// with 400 different descriptions; the today of the queries is the newest run's day.
class JournalFile
{
public:
    // The journal is first opened through JournalDatabase so that the runs table exists before
    // fill inserts into it. Its scope ends, closing that connection, before fill opens a second
    // one on the same file.
    explicit JournalFile(int count)
        : path(folder.filePath(QStringLiteral("journal.db")))
    {
        {
            Models::JournalDatabase database(path, QString(), false, clock);
            if (!database.open(false)) {
                qFatal("Cannot create the benchmark's journal");
            }
        }
        fill(count);
    }

    const QString &getPath() const { return path; }
    QString outputPath() const { return folder.filePath(QStringLiteral("history.csv")); }
    const Common::SystemClock &getClock() const { return clock; }

private:
    // The inner braces destroy the QSqlQuery and QSqlDatabase before removeDatabase, as Qt
    // requires for a named connection that is still referenced.
    void fill(int count)
    {
        const QString connection = QStringLiteral("bench-fill");
        {
            QSqlDatabase database
                = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            database.setDatabaseName(path);
            database.open();
            QSqlQuery query(database);
            // One transaction around every insert, so SQLite commits once and not once per run.
            query.exec(QStringLiteral("BEGIN"));
            // Every run gets offset 3600 s, focused and planned time of 1 500 000 ms (25 minutes)
            // and no pause.
            query.prepare(QStringLiteral(
                "INSERT INTO runs (start_utc_ms, start_offset_s, end_utc_ms, end_offset_s,"
                " start_day, focused_ms, planned_ms, paused_ms, description, outcome)"
                " VALUES (?, 3600, ?, 3600, ?, 1500000, 1500000, 0, ?, ?)"));
            // 730 days in milliseconds: 63 072 000 000.
            const qint64 span = 730LL * 24 * 3600 * 1000;
            const qint64 newest = QDateTime::currentMSecsSinceEpoch();
            for (int i = 0; i < count; ++i) {
                // Multiplying before dividing spreads the runs evenly back from newest without
                // losing precision. With count 1000, i 500 starts 365 days before newest.
                const qint64 start = newest - span * i / count;
                query.addBindValue(start);
                query.addBindValue(start + 1500000);
                // start_day is the Julian day of the start's date at UTC+1, the same offset
                // written to the offset columns.
                query.addBindValue(QDateTime::fromMSecsSinceEpoch(start, Qt::OffsetFromUTC, 3600)
                                       .date()
                                       .toJulianDay());
                // i % 400 repeats 400 descriptions, so the top-five query has real groups to
                // count.
                query.addBindValue(
                    QStringLiteral("Task number %1 of an ordinary length").arg(i % 400));
                // Runs 0, 7, 14 and so on are stopped, about one in seven.
                query.addBindValue(
                    i % 7 == 0 ? QStringLiteral("stopped") : QStringLiteral("finished"));
                query.exec();
            }
            query.exec(QStringLiteral("COMMIT"));
        }
        QSqlDatabase::removeDatabase(connection);
    }

    QTemporaryDir folder;
    QString path;
    Common::SystemClock clock;
};

// Each size is built once and kept in this static map, so every benchmark and repetition that asks
// for the same count reuses one file.
JournalFile &journalOf(int count)
{
    static std::map<int, std::unique_ptr<JournalFile>> files;
    std::unique_ptr<JournalFile> &file = files[count];
    if (!file) {
        file = std::make_unique<JournalFile>(count);
    }
    return *file;
}

// All the Statistics page asks: today, this week, the last 14 days, the top five, the streak.
void BM_Statistics(benchmark::State &state)
{
    JournalFile &file = journalOf(int(state.range(0)));
    Models::JournalDatabase database(file.getPath(), QString(), false, file.getClock());
    database.open(false);
    const QDate today = QDate::currentDate();
    // Monday of the current week: on a Thursday, dayOfWeek is 4 and the date moves back three
    // days.
    const QDate weekStart = today.addDays(1 - today.dayOfWeek());
    for (auto _ : state) {
        // The database is opened once before the loop, so only the queries are timed.
        const Models::JournalStatistics statistics = database.statistics(today, weekStart);
        benchmark::DoNotOptimize(statistics.weekMs);
    }
}

// On the journal's own thread, after the first frame: the check of the schema.
void BM_Open(benchmark::State &state)
{
    JournalFile &file = journalOf(int(state.range(0)));
    for (auto _ : state) {
        // Constructed and opened inside the loop, so each iteration pays for opening the file and
        // checking the schema.
        Models::JournalDatabase database(file.getPath(), QString(), false, file.getClock());
        benchmark::DoNotOptimize(database.open(false));
    }
}

void BM_ExportCsv(benchmark::State &state)
{
    JournalFile &file = journalOf(int(state.range(0)));
    Models::JournalDatabase database(file.getPath(), QString(), false, file.getClock());
    database.open(false);
    QString reason;
    for (auto _ : state) {
        // Every iteration overwrites the same history.csv in the journal's temporary folder.
        benchmark::DoNotOptimize(Models::JournalCsv::write(database, file.outputPath(), &reason));
    }
}

} // namespace

BENCHMARK(BM_Statistics)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportCsv)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char *argv[])
{
    Common::SystemClock::cacheLocalTimeZone();
    QCoreApplication application(argc, argv);
    // Every Qt message is discarded while the benchmarks run. A qFatal still ends the process, but
    // its text is lost.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
