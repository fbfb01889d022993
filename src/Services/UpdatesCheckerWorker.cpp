#include "UpdatesCheckerWorker.h"

#include "Update/UpdatePackage.h"
#include "Update/UpdateSignature.h"

#include "Common/ISystemEnvironment.h"
#include "Connectivity/ApiUrl.h"
#include "Connectivity/RequestRunner.h"
#include "Connectivity/RequestsWorker.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QtDebug>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <unistd.h>

namespace Services {

using Update::UpdatePackage;
using Update::UpdatePackageEntry;
using Update::UpdateSignature;

namespace {

const QString packageSuffix = QStringLiteral(".tar.gz");
const QString journalName = QStringLiteral("hatchkit-journal.json");
// Beyond any real version; keeps the encoded numbers far from overflowing.
constexpr int maximumVersionPart = 9999;

void removeFile(const QString &path)
{
    if (!QFile::exists(path)) {
        return;
    }
    qDebug() << "Removing file " << path;
    bool removed = false;
    try {
        removed = QFile::remove(path);
    } catch (const std::exception &) {
        qWarning() << "Exception while removing a file" << path;
    }
    if (!removed) {
        qWarning() << "Failed to delete file " << path;
    }
}

bool renameOver(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        qWarning() << "Failed to move the file" << from << "->" << to << std::strerror(errno);
        return false;
    }
    return true;
}

bool flushToDisk(QFile &file)
{
    return file.flush() && ::fsync(file.handle()) == 0;
}

// A relative path made by the installer: inside the folder, and one of its backups.
bool isBackupPath(const QString &relativePath)
{
    if (relativePath.isEmpty() || QDir::isAbsolutePath(relativePath)
        || !relativePath.endsWith(QStringLiteral(".bak"))) {
        return false;
    }
    const QStringList segments = relativePath.split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) {
            return false;
        }
    }
    return true;
}

} // namespace

UpdatesCheckerWorker::UpdatesCheckerWorker(
    Common::ISystemEnvironment &environment, const QString &appDirPath, const QString &pathToUpdate)
    : environment(environment)
    , pathToUpdate(pathToUpdate)
    , appDirPath(appDirPath)
    , apiBaseUrl(Connectivity::apiBaseUrl())
    , publicKey(UpdateSignature::publicKey())
{
    connect(this, &UpdatesCheckerWorker::cancelRequested, this,
        &UpdatesCheckerWorker::onCancelRequested);
}

UpdatesCheckerWorker::~UpdatesCheckerWorker()
{
    qDebug() << "#";
}

Connectivity::RequestLimits UpdatesCheckerWorker::defaultManifestLimits()
{
    Connectivity::RequestLimits limits;
    limits.maxBodyBytes = 64 * 1024;
    return limits;
}

Connectivity::RequestLimits UpdatesCheckerWorker::defaultDownloadLimits()
{
    Connectivity::RequestLimits limits;
    // Slow lines still get a whole package within the deadline; a stalled one is given up on by
    // the inactivity timeout.
    limits.inactivityTimeoutMs = 30000;
    limits.deadlineMs = 60 * 60 * 1000;
    limits.maxBodyBytes = UpdatePackage::maximumSize;
    return limits;
}

QString UpdatesCheckerWorker::fileNameFromUrl(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid()) {
        return QString();
    }
    const QString path = url.path(QUrl::FullyDecoded);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        return QString();
    }
    const QString name = path.mid(slash + 1);
    // Only a package name: the folder also holds the signatures, the installer's journal and the
    // downloads in progress.
    if (name.size() <= packageSuffix.size() || !name.endsWith(packageSuffix)
        || name.contains(QLatin1Char('\\')) || name.contains(QChar(0))
        || name.startsWith(QLatin1Char('.'))) {
        return QString();
    }
    return name;
}

bool UpdatesCheckerWorker::isNewerThanCurrent(int major, int minor, int fix)
{
    if (major != 1) {
        return major > 1;
    }
    if (minor != 0) {
        return minor > 0;
    }
    return fix > 1;
}

