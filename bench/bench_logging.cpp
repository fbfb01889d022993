// What logging costs the caller: four threads log a burst of 100 000 lines together while the
// logging worker writes them out, and every call is timed. The goal is a median below 2 us;
// the caller only formats and appends in memory, the disk is the worker's.
// Run with: tools/setup.sh bench (or build/bench/tamarune_bench_logging)
#include "Common/Logger.h"
#include "Common/LoggingWorker.h"
#include "Common/SystemClock.h"
#include "Common/SystemEnvironment.h"
#include "Common/WorkerHandle.h"
#include "Common/WorkerThread.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtDebug>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int burstLines = 100000;

void BM_LogBurstCallerCost(benchmark::State &state)
{
    const int threadCount = int(state.range(0));
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    Common::SystemEnvironment environment({ QCoreApplication::applicationFilePath() });
    environment.ensureDefaultDirectories();
    Common::SystemClock clock;
    Common::Logger &logger = Common::Logger::getInstance();
    logger.setLogFilePath(environment.path(
        { QStringLiteral("logs"), QStringLiteral("tamarune-01012026-000000-000.log") }));

    Common::WorkerHandle worker
        = Common::WorkerThread::launch(std::make_unique<Common::LoggingWorker>(environment, clock),
            QStringLiteral("Logging"), QThread::LowPriority);

    std::vector<double> nanos;
    for (auto _ : state) {
        std::vector<std::vector<double>> perThread(threadCount);
        std::atomic<int> ready { 0 };
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([t, threadCount, &perThread, &ready] {
                std::vector<double> &samples = perThread[t];
                samples.reserve(burstLines / threadCount);
                ++ready;
                while (ready.load() < threadCount) { }
                for (int i = 0; i < burstLines / threadCount; ++i) {
                    const auto start = std::chrono::steady_clock::now();
                    qInfo() << "starting timer for" << i;
                    const auto end = std::chrono::steady_clock::now();
                    samples.push_back(double(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()));
                }
            });
        }
        for (auto &thread : threads) {
            thread.join();
        }
        for (const auto &samples : perThread) {
            nanos.insert(nanos.end(), samples.begin(), samples.end());
        }
    }
    worker.cancelAndJoin(Common::WorkerHandle::defaultJoinMs);

    std::sort(nanos.begin(), nanos.end());
    const auto at = [&nanos](double share) {
        return nanos[std::min(nanos.size() - 1, std::size_t(share * double(nanos.size())))] / 1000;
    };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = nanos.back() / 1000;
    state.counters["lines"] = double(nanos.size());
}

} // namespace

// Four threads as asked of the logger; one thread for the cost without contention.
BENCHMARK(BM_LogBurstCallerCost)
    ->Arg(4)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

int main(int argc, char *argv[])
{
    // As the program does at start.
    Common::SystemClock::cacheLocalTimeZone();
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tamarune"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
