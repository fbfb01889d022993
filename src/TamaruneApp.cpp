#include "TamaruneApp.h"

#include "Common/IClock.h"
#include "Common/ISystemEnvironment.h"
#include "Common/ITimer.h"
#include "Common/LoggingWorker.h"
#include "Common/SaveStatus.h"
#include "Connectivity/ApiUrl.h"
#include "CrashReporting/CrashDumpFolder.h"
#include "Platform/CanberraSoundPlayer.h"
#include "QMLExtensions/TamaruneQmlModule.h"
#include "Services/INotificationService.h"
#include "Services/SleepPauser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSslError>
#include <QThread>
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
    , notificationService(notificationService)
    , clock(clock)
    , settingsModel(environment, clock)
    , taskModel(environment, clock)
    , runAnnouncer(taskModel, notificationService, settingsModel, taskbarProgress)
    , tasksListModel(environment, clock)
    , tasksController(tasksListModel, taskModel, settingsModel, clock)
    , filteredTasksListModel(&tasksListModel)
    , runJournal(environment, clock)
    , runRecorder(taskModel, runJournal, clock)
    , statisticsModel(runJournal, clock)
    , updateService(environment, clock)
    , requestsService(clock)
    , remoteConfig(Connectivity::apiBaseUrl().isEmpty()
              ? QString()
              : Connectivity::apiBaseUrl() + QStringLiteral("tasks_config.json"))
    , soundPlayer(std::make_unique<Platform::CanberraSoundPlayer>())
{ }

TamaruneApp::~TamaruneApp()
{
    // The service outlives us; what it would call is gone with us.
    notificationService.setSoundPlayer(nullptr);
    notificationService.setTrayActions({});
    // A request in flight answers the remote configuration, which goes first.
    requestsService.stopService();
    requestsService.waitForWorkerThread();
    updateService.stopChecking();
    runJournal.close();
    stopLoggingThread();
}

void TamaruneApp::initialize()
{
    qDebug() << "#";
    connectSignalsSlots();
    registerQtMetaTypes();
    settingsModel.load();
    applySoundSetting();
    taskModel.initialize();
    tasksListModel.initialize();
    tasksController.initialize();
    updateService.initialize();
    startLoggingThread();
    announceEarlierCrash();
    if (mayContactServer()) {
        updateService.startChecking(QCoreApplication::applicationDirPath());
    }
    requestsService.startService();
}

void TamaruneApp::setupUI(QQmlContext *context)
{
    qDebug() << "#";
    context->setContextProperty(QStringLiteral("taskModel"), &taskModel);
    context->setContextProperty(QStringLiteral("uiColors"), &colorsModel);
    context->setContextProperty(QStringLiteral("tasksList"), &filteredTasksListModel);
    context->setContextProperty(QStringLiteral("settings"), &settingsModel);
    context->setContextProperty(QStringLiteral("statistics"), &statisticsModel);
    context->setContextProperty(QStringLiteral("tamaruneApp"), this);
    // The window shows what could not be saved; without a status there is nothing to show.
    static Common::SaveStatus noStatus;
    Common::SaveStatus *saveStatus = environment.getSaveStatus();
    context->setContextProperty(
        QStringLiteral("saveStatus"), saveStatus != nullptr ? saveStatus : &noStatus);
}

void TamaruneApp::setupWindow(QQuickWindow *window)
{
    if (window == nullptr) {
        qWarning() << "Window is nullptr";
        return;
    }
    runAnnouncer.setDockWindow(window);
    mainWindow = window;
}

void TamaruneApp::setSleepWatcher(Platform::ISleepWatcher &watcher)
{
    sleepPauser = std::make_unique<Services::SleepPauser>(
        watcher, taskModel, settingsModel, notificationService);
}

void TamaruneApp::startBreak()
{
    taskModel.startBreak(settingsModel.getBreakMinutes());
}

void TamaruneApp::connectSignalsSlots()
{
    qDebug() << "#";
    connect(&tasksController, &Models::TasksController::revaluated, this,
        &TamaruneApp::onTasksReevaluated);
    connect(&tasksController, &Models::TasksController::pendingTodoReminder, &runAnnouncer,
        &Services::RunAnnouncer::remindOfPendingTodos);
    connect(&updateService, &Services::UpdateService::updateAvailable, this,
        &TamaruneApp::updateAvailable);
    connect(&updateService, &Services::UpdateService::updateDownloaded, this,
        &TamaruneApp::updateDownloaded);
    // Turned on, it applies from the next start; turned off, a check under way ends now.
    connect(
        &settingsModel, &Models::SettingsModel::checkForUpdatesChanged, this, [this](bool value) {
            if (!value) {
                updateService.cancelChecking();
            }
        });
    connect(&updateService, &Services::UpdateService::installFailed, this,
        &TamaruneApp::notifyUpdateFailure);
    connect(&settingsModel, &Models::SettingsModel::playSoundChanged, this,
        &TamaruneApp::applySoundSetting);
    connectTray();
    connect(&tasksListModel, &Models::TasksListModel::doneTaskRemoved, &runJournal,
        &Models::RunJournal::removeRun);
    // Undo takes a stopped run back: it is no longer history.
    connect(&tasksController, &Models::TasksController::recordWithdrawn, &runJournal,
        &Models::RunJournal::remove);
    if (Common::SaveStatus *saveStatus = environment.getSaveStatus()) {
        connect(saveStatus, &Common::SaveStatus::saveFailed, this, &TamaruneApp::notifySaveFailure);
        // What failed before we listened, the data folders at start-up among it.
        const QMap<QString, QString> failures = saveStatus->getFailures();
        for (auto it = failures.cbegin(); it != failures.cend(); ++it) {
            notifySaveFailure(it.key(), it.value());
        }
    }
}

