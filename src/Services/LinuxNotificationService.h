#pragma once

#include "Platform/X11WindowActivation.h"
#include "Services/TrayNotificationService.h"

#include <QPointer>

namespace Services {

// The notification service of the Linux desktop. The window comes forward and asks for attention
// the way the desktop offers (X11's through QWindow unless told otherwise), and the window
// manager or compositor decides.
class LinuxNotificationService : public TrayNotificationService
{
    Q_OBJECT

public:
    explicit LinuxNotificationService(Common::IClock &clock, QObject *parent = nullptr);
    ~LinuxNotificationService() override;

    void setWindow(QWindow *window) override;
    // Not owned; it must outlive the service.
    void setWindowActivation(Platform::IWindowActivation *activation);
    // The proof that the user asked (a second start's, a notification's) for the next raise.
    void setActivationToken(const QString &token);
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
    Platform::X11WindowActivation x11Activation;
    Platform::IWindowActivation *windowActivation = &x11Activation;
    QString activationToken;
};

} // namespace Services
