#include "X11WindowActivation.h"

#include <QWindow>

namespace Platform {

bool X11WindowActivation::activate(QWindow *window, const QString &activationToken)
{
    // X11 has its own startup proof (the timestamp in DESKTOP_STARTUP_ID), which Qt uses itself.
    Q_UNUSED(activationToken)
    window->raise();
    window->requestActivate();
    return true;
}

void X11WindowActivation::requestAttention(QWindow *window)
{
    // Until the window is activated, as a flashed taskbar button stays lit: a user away for a
    // minute still finds the sign when they come back.
    window->alert(0);
}

} // namespace Platform
