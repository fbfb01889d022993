#include "PackageInstaller.h"

#include "InstallLog.h"
#include "RunningProgram.h"

#include "Update/InstallJournal.h"
#include "Update/ReleaseFile.h"
#include "Update/UpdatePackage.h"
#include "Update/UpdateSignature.h"

#include "Common/Version.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Hatchkit {

using Update::InstallJournal;
using Update::UpdatePackage;
using Update::UpdatePackageEntry;
using Update::UpdatePackageReader;
using Update::UpdateSignature;
using Type = UpdatePackageEntry::Type;

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// What lies at a path itself, links not followed.
enum class Found
{
    Nothing,
    Folder,
    Other,
    Unreadable,
};

Found lookAt(const QString &path)
{
    struct stat status
    {
    };
    if (::lstat(native(path).constData(), &status) != 0) {
        return errno == ENOENT ? Found::Nothing : Found::Unreadable;
    }
    return S_ISDIR(status.st_mode) ? Found::Folder : Found::Other;
}

QString backupOf(const QString &path)
{
    return path + QStringLiteral(".bak");
}

QString temporaryOf(const QString &path)
{
    return path + QStringLiteral(".hatchkit-") + QString::number(::getpid());
}

QString stashOf(const QString &backup)
{
    return temporaryOf(backup) + QStringLiteral("-earlier");
}

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

