/*
 * Binds xdg_activation_v1 over Qt's own Wayland connection and asks the compositor to activate a
 * window's surface, with either a token passed in or one requested on the spot. The constructor
 * does one round trip on a private event queue, so the registry listener sees the globals and
 * stores the protocol object in the activation member. activate() and requestAttention() both go
 * through offeredSurfaceOf(), which returns null when the protocol is absent or the window has no
 * surface. requestToken() blocks for one more round trip on the same queue, while the token
 * listener writes into a local string.
 */
#include "WaylandWindowActivation.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtDebug>
#include <qpa/qplatformnativeinterface.h>

#include <cstring>
#include <wayland-client.h>
// Generated at build time from the protocol's description.
#include <xdg-activation-v1-client-protocol.h>

namespace Platform {

namespace {

// data points at the activation member, and only version 1 of the interface is bound.
void onGlobal(
    void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    Q_UNUSED(version)
    auto **activation = static_cast<xdg_activation_v1 **>(data);
    // The null check keeps the first bound object, so a repeated announcement does not bind a
    // second proxy over it.
    if (*activation == nullptr && std::strcmp(interface, xdg_activation_v1_interface.name) == 0) {
        *activation = static_cast<xdg_activation_v1 *>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    }
}

// Removed globals are ignored, but the listener table still needs an entry for every event.
void onGlobalRemoved(void *data, wl_registry *registry, uint32_t name)
{
    Q_UNUSED(data)
    Q_UNUSED(registry)
    Q_UNUSED(name)
}

const wl_registry_listener registryListener = { onGlobal, onGlobalRemoved };

// data is the local QString in requestToken(), filled during that function's round trip.
void onTokenDone(void *data, xdg_activation_token_v1 *token, const char *text)
{
    Q_UNUSED(token)
    *static_cast<QString *>(data) = QString::fromUtf8(text);
}

const xdg_activation_token_v1_listener tokenListener = { onTokenDone };

} // namespace

WaylandWindowActivation::WaylandWindowActivation()
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    // On X11 or any other platform, display stays null, so activation stays null and isOffered()
    // is false.
    if (native == nullptr
        || !QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return;
    }
    display = static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display"));
    if (display == nullptr) {
        return;
    }
    // Proxies made from the wrapper inherit its queue: the registry, the activation object and
    // each token request. Their events are dispatched only by the round trips here.
    queue = wl_display_create_queue(display);
    queuedDisplay = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(queuedDisplay), queue);
    registry = wl_display_get_registry(queuedDisplay);
    wl_registry_add_listener(registry, &registryListener, &activation);
    // The compositor lists its globals in answer to the registry request.
    wl_display_roundtrip_queue(display, queue);
    // Read after the round trip, when the registry has answered.
    qInfo() << "The compositor offers xdg-activation:" << isOffered();
}

// Destroys objects in the reverse order of their creation; display belongs to Qt and is left
// connected.
WaylandWindowActivation::~WaylandWindowActivation()
{
    if (activation != nullptr) {
        xdg_activation_v1_destroy(activation);
    }
    if (registry != nullptr) {
        wl_registry_destroy(registry);
    }
    if (queuedDisplay != nullptr) {
        wl_proxy_wrapper_destroy(queuedDisplay);
    }
    if (queue != nullptr) {
        wl_event_queue_destroy(queue);
    }
}

wl_surface *WaylandWindowActivation::surfaceOf(QWindow *window)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    // Without a platform window (handle() null) there is no surface to ask for.
    if (window == nullptr || native == nullptr || window->handle() == nullptr) {
        return nullptr;
    }
    return static_cast<wl_surface *>(
        native->nativeResourceForWindow(QByteArrayLiteral("surface"), window));
}

wl_surface *WaylandWindowActivation::offeredSurfaceOf(QWindow *window)
{
    if (activation == nullptr) {
        // The message appears once per object, however often activation is asked for.
        if (!absenceReported) {
            absenceReported = true;
            qInfo() << "Without xdg-activation the window cannot come forward or ask for attention"
                       " by itself";
        }
        return nullptr;
    }
    return surfaceOf(window);
}

bool WaylandWindowActivation::activate(QWindow *window, const QString &activationToken)
{
    wl_surface *surface = offeredSurfaceOf(window);
    if (surface == nullptr) {
        return false;
    }
    // A token from outside comes from the user's action and can bring the window forward;
    // otherwise the program requests its own.
    const bool handedOver = !activationToken.isEmpty();
    const QString token = handedOver ? activationToken : requestToken(surface);
    if (token.isEmpty()) {
        return false;
    }
    qInfo() << "Activating the window with" << (handedOver ? "the token handed over" : "our token");
    xdg_activation_v1_activate(activation, token.toUtf8().constData(), surface);
    // No round trip follows here, so the request is flushed now.
    wl_display_flush(display);
    // False whenever the program's own token was used, because that token at most marks the window
    // as wanting attention.
    return handedOver;
}

void WaylandWindowActivation::requestAttention(QWindow *window)
{
    // An active window needs no attention; the empty token makes activate() request one of its
    // own.
    if (window != nullptr && !window->isActive()) {
        activate(window, QString());
    }
}

QString WaylandWindowActivation::requestToken(wl_surface *surface)
{
    QString token;
    // The listener is set before the commit so that the done event reaches the local token. The
    // request is destroyed after the round trip in either case.
    xdg_activation_token_v1 *request = xdg_activation_v1_get_activation_token(activation);
    xdg_activation_token_v1_add_listener(request, &tokenListener, &token);
    xdg_activation_token_v1_set_surface(request, surface);
    xdg_activation_token_v1_commit(request);
    // Compositors answer the commit at once; the wait is one round trip.
    if (wl_display_roundtrip_queue(display, queue) < 0 || token.isEmpty()) {
        // A failed round trip (negative result) or a missing done event both leave the token
        // empty.
        qInfo() << "The compositor sent no activation token";
    }
    xdg_activation_token_v1_destroy(request);
    return token;
}

} // namespace Platform
