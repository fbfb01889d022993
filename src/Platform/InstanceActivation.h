#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

namespace Platform {

// The running instance's door on the session bus. Starting Tamarune again (from the menu, say)
// asks the running one to come forward instead of silently doing nothing. It speaks the
// freedesktop Application interface under the name of our AppStream id, which is what desktops
// use for programs that can be activated over the bus.
class InstanceActivation : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    static const QString serviceName;
    static const QString objectPath;

    explicit InstanceActivation(QObject *parent = nullptr);
    // Tests pass a connection to a private bus.
    explicit InstanceActivation(const QDBusConnection &connection, QObject *parent = nullptr);

    // Offers the door; false (and a warning) when there is no bus or the name is taken.
    bool registerInstance();

    // Asks the instance that holds the name to come forward, handing over the Wayland activation
    // token this start got from its launcher, if any. Blocks up to timeoutMs: for the start that
    // is refused, which has no window to keep responsive.
    static bool activateRunningInstance(const QDBusConnection &connection, int timeoutMs,
        const QString &activationToken = QString());

    // The interface's methods, named as the interface names them.
public slots:
    Q_SCRIPTABLE void Activate(const QVariantMap &platformData);
    Q_SCRIPTABLE void Open(const QStringList &uris, const QVariantMap &platformData);
    Q_SCRIPTABLE void ActivateAction(
        const QString &actionName, const QVariantList &parameter, const QVariantMap &platformData);

signals:
    // The token is empty when the request came without one.
    void activationRequested(const QString &activationToken);

private:
    QDBusConnection connection;
};

} // namespace Platform
