// Looks at the windows of the X display that DISPLAY names through a
// connection of its own: where a box of SDL's stands, giving it the
// keyboard when no window manager does and giving the keyboard back when it
// has gone, and (for tests) pressing keys in a window and the fonts of a
// box. Every call answers "none" or false when there is no X display.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kivo {

struct TX11Window {
    unsigned long Id = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
};

// What X11InputFocus answers when the keyboard goes to the window under the
// pointer; 0 stands for no focus.
inline constexpr unsigned long X11PointerRoot = 1;

// The windows shown on the screen now.
std::vector<unsigned long> ShownX11Windows();
// The first window shown on the screen that belongs to the window owner
// (names it in WM_TRANSIENT_FOR), as the box of an SDL window does.
std::optional<TX11Window> FindX11WindowOf(unsigned long owner);
// The first window shown on the screen whose name is name and that belongs
// to no window, other than those in skip.
std::optional<TX11Window> FindX11Window(const std::string& name,
                                        const std::vector<unsigned long>& skip = {});
// Whether a window manager runs on the display.
bool X11HasWindowManager();
// The window that has the keyboard focus, X11PointerRoot or 0.
unsigned long X11InputFocus();
// Gives the window the keyboard focus; false when it is no longer shown.
bool FocusX11Window(unsigned long id);
// Once the window from that was given the focus has gone or is going: the
// focus goes back to the window before, which had it until then, or, when
// that is no window shown, to the window fallback, or else to the pointer.
// Only while the focus is where from left it (on from, on nothing or on the
// pointer); a window that took it since keeps it. True when it was given.
bool ReturnX11Focus(unsigned long from, unsigned long before, unsigned long fallback);

enum class TX11Key { Return, Escape, Up, Down };
enum class TX11Stroke { PressAndRelease, Press, Release };
// Sends the key's press, release or both to the window as the keyboard
// would send them to the window with the focus.
bool SendX11Key(unsigned long id, TX11Key key = TX11Key::Return,
                TX11Stroke stroke = TX11Stroke::PressAndRelease);

// The font set that SDL's box draws its text with, as SDL asks for it (any
// font of 12 points), in the process's locale: the locale's name and the
// charsets the locale draws in that no font of the display gives it. None
// when there is no X display or no font at all.
struct TX11FontSet {
    std::string Locale;
    std::vector<std::string> Missing;
};
std::optional<TX11FontSet> X11BoxFontSet();

} // namespace kivo
