#include "UpdateService.h"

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

using Update::UpdateSignature;

namespace {
const QString availableUpdateVersionKey = QStringLiteral("availableUpdateVersion");
const QString availableUpdateFullVersionKey = QStringLiteral("availableUpdateFullVersion");
const QString pathToUpdateKey = QStringLiteral("pathToUpdate");
} // namespace

UpdateService::UpdateService(Common::ISystemEnvironment &environment, Common::IClock &clock)
    : environment(environment)
    , clock(clock)
    , state(QStringLiteral("updater"), environment, clock)
{ }

void UpdateService::initialize()
{
    qDebug() << "#";
    state.init();
}

void UpdateService::startChecking(const QString &appDirPath)
{
    updateSettings();
    doStartChecking(getPathToUpdate(), appDirPath);
}

void UpdateService::updateSettings()
{
    qDebug() << "#";
    const int available = availableUpdateVersion();
    qDebug() << "Available:" << available << "current:" << UpdatesCheckerWorker::currentVersion;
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
    if (checking) {
        return;
    }
    this->appDirPath = appDirPath;
    // Here rather than on the checker's thread: a failure is reported to the save status, which
    // lives on this one.
    environment.ensureDirExists({ QStringLiteral("updates") });

    auto checker
        = std::make_unique<UpdatesCheckerWorker>(environment, clock, appDirPath, pathToUpdate);
    if (checkerSetup) {
        checkerSetup(*checker);
    }
    connect(checker.get(), &UpdatesCheckerWorker::updateAvailable, this,
        &UpdateService::updateAvailable);
    connect(checker.get(), &UpdatesCheckerWorker::updateDownloaded, this,
        &UpdateService::updateDownloadedHandler);
    connect(checker.get(), &Common::Worker::stopped, this, &UpdateService::workerFinished);
    checking = true;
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
    setAvailableUpdateVersion(version);
    setAvailableUpdateFullVersion(fullVersion);
    setPathToUpdate(updatePath);
    emit updateDownloaded();
}

bool UpdateService::tryToUpgrade()
{
    qDebug() << "#";
    if (!upgradeRequested || availableUpdateVersion() <= UpdatesCheckerWorker::currentVersion) {
        return false;
    }
    const QString path = getPathToUpdate();
    qInfo() << "About to install update from" << path;
    return launchInstaller(path);
}

QString UpdateService::makeInstallerLogName(const QDateTime &utc)
{
    return QStringLiteral("hatchkit-%1.log")
        .arg(utc.toUTC().toString(QStringLiteral("ddMMyyyy-hhmmss-zzz")));
}

QStringList UpdateService::installerArguments(
    const QString &appDirPath, const QString &logPath, const QString &pathToArchive)
{
    return { QStringLiteral("-force-update"), QStringLiteral("-gui"),
        QStringLiteral("-install-path"), appDirPath, QStringLiteral("-l"), logPath,
        QStringLiteral("-launch-exe"), QStringLiteral("tamarune"), QStringLiteral("-package-path"),
        pathToArchive, QStringLiteral("-stdout") };
}

bool UpdateService::launchInstaller(const QString &pathToArchive)
{
    qDebug() << "#";
    const QString appDir
        = appDirPath.isEmpty() ? QCoreApplication::applicationDirPath() : appDirPath;
    const QString installer = QDir(appDir).filePath(QStringLiteral("hatchkit"));
    if (!QFileInfo(installer).isFile()) {
        qWarning() << "Updater not found!" << installer;
        return false;
    }
    // The package may have changed since it was checked, even days ago: the installer only
    // starts on one that still verifies.
    QFile signature(pathToArchive + QStringLiteral(".sig"));
    if (!signature.open(QIODevice::ReadOnly)
        || !UpdateSignature::verifyFile(pathToArchive, signature.read(4096))) {
        qWarning() << "The update's signature does not verify, not installing" << pathToArchive;
        return false;
    }
    const QString logPath
        = environment.path({ QStringLiteral("logs"), makeInstallerLogName(clock.now()) });
    if (!QProcess::startDetached(
            installer, installerArguments(appDir, logPath, pathToArchive), appDir)) {
        qWarning() << "Failed to start the installer" << installer;
        return false;
    }
    return true;
}

} // namespace Services
