#include "platform/SdlPlatform.h"

#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Events.h"
#include "platform/Joystick.h"
#include "platform/KeyState.h"
#include "platform/MainQueue.h"
#include "platform/MessageBox.h"
#include "platform/PeriodicTimer.h"
#include "platform/RowScaler.h"
#include "platform/SdlWindowWait.h"
#include "platform/Services.h"
#include "platform/X11Windows.h"

namespace kivo {

namespace {

std::atomic<bool> gCapture{false};
// Main thread: how often the event source asked the window system for events.
int64_t gWindowSystemLooks = 0;
// Main thread: the rows a present compared with what the window showed.
int64_t gPresentRowsCompared = 0;

constexpr const char* kDefaultRenderDriver = "software";

bool DriverShowsNothing(const char* driver) {
    for (const char* invisible : {"offscreen", "dummy", "evdev"})
        if (SDL_strcasecmp(driver, invisible) == 0) return true;
    return false;
}

// The drivers of a comma-separated list, as they are named.
std::vector<std::string> DriverList(const std::string& list) {
    std::vector<std::string> drivers;
    size_t from = 0;
    while (from <= list.size()) {
        size_t comma = list.find(',', from);
        if (comma == std::string::npos) comma = list.size();
        if (comma > from) drivers.push_back(list.substr(from, comma - from));
        from = comma + 1;
    }
    return drivers;
}

// The parts one after another, with between between each two.
std::string Joined(const std::vector<std::string>& parts, const char* between) {
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : between) + part;
    return text;
}

std::string EnvironmentText(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Whether SDL_VIDEODRIVER (a comma-separated list) names the driver.
bool DriverAskedFor(const char* driver) {
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (!asked) return false;
    const std::vector<std::string> drivers = DriverList(asked);
    return std::any_of(drivers.begin(), drivers.end(), [driver](const std::string& d) {
        return SDL_strcasecmp(d.c_str(), driver) == 0;
    });
}

// Wakes the main thread's own wait on the window system's connection.
std::atomic<int> gWakeFd{-1};

// Makes the main thread's event wait return (a message was posted for it).
void WakeEventWait() {
    if (const int fd = gWakeFd.load(); fd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof one);
    }
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    SDL_PushEvent(&e);
}
TSdlCapture gLastCapture;

// Why the Wayland library cannot reach the display that WAYLAND_DISPLAY
// names (wayland-0 when it is not set), where that shows before trying; its
// probe would say so in a line of its own. Empty when it may be reached.
std::string WaylandUnreachable() {
    if (!EnvironmentText("WAYLAND_SOCKET").empty()) return {};
    const std::string named = EnvironmentText("WAYLAND_DISPLAY");
    const std::string name = named.empty() ? "wayland-0" : named;
    std::string path = name;
    if (name[0] != '/') {
        const std::string runtime = EnvironmentText("XDG_RUNTIME_DIR");
        if (runtime.empty())
            return "XDG_RUNTIME_DIR is not set, so the display's socket cannot be found";
        if (runtime[0] != '/')
            return "XDG_RUNTIME_DIR=" + runtime +
                   " is no absolute path, so the display's socket cannot be found";
        path = runtime + (runtime.back() == '/' ? "" : "/") + name;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return "no socket " + path + ": " + std::strerror(errno);
    if (!S_ISSOCK(st.st_mode)) return path + " is no socket";
    return {};
}

// Main thread: why the last start of SDL's video left Wayland out, when it
// did because its display cannot be reached.
std::string gWaylandLeftOut;

// SDL's video is asked for its drivers without Wayland's when nothing names
// a Wayland display (neither SDL_VIDEODRIVER nor WAYLAND_DISPLAY) or when
// its display cannot be reached: its probe would print a line of the
// Wayland library's own. The list then stands for SDL_VIDEODRIVER, and the
// reason is kept.
enum class TDriverList { dlAsSdlChooses, dlListed, dlNoneLeft };
TDriverList LeaveOutWayland() {
    gWaylandLeftOut.clear();
    const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const std::string asked = hint ? hint : "";
    std::vector<std::string> drivers;
    if (asked.empty()) {
        for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
            if (const char* name = SDL_GetVideoDriver(i)) drivers.push_back(name);
    } else {
        drivers = DriverList(asked);
    }
    const auto wayland = [](const std::string& d) {
        return SDL_strcasecmp(d.c_str(), "wayland") == 0;
    };
    if (std::none_of(drivers.begin(), drivers.end(), wayland)) return TDriverList::dlAsSdlChooses;
    if (asked.empty() && EnvironmentText("WAYLAND_DISPLAY").empty()) {
        // Nothing names a Wayland display: left out without a word.
    } else if (std::string why = WaylandUnreachable(); !why.empty()) {
        gWaylandLeftOut = std::move(why);
    } else {
        return TDriverList::dlAsSdlChooses;
    }
    std::erase_if(drivers, wayland);
    if (drivers.empty()) return TDriverList::dlNoneLeft;
    const std::string list = Joined(drivers, ",");
    if (SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, list.c_str(), SDL_HINT_OVERRIDE) != SDL_TRUE)
        return TDriverList::dlAsSdlChooses;
    return TDriverList::dlListed;
}

bool InitSubSystem(Uint32 flags) {
    if (SDL_WasInit(flags) == flags) return true;
    if ((flags & SDL_INIT_VIDEO) == 0 || SDL_WasInit(SDL_INIT_VIDEO) != 0)
        return SDL_InitSubSystem(flags) == 0;
    // The list serves this start only: afterwards no driver counts as asked for.
    const TDriverList list = LeaveOutWayland();
    if (list == TDriverList::dlNoneLeft) {
        // Not tried: the reason is Wayland's alone.
        SDL_ClearError();
        return false;
    }
    const bool started = SDL_InitSubSystem(flags) == 0;
    if (list == TDriverList::dlListed) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    return started;
}

int ResultOfSdlFailure() {
    const char* error = SDL_GetError();
    return error && std::strstr(error, "Out of memory") ? kDisplayOutOfMemory : kDisplayFailed;
}

// ---------------------------------------------------------------- display

class TSdlDisplay : public IDisplay, public IPresenter {
public:
    ~TSdlDisplay() override { Close(); }

