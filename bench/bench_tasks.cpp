// How the task list scales: loading tasks.json into the list and its first filtered view,
// saving it, and switching the view's category, each next to the bare JSON work on the same
// document. Run with: tools/setup.sh bench
#include "Common/SystemClock.h"
#include "Common/SystemEnvironment.h"
#include "Models/FilteredTasksListModel.h"
#include "Models/SettingsModel.h"
#include "Models/TaskCategory.h"
#include "Models/TaskModel.h"
#include "Models/TasksController.h"
#include "Models/TasksListModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

using Models::TaskCategory;

// A data folder with a tasks.json of `count` records: one in ten a TODO entry, the others done
// within the last 25 days.
class TasksFolder
{
public:
    explicit TasksFolder(int count)
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        environment = std::make_unique<Common::SystemEnvironment>(
            QStringList { QCoreApplication::applicationFilePath() });
        environment->ensureDefaultDirectories();

        const QDateTime now = QDateTime::currentDateTime();
        QJsonArray tasks;
        for (int i = 0; i < count; ++i) {
            const bool todo = i % 10 == 0;
            const QDateTime start = now.addSecs(-qint64(i) * 25 * 24 * 3600 / count);
            tasks.append(QJsonObject {
                { "description",
                    QStringLiteral("Task number %1 with a description of ordinary length").arg(i) },
                { "start_time",
                    todo ? QStringLiteral("9999-12-30T00:00:00") : start.toString(Qt::ISODate) },
                { "time_spent", todo ? 0 : 1500000 },
            });
        }
        content = QJsonDocument(QJsonObject { { "tasks", tasks } }).toJson(QJsonDocument::Indented);
        QFile file(environment->path({ QStringLiteral("tasks.json") }));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            qFatal("Cannot write the benchmark's tasks.json");
        }
    }

    QTemporaryDir home;
    std::unique_ptr<Common::SystemEnvironment> environment;
    QByteArray content;
};

// The models as the application object builds them.
struct TaskListStack
{
    explicit TaskListStack(Common::ISystemEnvironment &environment)
        : settings(environment, clock)
        , model(environment, clock)
        , list(environment, clock)
        , controller(list, model, settings, clock)
    { }

    Common::SystemClock clock;
    Models::SettingsModel settings;
    Models::TaskModel model;
    Models::TasksListModel list;
    Models::TasksController controller;
};

template<typename Work>
double bestMillis(Work work, int repetitions = 5)
{
    double best = 1e300;
    for (int i = 0; i < repetitions; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// Runs `work` once per benchmark iteration and reports its best time next to the bare Qt
// figure it is measured against.
template<typename Work>
void reportBestAgainst(
    benchmark::State &state, const char *bareName, double bareMillis, int records, Work work)
{
    double best = 1e300;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    state.counters[bareName] = bareMillis;
    state.counters["best_ms"] = best;
    state.counters["ratio"] = best / bareMillis;
    state.counters["us_per_record"] = best * 1000 / records;
}

void BM_LoadAndFirstView(benchmark::State &state)
{
    const int count = int(state.range(0));
    TasksFolder folder(count);
    const double parseMillis
        = bestMillis([&] { benchmark::DoNotOptimize(QJsonDocument::fromJson(folder.content)); });

    reportBestAgainst(state, "parse_ms", parseMillis, count, [&] {
        TaskListStack stack(*folder.environment);
        stack.list.initialize();
        Models::FilteredTasksListModel view(&stack.list);
        view.setCategory(TaskCategory::Today);
        benchmark::DoNotOptimize(view.rowCount());
    });
}

void BM_Save(benchmark::State &state)
{
    const int count = int(state.range(0));
    TasksFolder folder(count);
    TaskListStack stack(*folder.environment);
    stack.list.initialize();
    const QJsonDocument document = QJsonDocument::fromJson(folder.content);
    const double toJsonMillis
        = bestMillis([&] { benchmark::DoNotOptimize(document.toJson(QJsonDocument::Indented)); });

    reportBestAgainst(state, "toJson_ms", toJsonMillis, count, [&] {
        stack.list.justChanged();
        stack.list.flushPendingAction();
    });
}

void BM_SwitchCategory(benchmark::State &state)
{
    const int count = int(state.range(0));
    TasksFolder folder(count);
    TaskListStack stack(*folder.environment);
    stack.list.initialize();
    Models::FilteredTasksListModel view(&stack.list);
    const double parseMillis
        = bestMillis([&] { benchmark::DoNotOptimize(QJsonDocument::fromJson(folder.content)); });

    const int categories[] = { TaskCategory::Today, TaskCategory::ThisMonth, TaskCategory::Todo,
        TaskCategory::ThisWeek };
    // Categories select very different numbers of rows, so the mean tells more than the best.
    int next = 0;
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        view.setCategory(categories[next++ % 4]);
        benchmark::DoNotOptimize(view.rowCount());
        total += timer.nsecsElapsed() / 1e6;
    }
    const double mean = total / double(state.iterations());
    state.counters["parse_ms"] = parseMillis;
    state.counters["mean_ms"] = mean;
    state.counters["ratio"] = mean / parseMillis;
}

} // namespace

BENCHMARK(BM_LoadAndFirstView)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_Save)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_SwitchCategory)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char *argv[])
{
    // As the program does at start.
    Common::SystemClock::cacheLocalTimeZone();
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tamarune"));
    // The models log every step; a benchmark measures the work, not the terminal.
    qSetMessagePattern(QString());
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
