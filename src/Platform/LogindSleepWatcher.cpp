#include "LogindSleepWatcher.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QtDebug>

namespace Platform {

namespace {
const QString service = QStringLiteral("org.freedesktop.login1");
const QString path = QStringLiteral("/org/freedesktop/login1");
const QString interfaceName = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

LogindSleepWatcher::LogindSleepWatcher(QObject *parent)
    : LogindSleepWatcher(QDBusConnection::systemBus(), parent)
{ }

LogindSleepWatcher::LogindSleepWatcher(const QDBusConnection &connection, QObject *parent)
    : ISleepWatcher(parent)
    , connection(connection)
{
    if (!this->connection.isConnected()) {
        qInfo() << "No system bus: a run cannot tell when the computer sleeps";
        return;
    }
    // Heard from whoever sends it, not only from the owner of logind's name: a false alarm can
    // do no more than pause a run, and the user resumes it.
    if (!this->connection.connect(QString(), path, interfaceName, QStringLiteral("PrepareForSleep"),
            this, SLOT(onPrepareForSleep(bool)))) {
        qWarning() << "Cannot listen to logind:" << this->connection.lastError().message();
        return;
    }
    takeDelayLock();
}

void LogindSleepWatcher::onPrepareForSleep(bool sleeping)
{
    qInfo() << "Computer sleeping:" << sleeping;
    emit sleepingChanged(sleeping);
    // The listeners are done; logind may go on. After the wake the next sleep waits again.
    if (sleeping) {
        releaseDelayLock();
    } else {
        takeDelayLock();
    }
}

void LogindSleepWatcher::takeDelayLock()
{
    if (delayLock.isValid()) {
        return;
    }
    QDBusMessage call
        = QDBusMessage::createMethodCall(service, path, interfaceName, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Tamarune")
         << QStringLiteral("Pause the running timer") << QStringLiteral("delay");
    auto *pending = new QDBusPendingCallWatcher(connection.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
        [this](QDBusPendingCallWatcher *watcher) {
            const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
            watcher->deleteLater();
            if (reply.isError()) {
                qInfo() << "No sleep delay lock:" << reply.error().message();
                return;
            }
            delayLock = reply.value();
        });
}

void LogindSleepWatcher::releaseDelayLock()
{
    if (!delayLock.isValid()) {
        return;
    }
    // Closing our copy of the descriptor is what releases the lock.
    delayLock = QDBusUnixFileDescriptor();
}

} // namespace Platform
