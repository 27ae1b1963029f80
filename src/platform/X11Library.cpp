/*
 * Fills a table of Xlib function pointers by name through dlopen and dlsym, and hands out one
 * shared copy. A missing library or symbol shows only in Loaded, which then stays false.
 */
#include "platform/X11Library.h"

#include <dlfcn.h>

namespace kivo {

namespace {

// The pointer type comes from the field passed in. The cast checks nothing, so the field's
// declaration must match the real function.
template <typename F> bool Load(void* lib, F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(lib, name));
    return f != nullptr;
}

TX11Library LoadX11Library() {
    TX11Library x;
    // Left loaded for the rest of the run, as SDL leaves its own.
    void* lib = dlopen("libX11.so.6", RTLD_NOW);
    if (!lib) return x;
    bool all = true;
    // The &= does not short-circuit: after a missing symbol the later ones are still looked up,
    // and all stays false.
    all &= Load(lib, x.EventsQueued, "XEventsQueued");
    all &= Load(lib, x.Flush, "XFlush");
    all &= Load(lib, x.NextRequestNumber, "XNextRequest");
    all &= Load(lib, x.OpenDisplay, "XOpenDisplay");
    all &= Load(lib, x.CloseDisplay, "XCloseDisplay");
    all &= Load(lib, x.QueryTree, "XQueryTree");
    all &= Load(lib, x.GetWMName, "XGetWMName");
    all &= Load(lib, x.GetTransientForHint, "XGetTransientForHint");
    all &= Load(lib, x.GetWindowAttributes, "XGetWindowAttributes");
    all &= Load(lib, x.TranslateCoordinates, "XTranslateCoordinates");
    all &= Load(lib, x.Free, "XFree");
    all &= Load(lib, x.InternAtom, "XInternAtom");
    all &= Load(lib, x.GetWindowProperty, "XGetWindowProperty");
    all &= Load(lib, x.GetInputFocus, "XGetInputFocus");
    all &= Load(lib, x.SetInputFocus, "XSetInputFocus");
    all &= Load(lib, x.SendEvent, "XSendEvent");
    all &= Load(lib, x.KeysymToKeycode, "XKeysymToKeycode");
    all &= Load(lib, x.Sync, "XSync");
    all &= Load(lib, x.SetErrorHandler, "XSetErrorHandler");
    all &= Load(lib, x.CreateFontSet, "XCreateFontSet");
    all &= Load(lib, x.FreeFontSet, "XFreeFontSet");
    all &= Load(lib, x.FreeStringList, "XFreeStringList");
    all &= Load(lib, x.LocaleOfFontSet, "XLocaleOfFontSet");
    x.Loaded = all;
    return x;
}

} // namespace

const TX11Library& X11Library() {
    // A failed load is kept too: later calls get the same table without another try.
    static const TX11Library x = LoadX11Library();
    return x;
}

} // namespace kivo
