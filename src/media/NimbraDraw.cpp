/*
 * Shows the game's 320 by 240 board in a window or full screen, paces its frames and plays movies
 * over it. Initialize hooks the application and the form and opens the display; from then on the
 * idle hook runs OnMain and then WaitFrame, and messages are also handled inside WaitFrame and the
 * movie loop. PictureRect, set with each display mode, is what presentation, mouse mapping and
 * movie placement measure by. Control leaves nested loops by exceptions: a reset unwinds to the
 * idle hook, which starts OnMain again later, and termination unwinds as an abort.
 */
#include "media/NimbraDraw.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/Clock.h"
#include "platform/DecodedSound.h"
#include "platform/Display.h"
#include "platform/KeyState.h"
#include "platform/MessageBox.h"
#include "platform/TextRender.h"

namespace kivo {

namespace {
constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 240;
// The longest wait of the movie loop between two looks at the window.
constexpr int kMovieWaitMs = 100;
// A movie's rectangle lies within this many pixels of the picture.
constexpr int32_t kMovieCoordLimit = 32767;
// Frames are decoded at the movie window's size up to this (twice the
// largest picture); a larger window shows them stretched.
constexpr int kMovieFrameMaxWidth = 1280;
constexpr int kMovieFrameMaxHeight = 960;

void SetMovieFrameSize(TVideoDecoder& video, const TRect& window) {
    // Each side is capped by itself, so a window of 1600 by 600 is decoded at 1280 by 600 and
    // PresentMovie stretches the width.
    video.SetOutputSize(std::min<int>(window.Width(), kMovieFrameMaxWidth),
                        std::min<int>(window.Height(), kMovieFrameMaxHeight));
}
} // namespace

TNimbraDraw* GameDraw = nullptr;

// The movie player: the file's pictures decoded frame by frame and shown at
// their times over the presented picture.
struct TNimbraDraw::TMovieGraph {
    TVideoDecoder Video;
    TVideoFrame Frame; // on screen
    bool HasFrame = false;
    std::vector<uint16_t> Output; // the picture with the movie, as presented
    std::shared_ptr<TDecodedSound> Sound;
    std::unique_ptr<TSoundBuffer> Voice;

