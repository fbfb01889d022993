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

#include <algorithm>

namespace Platform {

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
const QString defaultAction = QStringLiteral("default");
// The server answers at once when it is healthy; a message it has not taken by then is shown
// another way.
constexpr int callTimeoutMs = 5000;
const QString soundCapability = QStringLiteral("sound");

QDBusMessage busCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), method);
}

// The bus has a service file for the name but could not start what it names.
bool isActivationFailure(const QDBusError &error)
{
    return error.type() == QDBusError::ServiceUnknown
        || error.name().startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn."));
}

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
            owned = !newOwner.isEmpty();
            activationFailed = activationFailed && !owned;
            // Another server, or none: what it can do is asked again.
            capabilitiesKnown = false;
            capabilities.clear();
            updateAvailable();
        });
    // Only the server's own signals count: connecting by service name filters on its owner.
    this->connection.connect(service, path, interfaceName, QStringLiteral("ActionInvoked"), this,
        SLOT(onActionInvoked(uint, QString)));
    this->connection.connect(service, path, interfaceName, QStringLiteral("NotificationClosed"),
        this, SLOT(onNotificationClosed(uint, uint)));
    this->connection.connect(service, path, interfaceName, QStringLiteral("ActivationToken"), this,
        SLOT(onActivationToken(uint, QString)));
    checkServer();
}

// A server counts when it runs, and also when the bus only knows how to start it (a D-Bus
// service file, as dunst and mako install): the first message starts it, as notify-send does.
void DesktopNotifications::checkServer()
{
    QDBusMessage hasOwner = busCall(QStringLiteral("NameHasOwner"));
    hasOwner << service;
    auto *ownerCall = new QDBusPendingCallWatcher(connection.asyncCall(hasOwner), this);
    connect(
        ownerCall, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
            const QDBusPendingReply<bool> reply = *call;
            call->deleteLater();
            if (!reply.isError()) {
                owned = reply.value();
                updateAvailable();
            }
        });
    auto *namesCall = new QDBusPendingCallWatcher(
        connection.asyncCall(busCall(QStringLiteral("ListActivatableNames"))), this);
    connect(
        namesCall, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
            const QDBusPendingReply<QStringList> reply = *call;
            call->deleteLater();
            if (!reply.isError()) {
                activatable = reply.value().contains(service);
                updateAvailable();
            }
        });
}

void DesktopNotifications::updateAvailable()
{
    setAvailable(owned || (activatable && !activationFailed));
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
    if (message.soundName.isEmpty()) {
        send(message);
        return;
    }
    withCapabilities([this, message] {
        if (capabilities.contains(soundCapability)) {
            send(message);
            return;
        }
        Message quiet = message;
        quiet.soundName.clear();
        quiet.suppressSound = true;
        emit playSoundRequested(message.soundName);
        send(quiet);
    });
}

// Asked with the first message that needs it rather than at start: a server that the bus
// starts on demand would otherwise be started with the program.
void DesktopNotifications::withCapabilities(const std::function<void()> &then)
{
    if (capabilitiesKnown) {
        then();
        return;
    }
    const QDBusMessage ask = QDBusMessage::createMethodCall(
        service, path, interfaceName, QStringLiteral("GetCapabilities"));
    auto *pending = new QDBusPendingCallWatcher(connection.asyncCall(ask, callTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
        [this, then](QDBusPendingCallWatcher *call) {
            const QDBusPendingReply<QStringList> reply = *call;
            call->deleteLater();
            if (!reply.isError()) {
                capabilities = reply.value();
                capabilitiesKnown = true;
                qInfo() << "Notification server capabilities:" << capabilities;
            }
            then();
        });
}

void DesktopNotifications::send(const Message &message)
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
    if (message.suppressSound) {
        hints.insert(QStringLiteral("suppress-sound"), true);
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
                onSendFailed(message, reply.error());
                return;
            }
            shownIds.insert(message.kind, reply.value());
        });
}

void DesktopNotifications::onSendFailed(const Message &message, const QDBusError &error)
{
    qWarning() << "Notification server refused the message:" << error.message();
    if (isActivationFailure(error)) {
        activationFailed = true;
    }
    capabilitiesKnown = false;
    // The server may have gone or come since last heard; the next message goes by the answer.
    updateAvailable();
    checkServer();
    emit failed(message);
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

void DesktopNotifications::onActivationToken(uint id, const QString &token)
{
    if (std::find(shownIds.cbegin(), shownIds.cend(), id) != shownIds.cend()) {
        emit activationTokenReceived(token);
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