void UpdatesCheckerWorker::process()
{
    // The folder itself is made by the update service, on the thread its failures are shown from.
    updatesFolder = environment.path({ QStringLiteral("updates") });
    networkManager = std::make_unique<QNetworkAccessManager>();
    processOneItem();
}

void UpdatesCheckerWorker::onCancelRequested()
{
    qDebug() << "#";
    cancelled = true;
    if (currentRunner != nullptr) {
        currentRunner->abort();
    }
    if (delayLoop != nullptr) {
        delayLoop->quit();
    }
}

void UpdatesCheckerWorker::waitBeforeChecking()
{
    if (startDelayMs <= 0) {
        return;
    }
    qInfo() << "Sleeping before checking for updates";
    // A wait in an event loop rather than a sleep, so that a cancel cuts it short.
    QEventLoop loop;
    QTimer::singleShot(startDelayMs, &loop, &QEventLoop::quit);
    delayLoop = &loop;
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    delayLoop = nullptr;
}

void UpdatesCheckerWorker::processOneItem()
{
    waitBeforeChecking();
    if (!cancelled) {
        qInfo() << "Checking for updates...";
        UpdateCheckResult result;
        if (checkForUpdates(result)) {
            QString path;
            if (checkAvailableUpdate(result)) {
                qInfo() << "Update is already downloaded:" << pathToUpdate;
                emit updateDownloaded(pathToUpdate, result.version, result.fullVersion);
            } else if (!canInstall()) {
                emit updateAvailable(result.updateLink);
            } else {
                qDebug() << "Going to download update...";
                if (downloadUpdate(result, path)) {
                    emit updateDownloaded(path, result.version, result.fullVersion);
                } else if (!cancelled) {
                    emit updateAvailable(result.updateLink);
                }
            }
        }
    }
    emit stopped();
    emit requestFinished();
    qInfo() << "Updates checking loop finished";
}

bool UpdatesCheckerWorker::canInstall() const
{
    if (environment.getIsInMemoryOnly()) {
        return false;
    }
    // A system-wide install is updated by the system's package manager, not by us.
    if (::access(QFile::encodeName(appDirPath).constData(), W_OK) != 0) {
        qInfo() << "The application folder is not writable:" << appDirPath;
        return false;
    }
    return true;
}

bool UpdatesCheckerWorker::runRequest(Connectivity::RequestRunner &runner, const QString &url)
{
    if (cancelled) {
        return false;
    }
    QNetworkRequest request { QUrl(url, QUrl::StrictMode) };
    request.setHeader(
        QNetworkRequest::UserAgentHeader, Connectivity::RequestsWorker::buildUserAgent());
    currentRunner = &runner;
    const bool ok = runner.get(request);
    currentRunner = nullptr;
    return ok;
}

bool UpdatesCheckerWorker::checkForUpdates(UpdateCheckResult &result)
{
    bool newer = false;
    Connectivity::RequestRunner runner(*networkManager, manifestLimits);
    if (!runRequest(runner, apiBaseUrl + QStringLiteral("update-linux.json"))) {
        qWarning() << "Failed to get update json" << runner.errorString();
        if (!cancelled) {
            cleanupUpdateBundles();
            cleanupUpdateArtifacts();
        }
        return false;
    }
    QJsonParseError parseError {};
    const QJsonObject manifest = QJsonDocument::fromJson(runner.body(), &parseError).object();
    const char *keys[] = { "major_version", "minor_version", "fix_version", "hotfix_version" };
    int parts[4] = {};
    bool parsed = true;
    for (int i = 0; i < 4; ++i) {
        const QJsonValue value = manifest.value(QLatin1String(keys[i]));
        parts[i] = value.toInt(0);
        parsed = parsed && !value.isUndefined() && parts[i] >= 0 && parts[i] <= maximumVersionPart;
    }
    if (!parsed) {
        qWarning() << "Failed to parse update json" << parseError.errorString();
    } else {
        const int version = parts[0] * 100 + parts[1] * 10 + parts[2];
        const int fullVersion = version * 10 + parts[3];
        qInfo() << "Update service: available =" << fullVersion
                << "current =" << currentFullVersion;
        newer = isNewerThanCurrent(parts[0], parts[1], parts[2]);
        if (!newer) {
            qInfo() << "Current version is up to date";
        } else {
            result.updateLink = manifest.contains(QStringLiteral("update_link"))
                ? manifest.value(QStringLiteral("update_link")).toString()
                : apiBaseUrl + QStringLiteral("update.json");
            result.checksum = manifest.value(QStringLiteral("checksum")).toString();
            result.signature = manifest.value(QStringLiteral("signature")).toString().toLatin1();
            result.version = version;
            result.fullVersion = fullVersion;
        }
    }
    if (!newer) {
        cleanupUpdateBundles();
        cleanupUpdateArtifacts();
    }
    return newer;
}

