#include "platform/SdlWindowWait.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

namespace kivo {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// The X library SDL loaded for its window, looked up without loading it.
struct TXlib {
    int (*EventsQueued)(Display*, int) = nullptr;
    int (*Flush)(Display*) = nullptr;
    unsigned long (*NextRequestNumber)(Display*) = nullptr;
    TXlib() {
        void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        if (!lib) return;
        EventsQueued = reinterpret_cast<int (*)(Display*, int)>(dlsym(lib, "XEventsQueued"));
        Flush = reinterpret_cast<int (*)(Display*)>(dlsym(lib, "XFlush"));
        NextRequestNumber =
            reinterpret_cast<unsigned long (*)(Display*)>(dlsym(lib, "XNextRequest"));
    }
};

const TXlib& Xlib() {
    static const TXlib xlib;
    return xlib;
}

} // namespace
#endif

TWindowConnection SdlWindowConnection(SDL_Window* window) {
    TWindowConnection c;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!window) return c;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
        !info.info.x11.display)
        return c;
    if (!Xlib().EventsQueued || !Xlib().Flush) return c;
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
    Xlib().Flush(display);
    return Xlib().EventsQueued(display, QueuedAlready) == 0;
#else
    (void)connection;
    return false;
#endif
}

unsigned long SdlConnectionNextRequest(const TWindowConnection& connection) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (connection.Fd < 0 || !Xlib().NextRequestNumber) return 0;
    return Xlib().NextRequestNumber(static_cast<Display*>(connection.Display));
#else
    (void)connection;
    return 0;
#endif
}

} // namespace kivo
