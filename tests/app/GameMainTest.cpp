#include "app/GameMain.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "app/QS_Base.h"
#include "app/QS_Battle.h"
#include "app/QS_Debug.h"
#include "app/QS_Field.h"
#include "app/QS_GameOver.h"
#include "app/QS_Menu.h"
#include "app/QS_Name.h"
#include "app/QS_SaveFile.h"
#include "app/QS_Shop.h"
#include "app/QS_Title.h"
#include "data/DataBaseObj.h"
#include "data/QD_Map.h"
#include "data/QD_MapTree.h"
#include "data/QD_System.h"
#include "game/QGD_System.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"
#include "media/RuntimeData.h"
#include "platform/Clock.h"
#include "platform/KeyState.h"
#include "platform/MediaDecoder.h"
#include "platform/Registry.h"
#include "platform/Services.h"
#include "support/Harness.h"
#include "support/TickCount.h"

namespace kivo {
namespace {

using test::TGameHarness;

// The first present of the main loop: the first after the last reset's
// black frame (presents of the reset come at the frame the reset began).
size_t FirstLoopPresent(const TGameHarness& game) {
    for (size_t i = 1; i < game.Boards.size(); ++i)
        if (game.Boards[i].Frame > game.Boards[i - 1].Frame) return i;
    return game.Boards.size();
}

// ---------------------------------------------------------------- package check

struct TPackageCase {
    const char* Name;
    bool FullPackageFlag;
    bool RegistryValue;
    bool CmnFolder;
    bool Runs;
};

class PackageCheckTest : public ::testing::TestWithParam<TPackageCase> {};

TEST_P(PackageCheckTest, FindsThePackageOrEndsBeforeAnyWindow) {
    const TPackageCase& c = GetParam();
    TGameHarness game;
    game.WriteGame();
    game.Folder.Write(
        "KIVO_RT.ini",
        std::string(c.FullPackageFlag ? "[KIVO_RT]\nFullPackageFlag=1\n" : "[KIVO_RT]\n"));
    const std::string package = game.Folder.MakeFolder("Shared");
    if (c.RegistryValue) SetRuntimePackagePath(package);
    if (c.CmnFolder) game.Folder.MakeFolder("CMN");

    const int code = game.Run(3);
    if (c.Runs) {
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(game.Boxes().empty());
        EXPECT_GE(game.FramesRun, 3);
    } else {
        EXPECT_NE(code, 0);
        ASSERT_EQ(game.Boxes().size(), 1u);
        EXPECT_EQ(game.Boxes()[0].Caption, "Fablekin");
        EXPECT_EQ(game.Boxes()[0].Text,
                  "The Fablekin Runtime Package is not present or not registered.");
        EXPECT_TRUE(game.Boards.empty());
        EXPECT_TRUE(game.AudioCalls.empty());
        EXPECT_EQ(game.Display().ModeChanges, 0);
    }
    const std::string stored =
        TRegistryIniFile(PackageRegistryKey).ReadString("", PackagePathValue, "");
    if (c.CmnFolder && !c.FullPackageFlag && !c.RegistryValue) {
        EXPECT_EQ(stored, game.Folder.Path() + "CMN"); // taken and written
    } else if (!c.RegistryValue && !c.CmnFolder) {
        EXPECT_EQ(stored, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    , PackageCheckTest,
    ::testing::Values(TPackageCase{"FlagSet", true, false, false, true},
                      TPackageCase{"NothingFound", false, false, false, false},
                      TPackageCase{"CmnFolderBesideTheExecutable", false, false, true, true},
                      TPackageCase{"RegistryValue", false, true, false, true},
                      TPackageCase{"FlagSetAndCmnFolder", true, false, true, true}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------- arguments

struct TArgumentCase {
    const char* Name;
    std::vector<std::string> Args;
    bool BattleTest, TestPlay, Logo, Title, Window;
};

class ArgumentTest : public ::testing::TestWithParam<TArgumentCase> {};

TEST_P(ArgumentTest, SetsTheStartFlags) {
    const TArgumentCase& c = GetParam();
    TGameHarness game;
    game.WriteGame();
    game.Arguments = c.Args;
    bool battle = false, testPlay = false, logo = false, title = false, window = false;
    bool fullScreen = false;
    game.OnShown = [&] {
        fullScreen = game.Display().FullScreen;
        battle = IsBattleTest;
        testPlay = IsTestPlay;
        logo = ShowLogo;
        title = ShowTitle;
        window = GameDraw->ScreenMode() == smWindow;
    };
    EXPECT_EQ(game.Run(2), 0);
    EXPECT_EQ(battle, c.BattleTest);
    EXPECT_EQ(testPlay, c.TestPlay);
    EXPECT_EQ(logo, c.Logo);
    EXPECT_EQ(title, c.Title);
    EXPECT_EQ(window, c.Window);
    EXPECT_EQ(fullScreen, !c.Window);
}

INSTANTIATE_TEST_SUITE_P(
    , ArgumentTest,
    ::testing::Values(
        TArgumentCase{"None", {}, false, false, true, true, false},
        TArgumentCase{"BattleTest", {"BattleTest"}, true, true, false, true, false},
        TArgumentCase{"BattleTestInOtherLetters", {"battletest"}, false, false, true, true, false},
        TArgumentCase{"TestPlay", {"TestPlay"}, false, true, false, true, false},
        TArgumentCase{"TestPlayInCapitals", {"TESTPLAY"}, false, false, true, true, false},
        TArgumentCase{"HideTitleWindow", {"TestPlay", "HideTitle", "Window"}, false, true, false,
                      false, true},
        TArgumentCase{
            "HideTitleInOtherLetters", {"", "hidetitle"}, false, false, true, true, false},
        TArgumentCase{"WindowAsArgumentOne", {"Window"}, false, false, true, true, false},
        TArgumentCase{"WindowAsArgumentTwo", {"", "Window"}, false, false, true, true, false},
        TArgumentCase{
            "WindowAsArgumentThree", {"x", "y", "Window"}, false, false, true, true, true},
        TArgumentCase{"WindowInOtherLetters", {"", "", "window"}, false, false, true, true, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(GameMainTest, BattleTestFlagAloneFailsForWantOfATroop) {
    // Without the battle's arguments the battle cannot be set up.
    TGameHarness game;
    game.WriteGame();
    game.Arguments = {"BattleTest", "", "Window"};
    EXPECT_NE(game.Run(-1), 0);
    EXPECT_EQ(game.FramesRun, 20);
    ASSERT_EQ(game.Boxes().size(), 1u);
    EXPECT_EQ(game.Boxes()[0].Text, "Event script referenced a monster group that does not exist.");
}

TEST(GameMainTest, GameFolderNameAndCaption) {
    TGameHarness game;
    game.WriteGame();
    game.ExecutableName = "mygame";
    // The settings file named like the executable (Shift-JIS for the title).
    game.Folder.Write("mygame.ini", std::string("[KIVO_RT]\nGameTitle=Quest \x83\x51\n"));
    std::string folderName, title;
    game.OnShown = [&] {
        folderName = GameFolderName;
        title = Application().Title;
    };
    game.Run(1);
    std::string expected = game.Folder.Path();
    expected.pop_back();
    expected = expected.substr(expected.rfind('/') + 1);
    EXPECT_EQ(folderName, expected);
    EXPECT_EQ(title, "Quest \x83\x51");
    EXPECT_EQ(game.Display().Title, "Quest \x83\x51");

    TGameHarness untitled;
    untitled.WriteGame();
    untitled.OnShown = [&] { title = Application().Title; };
    untitled.Run(1);
    EXPECT_EQ(title, "Untitled");
}

// Runs body in a child process and returns its exit code (-1 when it did
// not exit). With asUser set, the child first drops the superuser's rights
// for that user's (when the process has them to drop); body's result is
// the child's exit code, 77 when the rights could not be dropped.
int InChild(const std::function<int()>& body, uid_t asUser = 0) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (asUser != 0 && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setresgid(asUser, asUser, asUser) != 0 ||
             setresuid(asUser, asUser, asUser) != 0))
            _exit(77);
        const int code = body();
        std::fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(GameMainTest, ReadOnlyGameFolder) {
    TGameHarness game;
    game.WriteGame();
    bool readOnly = true;
    game.OnShown = [&] { readOnly = IsExeReadOnly; };
    game.Run(1);
    EXPECT_FALSE(readOnly);
    // The superuser may write everywhere: the read-only half runs as an
    // ordinary user that owns the game folder.
    const uid_t user = geteuid() == 0 ? 65534 : 0;
    if (user != 0) {
        ASSERT_EQ(chown(game.Folder.Path().c_str(), user, user), 0);
    }
    const int code = InChild(
        [&] {
            if (chmod(game.Folder.Path().c_str(), 0555) != 0) return 2;
            game.Run(1);
            chmod(game.Folder.Path().c_str(), 0755);
            return readOnly ? 0 : 1;
        },
        user);
    if (user != 0 && chown(game.Folder.Path().c_str(), 0, 0) != 0)
        ADD_FAILURE() << "the folder kept its user";
    if (code == 77) GTEST_SKIP() << "the superuser's rights could not be dropped here";
    EXPECT_EQ(code, 0) << "the executable's folder was not taken as read-only";
}

// Without a display the program fails with its own lines only, which say
// what was asked for and why it did not start: with no display named at
// all, with the x11 driver asked for and no X display, and with a Wayland
// display that is not there (no library's line comes first).
TEST(GameMainTest, WithoutADisplayTheProgramFailsLoudly) {
    struct TCase {
        const char *Name, *Value; // set, or unset when Value is null
        std::string Said;
    };
    const TCase cases[] = {
        {"SDL_VIDEODRIVER", nullptr,
         "no display: DISPLAY and WAYLAND_DISPLAY are not set, so there is no screen to open a "
         "window on"},
        {"SDL_VIDEODRIVER", "x11",
         "no display: SDL_VIDEODRIVER=x11 asks for SDL's x11 video driver, which does not start "
         "with DISPLAY not set (x11 not available)"},
        {"WAYLAND_DISPLAY", "kivo-none",
         "no display: SDL's video does not start on WAYLAND_DISPLAY=kivo-none (XDG_RUNTIME_DIR is "
         "not set, so the display's socket cannot be found), and the video driver \"offscreen\" "
         "it falls back to shows nothing"},
    };
    for (const TCase& c : cases) {
        TGameHarness game;
        game.WriteGame();
        const std::string errors = game.Folder.File("stderr.txt");
        const int code = InChild([&] {
            // The program's own services, with no display to show a window on.
            SetServices(nullptr);
            SetClock(nullptr);
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET",
                                     "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"})
                unsetenv(name);
            if (c.Value) setenv(c.Name, c.Value, 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            if (!freopen(errors.c_str(), "w", stderr)) return 99;
            Application().Reset();
            const std::string exe = game.ExecutablePath();
            const char* argv[] = {exe.c_str(), "", "", "Window"};
            return GameProgram(4, argv);
        });
        const std::vector<uint8_t> bytes = test::ReadFileBytes(errors);
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_EQ(code, 1) << text;
        // Only the player's own lines.
        EXPECT_EQ(text, "DirectDraw Error\n(" + c.Said + ")\n") << c.Name;
    }
}

// A game in a folder whose name has an accent, with its map tree missing:
// the program's own error report names the file as the file system has it,
// in the text and on the file line (no box shows with no display to see).
TEST(GameMainTest, AFolderWithAnAccentIsReportedAsItIs) {
    TGameHarness game;
    const std::string folder = game.Folder.Path() + "Jeux de Jos\xC3\xA9/Aventure/";
    game.Folder.Write("Jeux de Jos\xC3\xA9/Aventure/KIVO_RT.ini",
                      std::string("[KIVO_RT]\nFullPackageFlag=1\n"));
    const std::string errors = game.Folder.File("stderr.txt");
    const int code = InChild([&] {
        SetServices(nullptr);
        SetClock(nullptr);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (!freopen(errors.c_str(), "w", stderr)) return 99;
        Application().Reset();
        const std::string exe = folder + "kivo_player";
        const char* argv[] = {exe.c_str(), "", "", "Window"};
        return GameProgram(4, argv);
    });
    const std::vector<uint8_t> bytes = test::ReadFileBytes(errors);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(code, 1) << text;
    const std::string file = folder + "KIVO_RT.qmt";
    EXPECT_NE(text.find("Cannot open file \"" + file + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("\n  file: " + file + "\n"), std::string::npos) << text;
}

// ---------------------------------------------------------------- creation order

TEST(GameMainTest, ObjectsAreCreatedInOrder) {
    struct TSeen {
        bool Input, Tree, Map, Database, System;
        size_t AudioCalls;
    };
    const auto seen = [](TGameHarness& game, TSeen& s) {
        game.OnDestroying = [&] {
            s = {GameInput != nullptr, MapTree != nullptr, CurrentMap != nullptr,
                 DataBase != nullptr, GameSystem != nullptr, game.AudioCalls.size()};
        };
    };
    const std::vector<std::string> audioFirst{"SonveraInit", "SonveraInitMidi", "SonveraInitWave"};

    // No map tree (and no database): the tree fails first, after the audio and the input.
    {
        TGameHarness game;
        TSeen s{};
        seen(game, s);
        game.Run(5);
        ASSERT_EQ(game.Boxes().size(), 1u);
        EXPECT_NE(game.Boxes()[0].Text.find("KIVO_RT.qmt"), std::string::npos)
            << game.Boxes()[0].Text;
        EXPECT_EQ(game.Boxes()[0].Caption, "Untitled");
        EXPECT_TRUE(s.Input && s.Tree && s.Map);
        EXPECT_FALSE(s.Database || s.System);
        std::vector<std::string> names = game.AudioCallNames();
        EXPECT_EQ(names, (std::vector<std::string>{"SonveraInit", "SonveraInitMidi",
                                                   "SonveraInitWave", "SonveraFree"}));
        EXPECT_EQ(game.FramesRun, 0);
    }
    // A map tree without a database: the database exists and fails to load.
    {
        TGameHarness game;
        game.WriteGame();
        std::remove((game.Folder.Path() + DataBaseFileName).c_str());
        TSeen s{};
        seen(game, s);
        game.Run(5);
        ASSERT_EQ(game.Boxes().size(), 1u);
        EXPECT_NE(game.Boxes()[0].Text.find("KIVO_RT.qdb"), std::string::npos)
            << game.Boxes()[0].Text;
        EXPECT_TRUE(s.Input && s.Tree && s.Map && s.Database);
        EXPECT_FALSE(s.System);
    }
    // Everything: the game state comes last and is reset before the loop.
    {
        TGameHarness game;
        game.WriteGame();
        TSeen s{};
        seen(game, s);
        game.Run(5);
        EXPECT_TRUE(game.Boxes().empty());
        EXPECT_TRUE(s.Input && s.Tree && s.Map && s.Database && s.System);
        const std::vector<std::string> names = game.AudioCallNames();
        ASSERT_GE(names.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3), audioFirst);
    }
}

TEST(GameMainTest, EverySceneStandsAtItsNumber) {
    TGameHarness game;
    game.WriteGame();
    std::array<TQyrScene*, 9> shown{};
    std::array<TQyrScene*, 9> globals{};
    std::array<bool, 9> kinds{};
    game.OnShown = [&] {
        shown = FormQyrGameMain->Scenes;
        globals = {FieldScene,    MenuScene,  BattleScene,   ShopScene, NameScene,
                   SaveFileScene, TitleScene, GameOverScene, DebugScene};
        kinds = {dynamic_cast<TQyrFieldScene*>(shown[scField]) != nullptr,
                 dynamic_cast<TQyrMenuScene*>(shown[scMenu]) != nullptr,
                 dynamic_cast<TQyrBattleScene*>(shown[scBattle]) != nullptr,
                 dynamic_cast<TQyrShopScene*>(shown[scShop]) != nullptr,
                 dynamic_cast<TQyrNameScene*>(shown[scName]) != nullptr,
                 dynamic_cast<TQyrSaveFileScene*>(shown[scSaveFile]) != nullptr,
                 dynamic_cast<TQyrTitleScene*>(shown[scTitle]) != nullptr,
                 dynamic_cast<TQyrGameOverScene*>(shown[scGameOver]) != nullptr,
                 dynamic_cast<TQyrDebugScene*>(shown[scDebug]) != nullptr};
    };
    game.Run(5);
    EXPECT_TRUE(game.Boxes().empty());
    for (size_t n = 0; n < shown.size(); ++n) {
        EXPECT_NE(shown[n], nullptr) << "scene " << n;
        EXPECT_EQ(shown[n], globals[n]) << "scene " << n;
        EXPECT_TRUE(kinds[n]) << "scene " << n;
    }
    // Freed with the form: no scene is left behind.
    const std::array<TQyrScene*, 9> after{FieldScene, MenuScene,     BattleScene,
                                          ShopScene,  NameScene,     SaveFileScene,
                                          TitleScene, GameOverScene, DebugScene};
    for (size_t n = 0; n < after.size(); ++n)
        EXPECT_EQ(after[n], nullptr) << "scene " << n;
}

// ---------------------------------------------------------------- reset and main loop

TEST(GameMainTest, ResetShowsBlackWaitsTwentyFramesAndGoesToTheTitle) {
    TGameHarness game;
    game.WriteGame([] { DbSystem->Sounds[0].FileName = "Cursor"; });
    // The loop's own rules: no title scene runs frames of its own.
    game.OnShown = [] { FormQyrGameMain->Scenes[scTitle] = nullptr; };
    uint8_t scene = 0;
    int32_t passes = 0;
    game.OnDestroying = [&] {
        scene = GameSystem->Scene;
        passes = GameSystem->FrameCount;
    };
    game.Run(40);
    // The form's first paint, then the reset's black frame at brightness 0.
    ASSERT_GE(game.Boards.size(), 3u);
    EXPECT_EQ(game.Boards[0].Frame, 0);
    EXPECT_EQ(game.Boards[1].Frame, 0);
    for (uint16_t p : *game.Boards[1].Pixels) ASSERT_EQ(p, 0);
    // The loop presents once a frame from frame 20 on.
    const size_t first = FirstLoopPresent(game);
    ASSERT_LT(first, game.Boards.size());
    EXPECT_EQ(game.Boards[first].Frame, 20);
    EXPECT_EQ(game.Boards.back().Frame, 40);
    // 21 passes, then the close query's two blank boards.
    EXPECT_EQ(game.Boards.size() - first, 23u);
    EXPECT_EQ(scene, scTitle);
    EXPECT_EQ(passes, 21);
    // The reset stops the music and the sounds; the game state preloads the menu sounds.
    const std::vector<std::string> reset = game.AudioCallNames(
        {"SonveraStopMusic", "SonveraStopAllSounds", "SonveraFree"});
    // (The audio is freed when the window is asked to close and again, to
    // no effect, when the form is destroyed.)
    EXPECT_EQ(reset, (std::vector<std::string>{"SonveraStopMusic", "SonveraStopAllSounds",
                                               "SonveraFree", "SonveraFree"}));
}

// A run that keeps only the boards of some frames gets those, as a run
// that keeps every board has them.
TEST(GameMainTest, KeptBoardsAreTheOnesAskedFor) {
    std::vector<test::TPresentedBoard> all;
    for (bool filtered : {false, true}) {
        TGameHarness game;
        game.WriteGame();
        if (filtered) game.KeepBoard = [](int64_t frame) { return frame >= 25 && frame <= 30; };
        game.Run(40);
        if (!filtered) {
            all = game.Boards;
            continue;
        }
        std::vector<test::TPresentedBoard> expected;
        for (const test::TPresentedBoard& b : all)
            if (b.Frame >= 25 && b.Frame <= 30) expected.push_back(b);
        ASSERT_EQ(game.Boards.size(), expected.size());
        EXPECT_EQ(expected.size(), 6u);
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(game.Boards[i].Frame, expected[i].Frame) << i;
            EXPECT_EQ(game.Boards[i].Crc, expected[i].Crc) << i;
            EXPECT_EQ(*game.Boards[i].Pixels, *expected[i].Pixels) << i;
        }
    }
}

TEST(GameMainTest, HeldF12KeepsTheBlackScreenUntilReleased) {
    TGameHarness game;
    game.WriteGame();
    game.OnShown = [] { FormQyrGameMain->Scenes[scTitle] = nullptr; };
    game.KeyDown(30, vkF12);
    game.KeyUp(50, vkF12);
    int resets = 0;
    game.At(29, [&] { resets = GameSystem->FrameCount; });
    game.Run(100);
    // Up to frame 30 the first run; F12 restarts it; while the key is down
    // the screen stays black; 20 frames after the release the loop runs again.
    EXPECT_EQ(resets, 10);
    size_t black = 0;
    for (size_t i = 0; i < game.Boards.size(); ++i)
        if (game.Boards[i].Frame == 30) black = i;
    ASSERT_GT(black, 0u);
    for (uint16_t p : *game.Boards[black].Pixels) ASSERT_EQ(p, 0);
    ASSERT_LT(black + 1, game.Boards.size());
    EXPECT_EQ(game.Boards[black + 1].Frame, 51 + 20);
}

// A scene that records its calls and can switch scenes, throw or block.
class TProbeScene : public TQyrScene {
public:
    void Reset() override {
        TQyrScene::Reset();
        ++Resets;
    }
    void Update() override {
        UpdateFrames.push_back(GameDraw->FrameWaits);
        if (OnUpdate) OnUpdate();
    }
    void Draw() override {
        ++Draws;
        ScreenBoard().FillRect(TRect{0, 0, 320, 240}, Color);
    }
    std::function<void()> OnUpdate;
    std::vector<int64_t> UpdateFrames;
    int Draws = 0;
    int Resets = 0;
    TColor Color = RGBColor(0, 0, 255);
};

TEST(GameMainTest, SceneChangeRunsTheNextSceneInTheSameFrame) {
    TGameHarness game;
    game.WriteGame();
    TProbeScene title, shop, menu;
    shop.Color = RGBColor(255, 0, 0);
    title.OnUpdate = [&] {
        if (title.UpdateFrames.size() == 3) GameSystem->Scene = scShop;
    };
    shop.OnUpdate = [&] {
        if (shop.UpdateFrames.size() == 1) GameSystem->Scene = scMenu;
        else if (shop.UpdateFrames.size() == 3) GameSystem->Scene = scTitle;
    };
    menu.OnUpdate = [&] {
        if (menu.UpdateFrames.size() == 1) GameSystem->Scene = scShop;
    };
    game.OnShown = [&] {
        FormQyrGameMain->Scenes[scTitle] = &title;
        FormQyrGameMain->Scenes[scShop] = &shop;
        FormQyrGameMain->Scenes[scMenu] = &menu;
    };
    game.Run(30);
    // Title at frames 20, 21, 22; at 22 it hands over to the shop, which
    // hands over to the menu and back in the same frame.
    ASSERT_GE(title.UpdateFrames.size(), 4u);
    EXPECT_EQ(title.UpdateFrames[2], 22);
    EXPECT_EQ(shop.UpdateFrames[0], 22);
    EXPECT_EQ(menu.UpdateFrames[0], 22);
    EXPECT_EQ(shop.UpdateFrames[1], 22);
    EXPECT_EQ(shop.UpdateFrames[2], 23);
    EXPECT_EQ(title.UpdateFrames[3], 23);
    // Only the scene that stayed drew: no present for the frames of a change.
    EXPECT_EQ(menu.Draws, 0);
    EXPECT_EQ(shop.Draws, 1); // frame 22, after the menu handed back
    // Every scene but the debug scene is reset, once at the start.
    EXPECT_EQ(title.Resets, 1);
    EXPECT_EQ(shop.Resets, 1);
}

TEST(GameMainTest, LateFramesAreNotDrawn) {
    TGameHarness game;
    game.WriteGame();
    TProbeScene title;
    // An update that takes twelve frames at frame 30: more than half the allowed lag.
    title.OnUpdate = [&] {
        if (GameDraw->FrameWaits == 30) game.Platform.Clock.Advance(200);
    };
    game.OnShown = [&] { FormQyrGameMain->Scenes[scTitle] = &title; };
    game.Run(60);
    const int updates = static_cast<int>(title.UpdateFrames.size());
    EXPECT_GT(updates, title.Draws);
    // A pass starts just after its frame became due, so 200 ms put it 11
    // frames behind: the passes at lag 11 and 10 ran without drawing and
    // without waiting.
    EXPECT_EQ(updates - title.Draws, 2);
    EXPECT_EQ(title.UpdateFrames[10], 30);
    EXPECT_EQ(title.UpdateFrames[11], 31);
    EXPECT_EQ(title.UpdateFrames[12], 32);
    EXPECT_EQ(title.UpdateFrames[13], 33);
    for (const auto& b : game.Boards) EXPECT_FALSE(b.Frame >= 30 && b.Frame <= 31) << b.Frame;
}

TEST(GameMainTest, F12InANestedLoopRestarts) {
    TGameHarness game;
    game.WriteGame();
    TProbeScene title;
    title.OnUpdate = [&] {
        // A blocking wait of 100 frames, as a scene's own loop.
        if (title.UpdateFrames.size() == 1)
            for (int i = 0; i < 100; ++i) title.WaitFrame();
    };
    game.OnShown = [&] { FormQyrGameMain->Scenes[scTitle] = &title; };
    game.TapKey(50, vkF12);
    game.Run(80);
    // F12 ended the nested wait at frame 50 (its key was up again before the
    // reset looked); the reset ran again and the loop came back 20 frames
    // later with a new first update.
    EXPECT_EQ(title.Resets, 2);
    ASSERT_GE(title.UpdateFrames.size(), 2u);
    EXPECT_EQ(title.UpdateFrames[0], 20);
    EXPECT_EQ(title.UpdateFrames[1], 70);
}

TEST(GameMainTest, AnErrorShowsItsBoxAndEndsTheProgram) {
    TGameHarness game;
    game.WriteGame();
    game.Folder.Write("kivo_player.ini", std::string("[KIVO_RT]\nGameTitle=My Game\n"));
    TProbeScene title;
    title.OnUpdate = [] {
        throw Exception("Event script referenced an item that does not exist.");
    };
    game.OnShown = [&] { FormQyrGameMain->Scenes[scTitle] = &title; };
    EXPECT_NE(game.Run(100), 0) << "a fatal error fails the process";
    ASSERT_EQ(game.Boxes().size(), 1u);
    EXPECT_EQ(game.Boxes()[0].Caption, "My Game");
    EXPECT_EQ(game.Boxes()[0].Text, "Event script referenced an item that does not exist.");
    EXPECT_EQ(game.FramesRun, 20);
    EXPECT_EQ(title.UpdateFrames.size(), 1u);
}

// A game file that is broken is named beside its box; a picture found
// nowhere names the files looked for, in the game folder and, when one is
// registered, in the package (a game of the full package needs none).
TEST(GameMainTest, ABrokenDataFileIsNamedBesideItsBox) {
    struct TCase {
        const char* File;  // in the game folder (and the package)
        std::string Bytes; // written into File, unless empty
        bool Package;
    };
    const TCase cases[] = {
        {"KIVO_RT.qdb", "broken", false},
        {"KIVO_RT.qmt", std::string(3, '\xFF'), false},
        {"Title/Title.png", "broken", false},
        {"Title/Title.{bmp,png,xyz}", "", false},
        {"Title/Title.{bmp,png,xyz}", "", true},
    };
    for (const TCase& c : cases) {
        TGameHarness game;
        game.WriteGame([] { DbSystem->TitleGraphic = "Title"; });
        if (!c.Bytes.empty()) game.Folder.Write(c.File, c.Bytes);
        std::string named = game.Folder.Path() + c.File;
        if (c.Package) {
            const std::string package = game.Folder.MakeFolder("Shared") + "/";
            SetRuntimePackagePath(package);
            named += " or " + package + c.File;
        }
        EXPECT_NE(game.Run(200), 0) << c.File;
        ASSERT_EQ(game.Boxes().size(), 1u) << c.File;
        EXPECT_EQ(game.Boxes()[0].FileName, named);
        EXPECT_EQ(game.Boxes()[0].Text.find(c.File), std::string::npos)
            << "the box keeps its own text";
    }
}

TEST(GameMainTest, ASilentAbortShowsNothing) {
    TGameHarness game;
    game.WriteGame();
    TProbeScene title;
    title.OnUpdate = [] { throw EAbort(); };
    game.OnShown = [&] { FormQyrGameMain->Scenes[scTitle] = &title; };
    EXPECT_EQ(game.Run(100), 0);
    EXPECT_TRUE(game.Boxes().empty());
    EXPECT_EQ(game.FramesRun, 20);
}

TEST(GameMainTest, CloseBlanksTheScreenAndFreesTheAudio) {
    TGameHarness game;
    game.WriteGame();
    TProbeScene title;
    title.OnUpdate = [] { ScreenBoard().Brightness = 100; };
    game.OnShown = [&] { FormQyrGameMain->Scenes[scTitle] = &title; };
    EXPECT_EQ(game.Run(25), 0) << "closing the window ends the program normally";
    ASSERT_GE(game.Boards.size(), 3u);
    // The title's blue frames, then the close query's two black ones.
    const auto& last = game.Boards[game.Boards.size() - 1];
    const auto& before = game.Boards[game.Boards.size() - 2];
    const auto& blue = game.Boards[game.Boards.size() - 3];
    EXPECT_EQ(blue.PixelAt(0, 0), 0x001F);
    EXPECT_EQ(before.PixelAt(0, 0), 0);
    EXPECT_EQ(last.PixelAt(160, 120), 0);
    EXPECT_EQ(game.AudioCallNames().back(), "SonveraFree");
}

// The threads of this process (/proc/self/task holds one entry a thread).
size_t ThreadCount() {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

// The thread count once it has fallen to count, or as it stands when the
// patience runs out first: a thread that has been joined can stay listed
// for a moment while the kernel ends it.
size_t ThreadCountFallenTo(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + test::kThreadPatience;
    size_t now = ThreadCount();
    while (now > count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        now = ThreadCount();
    }
    return now;
}

// The program starts loading the media libraries on a thread of its own;
// when it ends, it has waited for that thread (a process that ended while
// the thread was inside a library's start-up would run the library's exit
// hooks beside it), and every other thread it started has ended too.
TEST(GameMainTest, TheProgramLeavesNoThreadOfItsOwnRunning) {
    TGameHarness game;
    game.WriteGame();
    // A thread first, so that helper threads a runtime starts with the
    // first thread (the thread sanitizer's) are counted before the game.
    std::thread([] {}).join();
    const size_t before = ThreadCount();
    EXPECT_EQ(game.Run(1), 0);
    EXPECT_TRUE(MediaPreloadState() == TMediaPreload::Finished)
        << "the program ended without waiting for the media preload's thread";
    EXPECT_EQ(ThreadCountFallenTo(before), before);
}

} // namespace
} // namespace kivo
