#include "SingleInstanceGuard.h"

#include <QCryptographicHash>
#include <QMutex>

#include <map>
#include <mutex>

namespace {

QString hashedKey(const QString &key, const QString &salt)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(key.toUtf8());
    hash.addData(salt.toUtf8());
    return QLatin1String(hash.result().toHex());
}

constexpr int segmentSize = 8;

// Qt removes a System V semaphore when the object that created it goes away, even while another
// process holds it. That process's release then lands on a new semaphore, one too high, and its
// exit takes the excess back: the count ends at zero with nobody holding it, and every later
// start hangs. Starts racing each other (a double click) got there. So the lock of a key is
// created once per process and never destroyed; it stays in the system, as a killed instance's
// does anyway. QSharedMemory's own semaphore has the same flaw, so every QSharedMemory here is
// used, and destroyed, only under this lock.
QSystemSemaphore &lastingLock(const QString &key)
{
    static QBasicMutex mutex;
    static auto *locks = new std::map<QString, std::unique_ptr<QSystemSemaphore>>();
    const std::lock_guard<QBasicMutex> lock(mutex);
    std::unique_ptr<QSystemSemaphore> &entry = (*locks)[key];
    if (!entry) {
        entry = std::make_unique<QSystemSemaphore>(key, 1, QSystemSemaphore::Open);
    }
    return *entry;
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString &instanceKey)
    : instanceKey(instanceKey)
    , memLockKey(hashedKey(instanceKey, QStringLiteral("_memLockKey")))
    , sharedMemKey(hashedKey(instanceKey, QStringLiteral("_sharedmemKey")))
    , memoryLock(lastingLock(memLockKey))
    , sharedMemory(std::make_unique<QSharedMemory>(sharedMemKey))
{
    // On Unix a segment outlives a process that was killed. The last handle to detach removes
    // it, so attaching and dropping a handle here clears what a dead instance left behind.
    memoryLock.acquire();
    {
        QSharedMemory leftover(sharedMemKey);
        leftover.attach(QSharedMemory::ReadWrite);
    }
    memoryLock.release();
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    memoryLock.acquire();
    if (sharedMemory->isAttached()) {
        sharedMemory->detach();
    }
    sharedMemory.reset();
    memoryLock.release();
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
    if (sharedMemory->isAttached()) {
        return false;
    }
    memoryLock.acquire();
    const bool attached = sharedMemory->attach(QSharedMemory::ReadWrite);
    if (attached) {
        sharedMemory->detach();
    }
    memoryLock.release();
    return attached;
}

bool SingleInstanceGuard::tryAcquire()
{
    // Creating again would fail on the own segment, and the failure path would let it go.
    if (sharedMemory->isAttached()) {
        return true;
    }
    if (isAnotherInstanceRunning()) {
        return false;
    }
    memoryLock.acquire();
    const bool created = sharedMemory->create(segmentSize, QSharedMemory::ReadWrite);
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
    if (sharedMemory->isAttached()) {
        sharedMemory->detach();
    }
    memoryLock.release();
}

QString SingleInstanceGuard::errorString() const
{
    return sharedMemory->errorString();
}
