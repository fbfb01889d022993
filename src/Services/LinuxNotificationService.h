#pragma once

#include "Services/TrayNotificationService.h"

#include <QPointer>

namespace Services {

// The notification service of the Linux desktop. Everything goes through QWindow, so the window
// manager decides how the window comes forward and how its taskbar entry asks for attention.
class LinuxNotificationService : public TrayNotificationService
{
    Q_OBJECT

public:
    explicit LinuxNotificationService(Common::IClock &clock, QObject *parent = nullptr);
    ~LinuxNotificationService() override;

    void setWindow(QWindow *window) override;
    void flashWindow() override;
    void raiseWindow() override;

private:
    void rememberWindowStates();
    void checkActivation();

    // What a minimised window returns to. Minimising through Qt replaces every state flag, so a
    // minimised window no longer tells whether it was maximised; the changes before do.
    Qt::WindowStates restoredStates = Qt::WindowNoState;
    QMetaObject::Connection stateConnection;
    // X11 activation is a request the window manager answers later, if at all.
    Common::ITimer *activationCheckTimer = nullptr;
    QPointer<QWindow> activationTarget;
};

} // namespace Services
