#pragma once

#include "Platform/DesktopNotifications.h"
#include "Services/INotificationService.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QVector>

#include <memory>

class QAction;
class QMenu;
class QWindow;

namespace Common {
class IClock;
class ITimer;
} // namespace Common

namespace Platform {
class ISoundPlayer;
}

namespace Services {

// The desktop-neutral half of the notification service: the tray icon that mirrors the running
// interval as a filling disc, and the messages: through the desktop's notification server where
// there is one, as tray balloons where there is none. How a window is brought forward or asks
// for attention differs per desktop, so subclasses supply flashWindow() and raiseWindow().
// The tray icon's tooltip tells the time left and the task; its menu shows the window, stops or
// cancels a run and quits. The end of a run is heard once: from the notification server where
// it plays sounds, else from the sound player.
class TrayNotificationService : public QObject, public INotificationService
{
    Q_OBJECT
    Q_INTERFACES(Services::INotificationService)

public:
    // The clock hands out the timer that brings the idle icon back.
    explicit TrayNotificationService(Common::IClock &clock, QObject *parent = nullptr);
    ~TrayNotificationService() override;

    // The icons run from a full disc (index 0) to an empty one (the last index).
    void setTrayIcons(QVector<QIcon> icons);
    void showTrayIcon();
    // Where messages go while a notification server is there; clicks on them raise the window.
    void setDesktopNotifications(Platform::DesktopNotifications *notifications);

    void sendNotification(const QString &title, const QString &message, MessageKind kind) override;
    void setWindow(QWindow *window) override;
    void setProgress(double progress) override;
    void startInterval(bool enabled) override;
    void endInterval() override;
    void reset() override;
    void setRunStatus(const QString &toolTip, bool underWay) override;
    void setTrayActions(const TrayActions &actions) override;
    void setSoundPlayer(Platform::ISoundPlayer *player) override;

    // The action "Take a break" on a "Time is up!" message. Tray balloons carry no actions.
    static const QString breakAction;

signals:
    // The user asked for a break from the "Time is up!" message.
    void breakRequested();

public slots:
    void onMessageClicked();
    void onTrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void onIntervalEnded();

protected:
    // How long the last progress icon of a finished interval stays before the idle one returns.
    static constexpr int idleRestoreDelayMs = 15000;

    QWindow *window() const;
    QSystemTrayIcon *trayIcon() const { return systemTrayIcon; }
    int lastIconIndex() const { return lastTrayIconIndex; }

    void doSetTrayIconProgress(double progress);

    // Called each time the tray icon is really replaced, never for an unchanged index.
    virtual void trayIconIndexApplied(int /*index*/) { }

private:
    Platform::DesktopNotifications::Message messageFor(
        const QString &title, const QString &message, MessageKind kind) const;
    void showInstead(const Platform::DesktopNotifications::Message &note);
    void showBalloon(const QString &title, const QString &message, int durationMs);
    void buildMenu();
    void playSound(const QString &soundName);

    QSystemTrayIcon *systemTrayIcon = nullptr;
    // A widget, so it cannot be a child of the service; the tray icon only borrows it.
    std::unique_ptr<QMenu> trayMenu;
    QAction *stopAction = nullptr;
    QAction *cancelAction = nullptr;
    TrayActions trayActions;
    Platform::ISoundPlayer *soundPlayer = nullptr;
    Common::ITimer *idleRestoreTimer = nullptr;
    QPointer<QWindow> targetWindow;
    QPointer<Platform::DesktopNotifications> desktopNotifications;
    QVector<QIcon> trayIcons;
    // Read when the service is made, so initTamaruneResources() has to come first.
    QIcon messageIcon { QStringLiteral(":/assets/icon.png") };
    int lastTrayIconIndex = -1;
    bool intervalEnabled = false;
    // Said once: a desktop with neither a notification server nor a tray shows no message.
    bool nowhereToShowReported = false;
};

} // namespace Services
