// Looks at the windows of the X display that DISPLAY names through a
// connection of its own: where a box of SDL's stands, giving it the
// keyboard when no window manager does, and (for tests) pressing its keys.
// Every call answers "none" or false when there is no X display.
#pragma once

#include <optional>
#include <string>

namespace kivo {

struct TX11Window {
    unsigned long Id = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
};

// The first window shown on the screen whose name is name, other than the
// window except.
std::optional<TX11Window> FindX11Window(const std::string& name, unsigned long except = 0);
// Whether a window manager runs on the display.
bool X11HasWindowManager();
// Gives the window the keyboard focus; false when it is no longer shown.
bool FocusX11Window(unsigned long id);
// Sends a press and a release of Return (or Escape) for the window to the
// window that has the keyboard focus, as the keyboard would; toWindow: to
// the window itself, wherever the focus is.
bool SendX11Key(unsigned long id, bool escape = false, bool toWindow = false);

} // namespace kivo
