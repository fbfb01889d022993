// hatchkit: Tamarune's installer. Tamarune starts it as it closes for an update; it waits for
// the program to end, installs the signed package into the program's folder and starts the
// program again.

#include "ExitCode.h"
#include "InstallLog.h"
#include "PackageInstaller.h"
#include "ProgressWindow.h"
#include "RunningProgram.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>

using namespace Hatchkit;

namespace {

const char help[] = R"(usage: hatchkit -force-update -gui -install-path FOLDER -l LOG-FILE
                -launch-exe tamarune -package-path PACKAGE -stdout [-launch-arg --portable]

Installs the Tamarune update PACKAGE (a .tar.gz signed by PACKAGE.sig) into FOLDER and starts
FOLDER/tamarune again, with --portable when -launch-arg --portable is given. It first finishes
an installation into FOLDER that was cut short (by undoing it), then waits up to 30 seconds for
Tamarune to end, verifies the package and refuses one whose paths or links leave FOLDER. Before
it changes anything it writes its plan to hatchkit-journal.json beside PACKAGE. Every file of
FOLDER exists at every instant: each new file is written under a temporary name, the old one
kept as <name>.bak (a hard link) and the new one renamed over it. Files are installed with
mode 0755 when the package marks them executable, else 0644. On any failure every file is put
back; after a crash or a power loss, the next hatchkit or the next start of Tamarune puts them
back from the journal. The journal records the outcome, which Tamarune tells the user at its
next start. With -gui and a display it shows its progress in a small window; it logs to
LOG-FILE, and with -stdout to standard output too.

Exit codes:
  0  installed, and Tamarune started again
  1  bad command line
  2  Tamarune still runs, or another hatchkit is installing; nothing changed. When Tamarune
     ends after the wait, within 10 more minutes, it is started again as it was
  3  the package is missing or unreadable, or its signature does not verify; nothing changed
  4  the package is refused (a path or link leaves the folder, or does not fit it, or the
     version it holds is not newer than this hatchkit's own); nothing changed
  5  installing failed and everything was put back
  6  installing failed and not everything could be put back: see the .bak files in FOLDER
  7  installed, but Tamarune could not be started
)";

struct Request
{
    QString installPath;
    QString logPath;
    QString programName;
    QString packagePath;
    // For the program started again: the mode it ran in.
    QStringList launchArguments;
};

// Exactly the command line Tamarune uses, in its order: anything else is a mistake. Only the
// program's modes may follow, each as "-launch-arg MODE".
bool parse(const QStringList &arguments, Request &request)
{
    const QStringList flags { QStringLiteral("-force-update"), QStringLiteral("-gui"),
        QStringLiteral("-install-path"), QString(), QStringLiteral("-l"), QString(),
        QStringLiteral("-launch-exe"), QStringLiteral("tamarune"), QStringLiteral("-package-path"),
        QString(), QStringLiteral("-stdout") };
    const QStringList modes { QStringLiteral("--portable") };
    if (arguments.size() < flags.size() || (arguments.size() - flags.size()) % 2 != 0) {
        return false;
    }
    for (int i = 0; i < flags.size(); ++i) {
        if (!flags.at(i).isEmpty() && arguments.at(i) != flags.at(i)) {
            return false;
        }
    }
    request = { arguments.at(3), arguments.at(5), arguments.at(7), arguments.at(9), {} };
    for (int i = flags.size(); i < arguments.size(); i += 2) {
        if (arguments.at(i) != QLatin1String("-launch-arg") || !modes.contains(arguments.at(i + 1))
            || request.launchArguments.contains(arguments.at(i + 1))) {
            return false;
        }
        request.launchArguments << arguments.at(i + 1);
    }
    return QDir::isAbsolutePath(request.installPath) && QDir::isAbsolutePath(request.packagePath)
        && !request.logPath.isEmpty();
}

bool hasDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    return !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || platform.startsWith("offscreen")
        || platform.startsWith("minimal");
}

// A display that cannot be reached must not stop the installation: Qt then falls back to
// drawing the window nowhere.
void fallBackToNoDisplay()
{
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty()) {
        platform = qEnvironmentVariableIsEmpty("DISPLAY") ? "wayland" : "xcb";
    }
    if (!platform.contains("offscreen")) {
        qputenv("QT_QPA_PLATFORM", platform + ";offscreen");
    }
}

// Lock-free, so the handler may set it and the installing thread read it.
std::atomic_int stopSignal { 0 };
static_assert(std::atomic_int::is_always_lock_free, "the stop flag must be signal-safe");

void onStopSignal(int)
{
    stopSignal = 1;
}

// Handlers rather than SIG_IGN, so the program started afterwards does not inherit them.
void onHarmlessSignal(int) { }

