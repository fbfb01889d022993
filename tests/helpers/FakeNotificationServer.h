#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A notification server of the test's own on a private bus, for what dunst cannot be: one that
// plays sounds itself, as GNOME's and KDE's do, and says so among its capabilities. It keeps the
// hints of every message.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit FakeNotificationServer(QStringList capabilities)
        : capabilities(std::move(capabilities))
    { }

    // Takes the notification name on the connection; false when someone else has it.
    bool serveOn(QDBusConnection connection)
    {
        return connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                   QDBusConnection::ExportAllSlots)
            && connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

    QList<QVariantMap> received;

public slots:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString &, uint, const QString &, const QString &, const QString &,
        const QStringList &, const QVariantMap &hints, int)
    {
        received.append(hints);
        return uint(received.size());
    }

private:
    QStringList capabilities;
};
