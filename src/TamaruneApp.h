#pragma once

#include "Common/WorkerHandle.h"
#include "Connectivity/RemoteConfig.h"
#include "Connectivity/RequestsService.h"
#include "Models/ColorsModel.h"
#include "Models/FilteredTasksListModel.h"
#include "Models/RunJournal.h"
#include "Models/RunRecorder.h"
#include "Models/SettingsModel.h"
#include "Models/StatisticsModel.h"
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
class ISoundPlayer;
class ISleepWatcher;
class ITaskbarProgress;
} // namespace Platform

namespace Services {
class INotificationService;
class SleepPauser;
} // namespace Services

// Owns every model and service, builds them in a fixed order, wires the signals that cross
// between them and publishes them to QML.
class TamaruneApp : public QObject
{
    Q_OBJECT
    // False in builds made with TAMARUNE_NETWORK=OFF, which never contact a server.
    Q_PROPERTY(bool updatesBuiltIn READ getUpdatesBuiltIn CONSTANT)

public:
    // The dock's progress bar may be null where the desktop offers none.
    TamaruneApp(Common::ISystemEnvironment &environment,
        Services::INotificationService &notificationService, Common::IClock &clock,
        Platform::ITaskbarProgress *taskbarProgress);
    ~TamaruneApp() override;

    void initialize();
    void setupUI(QQmlContext *context);
    void setupWindow(QQuickWindow *window);
    // Where the desktop tells when the computer sleeps, so that sleep can pause a run.
    void setSleepWatcher(Platform::ISleepWatcher &watcher);

    Q_INVOKABLE void shutdown();
    Q_INVOKABLE void upgradeNow();
    // A break of the length the settings give, as the "Time is up!" message offers.
    void startBreak();
    // Asks where to write the journal as CSV, and writes it there.
    Q_INVOKABLE void chooseJournalExport();

    // A request from outside (a Unix signal) to end the program the orderly way: through the
    // window's own closing sequence once there is a window, else by shutting down and quitting.
    void requestQuit();

    Models::SettingsModel &getSettingsModel() { return settingsModel; }
    Models::TaskModel &getTaskModel() { return taskModel; }
    Models::TasksListModel &getTasksListModel() { return tasksListModel; }
    Models::TasksController &getTasksController() { return tasksController; }
    Models::FilteredTasksListModel &getFilteredTasksListModel() { return filteredTasksListModel; }
    Models::RunJournal &getRunJournal() { return runJournal; }
    Connectivity::RequestsService &getRequestsService() { return requestsService; }
    Connectivity::RemoteConfig &getRemoteConfig() { return remoteConfig; }
    Services::UpdateService &getUpdateService() { return updateService; }
    int getReevaluationCount() const { return reevaluationCount; }
    static bool getUpdatesBuiltIn();

signals:
    void updateAvailable(const QString &updateLink);
    void updateDownloaded();
    void upgradeInitiated();
    // The installer could not be started; the program stays open.
    void upgradeFailed(const QString &message);

private slots:
    void onTasksReevaluated();

private:
    void connectSignalsSlots();
    void registerQtMetaTypes();
    void startLoggingThread();
    void stopLoggingThread();
    void notifySaveFailure(const QString &path, const QString &reason);
    // The user's say: no update check and no configuration fetch without it.
    bool mayContactServer() const;
    void notifyUpdateFailure(const QString &message);
    void connectTray();
    void applySoundSetting();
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
    // Opens after the first frame; records runs after the controller has filed them.
    Models::RunJournal runJournal;
    Models::RunRecorder runRecorder;
    Models::StatisticsModel statisticsModel;
    Services::UpdateService updateService;
    Connectivity::RequestsService requestsService;
    Connectivity::RemoteConfig remoteConfig;
    Common::WorkerHandle loggingWorker;
    // Opens the sound system only when the first run ends.
    std::unique_ptr<Platform::ISoundPlayer> soundPlayer;
    std::unique_ptr<Services::SleepPauser> sleepPauser;
    int reevaluationCount = 0;
    QPointer<QQuickWindow> mainWindow;
    // Ends the program should the window's closing sequence not get that far.
    Common::ITimer *fallbackQuitTimer = nullptr;
    bool shutDown = false;
};
