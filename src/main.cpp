#include "Common/ITimer.h"
#include "Common/Logger.h"
#include "Common/ScaledClock.h"
#include "Common/SystemClock.h"
#include "Common/SystemEnvironment.h"
#include "Common/Version.h"
#include "CrashReporting/CrashHandler.h"
#include "CrashReporting/CrashReportingSetup.h"
#include "Models/JournalCsv.h"
#include "Models/JournalDatabase.h"
#include "Models/RunJournal.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/DisplayPlatform.h"
#include "Platform/InstanceActivation.h"
#include "Platform/LauncherEntryProgress.h"
#include "Platform/LogindSleepWatcher.h"
#include "Platform/SingleInstanceGuard.h"
#include "Platform/UnixSignalWatcher.h"
#include "Platform/WaylandWindowActivation.h"
#include "Resources.h"
#include "Services/LinuxNotificationService.h"
#include "TamaruneApp.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QFileInfo>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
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
                     "  --export-csv FILE\n"
                     "                 write the history of runs to FILE as CSV and exit\n"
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
        std::cout << "Tamarune " << qPrintable(Common::Version::current().toString()) << std::endl;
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

// Only what stops an export reaches the terminal: the reason is printed on its own.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::cerr << message.toStdString() << std::endl;
    }
}

// "--export-csv FILE" (or "--export-csv=FILE"): the path, or an empty string when not asked.
QString exportCsvPath(int argc, char *argv[], bool *asked)
{
    const QString option = QStringLiteral("--export-csv");
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.compare(option, Qt::CaseInsensitive) == 0) {
            *asked = true;
            return i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString();
        }
        if (argument.startsWith(option + QLatin1Char('='), Qt::CaseInsensitive)) {
            *asked = true;
            return argument.mid(option.size() + 1);
        }
    }
    return QString();
}

// --export-csv writes the journal and exits: no display and no instance lock, so it works
// beside a running program, whose writes it does not see halfway (the journal is read in one
// transaction). A journal not there yet is started as the program would, with tasks.json's
// records.
bool exportedJournal(int argc, char *argv[], int *exitCode)
{
    bool asked = false;
    const QString path = exportCsvPath(argc, argv, &asked);
    if (!asked) {
        return false;
    }
    *exitCode = 1;
    if (path.isEmpty()) {
        std::cerr << "tamarune: --export-csv needs a file name" << std::endl;
        *exitCode = 2;
        return true;
    }
    qInstallMessageHandler(quietMessages);
    Common::SystemClock::cacheLocalTimeZone();
    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QStringLiteral("Tamarune"));
    Common::SystemEnvironment environment(QCoreApplication::arguments());
    Common::SystemClock clock;
    // Without a data folder there is nothing to read, and nothing to create either.
    const bool memoryOnly
        = environment.getIsInMemoryOnly() || !QFileInfo(environment.getConfigsRoot()).isDir();
    Models::JournalDatabase database(environment.path({ Models::RunJournal::fileName() }),
        environment.path({ QStringLiteral("tasks.json") }), memoryOnly, clock);
    if (!database.open(false)) {
        std::cerr << "tamarune: cannot read the journal: "
                  << database.errorString().toLocal8Bit().constData() << std::endl;
        return true;
    }
    QString reason;
    if (!Models::JournalCsv::write(database, path, &reason)) {
        std::cerr << "tamarune: cannot export to " << path.toLocal8Bit().constData() << ": "
                  << reason.toLocal8Bit().constData() << std::endl;
        return true;
    }
    *exitCode = 0;
    return true;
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
void afterFirstFrame(QQuickWindow *window, Common::IClock &clock, const std::function<void()> &work)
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
    Common::ITimer *fallback = clock.createTimer(window);
    fallback->setSingleShot(true);
    QObject::connect(fallback, &Common::ITimer::timeout, window, once);
    fallback->start(firstFrameFallbackMs);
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

