/*
 * Looks behind an SDL window for its X11 connection, so that a caller can wait on the descriptor
 * itself. SdlWindowConnection comes first; its result is handed to the other calls, which take Fd
 * below 0 as "not on X". Builds without SDL's X11 driver give the same empty answers.
 */
#include "platform/SdlWindowWait.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/X11Library.h"

namespace kivo {

TWindowConnection SdlWindowConnection(SDL_Window* window) {
    TWindowConnection c;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!window) return c;
    SDL_SysWMinfo info;
    // SDL reads this version to know which layout of the struct the caller has, so it must be set
    // before the call.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
        !info.info.x11.display)
        return c;
    // Fd stays -1 without the library, so the functions below need test only Fd before they call
    // through it.
    if (!X11Library().Loaded) return c;
    c.Fd = ConnectionNumber(info.info.x11.display);
    c.Display = info.info.x11.display;
#else
    (void)window;
#endif
    return c;
}

unsigned long SdlX11WindowId(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!window) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
#else
    (void)window;
    return 0;
#endif
}

namespace {
int64_t gReadyChecks = 0;
} // namespace

int64_t SdlConnectionReadyChecks() {
    return gReadyChecks;
}

bool SdlConnectionReadyToWait(const TWindowConnection& connection) {
    ++gReadyChecks;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (connection.Fd < 0) return false;
    auto* display = static_cast<Display*>(connection.Display);
    X11Library().Flush(display);
    // QueuedAlready only counts what is in the queue; it reads nothing from the connection.
    return X11Library().EventsQueued(display, QueuedAlready) == 0;
#else
    (void)connection;
    return false;
#endif
}

unsigned long SdlConnectionNextRequest(const TWindowConnection& connection) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (connection.Fd < 0) return 0;
    return X11Library().NextRequestNumber(static_cast<Display*>(connection.Display));
#else
    (void)connection;
    return 0;
#endif
}

} // namespace kivo