    int Open(const std::string& title) override {
        if (FWindow) return kDisplayOk;
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0"); // nearest neighbour
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
        // The screen saver is switched off and on by the component, not by SDL's start.
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        // The picture is drawn in software and stretched by SDL's software
        // renderer unless SDL_RENDER_DRIVER names another.
        SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, kDefaultRenderDriver, SDL_HINT_DEFAULT);
        // The software renderer shows its picture through the window system's
        // own shared-memory image, not through a GL texture (which would load
        // the GL libraries after all).
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
        {
            // A connection that the X server drops while the start writes to
            // it fails that start (which is then tried again) instead of
            // ending the program with SIGPIPE.
            struct sigaction ignore {
            }, previous{};
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGPIPE, &ignore, &previous);
            bool started = InitSubSystem(SDL_INIT_VIDEO);
            int result = kDisplayOk;
            if (!started) {
                result = ResultOfSdlFailure();
                started = result != kDisplayOutOfMemory && StartsAsAsked();
            }
            const bool shows = started && ShowsAWindow();
            sigaction(SIGPIPE, &previous, nullptr);
            if (!started) return result;
            if (!shows) return kDisplayFailed;
        }
        FWindow = SDL_CreateWindow(MessageTextForDisplay(title).c_str(), SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, 320, 240, SDL_WINDOW_HIDDEN);
        if (!FWindow) return Fail();
        FLogicalW = 320;
        FLogicalH = 240;
        Invalidate();
        // Without SDL_RENDER_DRIVER the picture is scaled straight into the
        // window's own surface: no renderer, no texture, and only the
        // picture's rectangle goes to the window system each frame.
        if (!std::getenv("SDL_RENDER_DRIVER") && SDL_GetWindowSurface(FWindow)) return kDisplayOk;
        FRenderer = SDL_CreateRenderer(FWindow, -1, SDL_RENDERER_PRESENTVSYNC);
        if (!FRenderer) FRenderer = SDL_CreateRenderer(FWindow, -1, 0);
        if (!FRenderer) FRenderer = SDL_CreateRenderer(FWindow, -1, SDL_RENDERER_SOFTWARE);
        if (!FRenderer) {
            const int result = Fail();
            SDL_DestroyWindow(FWindow);
            FWindow = nullptr;
            return result;
        }
        ChooseTextureFormat();
        return kDisplayOk;
    }

    void Close() override {
        Invalidate();
        DropTexture();
        if (FRenderer) SDL_DestroyRenderer(FRenderer);
        if (FWindow) SDL_DestroyWindow(FWindow);
        FRenderer = nullptr;
        FWindow = nullptr;
    }

    void SetTitle(const std::string& title) override {
        if (FWindow) SDL_SetWindowTitle(FWindow, MessageTextForDisplay(title).c_str());
    }

    int SetWindowed(int width, int height) override {
        if (!FWindow) return kDisplayFailed;
        if (SDL_SetWindowFullscreen(FWindow, 0) != 0) return Fail();
        SDL_SetWindowBordered(FWindow, SDL_TRUE);
        SDL_SetWindowSize(FWindow, width, height);
        SDL_SetWindowPosition(FWindow, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        if (!SetLogicalSize(width, height)) return Fail();
        SDL_ShowWindow(FWindow);
        Invalidate();
        return kDisplayOk;
    }

    int SetFullScreen(int width, int height) override {
        if (!FWindow) return kDisplayFailed;
        // Cover the desktop first, so the screen is full also where no window
        // manager carries out the full-screen request.
        SDL_Rect bounds;
        const int index = SDL_GetWindowDisplayIndex(FWindow);
        if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &bounds) == 0) {
            SDL_SetWindowBordered(FWindow, SDL_FALSE);
            SDL_SetWindowSize(FWindow, bounds.w, bounds.h);
            SDL_SetWindowPosition(FWindow, bounds.x, bounds.y);
        }
        SDL_ShowWindow(FWindow);
        if (SDL_SetWindowFullscreen(FWindow, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return Fail();
        if (!SetLogicalSize(width, height)) return Fail();
        Invalidate();
        return kDisplayOk;
    }

    int DesktopBitsPerPixel() override {
        SDL_DisplayMode mode;
        if (!InitSubSystem(SDL_INIT_VIDEO) || SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
        return SDL_BITSPERPIXEL(mode.format);
    }

    IPresenter& Presenter() override { return *this; }

    void Present(const uint16_t* pixels, int width, int height, int pitchBytes,
                 const TRect& dest) override {
        Show(pixels, width, height, pitchBytes, dest, nullptr);
    }

    void PresentRows(const uint16_t* pixels, int width, int height, int pitchBytes,
                     const TRect& dest, const TPresentRows& rows) override {
        Show(pixels, width, height, pitchBytes, dest, &rows);
    }

    void Show(const uint16_t* pixels, int width, int height, int pitchBytes, const TRect& dest,
              const TPresentRows* rows) {
        if (!FWindow || width <= 0 || height <= 0) return;
        // The picture on screen already: nothing to do (a still title costs
        // a comparison a frame, not an upload, a stretch and a present).
        int firstRow = 0, lastRow = 0;
        if (IsOnScreen(pixels, width, height, pitchBytes, dest, rows, firstRow, lastRow)) return;
        if (!FRenderer) {
            PresentToSurface(pixels, width, height, pitchBytes, dest, firstRow, lastRow);
            return;
        }
        if (!FTexture || FTextureWidth != width || FTextureHeight != height) {
            DropTexture();
            FTexture = SDL_CreateTexture(FRenderer, FTextureFormat, SDL_TEXTUREACCESS_STREAMING,
                                         width, height);
            if (!FTexture) return;
            FTextureWidth = width;
            FTextureHeight = height;
        }
        void* target = nullptr;
        int targetPitch = 0;
        if (SDL_LockTexture(FTexture, nullptr, &target, &targetPitch) != 0) return;
        const auto* from = reinterpret_cast<const uint8_t*>(pixels);
        auto* to = static_cast<uint8_t*>(target);
        if (FExpand.empty()) {
            for (int y = 0; y < height; ++y, from += pitchBytes, to += targetPitch)
                std::memcpy(to, from, static_cast<size_t>(width) * 2);
        } else {
            const uint32_t* expand = FExpand.data();
            for (int y = 0; y < height; ++y, from += pitchBytes, to += targetPitch) {
                const auto* src = reinterpret_cast<const uint16_t*>(from);
                auto* dst = reinterpret_cast<uint32_t*>(to);
                for (int x = 0; x < width; ++x)
                    dst[x] = expand[src[x]];
            }
        }
        SDL_UnlockTexture(FTexture);
        SDL_SetRenderDrawColor(FRenderer, 0, 0, 0, 255);
        SDL_RenderClear(FRenderer);
        const SDL_Rect to_rect{dest.Left, dest.Top, static_cast<int>(dest.Width()),
                               static_cast<int>(dest.Height())};
        SDL_RenderCopy(FRenderer, FTexture, nullptr, &to_rect);
        if (gCapture.load()) Capture();
        SDL_RenderPresent(FRenderer);
    }

    // What is shown may have gone (the window was exposed, resized or its
    // renderer reset): the next present shows its picture whatever it is,
    // and the borders around it.
    void Invalidate() {
        FShownValid = false;
        FBordersDirty = true;
    }

    bool GetMousePos(TPoint& pos) override {
        if (!FWindow || SDL_GetMouseFocus() != FWindow) return false;
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        pos = WindowToScreen(x, y);
        return true;
    }

    void SetMousePos(const TPoint& pos) override {
        if (!FWindow) return;
        int x = pos.X, y = pos.Y;
        if (FRenderer) {
            SDL_RenderLogicalToWindow(FRenderer, static_cast<float>(pos.X),
                                      static_cast<float>(pos.Y), &x, &y);
        } else {
            const TViewport v = WindowViewport();
            x = v.X + static_cast<int>(pos.X * v.Scale);
            y = v.Y + static_cast<int>(pos.Y * v.Scale);
        }
        SDL_WarpMouseInWindow(FWindow, x, y);
    }

    void ShowCursor(bool show) override { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

    bool IsScreenSaverEnabled() override { return SDL_IsScreenSaverEnabled() == SDL_TRUE; }

    void SetScreenSaverEnabled(bool enabled) override {
        if (!InitSubSystem(SDL_INIT_VIDEO)) return;
        if (enabled)
            SDL_EnableScreenSaver();
        else
            SDL_DisableScreenSaver();
    }

    std::string ErrorName() override { return FError; }

    // Window coordinates to the coordinates of the logical screen.
    TPoint WindowToScreen(int x, int y) {
        float lx = static_cast<float>(x), ly = static_cast<float>(y);
        if (FRenderer) {
            SDL_RenderWindowToLogical(FRenderer, x, y, &lx, &ly);
        } else if (FWindow) {
            const TViewport v = WindowViewport();
            lx = static_cast<float>((x - v.X) / v.Scale);
            ly = static_cast<float>((y - v.Y) / v.Scale);
        }
        return TPoint{static_cast<int32_t>(lx), static_cast<int32_t>(ly)};
    }
    // The renderer lost its textures.
    void DeviceReset() {
        FTexture = nullptr;
        Invalidate();
    }
    SDL_Window* Window() { return FWindow; }

    // The X connection of the window; none (-1) without a window on X.
    const TWindowConnection& Connection() {
        if (FConnectionWindow != FWindow) {
            FConnectionWindow = FWindow;
            FConnection = SdlWindowConnection(FWindow);
        }
        return FConnection;
    }

private:
    // Where the logical screen lies in an output of w x h: scaled to fit,
    // centred, as SDL's renderer places a logical size.
    struct TViewport {
        int X = 0, Y = 0, W = 0, H = 0;
        double Scale = 1.0;
    };
    TViewport ViewportIn(int w, int h) const {
        TViewport v{0, 0, w, h, 1.0};
        if (FLogicalW <= 0 || FLogicalH <= 0 || w <= 0 || h <= 0) return v;
        const double want = static_cast<double>(FLogicalW) / FLogicalH;
        const double real = static_cast<double>(w) / h;
        if (std::fabs(want - real) < 0.0001) {
            v.Scale = static_cast<double>(w) / FLogicalW;
        } else if (want > real) {
            v.Scale = static_cast<double>(w) / FLogicalW;
            v.H = static_cast<int>(std::floor(FLogicalH * v.Scale));
            v.Y = (h - v.H) / 2;
        } else {
            v.Scale = static_cast<double>(h) / FLogicalH;
            v.W = static_cast<int>(std::floor(FLogicalW * v.Scale));
            v.X = (w - v.W) / 2;
        }
        return v;
    }
    TViewport WindowViewport() const {
        int w = 0, h = 0;
        SDL_GetWindowSize(FWindow, &w, &h);
        return ViewportIn(w, h);
    }

    bool SetLogicalSize(int width, int height) {
        FLogicalW = width;
        FLogicalH = height;
        return !FRenderer || SDL_RenderSetLogicalSize(FRenderer, width, height) == 0;
    }

    // The picture scaled (nearest neighbour) straight into the window's
    // surface in its own pixel format. Only the rows of the picture that
    // changed (firstRow..lastRow) are scaled and go to the window; the
    // black borders are drawn again only when the window may have lost them.
    void PresentToSurface(const uint16_t* pixels, int width, int height, int pitchBytes,
                          const TRect& dest, int firstRow, int lastRow) {
        SDL_Surface* surface = SDL_GetWindowSurface(FWindow);
        if (!surface) return;
        const int bpp = surface->format->BytesPerPixel;
        if (bpp < 2 || bpp > 4) return;
        if (surface->format->format != FSurfaceFormat) {
            FSurfaceFormat = surface->format->format;
            FSurfaceExpand.resize(65536);
            for (uint32_t c = 0; c < 65536; ++c) {
                const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
                FSurfaceExpand[c] =
                    SDL_MapRGB(surface->format, static_cast<Uint8>((r << 3) | (r >> 2)),
                               static_cast<Uint8>((g << 2) | (g >> 4)),
                               static_cast<Uint8>((b << 3) | (b >> 2)));
            }
            // The usual 32-bit 0x??RRGGBB formats are worked out, not looked
            // up: the table's 256 KB stay out of the cache.
            FExpandAlpha = FSurfaceExpand[0];
            FComputedExpand = bpp == 4;
            for (uint32_t c = 0; FComputedExpand && c < 65536; ++c)
                FComputedExpand =
                    FSurfaceExpand[c] == Expand8888(static_cast<uint16_t>(c), FExpandAlpha);
            FBordersDirty = true;
        }
        const TViewport v = ViewportIn(surface->w, surface->h);
        // The picture's rectangle on the surface, clipped to it.
        const int left = v.X + static_cast<int>(dest.Left * v.Scale);
        const int top = v.Y + static_cast<int>(dest.Top * v.Scale);
        const int right = v.X + static_cast<int>(dest.Right * v.Scale);
        const int bottom = v.Y + static_cast<int>(dest.Bottom * v.Scale);
        const int outW = right - left, outH = bottom - top;
        const int x0 = std::max(left, 0), x1 = std::min(right, surface->w);
        const int y0 = std::max(top, 0), y1 = std::min(bottom, surface->h);
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
        const bool borders = FBordersDirty || surface->w != FSurfaceW || surface->h != FSurfaceH ||
                             left != FPictureLeft || top != FPictureTop || right != FPictureRight ||
                             bottom != FPictureBottom;
        if (borders) {
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
            firstRow = 0;
            lastRow = height - 1;
        }
        int updateTop = -1, updateBottom = -1;
        if (outW > 0 && outH > 0 && x0 < x1 && y0 < y1) {
            if (!FScalerValid || left != FPlanLeft || right != FPlanRight || x0 != FPlanX0 ||
                x1 != FPlanX1 || width != FPlanWidth) {
                FScaler.Plan(left, right, x0, x1, width);
                FPlanLeft = left;
                FPlanRight = right;
                FPlanX0 = x0;
                FPlanX1 = x1;
                FPlanWidth = width;
                FScalerValid = true;
            }
            const int firstColumn = FScaler.FirstColumn(), shownColumns = FScaler.ShownColumns();
            const int n = x1 - x0;
            FExpandedRow.resize(static_cast<size_t>(shownColumns));
            if (bpp == 3) FScaledRow.resize(static_cast<size_t>(n));
            auto* base = static_cast<uint8_t*>(surface->pixels);
            const size_t rowBytes = static_cast<size_t>(n) * bpp;
            const uint32_t* __restrict expand = FSurfaceExpand.data();
            int lastSource = -1;
            uint8_t* lastOutput = nullptr;
            for (int y = y0; y < y1; ++y) {
                const int sy = static_cast<int>(static_cast<int64_t>(y - top) * height / outH);
                if (sy < firstRow || sy > lastRow) continue;
                uint8_t* row = base + static_cast<ptrdiff_t>(y) * surface->pitch +
                               static_cast<ptrdiff_t>(x0) * bpp;
                if (updateTop < 0) updateTop = y;
                updateBottom = y;
                if (sy == lastSource) {
                    std::memcpy(row, lastOutput, rowBytes);
                    continue;
                }
                const auto* __restrict src =
                    reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                      static_cast<ptrdiff_t>(sy) * pitchBytes) +
                    firstColumn;
                uint32_t* __restrict line = FExpandedRow.data();
                if (bpp == 4 && FComputedExpand) {
                    const uint32_t alpha = FExpandAlpha;
                    for (int c = 0; c < shownColumns; ++c)
                        line[c] = Expand8888(src[c], alpha);
                    FScaler.Scale(reinterpret_cast<uint32_t*>(row), line);
                } else if (bpp == 4) {
                    for (int c = 0; c < shownColumns; ++c)
                        line[c] = expand[src[c]];
                    FScaler.Scale(reinterpret_cast<uint32_t*>(row), line);
                } else if (bpp == 2) {
                    auto* __restrict line16 = reinterpret_cast<uint16_t*>(line);
                    for (int c = 0; c < shownColumns; ++c)
                        line16[c] = static_cast<uint16_t>(expand[src[c]]);
                    FScaler.Scale(reinterpret_cast<uint16_t*>(row), line16);
                } else {
                    for (int c = 0; c < shownColumns; ++c)
                        line[c] = expand[src[c]];
                    uint32_t* __restrict scaled = FScaledRow.data();
                    FScaler.Scale(scaled, line);
                    for (int i = 0; i < n; ++i) {
                        const uint32_t p = scaled[i];
                        row[3 * i] = static_cast<uint8_t>(p);
                        row[3 * i + 1] = static_cast<uint8_t>(p >> 8);
                        row[3 * i + 2] = static_cast<uint8_t>(p >> 16);
                    }
                }
                lastSource = sy;
                lastOutput = row;
            }
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        FSurfaceW = surface->w;
        FSurfaceH = surface->h;
        FPictureLeft = left;
        FPictureTop = top;
        FPictureRight = right;
        FPictureBottom = bottom;
        FBordersDirty = false;
        if (gCapture.load()) CaptureSurface(surface);
        if (borders || x0 >= x1 || y0 >= y1) {
            SDL_UpdateWindowSurface(FWindow);
        } else if (updateTop >= 0) {
            const SDL_Rect rect{x0, updateTop, x1 - x0, updateBottom - updateTop + 1};
            SDL_UpdateWindowSurfaceRects(FWindow, &rect, 1);
        }
    }

    // RGB565 as 0xAARRGGBB, each channel widened by repeating its top bits.
    static uint32_t Expand8888(uint16_t c, uint32_t alpha) {
        const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
        return alpha | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
    }

    void CaptureSurface(SDL_Surface* surface) {
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
        gLastCapture.Width = surface->w;
        gLastCapture.Height = surface->h;
        gLastCapture.Pixels.assign(static_cast<size_t>(surface->w) * surface->h, 0);
        const int bpp = surface->format->BytesPerPixel;
        for (int y = 0; y < surface->h; ++y) {
            const auto* row = static_cast<const uint8_t*>(surface->pixels) +
                              static_cast<ptrdiff_t>(y) * surface->pitch;
            for (int x = 0; x < surface->w; ++x) {
                uint32_t p = 0;
                const uint8_t* at = row + static_cast<ptrdiff_t>(x) * bpp;
                if (bpp == 4) {
                    std::memcpy(&p, at, 4);
                } else if (bpp == 2) {
                    uint16_t q = 0;
                    std::memcpy(&q, at, 2);
                    p = q;
                } else {
                    p = at[0] | (at[1] << 8) | (static_cast<uint32_t>(at[2]) << 16);
                }
                Uint8 r = 0, g = 0, b = 0;
                SDL_GetRGB(p, surface->format, &r, &g, &b);
                gLastCapture.Pixels[static_cast<size_t>(y) * surface->w + x] =
                    (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b;
            }
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    }
    // Whether the last present showed these pixels at dest and nothing has
    // disturbed the window since; if not, remembers them as shown now, and
    // the rows firstRow..lastRow that differ from what was shown (all of
    // them when the window may have lost its picture; none, -1, when a
    // present that is read back shows the same picture). Of a source shown
    // last time, only the rows it has written since are compared.
    bool IsOnScreen(const uint16_t* pixels, int width, int height, int pitchBytes,
                    const TRect& dest, const TPresentRows* rows, int& firstRow, int& lastRow) {
        const uint64_t source = rows && rows->RowWrites ? rows->Source : 0;
        const uint64_t shownSource = FShownSource, shownWrites = FShownWrites;
        FShownSource = source;
        FShownWrites = source ? rows->Writes : 0;
        const size_t rowBytes = static_cast<size_t>(width) * 2;
        const auto* from = reinterpret_cast<const uint8_t*>(pixels);
        const bool sameGeometry = FShownValid && width == FShownWidth && height == FShownHeight &&
                                  dest.Left == FShownDest.Left && dest.Top == FShownDest.Top &&
                                  dest.Right == FShownDest.Right &&
                                  dest.Bottom == FShownDest.Bottom;
        if (!sameGeometry) {
            FShown.resize(rowBytes * static_cast<size_t>(height));
            for (int y = 0; y < height; ++y)
                std::memcpy(FShown.data() + y * rowBytes,
                            from + static_cast<ptrdiff_t>(y) * pitchBytes, rowBytes);
            FShownWidth = width;
            FShownHeight = height;
            FShownDest = dest;
            FShownValid = true;
            firstRow = 0;
            lastRow = height - 1;
            return false;
        }
        firstRow = lastRow = -1;
        const bool known = source != 0 && source == shownSource;
        for (int y = 0; y < height; ++y) {
            if (known && rows->RowWritten(y) <= shownWrites) continue;
            ++gPresentRowsCompared;
            uint8_t* shown = FShown.data() + y * rowBytes;
            const uint8_t* row = from + static_cast<ptrdiff_t>(y) * pitchBytes;
            if (std::memcmp(shown, row, rowBytes) == 0) continue;
            std::memcpy(shown, row, rowBytes);
            if (firstRow < 0) firstRow = y;
            lastRow = y;
        }
        // While presents are read back, each one is shown (and read).
        return firstRow < 0 && !gCapture.load();
    }

    // The board's RGB565 goes to the texture as it is, unless the renderer
    // draws in software: then its stretch is fast only between pixels of one
    // format, so the texture takes the window's 32-bit format and the upload
    // expands each pixel through a table.
    void ChooseTextureFormat() {
        FTextureFormat = SDL_PIXELFORMAT_RGB565;
        FExpand.clear();
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(FRenderer, &info) != 0 || !(info.flags & SDL_RENDERER_SOFTWARE))
            return;
        const Uint32 native = SDL_GetWindowPixelFormat(FWindow);
        if (native == SDL_PIXELFORMAT_UNKNOWN || SDL_BYTESPERPIXEL(native) != 4 ||
            SDL_ISPIXELFORMAT_FOURCC(native))
            return;
        SDL_PixelFormat* format = SDL_AllocFormat(native);
        if (!format) return;
        FExpand.resize(65536);
        for (uint32_t c = 0; c < 65536; ++c) {
            const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
            FExpand[c] = SDL_MapRGB(format, static_cast<Uint8>((r << 3) | (r >> 2)),
                                    static_cast<Uint8>((g << 2) | (g >> 4)),
                                    static_cast<Uint8>((b << 3) | (b >> 2)));
        }
        SDL_FreeFormat(format);
        FTextureFormat = native;
    }

    // Reads back the whole output, outside the logical screen's viewport too.
    void Capture() {
        int logicalW = 0, logicalH = 0, w = 0, h = 0;
        SDL_RenderGetLogicalSize(FRenderer, &logicalW, &logicalH);
        SDL_RenderSetLogicalSize(FRenderer, 0, 0);
        SDL_RenderSetViewport(FRenderer, nullptr);
        SDL_RenderSetScale(FRenderer, 1.0f, 1.0f);
        if (SDL_GetRendererOutputSize(FRenderer, &w, &h) == 0) {
            gLastCapture.Width = w;
            gLastCapture.Height = h;
            gLastCapture.Pixels.assign(static_cast<size_t>(w) * h, 0);
            SDL_RenderReadPixels(FRenderer, nullptr, SDL_PIXELFORMAT_RGB888,
                                 gLastCapture.Pixels.data(), w * 4);
            for (uint32_t& p : gLastCapture.Pixels)
                p &= 0xFFFFFF;
        }
        SDL_RenderSetLogicalSize(FRenderer, logicalW, logicalH);
    }

    // A video driver that shows nothing (SDL falls back to one when no
    // window system takes its start) is taken only when it was asked for by
    // name. An X server that DISPLAY names and that turned the start away
    // is asked again by name: a server whose last client left resets, and
    // drops the connections that come in meanwhile.
    bool ShowsAWindow() {
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver || !DriverShowsNothing(driver) || DriverAskedFor(driver)) return true;
        TDisplayStart start = DisplayStartAsSet();
        start.Fallback = driver;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (!start.XDisplay.empty() && StartX11(start.X11Reason)) return true;
        FError = NoDisplayMessage(start);
        return false;
    }

    // SDL's video did not start on the drivers SDL_VIDEODRIVER asks for.
    // When they include x11 and DISPLAY names a display, x11 is tried again
    // (the display may be resetting); else the failure says what was asked
    // for and why it did not start.
    bool StartsAsAsked() {
        TDisplayStart start = DisplayStartAsSet();
        start.SdlReason = SDL_GetError();
        if (DriverAskedFor("x11") && !start.XDisplay.empty() && StartX11(start.X11Reason))
            return true;
        FError = NoDisplayMessage(start);
        return false;
    }

    // What the environment asks of the display's start, and why Wayland was
    // left out of it.
    static TDisplayStart DisplayStartAsSet() {
        TDisplayStart start;
        start.VideoDriver = EnvironmentText("SDL_VIDEODRIVER");
        start.XDisplay = EnvironmentText("DISPLAY");
        start.WaylandDisplay = EnvironmentText("WAYLAND_DISPLAY");
        start.WaylandReason = gWaylandLeftOut;
        return start;
    }

    // SDL's video on its x11 driver, tried a few times with growing pauses
    // (0.6 s in all); false with SDL's reason for the last try.
    static bool StartX11(std::string& reason) {
        constexpr int kTries = 6;
        for (int attempt = 0, pauseMs = 10; attempt < kTries; ++attempt, pauseMs *= 2) {
            if (attempt > 0) SDL_Delay(static_cast<Uint32>(pauseMs));
            SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
            errno = 0;
            const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
            // The X library's connection leaves its failure in errno.
            const int connection = errno;
            if (!started) {
                reason = SDL_GetError();
                if (connection != 0) reason += std::string(": ") + std::strerror(connection);
            }
            SDL_ResetHint(SDL_HINT_VIDEODRIVER);
            if (!started) continue;
            // Video that ran already keeps its driver.
            const char* now = SDL_GetCurrentVideoDriver();
            if (now && SDL_strcasecmp(now, "x11") == 0) return true;
            reason = std::string("SDL's video runs on \"") + (now ? now : "") + "\" already";
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
        return false;
    }

    int Fail() {
        FError = SDL_GetError();
        return ResultOfSdlFailure();
    }
    void DropTexture() {
        if (FTexture) SDL_DestroyTexture(FTexture);
        FTexture = nullptr;
    }

    SDL_Window* FWindow = nullptr;
    SDL_Window* FConnectionWindow = nullptr; // the window FConnection is of
    TWindowConnection FConnection;
    SDL_Renderer* FRenderer = nullptr;
    SDL_Texture* FTexture = nullptr;
    int FTextureWidth = 0, FTextureHeight = 0;
    Uint32 FTextureFormat = SDL_PIXELFORMAT_RGB565;
    std::vector<uint32_t> FExpand; // RGB565 to the texture's format, when it is not RGB565
    std::string FError;
    // The picture the last present showed, and where.
    std::vector<uint8_t> FShown;
    int FShownWidth = 0, FShownHeight = 0;
    TRect FShownDest;
    bool FShownValid = false;
    uint64_t FShownSource = 0; // what FShown came from, when told (0 not)
    uint64_t FShownWrites = 0; // and its count of writes then
    // The surface path: the logical screen, the pixel table of the surface's
    // format, and where the last picture went.
    int FLogicalW = 320, FLogicalH = 240;
    Uint32 FSurfaceFormat = SDL_PIXELFORMAT_UNKNOWN;
    std::vector<uint32_t> FSurfaceExpand;
    TRowScaler FScaler;
    bool FScalerValid = false;
    int FPlanLeft = 0, FPlanRight = 0, FPlanX0 = 0, FPlanX1 = 0, FPlanWidth = 0;
    std::vector<uint32_t> FExpandedRow;
    std::vector<uint32_t> FScaledRow;
    bool FComputedExpand = false; // the table is Expand8888 with FExpandAlpha
    uint32_t FExpandAlpha = 0;
    bool FBordersDirty = true;
    int FSurfaceW = 0, FSurfaceH = 0;
    int FPictureLeft = 0, FPictureTop = 0, FPictureRight = 0, FPictureBottom = 0;
};

// ---------------------------------------------------------------- joystick

// The first joystick, read by the input poll on its own thread. SDL's event
// pump leaves the joysticks alone (while it reads them, SDL's event wait
// cannot sleep: it looks every millisecond): each read updates the device
// under SDL's joystick lock and takes what it reports. Of SDL's joystick
// events only a button's press is let through, to a filter that notes it and
// drops it, so a press and release between two reads still counts as held
// for the read after it.
class TSdlJoystick : public IJoystick {
public:
    ~TSdlJoystick() override {
        if (Filtering()) SDL_SetEventFilter(FOtherFilter, FOtherFilterData);
    }

    // With no device the subsystem is shut again: while it runs, SDL keeps
    // watching for new devices. A later count asks afresh.
    int DeviceCount() override {
        std::lock_guard<std::mutex> guard(FLock);
        if (!StartSubsystem()) return 0;
        const int count = SDL_NumJoysticks();
        if (count <= 0 && !FJoystick) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        return std::max(count, 0);
    }

    bool GetCaps(uint32_t id, TJoystickCaps& caps) override {
        std::lock_guard<std::mutex> guard(FLock);
        if (!StartSubsystem()) return false;
        if (!FJoystick) {
            FJoystick = SDL_JoystickOpen(static_cast<int>(id));
            if (!FJoystick) {
                SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
                return false;
            }
            FId = id;
            FOpened = true;
            Opened();
        }
        if (id != FId) return false;
        caps = TJoystickCaps{};
        return true;
    }

    // A joystick that is gone (unplugged) is closed: this and every read
    // fails until it is plugged back in.
    bool GetPosition(uint32_t id, TJoystickPosition& position) override {
        std::lock_guard<std::mutex> guard(FLock);
        if (!FJoystick && FOpened && id == FId) Reopen();
        if (!FJoystick || id != FId) return false;
        uint32_t x = 32767, y = 32767, buttons = 0;
        SDL_LockJoysticks();
        SDL_JoystickUpdate();
        const bool attached = SDL_JoystickGetAttached(FJoystick) == SDL_TRUE;
        if (attached) {
            x = AxisValue(SDL_JoystickGetAxis(FJoystick, 0));
            y = AxisValue(SDL_JoystickGetAxis(FJoystick, 1));
            const int count = std::min(SDL_JoystickNumButtons(FJoystick), 32);
            for (int b = 0; b < count; ++b)
                if (SDL_JoystickGetButton(FJoystick, b)) buttons |= 1u << b;
        }
        SDL_UnlockJoysticks();
        const uint32_t pressed = FPressed.exchange(0);
        if (!attached) {
            FInstance.store(-1);
            SDL_JoystickClose(FJoystick);
            FJoystick = nullptr;
            return false;
        }
        position.X = x;
        position.Y = y;
        position.Buttons = buttons | pressed;
        return true;
    }

private:
    // Called with FLock held, the handle just opened.
    void Opened() {
        FInstance.store(SDL_JoystickInstanceID(FJoystick));
        FPressed.store(0);
        FilterButtonPresses();
    }

    // Called with FLock held. SDL's update also notices the devices that came.
    void Reopen() {
        if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) return;
        SDL_LockJoysticks();
        SDL_JoystickUpdate();
        if (SDL_NumJoysticks() > static_cast<int>(FId))
            FJoystick = SDL_JoystickOpen(static_cast<int>(FId));
        SDL_UnlockJoysticks();
        if (FJoystick) Opened();
    }

    // SDL's -32768..32767 as 0..65535.
    static uint32_t AxisValue(Sint16 v) {
        return static_cast<uint32_t>(static_cast<int32_t>(v) + 32768);
    }

    // Called with FLock held.
    bool StartSubsystem() {
        SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
        if (!InitSubSystem(SDL_INIT_JOYSTICK)) return false;
        for (Uint32 type = SDL_JOYAXISMOTION; type <= SDL_JOYBATTERYUPDATED; ++type)
            SDL_EventState(type, type == SDL_JOYBUTTONDOWN ? SDL_ENABLE : SDL_IGNORE);
        if (FJoystick) FilterButtonPresses();
        return true;
    }

    // The filter goes with SDL's event loop, should that ever stop.
    void FilterButtonPresses() {
        if (Filtering()) return;
        FOtherFilter = nullptr;
        FOtherFilterData = nullptr;
        SDL_GetEventFilter(&FOtherFilter, &FOtherFilterData);
        SDL_SetEventFilter(&TSdlJoystick::Filter, this);
    }

    bool Filtering() {
        SDL_EventFilter filter = nullptr;
        void* data = nullptr;
        return SDL_GetEventFilter(&filter, &data) && filter == &TSdlJoystick::Filter &&
               data == this;
    }

    // Any thread that pushes an event (the input poll, for the joystick's).
    static int SDLCALL Filter(void* self, SDL_Event* e) {
        auto* joystick = static_cast<TSdlJoystick*>(self);
        if (e->type == SDL_JOYBUTTONDOWN) {
            if (e->jbutton.which == joystick->FInstance.load() && e->jbutton.button < 32)
                joystick->FPressed.fetch_or(1u << e->jbutton.button);
            return 0;
        }
        if (e->type >= SDL_JOYAXISMOTION && e->type < SDL_CONTROLLERAXISMOTION) return 0;
        return joystick->FOtherFilter ? joystick->FOtherFilter(joystick->FOtherFilterData, e) : 1;
    }

    std::mutex FLock; // the handle and the id: the main thread opens, the poll reads
    SDL_Joystick* FJoystick = nullptr;
    uint32_t FId = 0;
    bool FOpened = false; // a joystick was opened: one unplugged is looked for again
    std::atomic<SDL_JoystickID> FInstance{-1};
    // Bit b: button b + 1 went down since the last read.
    std::atomic<uint32_t> FPressed{0};
    SDL_EventFilter FOtherFilter = nullptr;
    void* FOtherFilterData = nullptr;
};

// ---------------------------------------------------------------- events

class TSdlEventSource : public IEventSource {
public:
    TSdlEventSource(TSdlDisplay& display, TKeyStateTable& keys) : FDisplay(display), FKeys(keys) {
        MainQueue().SetWaker(&WakeEventWait);
    }

    // What SDL has queued is handed out first. The window system is asked
    // again (a pump: a dozen system calls) only when that is used up, and
    // once a batch at most: a batch of polls ends without asking again when
    // it has asked already, or when the wait just before it did or showed
    // that there was nothing to ask for.
    bool Poll(TPlatformEvent& event) override {
        if (!InitSubSystem(SDL_INIT_EVENTS)) return false;
        SDL_Event e;
        for (;;) {
            while (TakeEvent(e))
                if (Translate(e, event)) return true;
            if (FAsked) {
                FAsked = false;
                return false;
            }
            Pump();
            FAsked = true;
        }
    }

    bool Wait(int timeoutMs) override {
        if (!InitSubSystem(SDL_INIT_EVENTS)) {
            SDL_Delay(static_cast<Uint32>(timeoutMs));
            return false;
        }
        // The joystick is read by the input poll, not by SDL's pump, so the
        // wait on the connection holds with one connected too.
        if (const TWindowConnection& connection = FDisplay.Connection();
            connection.Fd >= 0 && OpenWake())
            return WaitOnConnection(connection, timeoutMs);
        // SDL asks the window system before it blocks and again when woken.
        const bool pending = SDL_WaitEventTimeout(nullptr, timeoutMs) == 1;
        ++gWindowSystemLooks;
        FLastPump = GetClock().NowMs();
        FLookedEmpty = false;
        FAsked = true;
        return pending;
    }

private:
    // SDL's pump also does work of its own (the quit of a Ctrl+C, devices
    // plugged in): a wait that shows the window system has nothing still
    // lets a pump through this often (in ms of the clock of Clock.h).
    static constexpr int64_t kPumpAtLeastEvery = 50;

    void Pump() {
        SDL_PumpEvents();
        ++gWindowSystemLooks;
        FLastPump = GetClock().NowMs();
        FLookedEmpty = false;
    }

    bool OpenWake() {
        if (gWakeFd.load() >= 0) return true;
        const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (fd < 0) return false;
        gWakeFd.store(fd);
        return true;
    }

    // On X the thread sleeps in one poll of the connection and of the wake
    // of posted messages; the poll after it asks the window system, unless
    // the wait showed there is nothing to ask for: it slept its time out,
    // with nothing queued by SDL, nothing in the X library's queue once it
    // had read what the connection held, and nothing come in since.
    //
    // The X library is asked again only when something may have changed for
    // it since it last had nothing: a pump, a wait that was woken, or a
    // request sent (which may have gone unsent so far, and whose reply may
    // have brought events in with it).
    //
    // A wait that comes 50 ms after the last pump pumps first: waits in a
    // row with no poll between (an inactive player waiting for a message)
    // still let SDL do its own work.
    bool WaitOnConnection(const TWindowConnection& connection, int timeoutMs) {
        FAsked = false;
        if (GetClock().NowMs() - FLastPump >= kPumpAtLeastEvery) Pump();
        SDL_Event e;
        if (SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_POLLSENTINEL - 1) == 1 ||
            SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_POLLSENTINEL + 1, SDL_LASTEVENT) == 1)
            return true;
        const unsigned long request = SdlConnectionNextRequest(connection);
        if (!FLookedEmpty || request == 0 || request != FLookedRequest ||
            connection.Display != FLookedDisplay) {
            FLookedEmpty = false;
            if (!SdlConnectionReadyToWait(connection)) return true;
            FLookedEmpty = true;
            FLookedRequest = request;
            FLookedDisplay = connection.Display;
        }
        const int wake = gWakeFd.load();
        pollfd fds[2] = {{connection.Fd, POLLIN, 0}, {wake, POLLIN, 0}};
        const int ready = poll(fds, 2, std::max(timeoutMs, 0));
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] const ssize_t got = read(wake, &count, sizeof count);
        }
        if (ready != 0) FLookedEmpty = false;
        if (ready == 0 && GetClock().NowMs() - FLastPump < kPumpAtLeastEvery)
            FAsked = true;
        return ready > 0;
    }

    // Every queued event but the mark SDL leaves at the end of a pump: while
    // it stays queued, SDL's wait does not pump once more before it blocks.
    static bool TakeEvent(SDL_Event& e) {
        return SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_POLLSENTINEL - 1) == 1 ||
               SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_POLLSENTINEL + 1, SDL_LASTEVENT) == 1;
    }

    bool Translate(const SDL_Event& e, TPlatformEvent& out) {
        out = TPlatformEvent{};
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return TranslateKey(e.key, out);
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const int key = e.button.button == SDL_BUTTON_LEFT     ? vkLButton
                            : e.button.button == SDL_BUTTON_RIGHT  ? vkRButton
                            : e.button.button == SDL_BUTTON_MIDDLE ? vkMButton
                                                                   : 0;
            if (!key) return false;
            const int index = key == vkLButton ? 0 : key == vkRButton ? 1 : 2;
            if (e.type == SDL_MOUSEBUTTONDOWN && !FMouseHeld[index]) FKeys.Press(key);
            if (e.type == SDL_MOUSEBUTTONUP && FMouseHeld[index]) FKeys.Release(key);
            FMouseHeld[index] = e.type == SDL_MOUSEBUTTONDOWN;
            return false;
        }
        case SDL_MOUSEMOTION: {
            out.Kind = TEventKind::MouseMove;
            const TPoint p = FDisplay.WindowToScreen(e.motion.x, e.motion.y);
            out.X = p.X;
            out.Y = p.Y;
            return true;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                out.Kind = TEventKind::FocusGained;
                return true;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                ReleaseAll();
                out.Kind = TEventKind::FocusLost;
                return true;
            case SDL_WINDOWEVENT_EXPOSED:
                FDisplay.Invalidate();
                out.Kind = TEventKind::Expose;
                return true;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SHOWN:
                FDisplay.Invalidate();
                return false;
            default:
                return false;
            }
        case SDL_QUIT:
            out.Kind = TEventKind::CloseRequest;
            return true;
        case SDL_RENDER_DEVICE_RESET:
            FDisplay.DeviceReset();
            return false;
        case SDL_RENDER_TARGETS_RESET:
            FDisplay.Invalidate();
            return false;
        default:
            return false;
        }
    }

    bool TranslateKey(const SDL_KeyboardEvent& k, TPlatformEvent& out) {
        const int sc = k.keysym.scancode;
        if (sc < 0 || sc >= SDL_NUM_SCANCODES) return false;
        auto& held = FHeldBy[static_cast<size_t>(sc)];
        if (k.type == SDL_KEYDOWN && !k.repeat && held[0] == 0) {
            int keys[2] = {0, 0};
            const int n = VirtualKeysOfScancode(sc, (k.keysym.mod & KMOD_NUM) != 0, keys);
            for (int i = 0; i < n; ++i)
                FKeys.Press(keys[i]);
            held = {keys[0], keys[1]};
        }
        // The event names the key as it went down (the plain key of a sided pair).
        const int key = held[1] ? held[1] : held[0];
        if (k.type == SDL_KEYUP) {
            for (int vk : held)
                if (vk) FKeys.Release(vk);
            held = {0, 0};
        }
        if (!key) return false;
        out.VirtualKey = key;
        out.Alt = (k.keysym.mod & KMOD_ALT) != 0;
        out.Shift = (k.keysym.mod & KMOD_SHIFT) != 0;
        out.Ctrl = (k.keysym.mod & KMOD_CTRL) != 0;
        out.Repeat = k.repeat != 0;
        // Alt+F4 asks the window to close, as desktops do.
        if (k.type == SDL_KEYDOWN && key == vkF4 && out.Alt && !out.Ctrl && !out.Shift) {
            out.Kind = TEventKind::CloseRequest;
            return true;
        }
        out.Kind = k.type == SDL_KEYDOWN ? TEventKind::KeyDown : TEventKind::KeyUp;
        return true;
    }

    void ReleaseAll() {
        for (auto& held : FHeldBy)
            held = {0, 0};
        FMouseHeld = {false, false, false};
        FKeys.Clear();
    }

    TSdlDisplay& FDisplay;
    TKeyStateTable& FKeys;
    bool FAsked = false; // the window system was asked since the last empty poll
    int64_t FLastPump = std::numeric_limits<int64_t>::min() / 2; // long ago
    // The X library's queue was found empty, with the connection's next
    // request then, and nothing has touched it since.
    bool FLookedEmpty = false;
    unsigned long FLookedRequest = 0;
    void* FLookedDisplay = nullptr;
    std::array<std::array<int, 2>, SDL_NUM_SCANCODES> FHeldBy{};
    std::array<bool, 3> FMouseHeld{};
};