    // The file's sound on a voice of the mixer. A movie whose sound cannot
    // be played (no device, a sound the decoders do not know) plays silent.
    void StartSound(TAudioMixer* mixer, const std::string& fileName) {
        // Needs an opened Video, since HasAudio decides. An EDirectShowError means a silent movie;
        // other exceptions pass to the caller.
        if (!mixer || !Video.HasAudio()) return;
        try {
            Sound = std::make_shared<TDecodedSound>(fileName, mixer->Rate());
        } catch (const EDirectShowError&) {
            return;
        }
        if (mixer->CreateStream(TPcmFormat::Make(2, mixer->Rate(), 16), Sound, Voice) == TMixerResult::mrOk)
            Voice->Play(false);
    }
    void PauseSound() {
        if (Voice) Voice->Stop();
    }
    void ResumeSound() {
        if (Voice) Voice->Play(false);
    }
    void Stop() {
        Voice.reset();
        Sound.reset();
        Video.Close();
        HasFrame = false;
    }
};

EDirectDrawError::EDirectDrawError(int code, const std::string& name)
    : Exception("DirectDraw Error\r(" + name + ")"), Code(code) {}

// Passes on success, turns running out of memory into EOutOfMemory and other codes into
// EDirectDrawError. Callers store the result before asking for ErrorName, because the order in
// which arguments are evaluated is not fixed.
void CheckDirectDrawResult(int result, const std::string& name) {
    if (result == kDisplayOk) return;
    if (result == kDisplayOutOfMemory) throw EOutOfMemory();
    throw EDirectDrawError(result, name);
}

TNimbraDraw::TNimbraDraw(TForm* owner, const TServices& services) : FServices(services), FForm(owner) {
    StartTick = GetClock().NowMs();
    // Without a form there is no board, and Flip and PresentMovie return at once. The form's
    // earlier close handler is kept, so that DoCloseQuery can call it and the destructor can put
    // it back.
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
    const int opened = display.Open(FForm ? FForm->Caption : std::string());
    CheckDirectDrawResult(opened, display.ErrorName());
    // Set once the display is open; before this the mode, zoom and resolution setters merely store
    // their values, and SetupDisplayMode below applies them.
    FInitialized = true;
    if (FUseMovie) CreateMovieGraph();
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
    // The mouse is remembered in picture pixels while the old PictureRect holds and placed again
    // under the new one. Point (100, 50) in an unzoomed window moves to (260, 170) when the
    // unzoomed full screen puts the picture at (160, 120).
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
    // Low resolution overrides the zoom. The unzoomed picture is centred in 640 by 480: (640 -
    // 320) / 2 = 160 and (480 - 240) / 2 = 120.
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
    const int result = display.SetWindowed(PictureRect.Width(), PictureRect.Height());
    CheckDirectDrawResult(result, display.ErrorName());
}

void TNimbraDraw::SetupDisplayMode() {
    IDisplay& display = *FServices.Display;
    display.ShowCursor(false);
    try {
        if (FScreenMode == smFullScreen) {
            // A display that refuses 320 by 240 clears the flag, so the 640 by 480 branch runs
            // next and SetFullScreenPictureRect picks the matching rectangle.
            if (FLowResolution && display.SetFullScreen(320, 240) != kDisplayOk) FLowResolution = false;
            if (!FLowResolution) {
                const int result = display.SetFullScreen(640, 480);
                CheckDirectDrawResult(result, display.ErrorName());
            }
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

// The board has 16-bit pixels, so a windowed desktop needs at least that depth; a reported 0 also
// passes, and full screen is taken as deep.
bool TNimbraDraw::DisplayIsDeep() {
    if (FScreenMode == smFullScreen) return true;
    const int bits = FServices.Display->DesktopBitsPerPixel();
    return bits == 0 || bits >= 16;
}

bool TNimbraDraw::GetMousePicturePos(TPoint& pos) {
    TPoint screen;
    // An empty PictureRect would mean dividing by zero below. In a zoomed window screen x 101
    // gives 101 * 320 / 640 = 50. The result is not clamped, so a mouse well outside the picture
    // gives a point outside 320 by 240.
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
    // A repaint during a movie comes through here too, and presenting the plain board would wipe
    // out the current frame.
    if (MoviePlaying) {
        PresentMovie();
        return;
    }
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
                // Packs coverage as grey in 5-6-5 bits: 255 gives 0xFFFF and 128 gives 0x8410.
                box.ScanLine(by)[bx] = static_cast<uint16_t>(((c >> 3) << 11) | ((c >> 2) << 5) | (c >> 3));
            }
    }
    box.DrawTo(FServices.Display->Presenter(), PictureRect);
}

// ---------------------------------------------------------------- frame timing

int64_t TNimbraDraw::Now() const { return GetClock().NowMs() - StartTick; }

// Whole frames behind the due time of frame Count, rounded; negative when early. With FrameTime
// 20, Base 0 and Count 5, a Now of 161 gives 61 / 20, so 3.
int32_t TNimbraDraw::GetLag() {
    return static_cast<int32_t>(std::nearbyint((Now() - Base - Count * FrameTime) / FrameTime));
}

void TNimbraDraw::ResetTiming() {
    Base = Now();
    Count = 0;
}

// Returns once frame Count is due, at Base + Count * FrameTime, handling messages meanwhile. A
// small lag is caught up, as overdue frames barely wait; a lag above FMaxLag is dropped through
// ResetTiming.
void TNimbraDraw::WaitFrame() {
    for (;;) {
        // The short first sleep matters only to a frame due within it; any
        // other frame spends that millisecond in the wait for events below.
        int64_t start = Now() + 1;
        if (start > Base + Count * FrameTime) {
            GetClock().SleepMs(1);
            if (GetLag() > FMaxLag) ResetTiming();
            start = Now();
        }
        for (;;) {
            // Events and messages are handled as they come; without them the
            // thread sleeps in one wait to the first millisecond past the due
            // time, and the window system is asked once.
            const double due = Base + Count * FrameTime;
            const int64_t now = Now();
            // Waking one past the whole part satisfies the strict comparison below: a due time of
            // 16.67 wakes at 17, one of exactly 20 at 21.
            if (now <= due)
                Application().WaitMessageFor(static_cast<int64_t>(std::floor(due)) + 1 - now);
            ProcessMessages();
            if (Now() > Base + Count * FrameTime) break;
        }
        // After a full second of frames Base moves by exactly 1000 ms, so rounding in FrameTime
        // cannot build up.
        if (++Count >= FFrameRate) {
            Base += 1000;
            Count = 0;
        }
        if (Now() > start + 2 * FrameTime) ResetTiming();
        if (DisplayIsDeep() && Application().Active()) {
            ++FrameWaits;
            return;
        }
        // With a shallow desktop or an inactive application the thread blocks here until something
        // arrives, then starts timing afresh and waits again, so no frame is handed out meanwhile.
        Application().WaitMessage();
        ResetTiming();
    }
}

// Unwinds through OnMain to the handler in AppIdle, so it belongs inside the main loop; KeyDown
// checks InMainLoop before calling it.
[[noreturn]] void TNimbraDraw::Reset() { throw ENimbraDrawReset(); }

void TNimbraDraw::ProcessMessages() {
    Application().ProcessMessages();
    if (Application().Terminated()) throw ENimbraDrawAbort();
}

// ---------------------------------------------------------------- hooks

void TNimbraDraw::AppIdle(bool& done) {
    // Messages can be pumped from within OnMain, and an idle call arriving then must not start a
    // second main loop.
    if (InMainLoop) return;
    InMainLoop = true;
    // A destructor does this so that exceptions leaving OnMain also clear InMainLoop; otherwise
    // later idle calls would return at once.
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
    std::string text, fileName;
    bool show = true;
    try {
        std::rethrow_exception(error);
    } catch (const ENimbraDrawReset&) {
        // A reset is no failure: it passes on before the box and the termination below.
        throw;
    } catch (const EAbort&) {
        show = false;
    } catch (...) {
        const TFailureText failure = DescribeFailure(error);
        text = failure.Text;
        fileName = failure.FileName;
    }
    if (FScreenMode == smFullScreen) {
        try {
            SetScreenMode(smWindow);
        } catch (...) {
            // The box is shown all the same.
        }
    }
    if (show) {
        FServices.MessageBoxes->ShowError(Application().Title, text, fileName);
        Application().SetExitCode(1);
    }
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
    // A missing board means closing was already agreed. The earlier handler may still refuse, and
    // then nothing is undone. After agreement the board is gone, which makes Flip do nothing and a
    // second query return at once.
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

// ---------------------------------------------------------------- movies

void TNimbraDraw::SetUseMovie(bool value) {
    if (value == FUseMovie) return;
    FUseMovie = value;
    if (!FInitialized) return;
    if (value)
        CreateMovieGraph();
    else
        FMovieGraph.reset();
}

void TNimbraDraw::CreateMovieGraph() {
    if (FMovieGraph) return;
    CheckMediaLibraries();
    FMovieGraph = std::make_unique<TMovieGraph>();
}

TRect TNimbraDraw::MovieWindowRect() const {
    // MovieRect is in board pixels. At (10, 20) with 100 by 80 it becomes (20, 40) with 200 by 160
    // in a zoomed window, and (170, 140) with 100 by 80 in unzoomed full screen.
    const int scale = PictureRect.Width() == 640 ? 2 : 1;
    return Bounds(PictureRect.Left + scale * MovieRect.Left, PictureRect.Top + scale * MovieRect.Top,
                  scale * MovieRect.Width(), scale * MovieRect.Height());
}

// Presents the board with the movie's frame over it in one picture: the
// board at the size of PictureRect (320 or 640 wide), the frame stretched
// into the movie's rectangle and cut to the picture.
void TNimbraDraw::PresentMovie() {
    if (!FBoard || !FInitialized || !FMovieGraph || !DisplayIsDeep()) return;
    TMovieGraph& graph = *FMovieGraph;
    const int scale = PictureRect.Width() == 640 ? 2 : 1;
    const int width = kPictureWidth * scale;
    const int height = kPictureHeight * scale;
    graph.Output.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const uint16_t* from = FBoard->ScanLine(y / scale);
        uint16_t* to = graph.Output.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) to[x] = from[x / scale];
    }
    const TVideoFrame& frame = graph.Frame;
    const TRect movie{scale * MovieRect.Left, scale * MovieRect.Top, scale * MovieRect.Right, scale * MovieRect.Bottom};
    const TRect shown = IntersectRect(movie, Rect(0, 0, width, height));
    // Until the first frame arrives the board goes out alone. A non-empty shown also means that
    // movie has width and height, so the divisions below cannot be by zero.
    if (graph.HasFrame && frame.Width > 0 && frame.Height > 0 && !shown.IsEmpty()) {
        for (int y = shown.Top; y < shown.Bottom; ++y) {
            const int64_t sy = int64_t(y - movie.Top) * frame.Height / movie.Height();
            const uint16_t* from = frame.Pixels.data() + sy * frame.Width;
            uint16_t* to = graph.Output.data() + static_cast<size_t>(y) * width;
            for (int x = shown.Left; x < shown.Right; ++x)
                to[x] = from[int64_t(x - movie.Left) * frame.Width / movie.Width()];
        }
    }
    FServices.Display->Presenter().Present(graph.Output.data(), width, height, width * 2, PictureRect);
}

void TNimbraDraw::PlayMovie(const std::string& fileName, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!FMovieGraph) return;
    // Every movie gets a fresh player.
    FMovieGraph.reset();
    CreateMovieGraph();
    // Runs on each way out, including a reset or abort thrown from RunMovie's message handling:
    // Flip returns to the plain board and the movie's length does not count as lag.
    struct TEnd {
        TNimbraDraw& Self;
        ~TEnd() {
            Self.MoviePlaying = false;
            if (Self.FMovieGraph) Self.FMovieGraph->Stop();
            Self.MovieRect = TRect{};
            Self.ResetTiming();
        }
    } end{*this};
    // The script's numbers, kept where the rectangle's arithmetic cannot overflow.
    MovieRect = Bounds(std::clamp(x, -kMovieCoordLimit, kMovieCoordLimit),
                       std::clamp(y, -kMovieCoordLimit, kMovieCoordLimit), std::clamp(width, 0, kMovieCoordLimit),
                       std::clamp(height, 0, kMovieCoordLimit));
    RunMovie(*FMovieGraph, fileName);
}

