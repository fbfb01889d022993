// A stand-in for the program in tests that need a real process. It composes the way main does,
// without the QML, holds the single-instance guard, and ends the way its argument names:
//   hold      acquire, then run until a signal arrives
//   contend   only the guard: acquire, then hold until standard input closes
//   signal    change a setting (its save is delayed), then run until a signal arrives
//   quit      change a setting, quit the event loop 200 ms later, tear down as main does
//   shutdown  change a setting, call shutdown() 200 ms later without running the event loop,
//             then end at once without any destructor
// Standard output gets "ready" once the guard is held (and the change made), then one line
// telling how the program is leaving and whether the save was still pending at that moment.

#include "Common/SystemEnvironment.h"
#include "CrashReporting/CrashReportingSetup.h"
#include "ManualClock.h"
#include "Platform/SingleInstanceGuard.h"
#include "Platform/UnixSignalWatcher.h"
#include "Services/LinuxNotificationService.h"
#include "TamaruneApp.h"

#include <QApplication>
#include <QDateTime>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int refusedExitCode = 3;
constexpr int usageExitCode = 4;
constexpr int changeToExitMs = 200;

void report(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QByteArray pendingState(const Models::SettingsModel &settings)
{
    return settings.hasPendingAction() ? QByteArrayLiteral("save pending")
                                       : QByteArrayLiteral("nothing pending");
}

} // namespace

int main(int argc, char *argv[])
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    const bool makesChange = mode == "signal" || mode == "quit" || mode == "shutdown";
    if (!makesChange && mode != "hold" && mode != "contend") {
        std::fprintf(stderr, "usage: app_child hold|contend|signal|quit|shutdown\n");
        return usageExitCode;
    }

    Platform::SingleInstanceGuard guard(Platform::SingleInstanceGuard::instanceKeyForCurrentUser());
    if (!guard.tryAcquire()) {
        report("refused");
        return refusedExitCode;
    }
    if (mode == "contend") {
        report("ready");
        while (std::fgetc(stdin) != EOF) { }
        return EXIT_SUCCESS;
    }

    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QStringLiteral("Tamarune"));

    auto application = std::make_unique<QApplication>(argc, argv);
    auto environment = std::make_unique<Common::SystemEnvironment>(QCoreApplication::arguments());
    environment->ensureDefaultDirectories();
    // As main does: the ways out below must stay what they are with the crash handler in place.
    CrashReporting::installCrashReporting(*environment, QDateTime::currentDateTime());

    // A clock whose timers never come due by themselves: the delayed save stays pending however
    // long a loaded machine takes to deliver the signal, so only the way out can write it.
    ManualClock clock;
    auto notificationService = std::make_unique<Services::LinuxNotificationService>(clock);
    auto tamaruneApp
        = std::make_unique<TamaruneApp>(*environment, *notificationService, clock, nullptr);
    tamaruneApp->initialize();
    Models::SettingsModel &settings = tamaruneApp->getSettingsModel();

    Platform::UnixSignalWatcher signalWatcher;
    // Connected first, so it reports the state the quit request finds.
    QObject::connect(&signalWatcher, &Platform::UnixSignalWatcher::terminationRequested,
        [&settings](int signalNumber) {
            report("signal " + QByteArray::number(signalNumber) + ": " + pendingState(settings));
        });
    QObject::connect(&signalWatcher, &Platform::UnixSignalWatcher::terminationRequested,
        tamaruneApp.get(), &TamaruneApp::requestQuit);

    if (makesChange) {
        settings.setShowTaskBarProgress(false);
    }
    report("ready");

    if (mode == "shutdown") {
        QThread::msleep(changeToExitMs);
        report("shutdown: " + pendingState(settings));
        tamaruneApp->shutdown();
        guard.release();
        // What shutdown() did not write is lost: no destructor gets a second chance.
        std::_Exit(EXIT_SUCCESS);
    }
    if (mode == "quit") {
        QTimer::singleShot(changeToExitMs, Qt::PreciseTimer, [&settings] {
            report("quit: " + pendingState(settings));
            QCoreApplication::quit();
        });
    }

    const int exitCode = QApplication::exec();

    tamaruneApp.reset();
    notificationService.reset();
    environment.reset();
    application.reset();
    return exitCode;
}
