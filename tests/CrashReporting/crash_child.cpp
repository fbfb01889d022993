// A program that crashes on command, for the crash reporting tests. It sets up the data folder,
// crash reporting and the log file as the program does, prints "crashing" and crashes the way
// its first argument names: on the GUI thread from the event loop, on a worker thread, or on a
// thread that Qt starts. Further arguments are ignored.

#include "Common/Logger.h"
#include "Common/SystemEnvironment.h"
#include "CrashReporting/CrashHandler.h"
#include "CrashReporting/CrashReportingSetup.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtDebug>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

// Outside an anonymous namespace and not inlined, so that the stack lines and the debugger name
// each of these functions.
namespace CrashChild {

[[gnu::noinline]] void crashNullWrite()
{
    // Volatile both, so the compiler neither sees the null (and emits a trap instead) nor drops
    // the store.
    volatile int *volatile target = nullptr;
    *target = 1;
}

[[gnu::noinline]] int overflowStack(int depth)
{
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    // The addition after the call keeps the recursion from becoming a loop.
    return depth < 0 ? 0 : overflowStack(depth + 1) + frame[0];
}

[[gnu::noinline]] void crashAbort()
{
    std::abort();
}

[[gnu::noinline]] void crashFatal()
{
    qFatal("crash test: a fatal message");
}

[[gnu::noinline]] void crashUncaughtException()
{
    throw std::runtime_error("crash test: nobody catches this");
}

[[gnu::noinline]] int crashDivideByZero()
{
    // Both volatile: with a constant numerator the compiler replaces the division by compares.
    volatile int numerator = 1;
    volatile int zero = 0;
    return numerator / zero;
}

[[gnu::noinline]] void crashIllegalInstruction()
{
    __builtin_trap();
}

[[gnu::noinline]] int crashBusError()
{
    // A shared mapping beyond the end of its (empty) file.
    const int fd = ::memfd_create("crash-test", 0);
    const auto *bytes
        = static_cast<const volatile char *>(::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    return bytes[0];
}

[[gnu::noinline]] void crashAllocationFailure()
{
    volatile std::size_t impossible = ~std::size_t(0) / 2;
    ::operator delete(::operator new(impossible));
}

} // namespace CrashChild

namespace {

using namespace CrashChild;

void announce(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Starts a thread that runs the crash the way the program's threads run: prepared first.
void onWorker(const std::function<void()> &crash)
{
    QThread *thread = QThread::create([crash] {
        CrashReporting::CrashHandler::prepareThread();
        crash();
    });
    thread->start();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QStringLiteral("Tamarune"));
    QCoreApplication application(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();

    Common::SystemEnvironment environment(QCoreApplication::arguments());
    environment.ensureDefaultDirectories();
    const QDateTime startTime = QDateTime::currentDateTime();
    CrashReporting::installCrashReporting(environment, startTime);
    Common::Logger::getInstance().setLogFilePath(environment.path({ QStringLiteral("logs"),
        QStringLiteral("tamarune-%1.log")
            .arg(startTime.toUTC().toString(QStringLiteral("ddMMyyyy-hhmmss-zzz"))) }));
    CrashReporting::CrashHandler &handler = CrashReporting::CrashHandler::getInstance();

    const std::map<QString, std::function<void()>> onGuiThread = {
        { QStringLiteral("null-write"), crashNullWrite },
        { QStringLiteral("abort"), crashAbort },
        { QStringLiteral("qfatal"), crashFatal },
        { QStringLiteral("uncaught-exception"), crashUncaughtException },
        { QStringLiteral("divide-by-zero"),
            [] {
                crashDivideByZero();
            } },
        { QStringLiteral("illegal-instruction"), crashIllegalInstruction },
        { QStringLiteral("bus-error"),
            [] {
                crashBusError();
            } },
        { QStringLiteral("allocation-failure"), crashAllocationFailure },
    };

    std::function<void()> crash;
    if (onGuiThread.count(mode) != 0) {
        crash = onGuiThread.at(mode);
    } else if (mode == QLatin1String("worker-null-write")) {
        crash = [] {
            onWorker(crashNullWrite);
        };
    } else if (mode == QLatin1String("worker-stack-overflow")) {
        crash = [] {
            onWorker([] { overflowStack(0); });
        };
    } else if (mode == QLatin1String("worker-abort")) {
        crash = [] {
            onWorker(crashAbort);
        };
    } else if (mode == QLatin1String("pool-stack-overflow")) {
        // A thread that Qt starts and runs, whose start no code of ours prepares.
        crash = [] {
            QThreadPool::globalInstance()->start([] { overflowStack(0); });
        };
    } else if (mode == QLatin1String("two-threads")) {
        // Both threads fault together once both are ready.
        static std::atomic<int> ready { 0 };
        crash = [] {
            for (int i = 0; i < 2; ++i) {
                onWorker([] {
                    ++ready;
                    while (ready.load() < 2) { }
                    crashNullWrite();
                });
            }
        };
    } else if (mode == QLatin1String("install-twice")) {
        // Another name, folder and time: none of them may take effect.
        const QString elsewhere = environment.path({ QStringLiteral("elsewhere") });
        QDir().mkpath(elsewhere);
        handler.installCrashHandler(QStringLiteral("Other"), elsewhere, startTime.addDays(-400));
        crash = crashNullWrite;
    } else if (mode == QLatin1String("crash-in-report")) {
        handler.setLineCallback([](const char *) { crashNullWrite(); });
        crash = crashNullWrite;
    } else if (mode == QLatin1String("hanging-report")) {
        handler.setCrashCallback([] {
            for (;;) {
                ::pause();
            }
        });
        crash = crashNullWrite;
    } else {
        std::fprintf(stderr, "usage: crash_child MODE\n");
        return EXIT_FAILURE;
    }

    qInfo() << "crashing:" << mode;
    QTimer::singleShot(0, [crash] {
        announce("crashing");
        crash();
    });
    return QCoreApplication::exec();
}