bool UpdatesCheckerWorker::isVerified(const QString &path, const UpdateCheckResult &result) const
{
    const QString checksum = UpdatePackage::fileSha1(path);
    if (checksum.isEmpty() || checksum != result.checksum) {
        qInfo() << "Checksum does not match:"
                << "expected" << result.checksum << "actual" << checksum;
        return false;
    }
    qInfo() << "Update checksum confirmed";
    if (!UpdateSignature::verifyFile(path, result.signature, publicKey)) {
        qWarning() << "The update's signature does not verify";
        return false;
    }
    // The installer would refuse it after the program has closed: better not offer it at all.
    QFile file(path);
    const qint64 size = file.size();
    uchar *mapped = file.open(QIODevice::ReadOnly) && size > 0 && size <= UpdatePackage::maximumSize
        ? file.map(0, size)
        : nullptr;
    QVector<UpdatePackageEntry> entries;
    QString error;
    if (mapped == nullptr
        || !UpdatePackage::list(
            QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), static_cast<int>(size)),
            entries, error)) {
        qWarning() << "The installer would refuse the update:" << error;
        return false;
    }
    return true;
}

bool UpdatesCheckerWorker::checkAvailableUpdate(const UpdateCheckResult &result)
{
    if (pathToUpdate.isEmpty() || !QFileInfo(pathToUpdate).isFile()) {
        return false;
    }
    qDebug() << pathToUpdate << "exists";
    if (!isVerified(pathToUpdate, result)) {
        return false;
    }
    // The installer reads the signature beside the package.
    QFile signatureFile(pathToUpdate + QStringLiteral(".sig"));
    if (signatureFile.open(QIODevice::ReadOnly)
        && signatureFile.read(4096).trimmed() == result.signature) {
        return true;
    }
    signatureFile.close();
    QTemporaryFile signature(updatesFolder + QStringLiteral("/signature-XXXXXX.part"));
    if (!signature.open() || signature.write(result.signature) != result.signature.size()
        || !flushToDisk(signature) || !renameOver(signature.fileName(), signatureFile.fileName())) {
        return false;
    }
    signature.setAutoRemove(false);
    return true;
}

