#pragma once

#include <QtPlugin>

#include <functional>

class QString;
class QWindow;

namespace Platform {
class ISoundPlayer;
}

namespace Services {

// The timer's channel to the desktop shell: balloon messages, the tray progress icon and the
// main window's attention and raising.
class INotificationService
{
public:
    // What a message is about: the desktop shows each kind its own way, and a later message
    // replaces the earlier one of its kind.
    enum class MessageKind
    {
        Progress,
        TimeIsUp,
        Reminder,
        Problem,
        BreakOver
    };

    // What the tray icon's menu does besides bringing the window forward.
    struct TrayActions
    {
        std::function<void()> stop;
        std::function<void()> cancel;
        std::function<void()> quit;
    };

    virtual ~INotificationService() = default;

    virtual void sendNotification(const QString &title, const QString &message, MessageKind kind)
        = 0;
    virtual void flashWindow() = 0;
    virtual void setWindow(QWindow *window) = 0;
    virtual void raiseWindow() = 0;
    virtual void setProgress(double progress) = 0;
    virtual void startInterval(bool enabled) = 0;
    virtual void endInterval() = 0;
    virtual void reset() = 0;
    // The tray icon's tooltip, and whether its menu offers to stop or cancel a run.
    virtual void setRunStatus(const QString &toolTip, bool underWay) = 0;
    virtual void setTrayActions(const TrayActions &actions) = 0;
    // Plays the end of a run (not owned); null keeps the end silent. A notification server that
    // plays sounds itself is only given the sound's name instead.
    virtual void setSoundPlayer(Platform::ISoundPlayer *player) = 0;
};

} // namespace Services

Q_DECLARE_INTERFACE(Services::INotificationService, "INotificationService")
