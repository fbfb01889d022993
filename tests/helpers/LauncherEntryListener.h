#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>

class QDBusMessage;

// One Update signal of com.canonical.Unity.LauncherEntry as a dock receives it.
struct LauncherEntryUpdate
{
    QString appUri;
    double progress = 0.0;
    bool visible = false;
    // Signature sa{sv}, "progress" a double and "progress-visible" a bool: docks drop anything
    // else, so a test should check this besides the values.
    bool wellFormed = false;
};

// Plays the dock: records every LauncherEntry Update on a bus, from any sender and object path.
class LauncherEntryListener : public QObject
{
    Q_OBJECT

public:
    explicit LauncherEntryListener(const QDBusConnection &connection, QObject *parent = nullptr);

    // False when the subscription failed, e.g. the connection is not connected.
    bool isListening() const { return listening; }

    const QList<LauncherEntryUpdate> &updates() const { return received; }
    void clear() { received.clear(); }

    // Waits until at least `count` updates have been recorded since the last clear().
    bool waitForUpdates(int count, int timeoutMs = 5000);

    // Returns once every update that `sender` sent before this call has been recorded, so a
    // test can assert that nothing more arrived. The bus keeps one sender's messages in order,
    // so a marker sent through the same connection arrives after them.
    bool sync(const QDBusConnection &sender, int timeoutMs = 5000);

private slots:
    void recordUpdate(const QDBusMessage &message);
    void recordMarker(const QDBusMessage &message);

private:
    QDBusConnection connection;
    QList<LauncherEntryUpdate> received;
    bool listening = false;
    int markersSent = 0;
    int lastMarkerSeen = -1;
};
