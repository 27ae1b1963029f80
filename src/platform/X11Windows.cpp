#include "platform/X11Windows.h"

#include <dlfcn.h>
#include <pthread.h>

#include <mutex>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace kivo {

namespace {

// The X library, loaded once; every function stays null when it is missing.
struct TXlib {
    Display* (*OpenDisplay)(const char*) = nullptr;
    int (*CloseDisplay)(Display*) = nullptr;
    int (*QueryTree)(Display*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
    Status (*GetWMName)(Display*, Window, XTextProperty*) = nullptr;
    Status (*GetWindowAttributes)(Display*, Window, XWindowAttributes*) = nullptr;
    Bool (*TranslateCoordinates)(Display*, Window, Window, int, int, int*, int*,
                                 Window*) = nullptr;
    int (*Free)(void*) = nullptr;
    Atom (*InternAtom)(Display*, const char*, Bool) = nullptr;
    int (*GetWindowProperty)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*,
                             unsigned long*, unsigned long*, unsigned char**) = nullptr;
    int (*SetInputFocus)(Display*, Window, int, Time) = nullptr;
    Status (*SendEvent)(Display*, Window, Bool, long, XEvent*) = nullptr;
    KeyCode (*KeysymToKeycode)(Display*, KeySym) = nullptr;
    int (*Sync)(Display*, Bool) = nullptr;
    XErrorHandler (*SetErrorHandler)(XErrorHandler) = nullptr;

    TXlib() {
        void* lib = dlopen("libX11.so.6", RTLD_NOW);
        if (!lib) return;
        Load(lib, OpenDisplay, "XOpenDisplay");
        Load(lib, CloseDisplay, "XCloseDisplay");
        Load(lib, QueryTree, "XQueryTree");
        Load(lib, GetWMName, "XGetWMName");
        Load(lib, GetWindowAttributes, "XGetWindowAttributes");
        Load(lib, TranslateCoordinates, "XTranslateCoordinates");
        Load(lib, Free, "XFree");
        Load(lib, InternAtom, "XInternAtom");
        Load(lib, GetWindowProperty, "XGetWindowProperty");
        Load(lib, SetInputFocus, "XSetInputFocus");
        Load(lib, SendEvent, "XSendEvent");
        Load(lib, KeysymToKeycode, "XKeysymToKeycode");
        Load(lib, Sync, "XSync");
        Load(lib, SetErrorHandler, "XSetErrorHandler");
        if (!OpenDisplay || !CloseDisplay || !QueryTree || !GetWMName || !GetWindowAttributes ||
            !TranslateCoordinates || !Free || !InternAtom || !GetWindowProperty ||
            !SetInputFocus || !SendEvent || !KeysymToKeycode || !Sync || !SetErrorHandler)
            OpenDisplay = nullptr;
    }
    template <typename F>
    static void Load(void* lib, F& f, const char* name) {
        f = reinterpret_cast<F>(dlsym(lib, name));
    }
};

const TXlib& Xlib() {
    static const TXlib xlib;
    return xlib;
}

// The connection of one call, one at a time. A window that goes away
// between two requests is an error of the X protocol, which on this
// connection is not fatal; the errors of other connections go on to the
// handler that was there.
std::mutex gConnectionLock;
Display* gQuiet = nullptr;
XErrorHandler gPrevious = nullptr;

int IgnoreOwnErrors(Display* display, XErrorEvent* error) {
    if (display == gQuiet) return 0;
    return gPrevious ? gPrevious(display, error) : 0;
}

// A process forked while another thread is inside the X library (SDL forks
// the process that shows its box) would find its locks taken: a fork waits
// until no connection of these is open.
void HoldConnectionsAcrossFork() {
    static std::once_flag once;
    std::call_once(once, [] {
        pthread_atfork([] { gConnectionLock.lock(); }, [] { gConnectionLock.unlock(); },
                       [] { gConnectionLock.unlock(); });
    });
}

class TConnection {
public:
    TConnection() : FLock((HoldConnectionsAcrossFork(), gConnectionLock)) {
        if (!Xlib().OpenDisplay) return;
        FDisplay = Xlib().OpenDisplay(nullptr);
        if (!FDisplay) return;
        gQuiet = FDisplay;
        gPrevious = Xlib().SetErrorHandler(IgnoreOwnErrors);
    }
    ~TConnection() {
        if (!FDisplay) return;
        Xlib().Sync(FDisplay, False);
        Xlib().SetErrorHandler(gPrevious);
        gQuiet = nullptr;
        Xlib().CloseDisplay(FDisplay);
    }
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;
    Display* operator*() const { return FDisplay; }
    explicit operator bool() const { return FDisplay != nullptr; }

private:
    std::lock_guard<std::mutex> FLock;
    Display* FDisplay = nullptr;
};

bool Named(Display* display, Window window, const std::string& name) {
    XTextProperty text{};
    if (!Xlib().GetWMName(display, window, &text) || !text.value) return false;
    const bool same = std::string(reinterpret_cast<const char*>(text.value), text.nitems) == name;
    Xlib().Free(text.value);
    return same;
}

Window Find(Display* display, Window window, const std::string& name, Window except,
            int depth) {
    XWindowAttributes attributes{};
    if (window != except && Named(display, window, name) &&
        Xlib().GetWindowAttributes(display, window, &attributes) &&
        attributes.map_state == IsViewable)
        return window;
    if (depth >= 3) return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!Xlib().QueryTree(display, window, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = count; i-- > 0 && !found;)
        found = Find(display, children[i], name, except, depth + 1);
    if (children) Xlib().Free(children);
    return found;
}

} // namespace

