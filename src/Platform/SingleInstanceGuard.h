#pragma once

#include <QString>
#include <QStringList>

namespace Platform {

// Keeps one running instance per user. The instance that owns the guard holds a lock on a file
// in a folder that only the user can write, for its whole run; the kernel lets the lock go when
// the process ends in any way, SIGKILL included. Nobody else can create, hold or remove
// anything in that folder, so no other local user can lock the user out, and the folder does
// not depend on TMPDIR, so a start from another environment still finds the running instance.
class SingleInstanceGuard
{
public:
    // lockFolder must be the user's alone; lockFolderForCurrentUser() finds one.
    SingleInstanceGuard(const QString &instanceKey, const QString &lockFolder);
    explicit SingleInstanceGuard(const QString &instanceKey);
    ~SingleInstanceGuard();

    SingleInstanceGuard(const SingleInstanceGuard &) = delete;
    SingleInstanceGuard &operator=(const SingleInstanceGuard &) = delete;

    // "Tamarune_" and the name of the account the process runs as, without spaces. The
    // account comes from the real user id, never from USER, which any caller sets.
    static QString instanceKeyForCurrentUser();

    // The first folder that is the user's alone: $XDG_RUNTIME_DIR, /run/user/<uid>, then
    // <temp base>/tamarune-<uid> (made 0700, not taken over when someone else made it), then
    // <home>/.cache/tamarune. Empty, with the reason in error, when none can be had.
    static QString lockFolderForCurrentUser(QString *error = nullptr);
    static QString lockFolderFor(const QStringList &runtimeDirs, const QString &tempBase,
        const QString &homeDir, QString *error = nullptr);

    bool tryAcquire();
    void release();
    QString errorString() const { return error; }

    const QString &getSharedMemKey() const { return sharedMemKey; }
    // "<folder>/tamarune-<uid>-<sharedMemKey>.lock"
    const QString &getLockFilePath() const { return lockFilePath; }

private:
    int openLockFile();

    QString instanceKey;
    QString sharedMemKey;
    QString lockFilePath;
    QString error;
    int lockFd = -1;
};

} // namespace Platform
