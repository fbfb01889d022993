#include "SingleInstanceGuard.h"

#include <QCryptographicHash>

namespace {

QString hashedKey(const QString &key, const QString &salt)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(key.toUtf8());
    hash.addData(salt.toUtf8());
    return QLatin1String(hash.result().toHex());
}

constexpr int segmentSize = 8;

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString &instanceKey)
    : instanceKey(instanceKey)
    , memLockKey(hashedKey(instanceKey, QStringLiteral("_memLockKey")))
    , sharedMemKey(hashedKey(instanceKey, QStringLiteral("_sharedmemKey")))
    , sharedMemory(sharedMemKey)
    , memoryLock(memLockKey, 1, QSystemSemaphore::Open)
{
    // On Unix a segment outlives a process that was killed. The last handle to detach removes
    // it, so attaching and dropping a handle here clears what a dead instance left behind.
    QSharedMemory leftover(sharedMemKey);
    leftover.attach(QSharedMemory::ReadWrite);
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    release();
}

QString SingleInstanceGuard::instanceKeyForCurrentUser()
{
    QString userName = QString::fromLocal8Bit(qgetenv("USER"));
    if (userName.isEmpty()) {
        userName = QString::fromLocal8Bit(qgetenv("USERNAME"));
    }
    userName.remove(QLatin1Char(' '));
    return QStringLiteral("Tamarune_") + userName;
}

bool SingleInstanceGuard::isAnotherInstanceRunning()
{
    if (sharedMemory.isAttached()) {
        return false;
    }
    memoryLock.acquire();
    const bool attached = sharedMemory.attach(QSharedMemory::ReadWrite);
    if (attached) {
        sharedMemory.detach();
    }
    memoryLock.release();
    return attached;
}

bool SingleInstanceGuard::tryAcquire()
{
    if (isAnotherInstanceRunning()) {
        return false;
    }
    memoryLock.acquire();
    const bool created = sharedMemory.create(segmentSize, QSharedMemory::ReadWrite);
    memoryLock.release();
    if (!created) {
        release();
        return false;
    }
    return true;
}

void SingleInstanceGuard::release()
{
    memoryLock.acquire();
    if (sharedMemory.isAttached()) {
        sharedMemory.detach();
    }
    memoryLock.release();
}

QString SingleInstanceGuard::errorString() const
{
    return sharedMemory.errorString();
}
