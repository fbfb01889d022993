#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// A dbus-daemon of the test's own, so D-Bus traffic never reaches the user's session and tests
// running side by side cannot hear each other. Nothing gets activated on it unless a test adds a
// service with addService(). The daemon is stopped on destruction.
//
// To make code that uses QDBusConnection::sessionBus() talk to it, set
// DBUS_SESSION_BUS_ADDRESS to address() before anything in the process uses the session bus.
class PrivateSessionBus
{
public:
    // Starts the daemon and waits for its address; check isRunning() afterwards.
    PrivateSessionBus();
    ~PrivateSessionBus();

    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    bool isRunning() const;
    QString address() const { return busAddress; }
    QString errorString() const { return error; }

    // A new connection to this bus. Qt shares connections by name across the process, so the
    // name must not be in use elsewhere; it is released when the bus is destroyed.
    QDBusConnection connect(const QString &name);

    // Installs a D-Bus service file, so that the bus starts the command the first time someone
    // calls the name, as a desktop's notification server is started on demand. The bus does
    // not stop what it started; the test ends it.
    bool addService(const QString &name, const QStringList &command);

private:
    bool start();

    QTemporaryDir directory;
    QProcess daemon;
    QString busAddress;
    QString error;
    QStringList connectionNames;
};
