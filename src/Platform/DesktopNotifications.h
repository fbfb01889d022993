#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QImage>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QDBusError;

namespace Platform {

// Messages through the desktop's notification server (org.freedesktop.Notifications), so they
// land in its history, follow do-not-disturb and play its sounds. Every call is asynchronous: a
// slow or stuck server never holds up the window.
class DesktopNotifications : public QObject
{
    Q_OBJECT

public:
    enum class Urgency
    {
        Low = 0,
        Normal = 1,
        Critical = 2
    };

    struct Message
    {
        // Messages of one kind replace each other instead of piling up.
        QString kind;
        QString title;
        QString body;
        Urgency urgency = Urgency::Normal;
        // 0 keeps the message until the user dismisses it.
        int expireMillis = -1;
        // A name from the freedesktop sound theme: the server plays it where it plays sounds,
        // else playSoundRequested() hands it to the caller.
        QString soundName;
        // Asks the server to stay quiet, whatever sound it would play on its own.
        bool suppressSound = false;
        // Buttons beside the default action, offered where the server shows actions: a key
        // (what actionInvoked reports) and its label, in turn.
        QStringList actions;
    };

    explicit DesktopNotifications(QObject *parent = nullptr);
    // Tests pass a connection to a private bus.
    explicit DesktopNotifications(const QDBusConnection &connection, QObject *parent = nullptr);

    // Sent with every message, so it shows our icon whether or not the icon theme has it.
    void setIcon(const QImage &image);

    // Whether a notification server is on the bus, as last heard: running, or one the bus
    // starts on the first message (activatable). It can come and go.
    bool isAvailable() const { return available; }
    void show(const Message &message);
    // Whether the server holds a message of that kind that the next one will replace.
    bool hasShown(const QString &kind) const { return shownIds.contains(kind); }

signals:
    void availableChanged(bool available);
    // The user clicked one of our messages (its default action).
    void activated(const QString &kind);
    // The server's proof, sent just before the click, that the user asked for the window.
    void activationTokenReceived(const QString &token);
    // The user chose one of a message's own actions.
    void actionInvoked(const QString &kind, const QString &actionKey);
    // The server refused or never answered a message; the caller may show it another way.
    void failed(const Platform::DesktopNotifications::Message &message);
    // The server plays no sounds (it lacks the capability "sound"): the message went without
    // its sound, which is the caller's to play. Never both: a server that plays it gets only
    // the hint.
    void playSoundRequested(const QString &soundName);

private slots:
    void onActionInvoked(uint id, const QString &actionKey);
    void onActivationToken(uint id, const QString &token);
    void onNotificationClosed(uint id, uint reason);

private:
    void checkServer();
    void updateAvailable();
    void setAvailable(bool value);
    void withCapabilities(const std::function<void()> &then);
    void send(const Message &message);
    void onSendFailed(const Message &message, const QDBusError &error);

    QDBusConnection connection;
    QImage icon;
    // The server's id of the last message of each kind.
    QHash<QString, uint> shownIds;
    // What the running server can do; asked once per server, when a message needs it.
    QStringList capabilities;
    bool capabilitiesKnown = false;
    bool owned = false;
    bool activatable = false;
    // The bus could not start the server it lists: only a running one counts until one runs.
    bool activationFailed = false;
    bool available = false;
};

} // namespace Platform

Q_DECLARE_METATYPE(Platform::DesktopNotifications::Message)