std::optional<TX11Window> FindX11Window(const std::string& name, unsigned long except) {
    TConnection x;
    if (!x) return std::nullopt;
    const Window root = DefaultRootWindow(*x);
    const Window found = Find(*x, root, name, except, 0);
    XWindowAttributes attributes{};
    if (!found || !Xlib().GetWindowAttributes(*x, found, &attributes)) return std::nullopt;
    TX11Window window;
    window.Id = found;
    window.Width = attributes.width;
    window.Height = attributes.height;
    Window child = 0;
    Xlib().TranslateCoordinates(*x, found, root, 0, 0, &window.X, &window.Y, &child);
    return window;
}

bool X11HasWindowManager() {
    TConnection x;
    if (!x) return false;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom check = Xlib().InternAtom(*x, "_NET_SUPPORTING_WM_CHECK", False);
    const bool has = Xlib().GetWindowProperty(*x, DefaultRootWindow(*x), check, 0, 1, False,
                                              XA_WINDOW, &type, &format, &items, &after,
                                              &data) == Success &&
                     items > 0;
    if (data) Xlib().Free(data);
    return has;
}

bool FocusX11Window(unsigned long id) {
    TConnection x;
    if (!x) return false;
    XWindowAttributes attributes{};
    if (!Xlib().GetWindowAttributes(*x, id, &attributes) || attributes.map_state != IsViewable)
        return false;
    Xlib().SetInputFocus(*x, id, RevertToPointerRoot, CurrentTime);
    return true;
}

bool SendX11Key(unsigned long id, bool escape, bool toWindow) {
    TConnection x;
    if (!x) return false;
    XKeyEvent key{};
    key.display = *x;
    key.window = id;
    key.root = DefaultRootWindow(*x);
    key.same_screen = True;
    key.keycode = Xlib().KeysymToKeycode(*x, escape ? XK_Escape : XK_Return);
    key.type = KeyPress;
    const Window to = toWindow ? id : InputFocus;
    bool sent =
        Xlib().SendEvent(*x, to, True, KeyPressMask, reinterpret_cast<XEvent*>(&key));
    key.type = KeyRelease;
    sent = Xlib().SendEvent(*x, to, True, KeyReleaseMask,
                            reinterpret_cast<XEvent*>(&key)) &&
           sent;
    return sent;
}

} // namespace kivo
