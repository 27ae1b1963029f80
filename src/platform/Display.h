// The player's one window and its presentation. A window shows a screen of
// the window's own size; full screen is the desktop's full screen showing a
// logical screen (320x240 or 640x480) scaled to fit, the rest black. The
// program uses the SDL window; tests use a recording display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Presenter.h"

namespace kivo {

// Results of the display operations.
enum : int {
    kDisplayOk = 0,
    kDisplayFailed = -1,
    kDisplayOutOfMemory = -2,
};

class IDisplay {
public:
    virtual ~IDisplay() = default;
    // Creates the window (not yet shown); a result code.
    virtual int Open(const std::string& title) = 0;
    // Destroys the window; the desktop is as it was.
    virtual void Close() = 0;
    virtual void SetTitle(const std::string& title) = 0;
    // Shows a window whose client area is width x height, centred on the desktop.
    virtual int SetWindowed(int width, int height) = 0;
    // Shows the desktop's full screen with a logical screen of width x height.
    virtual int SetFullScreen(int width, int height) = 0;
    // Bits per pixel of the desktop; 0 when it cannot tell.
    virtual int DesktopBitsPerPixel() = 0;
    // What presents a picture: into screen coordinates of the current mode.
    virtual IPresenter& Presenter() = 0;
    // The mouse in screen coordinates; false when it is not over the window.
    virtual bool GetMousePos(TPoint& pos) = 0;
    virtual void SetMousePos(const TPoint& pos) = 0;
    virtual void ShowCursor(bool show) = 0;
    // The screen saver of this process (the desktop's setting is left alone).
    virtual bool IsScreenSaverEnabled() = 0;
    virtual void SetScreenSaverEnabled(bool enabled) = 0;
    // The text of the last failure.
    virtual std::string ErrorName() = 0;
};

// A presenter that remembers what it was given.
class TRecordingPresenter : public IPresenter {
public:
    void Present(const uint16_t* pixels, int width, int height, int pitchBytes, const TRect& dest) override;

    int PresentCount = 0;
    int LastWidth = 0, LastHeight = 0;
    TRect LastDest;
    std::vector<uint16_t> LastPixels; // LastWidth x LastHeight, rows packed
    uint16_t PixelAt(int x, int y) const { return LastPixels[static_cast<size_t>(y) * LastWidth + x]; }
};

// A display without a window: records the modes it is asked for.
class TRecordingDisplay : public IDisplay {
public:
    int Open(const std::string& title) override;
    void Close() override { IsOpen = false; }
    void SetTitle(const std::string& title) override { Title = title; }
    int SetWindowed(int width, int height) override;
    int SetFullScreen(int width, int height) override;
    int DesktopBitsPerPixel() override { return BitsPerPixel; }
    IPresenter& Presenter() override { return Recorder; }
    bool GetMousePos(TPoint& pos) override;
    void SetMousePos(const TPoint& pos) override { Mouse = pos; }
    void ShowCursor(bool show) override { CursorShown = show; }
    bool IsScreenSaverEnabled() override { return ScreenSaver; }
    void SetScreenSaverEnabled(bool enabled) override { ScreenSaver = enabled; }
    std::string ErrorName() override { return "Test failure"; }

    TRecordingPresenter Recorder;
    bool IsOpen = false;
    std::string Title;
    bool FullScreen = false;
    int ScreenWidth = 0, ScreenHeight = 0; // of the current mode
    int ModeChanges = 0;
    int BitsPerPixel = 32;
    TPoint Mouse{-1, -1}; // outside the screen: not over the window
    bool CursorShown = true;
    bool ScreenSaver = true;
    int FailNextMode = kDisplayOk; // the next mode change returns this

private:
    int SetMode(bool fullScreen, int width, int height);
};

} // namespace kivo