// ---------------------------------------------------------------- message boxes

class TSdlMessageBoxes : public IMessageBoxes {
public:
    explicit TSdlMessageBoxes(TSdlDisplay& display) : FDisplay(display) {}
    // Called on the main thread, which owns the window. The box belongs to
    // the player's window when there is one, so that it stays in front of
    // it, full screen too (a box the game goes on after must be seen).
    void ShowError(const std::string& caption, const std::string& text,
                   const std::string& fileName) override {
        ReportError(caption, text, fileName);
        const std::string c = MessageTextForDisplay(caption);
        // Lines that fit the screen: a box is as wide as its longest line.
        const std::string t = MessageBoxText(text, fileName);
        if (!SdlHasVisibleDisplay()) return;
        // Return and Escape close the box as its button does.
        SDL_MessageBoxButtonData button{};
        button.flags =
            SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        button.buttonid = 0;
        button.text = "OK";
        SDL_MessageBoxData box{};
        box.flags = SDL_MESSAGEBOX_ERROR;
        box.window = FDisplay.Window();
        box.title = c.c_str();
        box.message = t.c_str();
        box.numbuttons = 1;
        box.buttons = &button;
        int pressed = -1;
        TBoxFocus focus(c, FDisplay.Window());
        SDL_ShowMessageBox(&box, &pressed);
    }

private:
    // On X with no window manager nobody gives a new window the keyboard:
    // it stays with the player's window (SDL gives it the focus when it
    // shows it), and goes to the window under the pointer once that window
    // goes. So once the box shows, it is given the focus, that Return closes
    // it; when it has closed, the focus goes back to where it was, the
    // player's window, which is then active again and the game goes on.
    // A window manager does both itself; once the box has closed, it is
    // asked to make the player's window the active one, as it may have let
    // the focus fall to nobody.
    class TBoxFocus {
    public:
        TBoxFocus(const std::string& caption, SDL_Window* owner) {
            // Before SDL's video starts, SDL shows the box on X when DISPLAY names one.
            const char* driver = SDL_GetCurrentVideoDriver();
            const char* x = std::getenv("DISPLAY");
            const bool onX = driver ? SDL_strcasecmp(driver, "x11") == 0 : x && *x;
            if (!onX) return;
            if (X11HasWindowManager()) {
                FActivate = owner;
                return;
            }
            FOwner = SdlX11WindowId(owner);
            FBefore = X11InputFocus();
            // The box of the player's window is the window that belongs to
            // it; one with no owner (before the player's window exists) is
            // the new window of its caption.
            std::vector<unsigned long> earlier;
            if (!FOwner) earlier = ShownX11Windows();
            // SDL forks the process that shows the box. This thread's X
            // calls hold a lock that the fork waits for; the thread has
            // started before the box is asked for.
            FThread = std::thread([this, caption, earlier = std::move(earlier)] {
                using namespace std::chrono_literals;
                FStarted = true;
                try {
                    // As long as the box is asked for: on a busy machine
                    // it may show late (after the first five seconds, the
                    // display is asked less often).
                    for (int tries = 0; !FDone.load(); ++tries) {
                        const auto shown =
                            FOwner ? FindX11WindowOf(FOwner) : FindX11Window(caption, earlier);
                        if (shown && FocusX11Window(shown->Id)) {
                            FBox = shown->Id;
                            return;
                        }
                        std::this_thread::sleep_for(tries < 500 ? 10ms : 100ms);
                    }
                } catch (...) {
                    // The box still closes with a click.
                }
            });
            while (!FStarted.load())
                std::this_thread::yield();
        }
        ~TBoxFocus() {
            if (FActivate) SDL_RaiseWindow(FActivate);
            FDone = true;
            if (!FThread.joinable()) return;
            FThread.join();
            if (FBox) ReturnX11Focus(FBox, FBefore, FOwner);
        }
        TBoxFocus(const TBoxFocus&) = delete;
        TBoxFocus& operator=(const TBoxFocus&) = delete;

