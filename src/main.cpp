#include "Common/SystemEnvironment.h"
#include "Platform/UnixSignalWatcher.h"
#include "SingleInstanceGuard.h"
#include "TamaruneApp.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QtDebug>

#include <csignal>
#include <iostream>
#include <memory>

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

    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setOrganizationDomain(QStringLiteral("tamarune.app"));
    QCoreApplication::setApplicationName(QStringLiteral("Tamarune"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAMARUNE_VERSION));

    // QApplication rather than QGuiApplication: the system tray icon is a widget on X11.
    auto application = std::make_unique<QApplication>(argc, argv);
    auto environment = std::make_unique<Common::SystemEnvironment>(QCoreApplication::arguments());
    environment->ensureDefaultDirectories();

    auto tamaruneApp = std::make_unique<TamaruneApp>(*environment);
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
        exitCode = QApplication::exec();
    }

    engine.reset();
    tamaruneApp.reset();
    environment.reset();
    application.reset();
    return exitCode;
}
