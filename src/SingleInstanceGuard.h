#pragma once

#include <QSharedMemory>
#include <QString>
#include <QSystemSemaphore>

#include <memory>

// Keeps one running instance per user: the instance that owns it holds a small shared-memory
// segment for its whole run, and the other starts find it.
class SingleInstanceGuard
{
public:
    explicit SingleInstanceGuard(const QString &instanceKey);
    ~SingleInstanceGuard();

    SingleInstanceGuard(const SingleInstanceGuard &) = delete;
    SingleInstanceGuard &operator=(const SingleInstanceGuard &) = delete;

    // "Tamarune_" and the user's name (USER, else USERNAME) without spaces.
    static QString instanceKeyForCurrentUser();

    bool isAnotherInstanceRunning();
    bool tryAcquire();
    void release();
    QString errorString() const;

    const QString &getMemLockKey() const { return memLockKey; }
    const QString &getSharedMemKey() const { return sharedMemKey; }

private:
    QString instanceKey;
    QString memLockKey;
    QString sharedMemKey;
    // Shared by every guard of the key in this process and never destroyed; see the source.
    QSystemSemaphore &memoryLock;
    // Destroyed under memoryLock: it may take its internal semaphore along.
    std::unique_ptr<QSharedMemory> sharedMemory;
};
