#include "Common/Logger.h"
#include "Common/ScaledClock.h"
#include "Common/SystemClock.h"
#include "Common/SystemEnvironment.h"
#include "CrashReporting/CrashHandler.h"
#include "CrashReporting/CrashReportingSetup.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/InstanceActivation.h"
#include "Platform/LauncherEntryProgress.h"
#include "Platform/SingleInstanceGuard.h"
#include "Platform/UnixSignalWatcher.h"
#include "Resources.h"
#include "Services/LinuxNotificationService.h"
#include "TamaruneApp.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTimer>
#include <QtDebug>

#include <csignal>
#include <functional>
#include <iostream>
#include <memory>

namespace {
constexpr int trayIconCount = 13;
// How long a refused start waits for the running instance to take its request to come forward.
constexpr int activationTimeoutMs = 2000;
constexpr int firstFrameFallbackMs = 3000;

const char usage[] = "Usage: tamarune [options]\n"
                     "A focus timer: count down the time for a task and keep a TODO list.\n"
                     "\n"
                     "Options:\n"
                     "  --portable     keep the data in a folder \"settings\" beside the program\n"
                     "  --in-memory    read the data but never write it back\n"
                     "  -h, --help     show this help and exit\n"
                     "  -v, --version  show the version and exit\n"
                     "\n"
                     "Only one Tamarune runs per user: starting it again brings the running one\n"
                     "forward.\n";

// --help and --version answer at once: no lock, no display, no window. Every other argument is
// left to the program (--portable and --in-memory are matched there, in any case).
bool answeredFromCommandLine(int argc, char *argv[], int *exitCode)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    QCommandLineParser parser;
    const QCommandLineOption help(
        { QStringLiteral("h"), QStringLiteral("help") }, QStringLiteral("Show this help."));
    const QCommandLineOption version(
        { QStringLiteral("v"), QStringLiteral("version") }, QStringLiteral("Show the version."));
    parser.addOption(help);
    parser.addOption(version);
    parser.parse(arguments);
    if (parser.isSet(version)) {
        std::cout << "Tamarune " TAMARUNE_VERSION << std::endl;
        *exitCode = 0;
        return true;
    }
    if (parser.isSet(help)) {
        std::cout << usage << std::flush;
        *exitCode = 0;
        return true;
    }
    return false;
}

QVector<QIcon> loadTrayIcons()
{
    QVector<QIcon> icons;
    icons.reserve(trayIconCount);
    for (int i = 0; i < trayIconCount; ++i) {
        icons.append(QIcon(QStringLiteral(":/assets/progress/%2/progress%1.svg")
                               .arg(i)
                               .arg(QStringLiteral("win"))));
    }
    return icons;
}

// Work the first frame does not need waits until the window is drawn, or until it is clear that
// no frame is coming (a window that never shows still gets its icons).
void afterFirstFrame(QQuickWindow *window, const std::function<void()> &work)
{
    auto done = std::make_shared<bool>(false);
    const auto once = [done, work] {
        if (!*done) {
            *done = true;
            work();
        }
    };
    if (window == nullptr) {
        once();
        return;
    }
    // The render thread reports the frame; the work belongs to this thread.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [connection, once] {
            QObject::disconnect(*connection);
            once();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(firstFrameFallbackMs, window, once);
}

// The dock's progress bar travels over the session bus; without one there is none.
std::unique_ptr<Platform::ITaskbarProgress> createTaskbarProgress()
{
    if (!Platform::LauncherEntryProgress::sessionBusAvailable()) {
        return nullptr;
    }
    return std::make_unique<Platform::LauncherEntryProgress>();
}

