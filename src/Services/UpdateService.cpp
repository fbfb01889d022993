/*
 * Keeps the update state "updater" and drives checking and installing from the GUI thread. At
 * start, initialize() first puts back an installation that was cut short, then reports once any
 * outcome in the installer's journal other than installed or installing, and marks the version
 * refused when the installer refused it. startChecking() forgets a recorded update that is no
 * newer than this build, then runs an UpdatesCheckerWorker on a thread of its own. Its
 * updateDownloaded lands in updateDownloadedHandler, which records the version, the full version
 * and the path. tryToUpgrade() later starts hatchkit detached on that path, but only after
 * setUpgradeRequested(true) and a fresh signature check.
 */
#include "UpdateService.h"

#include "Update/InstallJournal.h"
#include "Update/InstallRecovery.h"
#include "Update/UpdateSignature.h"
#include "UpdatesCheckerWorker.h"

#include "Common/IClock.h"
#include "Common/ISystemEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtDebug>

namespace Services {

using Update::InstallJournal;
using Update::InstallRecovery;
using Update::UpdateSignature;

namespace {
const QString availableUpdateVersionKey = QStringLiteral("availableUpdateVersion");
const QString availableUpdateFullVersionKey = QStringLiteral("availableUpdateFullVersion");
const QString pathToUpdateKey = QStringLiteral("pathToUpdate");
const QString refusedUpdateVersionKey = QStringLiteral("refusedUpdateVersion");
const QString reportedInstallKey = QStringLiteral("reportedInstall");
} // namespace

UpdateService::UpdateService(Common::ISystemEnvironment &environment, Common::IClock &clock)
    : environment(environment)
    , clock(clock)
    , state(QStringLiteral("updater"), environment, clock)
{ }

void UpdateService::initialize(const QString &appDirPath)
{
    qDebug() << "#";
    state.init();
    // An empty appDirPath falls back to the running executable's folder, the same fallback that
    // launchInstaller uses.
    recoverInstallation(appDirPath.isEmpty() ? QCoreApplication::applicationDirPath() : appDirPath);
    readInstallOutcome();
}

void UpdateService::recoverInstallation(const QString &appDir)
{
    // The journal lives in "updates" under the environment's path, and recovery's warnings go to
    // the log unquoted.
    InstallRecovery recovery(
        environment.path({ QStringLiteral("updates"), InstallJournal::fileName() }),
        [](const QString &message) { qWarning().noquote() << message; });
    // Held by an installer at work, which finishes the job itself.
    if (!recovery.lock()) {
        qInfo() << "An installer is at work, not recovering";
        return;
    }
    // A false return is only logged, and startup goes on to read the outcome.
    if (!recovery.recover(appDir, clock.now())) {
        qWarning() << "An installation cut short could not be undone in" << appDir;
    }
}

void UpdateService::readInstallOutcome()
{
    InstallJournal journal;
    // Nothing is reported when the journal cannot be read, or when it says installed or
    // installing.
    if (!journal.read(environment.path({ QStringLiteral("updates"), InstallJournal::fileName() }))
        || journal.state == InstallJournal::installed()
        || journal.state == InstallJournal::installing()) {
        return;
    }
    // Once per outcome: the journal stays until its backups are gone.
    const QString reported = journal.time.toString(Qt::ISODateWithMs);
    if (reported.isEmpty() || state.getState().value(reportedInstallKey).toString() == reported) {
        return;
    }
    state.getState().insert(reportedInstallKey, reported);
    // Refused means the rollback failed, or the installation was rolled back with exit code 3, 4
    // or 5; the messages below name 3 and 4 as an unverifiable package and a package that does not
    // fit.
    const bool refused = journal.state == InstallJournal::rollbackFailed()
        || (journal.state == InstallJournal::rolledBack() && journal.exitCode >= 3
            && journal.exitCode <= 5);
    // The refused version is the one recorded as available. It is remembered so the checker skips
    // it, and the recorded update and its path are cleared so tryToUpgrade finds none. With no
    // recorded version, nothing is marked.
    if (refused && availableUpdateVersion() > 0) {
        qWarning() << "The installer refused version" << availableUpdateVersion() << journal.state
                   << journal.exitCode;
        state.getState().insert(refusedUpdateVersionKey, availableUpdateVersion());
        state.getState().insert(availableUpdateVersionKey, 0);
        state.getState().insert(pathToUpdateKey, QString());
    }
    // One sync persists the reported mark and any refusal, before installFailed is emitted.
    state.sync();
    emit installFailed(installOutcomeMessage(journal.state, journal.exitCode));
}

QString UpdateService::installOutcomeMessage(const QString &outcome, int exitCode) const
{
    // The named journal states come first. Any other state, such as rolled back, is told by the
    // installer's exit code: 3 for an unverifiable package, 4 for a wrong installation, and a
    // general message for the rest.
    if (outcome == InstallJournal::notInstalled()) {
        return tr("The update was not installed: Tamarune did not close in time.");
    }
    if (outcome == InstallJournal::interrupted()) {
        return tr("The update was interrupted, and Tamarune was put back as it was.");
    }
    if (outcome == InstallJournal::rollbackFailed()) {
        return tr("The update failed, and not every file could be put back: see the .bak files "
                  "in the program's folder.");
    }
    switch (exitCode) {
    case 3:
        return tr("The update was not installed: its package could not be verified.");
    case 4:
        return tr("The update was not installed: its package does not fit this installation.");
    default:
        return tr("The update could not be installed, and Tamarune was left as it was.");
    }
}

int UpdateService::refusedUpdateVersion() const
{
    return state.getState().value(refusedUpdateVersionKey).toInt(0);
}

void UpdateService::startChecking(const QString &appDirPath)
{
    // updateSettings() may clear the stored path, so the path is read after it.
    updateSettings();
    doStartChecking(getPathToUpdate(), appDirPath);
}

void UpdateService::updateSettings()
{
    qDebug() << "#";
    const int available = availableUpdateVersion();
    qDebug() << "Available:" << available << "current:" << UpdatesCheckerWorker::currentVersion;
    // A recorded update no newer than this build is forgotten together with its path. For example,
    // 120 recorded while currentVersion is 120, after that version was installed. A value of 0
    // means none and is left alone.
    if (available >= 1 && available <= UpdatesCheckerWorker::currentVersion) {
        setAvailableUpdateVersion(0);
        qDebug() << "Flushing available update settings values";
        setPathToUpdate(QString());
    }
}

QString UpdateService::getPathToUpdate() const
{
    return state.getState().value(pathToUpdateKey).toString();
}

int UpdateService::availableUpdateVersion() const
{
    return state.getState().value(availableUpdateVersionKey).toInt(0);
}

void UpdateService::doStartChecking(const QString &pathToUpdate, const QString &appDirPath)
{
    qDebug() << "path to update:" << pathToUpdate;
    // One check at a time: a second call while checking is ignored, including its appDirPath.
    if (checking) {
        return;
    }
    // Kept for launchInstaller, which passes it to the installer as the install path.
    this->appDirPath = appDirPath;
    // Here rather than on the checker's thread: a failure is reported to the save status, which
    // lives on this one.
    environment.ensureDirExists({ QStringLiteral("updates") });

    auto checker
        = std::make_unique<UpdatesCheckerWorker>(environment, clock, appDirPath, pathToUpdate);
    // The checker learns of a version that failed to install, so it does not fetch it again.
    checker->setRefusedVersion(refusedUpdateVersion());
    // The optional hook runs before the signals are connected and before the thread starts.
    if (checkerSetup) {
        checkerSetup(*checker);
    }
    // The checker emits from another thread, so these automatic connections deliver its signals on
    // this object's thread.
    connect(checker.get(), &UpdatesCheckerWorker::updateAvailable, this,
        &UpdateService::updateAvailable);
    connect(checker.get(), &UpdatesCheckerWorker::updateDownloaded, this,
        &UpdateService::updateDownloadedHandler);
    connect(checker.get(), &Common::Worker::stopped, this, &UpdateService::workerFinished);
    // Set before the launch and cleared only by workerFinished, once the worker's stopped signal
    // arrives here.
    checking = true;
    // The thread handle takes ownership of the checker, which runs at low priority.
    worker = Common::WorkerThread::launch(
        std::move(checker), QStringLiteral("Updates"), QThread::LowPriority);
}

void UpdateService::setAvailableUpdateVersion(int version)
{
    qDebug() << version;
    state.getState().insert(availableUpdateVersionKey, version);
    state.sync();
}

void UpdateService::setAvailableUpdateFullVersion(int fullVersion)
{
    qDebug() << fullVersion;
    state.getState().insert(availableUpdateFullVersionKey, fullVersion);
    state.sync();
}

void UpdateService::setPathToUpdate(const QString &path)
{
    qDebug() << "#";
    state.getState().insert(pathToUpdateKey, path);
    state.sync();
}

void UpdateService::workerFinished()
{
    qDebug() << "#";
    checking = false;
}

void UpdateService::updateDownloadedHandler(const QString &updatePath, int version, int fullVersion)
{
    qDebug() << updatePath << version << fullVersion;
    // Everything is recorded and synced before updateDownloaded is emitted, so a slot already sees
    // the new path and version.
    setAvailableUpdateVersion(version);
    setAvailableUpdateFullVersion(fullVersion);
    setPathToUpdate(updatePath);
    emit updateDownloaded();
}

bool UpdateService::tryToUpgrade()
{
    qDebug() << "#";
    lastUpgradeError.clear();
    // Both the user's request and a recorded version newer than this build are needed. A refused
    // installation cleared the version to 0, which fails here too.
    if (!upgradeRequested || availableUpdateVersion() <= UpdatesCheckerWorker::currentVersion) {
        lastUpgradeError = tr("The update cannot be installed: none is ready.");
        return false;
    }
    const QString path = getPathToUpdate();
    qInfo() << "About to install update from" << path;
    return launchInstaller(path);
}

QString UpdateService::makeInstallerLogName(const QDateTime &utc)
{
    // The time is converted to UTC first, then written as day, month, year, hours, minutes,
    // seconds and milliseconds.
    return QStringLiteral("hatchkit-%1.log")
        .arg(utc.toUTC().toString(QStringLiteral("ddMMyyyy-hhmmss-zzz")));
}

QStringList UpdateService::installerArguments(
    const QString &appDirPath, const QString &logPath, const QString &pathToArchive, bool portable)
{
    QStringList arguments { QStringLiteral("-force-update"), QStringLiteral("-gui"),
        QStringLiteral("-install-path"), appDirPath, QStringLiteral("-l"), logPath,
        QStringLiteral("-launch-exe"), QStringLiteral("tamarune"), QStringLiteral("-package-path"),
        pathToArchive, QStringLiteral("-stdout") };
    if (portable) {
        arguments << QStringLiteral("-launch-arg") << QStringLiteral("--portable");
    }
    return arguments;
}

bool UpdateService::launchInstaller(const QString &pathToArchive)
{
    qDebug() << "#";
    const QString appDir
        = appDirPath.isEmpty() ? QCoreApplication::applicationDirPath() : appDirPath;
    // The installer must sit beside the program in appDir; when it is missing, nothing else is
    // tried.
    const QString installer = QDir(appDir).filePath(QStringLiteral("hatchkit"));
    if (!QFileInfo(installer).isFile()) {
        qWarning() << "Updater not found!" << installer;
        lastUpgradeError = tr("The update cannot be installed: the installer is missing.");
        return false;
    }
    // The package may have changed since it was checked, even days ago: the installer only
    // starts on one that still verifies.
    QFile signature(pathToArchive + QStringLiteral(".sig"));
    // At most 4096 bytes of the .sig file are read. A missing or unreadable file fails just like a
    // bad signature.
    if (!signature.open(QIODevice::ReadOnly)
        || !UpdateSignature::verifyFile(pathToArchive, signature.read(4096))) {
        qWarning() << "The update's signature does not verify, not installing" << pathToArchive;
        lastUpgradeError = tr("The update cannot be installed: its package no longer verifies.");
        return false;
    }
    // The installer's log goes to "logs" under the environment's path, named after the current
    // time.
    const QString logPath
        = environment.path({ QStringLiteral("logs"), makeInstallerLogName(clock.now()) });
    // Started detached, with appDir as its working directory, so it outlives this process. True
    // only means it started, not that the installation will succeed.
    if (!QProcess::startDetached(installer,
            installerArguments(appDir, logPath, pathToArchive, environment.getIsPortable()),
            appDir)) {
        qWarning() << "Failed to start the installer" << installer;
        lastUpgradeError = tr("The update cannot be installed: the installer did not start.");
        return false;
    }
    return true;
}

} // namespace Services
