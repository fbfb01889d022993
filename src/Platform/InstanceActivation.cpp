/*
 * Puts the running instance on the session bus as an org.freedesktop.Application object and lets a
 * later start call it. The running one calls registerInstance, which exports the slots before
 * claiming the name. A second start calls activateRunningInstance, which sends Activate with any
 * token and blocks. Every incoming method ends in Activate, which emits activationRequested.
 */
#include "InstanceActivation.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QtDebug>

namespace Platform {

namespace {
// The key the interface gives the xdg-activation token in the platform data.
const QString activationTokenKey = QStringLiteral("activation-token");
} // namespace

const QString InstanceActivation::serviceName = QStringLiteral("org.tamarune.Tamarune");
const QString InstanceActivation::objectPath = QStringLiteral("/org/tamarune/Tamarune");

InstanceActivation::InstanceActivation(QObject *parent)
    : InstanceActivation(QDBusConnection::sessionBus(), parent)
{ }

InstanceActivation::InstanceActivation(const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , connection(connection)
{ }

bool InstanceActivation::registerInstance()
{
    if (!connection.isConnected()) {
        qInfo() << "No session bus: a second start cannot bring this one forward";
        return false;
    }
    // Exported before the name is claimed, so a call that arrives as soon as the name is ours
    // finds the object.
    if (!connection.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots)) {
        qWarning() << "Cannot offer activation:" << connection.lastError().message();
        return false;
    }
    // Not queued: a name that another process owns belongs to a Tamarune of another lock (a
    // different TMPDIR once let two run), and waiting for it would only hide that.
    const auto reply = connection.interface()->registerService(serviceName,
        QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    // An invalid reply and any result but ServiceRegistered both fail, such as a name another
    // process already owns.
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        qWarning() << "Cannot take the bus name" << serviceName << reply.error().message();
        // Withdraws the export, so a failed start leaves nothing reachable at the path.
        connection.unregisterObject(objectPath);
        return false;
    }
    return true;
}

bool InstanceActivation::activateRunningInstance(
    const QDBusConnection &connection, int timeoutMs, const QString &activationToken)
{
    if (!connection.isConnected()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath,
        QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"));
    QVariantMap platformData;
    // An empty token is left out of the map, and Activate reads a missing key as empty too.
    if (!activationToken.isEmpty()) {
        platformData.insert(activationTokenKey, activationToken);
    }
    call << platformData;
    const QDBusMessage reply = connection.call(call, QDBus::Block, timeoutMs);
    // An error reply, including a timeout or a name nobody owns, gives false.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qInfo() << "The running instance did not answer:" << reply.errorMessage();
        return false;
    }
    return true;
}

void InstanceActivation::Activate(const QVariantMap &platformData)
{
    const QString token = platformData.value(activationTokenKey).toString();
    qInfo() << "Asked to come forward" << (token.isEmpty() ? "without" : "with")
            << "an activation token";
    emit activationRequested(token);
}

void InstanceActivation::Open(const QStringList &uris, const QVariantMap &platformData)
{
    // Files and actions are ignored, so these requests only bring the window forward.
    Q_UNUSED(uris)
    Activate(platformData);
}

void InstanceActivation::ActivateAction(
    const QString &actionName, const QVariantList &parameter, const QVariantMap &platformData)
{
    Q_UNUSED(actionName)
    Q_UNUSED(parameter)
    Activate(platformData);
}

} // namespace Platform
