// The real program in a real window: the SDL services on an X display (the
// virtual one of the test run). The program starts in a game folder made by
// the test builders, runs its main loop, restarts on F12 and ends on the
// window's close request, with the keys and the close pushed onto SDL's own
// event queue. Without an X display the test is skipped.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/GameMain.h"
#include "app/QS_Base.h"
#include "app/QS_SaveFile.h"
#include "app/QS_Title.h"
#include "app/SceneScenario.h"
#include "data/DataBaseObj.h"
#include "data/QD_MapTree.h"
#include "demo/DemoGame.h"
#include "game/QGD_System.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"
#include "platform/Application.h"
#include "platform/MessageBox.h"
#include "platform/SdlPlatform.h"
#include "platform/Services.h"
#include "platform/X11Windows.h"
#include "support/BoardCheck.h"
#include "support/DatabaseBuilder.h"
#include "support/MapBuilder.h"
#include "support/ScratchFolder.h"
#include "support/X11Box.h"

namespace kivo {
namespace {

constexpr int kScancodeF12 = 69;

// Colour bars, so that what the window shows can be told from black.
class TBarsScene : public TQyrScene {
public:
    void Reset() override {
        TQyrScene::Reset();
        ++Resets;
        Updates = 0;
    }
    void Update() override {
        ScreenBoard().Brightness = 100;
        ++Updates;
        ++TotalUpdates;
        if (OnUpdate) OnUpdate(*this);
    }
    void Draw() override {
        for (int i = 0; i < 8; ++i)
            ScreenBoard().FillRect(TRect{i * 40, 0, i * 40 + 40, 240},
                                   RGBColor(i & 1 ? 255 : 0, i & 2 ? 255 : 0, i & 4 ? 255 : 0));
    }
    std::function<void(TBarsScene&)> OnUpdate;
    int Resets = 0;
    int Updates = 0;
    int TotalUpdates = 0;
};

TEST(PlayerWindowTest, RunsInAWindowRestartsOnF12AndClosesOnTheCloseRequest) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X display";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (!SdlHasVisibleDisplay()) GTEST_SKIP() << "SDL cannot show a window here";

    test::TScratchFolder folder;
    setenv("XDG_CONFIG_HOME", folder.MakeFolder("config").c_str(), 1);
    folder.Write("KIVO_RT.ini", std::string("[KIVO_RT]\nFullPackageFlag=1\n"));
    folder.Write("kivo_player.ini", std::string("[KIVO_RT]\nGameTitle=Window test\n"));
    {
        TQyrDataBase database;
        TDatabaseBuilder().AddDatabase().SaveToFile(folder.Path() + DataBaseFileName);
        TQyrMapTree tree;
        test::WriteMapTreeFile(tree, folder.Path());
    }

    // The SDL services, but error boxes are recorded instead of waiting for a click.
    TRecordingMessageBoxes boxes;
    TServices services = SdlServices();
    services.MessageBoxes = &boxes;
    SetServices(&services);
    Application().Reset();
    SdlCapturePresents(true);

    TBarsScene title;
    TSdlCapture shown;
    title.OnUpdate = [&](TBarsScene& scene) {
        if (scene.Resets == 1 && scene.Updates == 30) {
            shown = SdlLastCapture();
            const std::string shot = test::TestOutputDir() + "/player-window.png";
            test::RunCommand("command -v import >/dev/null && import -window root " +
                             test::ShellQuote(shot) + " 2>/dev/null");
            SdlPushKey(kScancodeF12, true, false, false);
            SdlPushKey(kScancodeF12, false, false, false);
        }
        if (scene.Resets == 2 && scene.Updates == 30) SdlPushQuit();
    };
    TGameMainOptions options;
    options.OnShown = [&] {
        if (FormQyrGameMain) FormQyrGameMain->Scenes[scTitle] = &title;
    };
    int frames = 0;
    options.OnDestroying = [&] { frames = GameDraw ? static_cast<int>(GameDraw->FrameWaits) : 0; };

    const std::string exe = folder.Path() + "kivo_player";
    const char* argv[] = {exe.c_str(), "", "", "Window"};
    const int code = GameProgram(4, argv, options);