void installSignalHandlers()
{
    struct sigaction action
    {
    };
    sigemptyset(&action.sa_mask);
    action.sa_handler = onStopSignal;
    for (const int signal : { SIGTERM, SIGINT }) {
        sigaction(signal, &action, nullptr);
    }
    // Hanging up the terminal Tamarune ran in must not cut an installation in half; a file size
    // limit must fail the write, not kill the installer before it rolls back.
    action.sa_handler = onHarmlessSignal;
    for (const int signal : { SIGHUP, SIGPIPE, SIGXFSZ }) {
        sigaction(signal, &action, nullptr);
    }
}

// Tests shorten the wait for the program through the environment, and crash it on purpose.
void setWaitFromEnvironment(PackageInstaller &installer)
{
    bool waitIsNumber = false;
    const int waitMillis = qEnvironmentVariableIntValue("HATCHKIT_WAIT_MS", &waitIsNumber);
    if (waitIsNumber && waitMillis >= 0) {
        installer.setWaitMillis(waitMillis);
    }
    installer.setKillAtStep(qEnvironmentVariableIntValue("HATCHKIT_TEST_KILL_AT_STEP"));
}

// Installs on a thread of its own while the window shows the progress.
ExitCode installShowingProgress(PackageInstaller &installer, int &argc, char *argv[])
{
    fallBackToNoDisplay();
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    ProgressWindow window;
    QObject::connect(&installer, &PackageInstaller::progress, &window, &ProgressWindow::setProgress,
        Qt::QueuedConnection);
    window.show();
    ExitCode result = BadCommandLine;
    std::unique_ptr<QThread> worker(
        QThread::create([&installer, &result] { result = installer.run(); }));
    QObject::connect(worker.get(), &QThread::finished, &application, &QCoreApplication::quit);
    worker->start();
    application.exec();
    worker->wait();
    return result;
}

ExitCode install(
    const Request &request, InstallLog &log, int &argc, char *argv[], bool &gaveUpWaiting)
{
    PackageInstaller installer(request.installPath, request.packagePath, request.programName, log);
    setWaitFromEnvironment(installer);
    installer.setStopFlag(&stopSignal);
    const ExitCode result
        = hasDisplay() ? installShowingProgress(installer, argc, argv) : installer.run();
    gaveUpWaiting = installer.gaveUpWaiting();
    return result;
}

// A program that ends only after the wait ran out is started again once it has, rather than
// being gone for good; it then tells the user that nothing was installed. Not for ever: a
// program that never ends is left to the user. Tests shorten the wait through the environment.
bool waitForLateEnd(const Request &request, InstallLog &log)
{
    bool isNumber = false;
    int waitMillis = qEnvironmentVariableIntValue("HATCHKIT_LATE_END_WAIT_MS", &isNumber);
    if (!isNumber || waitMillis < 0) {
        waitMillis = 10 * 60 * 1000;
    }
    log.info(QStringLiteral("Not installed; %1 is started again once it has ended")
                 .arg(request.programName));
    const RunningProgram program(QDir(request.installPath).filePath(request.programName));
    QElapsedTimer elapsed;
    elapsed.start();
    while (!program.processes().isEmpty()) {
        if (stopSignal != 0 || elapsed.elapsed() >= waitMillis) {
            return false;
        }
        QThread::msleep(100);
    }
    return true;
}

// Whether the program is to be started again: not while the old one still runs, not when its
// folder is in pieces, and not when the user stopped the installer.
bool shouldRelaunch(ExitCode result)
{
    return result != BadCommandLine && result != ProgramStillRunning && result != RollbackIncomplete
        && stopSignal == 0;
}

// After a failure the old version is back in place and starts as before.
ExitCode relaunch(const Request &request, InstallLog &log, ExitCode result)
{
    const QString program = QDir(request.installPath).filePath(request.programName);
    log.info(QStringLiteral("Starting ") + program);
    if (!QProcess::startDetached(program, request.launchArguments, request.installPath)) {
        log.warning(QStringLiteral("Cannot start ") + program);
        return result == Installed ? LaunchFailed : result;
    }
    return result;
}

// The display set-up as the user's session left it, for the program started afterwards.
class PlatformSetting
{
public:
    PlatformSetting()
        : wasSet(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        , value(qgetenv("QT_QPA_PLATFORM"))
    { }

    void restore() const
    {
        if (wasSet) {
            qputenv("QT_QPA_PLATFORM", value);
        } else {
            qunsetenv("QT_QPA_PLATFORM");
        }
    }

private:
    bool wasSet = false;
    QByteArray value;
};

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    if (arguments == QStringList { QStringLiteral("--help") }) {
        std::fputs(help, stdout);
        return Installed;
    }
    Request request;
    if (!parse(arguments, request)) {
        std::fputs(help, stderr);
        return BadCommandLine;
    }
    installSignalHandlers();

    InstallLog log(request.logPath, true);
    const PlatformSetting platform;
    bool gaveUpWaiting = false;
    const ExitCode result = install(request, log, argc, argv, gaveUpWaiting);
    const bool endedLate
        = result == ProgramStillRunning && gaveUpWaiting && waitForLateEnd(request, log);
    if (!shouldRelaunch(result) && !endedLate) {
        return result;
    }
    platform.restore();
    return relaunch(request, log, result);
}
