#include "Platform/LauncherEntryProgress.h"

#include <QAtomicInteger>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QVariantMap>
#include <QWindow>

namespace Platform {

namespace {
QString nextObjectPath()
{
    // Each instance is its own object on the bus, so two of them never look like one sender.
    static QAtomicInteger<quint32> counter;
    return QStringLiteral("/com/canonical/unity/launcherentry/%1")
        .arg(counter.fetchAndAddRelaxed(1));
}
} // namespace

LauncherEntryProgress::LauncherEntryProgress(QObject *parent)
    : LauncherEntryProgress(QDBusConnection::sessionBus(), parent)
{ }

LauncherEntryProgress::LauncherEntryProgress(const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , connection(connection)
    , objectPath(nextObjectPath())
{ }

LauncherEntryProgress::~LauncherEntryProgress()
{
    visible = false;
    publish();
}

bool LauncherEntryProgress::isConnected() const
{
    return connection.isConnected();
}

bool LauncherEntryProgress::sessionBusAvailable()
{
    return QDBusConnection::sessionBus().isConnected();
}

void LauncherEntryProgress::setWindow(QWindow *newWindow)
{
    window = newWindow;
}

void LauncherEntryProgress::setVisible(bool newVisible)
{
    visible = newVisible;
    publish();
}

void LauncherEntryProgress::setRange(int newMinimum, int newMaximum)
{
    minimum = newMinimum;
    maximum = newMaximum;
    publish();
}

void LauncherEntryProgress::setValue(int newValue)
{
    value = newValue;
    publish();
}

double LauncherEntryProgress::fraction() const
{
    if (maximum <= minimum)
        return 0.0;
    // In double, because maximum - minimum overflows int for the widest ranges.
    const double position = (double(value) - minimum) / (double(maximum) - minimum);
    return qBound(0.0, position, 1.0);
}

QString LauncherEntryProgress::appUri() const
{
    // Read on every send: the program may name its desktop file after creating this object.
    QString desktopId = QGuiApplication::desktopFileName();
    if (!desktopId.endsWith(QLatin1String(".desktop")))
        desktopId += QLatin1String(".desktop");
    return QLatin1String("application://") + desktopId;
}

void LauncherEntryProgress::publish()
{
    const double progress = fraction();
    // A hidden bar's value is not seen, so the timer's ticks with the bar off cost no traffic;
    // the current value goes out when the bar is shown again.
    if (visible == shownVisible && (!visible || progress == shownProgress))
        return;
    if (!connection.isConnected())
        return;

    QDBusMessage update = QDBusMessage::createSignal(
        objectPath, QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    update << appUri()
           << QVariantMap { { QStringLiteral("progress"), progress },
                  { QStringLiteral("progress-visible"), visible } };
    if (connection.send(update)) {
        shownVisible = visible;
        shownProgress = progress;
    }
}

} // namespace Platform
