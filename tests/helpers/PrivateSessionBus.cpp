/*
 * Runs a private dbus-daemon for one test. The constructor calls start(), which writes a bus
 * configuration into a temporary folder, launches the daemon, and reads the address it prints. If
 * start() fails, the daemon's stderr is added to the error and the process is killed. connect()
 * opens named connections and remembers their names, so the destructor can disconnect them before
 * it ends the daemon. addService() drops a service file into the folder that the configuration
 * names, then asks the bus to reload.
 */
#include "PrivateSessionBus.h"

#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {
// The session bus policy, listening on a socket in the bus's own temporary folder, with the
// services a test adds in a folder beside it.
QByteArray configuration(const QString &socketDirectory, const QString &servicesDirectory)
{
    // The socket folder is percent-encoded with "/" kept, because it goes inside a D-Bus address.
    // The services folder is a plain path in XML. The policy allows eavesdropping, so a
    // dbus-monitor on this bus can see calls addressed to other connections.
    return QByteArrayLiteral(
               R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)")
        + socketDirectory.toUtf8().toPercentEncoding("/") + QByteArrayLiteral(R"(</listen>
  <servicedir>)")
        + servicesDirectory.toUtf8() + QByteArrayLiteral(R"(</servicedir>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
}

constexpr int startTimeoutMs = 10000;
} // namespace

PrivateSessionBus::PrivateSessionBus()
{
    if (start())
        return;
    // Its complaints are noise on success (e.g. as root it cannot raise the fd limit) but
    // explain a failure.
    const QByteArray complaints = daemon.readAllStandardError().trimmed();
    if (!complaints.isEmpty())
        error += QStringLiteral(": ") + QString::fromLocal8Bit(complaints);
    if (daemon.state() != QProcess::NotRunning) {
        daemon.kill();
        daemon.waitForFinished();
    }
}

PrivateSessionBus::~PrivateSessionBus()
{
    // Named connections are released first, so none stays registered in Qt for a bus that is about
    // to disappear.
    for (const QString &name : qAsConst(connectionNames))
        QDBusConnection::disconnectFromBus(name);
    if (daemon.state() == QProcess::NotRunning)
        return;
    daemon.terminate();
    // The daemon gets three seconds to exit after SIGTERM before it is killed.
    if (!daemon.waitForFinished(3000)) {
        daemon.kill();
        daemon.waitForFinished();
    }
}

bool PrivateSessionBus::start()
{
    if (!directory.isValid()) {
        error = QStringLiteral("no temporary folder: ") + directory.errorString();
        return false;
    }
    const QString configPath = directory.filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    const QString services = directory.filePath(QStringLiteral("services"));
    if (!QDir().mkpath(services)) {
        error = QStringLiteral("cannot create ") + services;
        return false;
    }
    if (!config.open(QIODevice::WriteOnly)
        || config.write(configuration(directory.path(), services)) < 0) {
        error = QStringLiteral("cannot write ") + configPath;
        return false;
    }
    config.close();

    QString program = QStringLiteral("dbus-daemon");
    // --nofork keeps the daemon as this QProcess's own child. --print-address makes its first line
    // of standard output the bus address.
    QStringList arguments { QStringLiteral("--config-file=") + configPath,
        QStringLiteral("--nofork"), QStringLiteral("--print-address") };
    // A test that crashes or hits the ctest timeout never runs the destructor; the kernel then
    // stops the daemon instead of leaving it behind.
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (!setpriv.isEmpty()) {
        // The command becomes "setpriv --pdeathsig TERM -- dbus-daemon --config-file=... --nofork
        // --print-address".
        arguments = QStringList {
            QStringLiteral("--pdeathsig"), QStringLiteral("TERM"), QStringLiteral("--"), program
        } + arguments;
        program = setpriv;
    }
    daemon.start(program, arguments);
    if (!daemon.waitForStarted(startTimeoutMs)) {
        error = QStringLiteral("dbus-daemon did not start (is the package dbus installed?): ")
            + daemon.errorString();
        return false;
    }

    const QDeadlineTimer deadline(startTimeoutMs);
    // Each wait is bounded by the time left on the single ten-second deadline. The loop stops
    // early if the daemon exits.
    while (!daemon.canReadLine()) {
        if (daemon.state() == QProcess::NotRunning || deadline.hasExpired()
            || !daemon.waitForReadyRead(int(deadline.remainingTime()))) {
            error = QStringLiteral("dbus-daemon printed no address");
            return false;
        }
    }
    // trimmed() strips the trailing newline from the printed address.
    busAddress = QString::fromUtf8(daemon.readLine().trimmed());
    if (busAddress.isEmpty()) {
        error = QStringLiteral("dbus-daemon printed an empty address");
        return false;
    }
    return true;
}

bool PrivateSessionBus::isRunning() const
{
    // The daemon can exit after printing its address, so both conditions are checked.
    return !busAddress.isEmpty() && daemon.state() == QProcess::Running;
}

QDBusConnection PrivateSessionBus::connect(const QString &name)
{
    // The name is recorded even if the connection fails, so the destructor still releases it.
    connectionNames.append(name);
    return QDBusConnection::connectToBus(busAddress, name);
}

bool PrivateSessionBus::addService(const QString &name, const QStringList &command)
{
    // The file is named after the service, for example
    // services/org.freedesktop.Notifications.service. The command is joined with single spaces
    // into the Exec line.
    QFile file(directory.filePath(QStringLiteral("services/%1.service").arg(name)));
    const QByteArray content = "[D-BUS Service]\nName=" + name.toUtf8()
        + "\nExec=" + command.join(QLatin1Char(' ')).toUtf8() + "\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        return false;
    }
    file.close();
    // The bus reads its service files again on request; the reply says it has.
    QDBusConnection bus = connect(QStringLiteral("service-installer-%1").arg(name));
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig")));
    return reply.type() == QDBusMessage::ReplyMessage;
}
