#include "LauncherEntryListener.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QVariantMap>
#include <QtTest>

namespace {
const QString launcherEntryInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");
const QString markerPath = QStringLiteral("/org/tamarune/test/LauncherEntryListener");
const QString markerInterface = QStringLiteral("org.tamarune.test.LauncherEntryListener");
const QString markerName = QStringLiteral("Marker");

QVariantMap propertiesOf(const QVariant &argument)
{
    if (argument.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(argument.value<QDBusArgument>());
    return argument.toMap();
}
} // namespace

LauncherEntryListener::LauncherEntryListener(const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , connection(connection)
{
    // A slot taking only the message accepts every signature, so malformed updates get
    // recorded (as not well formed) instead of silently dropped.
    listening = this->connection.connect(QString(), QString(), launcherEntryInterface,
                    QStringLiteral("Update"), this, SLOT(recordUpdate(QDBusMessage)))
        && this->connection.connect(QString(), markerPath, markerInterface, markerName, this,
            SLOT(recordMarker(QDBusMessage)));
    if (!listening)
        return;
    // The match rules go out without waiting for the bus; a call on the same connection comes
    // back only after the bus has applied them, so no early update is missed.
    const QDBusMessage reply = this->connection.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    listening = reply.type() == QDBusMessage::ReplyMessage;
}

bool LauncherEntryListener::waitForUpdates(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return received.size() >= count; }, timeoutMs);
}

bool LauncherEntryListener::sync(const QDBusConnection &sender, int timeoutMs)
{
    const int marker = markersSent++;
    QDBusMessage message = QDBusMessage::createSignal(markerPath, markerInterface, markerName);
    // Tagged with this listener's bus name, so two listeners on one bus don't confuse markers.
    message << connection.baseService() << marker;
    if (!sender.send(message))
        return false;
    return QTest::qWaitFor([&] { return lastMarkerSeen >= marker; }, timeoutMs);
}

void LauncherEntryListener::recordUpdate(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    LauncherEntryUpdate update;
    if (!arguments.isEmpty())
        update.appUri = arguments.at(0).toString();
    if (message.signature() == QLatin1String("sa{sv}")) {
        const QVariantMap properties = propertiesOf(arguments.at(1));
        const QVariant progress = properties.value(QStringLiteral("progress"));
        const QVariant visible = properties.value(QStringLiteral("progress-visible"));
        update.progress = progress.toDouble();
        update.visible = visible.toBool();
        update.wellFormed
            = progress.userType() == QMetaType::Double && visible.userType() == QMetaType::Bool;
    }
    received.append(update);
}

void LauncherEntryListener::recordMarker(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() == 2 && arguments.at(0).toString() == connection.baseService())
        lastMarkerSeen = qMax(lastMarkerSeen, arguments.at(1).toInt());
}
