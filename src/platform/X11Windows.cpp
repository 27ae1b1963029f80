#include "platform/X11Windows.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include "platform/X11Library.h"

namespace kivo {

namespace {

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
        if (!X11Library().Loaded) return;
        FDisplay = X11Library().OpenDisplay(nullptr);
        if (!FDisplay) return;
        gQuiet = FDisplay;
        gPrevious = X11Library().SetErrorHandler(IgnoreOwnErrors);
    }
    ~TConnection() {
        if (!FDisplay) return;
        X11Library().Sync(FDisplay, False);
        // A handler set meanwhile by another stays.
        const XErrorHandler current = X11Library().SetErrorHandler(gPrevious);
        if (current != IgnoreOwnErrors) X11Library().SetErrorHandler(current);
        gQuiet = nullptr;
        X11Library().CloseDisplay(FDisplay);
    }
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;
    Display* operator*() const { return FDisplay; }
    explicit operator bool() const { return FDisplay != nullptr; }

private:
    std::lock_guard<std::mutex> FLock;
    Display* FDisplay = nullptr;
};

bool Shown(Display* display, Window window) {
    XWindowAttributes attributes{};
    return X11Library().GetWindowAttributes(display, window, &attributes) &&
           attributes.map_state == IsViewable;
}

bool Named(Display* display, Window window, const std::string& name) {
    XTextProperty text{};
    if (!X11Library().GetWMName(display, window, &text) || !text.value) return false;
    const bool same = std::string(reinterpret_cast<const char*>(text.value), text.nitems) == name;
    X11Library().Free(text.value);
    return same;
}

// The window that window names in WM_TRANSIENT_FOR; 0 for none. SDL names
// the root window for a window of its own when no window manager runs:
// that belongs to no window either.
Window OwnerOf(Display* display, Window window) {
    Window owner = 0;
    if (!X11Library().GetTransientForHint(display, window, &owner)) return 0;
    return owner == DefaultRootWindow(display) ? 0 : owner;
}

// The windows of the tree under window, to the depth where a window
// manager's frames hold the windows of the programs, the topmost first.
template <typename Visit>
bool Walk(Display* display, Window window, int depth, const Visit& visit) {
    if (visit(window)) return true;
    if (depth >= 3) return false;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!X11Library().QueryTree(display, window, &root, &parent, &children, &count)) return false;
    bool stop = false;
    for (unsigned int i = count; i-- > 0 && !stop;)
        stop = Walk(display, children[i], depth + 1, visit);
    if (children) X11Library().Free(children);
    return stop;
}

// The first shown window that match accepts, with its place on the screen.
template <typename Match> std::optional<TX11Window> Find(const Match& match) {
    TConnection x;
    if (!x) return std::nullopt;
    const Window root = DefaultRootWindow(*x);
    Window found = 0;
    Walk(*x, root, 0, [&](Window w) {
        if (w == root || !match(*x, w) || !Shown(*x, w)) return false;
        found = w;
        return true;
    });
    XWindowAttributes attributes{};
    if (!found || !X11Library().GetWindowAttributes(*x, found, &attributes)) return std::nullopt;
    TX11Window window;
    window.Id = found;
    window.Width = attributes.width;
    window.Height = attributes.height;
    Window child = 0;
    X11Library().TranslateCoordinates(*x, found, root, 0, 0, &window.X, &window.Y, &child);
    return window;
}

KeySym KeySymOf(TX11Key key) {
    switch (key) {
    case TX11Key::Escape:
        return XK_Escape;
    case TX11Key::Up:
        return XK_Up;
    case TX11Key::Down:
        return XK_Down;
    case TX11Key::Return:
        break;
    }
    return XK_Return;
}

} // namespace

std::vector<unsigned long> ShownX11Windows() {
    std::vector<unsigned long> shown;
    TConnection x;
    if (!x) return shown;
    Walk(*x, DefaultRootWindow(*x), 0, [&](Window w) {
        if (Shown(*x, w)) shown.push_back(w);
        return false;
    });
    return shown;
}

std::optional<TX11Window> FindX11WindowOf(unsigned long owner) {
    if (!owner) return std::nullopt;
    return Find([owner](Display* display, Window w) { return OwnerOf(display, w) == owner; });
}

