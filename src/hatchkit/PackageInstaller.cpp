/*
 * Installs a signed update package into the program's folder so that an installation cut short at
 * any step can be undone. run() takes the recovery lock, undoes an earlier cut-short installation,
 * waits for the program to exit, reads and verifies the package, checks that it is newer, lists
 * it, and checks every entry against the folder; checkAgainstFolder() turns these checks into the
 * plan held in journal. install() writes that plan before touching anything. apply() then replaces
 * each file by unpacking it under a temporary name, hard-linking the old file to its backup name
 * and renaming the new one into place, and InstallRecovery::rollBack() undoes the work on failure.
 * finish() records the outcomes that change nothing, and stepDone() counts steps so the process
 * can be killed at a chosen one.
 */
#include "PackageInstaller.h"

#include "InstallLog.h"
#include "RunningProgram.h"

#include "Update/InstallJournal.h"
#include "Update/InstallRecovery.h"
#include "Update/ReleaseFile.h"
#include "Update/UpdatePackage.h"
#include "Update/UpdateSignature.h"

#include "Common/Version.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Hatchkit {

using Update::InstallJournal;
using Update::InstallRecovery;
using Update::UpdatePackage;
using Update::UpdatePackageEntry;
using Update::UpdatePackageReader;
using Update::UpdateSignature;
using Type = UpdatePackageEntry::Type;