    SdlCapturePresents(false);
    SetServices(nullptr);
    Application().Reset();

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(boxes.Shown().empty()) << boxes.Shown()[0].Text;
    EXPECT_EQ(title.Resets, 2);
    EXPECT_EQ(title.Updates, 30);
    // Two runs of the loop: 20 frames of reset and 30 passes each, at least.
    EXPECT_GE(frames, 2 * (20 + 29));
    // The zoomed window showed the bars (16-bit colours widened to 24 bits).
    ASSERT_EQ(shown.Width, 640);
    ASSERT_EQ(shown.Height, 480);
    const auto near = [](uint32_t actual, uint32_t expected) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(static_cast<int>(actual >> shift & 255) -
                         static_cast<int>(expected >> shift & 255)) > 8)
                return false;
        return true;
    };
    EXPECT_TRUE(near(shown.At(10, 10), 0x000000u)) << std::hex << shown.At(10, 10);
    EXPECT_TRUE(near(shown.At(90, 10), 0xFF0000u)) << std::hex << shown.At(90, 10);
    EXPECT_TRUE(near(shown.At(170, 470), 0x00FF00u)) << std::hex << shown.At(170, 470);
    EXPECT_TRUE(near(shown.At(630, 240), 0xFFFFFFu)) << std::hex << shown.At(630, 240);
}

// SDL's events, with a look at the game on the main thread whenever the
// program takes one.
class TWatchedEvents : public IEventSource {
public:
    TWatchedEvents(IEventSource& events, std::function<void()> look)
        : FEvents(events), FLook(std::move(look)) {}
    bool Poll(TPlatformEvent& event) override {
        FLook();
        return FEvents.Poll(event);
    }
    bool Wait(int timeoutMs) override { return FEvents.Wait(timeoutMs); }

private:
    IEventSource& FEvents;
    std::function<void()> FLook;
};

// The title's commands, top down.
constexpr int kNewGame = 0, kContinue = 1;

// What a player at the screen sees of the game, written by the main thread.
// The title's window and the load list count once their state has lasted
// into a frame after the one it came in: the fade that brought it has
// ended, and with it the drop of the presses made before.
struct TSeen {
    std::atomic<int> Scene{-1};
    std::atomic<int> Brightness{-1};
    // The title's command under its cursor while its window is open, or -1.
    std::atomic<int> TitleCommand{-1};
    // The slot under the load list's cursor while the list stands, or -1.
    std::atomic<int> ListSlot{-1};
    // A button is held, as the game latched it for the frame.
    std::atomic<bool> Held{false};

    void Look() {
        const int64_t frame = GameDraw ? GameDraw->FrameWaits : 0;
        Scene = GameSystem ? GameSystem->Scene : -1;
        Brightness = GameDraw && GameDraw->Board() ? GameDraw->Board()->Brightness : -1;
        const bool bright = Brightness == 100;
        TitleCommand = FTitle.Settle(bright && Scene == scTitle && TitleScene &&
                                             TitleScene->Started && TitleScene->Window.IsOpen()
                                         ? TitleScene->Window.Cursor
                                         : -1,
                                     frame);
        ListSlot = FList.Settle(bright && Scene == scSaveFile && SaveFileScene &&
                                        SaveFileScene->Started && SaveFileScene->ScrollOffset == 0
                                    ? SaveFileScene->SelectedSlot
                                    : -1,
                                frame);
        Held = GameInput && GameInput->Pressed.load() != 0;
    }

private:
    struct TSettled {
        int Value = -1;
        int64_t Since = 0;
        int Settle(int value, int64_t frame) {
            if (value != Value) {
                Value = value;
                Since = frame;
            }
            return frame > Since ? value : -1;
        }
    };
    TSettled FTitle, FList;
};

