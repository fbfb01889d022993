#include "DesktopNotifications.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QVariantMap>
#include <QtDebug>

namespace Platform {

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
const QString defaultAction = QStringLiteral("default");
// The server answers at once when it is healthy; a message it has not taken by then is shown
// another way.
constexpr int callTimeoutMs = 5000;

} // namespace
} // namespace Platform

// The "image-data" hint: raw RGBA rows, as the notification protocol lays them out.
struct NotificationImage
{
    QImage image;
};
Q_DECLARE_METATYPE(NotificationImage)

QDBusArgument &operator<<(QDBusArgument &argument, const NotificationImage &data)
{
    const QImage rgba = data.image.convertToFormat(QImage::Format_RGBA8888);
    argument.beginStructure();
    argument << rgba.width() << rgba.height() << int(rgba.bytesPerLine()) << true << 8 << 4
             << QByteArray(
                    reinterpret_cast<const char *>(rgba.constBits()), int(rgba.sizeInBytes()));
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, NotificationImage &)
{
    // Never read back: the hint only goes out.
    return argument;
}

namespace Platform {

DesktopNotifications::DesktopNotifications(QObject *parent)
    : DesktopNotifications(QDBusConnection::sessionBus(), parent)
{ }

DesktopNotifications::DesktopNotifications(const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , connection(connection)
{
    qRegisterMetaType<Message>();
    qDBusRegisterMetaType<NotificationImage>();
    if (!this->connection.isConnected()) {
        qInfo() << "No session bus: desktop notifications are off";
        return;
    }
    auto *watcher = new QDBusServiceWatcher(
        service, this->connection, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString &, const QString &, const QString &newOwner) {
            setAvailable(!newOwner.isEmpty());
        });
    // Only the server's own signals count: connecting by service name filters on its owner.
    this->connection.connect(service, path, interfaceName, QStringLiteral("ActionInvoked"), this,
        SLOT(onActionInvoked(uint, QString)));
    this->connection.connect(service, path, interfaceName, QStringLiteral("NotificationClosed"),
        this, SLOT(onNotificationClosed(uint, uint)));

    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("NameHasOwner"));
    ask << service;
    auto *pending = new QDBusPendingCallWatcher(this->connection.asyncCall(ask), this);
    connect(
        pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
            const QDBusPendingReply<bool> reply = *call;
            if (!reply.isError()) {
                setAvailable(reply.value());
            }
            call->deleteLater();
        });
}

void DesktopNotifications::setAvailable(bool value)
{
    if (available == value) {
        return;
    }
    available = value;
    qInfo() << "Notification server available:" << available;
    emit availableChanged(available);
}

void DesktopNotifications::setIcon(const QImage &image)
{
    icon = image;
}

void DesktopNotifications::show(const Message &message)
{
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("tamarune"));
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(message.urgency)));
    if (!icon.isNull()) {
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(NotificationImage { icon }));
    }
    if (!message.soundName.isEmpty()) {
        hints.insert(QStringLiteral("sound-name"), message.soundName);
    }

    QDBusMessage call
        = QDBusMessage::createMethodCall(service, path, interfaceName, QStringLiteral("Notify"));
    call << QStringLiteral("Tamarune") << shownIds.value(message.kind, 0u)
         << QStringLiteral("tamarune") << message.title << message.body
         << (QStringList { defaultAction, tr("Show Tamarune") } + message.actions) << hints
         << message.expireMillis;

    auto *pending = new QDBusPendingCallWatcher(connection.asyncCall(call, callTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
        [this, message](QDBusPendingCallWatcher *watcher) {
            const QDBusPendingReply<uint> reply = *watcher;
            watcher->deleteLater();
            if (reply.isError()) {
                qWarning() << "Notification server refused the message:" << reply.error().message();
                emit failed(message);
                return;
            }
            shownIds.insert(message.kind, reply.value());
        });
}

void DesktopNotifications::onActionInvoked(uint id, const QString &actionKey)
{
    for (auto it = shownIds.cbegin(); it != shownIds.cend(); ++it) {
        if (it.value() == id) {
            qInfo() << "Action" << actionKey << "on" << it.key();
            if (actionKey == defaultAction) {
                emit activated(it.key());
            } else {
                emit actionInvoked(it.key(), actionKey);
            }
            return;
        }
    }
}

void DesktopNotifications::onNotificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason)
    for (auto it = shownIds.begin(); it != shownIds.end(); ++it) {
        if (it.value() == id) {
            // A closed message cannot be replaced; the next one of its kind is new.
            shownIds.erase(it);
            return;
        }
    }
}

} // namespace Platform
