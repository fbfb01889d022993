/*
 * Stands in for logind's manager on a given connection: publish() registers the object and the
 * name, Inhibit() gives each caller the write end of a fresh non-blocking pipe and keeps the read
 * end, heldLocks() polls those read ends, and prepareForSleep() broadcasts the sleep or wake
 * signal.
 */
#include "FakeLogind.h"

#include <QDBusMessage>

#include <fcntl.h>
#include <unistd.h>

namespace {
const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

FakeLogind::FakeLogind(QDBusConnection connection)
    : connection(std::move(connection))
{ }

FakeLogind::~FakeLogind()
{
    for (const int fd : qAsConst(lockReadEnds)) {
        ::close(fd);
    }
}

bool FakeLogind::publish()
{
    return connection.registerObject(logindPath, this, QDBusConnection::ExportAllSlots)
        && connection.registerService(logindService);
}

bool FakeLogind::prepareForSleep(bool sleeping)
{
    QDBusMessage signal = QDBusMessage::createSignal(
        logindPath, managerInterface, QStringLiteral("PrepareForSleep"));
    signal << sleeping;
    return connection.send(signal);
}

int FakeLogind::heldLocks() const
{
    int held = 0;
    for (const int fd : qAsConst(lockReadEnds)) {
        char byte = 0;
        // Nothing is ever written: EAGAIN while a write end is open, 0 (end of file) after.
        if (::read(fd, &byte, 1) < 0) {
            ++held;
        }
    }
    return held;
}

QDBusUnixFileDescriptor FakeLogind::Inhibit(
    const QString &what, const QString &who, const QString &why, const QString &mode)
{
    requests.append(QStringList { what, who, why, mode }.join(QLatin1Char('|')));
    int ends[2] = { -1, -1 };
    // On failure the request stays recorded, but the caller gets an invalid descriptor and no lock
    // is counted.
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
        return QDBusUnixFileDescriptor();
    }
    lockReadEnds.append(ends[0]);
    QDBusUnixFileDescriptor lock(ends[1]);
    ::close(ends[1]);
    return lock;
}
