#pragma once

#include "Common/WorkerHandle.h"
#include "Connectivity/RemoteConfig.h"
#include "Connectivity/RequestsService.h"
#include "Models/ColorsModel.h"
#include "Models/FilteredTasksListModel.h"
#include "Models/SettingsModel.h"
#include "Models/TaskModel.h"
#include "Models/TasksController.h"
#include "Models/TasksListModel.h"
#include "Services/RunAnnouncer.h"
#include "Services/UpdateService.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QQmlContext;
class QQuickWindow;

namespace Common {
class IClock;
class ISystemEnvironment;
class ITimer;
} // namespace Common

namespace Platform {
class ITaskbarProgress;
}

namespace Services {
class INotificationService;
}

// Owns every model and service, builds them in a fixed order, wires the signals that cross
// between them and publishes them to QML.
class TamaruneApp : public QObject
{
    Q_OBJECT

public:
    // The dock's progress bar may be null where the desktop offers none.
    TamaruneApp(Common::ISystemEnvironment &environment,
        Services::INotificationService &notificationService, Common::IClock &clock,
        Platform::ITaskbarProgress *taskbarProgress);
    ~TamaruneApp() override;

    void initialize();
    void setupUI(QQmlContext *context);
    void setupWindow(QQuickWindow *window);

    Q_INVOKABLE void shutdown();
    Q_INVOKABLE void upgradeNow();

    // A request from outside (a Unix signal) to end the program the orderly way: through the
    // window's own closing sequence once there is a window, else by shutting down and quitting.
    void requestQuit();

    Models::SettingsModel &getSettingsModel() { return settingsModel; }
    Models::TaskModel &getTaskModel() { return taskModel; }
    Models::TasksListModel &getTasksListModel() { return tasksListModel; }
    Models::TasksController &getTasksController() { return tasksController; }
    Models::FilteredTasksListModel &getFilteredTasksListModel() { return filteredTasksListModel; }
    Connectivity::RequestsService &getRequestsService() { return requestsService; }
    Connectivity::RemoteConfig &getRemoteConfig() { return remoteConfig; }
    Services::UpdateService &getUpdateService() { return updateService; }
    int getReevaluationCount() const { return reevaluationCount; }

signals:
    void updateAvailable(const QString &updateLink);
    void updateDownloaded();
    void upgradeInitiated();

private slots:
    void onTasksReevaluated();

private:
    void connectSignalsSlots();
    void registerQtMetaTypes();
    void startLoggingThread();
    void stopLoggingThread();
    void notifySaveFailure(const QString &path, const QString &reason);
    void announceEarlierCrash();

    Common::ISystemEnvironment &environment;
    Services::INotificationService &notificationService;
    Common::IClock &clock;
    // Built in this order, each from those above it. The announcer listens to the countdown
    // before the controller does, so a run's start and end reach the desktop before the list.
    Models::SettingsModel settingsModel;
    Models::TaskModel taskModel;
    Services::RunAnnouncer runAnnouncer;
    Models::ColorsModel colorsModel;
    Models::TasksListModel tasksListModel;
    Models::TasksController tasksController;
    Models::FilteredTasksListModel filteredTasksListModel;
    Services::UpdateService updateService;
    Connectivity::RequestsService requestsService;
    Connectivity::RemoteConfig remoteConfig;
    Common::WorkerHandle loggingWorker;
    int reevaluationCount = 0;
    QPointer<QQuickWindow> mainWindow;
    // Ends the program should the window's closing sequence not get that far.
    Common::ITimer *fallbackQuitTimer = nullptr;
    bool shutDown = false;
};
