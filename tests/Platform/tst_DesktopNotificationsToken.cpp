/*
 * Runs DesktopNotifications against a fake notification server on a private session bus and checks
 * that a click's ActivationToken is passed on only when it belongs to one of the program's own
 * messages, and before that click. TokenServer takes one connection of the bus and registers there
 * as the notification service; the program under test uses a second connection to the same bus.
 * The server only numbers messages and emits signals when the test calls emitSignal, so the test
 * decides the order. The message must be shown and hasShown must turn true before any signal is
 * sent, so that the program already knows id 7 as its own.
 */
#include "Platform/DesktopNotifications.h"
#include "PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QtTest>

using Platform::DesktopNotifications;

namespace {

const QString serverPath = QStringLiteral("/org/freedesktop/Notifications");
const QString serverInterface = QStringLiteral("org.freedesktop.Notifications");

// A server that numbers its messages from 7 and says nothing unless the test makes it: dunst
// sends no activation tokens, and a click is what the test wants to control.
class TokenServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit TokenServer(const QDBusConnection &connection)
        : connection(connection)
    { }

    // Registers the object and then claims the service name; because of the && the name is only
    // claimed once the object is registered, and false from either step fails the test.
    // ExportScriptableSlots exports only slots marked Q_SCRIPTABLE, which here is Notify.
    bool start()
    {
        return connection.registerObject(serverPath, this, QDBusConnection::ExportScriptableSlots)
            && connection.registerService(serverInterface);
    }

    bool emitSignal(const QString &name, const QVariantList &arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(serverPath, serverInterface, name);
        signal.setArguments(arguments);
        return connection.send(signal);
    }

public slots:
    // Ignores every argument and returns the next id, so the first message shown gets 7 and the
    // next would get 8.
    Q_SCRIPTABLE uint Notify(const QString &appName, uint replacesId, const QString &icon,
        const QString &summary, const QString &body, const QStringList &actions,
        const QVariantMap &hints, int timeout)
    {
        Q_UNUSED(appName)
        Q_UNUSED(replacesId)
        Q_UNUSED(icon)
        Q_UNUSED(summary)
        Q_UNUSED(body)
        Q_UNUSED(actions)
        Q_UNUSED(hints)
        Q_UNUSED(timeout)
        return nextId++;
    }

private:
    QDBusConnection connection;
    // The first id handed out is 7, the id the test's signals use for "ours"; id 3 is never handed
    // out, so it stands for another program's message.
    uint nextId = 7;
};

} // namespace

// The server's proof of the user's click (its ActivationToken signal, sent just before the
// click's ActionInvoked) reaches the program for its own messages only.
class TestDesktopNotificationsToken : public QObject
{
    Q_OBJECT

private slots:
    void tokenOfAClickOnOurMessageComesFirst()
    {
        PrivateSessionBus bus;
        QVERIFY2(bus.isRunning(), qPrintable(bus.errorString()));
        TokenServer server(bus.connect(QStringLiteral("server")));
        QVERIFY(server.start());
        DesktopNotifications notifications(bus.connect(QStringLiteral("program")));
        QTRY_VERIFY(notifications.isAvailable());
        DesktopNotifications::Message message;
        message.kind = QStringLiteral("end");
        message.title = QStringLiteral("Time is up!");
        notifications.show(message);
        // Without this wait the signals could arrive before the Notify reply, while the program
        // does not yet know that id 7 is its message.
        QTRY_VERIFY(notifications.hasShown(message.kind));

        // Both signals append to one list, so the final comparison checks their order as well as
        // which ones came through.
        QStringList heard;
        connect(&notifications, &DesktopNotifications::activationTokenReceived, this,
            [&heard](const QString &token) { heard << QStringLiteral("token ") + token; });
        connect(&notifications, &DesktopNotifications::activated, this,
            [&heard](const QString &kind) { heard << QStringLiteral("click on ") + kind; });
        // Another program's message first: its token is none of ours.
        QVERIFY(
            server.emitSignal(QStringLiteral("ActivationToken"), { 3u, QStringLiteral("other") }));
        QVERIFY(
            server.emitSignal(QStringLiteral("ActionInvoked"), { 3u, QStringLiteral("default") }));
        QVERIFY(
            server.emitSignal(QStringLiteral("ActivationToken"), { 7u, QStringLiteral("ours") }));
        QVERIFY(
            server.emitSignal(QStringLiteral("ActionInvoked"), { 7u, QStringLiteral("default") }));

        // The expected list has no entry for id 3: neither its token nor its click may reach the
        // program.
        QTRY_COMPARE(heard, QStringList({ "token ours", "click on end" }));
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotificationsToken)
#include "tst_DesktopNotificationsToken.moc"
