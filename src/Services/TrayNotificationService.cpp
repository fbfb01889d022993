#include "TrayNotificationService.h"

#include "Common/IClock.h"
#include "Common/ITimer.h"

#include <QWindow>
#include <QtDebug>

#include <cmath>

namespace Services {

namespace {
constexpr int messageDurationMs = 7000;
// Between intervals the disc shows a neutral, partly filled state.
constexpr double idleProgress = 60.0;
// Just short of 100, so a fresh interval starts on the full disc whatever the rounding.
constexpr double fullProgress = 99.99999;
} // namespace

TrayNotificationService::TrayNotificationService(Common::IClock &clock, QObject *parent)
    : QObject(parent)
    , systemTrayIcon(new QSystemTrayIcon(this))
    , idleRestoreTimer(clock.createTimer(this))
{
    idleRestoreTimer->setSingleShot(true);
    idleRestoreTimer->setInterval(idleRestoreDelayMs);
    idleRestoreTimer->setTimerType(Qt::VeryCoarseTimer);
    connect(idleRestoreTimer, &Common::ITimer::timeout, this,
        &TrayNotificationService::onIntervalEnded);
    connect(systemTrayIcon, &QSystemTrayIcon::messageClicked, this,
        &TrayNotificationService::onMessageClicked);
    connect(systemTrayIcon, &QSystemTrayIcon::activated, this,
        &TrayNotificationService::onTrayIconActivated);
}

TrayNotificationService::~TrayNotificationService()
{
    qDebug() << "#";
    if (systemTrayIcon != nullptr) {
        systemTrayIcon->hide();
    }
}

void TrayNotificationService::setTrayIcons(QVector<QIcon> &&icons)
{
    qInfo() << "tray icons:" << icons.size();
    trayIcons = std::move(icons);
    // A moved-from QVector is already empty, but the caller is promised that.
    icons.clear();
}

void TrayNotificationService::showTrayIcon()
{
    qDebug() << "#";
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        doSetTrayIconProgress(idleProgress);
    } else {
        qWarning() << "System tray is not available";
    }
    // Shown anyway: a tray that appears later picks the icon up.
    systemTrayIcon->setVisible(true);
    qInfo() << "Tray icon visible:" << systemTrayIcon->isVisible();
}

void TrayNotificationService::sendNotification(const QString &title, const QString &message)
{
    if (systemTrayIcon == nullptr) {
        qWarning() << "Tray icon is null";
        return;
    }
    if (!QSystemTrayIcon::supportsMessages()) {
        qWarning() << "QSystemTrayIcon does not support messages";
        return;
    }
    systemTrayIcon->showMessage(title, message, messageIcon, messageDurationMs);
}

void TrayNotificationService::setWindow(QWindow *window)
{
    targetWindow = window;
}

QWindow *TrayNotificationService::window() const
{
    return targetWindow;
}

void TrayNotificationService::setProgress(double progress)
{
    if (intervalEnabled) {
        doSetTrayIconProgress(progress);
    }
}

void TrayNotificationService::startInterval(bool enabled)
{
    qInfo() << "enabled:" << enabled;
    // Forgetting the index makes the first update of the interval always repaint.
    lastTrayIconIndex = -1;
    intervalEnabled = enabled;
    if (enabled) {
        doSetTrayIconProgress(fullProgress);
    }
}

void TrayNotificationService::endInterval()
{
    qInfo() << "enabled:" << intervalEnabled;
    if (!intervalEnabled) {
        doSetTrayIconProgress(idleProgress);
        return;
    }
    // The finished disc stays a while so a glance at the tray still tells the interval is over.
    idleRestoreTimer->start();
}

void TrayNotificationService::reset()
{
    qDebug() << "#";
    intervalEnabled = false;
    doSetTrayIconProgress(idleProgress);
}

void TrayNotificationService::onIntervalEnded()
{
    qDebug() << "#";
    doSetTrayIconProgress(idleProgress);
}

void TrayNotificationService::onMessageClicked()
{
    qDebug() << "#";
    raiseWindow();
}

void TrayNotificationService::onTrayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    qInfo() << static_cast<int>(reason);
    if (reason != QSystemTrayIcon::Unknown) {
        raiseWindow();
    }
}

void TrayNotificationService::doSetTrayIconProgress(double progress)
{
    const int count = trayIcons.size();
    if (count == 0) {
        qWarning() << "Tray icons are empty";
        return;
    }
    if (systemTrayIcon == nullptr) {
        qWarning() << "Tray icon is NULL";
        return;
    }

    // The icons follow the elapsed share: the first is the full disc, the last the empty one.
    // The outermost two are kept for the very start and the very end; the rest share the middle.
    const double elapsed = 100.0 - progress;
    int index = count - 1; // also where NaN ends up, since every comparison with it fails
    if (elapsed < 2.0) {
        index = 0;
    } else if (elapsed < 98.0) {
        index = 1 + static_cast<int>(std::trunc((count - 2) * (elapsed + 0.5) / 100.0));
    }
    if (index < 0 || index >= count) {
        index = count - 1;
    }

    if (index == lastTrayIconIndex) {
        return;
    }
    systemTrayIcon->setIcon(trayIcons.at(index));
    lastTrayIconIndex = index;
    trayIconIndexApplied(index);
}

} // namespace Services
