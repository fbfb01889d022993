#pragma once

#include "ExitCode.h"

#include "Update/UpdatePackageReader.h"

#include <QObject>
#include <QStringList>
#include <QVector>

#include <atomic>

namespace Hatchkit {

class InstallLog;

// Installs a signed package into the program's folder as one transaction: it waits for the
// program to end, verifies the package, checks every entry against the folder before it changes
// anything, keeps each replaced file as "<name>.bak", and on any failure puts every one back.
class PackageInstaller : public QObject
{
    Q_OBJECT

public:
    PackageInstaller(const QString &installPath, const QString &packagePath,
        const QString &programName, InstallLog &log);

    // How long to wait for the program to end; tests shorten it.
    void setWaitMillis(int millis) { waitMillis = millis; }
    // Set by a signal: giving up is possible only while nothing has been changed yet.
    void setStopFlag(const std::atomic_int *flag) { stopFlag = flag; }

    ExitCode run();

signals:
    void progress(int done, int total);

private:
    struct Change
    {
        enum class Kind
        {
            CreatedFile,
            CreatedFolder,
            Replaced,
            // An earlier "<name>.bak" moved out of the way, so a rollback can bring it back too.
            StashedBackup,
        };
        Kind kind;
        QString path;
    };

    bool waitForProgramToEnd();
    bool readVerifiedPackage(QByteArray &package);
    bool checkAgainstFolder(const QVector<Update::UpdatePackageEntry> &entries);
    ExitCode install(const QByteArray &package, const QVector<Update::UpdatePackageEntry> &entries);
    bool apply(const QByteArray &package, const QVector<Update::UpdatePackageEntry> &entries);
    bool applyEntry(Update::UpdatePackageReader &reader, const Update::UpdatePackageEntry &entry);
    bool makeTemporary(Update::UpdatePackageReader &reader, const Update::UpdatePackageEntry &entry,
        const QString &temporary);
    bool moveAside(const Update::UpdatePackageEntry &entry, const QString &path);
    bool writeNewFile(Update::UpdatePackageReader &reader, const Update::UpdatePackageEntry &entry,
        const QString &temporary);
    bool ensureFolder(const QString &path);
    bool rollBack();
    void removeStashedBackups();
    bool writeJournal(const QString &state);
    bool restoreJournal();
    QStringList backups() const;
    QString target(const QString &relativePath) const;

    QString installPath;
    QString packagePath;
    QString programName;
    QString journalPath;
    InstallLog &log;
    int waitMillis = 30000;
    const std::atomic_int *stopFlag = nullptr;
    QVector<Change> changes;
    QStringList plannedBackups;
    bool hadJournal = false;
    QByteArray previousJournal;
};

} // namespace Hatchkit
