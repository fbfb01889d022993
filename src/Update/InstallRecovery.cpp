#include "InstallRecovery.h"

#include "InstallJournal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Update {

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool exists(const QString &path)
{
    struct stat status
    {
    };
    return ::lstat(native(path).constData(), &status) == 0;
}

bool removeIfThere(const QString &path)
{
    return ::unlink(native(path).constData()) == 0 || errno == ENOENT;
}

bool renameOver(const QString &from, const QString &to)
{
    return std::rename(native(from).constData(), native(to).constData()) == 0;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// One file back as it was. A backup is ours when no earlier one was in the way, or when that
// earlier one has been moved aside: until then the old file was never touched.
bool restore(
    const QString &root, const InstallJournal::PlannedFile &file, const InstallRecovery::Log &log)
{
    const QString path = root + QLatin1Char('/') + file.path;
    const QString backup = InstallJournal::backupOf(path);
    const QString stash = InstallJournal::stashOf(path);
    bool restored = removeIfThere(InstallJournal::temporaryOf(path));
    if (file.existed) {
        if (exists(backup) && (!file.earlierBackup || exists(stash))) {
            // When the backup and the file are still one file, the rename leaves both names.
            restored = restored && renameOver(backup, path) && removeIfThere(backup);
        }
    } else {
        restored = restored && removeIfThere(path);
    }
    if (restored && file.earlierBackup && exists(stash)) {
        restored = renameOver(stash, backup);
    }
    if (!restored && log) {
        log(QStringLiteral("Cannot restore %1: %2").arg(path, systemError()));
    }
    return restored;
}

} // namespace

InstallRecovery::InstallRecovery(const QString &journalPath, Log log)
    : journalPath(journalPath)
    , log(std::move(log))
{ }

InstallRecovery::~InstallRecovery()
{
    if (lockFd >= 0) {
        ::close(lockFd);
    }
}

bool InstallRecovery::lock()
{
    if (lockFd < 0) {
        lockFd = ::open(native(QFileInfo(journalPath).absolutePath()).constData(),
            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (lockFd < 0) {
        // Without the folder there is no journal, and nothing any installer could be doing.
        return errno == ENOENT;
    }
    return ::flock(lockFd, LOCK_EX | LOCK_NB) == 0;
}

bool InstallRecovery::rollBack(const InstallJournal &journal, const Log &log)
{
    bool restored = true;
    for (int i = journal.files.size() - 1; i >= 0; --i) {
        if (InstallJournal::isInsidePath(journal.files.at(i).path)) {
            restored = restore(journal.installPath, journal.files.at(i), log) && restored;
        }
    }
    for (int i = journal.folders.size() - 1; i >= 0; --i) {
        const QString folder = journal.installPath + QLatin1Char('/') + journal.folders.at(i);
        if (InstallJournal::isInsidePath(journal.folders.at(i))
            && ::rmdir(native(folder).constData()) != 0 && errno != ENOENT && log) {
            // Something not ours lies in it: it stays, with what it holds.
            log(QStringLiteral("Cannot remove the folder %1: %2").arg(folder, systemError()));
        }
    }
    return restored;
}

void InstallRecovery::removeLeftovers(const InstallJournal &journal)
{
    for (const InstallJournal::PlannedFile &file : journal.files) {
        if (InstallJournal::isInsidePath(file.path)) {
            const QString path = journal.installPath + QLatin1Char('/') + file.path;
            removeIfThere(InstallJournal::temporaryOf(path));
            removeIfThere(InstallJournal::stashOf(path));
        }
    }
}

bool InstallRecovery::recover(const QString &installPath, const QDateTime &now)
{
    InstallJournal journal;
    const QString folder = QDir(installPath).canonicalPath();
    if (!journal.read(journalPath) || folder.isEmpty() || journal.installPath != folder) {
        return true;
    }
    if (journal.state == InstallJournal::installed()) {
        removeLeftovers(journal);
        return true;
    }
    if (journal.state != InstallJournal::installing()) {
        return true;
    }
    if (log) {
        log(QStringLiteral("Undoing the installation cut short into ") + folder);
    }
    const bool restored = rollBack(journal, log);
    journal.state = restored ? InstallJournal::interrupted() : InstallJournal::rollbackFailed();
    if (!restored) {
        // The backups that could not be put back are the user's way back: never removed.
        journal.backups.clear();
    }
    journal.time = now;
    if (!journal.write(journalPath) && log) {
        log(QStringLiteral("Cannot write the journal ") + journalPath);
    }
    return restored;
}

} // namespace Update
