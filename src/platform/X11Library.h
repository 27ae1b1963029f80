// The X library, loaded at run time on first use: the player links no X
// library of its own. SDL's X video loads the same library for its window,
// so on X this finds it already there. For the platform's sources only: it
// brings in the X headers and their macros.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kivo {

struct TX11Library {
    // Every function below is there; otherwise none is to be called.
    bool Loaded = false;

    // The window system wait (SdlWindowWait.cpp), on SDL's own connection.
    int (*EventsQueued)(Display*, int) = nullptr;
    int (*Flush)(Display*) = nullptr;
    unsigned long (*NextRequestNumber)(Display*) = nullptr;

    // The windows' lookups (X11Windows.cpp), on connections of their own.
    Display* (*OpenDisplay)(const char*) = nullptr;
    int (*CloseDisplay)(Display*) = nullptr;
    Status (*QueryTree)(Display*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
    Status (*GetWMName)(Display*, Window, XTextProperty*) = nullptr;
    Status (*GetTransientForHint)(Display*, Window, Window*) = nullptr;
    Status (*GetWindowAttributes)(Display*, Window, XWindowAttributes*) = nullptr;
    Bool (*TranslateCoordinates)(Display*, Window, Window, int, int, int*, int*, Window*) = nullptr;
    int (*Free)(void*) = nullptr;
    Atom (*InternAtom)(Display*, const char*, Bool) = nullptr;
    int (*GetWindowProperty)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*,
                             unsigned long*, unsigned long*, unsigned char**) = nullptr;
    int (*GetInputFocus)(Display*, Window*, int*) = nullptr;
    int (*SetInputFocus)(Display*, Window, int, Time) = nullptr;
    Status (*SendEvent)(Display*, Window, Bool, long, XEvent*) = nullptr;
    KeyCode (*KeysymToKeycode)(Display*, KeySym) = nullptr;
    int (*Sync)(Display*, Bool) = nullptr;
    XErrorHandler (*SetErrorHandler)(XErrorHandler) = nullptr;
    XFontSet (*CreateFontSet)(Display*, const char*, char***, int*, char**) = nullptr;
    void (*FreeFontSet)(Display*, XFontSet) = nullptr;
    void (*FreeStringList)(char**) = nullptr;
    char* (*LocaleOfFontSet)(XFontSet) = nullptr;
};

// Loaded once, on the first call from any thread.
const TX11Library& X11Library();

} // namespace kivo
