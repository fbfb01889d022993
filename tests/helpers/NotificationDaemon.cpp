/*
 * Drives a real dunst notification server on a private bus for tests. prepare() writes a dunstrc
 * and an action-choosing script into a temporary folder, and starts a dbus-monitor that watches
 * Notify calls. start() launches dunst itself, while installOnDemand() registers it as a
 * bus-activated service; both run prepare() first. Queries, clicks and history requests go over
 * this object's own named connection to dunst's control interface. notifyCalls() parses the
 * monitor's accumulated output. stop() ends whichever process owns the name, then dunst and the
 * monitor, and clears prepared so the next start prepares everything again.
 */
#include "NotificationDaemon.h"

#include "ChildProcess.h"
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
#include <QStandardPaths>
#include <QTest>

#include <csignal>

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
    // Qt shares connections by name: each daemon's own, for tests with more than one bus.
    , connection(bus.connect(QStringLiteral("notification-daemon-control-%1").arg(quintptr(this))))
{
    // The monitor's output is appended here as it arrives, which needs a running event loop
    // (qWaitFor and qWait provide one). Both the greeting check in prepare() and notifyCalls()
    // read from this buffer.
    QObject::connect(&monitor, &QProcess::readyReadStandardOutput,
        [this] { monitored += monitor.readAllStandardOutput(); });
}

NotificationDaemon::~NotificationDaemon()
{
    stop();
}

bool NotificationDaemon::prepare()
{
    // prepared makes a second call to prepare() free until stop() resets the flag.
    if (prepared) {
        return true;
    }
    const QString config = directory.filePath(QStringLiteral("dunstrc"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(dunstrc) != dunstrc.size()) {
        error = QStringLiteral("cannot write ") + config;
        return false;
    }
    // dunst's context menu asks a dmenu-like program to pick a line from the actions; this one
    // picks the line that names the action a test chose.
    const QString chooser = directory.filePath(QStringLiteral("choose-action"));
    // The script reads the choice file when dunst runs it, not when it is written, so
    // chooseAction() can change the label before each menu call. grep -F matches the label
    // literally, and -m1 stops at the first line that contains it.
    QFile script(chooser);
    if (!script.open(QIODevice::WriteOnly)
        || script.write("#!/bin/sh\nexec grep -m1 -F -- \"$(cat '"
               + directory.filePath(QStringLiteral("choice")).toUtf8() + "')\"\n")
            < 0
        || !script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner)) {
        error = QStringLiteral("cannot write ") + chooser;
        return false;
    }
    // The dunstrc is still open here and ends inside its [global] section, so this dmenu line
    // becomes a global setting too.
    file.write("    dmenu = " + chooser.toUtf8() + "\n");
    file.close();

    // Only standard error goes to the test's output. Standard output stays captured so its text
    // can be parsed.
    monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    monitor.start(QStringLiteral("dbus-monitor"),
        { QStringLiteral("--address"), bus.address(),
            QStringLiteral("type='method_call',interface='org.freedesktop.Notifications',"
                           "member='Notify'") });
    if (!monitor.waitForStarted(startTimeoutMs)) {
        error = QStringLiteral("dbus-monitor did not start: ") + monitor.errorString();
        return false;
    }
    // The monitor's match rule is in place once it has printed its greeting.
    if (!QTest::qWaitFor([this] { return !monitored.isEmpty(); }, startTimeoutMs)) {
        error = QStringLiteral("dbus-monitor printed nothing");
        return false;
    }
    prepared = true;
    return true;
}

