/*
 * Extends the tray service with raising and flashing the main window on Linux. setWindow() starts
 * watching the window's states, so that a later raise can restore a minimised window to what it
 * was before, maximised included. Raising and attention go through the configured window
 * activation, which defaults to the built-in X11 one. After an activation request succeeds, a
 * single-shot timer checks a second later whether the window really became active and only logs
 * when it did not. A token given through setActivationToken() is used up by the next raise.
 */
#include "LinuxNotificationService.h"

#include "Common/IClock.h"
#include "Common/ITimer.h"

#include <QWindow>
#include <QtDebug>

#include <utility>

namespace Services {

namespace {
// About as long as ten flashes 400 ms apart.
constexpr int activationCheckDelayMs = 1000;
} // namespace

LinuxNotificationService::LinuxNotificationService(Common::IClock &clock, QObject *parent)
    : TrayNotificationService(clock, parent)
    , activationCheckTimer(clock.createTimer(this))
{
    activationCheckTimer->setSingleShot(true);
    activationCheckTimer->setInterval(activationCheckDelayMs);
    connect(activationCheckTimer, &Common::ITimer::timeout, this,
        &LinuxNotificationService::checkActivation);
}

LinuxNotificationService::~LinuxNotificationService() = default;

void LinuxNotificationService::setWindow(QWindow *window)
{
    // Drops the previous window's watcher first, so a replaced window no longer updates the
    // states.
    disconnect(stateConnection);
    TrayNotificationService::setWindow(window);
    // Cleared first, so a null window leaves no states from the window before.
    restoredStates = Qt::WindowNoState;
    if (window == nullptr) {
        return;
    }
    // Minimised is stripped so a restore never re-minimises: Maximized|Minimized becomes
    // Maximized.
    restoredStates = window->windowStates() & ~Qt::WindowMinimized;
    stateConnection = connect(window, &QWindow::windowStateChanged, this,
        &LinuxNotificationService::rememberWindowStates);
}

void LinuxNotificationService::rememberWindowStates()
{
    // The signal carries only the most visible state; the flags keep "maximised" as well.
    const QWindow *current = window();
    // Changes into the minimised state are skipped, leaving the last non-minimised flags to
    // restore.
    if (current != nullptr && !(current->windowStates() & Qt::WindowMinimized)) {
        restoredStates = current->windowStates();
    }
}

void LinuxNotificationService::flashWindow()
{
    QWindow *target = window();
    if (target == nullptr) {
        qWarning() << "No window to flash";
        return;
    }
    windowActivation->requestAttention(target);
}

void LinuxNotificationService::setWindowActivation(Platform::IWindowActivation *activation)
{
    // Passing null returns to the built-in X11 activation rather than leaving no activation.
    windowActivation = activation != nullptr ? activation : &x11Activation;
}

void LinuxNotificationService::setActivationToken(const QString &token)
{
    activationToken = token;
}

void LinuxNotificationService::raiseWindow()
{
    // Held as a QPointer so that it becomes null if the window is destroyed.
    QPointer<QWindow> target = window();
    if (target == nullptr) {
        qWarning() << "No window to raise";
        return;
    }

    const Qt::WindowStates states = target->windowStates();
    if (states & Qt::WindowMinimized) {
        qDebug() << "Window was minimized";
        // Without this the window would come back in the default state even if it was maximised.
        target->setWindowStates(restoredStates);
    } else if (states & Qt::WindowMaximized) {
        qDebug() << "Window was maximized";
    } else {
        qDebug() << "Window was in default state";
    }
    // A window closed to the tray is hidden, not minimised; the tray brings it back too.
    if (!target->isVisible()) {
        target->setVisible(true);
    }
    // A token proves one request only.
    const QString token = std::exchange(activationToken, QString());
    // Only a request the activation accepted is checked for its outcome later.
    if (windowActivation->activate(target, token)) {
        // A QPointer again, so a window destroyed before the check is seen as null.
        activationTarget = target;
        activationCheckTimer->start();
    }
}

void LinuxNotificationService::checkActivation()
{
    // A destroyed target is not reported; only a live window that stayed inactive is.
    if (activationTarget != nullptr && !activationTarget->isActive()) {
        qWarning() << "Failed to set foreground window";
    }
}

} // namespace Services
