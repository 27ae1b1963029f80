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

// Whether SDL's joystick subsystem is running (each event pump then also
// looks for new devices).
bool SdlJoystickSubsystemRunning();

// Queues a key event on SDL's own queue as the keyboard would (for tests of
// the real event path): a scancode (a USB usage number), down or up, and the
// NumLock and Alt states.
void SdlPushKey(int scancode, bool down, bool numLock, bool alt, bool repeat = false);
// Queues a window event: focus gained or lost, or a close request.
void SdlPushFocus(bool gained);
void SdlPushQuit();

} // namespace kivo
