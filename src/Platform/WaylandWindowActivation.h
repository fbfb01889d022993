#pragma once

#include "Platform/IWindowActivation.h"

struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_surface;
struct xdg_activation_v1;

namespace Platform {

// The Wayland way, xdg-activation-v1, spoken directly over the application's own connection:
// the Wayland plugin of Qt 5.15 does not implement it and answers QWindow::requestActivate()
// with a warning only. The compositor brings a window forward for a token the user's action
// produced (a launcher's, a notification server's) and, for a token of the program's own, at
// most marks it as wanting attention. A compositor without the protocol (weston) lets no program
// bring itself forward; then nothing is asked of it.
class WaylandWindowActivation : public IWindowActivation
{
public:
    // Finds the protocol, if the application runs on Wayland and the compositor offers it.
    WaylandWindowActivation();
    ~WaylandWindowActivation() override;

    WaylandWindowActivation(const WaylandWindowActivation &) = delete;
    WaylandWindowActivation &operator=(const WaylandWindowActivation &) = delete;

    bool isOffered() const { return activation != nullptr; }

    bool activate(QWindow *window, const QString &activationToken) override;
    void requestAttention(QWindow *window) override;

private:
    static wl_surface *surfaceOf(QWindow *window);
    wl_surface *offeredSurfaceOf(QWindow *window);
    // A token of the program's own for the surface: without the serial of an input event it
    // gives no right to take the focus. Empty when the compositor sent none.
    QString requestToken(wl_surface *surface);

    wl_display *display = nullptr;
    // Our objects' events wait in a queue of their own, read only here: Qt's dispatching of the
    // connection never calls into this object.
    wl_event_queue *queue = nullptr;
    wl_display *queuedDisplay = nullptr;
    wl_registry *registry = nullptr;
    xdg_activation_v1 *activation = nullptr;
    bool absenceReported = false;
};

} // namespace Platform
