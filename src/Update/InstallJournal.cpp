/*
 * Reads and writes the installer's journal as one JSON object, and judges the relative paths found
 * in it before anyone acts on them. read fills every field from whatever the file holds, falling
 * back to empty strings, an invalid time and -1 where a key is missing or of another kind. write
 * builds the same object from the fields and puts it on disk through a fixed ".part" name that is
 * synced, renamed over the journal, and then followed by a sync of the folder. isBackupPath rests
 * on isInsidePath.
 */
#include "InstallJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace Update {

namespace {
// The key names shared by read and write, so that what one writes the other finds.
const QString stateKey = QStringLiteral("state");
const QString installPathKey = QStringLiteral("installPath");
const QString packageKey = QStringLiteral("package");
const QString timeKey = QStringLiteral("time");
const QString exitCodeKey = QStringLiteral("exitCode");
const QString backupsKey = QStringLiteral("backups");
const QString filesKey = QStringLiteral("files");
const QString foldersKey = QStringLiteral("folders");
const QString pathKey = QStringLiteral("path");
const QString existedKey = QStringLiteral("existed");
const QString earlierBackupKey = QStringLiteral("earlierBackup");

// Entries that are no text stay, as empty paths, so that the reader sees them refused.
QStringList texts(const QJsonValue &value)
{
    QStringList listed;
    // A value that is no array reads as an empty array, so a missing list becomes an empty one.
    const QJsonArray array = value.toArray();
    for (const QJsonValue &item : array) {
        listed << item.toString();
    }
    return listed;
}

} // namespace

bool InstallJournal::isInsidePath(const QString &relativePath)
{
    // Examples: "lib/a.so" passes; "/lib/a.so", "../a", "lib//a", "a/./b" and "lib/" all fail, the
    // last two through a "." or an empty segment.
    if (relativePath.isEmpty() || QDir::isAbsolutePath(relativePath)) {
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

bool InstallJournal::isBackupPath(const QString &relativePath)
{
    // "bin/tool.bak" passes; "../tool.bak" fails the inside check, and "tool.bak/" fails the
    // ending.
    return relativePath.endsWith(QStringLiteral(".bak")) && isInsidePath(relativePath);
}

bool InstallJournal::read(const QString &path)
{
    QFile file(path);
    // Only a file that cannot be opened gives false; one that does not parse still returns true,
    // with every field at its fallback.
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QJsonParseError parseError {};
    const QJsonObject journal = QJsonDocument::fromJson(file.readAll(), &parseError).object();
    state = journal.value(stateKey).toString();
    installPath = journal.value(installPathKey).toString();
    package = journal.value(packageKey).toString();
    time = QDateTime::fromString(journal.value(timeKey).toString(), Qt::ISODateWithMs);
    // toInt(-1) gives -1 when the key is missing or holds no whole number, as for a journal
    // written before the installer ended.
    exitCode = journal.value(exitCodeKey).toInt(-1);
    backups = texts(journal.value(backupsKey));
    folders = texts(journal.value(foldersKey));
    // Cleared first because entries are appended; backups and folders are replaced by assignment
    // above.
    files.clear();
    const QJsonArray planned = journal.value(filesKey).toArray();
    for (const QJsonValue &value : planned) {
        // An entry that is no object reads as an empty path with both flags false, which
        // isInsidePath then refuses.
        const QJsonObject file = value.toObject();
        files.append({ file.value(pathKey).toString(), file.value(existedKey).toBool(),
            file.value(earlierBackupKey).toBool() });
    }
    return true;
}

bool InstallJournal::write(const QString &path) const
{
    QJsonArray planned;
    for (const PlannedFile &file : files) {
        planned.append(QJsonObject { { pathKey, file.path }, { existedKey, file.existed },
            { earlierBackupKey, file.earlierBackup } });
    }
    QJsonObject journal {
        { stateKey, state },
        { installPathKey, installPath },
        { packageKey, package },
        { timeKey, time.toUTC().toString(Qt::ISODateWithMs) },
        { backupsKey, QJsonArray::fromStringList(backups) },
        { filesKey, planned },
        { foldersKey, QJsonArray::fromStringList(folders) },
    };
    // Left out while negative, so a reader finds no key and falls back to -1 again.
    if (exitCode >= 0) {
        journal.insert(exitCodeKey, exitCode);
    }
    // Written under a name of its own and renamed over the journal: a link planted at either
    // name is replaced, never followed. The part's name is fixed, so none is ever left behind.
    const QByteArray target = QFile::encodeName(path);
    const QByteArray part = target + ".part";
    ::unlink(part.constData());
    const int fd
        = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const QByteArray content = QJsonDocument(journal).toJson();
    QFile file;
    // DontCloseHandle keeps the descriptor open for fsync and the close below; written holds only
    // when every byte went out, was flushed and reached the disk.
    const bool written = file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)
        && file.write(content) == content.size() && file.flush() && ::fsync(fd) == 0;
    file.close();
    // On any failure the part is removed and the journal keeps its earlier content.
    if (::close(fd) != 0 || !written || std::rename(part.constData(), target.constData()) != 0) {
        ::unlink(part.constData());
        return false;
    }
    // Syncing the folder makes the rename itself last; a folder that cannot be opened is skipped,
    // and write still reports success.
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

} // namespace Update
