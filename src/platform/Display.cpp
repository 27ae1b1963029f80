/*
 * Stands in for a real window by storing what callers present and request in public fields that
 * can be read back afterwards.
 */
#include "platform/Display.h"

#include <cstring>
#include <utility>

namespace kivo {

void TRecordingPresenter::Present(const uint16_t* pixels, int width, int height, int pitchBytes,
                                  const TRect& dest) {
    ++PresentCount;
    LastWidth = width;
    LastHeight = height;
    LastDest = dest;
    LastPixels.resize(static_cast<size_t>(width) * height);
    const auto* row = reinterpret_cast<const uint8_t*>(pixels);
    // Steps by the pitch in bytes, which may exceed width * 2, and drops such padding so that the
    // copy is packed.
    for (int y = 0; y < height; ++y, row += pitchBytes)
        std::memcpy(&LastPixels[static_cast<size_t>(y) * width], row, static_cast<size_t>(width) * 2);
}

int TRecordingDisplay::Open(const std::string& title) {
    IsOpen = true;
    Title = title;
    return kDisplayOk;
}

int TRecordingDisplay::SetWindowed(int width, int height) { return SetMode(false, width, height); }

int TRecordingDisplay::SetFullScreen(int width, int height) { return SetMode(true, width, height); }

int TRecordingDisplay::SetMode(bool fullScreen, int width, int height) {
    // Hands out the planned failure once and resets it, leaving the current mode and ModeChanges
    // untouched.
    if (FailNextMode != kDisplayOk) return std::exchange(FailNextMode, kDisplayOk);
    FullScreen = fullScreen;
    ScreenWidth = width;
    ScreenHeight = height;
    ++ModeChanges;
    return kDisplayOk;
}

bool TRecordingDisplay::GetMousePos(TPoint& pos) {
    // The far edges are exclusive: on a 640-wide screen X = 639 is inside and 640 is not. A miss
    // leaves pos unchanged.
    if (Mouse.X < 0 || Mouse.Y < 0 || Mouse.X >= ScreenWidth || Mouse.Y >= ScreenHeight) return false;
    pos = Mouse;
    return true;
}

} // namespace kivo