// The window redraws once a second at most, so Qt Quick's software renderer draws it well, with
// a third of the memory of OpenGL and less time to the first frame and per frame where there is
// no GPU (bench/README.md). QT_QUICK_BACKEND still chooses, and "opengl" names Qt's default,
// which Qt itself knows by no name.
void chooseSceneGraphBackend()
{
    const QByteArray requested = qgetenv("QT_QUICK_BACKEND");
    if (requested == "opengl") {
        qunsetenv("QT_QUICK_BACKEND");
    } else if (requested.isEmpty() && qEnvironmentVariableIsEmpty("QMLSCENE_DEVICE")) {
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    int answeredExitCode = 0;
    if (answeredFromCommandLine(argc, argv, &answeredExitCode)) {
        return answeredExitCode;
    }

    Platform::SingleInstanceGuard guard(Platform::SingleInstanceGuard::instanceKeyForCurrentUser());
    if (!guard.tryAcquire()) {
        std::cerr << "Tamarune is already running" << std::endl;
        std::cerr << guard.errorString().toStdString();
        // The user most likely started it again from the menu: show them the one that runs.
        QCoreApplication bus(argc, argv);
        Platform::InstanceActivation::activateRunningInstance(
            QDBusConnection::sessionBus(), activationTimeoutMs);
        return -1;
    }

    // A file-size limit should make a save fail, not kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
    Common::SystemClock::cacheLocalTimeZone();
    initTamaruneResources();

    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setOrganizationDomain(QStringLiteral("tamarune.app"));
    QCoreApplication::setApplicationName(QStringLiteral("Tamarune"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAMARUNE_VERSION));
    // Docks and task managers find the program's entry, and its progress bar, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("tamarune"));

    chooseSceneGraphBackend();

    // QApplication rather than QGuiApplication: the system tray icon is a widget on X11.
    auto application = std::make_unique<QApplication>(argc, argv);
    auto environment = std::make_unique<Common::SystemEnvironment>(QCoreApplication::arguments());
    if (!environment->ensureDefaultDirectories()) {
        // The window shows it; saves into the missing folders fail visibly too.
        qWarning() << "Some data folders could not be created";
    }
    Common::SystemClock systemClock;
    // For end-to-end tests of a whole run: the shortest the window allows is a minute.
    std::unique_ptr<Common::ScaledClock> testClock;
    const int testClockSpeed = qEnvironmentVariableIntValue("TAMARUNE_TEST_CLOCK_SPEED");
    if (testClockSpeed > 1) {
        testClock = std::make_unique<Common::ScaledClock>(systemClock, testClockSpeed);
    }
    Common::IClock &clock = testClock ? static_cast<Common::IClock &>(*testClock) : systemClock;
    // The log file and a crash's dump are both named after this moment.
    const QDateTime startTime = clock.now();

    CrashReporting::installCrashReporting(*environment, startTime);

    // From here on every Qt message goes to this run's log file, one per start.
    Common::Logger &logger = Common::Logger::getInstance();
    logger.setLogFilePath(environment->path({ QStringLiteral("logs"),
        QStringLiteral("tamarune-%1.log")
            .arg(startTime.toUTC().toString(QStringLiteral("ddMMyyyy-hhmmss-zzz"))) }));
    if (testClock) {
        qWarning() << "The clock runs" << testClock->speed() << "times faster, for tests";
    }

    auto notificationService = std::make_unique<Services::LinuxNotificationService>(clock);
    auto desktopNotifications = std::make_unique<Platform::DesktopNotifications>();
    notificationService->setDesktopNotifications(desktopNotifications.get());
    std::unique_ptr<Platform::ITaskbarProgress> taskbarProgress = createTaskbarProgress();

    auto tamaruneApp = std::make_unique<TamaruneApp>(
        *environment, *notificationService, clock, taskbarProgress.get());
    tamaruneApp->initialize();
    // For tests of the way out: the first re-evaluation, and with it the remote configuration
    // fetch, right away instead of an hour from now.
    if (qEnvironmentVariableIsSet("TAMARUNE_TEST_REEVALUATE_AT_START")) {
        QTimer::singleShot(
            0, &tamaruneApp->getTasksController(), &Models::TasksController::onReevaluation);
    }

    Platform::UnixSignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &Platform::UnixSignalWatcher::terminationRequested,
        tamaruneApp.get(), &TamaruneApp::requestQuit);

    auto engine = std::make_unique<QQmlApplicationEngine>();
    tamaruneApp->setupUI(engine->rootContext());
    engine->load(QUrl(QStringLiteral("qrc:/main.qml")));

    int exitCode = -1;
    if (!engine->rootObjects().isEmpty()) {
        qDebug() << "Loaded main view";
        // The QML imports have loaded their plugins: a dump should list them too.
        CrashReporting::CrashHandler::getInstance().updateModules();
        auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        tamaruneApp->setupWindow(window);
        notificationService->setWindow(window);
        // Each icon is decoded from a 512 px picture, and the tray icon asks the X server for a
        // tray: none of it is needed for the first frame, which comes that much sooner.
        afterFirstFrame(window, [&notificationService, &desktopNotifications] {
            QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icon.png")));
            desktopNotifications->setIcon(
                QImage(QStringLiteral(":/assets/icon.png"))
                    .scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            notificationService->setTrayIcons(loadTrayIcons());
            notificationService->showTrayIcon();
            // The icons brought in the image and icon engine plugins.
            CrashReporting::CrashHandler::getInstance().updateModules();
        });
        auto *activation = new Platform::InstanceActivation(application.get());
        QObject::connect(activation, &Platform::InstanceActivation::activationRequested,
            notificationService.get(), &Services::LinuxNotificationService::raiseWindow);
        activation->registerInstance();
        exitCode = QApplication::exec();
    }

    engine.reset();
    tamaruneApp.reset();
    taskbarProgress.reset();
    notificationService.reset();
    desktopNotifications.reset();
    environment.reset();
    application.reset();
    return exitCode;
}
