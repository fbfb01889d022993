#include "DisplayPlatform.h"

#include <QtGlobal>

namespace Platform {

const char DisplayPlatform::noDisplayMessage[]
    = "tamarune: no display: neither DISPLAY nor WAYLAND_DISPLAY is set\n";

DisplayPlatform::Choice DisplayPlatform::choose(
    const QByteArray &qpaPlatform, const QByteArray &display, const QByteArray &waylandDisplay)
{
    // An explicit platform may need no display at all (offscreen, vnc) or another one.
    if (!qpaPlatform.isEmpty() || !display.isEmpty()) {
        return Choice::QtDefault;
    }
    return waylandDisplay.isEmpty() ? Choice::NoDisplay : Choice::Wayland;
}

bool DisplayPlatform::prepare()
{
    switch (choose(qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"))) {
    case Choice::QtDefault:
        return true;
    case Choice::Wayland:
        // Through the environment rather than the command line, so that the programs this one
        // starts (the updater) open on the same display.
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("wayland"));
        return true;
    case Choice::NoDisplay:
        break;
    }
    return false;
}

} // namespace Platform
