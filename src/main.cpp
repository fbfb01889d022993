#include "Common/Logger.h"
#include "Common/SystemClock.h"
#include "Common/SystemEnvironment.h"
#include "CrashReporting/CrashHandler.h"
#include "CrashReporting/CrashReportingSetup.h"
#include "Platform/UnixSignalWatcher.h"
#include "Resources.h"
#include "Services/LinuxNotificationService.h"
#include "SingleInstanceGuard.h"
#include "TamaruneApp.h"

#include <QApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QtDebug>

#include <csignal>
#include <iostream>
#include <memory>

namespace {
constexpr int trayIconCount = 13;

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
} // namespace

int main(int argc, char *argv[])
{
    SingleInstanceGuard guard(SingleInstanceGuard::instanceKeyForCurrentUser());
    if (!guard.tryAcquire()) {
        std::cerr << "Tamarune is already running" << std::endl;
        std::cerr << guard.errorString().toStdString();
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

    // QApplication rather than QGuiApplication: the system tray icon is a widget on X11.
    auto application = std::make_unique<QApplication>(argc, argv);
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icon.png")));
    auto environment = std::make_unique<Common::SystemEnvironment>(QCoreApplication::arguments());
    environment->ensureDefaultDirectories();
    Common::SystemClock clock;
    // The log file and a crash's dump are both named after this moment.
    const QDateTime startTime = clock.now();

    CrashReporting::installCrashReporting(*environment, startTime);

    // From here on every Qt message goes to this run's log file, one per start.
    Common::Logger &logger = Common::Logger::getInstance();
    logger.setLogFilePath(environment->path({ QStringLiteral("logs"),
        QStringLiteral("tamarune-%1.log")
            .arg(startTime.toUTC().toString(QStringLiteral("ddMMyyyy-hhmmss-zzz"))) }));

    auto notificationService = std::make_unique<Services::LinuxNotificationService>();
    notificationService->setTrayIcons(loadTrayIcons());

    auto tamaruneApp = std::make_unique<TamaruneApp>(*environment, *notificationService, clock);
    tamaruneApp->initialize();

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
        notificationService->showTrayIcon();
        exitCode = QApplication::exec();
    }

    engine.reset();
    tamaruneApp.reset();
    notificationService.reset();
    environment.reset();
    application.reset();
    return exitCode;
}