    private:
        std::atomic<bool> FDone{false}, FStarted{false};
        // Written by the thread, read after it has been joined.
        unsigned long FBox = 0;
        unsigned long FOwner = 0, FBefore = 0;
        // Under a window manager: the window to ask it to activate.
        SDL_Window* FActivate = nullptr;
        std::thread FThread;
    };

    TSdlDisplay& FDisplay;
};

struct TSdlPlatform {
    // At the end of the run the window goes. SDL itself is left to the
    // process's end: quitting it unloads the GL driver, whose memory would
    // then read as leaked.
    ~TSdlPlatform() { Display.Close(); }

    TSdlDisplay Display;
    TSdlJoystick Joystick;
    TKeyStateTable Keys;
    TSdlEventSource Events{Display, Keys};
    TSdlMessageBoxes MessageBoxes{Display};
    TThreadTimerService Timers;
    TServices Services{&Display, &Events, &Keys, &Joystick, &MessageBoxes, &Timers};
};

} // namespace

std::string NoDisplayMessage(const TDisplayStart& start) {
    const auto bracketed = [](const std::string& reason) {
        return reason.empty() ? std::string() : " (" + reason + ")";
    };
    std::string said = "no display: ";
    if (start.Fallback.empty()) {
        // SDL's video did not start at all.
        if (start.VideoDriver.empty())
            return said + "SDL's video does not start" + bracketed(start.SdlReason);
        const std::vector<std::string> drivers = DriverList(start.VideoDriver);
        said += "SDL_VIDEODRIVER=" + start.VideoDriver + " asks for SDL's " +
                (drivers.size() == 1
                     ? drivers[0] + " video driver, which does not start"
                     : "video drivers " + Joined(drivers, ", ") + ", which do not start");
        std::vector<std::string> with, reasons;
        for (const std::string& d : drivers) {
            if (SDL_strcasecmp(d.c_str(), "x11") == 0) {
                with.push_back(start.XDisplay.empty() ? "DISPLAY not set"
                                                      : "DISPLAY=" + start.XDisplay);
                if (!start.X11Reason.empty()) reasons.push_back(start.X11Reason);
            } else if (SDL_strcasecmp(d.c_str(), "wayland") == 0) {
                with.push_back(start.WaylandDisplay.empty()
                                   ? "WAYLAND_DISPLAY not set"
                                   : "WAYLAND_DISPLAY=" + start.WaylandDisplay);
                if (!start.WaylandReason.empty()) reasons.push_back(start.WaylandReason);
            }
        }
        // SDL's own words, unless x11's tried again tell more.
        if (!start.SdlReason.empty() && start.X11Reason.empty()) reasons.push_back(start.SdlReason);
        if (!with.empty()) said += " with " + Joined(with, " and ");
        return said + bracketed(Joined(reasons, "; "));
    }
    if (!start.XDisplay.empty())
        said += "SDL's x11 video driver does not start on DISPLAY=" + start.XDisplay + " (" +
                (start.X11Reason.empty() ? std::string("no reason given") : start.X11Reason) +
                "), and the video driver \"" + start.Fallback + "\" it falls back to shows nothing";
    else if (!start.WaylandDisplay.empty())
        said += "SDL's video does not start on WAYLAND_DISPLAY=" + start.WaylandDisplay +
                bracketed(start.WaylandReason) + ", and the video driver \"" + start.Fallback +
                "\" it falls back to shows nothing";
    else
        said +=
            "DISPLAY and WAYLAND_DISPLAY are not set, so there is no screen to open a window on";
    if (!start.VideoDriver.empty()) said += " (SDL_VIDEODRIVER=" + start.VideoDriver + ")";
    return said;
}

