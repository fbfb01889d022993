#pragma once

#include "Common/StatefulEntity.h"
#include "Common/WorkerHandle.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace Common {
class IClock;
class ISystemEnvironment;
} // namespace Common

namespace Services {

class UpdatesCheckerWorker;

// The GUI thread's side of updating: runs the one check per start on a thread of its own,
// persists the downloaded update in the state "updater", and hands it to the installer,
// hatchkit, as the program closes when the user asked for it.
class UpdateService : public QObject
{
    Q_OBJECT

public:
    static constexpr int stopWaitMs = 2000;

    UpdateService(Common::ISystemEnvironment &environment, Common::IClock &clock);
    // Stops a check still running and waits for its thread, as its handle does.
    ~UpdateService() override = default;

    // Lets tests shorten the checker's waits and limits, or point it at their server and key.
    using CheckerSetup = std::function<void(UpdatesCheckerWorker &)>;
    void setCheckerSetup(CheckerSetup setup) { checkerSetup = std::move(setup); }

    // Puts back an installation into appDirPath (the program's folder when empty) that was cut
    // short, before anything else touches the folder, and tells once of an installation that
    // failed since the last start (installFailed).
    void initialize(const QString &appDirPath = QString());
    void startChecking(const QString &appDirPath);
    // Asks a check in progress to end, without waiting for it: the checker's thread reads the
    // cancel between steps and wakes from a wait for it.
    void cancelChecking() { worker.cancel(); }
    // Cancels a check in progress; true once its thread has ended (within millis).
    bool stopChecking(int millis = stopWaitMs) { return worker.cancelAndJoin(millis); }
    // Until the check has ended and its results have arrived on this thread.
    bool isChecking() const { return checking; }
    void updateSettings();
    QString getPathToUpdate() const;
    void doStartChecking(const QString &pathToUpdate, const QString &appDirPath);

    void setAvailableUpdateVersion(int version);
    void setAvailableUpdateFullVersion(int fullVersion);
    void setPathToUpdate(const QString &path);

    void setUpgradeRequested(bool value) { upgradeRequested = value; }
    bool getUpgradeRequested() const { return upgradeRequested; }

    // Starts the installer when the user asked for it and a newer, still verified package is
    // recorded; true when it was started, else upgradeError() tells why.
    bool tryToUpgrade();
    QString upgradeError() const { return lastUpgradeError; }
    // A version whose installation failed is not offered again; 0 when there is none.
    int refusedUpdateVersion() const;

    static QString makeInstallerLogName(const QDateTime &utc);
    // The installer's command line, in the order it insists on; a portable copy is started
    // again as one.
    static QStringList installerArguments(const QString &appDirPath, const QString &logPath,
        const QString &pathToArchive, bool portable = false);

signals:
    void updateAvailable(const QString &updateLink);
    void updateDownloaded();
    // An installation since the last start failed or was cut short; the message says why.
    void installFailed(const QString &message);

public slots:
    void workerFinished();
    void updateDownloadedHandler(const QString &updatePath, int version, int fullVersion);

private:
    bool launchInstaller(const QString &pathToArchive);
    int availableUpdateVersion() const;
    void recoverInstallation(const QString &appDir);
    void readInstallOutcome();
    QString installOutcomeMessage(const QString &outcome, int exitCode) const;

    Common::ISystemEnvironment &environment;
    Common::IClock &clock;
    Common::StatefulEntity state;
    bool upgradeRequested = false;
    bool checking = false;
    QString appDirPath;
    QString lastUpgradeError;
    CheckerSetup checkerSetup;
    // Last, so that the check has ended before anything else goes.
    Common::WorkerHandle worker;
};

} // namespace Services