void TamaruneApp::connectTray()
{
    Services::INotificationService::TrayActions actions;
    // A menu opened before the run ended may still offer them; with no run they do nothing.
    actions.stop = [this] {
        taskModel.stop();
    };
    actions.cancel = [this] {
        taskModel.cancel();
    };
    actions.quit = [this] {
        requestQuit();
    };
    notificationService.setTrayActions(actions);
}

void TamaruneApp::applySoundSetting()
{
    notificationService.setSoundPlayer(settingsModel.getPlaySound() ? soundPlayer.get() : nullptr);
}

void TamaruneApp::notifySaveFailure(const QString &path, const QString &reason)
{
    notificationService.sendNotification(Common::SaveStatus::notificationTitle(path),
        Common::SaveStatus::notificationText(path, reason),
        Services::INotificationService::MessageKind::Problem);
}

void TamaruneApp::notifyUpdateFailure(const QString &message)
{
    notificationService.sendNotification(
        tr("Tamarune update"), message, Services::INotificationService::MessageKind::Problem);
}

// Once per crash: the next start tells where the report is, so that it can reach a bug report.
void TamaruneApp::announceEarlierCrash()
{
    const QString dump
        = CrashReporting::CrashDumpFolder(environment.path({ QStringLiteral("crashes") }))
              .takeUnannouncedDump();
    if (dump.isEmpty()) {
        return;
    }
    const QString folder = QDir::toNativeSeparators(QFileInfo(dump).absolutePath());
    qWarning() << "The last run crashed; its report is" << dump;
    notificationService.sendNotification(tr("Tamarune closed unexpectedly"),
        tr("A crash report was saved in %1").arg(folder),
        Services::INotificationService::MessageKind::Problem);
}

void TamaruneApp::registerQtMetaTypes()
{
    qDebug() << "#";
    QMLExtensions::registerTamaruneQmlModule();
    // Qt registers this type lazily, the first time a network reply is made. The update check and
    // the configuration fetch each make theirs on a thread of their own, and two threads doing it
    // at once register its list conversion twice ("Type conversion already registered"); once
    // here, before either thread starts, it is never registered again.
    qRegisterMetaType<QList<QSslError>>();
}

void TamaruneApp::startLoggingThread()
{
    loggingWorker
        = Common::WorkerThread::launch(std::make_unique<Common::LoggingWorker>(environment, clock),
            QStringLiteral("Logging"), QThread::LowPriority);
}

// The thread is joined rather than left behind: a worker still waiting for lines when the
// process exits would wait on the logger as it is destroyed.
void TamaruneApp::stopLoggingThread()
{
    loggingWorker.cancelAndJoin(Common::WorkerHandle::defaultJoinMs);
}

void TamaruneApp::onTasksReevaluated()
{
    qDebug() << "#";
    const int count = reevaluationCount++;
    qInfo() << reevaluationCount;
    if (count % reevaluationsPerConfigFetch == 0 && mayContactServer()) {
        requestsService.receiveConfig(remoteConfig);
    }
}

bool TamaruneApp::getUpdatesBuiltIn()
{
    return TAMARUNE_NETWORK != 0;
}

bool TamaruneApp::mayContactServer() const
{
    return getUpdatesBuiltIn() && settingsModel.getCheckForUpdates();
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
    // After the saves, so that their lines reach the file before "Logging stopped.".
    loggingWorker.cancel();

    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    updateService.stopChecking();
}

// The installer is started before the program closes, and waits for it to end: when it cannot
// start, the program stays open and says why instead of closing for good.
void TamaruneApp::upgradeNow()
{
    qDebug() << "#";
    // A download still running is given up on: it would race the installer for the package.
    updateService.stopChecking();
    updateService.setUpgradeRequested(true);
    if (!updateService.tryToUpgrade()) {
        updateService.setUpgradeRequested(false);
        notifyUpdateFailure(updateService.upgradeError());
        emit upgradeFailed(updateService.upgradeError());
        return;
    }
    emit upgradeInitiated();
}

void TamaruneApp::chooseJournalExport()
{
    auto *dialog = new QFileDialog(nullptr, tr("Export CSV"),
        QDir::home().filePath(QStringLiteral("tamarune-history.csv")), tr("CSV files (*.csv)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, &runJournal, &Models::RunJournal::exportCsv);
    dialog->open();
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