std::optional<TX11Window> FindX11Window(const std::string& name,
                                        const std::vector<unsigned long>& skip) {
    return Find([&](Display* display, Window w) {
        for (unsigned long s : skip)
            if (s == w) return false;
        return Named(display, w, name) && !OwnerOf(display, w);
    });
}

bool X11HasWindowManager() {
    TConnection x;
    if (!x) return false;
    // The window a window manager names on the root window, and which names
    // itself: the property of one that has gone may still stand on the root.
    const Atom check = X11Library().InternAtom(*x, "_NET_SUPPORTING_WM_CHECK", False);
    const auto named = [&](Window on) -> Window {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        Window w = 0;
        if (X11Library().GetWindowProperty(*x, on, check, 0, 1, False, XA_WINDOW, &type, &format,
                                           &items, &after, &data) == Success &&
            data && items > 0 && format == 32)
            w = *reinterpret_cast<Window*>(data);
        if (data) X11Library().Free(data);
        return w;
    };
    const Window wm = named(DefaultRootWindow(*x));
    return wm != 0 && named(wm) == wm;
}

unsigned long X11InputFocus() {
    TConnection x;
    if (!x) return 0;
    Window focus = 0;
    int revert = 0;
    X11Library().GetInputFocus(*x, &focus, &revert);
    return focus == PointerRoot ? X11PointerRoot : focus;
}

bool FocusX11Window(unsigned long id) {
    TConnection x;
    if (!x || !Shown(*x, id)) return false;
    X11Library().SetInputFocus(*x, id, RevertToPointerRoot, CurrentTime);
    return true;
}

bool ReturnX11Focus(unsigned long from, unsigned long before, unsigned long fallback) {
    TConnection x;
    if (!x) return false;
    Window focus = 0;
    int revert = 0;
    X11Library().GetInputFocus(*x, &focus, &revert);
    if (focus != from && focus != None && focus != PointerRoot) return false;
    Window to = PointerRoot;
    if (before != from && before > X11PointerRoot && Shown(*x, before))
        to = before;
    else if (fallback && Shown(*x, fallback))
        to = fallback;
    X11Library().SetInputFocus(*x, to, RevertToPointerRoot, CurrentTime);
    return true;
}

bool SendX11Key(unsigned long id, TX11Key key, TX11Stroke stroke) {
    TConnection x;
    if (!x) return false;
    // Each event a time of its own, a few milliseconds past the one before:
    // a release and a press of one key at about one time read as the key's
    // auto-repeat.
    static std::atomic<Time> last{0};
    const auto now = static_cast<Time>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now().time_since_epoch())
                                           .count());
    XKeyEvent event{};
    event.display = *x;
    event.window = id;
    event.root = DefaultRootWindow(*x);
    event.same_screen = True;
    event.keycode = X11Library().KeysymToKeycode(*x, KeySymOf(key));
    bool sent = true;
    const auto send = [&](int type, long mask) {
        Time t = last.load();
        Time next = 0;
        do
            next = std::max(now, t + 5);
        while (!last.compare_exchange_weak(t, next));
        event.type = type;
        event.time = next;
        sent =
            X11Library().SendEvent(*x, id, True, mask, reinterpret_cast<XEvent*>(&event)) && sent;
    };
    if (stroke != TX11Stroke::Release) send(KeyPress, KeyPressMask);
    if (stroke != TX11Stroke::Press) send(KeyRelease, KeyReleaseMask);
    return sent;
}

std::optional<TX11FontSet> X11BoxFontSet() {
    TConnection x;
    if (!x) return std::nullopt;
    char** missing = nullptr;
    int count = 0;
    char* drawnForMissing = nullptr;
    // SDL's pattern for the box's font set.
    const XFontSet set = X11Library().CreateFontSet(*x, "-*-*-medium-r-normal--*-120-*-*-*-*-*-*",
                                                    &missing, &count, &drawnForMissing);
    TX11FontSet fonts;
    for (int i = 0; i < count; ++i)
        fonts.Missing.push_back(missing[i]);
    if (missing) X11Library().FreeStringList(missing);
    if (!set) return std::nullopt;
    if (const char* locale = X11Library().LocaleOfFontSet(set)) fonts.Locale = locale;
    X11Library().FreeFontSet(*x, set);
    return fonts;
}

} // namespace kivo
