/*
 * Runs one update check on the worker thread. It waits if a delay is set, then fetches and parses
 * update-linux.json. After that it either offers a package already downloaded that still verifies,
 * announces the link, or downloads, verifies and keeps the package in the updates folder. Results
 * go back as updateDownloaded (the path and both encoded versions) or as updateAvailable (the link
 * only, when this copy cannot update itself or the download failed). interrupt() aborts the
 * request in flight through currentRunner, and the steps check isCancelled() between them. When
 * nothing newer is offered or the manifest cannot be had, cleanUp() prunes old packages and
 * installer backups.
 */
#include "UpdatesCheckerWorker.h"

#include "UpdateManifest.h"
#include "UpdatesFolder.h"

#include "Update/UpdatePackage.h"
#include "Update/UpdateSignature.h"

#include "Common/IClock.h"
#include "Common/ISystemEnvironment.h"
#include "Connectivity/ApiUrl.h"
#include "Connectivity/RequestRunner.h"
#include "Connectivity/UserAgent.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QUrl>
#include <QtDebug>

#include <sys/stat.h>
#include <unistd.h>

namespace Services {

using Update::UpdatePackage;
using Update::UpdateSignature;

namespace {
const QString packageSuffix = QStringLiteral(".tar.gz");
} // namespace

// The API base and the public key are read once, when the checker is made.
UpdatesCheckerWorker::UpdatesCheckerWorker(Common::ISystemEnvironment &environment,
    Common::IClock &clock, const QString &appDirPath, const QString &pathToUpdate)
    : environment(environment)
    , clock(clock)
    , pathToUpdate(pathToUpdate)
    , appDirPath(appDirPath)
    , apiBaseUrl(Connectivity::apiBaseUrl())
    , publicKey(UpdateSignature::publicKey())
{ }

UpdatesCheckerWorker::~UpdatesCheckerWorker()
{
    qDebug() << "#";
}

Connectivity::RequestLimits UpdatesCheckerWorker::defaultManifestLimits()
{
    Connectivity::RequestLimits limits;
    // 64 KiB caps the manifest body; the other limits keep RequestLimits' defaults.
    limits.maxBodyBytes = qint64 { 64 } * 1024;
    return limits;
}

Connectivity::RequestLimits UpdatesCheckerWorker::defaultDownloadLimits()
{
    Connectivity::RequestLimits limits;
    // Slow lines still get a whole package within the deadline; a stalled one is given up on by
    // the inactivity timeout.
    limits.inactivityTimeoutMs = 30000;
    // One hour overall, and no larger body than the package's own maximum size.
    limits.deadlineMs = 60 * 60 * 1000;
    limits.maxBodyBytes = UpdatePackage::maximumSize;
    return limits;
}

QString UpdatesCheckerWorker::fileNameFromUrl(const QString &link)
{
    // Strict parsing rejects a malformed link; an invalid URL yields no name.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid()) {
        return QString();
    }
    // The decoded path is used, so an encoded slash splits the name like a real one, and an
    // encoded backslash is refused below.
    const QString path = url.path(QUrl::FullyDecoded);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        return QString();
    }
    QString name = path.mid(slash + 1);
    // Only a package name: the folder also holds the signatures, the installer's journal and the
    // downloads in progress.
    if (name.size() <= packageSuffix.size() || !name.endsWith(packageSuffix)
        || name.contains(QLatin1Char('\\')) || name.contains(QChar(0))
        || name.startsWith(QLatin1Char('.'))) {
        return QString();
    }
    return name;
}