bool SdlHasVisibleDisplay() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
        return false;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

void SdlCapturePresents(bool on) {
    gCapture.store(on);
}

int64_t SdlWindowSystemLooks() {
    return gWindowSystemLooks;
}

int64_t SdlPresentRowsCompared() {
    return gPresentRowsCompared;
}

bool SdlJoystickSubsystemRunning() {
    return SDL_WasInit(SDL_INIT_JOYSTICK) != 0;
}

TSdlCapture SdlLastCapture() {
    return gLastCapture;
}

void SdlPushKey(int scancode, bool down, bool numLock, bool alt, bool repeat) {
    if (!InitSubSystem(SDL_INIT_EVENTS)) return;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    e.key.keysym.mod = static_cast<Uint16>((numLock ? KMOD_NUM : 0) | (alt ? KMOD_LALT : 0));
    SDL_PushEvent(&e);
}

void SdlPushFocus(bool gained) {
    if (!InitSubSystem(SDL_INIT_EVENTS)) return;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
}

void SdlPushQuit() {
    if (!InitSubSystem(SDL_INIT_EVENTS)) return;
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

namespace {
SDL_Joystick* gVirtualJoystick = nullptr;
int gVirtualJoystickIndex = -1;
} // namespace

bool SdlAttachVirtualJoystick() {
    if (gVirtualJoystick) return true;
    // Presses count without a focused window (the tests have none).
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
    gVirtualJoystickIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 8, 1);
    if (gVirtualJoystickIndex < 0) return false;
    gVirtualJoystick = SDL_JoystickOpen(gVirtualJoystickIndex);
    if (!gVirtualJoystick) {
        SDL_JoystickDetachVirtual(gVirtualJoystickIndex);
        return false;
    }
    return true;
}

