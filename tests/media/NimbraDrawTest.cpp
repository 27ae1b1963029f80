/*
 * Runs TNimbraDraw on a test platform whose clock moves only as the test or the frame wait
 * advances it, so frame times can be checked to the millisecond. Events are posted with a clock
 * time and take effect when WaitFrame, ProcessMessages or the application's Run reaches it; the
 * tests then read the component's state and what the display recorded. Timing rests on two values:
 * frame number Count is due at Base + Count x FrameTime, and a restart moves Base to the present.
 * Application() and MainQueue() are shared state, so loops that terminate the application reset it
 * before the next Run.
 */
#include "media/NimbraDraw.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "platform/Application.h"
#include "platform/KeyState.h"
#include "platform/MainQueue.h"
#include "support/TestPlatform.h"

namespace kivo {
namespace {

class NimbraDrawTest : public ::testing::Test {
protected:
    // 60 frames a second make a frame of 16.67 ms, which is no whole number of milliseconds, so
    // the rounding of due times shows up in the tests. The zoomed window gives a 640x480 picture
    // of the 320x240 board.
    NimbraDrawTest() {
        Draw.SetFrameRate(60);
        Draw.SetMaxLag(20);
        Draw.SetScreenZoom(true);
        Draw.SetScreenMode(smWindow);
    }
    // The timing is reset last, so that frame times count from the moment the display is up and
    // not from the construction of Draw.
    void Start() {
        Draw.Initialize();
        Draw.ResetTiming();
    }
    TPlatformEvent Event(TEventKind kind) {
        TPlatformEvent e;
        e.Kind = kind;
        return e;
    }
    // Clock time of a time of the component.
    int64_t At(int64_t drawMs) { return Draw.StartTick + drawMs; }