// A second start: say so, and show the user the one that runs, which they most likely wanted.
int handOverToRunningInstance(const Platform::SingleInstanceGuard &guard, int argc, char *argv[])
{
    std::cerr << "Tamarune is already running" << std::endl;
    const QString reason = guard.errorString();
    if (!reason.isEmpty()) {
        std::cerr << reason.toStdString() << std::endl;
    }
    QCoreApplication bus(argc, argv);
    // A Wayland launcher hands its proof that the user asked to the program it starts; it is
    // the running window that needs it.
    Platform::InstanceActivation::activateRunningInstance(QDBusConnection::sessionBus(),
        activationTimeoutMs, qEnvironmentVariable("XDG_ACTIVATION_TOKEN"));
    return -1;
}

// What must be set before the application object exists.
void prepareProcess()
{
    // A file-size limit should make a save fail, not kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
    Common::SystemClock::cacheLocalTimeZone();
    initTamaruneResources();

    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setOrganizationDomain(QStringLiteral("tamarune.app"));
    QCoreApplication::setApplicationName(QStringLiteral("Tamarune"));
    QCoreApplication::setApplicationVersion(Common::Version::current().toString());
    // Docks and task managers find the program's entry, and its progress bar, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("tamarune"));

    chooseSceneGraphBackend();
}

std::unique_ptr<Common::SystemEnvironment> createEnvironment()
{
    auto environment = std::make_unique<Common::SystemEnvironment>(QCoreApplication::arguments());
    if (!environment->ensureDefaultDirectories()) {
        // The window shows it; saves into the missing folders fail visibly too.
        qWarning() << "Some data folders could not be created";
    }
    return environment;
}

// For end-to-end tests of a whole run, whose shortest is a minute: a clock that runs faster.
std::unique_ptr<Common::ScaledClock> createTestClock(Common::IClock &systemClock)
{
    const int speed = qEnvironmentVariableIntValue("TAMARUNE_TEST_CLOCK_SPEED");
    if (speed <= 1) {
        return nullptr;
    }
    return std::make_unique<Common::ScaledClock>(systemClock, speed);
}

// Crash reports first, then this run's log file, which from here on receives every Qt message.
// Both are named after the start time.
void startReporting(Common::ISystemEnvironment &environment, const QDateTime &startTime,
    const Common::ScaledClock *testClock)
{
    CrashReporting::installCrashReporting(environment, startTime);
    Common::Logger::getInstance().setLogFilePath(environment.path({ QStringLiteral("logs"),
        QStringLiteral("tamarune-%1.log")
            .arg(startTime.toUTC().toString(QStringLiteral("ddMMyyyy-hhmmss-zzz"))) }));
    if (testClock != nullptr) {
        qWarning() << "The clock runs" << testClock->speed() << "times faster, for tests";
    }
}

// What the desktop offers the program: messages (notifications or the tray), the dock entry and
// the way the window comes forward.
struct Desktop
{
    // Only on Wayland; elsewhere the service's own X11 way stands. First, so that it outlives
    // the service that uses it.
    std::unique_ptr<Platform::WaylandWindowActivation> waylandActivation;
    std::unique_ptr<Platform::DesktopNotifications> notifications;
    std::unique_ptr<Services::LinuxNotificationService> notificationService;
    std::unique_ptr<Platform::ITaskbarProgress> taskbarProgress;
    std::unique_ptr<Platform::LogindSleepWatcher> sleepWatcher;
};

std::unique_ptr<Desktop> connectToDesktop(Common::IClock &clock)
{
    auto desktop = std::make_unique<Desktop>();
    desktop->notificationService = std::make_unique<Services::LinuxNotificationService>(clock);
    desktop->notifications = std::make_unique<Platform::DesktopNotifications>();
    desktop->notificationService->setDesktopNotifications(desktop->notifications.get());
    desktop->taskbarProgress = createTaskbarProgress();
    QObject::connect(desktop->notifications.get(),
        &Platform::DesktopNotifications::activationTokenReceived,
        desktop->notificationService.get(),
        &Services::LinuxNotificationService::setActivationToken);
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        desktop->waylandActivation = std::make_unique<Platform::WaylandWindowActivation>();
        desktop->notificationService->setWindowActivation(desktop->waylandActivation.get());
    }
    desktop->sleepWatcher = std::make_unique<Platform::LogindSleepWatcher>();
    return desktop;
}