// The movie's own clock runs from its start and stands still while the
// application is inactive; each frame shows from its time until the next.
void TNimbraDraw::RunMovie(TMovieGraph& graph, const std::string& fileName) {
    TVideoDecoder& video = graph.Video;
    video.Open(fileName);
    TRect window = MovieWindowRect();
    if (!window.IsEmpty()) SetMovieFrameSize(video, window);
    FServices.Display->ShowCursor(false);
    MoviePlaying = true;
    graph.StartSound(MovieMixer ? MovieMixer : AudioDevice(), fileName);

    const double frameStep = video.FrameRate() > 0 ? 1.0 / video.FrameRate() : 0.04;
    const double duration = video.Duration();
    // Taken after the sound is started, so that time spent opening the file does not skip the
    // first frames.
    const int64_t start = Now();
    int64_t paused = 0;
    TVideoFrame next;
    bool haveNext = video.NextFrame(next);
    double lastTime = 0.0;
    for (;;) {
        const double now = double(Now() - start - paused) / 1000.0;
        bool shown = false;
        // Late frames are decoded but not shown: at 0.10 s with frames at 0.04, 0.08 and 0.12, the
        // first two are taken and the one at 0.08 is presented. Swapping avoids copying the
        // pixels.
        while (haveNext && next.Time <= now) {
            std::swap(graph.Frame, next);
            graph.HasFrame = true;
            lastTime = graph.Frame.Time;
            shown = true;
            haveNext = video.NextFrame(next);
        }
        if (shown) PresentMovie();
        // Complete once the last frame has had its time and the file's length is over.
        const double endTime = std::max(lastTime + frameStep, duration);
        // With a last frame at 9.96 s, a step of 0.04 and a duration of 10.2 the loop ends at
        // 10.2; a duration of 0 would end it at 10.0.
        if (!haveNext && now >= endTime) break;

        const double due = haveNext ? next.Time : endTime;
        // Rounded up so that the sleep does not end short of the due time; an overdue frame still
        // sleeps 1 ms, and a distant one wakes after 100 to handle messages.
        GetClock().SleepMs(std::clamp(static_cast<int>(std::ceil((due - now) * 1000.0)), 1, kMovieWaitMs));
        ProcessMessages();
        if (!Application().Active()) {
            const int64_t pauseStart = Now();
            graph.PauseSound();
            FServices.Display->ShowCursor(true);
            while (!Application().Active()) {
                Application().WaitMessage();
                ProcessMessages();
            }
            graph.ResumeSound();
            FServices.Display->ShowCursor(false);
            // Time spent inactive is taken off the movie's clock, so it goes on from the point
            // where it stopped.
            paused += Now() - pauseStart;
        }
        // A mode change or zoom while the movie plays: later frames come at the new size.
        const TRect moved = MovieWindowRect();
        if (moved.Width() != window.Width() || moved.Height() != window.Height()) {
            window = moved;
            if (!window.IsEmpty()) SetMovieFrameSize(video, window);
        }
    }
}

} // namespace kivo
