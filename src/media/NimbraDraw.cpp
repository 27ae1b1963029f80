#include "media/NimbraDraw.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/KeyState.h"
#include "platform/MessageBox.h"
#include "platform/TextRender.h"

namespace kivo {

namespace {
constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 240;
} // namespace

TNimbraDraw* GameDraw = nullptr;

EDirectDrawError::EDirectDrawError(int code, const std::string& name)
    : Exception("DirectDraw Error\r(" + name + ")"), Code(code) {}

EDirectShowError::EDirectShowError(int code, const std::string& name)
    : Exception("DirectShow Error\r(" + name + ")"), Code(code) {}

void CheckDirectDrawResult(int result, const std::string& name) {
    if (result == kDisplayOk) return;
    if (result == kDisplayOutOfMemory) throw EOutOfMemory();
    throw EDirectDrawError(result, name);
}

TNimbraDraw::TNimbraDraw(TForm* owner, const TServices& services) : FServices(services), FForm(owner) {
    StartTick = GetClock().NowMs();
    if (FForm) {
        FBoard = std::make_unique<TNimbraBoard>(kPictureWidth, kPictureHeight);
        FSavedCloseQuery = FForm->OnCloseQuery;
        FForm->OnCloseQuery = [this](bool& canClose) { DoCloseQuery(canClose); };
    }
}

TNimbraDraw::~TNimbraDraw() {
    if (FForm) {
        FForm->OnCloseQuery = FSavedCloseQuery;
        FForm->WindowProc = nullptr;
    }
    if (FInitialized) {
        Application().OnIdle = nullptr;
        Application().OnException = nullptr;
        if (FBoard) FServices.Display->SetScreenSaverEnabled(SavedScreenSaver);
        FServices.Display->Close();
    }
}

void TNimbraDraw::Initialize() {
    TApplication& app = Application();
    app.OnException = [this](const std::exception_ptr& error) { AppException(error); };
    if (FForm) {
        app.MainForm = FForm;
        FForm->WindowProc = [this](const TPlatformEvent& event) { WndProc(event); };
    }
    app.OnIdle = [this](bool& done) { AppIdle(done); };
    IDisplay& display = *FServices.Display;
    CheckDirectDrawResult(display.Open(FForm ? FForm->Caption : std::string()), display.ErrorName());
    FInitialized = true;
    SavedScreenSaver = display.IsScreenSaverEnabled();
    display.SetScreenSaverEnabled(false);
    SetupDisplayMode();
}

void TNimbraDraw::SetCaption(const std::string& caption) {
    if (FForm) FForm->Caption = caption;
    if (FInitialized) FServices.Display->SetTitle(caption);
}

// ---------------------------------------------------------------- properties

void TNimbraDraw::SetFrameRate(int32_t value) {
    if (value <= 0 || value == FFrameRate) return;
    FFrameRate = value;
    FrameTime = 1000.0 / value;
}

void TNimbraDraw::SetMaxLag(int32_t value) { FMaxLag = value < 2 ? 1 : value; }

void TNimbraDraw::SetScreenMode(TScreenMode value) {
    if (value == FScreenMode) return;
    if (!FInitialized) {
        FScreenMode = value;
        return;
    }
    if (FScreenMode == smFullScreen)
        for (int i = 0; i < 3; ++i) Flip();
    TPoint mouse;
    const bool haveMouse = GetMousePicturePos(mouse);
    FScreenMode = value;
    SetupDisplayMode();
    if (haveMouse) SetMousePicturePos(mouse);
    ResetTiming();
}

void TNimbraDraw::ToggleScreenMode() { SetScreenMode(FScreenMode == smWindow ? smFullScreen : smWindow); }

void TNimbraDraw::SetScreenZoom(bool value) {
    if (value == FScreenZoom) return;
    FScreenZoom = value;
    if (!FInitialized) return;
    if (FScreenMode == smFullScreen)
        SetFullScreenPictureRect();
    else
        SizeWindow();
    ResetTiming();
}

void TNimbraDraw::SetLowResolution(bool value) {
    if (value == FLowResolution) return;
    FLowResolution = value;
    if (FInitialized && FScreenMode == smFullScreen) SetupDisplayMode();
}

// ---------------------------------------------------------------- display modes

void TNimbraDraw::SetFullScreenPictureRect() {
    if (FLowResolution)
        PictureRect = Rect(0, 0, 320, 240);
    else if (FScreenZoom)
        PictureRect = Rect(0, 0, 640, 480);
    else
        PictureRect = Rect(160, 120, 480, 360);
}

void TNimbraDraw::SizeWindow() {
    PictureRect = FScreenZoom ? Rect(0, 0, 640, 480) : Rect(0, 0, 320, 240);
    IDisplay& display = *FServices.Display;
    CheckDirectDrawResult(display.SetWindowed(PictureRect.Width(), PictureRect.Height()), display.ErrorName());
}

void TNimbraDraw::SetupDisplayMode() {
    IDisplay& display = *FServices.Display;
    display.ShowCursor(false);
    try {
        if (FScreenMode == smFullScreen) {
            if (FLowResolution && display.SetFullScreen(320, 240) != kDisplayOk) FLowResolution = false;
            if (!FLowResolution) CheckDirectDrawResult(display.SetFullScreen(640, 480), display.ErrorName());
            SetFullScreenPictureRect();
        } else {
            SizeWindow();
        }
    } catch (...) {
        ApplyCursorRule();
        throw;
    }
    ApplyCursorRule();
    if (OnModeChange) OnModeChange();
}

void TNimbraDraw::ApplyCursorRule() { FServices.Display->ShowCursor(!Application().Active()); }

bool TNimbraDraw::DisplayIsDeep() {
    if (FScreenMode == smFullScreen) return true;
    const int bits = FServices.Display->DesktopBitsPerPixel();
    return bits == 0 || bits >= 16;
}

bool TNimbraDraw::GetMousePicturePos(TPoint& pos) {
    TPoint screen;
    if (!FServices.Display->GetMousePos(screen) || PictureRect.IsEmpty()) return false;
    pos.X = static_cast<int32_t>((screen.X - PictureRect.Left) * kPictureWidth / PictureRect.Width());
    pos.Y = static_cast<int32_t>((screen.Y - PictureRect.Top) * kPictureHeight / PictureRect.Height());
    return true;
}

void TNimbraDraw::SetMousePicturePos(const TPoint& pos) {
    if (PictureRect.IsEmpty()) return;
    const int x = std::clamp(pos.X, 0, kPictureWidth - 1);
    const int y = std::clamp(pos.Y, 0, kPictureHeight - 1);
    FServices.Display->SetMousePos(
        TPoint{static_cast<int32_t>(PictureRect.Left + x * PictureRect.Width() / kPictureWidth),
               static_cast<int32_t>(PictureRect.Top + y * PictureRect.Height() / kPictureHeight)});
}

// ---------------------------------------------------------------- presentation

void TNimbraDraw::Flip() {
    if (!FBoard || !FInitialized) return;
    if (!DisplayIsDeep()) return;
    FBoard->DrawTo(FServices.Display->Presenter(), PictureRect);
}

void TNimbraDraw::Paint() {
    if (FScreenMode != smWindow) return;
    if (DisplayIsDeep()) {
        Flip();
        return;
    }
    // A shallow desktop: a black box with the notice; the game waits for F4.
    TNimbraBoard box(PictureRect.Width(), PictureRect.Height());
    TTextImage text;
    if (RenderTextLine("Press F4 key to change to full screen.", 16, text)) {
        const int left = (box.GetWidth() - text.Width) / 2, top = (box.GetHeight() - text.Height) / 2;
        for (int y = 0; y < text.Height; ++y)
            for (int x = 0; x < text.Width; ++x) {
                const int bx = left + x, by = top + y;
                if (bx < 0 || by < 0 || bx >= box.GetWidth() || by >= box.GetHeight()) continue;
                const uint32_t c = text.Coverage[static_cast<size_t>(y) * text.Width + x];
                box.ScanLine(by)[bx] = static_cast<uint16_t>(((c >> 3) << 11) | ((c >> 2) << 5) | (c >> 3));
            }
    }
    box.DrawTo(FServices.Display->Presenter(), PictureRect);
}

// ---------------------------------------------------------------- frame timing

int64_t TNimbraDraw::Now() const { return GetClock().NowMs() - StartTick; }

int32_t TNimbraDraw::GetLag() {
    return static_cast<int32_t>(std::nearbyint((Now() - Base - Count * FrameTime) / FrameTime));
}

void TNimbraDraw::ResetTiming() {
    Base = Now();
    Count = 0;
}

void TNimbraDraw::WaitFrame() {
    for (;;) {
        GetClock().SleepMs(1);
        if (GetLag() > FMaxLag) ResetTiming();
        const int64_t start = Now();
        for (;;) {
            ProcessMessages();
            if (Now() > Base + Count * FrameTime) break;
            GetClock().SleepMs(0);
        }
        if (++Count >= FFrameRate) {
            Base += 1000;
            Count = 0;
        }
        if (Now() > start + 2 * FrameTime) ResetTiming();
        if (DisplayIsDeep() && Application().Active()) return;
        Application().WaitMessage();
        ResetTiming();
    }
}

[[noreturn]] void TNimbraDraw::Reset() { throw ENimbraDrawReset(); }

void TNimbraDraw::ProcessMessages() {
    Application().ProcessMessages();
    if (Application().Terminated()) throw ENimbraDrawAbort();
}

// ---------------------------------------------------------------- hooks

void TNimbraDraw::AppIdle(bool& done) {
    if (InMainLoop) return;
    InMainLoop = true;
    struct TLeave {
        TNimbraDraw& Self;
        bool& Done;
        ~TLeave() {
            Done = false;
            Self.InMainLoop = false;
        }
    } leave{*this, done};
    try {
        if (OnMain) OnMain();
        WaitFrame();
    } catch (const ENimbraDrawReset&) {
        // A restart: the next idle call runs the main loop from its start.
    }
}

void TNimbraDraw::AppException(const std::exception_ptr& error) {
    std::string text;
    bool show = true;
    try {
        std::rethrow_exception(error);
    } catch (const ENimbraDrawReset&) {
        throw;
    } catch (const std::bad_alloc&) {
        text = "Insufficient memory.";
    } catch (const EAbort&) {
        show = false;
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "Unknown exception";
    }
    if (FScreenMode == smFullScreen) {
        try {
            SetScreenMode(smWindow);
        } catch (...) {
            // The box is shown all the same.
        }
    }
    if (show) FServices.MessageBoxes->ShowError(Application().Title, text);
    Application().Terminate();
}

void TNimbraDraw::KeyDown(int virtualKey, bool alt) {
    if (!InMainLoop) return;
    if ((virtualKey == vkF4 && !alt) || (virtualKey == vkReturn && alt))
        ToggleScreenMode();
    else if (virtualKey == vkF5)
        SetScreenZoom(!FScreenZoom);
    else if (virtualKey == vkF12)
        Reset();
}

void TNimbraDraw::DoCloseQuery(bool& canClose) {
    if (!FBoard) return;
    if (FSavedCloseQuery) FSavedCloseQuery(canClose);
    if (!canClose) return;
    if (FInitialized) FServices.Display->SetScreenSaverEnabled(SavedScreenSaver);
    FBoard.reset();
    if (FForm) FForm->WindowProc = nullptr;
}

void TNimbraDraw::WndProc(const TPlatformEvent& event) {
    switch (event.Kind) {
    case TEventKind::FocusGained:
    case TEventKind::FocusLost:
    case TEventKind::MouseMove: ApplyCursorRule(); break;
    case TEventKind::KeyDown: KeyDown(event.VirtualKey, event.Alt); break;
    case TEventKind::Expose: Paint(); break;
    default: break;
    }
}

} // namespace kivo
