#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace Update {

// The installer's record of an installation, kept beside the package: the backups it made, so
// that the program removes exactly those at its next start and nothing else of the folder it
// lives in. The installer writes it, the program reads it and deletes it once they are gone.
class InstallJournal
{
public:
    static QString fileName() { return QStringLiteral("hatchkit-journal.json"); }
    static QString installing() { return QStringLiteral("installing"); }
    static QString installed() { return QStringLiteral("installed"); }
    static QString rollbackFailed() { return QStringLiteral("rollback-failed"); }

    // A relative path the installer could have made a backup at: inside the folder, "<name>.bak".
    static bool isBackupPath(const QString &relativePath);

    // False when there is no journal to read; a malformed one reads as empty.
    bool read(const QString &path);
    // Whole or not at all, so a crash never leaves half a journal.
    bool write(const QString &path) const;

    QString state;
    QString installPath;
    QString package;
    QDateTime time;
    // Relative to installPath, with "/" between parts.
    QStringList backups;
};

} // namespace Update
