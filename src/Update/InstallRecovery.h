#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace Update {

class InstallJournal;

// Brings the program's folder back to one consistent version after an installation that did
// not end the way it meant to: from the installer's journal, an installation cut short is
// undone file by file (each backup renamed back over its file, each new file removed), and what
// a finished one left behind under a temporary name goes. Both the installer and the program
// run it before they touch the folder; every step may be repeated, so a recovery cut short in
// turn is finished by the next one.
class InstallRecovery
{
public:
    using Log = std::function<void(const QString &)>;

    explicit InstallRecovery(const QString &journalPath, Log log = {});
    ~InstallRecovery();
    InstallRecovery(const InstallRecovery &) = delete;
    InstallRecovery &operator=(const InstallRecovery &) = delete;

    // Takes the lock on the journal's folder without waiting: false while another process (an
    // installer at work) holds it. Held until this object goes.
    bool lock();
    // Acts only on a journal about installPath. False when a file could not be put back. The
    // journal then records the outcome at the time given.
    bool recover(const QString &installPath, const QDateTime &now);

    // Undoes an installation's plan; true when every file is as it was.
    static bool rollBack(const InstallJournal &journal, const Log &log);
    // Removes the temporary files and the earlier backups moved aside of a finished plan.
    static void removeLeftovers(const InstallJournal &journal);

private:
    QString journalPath;
    Log log;
    int lockFd = -1;
};

} // namespace Update