bool UpdatesCheckerWorker::isAcceptableLink(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    // Only http and https links that name a package are followed; processOneItem logs and refuses
    // any other.
    return !fileNameFromUrl(link).isEmpty()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

bool UpdatesCheckerWorker::isOwnFolder(const QString &appDirPath)
{
    // The canonical path resolves symbolic links, so a link into /usr still counts as system-wide.
    // A folder that does not exist gives an empty path, and so false.
    const QString canonical = QFileInfo(appDirPath).canonicalFilePath();
    if (canonical.isEmpty() || canonical == QLatin1String("/usr")
        || canonical.startsWith(QLatin1String("/usr/"))) {
        return false;
    }
    struct stat status
    {
    };
    const QByteArray path = QFile::encodeName(canonical);
    // The folder must be owned by the effective user and be writable according to access().
    return ::stat(path.constData(), &status) == 0 && status.st_uid == ::geteuid()
        && ::access(path.constData(), W_OK) == 0;
}

void UpdatesCheckerWorker::run()
{
    // The folder itself is made by the update service, on the thread its failures are shown from.
    folder = std::make_unique<UpdatesFolder>(environment.path({ QStringLiteral("updates") }),
        publicKey, clock, [this] { return isCancelled(); });
    networkManager = std::make_unique<QNetworkAccessManager>();
    processOneItem();
}

void UpdatesCheckerWorker::interrupt()
{
    qDebug() << "#";
    // Reaches a request only while runRequest's get() is running; otherwise currentRunner is null
    // and only the cancel flag stops the work.
    if (currentRunner != nullptr) {
        currentRunner->abort();
    }
}

bool UpdatesCheckerWorker::waitBeforeChecking()
{
    // With no delay, only the cancel is checked; otherwise the result of pause() on the clock
    // decides whether to go on.
    if (startDelayMs <= 0) {
        return !isCancelled();
    }
    qInfo() << "Sleeping before checking for updates";
    return pause(clock, startDelayMs);
}

void UpdatesCheckerWorker::processOneItem()
{
    if (waitBeforeChecking()) {
        qInfo() << "Checking for updates...";
        UpdateManifest manifest;
        if (checkForUpdates(manifest)) {
            QString path;
            // A package kept from an earlier start is offered again only if it still verifies
            // against this manifest; otherwise the usual course follows.
            if (checkAvailableUpdate(manifest)) {
                qInfo() << "Update is already downloaded:" << pathToUpdate;
                emit updateDownloaded(pathToUpdate, manifest.version, manifest.fullVersion);
            } else if (isCancelled()) {
                // The program is closing: nothing to announce.
            } else if (!isAcceptableLink(manifest.updateLink)) {
                qWarning() << "Refusing the update link" << manifest.updateLink;
            } else if (!canInstall()) {
                // A copy that cannot update itself only hears of the link.
                emit updateAvailable(manifest.updateLink);
            } else {
                qDebug() << "Going to download update...";
                const Download result = downloadUpdate(manifest, path);
                // Kept sends the new path. Failed, unless the check was cancelled, falls back to
                // the link. Refused (unsigned, or turned down by the folder) announces nothing.
                if (result == Download::Kept) {
                    emit updateDownloaded(path, manifest.version, manifest.fullVersion);
                } else if (result == Download::Failed && !isCancelled()) {
                    emit updateAvailable(manifest.updateLink);
                }
            }
        }
    }
    qInfo() << "Updates checking loop finished";
}

bool UpdatesCheckerWorker::canInstall() const
{
    if (environment.getIsInMemoryOnly()) {
        return false;
    }
    // A system-wide install is updated by the system's package manager, not by us.
    if (!isOwnFolder(appDirPath)) {
        qInfo() << "The application folder is not the user's own to update:" << appDirPath;
        return false;
    }
    return true;
}

bool UpdatesCheckerWorker::runRequest(Connectivity::RequestRunner &runner, const QString &url)
{
    if (isCancelled()) {
        return false;
    }
    // Strict URL parsing again, and every request carries the user agent.
    QNetworkRequest request { QUrl(url, QUrl::StrictMode) };
    request.setHeader(QNetworkRequest::UserAgentHeader, Connectivity::userAgent());
    // currentRunner points at the caller's stack object only while get() runs, and it is cleared
    // before that object goes out of scope.
    currentRunner = &runner;
    const bool ok = runner.get(request);
    currentRunner = nullptr;
    return ok;
}

bool UpdatesCheckerWorker::checkForUpdates(UpdateManifest &manifest)
{
    if (apiBaseUrl.isEmpty()) {
        qInfo() << "No update check: no API server";
        return false;
    }
    Connectivity::RequestRunner runner(*networkManager, manifestLimits, clock);
    // The manifest is update-linux.json under the API base. A failed fetch still prunes the
    // folder, unless the check was cancelled.
    if (!runRequest(runner, apiBaseUrl + QStringLiteral("update-linux.json"))) {
        qWarning() << "Failed to get update json" << runner.errorString();
        if (!isCancelled()) {
            cleanUp();
        }
        return false;
    }
    QString error;
    bool newer = false;
    if (!UpdateManifest::parse(runner.body(), apiBaseUrl, manifest, error)) {
        qWarning() << "Failed to parse update json" << error;
    } else {
        qInfo() << "Update service: available =" << manifest.fullVersion
                << "current =" << currentFullVersion;
        // Newer is judged on the parts, since the encoded numbers cannot order versions. A version
        // that failed to install before is skipped.
        newer = manifest.parts().isNewerThan(Common::Version::current()) && !isRefused(manifest);
        if (!newer) {
            qInfo() << "Current version is up to date";
        }
    }
    // Whether nothing is newer, the manifest is unparsable, or the version is refused, old
    // packages and installer backups are removed.
    if (!newer) {
        cleanUp();
    }
    return newer;
}

bool UpdatesCheckerWorker::isRefused(const UpdateManifest &manifest) const
{
    // The comparison is on encoded numbers: with 121 refused, any manifest encoding to 121 or less
    // is skipped.
    if (refusedVersion > 0 && manifest.version <= refusedVersion) {
        qInfo() << "Version" << manifest.version << "failed to install before, not offered";
        return true;
    }
    return false;
}

void UpdatesCheckerWorker::cleanUp()
{
    folder->removeOldPackages();
    folder->removeInstallerBackups(appDirPath);
}

bool UpdatesCheckerWorker::checkAvailableUpdate(const UpdateManifest &manifest)
{
    // With an empty or missing path, nothing is reused, and the package is fetched again if one is
    // offered.
    if (pathToUpdate.isEmpty() || !QFileInfo(pathToUpdate).isFile()) {
        return false;
    }
    qDebug() << pathToUpdate << "exists";
    // The installer reads the signature beside the package.
    return folder->isVerified(pathToUpdate, manifest)
        && folder->signBeside(pathToUpdate, manifest.signature);
}

UpdatesCheckerWorker::Download UpdatesCheckerWorker::downloadUpdate(
    const UpdateManifest &manifest, QString &pathToArchive)
{
    qDebug() << "#";
    // The name is empty only for links that isAcceptableLink refuses, and processOneItem checks
    // that before calling here.
    const QString fileName = fileNameFromUrl(manifest.updateLink);
    // An unsigned manifest returns Refused rather than Failed, so the link is not announced
    // either.
    if (manifest.signature.isEmpty()) {
        qWarning() << "The update is not signed";
        return Download::Refused;
    }
    // Removed with the object unless it reaches its final name, so a failure leaves nothing.
    QTemporaryFile package(folder->partFileTemplate(QStringLiteral("download")));
    QTemporaryFile signature(folder->partFileTemplate(QStringLiteral("signature")));
    if (!package.open() || !signature.open()) {
        qWarning() << "Failed to open temporary file" << package.errorString();
        // Failed here makes the caller fall back to announcing the link.
        return Download::Failed;
    }
    qDebug() << "About to download" << manifest.updateLink;

    Connectivity::RequestRunner runner(*networkManager, downloadLimits, clock);
    // Flushed chunk by chunk, so a full disk ends the download as it happens.
    runner.setDataSink([&package](const QByteArray &chunk) {
        return package.write(chunk) == chunk.size() && package.flush();
    });
    Download result = Download::Failed;
    if (!runRequest(runner, manifest.updateLink)) {
        qWarning() << "Update download failed" << runner.errorString();
    } else {
        qInfo() << "Update downloaded" << package.fileName();
        bool refused = false;
        // keep() decides between Kept, Refused (when it sets refused) and Failed; on success,
        // pathToArchive names the kept package.
        if (folder->keep(package, signature, fileName, manifest, pathToArchive, refused)) {
            result = Download::Kept;
        } else if (refused) {
            result = Download::Refused;
        }
    }
    // Logged whatever the result, including a download that was cut short.
    qInfo() << runner.bytesReceived() << "bytes downloaded";
    return result;
}

} // namespace Services
