#include "TrayNotificationService.h"

#include "Common/IClock.h"
#include "Common/ITimer.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/ISoundPlayer.h"
#include "Services/TrayToolTip.h"

#include <QMenu>
#include <QWindow>
#include <QtDebug>

#include <cmath>

namespace Services {

namespace {
constexpr int messageDurationMs = 7000;
// The end of a run stays until the user has seen it, whichever way it is shown.
constexpr int untilClickedMs = 0;
const QString endSound = QStringLiteral("complete");
const QString timeIsUpKind = QStringLiteral("timeIsUp");
const QString breakOverKind = QStringLiteral("breakOver");
// Between intervals the disc shows a neutral, partly filled state.
constexpr double idleProgress = 60.0;
// Just short of 100, so a fresh interval starts on the full disc whatever the rounding.
constexpr double fullProgress = 99.99999;
} // namespace

const QString TrayNotificationService::breakAction = QStringLiteral("break");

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
    systemTrayIcon->setToolTip(TrayToolTip::text(false, 0, QString()));
    buildMenu();
}

void TrayNotificationService::buildMenu()
{
    trayMenu = std::make_unique<QMenu>();
    connect(trayMenu->addAction(tr("Show Tamarune")), &QAction::triggered, this,
        [this] { raiseWindow(); });
    // Looked up when triggered: the actions may be set after the menu is built.
    stopAction = trayMenu->addAction(tr("Stop"));
    connect(stopAction, &QAction::triggered, this, [this] {
        if (trayActions.stop) {
            trayActions.stop();
        }
    });
    cancelAction = trayMenu->addAction(tr("Cancel"));
    connect(cancelAction, &QAction::triggered, this, [this] {
        if (trayActions.cancel) {
            trayActions.cancel();
        }
    });
    trayMenu->addSeparator();
    connect(trayMenu->addAction(tr("Quit")), &QAction::triggered, this, [this] {
        if (trayActions.quit) {
            trayActions.quit();
        }
    });
    stopAction->setVisible(false);
    cancelAction->setVisible(false);
    systemTrayIcon->setContextMenu(trayMenu.get());
}

TrayNotificationService::~TrayNotificationService()
{
    qDebug() << "#";
    if (systemTrayIcon != nullptr) {
        systemTrayIcon->hide();
        systemTrayIcon->setContextMenu(nullptr);
    }
}

void TrayNotificationService::setTrayIcons(QVector<QIcon> icons)
{
    qInfo() << "tray icons:" << icons.size();
    trayIcons = std::move(icons);
}

void TrayNotificationService::showTrayIcon()
{
    qDebug() << "#";
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        qInfo() << "System tray is not available yet";
    }
    // Set and shown anyway: a tray that appears later (a panel started after us) picks the icon
    // up, and must not find an empty slot.
    doSetTrayIconProgress(idleProgress);
    systemTrayIcon->setVisible(true);
    qInfo() << "Tray icon visible:" << systemTrayIcon->isVisible();
}

void TrayNotificationService::setDesktopNotifications(Platform::DesktopNotifications *notifications)
{
    if (desktopNotifications != nullptr) {
        desktopNotifications->disconnect(this);
    }
    desktopNotifications = notifications;
    if (notifications == nullptr) {
        return;
    }
    connect(notifications, &Platform::DesktopNotifications::activated, this,
        &TrayNotificationService::onMessageClicked);
    connect(notifications, &Platform::DesktopNotifications::actionInvoked, this,
        [this](const QString &, const QString &actionKey) {
            if (actionKey == breakAction) {
                emit breakRequested();
            }
        });
    // A server that went away or refused: the message still reaches the user, and its sound too
    // when the server was to play it.
    connect(notifications, &Platform::DesktopNotifications::failed, this,
        &TrayNotificationService::showInstead);
    connect(notifications, &Platform::DesktopNotifications::playSoundRequested, this,
        &TrayNotificationService::playSound);
}

void TrayNotificationService::setSoundPlayer(Platform::ISoundPlayer *player)
{
    soundPlayer = player;
}

void TrayNotificationService::playSound(const QString &soundName)
{
    if (soundPlayer != nullptr && !soundName.isEmpty()) {
        soundPlayer->play(soundName);
    }
}

void TrayNotificationService::sendNotification(
    const QString &title, const QString &message, MessageKind kind)
{
    const Platform::DesktopNotifications::Message note = messageFor(title, message, kind);
    if (desktopNotifications == nullptr || !desktopNotifications->isAvailable()) {
        showInstead(note);
        return;
    }
    desktopNotifications->show(note);
}

// Without a server, or when it failed: a balloon, which stays until clicked for what the user
// waits for, and the sound the server was to play.
void TrayNotificationService::showInstead(const Platform::DesktopNotifications::Message &note)
{
    const bool critical = note.urgency == Platform::DesktopNotifications::Urgency::Critical;
    showBalloon(note.title, note.body, critical ? untilClickedMs : messageDurationMs);
    playSound(note.soundName);
}

Platform::DesktopNotifications::Message TrayNotificationService::messageFor(
    const QString &title, const QString &message, MessageKind kind) const
{
    Platform::DesktopNotifications::Message note;
    note.title = title;
    note.body = message;
    note.expireMillis = messageDurationMs;
    switch (kind) {
    case MessageKind::Progress:
        note.kind = QStringLiteral("progress");
        break;
    case MessageKind::TimeIsUp:
    case MessageKind::BreakOver:
        // The end of a run or of a break is what the user waits for: it stays until seen, with
        // the desktop's sound for a completed task unless the user chose silence. A run's end
        // offers a break.
        note.kind = kind == MessageKind::TimeIsUp ? timeIsUpKind : breakOverKind;
        note.urgency = Platform::DesktopNotifications::Urgency::Critical;
        note.expireMillis = untilClickedMs;
        if (soundPlayer != nullptr) {
            note.soundName = endSound;
        } else {
            note.suppressSound = true;
        }
        if (kind == MessageKind::TimeIsUp) {
            note.actions = QStringList { breakAction, tr("Take a break") };
        }
        break;
    case MessageKind::Reminder:
        note.kind = QStringLiteral("reminder");
        break;
    case MessageKind::Problem:
        note.kind = QStringLiteral("problem");
        note.expireMillis = 0;
        break;
    }
    return note;
}

void TrayNotificationService::showBalloon(
    const QString &title, const QString &message, int durationMs)
{
    if (systemTrayIcon == nullptr || !QSystemTrayIcon::isSystemTrayAvailable()
        || !QSystemTrayIcon::supportsMessages()) {
        if (!nowhereToShowReported) {
            nowhereToShowReported = true;
            qWarning() << "No notification server and no system tray: messages cannot be shown";
        }
        return;
    }
    systemTrayIcon->showMessage(title, message, messageIcon, durationMs);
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
    // A right click opens the menu instead.
    if (reason != QSystemTrayIcon::Unknown && reason != QSystemTrayIcon::Context) {
        raiseWindow();
    }
}

void TrayNotificationService::setRunStatus(const QString &toolTip, bool underWay)
{
    if (systemTrayIcon->toolTip() != toolTip) {
        systemTrayIcon->setToolTip(toolTip);
    }
    stopAction->setVisible(underWay);
    cancelAction->setVisible(underWay);
}

void TrayNotificationService::setTrayActions(const TrayActions &actions)
{
    trayActions = actions;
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
