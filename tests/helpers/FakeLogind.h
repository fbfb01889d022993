#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QStringList>
#include <QVector>

// logind as far as a sleeping computer goes, on a bus of the test's own: it hands out delay
// locks and announces sleep and wake. Each lock is the write end of a pipe whose read end it
// keeps, so it sees the lock released when every copy of that end is closed.
class FakeLogind : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    explicit FakeLogind(QDBusConnection connection);
    ~FakeLogind() override;

    // Takes logind's name and object on the bus.
    bool publish();
    bool prepareForSleep(bool sleeping);
    // Delay locks still held by someone.
    int heldLocks() const;

    // Each Inhibit call's arguments, joined by "|".
    QStringList requests;

public slots:
    QDBusUnixFileDescriptor Inhibit(
        const QString &what, const QString &who, const QString &why, const QString &mode);

private:
    QDBusConnection connection;
    QVector<int> lockReadEnds;
};