bool NotificationDaemon::start()
{
    if (!prepare()) {
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With HOME and XDG_CONFIG_HOME pointing at the temporary folder, dunst cannot read the user's
    // own settings.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("HOME"), directory.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), directory.path());
    dunst.setProcessEnvironment(environment);
    dunst.setProcessChannelMode(QProcess::ForwardedChannels);
    dunst.start(QStringLiteral("dunst"),
        { QStringLiteral("-config"), directory.filePath(QStringLiteral("dunstrc")) });
    if (!dunst.waitForStarted(startTimeoutMs)) {
        error = QStringLiteral("dunst did not start (is the package dunst installed?): ")
            + dunst.errorString();
        return false;
    }
    // waitForStarted only shows that the program was executed. The name is polled every 20 ms
    // until it has an owner, and the wait stops early if dunst exits.
    const QDeadlineTimer deadline(startTimeoutMs);
    while (!isRunning()) {
        if (dunst.state() != QProcess::Running || deadline.hasExpired()) {
            error = QStringLiteral("dunst did not take the notification name");
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

bool NotificationDaemon::installOnDemand()
{
    // The service file needs the program's full path, and the lookup also reports a missing
    // package before the bus ever tries to activate it.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dunst"));
    if (program.isEmpty()) {
        error = QStringLiteral("dunst is not installed (apt-get install dunst)");
        return false;
    }
    if (!prepare()) {
        return false;
    }
    // The bus starts it with its own environment, the test's: its settings come along.
    const QStringList command { QStringLiteral("/usr/bin/env"),
        QStringLiteral("HOME=") + directory.path(),
        QStringLiteral("XDG_CONFIG_HOME=") + directory.path(), program, QStringLiteral("-config"),
        directory.filePath(QStringLiteral("dunstrc")) };
    if (!bus.addService(notificationsName, command)) {
        error = QStringLiteral("the bus did not take the service file");
        return false;
    }
    return true;
}

bool NotificationDaemon::isRunning()
{
    // This asks the bus whether the name has an owner, so it also sees a dunst that the bus
    // started on demand.
    return connection.interface()->isServiceRegistered(notificationsName);
}

qint64 NotificationDaemon::ownerProcessId()
{
    const QDBusReply<uint> reply = connection.interface()->servicePid(notificationsName);
    // Zero stands for "no answer", which is why stop() acts only on a pid above zero.
    return reply.isValid() ? qint64(reply.value()) : 0;
}

void NotificationDaemon::stop()
{
    // Started by the bus, not by us: the name's owner is the process to end.
    if (dunst.state() == QProcess::NotRunning && connection.isConnected() && isRunning()) {
        const qint64 pid = ownerProcessId();
        if (pid > 0) {
            ::kill(pid_t(pid), SIGTERM);
            if (!QTest::qWaitFor([this] { return !isRunning(); }, startTimeoutMs)) {
                ::kill(pid_t(pid), SIGKILL);
            }
        }
    }
    stopProcess(dunst);
    stopProcess(monitor);
    // Clearing prepared means the next start() rewrites the files and starts a fresh monitor,
    // since the monitor was just stopped.
    prepared = false;
}

QVariant NotificationDaemon::dunstProperty(const QString &name)
{
    // This is a standard Properties.Get call on dunst's control interface. Any error reply yields
    // an invalid QVariant.
    QDBusMessage call = QDBusMessage::createMethodCall(notificationsName, notificationsPath,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << dunstInterface << name;
    const QDBusReply<QDBusVariant> reply = connection.call(call);
    return reply.isValid() ? reply.value().variant() : QVariant();
}

int NotificationDaemon::displayedCount()
{
    const QVariant value = dunstProperty(QStringLiteral("displayedLength"));
    // -1 means dunst could not be asked, which keeps it distinct from a display with zero
    // messages.
    return value.isValid() ? value.toInt() : -1;
}

bool NotificationDaemon::click(int position)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        notificationsName, notificationsPath, dunstInterface, QStringLiteral("NotificationAction"));
    // Positions count from 0, the first message on display.
    call << uint(position);
    return connection.call(call).type() == QDBusMessage::ReplyMessage;
}

bool NotificationDaemon::chooseAction(const QString &label)
{
    QFile choice(directory.filePath(QStringLiteral("choice")));
    // The label is written without a newline, so the script's $(cat ...) passes exactly the label
    // to grep. The file must be complete before the menu call, because dunst runs the script
    // during that call.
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
    // Only closed messages reach the history, so everything on display is closed first; the reply
    // to this call is not checked.
    connection.call(QDBusMessage::createMethodCall(notificationsName, notificationsPath,
        dunstInterface, QStringLiteral("NotificationCloseAll")));
    const QDBusMessage reply = connection.call(QDBusMessage::createMethodCall(notificationsName,
        notificationsPath, dunstInterface, QStringLiteral("NotificationListHistory")));
    QList<QVariantMap> entries;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return entries;
    }
    // The reply's first argument is an array of dictionaries. It is unpacked entry by entry
    // through QDBusArgument, because it arrives undemarshalled.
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
    // This waits up to 100 ms for output the event loop has not yet delivered.
    monitor.waitForReadyRead(100);
    monitored += monitor.readAllStandardOutput();
    // The monitor prints a call over many lines, and a large icon over many reads: a call counts
    // once its last argument, the expiry time at the arguments' own indentation, has arrived.
    static const QRegularExpression lastArgument(QStringLiteral("^   int32 -?\\d+$"));
    QStringList calls;
    QString current;
    // The whole buffer is parsed again on every call, so the result is cumulative and includes
    // calls returned before. A call whose last line is still incomplete is picked up on a later
    // call. Lines before the first "method call", such as the greeting, are skipped because
    // current is still empty.
    QList<QByteArray> lines = monitored.split('\n');
    lines.removeLast(); // the line still being written, or the empty rest after the last newline
    for (const QByteArray &line : lines) {
        if (line.startsWith("method call")) {
            current = QString::fromUtf8(line) + QLatin1Char('\n');
        } else if (!current.isEmpty()) {
            current += QString::fromUtf8(line) + QLatin1Char('\n');
            // The anchor and the exact three spaces matter. A line such as "   int32 5000" ends a
            // call, but "      int32 1" nested inside the hints is indented deeper and does not
            // match.
            if (lastArgument.match(QString::fromUtf8(line)).hasMatch()) {
                calls.append(current);
                current.clear();
            }
        }
    }
    return calls;
}