    // The order of these three matters: Draw takes the address of Form and uses P.Services, so it
    // must be built after both and destroyed before them.
    TTestPlatform P;
    TForm Form;
    TNimbraDraw Draw{&Form, P.Services};
};

// A frame time of 50 ms follows from the rate of 20 (1000 / 20). Construction already hooks the
// form's OnCloseQuery, before Initialize is called. The board belongs to a component with a form;
// without an owner there is none, so Board() must be checked for null.
TEST(NimbraDrawCreate, ConstructorValues) {
    TTestPlatform p;
    TForm form;
    TNimbraDraw draw(&form, p.Services);
    EXPECT_EQ(draw.FrameRate(), 20);
    EXPECT_DOUBLE_EQ(draw.FrameTime, 50.0);
    EXPECT_EQ(draw.MaxLag(), 4);
    EXPECT_EQ(draw.ScreenMode(), smFullScreen);
    EXPECT_FALSE(draw.ScreenZoom());
    EXPECT_TRUE(draw.LowResolution());
    EXPECT_TRUE(draw.UseMovie());
    EXPECT_EQ(draw.StartTick, p.Clock.NowMs());
    ASSERT_NE(draw.Board(), nullptr);
    EXPECT_EQ(draw.Board()->GetWidth(), 320);
    EXPECT_EQ(draw.Board()->GetHeight(), 240);
    EXPECT_TRUE(static_cast<bool>(form.OnCloseQuery));

    TNimbraDraw ownerless(nullptr, p.Services);
    EXPECT_EQ(ownerless.Board(), nullptr);
}

TEST_F(NimbraDrawTest, FramesAreDueAtBasePlusMultiplesOfTheFrameTime) {
    Start();
    const int64_t base = Draw.Base;
    std::vector<int64_t> returned;
    for (int i = 0; i < 60; ++i) {
        Draw.WaitFrame();
        returned.push_back(Draw.Now() - base);
    }
    // Frame n is due at n x 16.67 ms; the wait returns at the first ms past it.
    EXPECT_EQ(returned[0], 1);
    // Due times are fractions and the clock counts whole milliseconds: frame 1 is due at 16.67 and
    // returns at 17, frame 2 at 33.33 and returns at 34. Frame 3 is due at exactly 50 and returns
    // at 51, because the wait has to get past the due time, not just reach it.
    EXPECT_EQ(returned[1], 17);
    EXPECT_EQ(returned[2], 34);
    EXPECT_EQ(returned[3], 51);
    EXPECT_EQ(returned[59], 984);
    // After 60 frames, one full second, Base moves on by exactly 1000 and Count starts again at 0.
    // The frame after that is number 0 of the new second, due at 1000, hence the return at 1001.
    // Moving Base by whole seconds keeps the rounding of single frames from adding up.
    EXPECT_EQ(Draw.Base, base + 1000);
    EXPECT_EQ(Draw.Count, 0);
    Draw.WaitFrame();
    EXPECT_EQ(Draw.Now() - base, 1001);
    EXPECT_EQ(Draw.Count, 1);
    // The lag is the number of frame times gone since Base, rounded down, less Count: here 1 /
    // 16.67 gives 0, less 1 is -1. Zero would mean that the next frame is already due.
    EXPECT_EQ(Draw.GetLag(), -1) << "returned just past its due time, the next frame not yet due";
}

// The scripted events, counting how often the pump looks and how long it waits.
class TCountingEvents : public IEventSource {
public:
    explicit TCountingEvents(IEventSource& inner) : Inner(inner) {}
    bool Poll(TPlatformEvent& event) override {
        ++Polls;
        return Inner.Poll(event);
    }
    bool Wait(int timeoutMs) override {
        ++Waits;
        // Sums the timeouts asked for, not the time that passed. The two agree only while no event
        // cuts a wait short, so the test reads the sum before it posts its key.
        WaitedMs += timeoutMs;
        return Inner.Wait(timeoutMs);
    }
    IEventSource& Inner;
    int Polls = 0, Waits = 0;
    int64_t WaitedMs = 0;
};

TEST_F(NimbraDrawTest, TheWaitSleepsOnEventsInsteadOfSpinning) {
    TCountingEvents counting(P.Events);
    // Draw exists already at this point, so the counts below also depend on it looking up Events
    // through P.Services at each use.
    P.Services.Events = &counting;
    Start();
    const int64_t base = Draw.Base;
    for (int i = 0; i < 60; ++i)
        Draw.WaitFrame();
    EXPECT_EQ(Draw.Now() - base, 984) << "the same frame times as ever";
    // Without events a frame is one wait to the first millisecond past its
    // due time and one look after it: the thread wakes once a frame (the
    // first frame, due at once, only sleeps its short millisecond).
    EXPECT_EQ(counting.Waits, 59);
    EXPECT_EQ(counting.Polls, 60);
    EXPECT_EQ(counting.WaitedMs, 984 - 1) << "all of the time is spent waiting for events";

    // Events, posted messages and timers are still handled when they come,
    // not at the end of the frame.
    std::vector<int64_t> keyTimes, tickTimes;
    Form.WindowProc = [&](const TPlatformEvent& e) {
        if (e.Kind == TEventKind::KeyDown) keyTimes.push_back(Draw.Now() - base);
    };
    const int timer = MainQueue().SetTimer(5, [&] { tickTimes.push_back(Draw.Now() - base); });
    // The event queue works in clock time while base and Draw.Now() count from StartTick, so At()
    // converts. The key comes at 990, between the timer's ticks: set at 984 with a period of 5, it
    // fires at 989, 994 and 999, and the next tick at 1004 would lie beyond the frame's end at
    // 1001.
    P.Events.PostKey(At(base + 990), vkSpace);
    Draw.WaitFrame(); // due at 1000
    MainQueue().KillTimer(timer);
    EXPECT_EQ(Draw.Now() - base, 1001);
    EXPECT_EQ(keyTimes, std::vector<int64_t>{990});
    EXPECT_EQ(tickTimes, (std::vector<int64_t>{989, 994, 999}));
    // The counter is a local of this test, while P and Draw live until the fixture is torn down;
    // the pointer must not outlive it.
    P.Services.Events = &P.Events;
}

TEST_F(NimbraDrawTest, AStallRestartsTheTimingOnce) {
    Start();
    for (int i = 0; i < 5; ++i) Draw.WaitFrame();
    P.Clock.Advance(500); // 30 frames late
    // Five waits end at 67 ms, the stall makes it 567. 567 / 16.67 is 34 whole frames, less the 5
    // already counted leaves 29, which is above the MaxLag of 20 and so makes the next wait
    // restart the timing instead of catching up.
    EXPECT_EQ(Draw.GetLag(), 29);
    const int64_t stalled = Draw.Now();
    Draw.WaitFrame();
    EXPECT_EQ(Draw.Base, stalled + 1) << "re-based after the 1 ms sleep";
    EXPECT_EQ(Draw.Count, 1);
    // From here on frames come at the normal pace: six in 100 ms, not 30 at once.
    int frames = 0;
    // Base is now stalled + 1 and Count 1, so the waits return at 18, 35, 52, 68, 85 and 102 ms
    // after the stall. The fifth still lies below 100, so a sixth is started, and that one ends
    // the loop.
    while (Draw.Now() < stalled + 100) {
        Draw.WaitFrame();
        ++frames;
    }
    EXPECT_EQ(frames, 6);
}

TEST_F(NimbraDrawTest, ALagUpToMaxLagIsCaughtUp) {
    Start();
    Draw.WaitFrame();
    // The clock then stands at 161 ms. Frames 1 to 9 are overdue, the last of them due at 150, and
    // since that is within MaxLag, Base stays and they are worked off one after another.
    P.Clock.Advance(16 * 10); // 10 frames late, below MaxLag 20
    int quick = 0;
    int64_t before = Draw.Now();
    for (int i = 0; i < 10; ++i) {
        Draw.WaitFrame();
        // A late frame may still take a short sleep of a millisecond, so a gap of up to 2 ms
        // counts as returning at once; a frame at normal pace would take 16 or 17.
        if (Draw.Now() - before <= 2) ++quick;
        before = Draw.Now();
    }
    EXPECT_GE(quick, 8) << "late frames return at once to catch up";
}

TEST_F(NimbraDrawTest, AWaitThatOverranTwoFramesRestartsTheTiming) {
    Start();
    // Two frames are 33.3 ms, so 40 ms spent in one message overrun them. Unlike the stall before
    // a wait, which leaves Count at 1, this restart happens at the end of the wait: Base is the
    // time of return and Count is 0, so the next frame is due at once.
    Draw.WaitFrame();
    // A message handled inside the wait takes 40 ms.
    MainQueue().Post([this] { P.Clock.Advance(40); });
    Draw.WaitFrame();
    EXPECT_EQ(Draw.Base, Draw.Now());
    EXPECT_EQ(Draw.Count, 0);
}

// A rate of zero or less is ignored and the former one stays, which also keeps FrameTime from
// being a division by zero. MaxLag is raised to at least 1 instead: -3 and 0 are both stored as 1.
TEST_F(NimbraDrawTest, FrameRateAndMaxLagSetters) {
    Draw.SetFrameRate(0);
    EXPECT_EQ(Draw.FrameRate(), 60);
    Draw.SetFrameRate(-5);
    EXPECT_EQ(Draw.FrameRate(), 60);
    Draw.SetFrameRate(50);
    EXPECT_DOUBLE_EQ(Draw.FrameTime, 20.0);
    const std::pair<int, int> lags[] = {{0, 1}, {1, 1}, {-3, 1}, {2, 2}, {20, 20}};
    for (auto [given, stored] : lags) {
        Draw.SetMaxLag(given);
        EXPECT_EQ(Draw.MaxLag(), stored) << given;
    }
}

TEST_F(NimbraDrawTest, AnInactiveApplicationBlocksAndReBases) {
    Start();
    Draw.WaitFrame();
    int ticks = 0;
    // One WaitFrame spans the whole second without focus. A 50 ms timer could tick about 20 times
    // in it; asking for 15 proves that the queue is served during the block without fixing the
    // exact count.
    MainQueue().SetTimer(50, [&] { ++ticks; });
    P.Events.Post(P.Clock.NowMs() + 5, Event(TEventKind::FocusLost));
    P.Events.Post(P.Clock.NowMs() + 1000, Event(TEventKind::FocusGained));
    const int64_t regained = Draw.Now() + 1000;
    Draw.WaitFrame();
    EXPECT_TRUE(Application().Active());
    EXPECT_GE(Draw.Now(), regained);
    EXPECT_GE(Draw.Base, regained - 1) << "re-based when the focus came back";
    EXPECT_LE(Draw.Count, 1);
    EXPECT_GE(ticks, 15) << "timers are served while the application is inactive";
    EXPECT_TRUE(P.Display.CursorShown == false);
}

TEST_F(NimbraDrawTest, PostedMessagesRunInsideTheFrameWait) {
    Start();
    int ran = 0;
    MainQueue().Post([&] { ++ran; });
    Draw.WaitFrame();
    EXPECT_EQ(ran, 1);
}

// Zoom doubles the picture in a window, whatever the resolution setting. In full screen the low
// resolution fills its 320x240 screen and zoom has no effect; at 640x480 an unzoomed picture is
// centred, with its left at (640 - 320) / 2 = 160 and its top at (480 - 240) / 2 = 120.
TEST_F(NimbraDrawTest, PictureRectForEveryModeAndZoom) {
    struct TCase {
        TScreenMode Mode;
        bool Low, Zoom;
        TRect Picture;
        bool FullScreen;
        int ScreenW, ScreenH;
    };
    const TCase cases[] = {
        {smWindow, true, false, Rect(0, 0, 320, 240), false, 320, 240},
        {smWindow, true, true, Rect(0, 0, 640, 480), false, 640, 480},
        {smWindow, false, false, Rect(0, 0, 320, 240), false, 320, 240},
        {smWindow, false, true, Rect(0, 0, 640, 480), false, 640, 480},
        {smFullScreen, true, false, Rect(0, 0, 320, 240), true, 320, 240},
        {smFullScreen, true, true, Rect(0, 0, 320, 240), true, 320, 240},
        {smFullScreen, false, false, Rect(160, 120, 480, 360), true, 640, 480},
        {smFullScreen, false, true, Rect(0, 0, 640, 480), true, 640, 480},
    };
    for (const TCase& c : cases) {
        // Settings made before Initialize and settings changed on a running component must lead to
        // the same picture and screen.
        for (bool initialized : {false, true}) {
            TForm form;
            TNimbraDraw draw(&form, P.Services);
            auto set = [&] {
                draw.SetScreenMode(c.Mode);
                draw.SetLowResolution(c.Low);
                draw.SetScreenZoom(c.Zoom);
            };
            if (initialized) {
                draw.Initialize();
                set();
            } else {
                set();
                draw.Initialize();
            }
            EXPECT_EQ(draw.PictureRect, c.Picture) << int(c.Mode) << c.Low << c.Zoom << initialized;
            EXPECT_EQ(P.Display.FullScreen, c.FullScreen);
            EXPECT_EQ(P.Display.ScreenWidth, c.ScreenW);
            EXPECT_EQ(P.Display.ScreenHeight, c.ScreenH);
        }
    }
}

// Only the first mode change is made to fail. The component then gives up LowResolution for good,
// not just for this attempt, and takes 640x480, where the fixture's zoom makes the picture fill
// the screen.
TEST_F(NimbraDrawTest, ARefusedLowResolutionFallsBackTo640x480) {
    Draw.SetScreenMode(smFullScreen);
    P.Display.FailNextMode = kDisplayFailed;
    Draw.Initialize();
    EXPECT_FALSE(Draw.LowResolution());
    EXPECT_EQ(Draw.PictureRect, Rect(0, 0, 640, 480));
    EXPECT_EQ(P.Display.ScreenWidth, 640);
}

TEST_F(NimbraDrawTest, DisplayFailuresRaiseTheirErrors) {
    // In a window there is no other resolution to fall back to, so the failure reaches the caller
    // as an exception. Its text joins a fixed heading and the result's description with a carriage
    // return, and Code keeps the raw result.
    P.Display.FailNextMode = kDisplayFailed;
    try {
        Draw.Initialize();
        FAIL() << "no exception";
    } catch (const EDirectDrawError& e) {
        EXPECT_EQ(e.Message, "DirectDraw Error\r(Test failure)");
        EXPECT_EQ(e.Code, kDisplayFailed);
    }
    EXPECT_NO_THROW(CheckDirectDrawResult(kDisplayOk, "x"));
    EXPECT_THROW(CheckDirectDrawResult(kDisplayOutOfMemory, "x"), EOutOfMemory);
    EXPECT_EQ(EDirectShowError(-3, "NOT_FOUND").Message, "DirectShow Error\r(NOT_FOUND)");
    EXPECT_EQ(ENimbraDrawReset().Message, "");
    EXPECT_EQ(ENimbraDrawAbort().Message, "");
}

TEST_F(NimbraDrawTest, FlipPresentsTheBoardIntoPictureRect) {
    Start();
    // Right and bottom of a rectangle are exclusive, so this fills the single pixel (10, 20). Pure
    // red is 0xF800 in RGB565, the five top bits. The presenter gets the board at 320 wide
    // together with a 640x480 target; the enlarging is left to it.
    Draw.Board()->FillRect(Rect(10, 20, 11, 21), RGBColor(255, 0, 0));
    Draw.Flip();
    EXPECT_EQ(P.Display.Recorder.PresentCount, 1);
    EXPECT_EQ(P.Display.Recorder.LastDest, Rect(0, 0, 640, 480));
    EXPECT_EQ(P.Display.Recorder.LastWidth, 320);
    EXPECT_EQ(P.Display.Recorder.PixelAt(10, 20), 0xF800);
    EXPECT_EQ(P.Display.Recorder.PixelAt(11, 20), 0x0000);
    // A window needs a display of 16 bits or more.
    P.Display.BitsPerPixel = 8;
    Draw.Flip();
    EXPECT_EQ(P.Display.Recorder.PresentCount, 1);
}

TEST_F(NimbraDrawTest, AThousandFramesOnTheVirtualClock) {
    Start();
    const int64_t start = Draw.Now();
    for (int i = 0; i < 1000; ++i) {
        Draw.Flip();
        Draw.WaitFrame();
    }
    EXPECT_EQ(P.Display.Recorder.PresentCount, 1000);
    // The first wait returns at 1 ms and the 1000th 999 frame times later, 16650 + 1. A tolerance
    // of one millisecond over 1000 frames shows that rounding does not build up.
    EXPECT_NEAR(static_cast<double>(Draw.Now() - start), 999 * 1000.0 / 60 + 1, 1);
}

TEST_F(NimbraDrawTest, F12InANestedFrameLoopUnwindsToTheIdleHook) {
    Start();
    int entries = 0;
    int64_t unwoundAt = 0;
    // F12 makes WaitFrame throw ENimbraDrawReset, which leaves both endless loops at once. The
    // handler only notes the time and must throw again, since the idle hook is what catches the
    // reset and lets OnMain be entered a second time; that entry terminates, or Run would not end.
    Draw.OnMain = [&] {
        ++entries;
        if (entries == 2) {
            Application().Terminate();
            return;
        }
        try {
            for (;;) {          // the main loop
                for (;;) {      // a scene's nested loop
                    Draw.Flip();
                    Draw.WaitFrame();
                }
            }
        } catch (const ENimbraDrawReset&) {
            unwoundAt = Draw.Now();
            throw;
        }
    };
    P.Events.PostKey(At(200), vkF12);
    Application().Run();
    EXPECT_EQ(entries, 2);
    EXPECT_GE(unwoundAt, 200);
    EXPECT_LE(unwoundAt, 220);
    EXPECT_FALSE(Draw.InMainLoop);
    EXPECT_TRUE(P.MessageBoxes.Shown().empty()) << "a restart is no error";
}

TEST_F(NimbraDrawTest, ScreenKeys) {
    Start();
    struct TCase {
        const char* Name;
        int Key;
        bool Alt;
        TScreenMode Mode;
        bool Zoom;
    };
    const TCase cases[] = {
        {"F4 toggles", vkF4, false, smFullScreen, true},
        {"Alt+F4 does not toggle", vkF4, true, smWindow, true},
        {"Alt+Enter toggles", vkReturn, true, smFullScreen, true},
        {"Enter alone does nothing", vkReturn, false, smWindow, true},
        {"F5 zooms", vkF5, false, smWindow, false},
        {"F9 is no screen key", vkF9, false, smWindow, true},
    };
    for (const TCase& c : cases) {
        TForm form;
        TNimbraDraw draw(&form, P.Services);
        draw.SetScreenMode(smWindow);
        draw.SetScreenZoom(true);
        draw.Initialize();
        int frames = 0;
        TScreenMode mode = smWindow;
        bool zoom = false;
        draw.OnMain = [&] {
            // Five frames take about 67 ms, enough for the key posted at 20 ms to be handled. Mode
            // and zoom are copied before Terminate, because ending the application would turn full
            // screen back into a window and hide the result.
            for (; frames < 5; ++frames) draw.WaitFrame();
            mode = draw.ScreenMode();
            zoom = draw.ScreenZoom();
            Application().Terminate(); // the end leaves full screen for a window
        };
        TPlatformEvent down;
        down.Kind = TEventKind::KeyDown;
        down.VirtualKey = c.Key;
        down.Alt = c.Alt;
        P.Events.Post(P.Clock.NowMs() + 20, down);
        Application().Run();
        Application().Reset();
        EXPECT_EQ(mode, c.Mode) << c.Name;
        EXPECT_EQ(zoom, c.Zoom) << c.Name;
    }
}

// Both keys act only while InMainLoop is set, that is while OnMain runs. A reset thrown here would
// have no idle hook above it to catch it.
TEST_F(NimbraDrawTest, ScreenKeysAreIgnoredOutsideTheMainLoop) {
    Start();
    P.Events.PostKey(P.Clock.NowMs(), vkF4);
    P.Events.PostKey(P.Clock.NowMs(), vkF12);
    EXPECT_NO_THROW(Draw.WaitFrame());
    EXPECT_EQ(Draw.ScreenMode(), smWindow);
}

// The mouse keeps its place on the picture, not on the screen: the position is turned into a
// picture pixel with the old layout and back with the new one. In the last case (100, 60) of the
// plain window becomes (260, 180), moved by the margins of 160 and 120.
TEST_F(NimbraDrawTest, ToggleTwiceKeepsTheWindowAndTheMousePixel) {
    Start();
    P.Display.Mouse = TPoint{400, 300}; // picture pixel (200, 150) of the zoomed window
    Draw.ToggleScreenMode();
    EXPECT_EQ(P.Display.Mouse, (TPoint{200, 150})) << "low-resolution full screen shows the picture 1:1";
    Draw.ToggleScreenMode();
    EXPECT_EQ(P.Display.Mouse, (TPoint{400, 300}));
    EXPECT_FALSE(P.Display.FullScreen);
    EXPECT_EQ(P.Display.ScreenWidth, 640);
    EXPECT_EQ(Draw.PictureRect, Rect(0, 0, 640, 480));
    // 640x480 full screen, not zoomed: the picture sits in the middle.
    Draw.SetScreenZoom(false);
    Draw.SetLowResolution(false);
    P.Display.Mouse = TPoint{100, 60};
    Draw.ToggleScreenMode();
    EXPECT_EQ(P.Display.Mouse, (TPoint{260, 180}));
}

TEST_F(NimbraDrawTest, ModeChangesFireOnModeChangeAndRestartTheTiming) {
    int changes = 0;
    Draw.OnModeChange = [&] { ++changes; };
    Start();
    EXPECT_EQ(changes, 1);
    Draw.WaitFrame();
    Draw.WaitFrame();
    Draw.ToggleScreenMode();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(Draw.Count, 0);
    // Draw is in full screen by now, so this changes the screen from 320x240 to 640x480 and counts
    // as a mode change of its own.
    Draw.SetLowResolution(false);
    EXPECT_EQ(changes, 3);
}

TEST_F(NimbraDrawTest, CursorHiddenWhileActive) {
    Start();
    EXPECT_FALSE(P.Display.CursorShown);
    P.Events.Post(P.Clock.NowMs(), Event(TEventKind::FocusLost));
    // ProcessMessages returns although the application is now inactive. It is WaitFrame that
    // blocks until the focus is back.
    Draw.ProcessMessages();
    EXPECT_TRUE(P.Display.CursorShown);
    P.Events.Post(P.Clock.NowMs(), Event(TEventKind::FocusGained));
    Draw.ProcessMessages();
    EXPECT_FALSE(P.Display.CursorShown);
}

TEST_F(NimbraDrawTest, ScreenSaverOffWhileRunningAndRestoredOnClose) {
    // Must be set before Start: Initialize saves the present setting and then switches the saver
    // off, and closing puts the saved value back.
    P.Display.ScreenSaver = true;
    Start();
    EXPECT_TRUE(Draw.SavedScreenSaver);
    EXPECT_FALSE(P.Display.ScreenSaver);
    Application().Close();
    EXPECT_TRUE(P.Display.ScreenSaver);
}

TEST_F(NimbraDrawTest, CloseRequestRunsTheFormsCloseQuery) {
    bool refuse = true;
    int asked = 0;
    TForm form;
    // Assigned before the component is built, because the constructor puts its own handler into
    // OnCloseQuery. The form's handler still runs through it and can refuse. Once it agrees, the
    // board is released, the application terminates and ProcessMessages throws, so the caller's
    // loop is left without a check of its own.
    form.OnCloseQuery = [&](bool& canClose) {
        ++asked;
        if (refuse) canClose = false;
    };
    TNimbraDraw draw(&form, P.Services);
    draw.Initialize();
    P.Events.Post(P.Clock.NowMs(), Event(TEventKind::CloseRequest));
    draw.ProcessMessages();
    EXPECT_EQ(asked, 1);
    EXPECT_NE(draw.Board(), nullptr);
    EXPECT_FALSE(Application().Terminated());
    refuse = false;
    P.Events.Post(P.Clock.NowMs(), Event(TEventKind::CloseRequest));
    EXPECT_THROW(draw.ProcessMessages(), ENimbraDrawAbort);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(draw.Board(), nullptr);
    EXPECT_TRUE(Application().Terminated());
    draw.Flip(); // nothing to present any more
    EXPECT_EQ(P.Display.Recorder.PresentCount, 0);
}

TEST_F(NimbraDrawTest, ProcessMessagesAbortsWhenTerminating) {
    Start();
    Application().Terminate();
    EXPECT_THROW(Draw.ProcessMessages(), ENimbraDrawAbort);
    EXPECT_THROW(Draw.WaitFrame(), ENimbraDrawAbort);
}

TEST_F(NimbraDrawTest, ExceptionHook) {
    Application().Title = "My Game";
    struct TCase {
        const char* Name;
        std::function<void()> Raise;
        bool Shown;
        std::string Text;
    };
    const TCase cases[] = {
        {"message", [] { throw Exception("Map0001.qmu not found"); }, true, "Map0001.qmu not found"},
        {"std", [] { throw std::runtime_error("bad"); }, true, "bad"},
        {"memory", [] { throw std::bad_alloc(); }, true, "Insufficient memory."},
        {"abort", [] { throw EAbort(); }, false, ""},
        {"draw abort", [] { throw ENimbraDrawAbort(); }, false, ""},
    };
    // The list of message boxes grows over all cases, so each case compares its length with a
    // running count. The two aborts must end the application as the errors do, but without adding
    // a box.
    size_t shown = 0;
    for (const TCase& c : cases) {
        Application().Reset();
        Application().Title = "My Game";
        TForm form;
        TNimbraDraw draw(&form, P.Services);
        draw.SetScreenMode(smFullScreen);
        draw.Initialize();
        draw.OnMain = c.Raise;
        Application().Run();
        EXPECT_TRUE(Application().Terminated()) << c.Name;
        EXPECT_EQ(draw.ScreenMode(), smWindow) << c.Name << ": full screen is left for a window";
        const auto boxes = P.MessageBoxes.Shown();
        ASSERT_EQ(boxes.size(), shown + (c.Shown ? 1 : 0)) << c.Name;
        if (c.Shown) {
            EXPECT_EQ(boxes.back().Caption, "My Game");
            EXPECT_EQ(boxes.back().Text, c.Text);
            ++shown;
        }
    }
}

TEST_F(NimbraDrawTest, ResetFromTheMainLoopStartsItAgain) {
    Start();
    int entries = 0;
    Draw.OnMain = [&] {
        if (++entries == 3) {
            Application().Terminate();
            return;
        }
        Draw.Reset();
    };
    Application().Run();
    EXPECT_EQ(entries, 3);
    EXPECT_TRUE(P.MessageBoxes.Shown().empty());
}

TEST_F(NimbraDrawTest, IdleHookDoesNotReenter) {
    Start();
    int entries = 0;
    Draw.OnMain = [&] {
        ++entries;
        bool done = true;
        // The flag tells the two calls apart: the nested one leaves it true, the outer one sets
        // its own to false. Without the guard OnMain and AppIdle would call each other without
        // end.
        Draw.AppIdle(done); // re-entered: returns at once
        EXPECT_TRUE(done);
    };
    bool done = true;
    Draw.AppIdle(done);
    EXPECT_FALSE(done);
    EXPECT_EQ(entries, 1);
    EXPECT_FALSE(Draw.InMainLoop);
}

TEST_F(NimbraDrawTest, AShallowDesktopPausesTheWindowedGame) {
    Start();
    P.Display.BitsPerPixel = 8;
    // F4 changes to full screen, which ends the pause.
    int frames = 0;
    TScreenMode mode = smWindow;
    // With 8 bits per pixel the first WaitFrame cannot finish until F4 arrives at 300 ms, so
    // frames stays at 1 and the elapsed time proves the pause. The key has to be handled during
    // the pause, or it would never end.
    Draw.OnMain = [&] {
        Draw.WaitFrame();
        ++frames;
        mode = Draw.ScreenMode();
        Application().Terminate();
    };
    P.Events.PostKey(P.Clock.NowMs() + 300, vkF4);
    const int64_t start = Draw.Now();
    Application().Run();
    EXPECT_EQ(frames, 1);
    EXPECT_GE(Draw.Now() - start, 300);
    EXPECT_EQ(mode, smFullScreen);
}

TEST_F(NimbraDrawTest, AShallowDesktopPaintsTheNotice) {
    Start();
    P.Display.BitsPerPixel = 8;
    P.Events.Post(P.Clock.NowMs(), Event(TEventKind::Expose));
    Draw.ProcessMessages();
    const TRecordingPresenter& shown = P.Display.Recorder;
    ASSERT_EQ(shown.PresentCount, 1);
    EXPECT_EQ(shown.LastDest, Rect(0, 0, 640, 480));
    ASSERT_EQ(shown.LastWidth, 640);
    int white = 0, elsewhere = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint16_t c = shown.PixelAt(x, y);
            if (c == 0) continue;
            // Red and blue have five bits each in RGB565, so equal values mean an untinted pixel.
            // Smoothed letter edges are gray, which is why the test does not ask for pure white.
            EXPECT_EQ(c >> 11, c & 31) << "gray";
            if (y > 220 && y < 260 && x > 100 && x < 540)
                ++white;
            else
                ++elsewhere;
        }
    EXPECT_GT(white, 300) << "white text across the middle";
    EXPECT_EQ(elsewhere, 0) << "black everywhere else";
    // With a deep desktop the paint presents the board.
    P.Display.BitsPerPixel = 24;
    P.Events.Post(P.Clock.NowMs(), Event(TEventKind::Expose));
    Draw.ProcessMessages();
    EXPECT_EQ(shown.PresentCount, 2);
    EXPECT_EQ(shown.LastWidth, 320);
}

} // namespace
} // namespace kivo
