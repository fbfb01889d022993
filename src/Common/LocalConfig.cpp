#include "LocalConfig.h"

#include "IClock.h"
#include "SaveStatus.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Common {

namespace {

// A rename is only durable once the folder that holds the new name reaches the disk.
bool syncDirectory(const QString &dirPath)
{
    const int fd
        = ::open(QFile::encodeName(dirPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

LocalConfig::LocalConfig(
    const QString &filePath, bool memoryOnly, const IClock &clock, SaveStatus *status)
    : filePath(filePath)
    , memoryOnly(memoryOnly)
    , status(status)
    , clock(clock)
{ }

QJsonDocument LocalConfig::readConfig()
{
    QJsonDocument document;
    if (!memoryOnly && !filePath.isEmpty()) {
        removeLeftovers();
    }

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        // Every file is missing on a first start, and that is no fault.
        if (file.error() == QFileDevice::OpenError && !QFileInfo::exists(filePath)) {
            qInfo() << "File" << filePath << "does not exist yet";
        } else {
            qWarning() << "Opening file" << filePath << "failed";
        }
        return document;
    }

    const QByteArray content = file.readAll();
    file.close();
    // An empty file holds nothing that a save could lose.
    if (content.trimmed().isEmpty()) {
        qInfo() << "File" << filePath << "is empty";
        return document;
    }

    QJsonParseError parseError;
    document = QJsonDocument::fromJson(content, &parseError);
    if (parseError.error == QJsonParseError::NoError) {
        // A lone value at the top ("null", a string) parses but has no document form.
        if (document.isNull()) {
            qWarning() << "File" << filePath << "holds neither an object nor an array";
            keepAside("unexpected");
        }
        return document;
    }

    qWarning() << "Parsing file" << filePath << "failed:" << parseError.errorString() << "at offset"
               << parseError.offset;
    // The next save would replace whatever the user could still recover by hand.
    keepAside("unreadable");
    // A damaged byte in one description should not cost the whole file: decoding replaces it
    // with U+FFFD and the rest still loads. The original stays aside.
    if (parseError.error == QJsonParseError::IllegalUTF8String) {
        document = QJsonDocument::fromJson(QString::fromUtf8(content).toUtf8(), &parseError);
    }
    return document;
}

bool LocalConfig::writeConfig(const QJsonDocument &document)
{
    if (memoryOnly) {
        return true;
    }
    if (filePath.isEmpty()) {
        return false;
    }
    QString reason;
    const bool written = writeDocument(document, &reason);
    if (status != nullptr) {
        if (written) {
            status->reportSaved(filePath);
        } else {
            status->reportFailed(filePath, reason);
        }
    }
    return written;
}

QString LocalConfig::failureReason(int error, const QString &qtText) const
{
    if (error != 0) {
        return QString::fromLocal8Bit(std::strerror(error));
    }
    // Some of QSaveFile's refusals come without errno; name them as the system would.
    const QFileInfo target(targetPath());
    if (target.isDir()) {
        return QString::fromLocal8Bit(std::strerror(EISDIR));
    }
    const QFileInfo folder(target.absolutePath());
    if (!folder.exists()) {
        return QString::fromLocal8Bit(std::strerror(ENOENT));
    }
    if (!folder.isDir()) {
        return QString::fromLocal8Bit(std::strerror(ENOTDIR));
    }
    const QByteArray folderName = QFile::encodeName(folder.absoluteFilePath());
    const QByteArray targetName = QFile::encodeName(target.absoluteFilePath());
    if (::access(folderName.constData(), W_OK) != 0
        || (target.exists() && ::access(targetName.constData(), W_OK) != 0)) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    return qtText;
}

bool LocalConfig::writeDocument(const QJsonDocument &document, QString *reason)
{
    QSaveFile file(filePath);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        *reason = failureReason(errno, file.errorString());
        qWarning() << "Opening file" << filePath << "failed:" << *reason;
        return false;
    }
    // A new file is the user's alone; an existing one keeps its mode, as QSaveFile copies it.
    if (!QFileInfo::exists(targetPath())) {
        ::fchmod(file.handle(), S_IRUSR | S_IWUSR);
    }

    // QSaveFile::commit() ignores errors of the final flush, so a full disk would otherwise
    // replace the file with a truncated one and still report success.
    const QByteArray content = document.toJson(QJsonDocument::Indented);
    errno = 0;
    if (file.write(content) != content.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        *reason = failureReason(errno, file.errorString());
        qWarning() << "Writing file" << filePath << "failed:" << *reason;
        file.cancelWriting();
        return false;
    }
    errno = 0;
    if (!file.commit()) {
        *reason = failureReason(errno, file.errorString());
        qWarning() << "Replacing file" << filePath << "failed:" << *reason;
        return false;
    }
    errno = 0;
    if (!syncDirectory(QFileInfo(targetPath()).absolutePath())) {
        *reason = failureReason(errno, QString());
        qWarning() << "Syncing the folder of" << filePath << "failed:" << *reason;
        return false;
    }
    return true;
}

std::unique_ptr<JsonObjectMap> LocalConfig::readObject()
{
    const QJsonDocument document = readConfig();
    if (document.isObject()) {
        return std::make_unique<JsonObjectMap>(document.object());
    }
    if (!document.isNull()) {
        qWarning() << "File" << filePath << "does not hold a JSON object";
        keepAside("unexpected");
    }
    return std::make_unique<JsonObjectMap>();
}

bool LocalConfig::writeObject(const JsonObjectMap &object)
{
    if (memoryOnly) {
        return true;
    }
    if (filePath.isEmpty()) {
        return false;
    }
    return writeConfig(QJsonDocument(object));
}

QString LocalConfig::targetPath() const
{
    // QSaveFile writes through a symbolic link to its target, and so do we.
    const QFileInfo info(filePath);
    return info.isSymLink() ? info.symLinkTarget() : filePath;
}

void LocalConfig::removeLeftovers() const
{
    // A process killed between creating its temporary file and renaming it leaves
    // "<name>.XXXXXX" behind; nobody else writes files of that name beside ours.
    const QFileInfo target(targetPath());
    const QRegularExpression leftover(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(target.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    QDir dir = target.absoluteDir();
    const QStringList candidates = dir.entryList({ target.fileName() + QStringLiteral(".??????") },
        QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : candidates) {
        if (leftover.match(name).hasMatch()) {
            qInfo() << "Removing leftover" << dir.filePath(name);
            dir.remove(name);
        }
    }
}

void LocalConfig::keepAside(const char *why) const
{
    if (memoryOnly || filePath.isEmpty()) {
        return;
    }
    const QDateTime now = clock.now();
    const QString target = targetPath();
    const QString asidePath = target + QStringLiteral(".corrupt-")
        + now.toUTC().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    if (QFile::rename(target, asidePath)) {
        qWarning() << "Kept" << why << "file aside as" << asidePath;
    } else {
        qWarning() << "Keeping" << why << "file" << filePath << "aside failed";
    }
}

} // namespace Common
