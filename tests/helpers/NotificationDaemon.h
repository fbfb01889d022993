#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QTemporaryDir>
#include <QVariantMap>

class PrivateSessionBus;

// A real notification server, dunst, on a private session bus; it needs an X display (tests run
// it under Xvfb). Tests look at what it shows and click messages through its own control
// interface, as its command-line tool does. A dbus-monitor beside it records every Notify call
// with all its arguments, for the details dunst does not tell (hints such as the sound).
class NotificationDaemon
{
public:
    explicit NotificationDaemon(PrivateSessionBus &bus);
    ~NotificationDaemon();

    NotificationDaemon(const NotificationDaemon &) = delete;
    NotificationDaemon &operator=(const NotificationDaemon &) = delete;

    // Starts dunst and waits until it owns the notification name on the bus.
    bool start();
    // Installs dunst as the bus's notification service without starting it: the first call to
    // the name starts it, as on desktops whose server runs only on demand.
    bool installOnDemand();
    bool isRunning();
    void stop();
    QString errorString() const { return error; }

    int displayedCount();
    // Clicks the message at that position of the display, as a click on its body does.
    bool click(int position = 0);
    // Picks the action of that label from the context menu of the messages on display.
    bool chooseAction(const QString &label);
    // The messages shown so far, newest first, as dunst files them (appname, summary, body,
    // urgency, timeout...). Closes what is displayed, since only closed messages are filed.
    QList<QVariantMap> history();
    // The Notify calls seen on the bus so far and printed whole, each as dbus-monitor prints it.
    QStringList notifyCalls();

private:
    bool prepare();
    QVariant dunstProperty(const QString &name);
    // What the bus started on demand: the process that owns the name.
    qint64 ownerProcessId();

    PrivateSessionBus &bus;
    QDBusConnection connection;
    QTemporaryDir directory;
    QProcess dunst;
    QProcess monitor;
    QByteArray monitored;
    QString error;
    bool prepared = false;
};
