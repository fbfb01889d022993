#pragma once

#include <QtPlugin>

class QString;
class QWindow;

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
};

} // namespace Services

Q_DECLARE_INTERFACE(Services::INotificationService, "INotificationService")
