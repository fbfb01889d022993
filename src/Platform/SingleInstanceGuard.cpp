#include "SingleInstanceGuard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

QString hashedKey(const QString &key, const QString &salt)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(key.toUtf8());
    hash.addData(salt.toUtf8());
    return QLatin1String(hash.result().toHex());
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

// A real folder (not a link to one) of this user that nobody else may write into: nobody else
// can then place, replace or remove the lock file in it.
bool isPrivateFolder(const QString &path, QString *why)
{
    struct stat info = {};
    if (::lstat(nativePath(path).constData(), &info) != 0) {
        *why = path + QStringLiteral(": ") + systemError(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *why = path + QStringLiteral(": not a folder");
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        *why = path + QStringLiteral(": belongs to another user");
        return false;
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *why = path + QStringLiteral(": others may write into it");
        return false;
    }
    return true;
}

// Makes the folder 0700 if it is missing; one that is ours but open to others is closed.
bool makePrivateFolder(const QString &path, QString *why)
{
    if (::mkdir(nativePath(path).constData(), S_IRWXU) != 0 && errno != EEXIST) {
        *why = path + QStringLiteral(": ") + systemError(errno);
        return false;
    }
    struct stat info = {};
    if (::lstat(nativePath(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0) {
        ::chmod(nativePath(path).constData(), S_IRWXU);
    }
    return isPrivateFolder(path, why);
}

QString accountHome()
{
    const passwd *account = ::getpwuid(::geteuid());
    if (account != nullptr && account->pw_dir != nullptr && account->pw_dir[0] == '/') {
        return QFile::decodeName(account->pw_dir);
    }
    return QDir::homePath();
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString &instanceKey, const QString &lockFolder)
    : instanceKey(instanceKey)
    , sharedMemKey(hashedKey(instanceKey, QStringLiteral("_sharedmemKey")))
{
    if (lockFolder.isEmpty()) {
        error = QStringLiteral("No folder for the instance lock");
        return;
    }
    lockFilePath = QStringLiteral("%1/tamarune-%2-%3.lock")
                       .arg(lockFolder)
                       .arg(::geteuid())
                       .arg(sharedMemKey);
}

SingleInstanceGuard::SingleInstanceGuard(const QString &instanceKey)
    : SingleInstanceGuard(instanceKey, lockFolderForCurrentUser())
{
    if (lockFilePath.isEmpty()) {
        lockFolderForCurrentUser(&error);
    }
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    release();
}

QString SingleInstanceGuard::instanceKeyForCurrentUser()
{
    QString userName;
    if (const passwd *account = ::getpwuid(::geteuid())) {
        userName = QString::fromLocal8Bit(account->pw_name);
    }
    // An account without a name (a container's arbitrary uid) is still one user.
    if (userName.isEmpty()) {
        userName = QString::number(::geteuid());
    }
    userName.remove(QLatin1Char(' '));
    return QStringLiteral("Tamarune_") + userName;
}

QString SingleInstanceGuard::lockFolderForCurrentUser(QString *error)
{
    // Not TMPDIR: a start from another environment must find the same lock.
    const QStringList runtimeDirs { qEnvironmentVariable("XDG_RUNTIME_DIR"),
        QStringLiteral("/run/user/%1").arg(::geteuid()) };
    return lockFolderFor(runtimeDirs, QStringLiteral("/tmp"), accountHome(), error);
}

QString SingleInstanceGuard::lockFolderFor(
    const QStringList &runtimeDirs, const QString &tempBase, const QString &homeDir, QString *error)
{
    QStringList rejected;
    QString why;
    for (const QString &runtimeDir : runtimeDirs) {
        if (runtimeDir.isEmpty() || !QDir::isAbsolutePath(runtimeDir)) {
            continue;
        }
        if (isPrivateFolder(runtimeDir, &why)) {
            return QDir::cleanPath(runtimeDir);
        }
        rejected << why;
    }
    const QString uid = QString::number(::geteuid());
    // In a folder everybody writes to, another user may have made this name first; such a
    // folder is never taken over.
    QString tempFolder = tempBase + QStringLiteral("/tamarune-") + uid;
    if (makePrivateFolder(tempFolder, &why)) {
        return tempFolder;
    }
    rejected << why;
    if (!homeDir.isEmpty()) {
        const QString cache = homeDir + QStringLiteral("/.cache");
        makePrivateFolder(cache, &why);
        QString homeFolder = cache + QStringLiteral("/tamarune");
        if (makePrivateFolder(homeFolder, &why)) {
            return homeFolder;
        }
        rejected << why;
    }
    if (error != nullptr) {
        *error = QStringLiteral("No private folder for the instance lock: ")
            + rejected.join(QStringLiteral("; "));
    }
    return {};
}

int SingleInstanceGuard::openLockFile()
{
    if (lockFilePath.isEmpty()) {
        return -1;
    }
    const int fd = ::open(nativePath(lockFilePath).constData(),
        O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        error = lockFilePath + QStringLiteral(": ") + systemError(errno);
        return -1;
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        error = lockFilePath + QStringLiteral(": not a file of this user");
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SingleInstanceGuard::tryAcquire()
{
    if (lockFd >= 0) {
        return true;
    }
    const int fd = openLockFile();
    if (fd < 0) {
        return false;
    }
    // An open-file-description lock: two guards in one process exclude each other too, and
    // closing the descriptor, or the process ending, lets it go.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int lockError = errno;
        if (lockError == EAGAIN || lockError == EACCES) {
            error = QStringLiteral("Another instance holds ") + lockFilePath;
        } else {
            error = lockFilePath + QStringLiteral(": ") + systemError(lockError);
        }
        ::close(fd);
        return false;
    }
    lockFd = fd;
    // For whoever looks: the process that holds the instance.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) < 0) {
        qDebug() << "Writing the process id into" << lockFilePath << "failed";
    }
    error.clear();
    return true;
}

void SingleInstanceGuard::release()
{
    // The file stays: removing it could let a start lock a new file while another process
    // still holds the old one.
    if (lockFd >= 0) {
        ::close(lockFd);
        lockFd = -1;
    }
}

} // namespace Platform
