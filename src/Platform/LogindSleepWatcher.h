#pragma once

#include "Platform/ISleepWatcher.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>

namespace Platform {

// Hears logind's PrepareForSleep on the system bus. While awake it holds a "delay" inhibitor
// lock, so that logind waits for us (a few seconds at most) before the computer sleeps: what
// listens to sleepingChanged(true) is done before the clocks stop. Without logind it never
// signals.
class LogindSleepWatcher : public ISleepWatcher
{
    Q_OBJECT

public:
    explicit LogindSleepWatcher(QObject *parent = nullptr);
    // Tests pass a connection to a private bus.
    explicit LogindSleepWatcher(const QDBusConnection &connection, QObject *parent = nullptr);

    // Whether the inhibitor lock is held now.
    bool holdsDelayLock() const { return delayLock.isValid(); }

private slots:
    void onPrepareForSleep(bool sleeping);

private:
    void takeDelayLock();
    void releaseDelayLock();

    QDBusConnection connection;
    QDBusUnixFileDescriptor delayLock;
};

} // namespace Platform
