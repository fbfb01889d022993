#pragma once

#include <QString>

class QWindow;

namespace Platform {

// How the desktop lets a program bring its window forward and ask for the user's attention.
// X11 window managers take both from the window itself; a Wayland compositor only from a token
// that proves the user asked (a launcher's, a notification's) and treats any other as a request
// for attention.
class IWindowActivation
{
public:
    virtual ~IWindowActivation() = default;

    // Asks for the window to come forward. The token, when the request came with one (a second
    // start, a click on a notification), is the desktop's proof that the user asked. True when
    // the window is expected to become active, false when the desktop was at most asked to
    // draw attention to it.
    virtual bool activate(QWindow *window, const QString &activationToken) = 0;
    // Marks the window as wanting attention until it is activated.
    virtual void requestAttention(QWindow *window) = 0;
};

} // namespace Platform