namespace {

QByteArray native(const QString &path)
{
    // QFile::encodeName gives the bytes the POSIX calls below expect for a path.
    return QFile::encodeName(path);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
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
    // lstat, not stat, so a symlink is reported as Other rather than as what it points to, and a
    // link standing in for a folder never passes as a folder. Any error other than ENOENT, such as
    // EACCES, is Unreadable.
    if (::lstat(native(path).constData(), &status) != 0) {
        return errno == ENOENT ? Found::Nothing : Found::Unreadable;
    }
    return S_ISDIR(status.st_mode) ? Found::Folder : Found::Other;
}

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        // write() may take only part of the buffer, so the loop goes on from where it stopped and
        // retries after EINTR. A zero return counts as failure, so the loop cannot spin.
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
    // Syncing the folder makes the new names and renames in it durable, not only the files'
    // content. A folder that cannot be opened is skipped silently.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The folders on the way to a path, the outermost first.
QStringList foldersOnTheWay(const QString &relativePath)
{
    QStringList folders;
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    // For example, 'a/b/c' gives 'a' and 'a/b', and a top-level name gives none.
    for (int i = 1; i < parts.size(); ++i) {
        folders << QStringList(parts.mid(0, i)).join(QLatin1Char('/'));
    }
    return folders;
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

void PackageInstaller::stepDone(const QString &what)
{
    // When the count of completed steps reaches killAtStep, the step is logged and SIGKILL is
    // raised. SIGKILL cannot be caught, so the folder is left as an abrupt end at that point would
    // leave it.
    if (++steps == killAtStep) {
        log.info(QStringLiteral("Killed after step %1: %2").arg(steps).arg(what));
        std::raise(SIGKILL);
    }
}

ExitCode PackageInstaller::run()
{
    log.info(QStringLiteral("Installing %1 into %2").arg(packagePath, installPath));
    // An empty path here means canonicalPath() found no folder.
    if (installPath.isEmpty()) {
        log.warning(QStringLiteral("The install folder does not exist"));
        return BadCommandLine;
    }
    // Held until the end, so that a program starting meanwhile leaves the folder to us.
    InstallRecovery recovery(journalPath, [this](const QString &message) { log.warning(message); });
    // A lock held elsewhere returns ProgramStillRunning without writing the journal.
    if (!recovery.lock()) {
        log.warning(QStringLiteral("Another installation is in progress; nothing changed"));
        return ProgramStillRunning;
    }
    const ExitCode recovered = recoverEarlierInstallation(recovery);
    if (recovered != Installed) {
        return recovered;
    }
    // From here on, each refusal goes through finish(), so the journal tells the program why
    // nothing changed.
    if (!waitForProgramToEnd()) {
        return finish(ProgramStillRunning);
    }
    QByteArray package;
    if (!readVerifiedPackage(package)) {
        return finish(PackageNotVerified);
    }
    // hatchkit is built with the program, so its own version is the installed one: a genuine
    // old package passed off as newer would roll the program back.
    QString versionError;
    if (!Update::ReleaseFile::isNewerRelease(package, Common::Version::current(), versionError)) {
        log.warning(QStringLiteral("Package refused: ") + versionError);
        return finish(PackageRefused);
    }
    QVector<UpdatePackageEntry> entries;
    QString error;
    // list() runs without a cancel, so the whole package is checked before any file changes.
    if (!UpdatePackage::list(package, entries, error)) {
        log.warning(QStringLiteral("Package refused: ") + error);
        return finish(PackageRefused);
    }
    if (!checkAgainstFolder(entries)) {
        return finish(PackageRefused);
    }
    // Progress starts at zero of the entry count, and apply() reports each entry as it is done.
    emit progress(0, entries.size());
    return install(package, entries);
}

// An installation cut short is undone before anything else; the backups an earlier one left
// stay listed for the program to remove.
ExitCode PackageInstaller::recoverEarlierInstallation(InstallRecovery &recovery)
{
    // A rollback that cannot be completed stops everything, so nothing is installed over a folder
    // that was left half restored.
    if (!recovery.recover(installPath, QDateTime::currentDateTimeUtc())) {
        log.warning(QStringLiteral("Rollback incomplete: see the .bak files in ") + installPath);
        return RollbackIncomplete;
    }
    InstallJournal earlier;
    // Backups are carried forward only from a journal for this same folder, and not after a failed
    // rollback, whose .bak files are left for repair by hand. Each one must still be a backup name
    // and exist as something other than a folder.
    if (earlier.read(journalPath) && earlier.installPath == installPath
        && earlier.state != InstallJournal::rollbackFailed()) {
        for (const QString &backup : qAsConst(earlier.backups)) {
            if (InstallJournal::isBackupPath(backup) && lookAt(target(backup)) == Found::Other) {
                pendingBackups << backup;
            }
        }
    }
    return Installed;
}

bool PackageInstaller::waitForProgramToEnd()
{
    // Processes are found by the program's path inside the install folder.
    const RunningProgram program(target(programName));
    QElapsedTimer elapsed;
    elapsed.start();
    bool announced = false;
    for (;;) {
        const QList<qint64> running = program.processes();
        if (running.isEmpty()) {
            return true;
        }
        waitRanOut = elapsed.elapsed() >= waitMillis;
        // The wait ends after waitMillis, or as soon as stopFlag holds a nonzero value. Meanwhile
        // the program is polled every 100 ms, and waitRanOut records whether the time ran out.
        if ((stopFlag != nullptr && stopFlag->load() != 0) || waitRanOut) {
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
    // The size comes from the file's metadata before anything is read, so an oversized package is
    // never loaded into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > UpdatePackage::maximumSize) {
        log.warning(QStringLiteral("Cannot read the package, or it is too large"));
        return false;
    }
    // The signature sits at the package's path with '.sig' appended.
    QFile signatureFile(packagePath + QStringLiteral(".sig"));
    if (!signatureFile.open(QIODevice::ReadOnly)) {
        log.warning(QStringLiteral("No signature beside the package"));
        return false;
    }
    // Verified and unpacked from the same bytes, so the file cannot change in between.
    package = file.readAll();
    // A short read fails here instead of verifying fewer bytes. Only the first 4096 bytes of the
    // signature file are read, far more than the 88 base64 characters of a 64-byte signature.
    if (package.size() != file.size()
        || !UpdateSignature::verify(package, signatureFile.read(4096))) {
        log.warning(QStringLiteral("The package's signature does not verify"));
        return false;
    }
    log.info(QStringLiteral("Signature verified"));
    return true;
}

// Also makes the plan: which files are replaced, which created, which folders made.
bool PackageInstaller::checkAgainstFolder(const QVector<UpdatePackageEntry> &entries)
{
    // The plan is rebuilt from scratch. journal.folders lists the missing folders in the order
    // they are first seen, so outer folders come before inner ones.
    journal.files.clear();
    journal.folders.clear();
    QSet<QString> checkedFolders;
    for (const UpdatePackageEntry &entry : entries) {
        // Every folder on the way must be a real folder, or absent: a link there would carry
        // the files somewhere else.
        QStringList folders = foldersOnTheWay(entry.path);
        if (entry.type == Type::Directory) {
            folders << entry.path;
        }
        for (const QString &folder : qAsConst(folders)) {
            // Each folder is looked at once, however many entries lie below it.
            if (checkedFolders.contains(folder)) {
                continue;
            }
            checkedFolders.insert(folder);
            const Found found = lookAt(target(folder));
            // An absent folder joins the plan, so ensureFolder() may create it and the rollback
            // may remove it.
            if (found == Found::Nothing) {
                journal.folders << folder;
            } else if (found != Found::Folder) {
                log.warning(QStringLiteral("Package refused: not a folder in the way: ") + folder);
                return false;
            }
        }
        if (entry.type == Type::Directory) {
            continue;
        }
        const QString path = target(entry.path);
        const Found found = lookAt(path);
        const Found backup = lookAt(InstallJournal::backupOf(path));
        // A file is refused when its path or its backup name is a folder or cannot be inspected.
        // It is also refused when its stash name is already taken, because keepBackup() needs that
        // name free to move an earlier backup aside.
        if (found == Found::Unreadable || found == Found::Folder || backup == Found::Unreadable
            || backup == Found::Folder || lookAt(InstallJournal::stashOf(path)) != Found::Nothing) {
            log.warning(QStringLiteral("Package refused: cannot replace ") + entry.path);
            return false;
        }
        // For example, an existing file whose backup name is also taken gives existed and
        // earlierBackup both true, so keepBackup() first moves that backup to the stash name.
        const bool existed = found == Found::Other;
        journal.files.append({ entry.path, existed, existed && backup == Found::Other });
    }
    return true;
}

bool PackageInstaller::writeJournal()
{
    // The package is recorded by its absolute path, which does not depend on the working
    // directory.
    journal.installPath = installPath;
    journal.package = QFileInfo(packagePath).absoluteFilePath();
    journal.time = QDateTime::currentDateTimeUtc();
    if (!journal.write(journalPath)) {
        log.warning(QStringLiteral("Cannot write the journal ") + journalPath);
        return false;
    }
    return true;
}

// The outcome of an installation that changed nothing, for the program to tell the user.
ExitCode PackageInstaller::finish(ExitCode result)
{
    // ProgramStillRunning is recorded as notInstalled and every other result as rolledBack. The
    // plan is cleared, so the journal lists only the backups carried over and no files to undo.
    journal.state = result == ProgramStillRunning ? InstallJournal::notInstalled()
                                                  : InstallJournal::rolledBack();
    journal.exitCode = result;
    journal.backups = pendingBackups;
    journal.files.clear();
    journal.folders.clear();
    // A failed write is only logged inside writeJournal(), and the result is returned regardless.
    writeJournal();
    return result;
}

ExitCode PackageInstaller::install(
    const QByteArray &package, const QVector<UpdatePackageEntry> &entries)
{
    // The installing state and the full plan reach disk before the first file changes, so
    // recover() finds a journal to follow after an interruption at any later step.
    journal.state = InstallJournal::installing();
    journal.backups = pendingBackups;
    if (!writeJournal()) {
        // Nothing has changed yet, so RolledBack is accurate.
        return finish(RolledBack);
    }
    stepDone(QStringLiteral("the plan written"));
    if (apply(package, entries)) {
        journal.state = InstallJournal::installed();
        journal.exitCode = Installed;
        // Each replaced file's backup joins the list once, after the backups kept from earlier
        // installations. New files have no backup.
        for (const InstallJournal::PlannedFile &file : qAsConst(journal.files)) {
            if (file.existed && !journal.backups.contains(InstallJournal::backupOf(file.path))) {
                journal.backups << InstallJournal::backupOf(file.path);
            }
        }
        if (!writeJournal()) {
            log.warning(QStringLiteral("The backups are not recorded: remove them by hand"));
        }
        stepDone(QStringLiteral("the installation recorded"));
        // Leftovers are removed only after the write of the installed record has been attempted.
        InstallRecovery::removeLeftovers(journal);
        log.info(QStringLiteral("Installed %1 entries, %2 backups")
                     .arg(entries.size())
                     .arg(journal.backups.size()));
        return Installed;
    }
    // The rollback works from a copy of the plan as last written, with its files and folders,
    // before finish() clears them.
    const InstallJournal plan = journal;
    if (InstallRecovery::rollBack(plan, [this](const QString &message) { log.warning(message); })) {
        log.info(QStringLiteral("Rolled back: the folder is as it was"));
        return finish(RolledBack);
    }
    // The journal keeps the plan and is marked rollbackFailed, so a later
    // recoverEarlierInstallation() does not carry its backups forward.
    journal.state = InstallJournal::rollbackFailed();
    journal.exitCode = RollbackIncomplete;
    writeJournal();
    log.warning(QStringLiteral("Rollback incomplete: see the .bak files in ") + installPath);
    return RollbackIncomplete;
}

bool PackageInstaller::apply(const QByteArray &package, const QVector<UpdatePackageEntry> &entries)
{
    // A second reader over the same bytes: list() already checked the entries, and this pass
    // writes them.
    UpdatePackageReader reader(package);
    UpdatePackageEntry entry;
    int fileIndex = 0;
    for (int i = 0; i < entries.size(); ++i) {
        // The same bytes as the listing, so the same entries in the same order.
        if (!reader.next(entry) || entry.path != entries.at(i).path
            || entry.type != entries.at(i).type) {
            log.warning(QStringLiteral("The package reads differently the second time"));
            return false;
        }
        if (!applyEntry(reader, entry, fileIndex)) {
            return false;
        }
        emit progress(i + 1, entries.size());
    }
    // Every folder that received a file, plus the install folder, is synced once after all the
    // renames, so the new names are durable before install() records success.
    QSet<QString> folders { installPath };
    for (const InstallJournal::PlannedFile &file : qAsConst(journal.files)) {
        folders.insert(QFileInfo(target(file.path)).absolutePath());
    }
    for (const QString &folder : qAsConst(folders)) {
        syncFolder(folder);
    }
    return true;
}

bool PackageInstaller::ensureFolder(const QString &path)
{
    // The recursion climbs until it finds an existing folder and then makes the missing ones
    // outermost first. A file or link in the way is not a Folder, so it fails the plan check or
    // mkdir.
    if (lookAt(path) == Found::Folder) {
        return true;
    }
    if (!ensureFolder(QFileInfo(path).absolutePath())) {
        return false;
    }
    // Only the folders of the plan are made; the rollback removes them again.
    if (!journal.folders.contains(QDir(installPath).relativeFilePath(path))
        || ::mkdir(native(path).constData(), 0755) != 0) {
        log.warning(
            QStringLiteral("Cannot create the folder %1: %2").arg(path, systemError(errno)));
        return false;
    }
    stepDone(QStringLiteral("made the folder ") + path);
    return true;
}

bool PackageInstaller::writeNewFile(
    UpdatePackageReader &reader, const UpdatePackageEntry &entry, const QString &temporary)
{
    // O_EXCL with O_NOFOLLOW refuses any existing file or link at the temporary name, so nothing
    // is written through a link. Mode 0600 applies until fchmod sets the final mode.
    const int fd = ::open(
        native(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        log.warning(QStringLiteral("Cannot create %1: %2").arg(temporary, systemError(errno)));
        return false;
    }
    // The content is copied 64 KiB at a time.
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
        // 0 marks the end of this entry's content.
        if (read == 0) {
            break;
        }
        if (!writeAll(fd, buffer.constData(), read)) {
            log.warning(QStringLiteral("Cannot write %1: %2").arg(temporary, systemError(errno)));
            written = false;
            break;
        }
    }
    // The publisher decides whether a file is executable, nothing else: whatever else the
    // archive says, no file comes out writable by others or with a set-id bit.
    const mode_t mode = (entry.permissions & 0111) != 0 ? 0755 : 0644;
    // For example, a stored 0750 has an execute bit and becomes 0755, while a stored 0666 has none
    // and becomes 0644. fsync makes the content durable before the rename gives it the real name.
    if (written && (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)) {
        log.warning(QStringLiteral("Cannot write %1: %2").arg(temporary, systemError(errno)));
        written = false;
    }
    // A close error counts only when everything before it succeeded, so the first error's message
    // is the one logged.
    if (::close(fd) != 0 && written) {
        log.warning(QStringLiteral("Cannot write %1: %2").arg(temporary, systemError(errno)));
        written = false;
    }
    // A failed file is removed, so no partial temporary is left behind.
    if (!written) {
        ::unlink(native(temporary).constData());
    }
    return written;
}

bool PackageInstaller::makeTemporary(
    UpdatePackageReader &reader, const UpdatePackageEntry &entry, const QString &temporary)
{
    bool made = false;
    switch (entry.type) {
    case Type::File:
        return writeNewFile(reader, entry, temporary);
    case Type::Symlink:
        // The target is stored as read from the archive and resolves relative to the link's own
        // folder. UpdatePackageReader has already refused absolute or climbing targets.
        made = ::symlink(native(entry.linkTarget).constData(), native(temporary).constData()) == 0;
        break;
    case Type::Hardlink:
        // A hard link's target is an earlier entry already in place under its final name, so the
        // link shares that content.
        made = ::link(native(target(entry.linkTarget)).constData(), native(temporary).constData())
            == 0;
        break;
    case Type::Directory:
        // Folders never reach here because applyEntry() handles them, and EISDIR only gives the
        // log a reason.
        errno = EISDIR;
        break;
    }
    if (!made) {
        log.warning(QStringLiteral("Cannot unpack %1: %2").arg(entry.path, systemError(errno)));
    }
    return made;
}

// The old file stays where it is and gains a second name, its backup; an earlier backup of that
// name is moved aside first, for the rollback to bring back.
bool PackageInstaller::keepBackup(const InstallJournal::PlannedFile &file, const QString &path)
{
    const QString backup = InstallJournal::backupOf(path);
    if (file.earlierBackup) {
        // The earlier backup moves to the stash name, so the new backup can take its name and the
        // rollback can restore both.
        if (std::rename(
                native(backup).constData(), native(InstallJournal::stashOf(path)).constData())
            != 0) {
            log.warning(QStringLiteral("Cannot move %1 aside: %2").arg(backup, systemError(errno)));
            return false;
        }
        stepDone(QStringLiteral("moved aside ") + backup);
    }
    // A hard link rather than a copy: the backup costs no space, and the old file keeps its name
    // until the rename replaces it. linkat with flags 0 does not follow a symlink at path, so a
    // link is backed up as a link.
    if (::linkat(AT_FDCWD, native(path).constData(), AT_FDCWD, native(backup).constData(), 0)
        != 0) {
        log.warning(QStringLiteral("Cannot back up %1: %2").arg(file.path, systemError(errno)));
        return false;
    }
    stepDone(QStringLiteral("backed up ") + file.path);
    return true;
}

bool PackageInstaller::applyEntry(
    UpdatePackageReader &reader, const UpdatePackageEntry &entry, int &fileIndex)
{
    const QString path = target(entry.path);
    // The parent folder is made first, so a file listed before its folder's own entry still lands.
    if (!ensureFolder(QFileInfo(path).absolutePath())) {
        return false;
    }
    if (entry.type == Type::Directory) {
        return ensureFolder(path);
    }
    // Files are matched to the plan by position, because checkAgainstFolder() appended one
    // PlannedFile per non-folder entry in the same order. Past the end, value() returns a default
    // entry whose empty path fails the check.
    const InstallJournal::PlannedFile file = journal.files.value(fileIndex++);
    if (file.path != entry.path) {
        log.warning(QStringLiteral("Not in the plan: ") + entry.path);
        return false;
    }
    // The new content is complete under a temporary name before it takes the file's.
    const QString temporary = InstallJournal::temporaryOf(path);
    ::unlink(native(temporary).constData());
    // The unlink above clears a temporary left by a cut-short run, which the exclusive create
    // would otherwise refuse.
    if (!makeTemporary(reader, entry, temporary)) {
        return false;
    }
    stepDone(QStringLiteral("unpacked ") + entry.path);
    // A new file needs no backup, while an existing one gets its backup before the rename replaces
    // it.
    if (file.existed && !keepBackup(file, path)) {
        return false;
    }
    // rename swaps the new content in as one step, so the path names either the old file or the
    // new one, never a partial file.
    if (std::rename(native(temporary).constData(), native(path).constData()) != 0) {
        log.warning(
            QStringLiteral("Cannot put %1 in place: %2").arg(entry.path, systemError(errno)));
        return false;
    }
    stepDone(QStringLiteral("put in place ") + entry.path);
    log.info(QStringLiteral("Unpacked ") + entry.path);
    return true;
}

} // namespace Hatchkit