// Each icon is decoded from a 512 px picture, and the tray icon asks the X server for a tray:
// none of it is needed for the first frame, which comes that much sooner.
void decorateAfterFirstFrame(QQuickWindow *window, Common::IClock &clock, Desktop &desktop)
{
    afterFirstFrame(window, clock, [&desktop] {
        QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icon.png")));
        desktop.notifications->setIcon(
            QImage(QStringLiteral(":/assets/icon.png"))
                .scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        desktop.notificationService->setTrayIcons(loadTrayIcons());
        desktop.notificationService->showTrayIcon();
        // The icons brought in the image and icon engine plugins.
        CrashReporting::CrashHandler::getInstance().updateModules();
    });
}

// Shows the loaded window and runs the event loop until the program quits.
int runWindow(QApplication &application, Common::IClock &clock, TamaruneApp &tamaruneApp,
    Desktop &desktop, QQmlApplicationEngine &engine)
{
    // The QML imports have loaded their plugins: a dump should list them too.
    CrashReporting::CrashHandler::getInstance().updateModules();
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    tamaruneApp.setupWindow(window);
    desktop.notificationService->setWindow(window);
    decorateAfterFirstFrame(window, clock, desktop);
    // A long history costs the first frame nothing.
    afterFirstFrame(window, clock, [&tamaruneApp] { tamaruneApp.getRunJournal().open(); });
    auto *activation = new Platform::InstanceActivation(&application);
    Services::LinuxNotificationService *service = desktop.notificationService.get();
    QObject::connect(activation, &Platform::InstanceActivation::activationRequested, service,
        [service](const QString &activationToken) {
            service->setActivationToken(activationToken);
            service->raiseWindow();
        });
    activation->registerInstance();
    return QApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    int answeredExitCode = 0;
    if (answeredFromCommandLine(argc, argv, &answeredExitCode)) {
        return answeredExitCode;
    }
    if (exportedJournal(argc, argv, &answeredExitCode)) {
        return answeredExitCode;
    }
    // Qt would abort with a core and a message about reinstalling.
    if (!Platform::DisplayPlatform::prepare()) {
        std::cerr << Platform::DisplayPlatform::noDisplayMessage << std::flush;
        return 1;
    }
    Platform::SingleInstanceGuard guard(Platform::SingleInstanceGuard::instanceKeyForCurrentUser());
    if (!guard.tryAcquire()) {
        return handOverToRunningInstance(guard, argc, argv);
    }
    // From here on every message, Qt's own too, waits for this run's log file instead of going
    // to the terminal.
    Common::Logger::getInstance();

    prepareProcess();
    // QApplication rather than QGuiApplication: the system tray icon is a widget on X11.
    auto application = std::make_unique<QApplication>(argc, argv);
    auto environment = createEnvironment();
    Common::SystemClock systemClock;
    const std::unique_ptr<Common::ScaledClock> testClock = createTestClock(systemClock);
    Common::IClock &clock = testClock ? static_cast<Common::IClock &>(*testClock) : systemClock;
    startReporting(*environment, clock.now(), testClock.get());

    std::unique_ptr<Desktop> desktop = connectToDesktop(clock);
    auto tamaruneApp = std::make_unique<TamaruneApp>(
        *environment, *desktop->notificationService, clock, desktop->taskbarProgress.get());
    tamaruneApp->initialize();
    tamaruneApp->setSleepWatcher(*desktop->sleepWatcher);
    QObject::connect(desktop->notificationService.get(),
        &Services::TrayNotificationService::breakRequested, tamaruneApp.get(),
        &TamaruneApp::startBreak);
    // For tests of the way out: the first re-evaluation, and with it the remote configuration
    // fetch, right away instead of an hour from now.
    if (qEnvironmentVariableIsSet("TAMARUNE_TEST_REEVALUATE_AT_START")) {
        QMetaObject::invokeMethod(&tamaruneApp->getTasksController(),
            &Models::TasksController::onReevaluation, Qt::QueuedConnection);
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
        exitCode = runWindow(*application, clock, *tamaruneApp, *desktop, *engine);
    }

    // Torn down in the reverse order of their making: the window before the objects it shows.
    engine.reset();
    tamaruneApp.reset();
    desktop.reset();
    environment.reset();
    application.reset();
    return exitCode;
}