// The real player on X with no window manager, pressed only through the
// keyboard's way into its window: Continue on the title, a save that the
// list shows but that is broken, whose load fails with a box; Return closes
// the box, and then the title, back with the keyboard, answers the keys:
// New Game reaches the map. Every step has its bound; a step that does not
// come ends the program.
TEST(PlayerWindowTest, X11AfterTheBoxOfABrokenSaveTheTitleAnswersTheKeys) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X display";
    if (X11HasWindowManager()) GTEST_SKIP() << "a window manager gives the box the keyboard";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (!SdlHasVisibleDisplay()) GTEST_SKIP() << "SDL cannot show a window here";

    test::TScratchFolder folder;
    setenv("XDG_CONFIG_HOME", folder.MakeFolder("config").c_str(), 1);
    MakeDemoGame(folder.Path());
    // A title of this process alone: other programs may show windows.
    const std::string title = "Box test " + std::to_string(getpid());
    folder.Write("kivo_player.ini", "[KIVO_RT]\nGameTitle=" + title + "\n");
    // Listed, but a chunk after the header is cut short.
    test::WriteSaveHeaderFile(folder.Path(), 1, 100.0, "Broken", {0x65, 0x7F, 0x01, 0x02});

    TSeen seen;
    TWatchedEvents events(*SdlServices().Events, [&] { seen.Look(); });
    TServices services = SdlServices();
    services.Events = &events;
    SetServices(&services);
    Application().Reset();

    std::string failed; // the step that did not come
    test::TX11BoxOutcome box;
    std::thread player([&] {
        using namespace std::chrono;
        const auto until = steady_clock::now() + seconds(150);
        const auto nap = [] { std::this_thread::sleep_for(milliseconds(5)); };
        const auto waitFor = [&](const std::function<bool()>& condition) {
            while (!condition())
                if (steady_clock::now() > until)
                    return false;
                else
                    nap();
            return true;
        };
        unsigned long window = 0;
        // The keyboard sends to the window with the focus: nothing goes when
        // that is not the player's window.
        const auto type = [&](TX11Key key, TX11Stroke stroke) {
            if (X11InputFocus() == window) SendX11Key(window, key, stroke);
        };
        // The title's cursor to command, a press at a time (a press held
        // past its first move may move it on: the next goes back).
        const auto choose = [&](int command) {
            for (;;) {
                if (!waitFor([&] { return seen.TitleCommand >= 0 && !seen.Held; })) return false;
                const int at = seen.TitleCommand;
                if (at == command) break;
                const TX11Key key = at > command ? TX11Key::Up : TX11Key::Down;
                type(key, TX11Stroke::Press);
                const bool moved = waitFor([&] { return seen.TitleCommand != at; });
                type(key, TX11Stroke::Release);
                if (!moved) return false;
            }
            type(TX11Key::Return, TX11Stroke::PressAndRelease);
            return true;
        };
        const auto step = [&](const char* what, bool done) {
            if (!done && failed.empty()) failed = what;
            return done;
        };
        [&] {
            if (!step("the player's window shows", waitFor([&] {
                          const auto shown = FindX11Window(title);
                          window = shown ? shown->Id : 0;
                          return window != 0;
                      })))
                return;
            if (!step("the title offers Continue", choose(kContinue))) return;
            if (!step("the list shows the save", waitFor([&] { return seen.ListSlot == 1; })))
                return;
            test::TX11BoxCloser closer(window, "", seconds(30));
            type(TX11Key::Return, TX11Stroke::PressAndRelease);
            box = closer.Outcome();
            if (!step("the box shows and closes with Return", box.ClosedByReturn)) return;
            if (!step("the keyboard comes back",
                      waitFor([&] { return X11InputFocus() == window; })))
                return;
            if (!step("the title offers New Game", choose(kNewGame))) return;
            step("New Game reaches the map",
                 waitFor([&] { return seen.Scene == scField && seen.Brightness == 100; }));
        }();
        SdlPushQuit();
    });

    const std::string exe = folder.Path() + "kivo_player";
    const char* argv[] = {exe.c_str(), "TestPlay", "", "Window"};
    const int code = GameProgram(4, argv);
    player.join();

    SetServices(nullptr);
    Application().Reset();

    EXPECT_EQ(failed, "") << "the step that did not come";
    EXPECT_TRUE(box.Box) << "no box showed";
    EXPECT_TRUE(box.Focused) << "the box never had the keyboard";
    EXPECT_EQ(code, 0);
}

} // namespace
} // namespace kivo
