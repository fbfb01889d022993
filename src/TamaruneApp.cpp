#include "TamaruneApp.h"

#include "Connectivity/ApiUrl.h"
#include "Platform/LauncherEntryProgress.h"
#include "QMLExtensions/TamaruneQmlModule.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTimer>
#include <QtDebug>

namespace {
constexpr int fallbackQuitDelayMs = 5000;
// The remote configuration is fetched on the first and then every sixth hourly re-evaluation.
constexpr int reevaluationsPerConfigFetch = 6;

std::unique_ptr<Platform::ITaskbarProgress> createTaskbarProgress()
{
    if (!Platform::LauncherEntryProgress::sessionBusAvailable()) {
        return nullptr;
    }
    return std::make_unique<Platform::LauncherEntryProgress>();
}
} // namespace

TamaruneApp::TamaruneApp(Common::ISystemEnvironment &environment,
    Services::INotificationService &notificationService, Common::IClock &clock)
    : environment(environment)
    , settingsModel(environment)
    , taskbarProgress(createTaskbarProgress())
    , taskModel(environment, notificationService, settingsModel, clock, taskbarProgress.get())
    , tasksListModel(environment, taskModel, settingsModel, clock)
    , filteredTasksListModel(&tasksListModel)
    , requestsService(settingsModel)
    , remoteConfig(Connectivity::apiBaseUrl() + QStringLiteral("tasks_config.json"))
{ }

TamaruneApp::~TamaruneApp()
{
    // A request in flight answers the remote configuration, which goes first.
    requestsService.stopService();
    requestsService.waitForWorkerThread();
}

void TamaruneApp::initialize()
{
    qDebug() << "#";
    connectSignalsSlots();
    registerQtMetaTypes();
    settingsModel.load();
    taskModel.initialize();
    tasksListModel.initialize();
    requestsService.startService();
}

void TamaruneApp::setupUI(QQmlContext *context)
{
    qDebug() << "#";
    context->setContextProperty(QStringLiteral("taskModel"), &taskModel);
    context->setContextProperty(QStringLiteral("uiColors"), &colorsModel);
    context->setContextProperty(QStringLiteral("tasksList"), &filteredTasksListModel);
    context->setContextProperty(QStringLiteral("settings"), &settingsModel);
    context->setContextProperty(QStringLiteral("tamaruneApp"), this);
    context->setContextProperty(QStringLiteral("debug"), false);
}

void TamaruneApp::setupWindow(QQuickWindow *window)
{
    if (window == nullptr) {
        qWarning() << "Window is nullptr";
        return;
    }
    taskModel.setTaskbarWindow(window);
    mainWindow = window;
}

void TamaruneApp::connectSignalsSlots()
{
    qDebug() << "#";
    connect(&tasksListModel, &Models::TasksListModel::revaluated, this,
        &TamaruneApp::onTasksReevaluated);
}

void TamaruneApp::registerQtMetaTypes()
{
    qDebug() << "#";
    QMLExtensions::registerTamaruneQmlModule();
}

void TamaruneApp::onTasksReevaluated()
{
    qDebug() << "#";
    const int count = reevaluationCount++;
    qInfo() << reevaluationCount;
    if (count % reevaluationsPerConfigFetch == 0) {
        requestsService.receiveConfig(remoteConfig);
    }
}

void TamaruneApp::shutdown()
{
    qDebug() << "#";
    if (shutDown) {
        return;
    }
    shutDown = true;

    if (taskModel.getInProgress()) {
        taskModel.stop();
    }
    requestsService.stopService();
    // Changes still waiting for their delayed save, the record of the run just stopped among
    // them, would otherwise die with the timers.
    tasksListModel.flushPendingAction();
    settingsModel.flushPendingAction();

    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TamaruneApp::upgradeNow()
{
    qDebug() << "#";
    emit upgradeInitiated();
}

void TamaruneApp::requestQuit()
{
    const auto shutdownAndQuit = [this] {
        shutdown();
        QCoreApplication::quit();
    };
    if (!mainWindow) {
        shutdownAndQuit();
        return;
    }
    // The window saves its geometry, shuts down and quits a second later; should its closing
    // sequence not get that far, the program still ends.
    mainWindow->close();
    QTimer::singleShot(fallbackQuitDelayMs, this, shutdownAndQuit);
}
