#include "TamaruneApp.h"

#include "Common/IClock.h"
#include "Common/ITimer.h"
#include "QMLExtensions/TamaruneQmlModule.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQuickWindow>
#include <QtDebug>

namespace {
constexpr int fallbackQuitDelayMs = 5000;
// The remote configuration is fetched on the first and then every sixth hourly re-evaluation.
constexpr int reevaluationsPerConfigFetch = 6;
} // namespace

TamaruneApp::TamaruneApp(Common::ISystemEnvironment &environment,
    Services::INotificationService &notificationService, Common::IClock &clock,
    Platform::ITaskbarProgress *taskbarProgress)
    : environment(environment)
    , clock(clock)
    , settingsModel(environment)
    , taskModel(environment, notificationService, settingsModel, clock, taskbarProgress)
    , tasksListModel(environment, taskModel, settingsModel, clock)
    , filteredTasksListModel(&tasksListModel)
{ }

TamaruneApp::~TamaruneApp() = default;

void TamaruneApp::initialize()
{
    qDebug() << "#";
    connectSignalsSlots();
    registerQtMetaTypes();
    settingsModel.load();
    taskModel.initialize();
    tasksListModel.initialize();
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
        // The remote configuration fetch belongs here once the requests service exists.
        qDebug() << "Remote configuration is due";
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
    if (fallbackQuitTimer == nullptr) {
        fallbackQuitTimer = clock.createTimer(this);
        fallbackQuitTimer->setSingleShot(true);
        connect(fallbackQuitTimer, &Common::ITimer::timeout, this, shutdownAndQuit);
    }
    fallbackQuitTimer->start(fallbackQuitDelayMs);
}
