#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

namespace Update {

// The installer's record of an installation, kept beside the package. Before it changes the
// program's folder the installer writes its plan here, so that an installation cut short (a
// crash, a power loss) can be undone by whoever comes next (InstallRecovery); afterwards the
// outcome and the backups it made, so that the program tells the user what happened and
// removes exactly those backups at its next start and nothing else of the folder it lives in.
class InstallJournal
{
public:
    static QString fileName() { return QStringLiteral("hatchkit-journal.json"); }
    static QString installing() { return QStringLiteral("installing"); }
    static QString installed() { return QStringLiteral("installed"); }
    // The installer gave up before or while installing, and the folder is as it was.
    static QString rolledBack() { return QStringLiteral("rolled-back"); }
    // Cut short, and undone afterwards from the plan.
    static QString interrupted() { return QStringLiteral("interrupted"); }
    // The program did not end in time: nothing was changed.
    static QString notInstalled() { return QStringLiteral("not-installed"); }
    static QString rollbackFailed() { return QStringLiteral("rollback-failed"); }

    // The names the installer gives what it keeps of a file while replacing it: its backup (a
    // hard link to the old file), the new content before it takes the file's name, and an
    // earlier backup of the same name moved out of the way.
    static QString backupOf(const QString &path) { return path + QStringLiteral(".bak"); }
    static QString temporaryOf(const QString &path)
    {
        return path + QStringLiteral(".hatchkit-new");
    }
    static QString stashOf(const QString &path)
    {
        return path + QStringLiteral(".bak.hatchkit-earlier");
    }

    // A relative path the installer could have made a backup at: inside the folder, "<name>.bak".
    static bool isBackupPath(const QString &relativePath);
    // A relative path inside the folder, without "." or ".." parts.
    static bool isInsidePath(const QString &relativePath);

    struct PlannedFile
    {
        // Relative to installPath.
        QString path;
        // Replaced rather than created.
        bool existed = false;
        // Its "<name>.bak" existed before and is moved aside while installing.
        bool earlierBackup = false;
    };

    // False when there is no journal to read; a malformed one reads as empty.
    bool read(const QString &path);
    // Whole or not at all, on the disk before it returns, and never through a link planted at
    // its name.
    bool write(const QString &path) const;

    QString state;
    QString installPath;
    QString package;
    QDateTime time;
    // The installer's exit code once it has ended; -1 before.
    int exitCode = -1;
    // Relative to installPath, with "/" between parts: the backups for the program to remove.
    QStringList backups;
    // The plan: the files the installation replaces or creates, and the folders it creates,
    // in their order.
    QVector<PlannedFile> files;
    QStringList folders;
};

} // namespace Update
