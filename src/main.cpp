#include "Common/SystemClock.h"
#include "Common/SystemEnvironment.h"
#include "Platform/LauncherEntryProgress.h"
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

// The dock's progress bar travels over the session bus; without one there is none.
std::unique_ptr<Platform::ITaskbarProgress> createTaskbarProgress()
{
    if (!Platform::LauncherEntryProgress::sessionBusAvailable()) {
        return nullptr;
    }
    return std::make_unique<Platform::LauncherEntryProgress>();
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

    auto notificationService = std::make_unique<Services::LinuxNotificationService>(clock);
    notificationService->setTrayIcons(loadTrayIcons());
    std::unique_ptr<Platform::ITaskbarProgress> taskbarProgress = createTaskbarProgress();

    auto tamaruneApp = std::make_unique<TamaruneApp>(
        *environment, *notificationService, clock, taskbarProgress.get());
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
        auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        tamaruneApp->setupWindow(window);
        notificationService->setWindow(window);
        notificationService->showTrayIcon();
        exitCode = QApplication::exec();
    }

    engine.reset();
    tamaruneApp.reset();
    taskbarProgress.reset();
    notificationService.reset();
    environment.reset();
    application.reset();
    return exitCode;
}