bool UpdatesCheckerWorker::downloadUpdate(const UpdateCheckResult &result, QString &pathToArchive)
{
    qDebug() << "#";
    const QUrl url(result.updateLink, QUrl::StrictMode);
    const QString fileName = fileNameFromUrl(result.updateLink);
    if (fileName.isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        qWarning() << "Refusing the update link" << result.updateLink;
        return false;
    }
    if (result.signature.isEmpty()) {
        qWarning() << "The update is not signed";
        return false;
    }
    // Removed with the object unless it reaches its final name, so a failure leaves nothing.
    QTemporaryFile package(updatesFolder + QStringLiteral("/download-XXXXXX.part"));
    QTemporaryFile signature(updatesFolder + QStringLiteral("/signature-XXXXXX.part"));
    if (!package.open() || !signature.open()) {
        qWarning() << "Failed to open temporary file" << package.errorString();
        return false;
    }
    qDebug() << "About to download" << result.updateLink;

    Connectivity::RequestRunner runner(*networkManager, downloadLimits);
    // Flushed chunk by chunk, so a full disk ends the download as it happens.
    runner.setDataSink([&package](const QByteArray &chunk) {
        return package.write(chunk) == chunk.size() && package.flush();
    });
    bool ok = runRequest(runner, result.updateLink);
    if (!ok) {
        qWarning() << "Update download failed" << runner.errorString();
    } else {
        qInfo() << "Update downloaded" << package.fileName();
        ok = flushToDisk(package) && isVerified(package.fileName(), result)
            && signature.write(result.signature) == result.signature.size()
            && flushToDisk(signature);
        if (ok) {
            const QString target = QDir(updatesFolder).filePath(fileName);
            ok = renameOver(package.fileName(), target)
                && renameOver(signature.fileName(), target + QStringLiteral(".sig"));
            if (ok) {
                package.setAutoRemove(false);
                signature.setAutoRemove(false);
                pathToArchive = target;
            } else {
                // A package without its signature is of no use to the installer.
                removeFile(target);
            }
        }
    }
    qInfo() << runner.bytesReceived() << "bytes downloaded";
    return ok;
}

void UpdatesCheckerWorker::cleanupUpdateBundles()
{
    int count = 0;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QDirIterator it(updatesFolder,
        { QStringLiteral("*.zip"), QStringLiteral("*.dmg"), QStringLiteral("*.AppImage"),
            QStringLiteral("*") + packageSuffix, QStringLiteral("*.part") },
        QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QString path = it.next();
        const qint64 age = it.fileInfo().lastModified().toUTC().daysTo(now);
        if (age >= bundleMaxAgeDays) {
            removeFile(path);
            if (path.endsWith(packageSuffix)) {
                removeFile(path + QStringLiteral(".sig"));
            }
            ++count;
        } else {
            qDebug() << "Skipping file" << path << age << "days old";
        }
    }
    qInfo() << "Found" << count << "update bundles";
}

// Only the backups the installer recorded: the application folder may be ~/.local/bin or the
// like, where other programs' ".bak" files are none of our business.
void UpdatesCheckerWorker::cleanupUpdateArtifacts()
{
    qDebug() << "#";
    const QString journalPath = QDir(updatesFolder).filePath(journalName);
    QFile journalFile(journalPath);
    if (!journalFile.open(QIODevice::ReadOnly)) {
        qInfo() << "Found" << 0 << "leftovers";
        return;
    }
    QJsonParseError parseError {};
    const QJsonObject journal
        = QJsonDocument::fromJson(journalFile.readAll(), &parseError).object();
    journalFile.close();
    const QString installPath = journal.value(QStringLiteral("installPath")).toString();
    const QString appDir = QDir(appDirPath).canonicalPath();
    if (journal.value(QStringLiteral("state")).toString() != QLatin1String("installed")
        || installPath.isEmpty() || appDir.isEmpty()
        || QDir(installPath).canonicalPath() != appDir) {
        qInfo() << "Found" << 0 << "leftovers";
        return;
    }
    int count = 0;
    bool allRemoved = true;
    const QJsonArray backups = journal.value(QStringLiteral("backups")).toArray();
    for (const QJsonValue &value : backups) {
        const QString relativePath = value.toString();
        if (!isBackupPath(relativePath)) {
            qWarning() << "Not a leftover of an update:" << relativePath;
            continue;
        }
        const QString path = appDir + QLatin1Char('/') + relativePath;
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink()) {
            continue;
        }
        ++count;
        if (QFile::remove(path)) {
            qInfo() << "Removed prev update leftover:" << path;
        } else {
            qWarning() << "Failed to remove leftover:" << path;
            allRemoved = false;
        }
    }
    if (allRemoved) {
        removeFile(journalPath);
    }
    qInfo() << "Found" << count << "leftovers";
}

} // namespace Services