void syncFolder(const QString &path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

PackageInstaller::PackageInstaller(const QString &installPath, const QString &packagePath,
    const QString &programName, InstallLog &log)
    : installPath(QDir(installPath).canonicalPath())
    , packagePath(packagePath)
    , programName(programName)
    , journalPath(QFileInfo(packagePath).absoluteDir().filePath(InstallJournal::fileName()))
    , log(log)
{ }

QString PackageInstaller::target(const QString &relativePath) const
{
    return installPath + QLatin1Char('/') + relativePath;
}

ExitCode PackageInstaller::run()
{
    log.info(QStringLiteral("Installing %1 into %2").arg(packagePath, installPath));
    if (installPath.isEmpty()) {
        log.warning(QStringLiteral("The install folder does not exist"));
        return BadCommandLine;
    }
    if (!waitForProgramToEnd()) {
        return ProgramStillRunning;
    }
    QByteArray package;
    if (!readVerifiedPackage(package)) {
        return PackageNotVerified;
    }
    // hatchkit is built with the program, so its own version is the installed one: a genuine
    // old package passed off as newer would roll the program back.
    QString versionError;
    if (!Update::ReleaseFile::isNewerRelease(package, Common::Version::current(), versionError)) {
        log.warning(QStringLiteral("Package refused: ") + versionError);
        return PackageRefused;
    }
    QVector<UpdatePackageEntry> entries;
    QString error;
    if (!UpdatePackage::list(package, entries, error)) {
        log.warning(QStringLiteral("Package refused: ") + error);
        return PackageRefused;
    }
    if (!checkAgainstFolder(entries)) {
        return PackageRefused;
    }
    emit progress(0, entries.size());
    return install(package, entries);
}

ExitCode PackageInstaller::install(
    const QByteArray &package, const QVector<UpdatePackageEntry> &entries)
{
    QFile journal(journalPath);
    hadJournal = journal.open(QIODevice::ReadOnly);
    previousJournal = hadJournal ? journal.readAll() : QByteArray();
    journal.close();
    if (!writeJournal(InstallJournal::installing())) {
        return RolledBack;
    }
    if (apply(package, entries)) {
        removeStashedBackups();
        if (!writeJournal(InstallJournal::installed())) {
            log.warning(QStringLiteral("The backups are not recorded: remove them by hand"));
        }
        log.info(QStringLiteral("Installed %1 entries, %2 backups")
                     .arg(entries.size())
                     .arg(backups().size()));
        return Installed;
    }
    if (rollBack()) {
        restoreJournal();
        log.info(QStringLiteral("Rolled back: the folder is as it was"));
        return RolledBack;
    }
    writeJournal(InstallJournal::rollbackFailed());
    log.warning(QStringLiteral("Rollback incomplete: see the .bak files in ") + installPath);
    return RollbackIncomplete;
}

bool PackageInstaller::waitForProgramToEnd()
{
    const RunningProgram program(target(programName));
    QElapsedTimer elapsed;
    elapsed.start();
    bool announced = false;
    for (;;) {
        const QList<qint64> running = program.processes();
        if (running.isEmpty()) {
            return true;
        }
        if ((stopFlag != nullptr && stopFlag->load() != 0) || elapsed.elapsed() >= waitMillis) {
            log.warning(QStringLiteral("%1 still runs (process %2); nothing changed")
                            .arg(programName)
                            .arg(running.first()));
            return false;
        }
        if (!announced) {
            log.info(QStringLiteral("Waiting for %1 to end (process %2)")
                         .arg(programName)
                         .arg(running.first()));
            announced = true;
        }
        QThread::msleep(100);
    }
}

bool PackageInstaller::readVerifiedPackage(QByteArray &package)
{
    QFile file(packagePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > UpdatePackage::maximumSize) {
        log.warning(QStringLiteral("Cannot read the package, or it is too large"));
        return false;
    }
    QFile signatureFile(packagePath + QStringLiteral(".sig"));
    if (!signatureFile.open(QIODevice::ReadOnly)) {
        log.warning(QStringLiteral("No signature beside the package"));
        return false;
    }
    // Verified and unpacked from the same bytes, so the file cannot change in between.
    package = file.readAll();
    if (package.size() != file.size()
        || !UpdateSignature::verify(package, signatureFile.read(4096))) {
        log.warning(QStringLiteral("The package's signature does not verify"));
        return false;
    }
    log.info(QStringLiteral("Signature verified"));
    return true;
}

bool PackageInstaller::checkAgainstFolder(const QVector<UpdatePackageEntry> &entries)
{
    plannedBackups.clear();
    QSet<QString> checkedFolders;
    for (const UpdatePackageEntry &entry : entries) {
        // Every folder on the way must be a real folder, or absent: a link there would carry
        // the files somewhere else.
        QString parent = entry.path;
        while (parent.contains(QLatin1Char('/'))) {
            parent = parent.left(parent.lastIndexOf(QLatin1Char('/')));
            if (checkedFolders.contains(parent)) {
                continue;
            }
            checkedFolders.insert(parent);
            const Found found = lookAt(target(parent));
            if (found != Found::Folder && found != Found::Nothing) {
                log.warning(QStringLiteral("Package refused: not a folder in the way: ") + parent);
                return false;
            }
        }
        const QString path = target(entry.path);
        const Found found = lookAt(path);
        const bool wantsFolder = entry.type == Type::Directory;
        if (found == Found::Unreadable
            || (found != Found::Nothing && wantsFolder != (found == Found::Folder))) {
            log.warning(QStringLiteral("Package refused: cannot replace ") + entry.path);
            return false;
        }
        if (!wantsFolder && found == Found::Other) {
            if (lookAt(backupOf(path)) == Found::Folder) {
                log.warning(QStringLiteral("Package refused: a folder holds the backup's name ")
                    + backupOf(entry.path));
                return false;
            }
            plannedBackups << backupOf(entry.path);
        }
    }
    return true;
}

bool PackageInstaller::apply(const QByteArray &package, const QVector<UpdatePackageEntry> &entries)
{
    changes.clear();
    UpdatePackageReader reader(package);
    UpdatePackageEntry entry;
    for (int i = 0; i < entries.size(); ++i) {
        // The same bytes as the listing, so the same entries in the same order.
        if (!reader.next(entry) || entry.path != entries.at(i).path
            || entry.type != entries.at(i).type) {
            log.warning(QStringLiteral("The package reads differently the second time"));
            return false;
        }
        if (!applyEntry(reader, entry)) {
            return false;
        }
        emit progress(i + 1, entries.size());
    }
    QSet<QString> folders { installPath };
    for (const Change &change : qAsConst(changes)) {
        folders.insert(QFileInfo(change.path).absolutePath());
    }
    for (const QString &folder : qAsConst(folders)) {
        syncFolder(folder);
    }
    return true;
}

bool PackageInstaller::ensureFolder(const QString &path)
{
    if (lookAt(path) == Found::Folder) {
        return true;
    }
    if (!ensureFolder(QFileInfo(path).absolutePath())) {
        return false;
    }
    if (::mkdir(native(path).constData(), 0755) != 0) {
        log.warning(QStringLiteral("Cannot create the folder %1: %2").arg(path, systemError()));
        return false;
    }
    changes.append({ Change::Kind::CreatedFolder, path });
    return true;
}

bool PackageInstaller::writeNewFile(
    UpdatePackageReader &reader, const UpdatePackageEntry &entry, const QString &temporary)
{
    const int fd = ::open(
        native(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        log.warning(QStringLiteral("Cannot create %1: %2").arg(temporary, systemError()));
        return false;
    }
    QByteArray buffer(1 << 16, '\0');
    bool written = true;
    for (;;) {
        const qint64 read = reader.readData(buffer.data(), buffer.size());
        if (read < 0) {
            log.warning(
                QStringLiteral("Cannot unpack %1: %2").arg(entry.path, reader.errorString()));
            written = false;
            break;
        }
        if (read == 0) {
            break;
        }
        if (!writeAll(fd, buffer.constData(), read)) {
            log.warning(QStringLiteral("Cannot write %1: %2").arg(temporary, systemError()));
            written = false;
            break;
        }
    }
    written
        = written && ::fchmod(fd, static_cast<mode_t>(entry.permissions)) == 0 && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written) {
        ::unlink(native(temporary).constData());
        return false;
    }
    return true;
}

bool PackageInstaller::applyEntry(UpdatePackageReader &reader, const UpdatePackageEntry &entry)
{
    const QString path = target(entry.path);
    if (!ensureFolder(QFileInfo(path).absolutePath())) {
        return false;
    }
    if (entry.type == Type::Directory) {
        return ensureFolder(path);
    }

    // The new content is complete under a temporary name before the old file moves aside.
    const QString temporary = temporaryOf(path);
    ::unlink(native(temporary).constData());
    if (!makeTemporary(reader, entry, temporary)) {
        log.warning(QStringLiteral("Cannot unpack %1: %2").arg(entry.path, systemError()));
        return false;
    }
    if (!moveAside(entry, path)) {
        ::unlink(native(temporary).constData());
        return false;
    }
    if (::rename(native(temporary).constData(), native(path).constData()) != 0) {
        log.warning(QStringLiteral("Cannot put %1 in place: %2").arg(entry.path, systemError()));
        ::unlink(native(temporary).constData());
        return false;
    }
    log.info(QStringLiteral("Unpacked ") + entry.path);
    return true;
}

bool PackageInstaller::makeTemporary(
    UpdatePackageReader &reader, const UpdatePackageEntry &entry, const QString &temporary)
{
    switch (entry.type) {
    case Type::File:
        return writeNewFile(reader, entry, temporary);
    case Type::Symlink:
        return ::symlink(native(entry.linkTarget).constData(), native(temporary).constData()) == 0;
    case Type::Hardlink:
        return ::link(native(target(entry.linkTarget)).constData(), native(temporary).constData())
            == 0;
    case Type::Directory:
        break;
    }
    return false;
}

// Records what the rollback must undo: the old file kept as its backup (an earlier backup of
// that name stashed first), or a file that did not exist before.
bool PackageInstaller::moveAside(const UpdatePackageEntry &entry, const QString &path)
{
    if (lookAt(path) == Found::Nothing) {
        changes.append({ Change::Kind::CreatedFile, path });
        return true;
    }
    const QString backup = backupOf(path);
    if (lookAt(backup) == Found::Other) {
        if (::rename(native(backup).constData(), native(stashOf(backup)).constData()) != 0) {
            log.warning(QStringLiteral("Cannot move %1 aside: %2").arg(backup, systemError()));
            return false;
        }
        changes.append({ Change::Kind::StashedBackup, backup });
    }
    if (::rename(native(path).constData(), native(backup).constData()) != 0) {
        log.warning(QStringLiteral("Cannot move %1 aside: %2").arg(entry.path, systemError()));
        return false;
    }
    changes.append({ Change::Kind::Replaced, path });
    return true;
}

void PackageInstaller::removeStashedBackups()
{
    for (const Change &change : qAsConst(changes)) {
        if (change.kind == Change::Kind::StashedBackup
            && ::unlink(native(stashOf(change.path)).constData()) != 0) {
            log.warning(
                QStringLiteral("Cannot remove %1: %2").arg(stashOf(change.path), systemError()));
        }
    }
}

bool PackageInstaller::rollBack()
{
    bool restored = true;
    for (int i = changes.size() - 1; i >= 0; --i) {
        const Change &change = changes.at(i);
        const QByteArray path = native(change.path);
        bool undone = false;
        switch (change.kind) {
        case Change::Kind::CreatedFile:
            undone = ::unlink(path.constData()) == 0 || errno == ENOENT;
            break;
        case Change::Kind::CreatedFolder:
            undone = ::rmdir(path.constData()) == 0;
            break;
        case Change::Kind::Replaced:
            undone = ::rename(native(backupOf(change.path)).constData(), path.constData()) == 0;
            break;
        case Change::Kind::StashedBackup:
            undone = ::rename(native(stashOf(change.path)).constData(), path.constData()) == 0;
            break;
        }
        if (undone) {
            changes.remove(i);
        } else {
            log.warning(QStringLiteral("Cannot restore %1: %2").arg(change.path, systemError()));
            restored = false;
        }
    }
    return restored;
}

QStringList PackageInstaller::backups() const
{
    QStringList made;
    for (const Change &change : changes) {
        if (change.kind == Change::Kind::Replaced) {
            made << QDir(installPath).relativeFilePath(backupOf(change.path));
        }
    }
    return made;
}

bool PackageInstaller::writeJournal(const QString &state)
{
    InstallJournal journal;
    journal.state = state;
    journal.installPath = installPath;
    journal.package = QFileInfo(packagePath).absoluteFilePath();
    journal.time = QDateTime::currentDateTimeUtc();
    // While installing, the backups about to be made; afterwards the ones that exist.
    journal.backups = state == InstallJournal::installing() ? plannedBackups : backups();
    if (!journal.write(journalPath)) {
        log.warning(QStringLiteral("Cannot write the journal ") + journalPath);
        return false;
    }
    return true;
}

bool PackageInstaller::restoreJournal()
{
    if (!hadJournal) {
        return QFile::remove(journalPath);
    }
    QSaveFile file(journalPath);
    return file.open(QIODevice::WriteOnly) && file.write(previousJournal) >= 0 && file.commit();
}

} // namespace Hatchkit