void SdlDetachVirtualJoystick() {
    if (!gVirtualJoystick) return;
    SDL_LockJoysticks();
    const int index = gVirtualJoystickIndex;
    SDL_JoystickClose(gVirtualJoystick);
    gVirtualJoystick = nullptr;
    gVirtualJoystickIndex = -1;
    SDL_JoystickDetachVirtual(index);
    SDL_UnlockJoysticks();
}

void SdlSetVirtualJoystickAxis(int axis, int value) {
    if (!gVirtualJoystick) return;
    SDL_LockJoysticks();
    SDL_JoystickSetVirtualAxis(gVirtualJoystick, axis,
                               static_cast<Sint16>(std::clamp(value, -32768, 32767)));
    SDL_UnlockJoysticks();
}

void SdlSetVirtualJoystickButton(int button, bool down) {
    if (!gVirtualJoystick) return;
    SDL_LockJoysticks();
    SDL_JoystickSetVirtualButton(gVirtualJoystick, button, down ? SDL_PRESSED : SDL_RELEASED);
    SDL_UnlockJoysticks();
}

void SdlTapVirtualJoystickButton(int button) {
    if (!gVirtualJoystick) return;
    SDL_LockJoysticks();
    SDL_JoystickSetVirtualButton(gVirtualJoystick, button, SDL_PRESSED);
    SDL_JoystickUpdate();
    SDL_JoystickSetVirtualButton(gVirtualJoystick, button, SDL_RELEASED);
    SDL_UnlockJoysticks();
}

int SdlVirtualJoystickAxisAsSdlHasIt(int axis) {
    if (!gVirtualJoystick) return 0;
    SDL_LockJoysticks();
    const int value = SDL_JoystickGetAxis(gVirtualJoystick, axis);
    SDL_UnlockJoysticks();
    return value;
}

bool SdlJoystickEventsQueued() {
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return false;
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_JOYAXISMOTION,
                          SDL_CONTROLLERAXISMOTION - 1) > 0;
}

const TServices& SdlServices() {
    static TSdlPlatform platform;
    return platform.Services;
}

} // namespace kivo
