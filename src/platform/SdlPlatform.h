// The SDL2 implementations of the platform services (Services.h). This and
// its .cpp are the only place the player talks to SDL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kivo {

// Whether SDL can show a window here (a display server and a video driver
// that draws somewhere a person can see).
bool SdlHasVisibleDisplay();

// What the display's start was given and found, when it opened no window.
struct TDisplayStart {
    // SDL_VIDEODRIVER, DISPLAY and WAYLAND_DISPLAY as they are set (empty
    // when not).
    std::string VideoDriver, XDisplay, WaylandDisplay;
    // SDL's reason why its x11 driver did not start on XDisplay; why the
    // Wayland display cannot be reached (Wayland was then left out).
    std::string X11Reason, WaylandReason;
    // The driver that shows nothing SDL fell back to; empty when SDL's video
    // did not start at all, with SDL's error then.
    std::string Fallback, SdlReason;
};

// Why the display does not open. When SDL fell back to a driver that shows
// nothing: with DISPLAY naming an X display, SDL's own reason why its x11
// driver did not start there; else the Wayland display that did not take
// the window, and why when that is known; else that no display is named at
// all; SDL_VIDEODRIVER is named only when it is set. When SDL's video did
// not start at all: what SDL_VIDEODRIVER asks for, the displays those
// drivers need as they are set, and why they did not start.
std::string NoDisplayMessage(const TDisplayStart& start);

// What the SDL window showed at a present: the whole output, 0xRRGGBB pixels.
struct TSdlCapture {
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;
    uint32_t At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};
// While on, every present of the SDL display also reads back what it drew
// (for tests of the real presentation path).
void SdlCapturePresents(bool on);
TSdlCapture SdlLastCapture();

// Main thread: how often the SDL event source has asked the window system
// for events so far (each poll batch that asked, each wait).
int64_t SdlWindowSystemLooks();
// Main thread: how many rows the presents of the SDL display have compared
// with what the window showed so far.
int64_t SdlPresentRowsCompared();

// Whether SDL's joystick subsystem is running (SDL then keeps watching for
// new devices).
bool SdlJoystickSubsystemRunning();

// A virtual joystick for tests of the real joystick path: two axes, eight
// buttons and a hat, the first joystick when no other is connected. Attach
// returns false when SDL cannot make one; Detach unplugs it.
bool SdlAttachVirtualJoystick();
void SdlDetachVirtualJoystick();
// Moves an axis (-32768..32767) or holds or lifts a button (0 is button 1):
// SDL sees it when the joystick is next updated.
void SdlSetVirtualJoystickAxis(int axis, int value);
void SdlSetVirtualJoystickButton(int button, bool down);
// A press and its release that both come before the joystick is next read,
// as a real device's queued reports do: SDL takes in the press at once.
void SdlTapVirtualJoystickButton(int button);
// The axis as SDL last took it in from the virtual joystick (no update).
int SdlVirtualJoystickAxisAsSdlHasIt(int axis);
// After a pump: whether any joystick event is on SDL's queue.
bool SdlJoystickEventsQueued();

// Queues a key event on SDL's own queue as the keyboard would (for tests of
// the real event path): a scancode (a USB usage number), down or up, and the
// NumLock and Alt states.
void SdlPushKey(int scancode, bool down, bool numLock, bool alt, bool repeat = false);
// Queues a window event: focus gained or lost, or a close request.
void SdlPushFocus(bool gained);
void SdlPushQuit();

} // namespace kivo
