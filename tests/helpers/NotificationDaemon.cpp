#include "NotificationDaemon.h"

#include "PrivateSessionBus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>

namespace {
const QString notificationsName = QStringLiteral("org.freedesktop.Notifications");
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString dunstInterface = QStringLiteral("org.dunstproject.cmd0");
constexpr int startTimeoutMs = 10000;

// Everything shown at once, nothing hidden by idleness or fullscreen windows.
const QByteArray dunstrc = QByteArrayLiteral(R"([global]
    monitor = 0
    follow = none
    notification_limit = 20
    idle_threshold = 0
    sticky_history = yes
    history_length = 50
    mouse_left_click = do_action, close_current
)");
} // namespace

NotificationDaemon::NotificationDaemon(PrivateSessionBus &bus)
    : bus(bus)
    , connection(bus.connect(QStringLiteral("notification-daemon-control")))
{ }

NotificationDaemon::~NotificationDaemon()
{
    stop();
}

bool NotificationDaemon::start()
{
    const QString config = directory.filePath(QStringLiteral("dunstrc"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(dunstrc) != dunstrc.size()) {
        error = QStringLiteral("cannot write ") + config;
        return false;
    }
    // dunst's context menu asks a dmenu-like program to pick a line from the actions; this one
    // picks the line that names the action a test chose.
    const QString chooser = directory.filePath(QStringLiteral("choose-action"));
    QFile script(chooser);
    if (!script.open(QIODevice::WriteOnly)
        || script.write("#!/bin/sh\nexec grep -m1 -F -- \"$(cat '"
               + directory.filePath(QStringLiteral("choice")).toUtf8() + "')\"\n")
            < 0
        || !script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner)) {
        error = QStringLiteral("cannot write ") + chooser;
        return false;
    }
    file.write("    dmenu = " + chooser.toUtf8() + "\n");
    file.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("HOME"), directory.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), directory.path());

    monitor.setProcessEnvironment(environment);
    monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&monitor, &QProcess::readyReadStandardOutput,
        [this] { monitored += monitor.readAllStandardOutput(); });
    monitor.start(QStringLiteral("dbus-monitor"),
        { QStringLiteral("--address"), bus.address(),
            QStringLiteral("type='method_call',interface='org.freedesktop.Notifications',"
                           "member='Notify'") });
    if (!monitor.waitForStarted(startTimeoutMs)) {
        error = QStringLiteral("dbus-monitor did not start: ") + monitor.errorString();
        return false;
    }

    dunst.setProcessEnvironment(environment);
    dunst.setProcessChannelMode(QProcess::ForwardedChannels);
    dunst.start(QStringLiteral("dunst"), { QStringLiteral("-config"), config });
    if (!dunst.waitForStarted(startTimeoutMs)) {
        error = QStringLiteral("dunst did not start (is the package dunst installed?): ")
            + dunst.errorString();
        return false;
    }
    const QDeadlineTimer deadline(startTimeoutMs);
    while (!connection.interface()->isServiceRegistered(notificationsName)) {
        if (dunst.state() != QProcess::Running || deadline.hasExpired()) {
            error = QStringLiteral("dunst did not take the notification name");
            return false;
        }
        QTest::qWait(20);
    }
    // The monitor's match rule is in place once it has printed its greeting.
    if (!QTest::qWaitFor([this] { return !monitored.isEmpty(); }, startTimeoutMs)) {
        error = QStringLiteral("dbus-monitor printed nothing");
        return false;
    }
    return true;
}

void NotificationDaemon::stop()
{
    for (QProcess *process : { &dunst, &monitor }) {
        if (process->state() == QProcess::NotRunning) {
            continue;
        }
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished();
        }
    }
}

QVariant NotificationDaemon::dunstProperty(const QString &name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(notificationsName, notificationsPath,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << dunstInterface << name;
    const QDBusReply<QDBusVariant> reply = connection.call(call);
    return reply.isValid() ? reply.value().variant() : QVariant();
}

int NotificationDaemon::displayedCount()
{
    const QVariant value = dunstProperty(QStringLiteral("displayedLength"));
    return value.isValid() ? value.toInt() : -1;
}

bool NotificationDaemon::click(int position)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        notificationsName, notificationsPath, dunstInterface, QStringLiteral("NotificationAction"));
    call << uint(position);
    return connection.call(call).type() == QDBusMessage::ReplyMessage;
}

bool NotificationDaemon::chooseAction(const QString &label)
{
    QFile choice(directory.filePath(QStringLiteral("choice")));
    if (!choice.open(QIODevice::WriteOnly) || choice.write(label.toUtf8()) < 0) {
        return false;
    }
    choice.close();
    return connection
               .call(QDBusMessage::createMethodCall(notificationsName, notificationsPath,
                   dunstInterface, QStringLiteral("ContextMenuCall")))
               .type()
        == QDBusMessage::ReplyMessage;
}

QList<QVariantMap> NotificationDaemon::history()
{
    connection.call(QDBusMessage::createMethodCall(notificationsName, notificationsPath,
        dunstInterface, QStringLiteral("NotificationCloseAll")));
    const QDBusMessage reply = connection.call(QDBusMessage::createMethodCall(notificationsName,
        notificationsPath, dunstInterface, QStringLiteral("NotificationListHistory")));
    QList<QVariantMap> entries;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return entries;
    }
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QVariantMap raw;
        list >> raw;
        QVariantMap entry;
        // Each field is a variant map {"type": ..., "data": ...} as dunst's JSON shows it; here
        // it arrives as a variant, which unwraps to the plain value.
        for (auto it = raw.cbegin(); it != raw.cend(); ++it) {
            QVariant value = it.value();
            if (value.canConvert<QDBusVariant>()) {
                value = value.value<QDBusVariant>().variant();
            }
            entry.insert(it.key(), value);
        }
        entries.append(entry);
    }
    list.endArray();
    return entries;
}

QStringList NotificationDaemon::notifyCalls()
{
    monitor.waitForReadyRead(100);
    monitored += monitor.readAllStandardOutput();
    // The monitor prints a call over many lines, and a large icon over many reads: a call counts
    // once its last argument, the expiry time at the arguments' own indentation, has arrived.
    static const QRegularExpression lastArgument(QStringLiteral("^   int32 -?\\d+$"));
    QStringList calls;
    QString current;
    QList<QByteArray> lines = monitored.split('\n');
    lines.removeLast(); // the line still being written, or the empty rest after the last newline
    for (const QByteArray &line : lines) {
        if (line.startsWith("method call")) {
            current = QString::fromUtf8(line) + QLatin1Char('\n');
        } else if (!current.isEmpty()) {
            current += QString::fromUtf8(line) + QLatin1Char('\n');
            if (lastArgument.match(QString::fromUtf8(line)).hasMatch()) {
                calls.append(current);
                current.clear();
            }
        }
    }
    return calls;
}
