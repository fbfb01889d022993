#pragma once

#include <QByteArray>

namespace Platform {

// Which of Qt's platforms the program starts on. Left to itself Qt 5 takes X11 unless the session
// type says Wayland, and aborts where there is no X server: on a Wayland desktop that runs no
// Xwayland and sets no XDG_SESSION_TYPE, and with no display at all.
class DisplayPlatform
{
public:
    enum class Choice
    {
        // QT_QPA_PLATFORM names one, or there is an X server: Qt's own choice stands.
        QtDefault,
        Wayland,
        NoDisplay,
    };

    // Takes the variables' values as they are; an empty value counts as unset.
    static Choice choose(
        const QByteArray &qpaPlatform, const QByteArray &display, const QByteArray &waylandDisplay);

    // Chooses from this process's environment and, for Wayland, tells Qt so; must run before the
    // application object exists. False when there is no display to start on.
    static bool prepare();

    // The one line a start without any display prints, newline included.
    static const char noDisplayMessage[];
};

} // namespace Platform
