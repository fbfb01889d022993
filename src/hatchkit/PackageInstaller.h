#pragma once

#include "ExitCode.h"

#include "Update/InstallJournal.h"
#include "Update/UpdatePackageReader.h"

#include <QObject>
#include <QStringList>
#include <QVector>

#include <atomic>

namespace Update {
class InstallRecovery;
}

namespace Hatchkit {

class InstallLog;

// Installs a signed package into the program's folder as one transaction: it waits for the
// program to end, finishes what an earlier installation cut short, verifies the package, checks
// every entry against the folder and writes its plan to the journal before it changes anything.
// Every file of the program exists at every instant: the new content is written under a
// temporary name, the old file kept as "<name>.bak" by a hard link, and the new one renamed over
// it. On any failure, and after a crash by the next installer or the next start of the program,
// the plan is undone (Update::InstallRecovery).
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
    // For tests of a crash: the process is killed right after its step-th change on the disk.
    void setKillAtStep(int step) { killAtStep = step; }

    ExitCode run();
    // The program was still running when the wait for it ran out.
    bool gaveUpWaiting() const { return waitRanOut; }

signals:
    void progress(int done, int total);

private:
    bool waitForProgramToEnd();
    ExitCode recoverEarlierInstallation(Update::InstallRecovery &recovery);
    bool readVerifiedPackage(QByteArray &package);
    bool checkAgainstFolder(const QVector<Update::UpdatePackageEntry> &entries);
    ExitCode install(const QByteArray &package, const QVector<Update::UpdatePackageEntry> &entries);
    bool apply(const QByteArray &package, const QVector<Update::UpdatePackageEntry> &entries);
    bool applyEntry(Update::UpdatePackageReader &reader, const Update::UpdatePackageEntry &entry,
        int &fileIndex);
    bool makeTemporary(Update::UpdatePackageReader &reader, const Update::UpdatePackageEntry &entry,
        const QString &temporary);
    bool keepBackup(const Update::InstallJournal::PlannedFile &file, const QString &path);
    bool writeNewFile(Update::UpdatePackageReader &reader, const Update::UpdatePackageEntry &entry,
        const QString &temporary);
    bool ensureFolder(const QString &path);
    ExitCode finish(ExitCode result);
    bool writeJournal();
    void stepDone(const QString &what);
    QString target(const QString &relativePath) const;

    QString installPath;
    QString packagePath;
    QString programName;
    QString journalPath;
    InstallLog &log;
    int waitMillis = 30000;
    const std::atomic_int *stopFlag = nullptr;
    int killAtStep = 0;
    bool waitRanOut = false;
    int steps = 0;
    Update::InstallJournal journal;
    // The backups an earlier installation left for the program to remove.
    QStringList pendingBackups;
};

} // namespace Hatchkit
