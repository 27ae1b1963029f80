// The real program in a real window: the SDL services on an X display (the
// virtual one of the test run). The program starts in a game folder made by
// the test builders, runs its main loop, restarts on F12 and ends on the
// window's close request, with the keys and the close pushed onto SDL's own
// event queue. Without an X display the test is skipped.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/GameMain.h"
#include "app/QS_Base.h"
#include "data/DataBaseObj.h"
#include "data/QD_MapTree.h"
#include "game/QGD_System.h"
#include "media/NimbraDraw.h"
#include "platform/Application.h"
#include "platform/MessageBox.h"
#include "platform/SdlPlatform.h"
#include "platform/Services.h"
#include "support/BoardCheck.h"
#include "support/DatabaseBuilder.h"
#include "support/MapBuilder.h"
#include "support/ScratchFolder.h"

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

} // namespace
} // namespace kivo
