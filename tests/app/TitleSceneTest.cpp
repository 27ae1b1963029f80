#include "app/QS_Title.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/QS_GameOver.h"
#include "app/QS_SaveFile.h"
#include "app/SceneScenario.h"
#include "data/DataBaseObj.h"
#include "data/QD_MapTree.h"
#include "data/QD_Vocabulary.h"
#include "demo/DemoGame.h"
#include "game/QGD_System.h"
#include "media/NimbraDraw.h"
#include "platform/KeyState.h"
#include "platform/Resources.h"

namespace kivo {
namespace {

using test::TSceneScenario;

// Each present as one letter: 'B' black, 'L' the logo at full brightness,
// 'x' anything else; runs of a letter as "L82".
std::string Pattern(const TSceneScenario& s, size_t from = 0, size_t to = SIZE_MAX) {
    std::vector<uint16_t> logo = test::SheetOnBoard(
        [](TNimbraSheet& sheet) { sheet.LoadFromXyzResource(ProgramResources(), "LOGO1", true); });
    std::string text;
    char last = 0;
    int run = 0;
    auto flush = [&] {
        if (!run) return;
        text += last;
        text += std::to_string(run);
        text += ' ';
    };
    for (size_t i = from; i < std::min(to, s.Game.Boards.size()); ++i) {
        const auto& pixels = *s.Game.Boards[i].Pixels;
        const char c =
            pixels == logo                                                                 ? 'L'
            : std::all_of(pixels.begin(), pixels.end(), [](uint16_t p) { return p == 0; }) ? 'B'
                                                                                           : 'x';
        if (c != last) {
            flush();
            last = c;
            run = 0;
        }
        ++run;
    }
    flush();
    return text;
}

TEST(TitleScene, LogoFramesThenTheTitle) {
    TSceneScenario s;
    s.Game.Run(260);
    // The window's first paint and the reset's black frame, 10 dark
    // frames, the 10-frame fade in (its last frame at full brightness), the
    // logo held 1 + 20 + 60 frames (the fade's closing present, 20 frames
    // and 60 more without the decision key), the 10-frame fade out ending
    // black and its closing present; then the title.
    EXPECT_EQ(Pattern(s, 0, 114), "B12 x9 L82 x9 B2 ");
    EXPECT_EQ(Pattern(s, 114, 115), "x1 ");
}

// The title window opens at frame 170 of a first start: logo to frame
// 129, the picture's 34-frame fade in, the window's 7 opening frames.
constexpr int64_t TitleOpen = 170;

TEST(TitleScene, LogoEndsEarlyWhileTheDecisionKeyIsHeld) {
    TSceneScenario s;
    s.Game.KeyDown(45, vkReturn);
    s.Game.KeyUp(200, vkReturn);
    s.Game.Run(200);
    // The 60 further frames end at once: 1 + 20 frames of full logo and the
    // fade's closing present.
    EXPECT_EQ(Pattern(s, 0, 54), "B12 x9 L22 x9 B2 ");
    EXPECT_FALSE(ShowLogo);
}

TEST(TitleScene, NoLogoInTestPlay) {
    TSceneScenario s;
    s.Game.Arguments = {"TestPlay", "", "Window"};
    s.Probe(120);
    s.Game.Run(120);
    EXPECT_EQ(Pattern(s).find('L'), std::string::npos);
    // Straight to the title: its picture fades in from the first frame of the scene.
    EXPECT_EQ(s.Frames[20].Scene, scTitle);
    EXPECT_EQ(s.Frames[20].Brightness, 3);
}

struct TWindowCase {
    const char* Name;
    std::vector<std::string> Arguments;
    std::string ContinueWord;
    int32_t X, Y, Width;
    bool Animated;
};

void PrintTo(const TWindowCase& c, std::ostream* out) {
    *out << c.Name;
}

class TitleWindowTest : public ::testing::TestWithParam<TWindowCase> {};

// Width: 6 per byte of the longest command word and 16; centred; y 148 with
// the title picture (opening in 7 frames on a first start), 88 without.
TEST_P(TitleWindowTest, WidthAndPlace) {
    const TWindowCase& c = GetParam();
    TSceneScenario s([&] {
        if (!c.ContinueWord.empty()) DbVocabulary->SetTerm(vtContinue, c.ContinueWord);
    });
    s.Game.Arguments = c.Arguments;
    std::vector<int32_t> stages;
    TRect rect;
    for (int64_t f = 0; f < 300; ++f)
        s.Game.At(f, [&] {
            if (TitleScene->Window.IsVisible()) {
                stages.push_back(TitleScene->Window.OpenStage);
                rect = Rect(TitleScene->Window.X, TitleScene->Window.Y, TitleScene->Window.Width,
                            TitleScene->Window.Height);
            }
        });
    s.Game.Run(300);
    EXPECT_EQ(rect, Rect(c.X, c.Y, c.Width, 64));
    ASSERT_FALSE(stages.empty());
    EXPECT_EQ(stages.front(), c.Animated ? 2 : 8);
    EXPECT_EQ(stages.back(), 8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TitleWindowTest,
    ::testing::Values(
        TWindowCase{"demo_words", {"", "", "Window"}, "", 128, 148, 64, true},
        TWindowCase{"long_word", {"", "", "Window"}, "Load a saved game", 101, 148, 118, true},
        TWindowCase{"hide_title", {"", "HideTitle", "Window"}, "", 128, 88, 64, false},
        TWindowCase{"test_play", {"TestPlay", "", "Window"}, "", 128, 148, 64, true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(TitleScene, HideTitleDrawsNoPictureAndPlaysNoMusic) {
    TSceneScenario s;
    s.Game.Arguments = {"TestPlay", "HideTitle", "Window"};
    s.Game.Run(120);
    EXPECT_FALSE(s.Played("SonveraPlayMusic", "Title.mid"));
    // Everything outside the window is the skin's background colour.
    // A present of the title (the last ones are the close's black frames).
    auto shown = std::find_if(s.Game.Boards.rbegin(), s.Game.Boards.rend(),
                              [](const auto& b) { return b.Frame <= 100; });
    ASSERT_NE(shown, s.Game.Boards.rend());
    const auto& last = *shown;
    const uint16_t back = last.PixelAt(0, 0);
    for (int y = 0; y < 240; y += 7)
        for (int x = 0; x < 320; x += 5)
            if (y < 88 || y >= 152 || x < 128 || x >= 192) {
                ASSERT_EQ(last.PixelAt(x, y), back) << x << "," << y;
            }
    EXPECT_NE(back, 0);
}

TEST(TitleScene, TitleMusicPlaysWithThePicture) {
    TSceneScenario s;
    s.Game.Run(140);
    EXPECT_TRUE(s.Played("SonveraPlayMusic", "Title.mid"));
}

TEST(TitleScene, ContinueWithoutSaveOnlyBuzzes) {
    TSceneScenario s;
    s.Press(TitleOpen + 2, vkDown);
    s.Press(TitleOpen + 12, vkReturn);
    s.Probe(TitleOpen + 60);
    int32_t cursor = -1;
    s.Game.At(TitleOpen + 10, [&] { cursor = TitleScene->Window.Cursor; });
    s.Game.Run(TitleOpen + 60);
    EXPECT_EQ(cursor, 1);
    EXPECT_TRUE(s.Played("SonveraPlaySound", "Buzzer.wav"));
    EXPECT_FALSE(s.Played("SonveraPlaySound", "Decision.wav"));
    EXPECT_EQ(s.Frames.back().Scene, scTitle);
    EXPECT_EQ(s.Frames.back().Brightness, 100);
}

TEST(TitleScene, ShutdownClosesTheProgram) {
    TSceneScenario s;
    s.Press(TitleOpen + 2, vkDown);
    s.Press(TitleOpen + 8, vkDown);
    s.Press(TitleOpen + 14, vkReturn);
    EXPECT_EQ(s.Game.Run(2000), 0);
    // It ended by itself: the music fading over 400 ms and a fade of
    // 25 frames (step 4), long before the harness would have closed it.
    EXPECT_LT(s.Game.FramesRun, TitleOpen + 60);
    EXPECT_GE(s.Game.FramesRun, TitleOpen + 14 + 25);
    EXPECT_TRUE(s.Played("SonveraPlaySound", "Decision.wav"));
    const auto names = s.Game.AudioCallNames({"SonveraFadeOutMusic"});
    ASSERT_FALSE(names.empty());
    bool fade400 = false;
    for (const TSonveraCall& c : s.Game.AudioCalls)
        if (c.Name == "SonveraFadeOutMusic" && !c.Args.empty() && c.Args[0] == 400) fade400 = true;
    EXPECT_TRUE(fade400);
    EXPECT_TRUE(s.Game.Boxes().empty());
}

TEST(TitleScene, NewGameFadesWaitsAndEntersTheField) {
    TSceneScenario s;
    const int64_t press = TitleOpen + 2;
    s.Press(press, vkReturn);
    s.Probe(press + 120);
    int64_t stopFrame = -1;
    s.Game.Run(press + 120);
    (void)stopFrame;
    // The title fades out over 5 frames (step 20) from the frame the key is
    // seen; then 48 + 16 frames pass with nothing presented.
    const int64_t fadeStart = s.FirstFrame([](const auto& f) { return f.Brightness < 100; }, press);
    ASSERT_GE(fadeStart, press);
    EXPECT_LE(fadeStart, press + 2);
    EXPECT_EQ(s.Frames[fadeStart + 4].Brightness, 0);
    int64_t longestGap = 0;
    for (size_t i = 1; i < s.Game.Boards.size(); ++i)
        longestGap = std::max(longestGap, s.Game.Boards[i].Frame - s.Game.Boards[i - 1].Frame);
    EXPECT_EQ(longestGap, 48 + 16);
    EXPECT_EQ(s.Frames.back().Scene, scField);
    bool fade800 = false;
    for (const TSonveraCall& c : s.Game.AudioCalls)
        if (c.Name == "SonveraFadeOutMusic" && !c.Args.empty() && c.Args[0] == 800) fade800 = true;
    EXPECT_TRUE(fade800);
    EXPECT_TRUE(s.Played("SonveraPlaySound", "Decision.wav"));
    EXPECT_TRUE(s.Game.Boxes().empty());
}

TEST(TitleScene, NewGameWithoutPartyStartShowsTheError) {
    TSceneScenario s;
    // A map tree without a party start.
    TQyrMapTree tree;
    tree.SaveToFile(s.Game.Folder.Path() + MapTreeFileName);
    s.Press(TitleOpen + 2, vkReturn);
    s.Game.Run(TitleOpen + 200);
    ASSERT_EQ(s.Game.Boxes().size(), 1u);
    EXPECT_EQ(s.Game.Boxes()[0].Text, "You must set a starting party position.");
}

TEST(GameOverScene, FadesIn100FramesAndRestartsAfterAKey) {
    TSceneScenario s;
    const int64_t enter = TitleOpen + 5;
    // Whoever ends the game has darkened the screen.
    s.Game.At(enter, [] {
        GameSystem->Scene = scGameOver;
        GameDraw->Board()->Brightness = 0;
    });
    s.Press(enter + 110, vkEscape);
    s.Probe(enter + 400);
    s.Game.Run(enter + 400);
    const int64_t start = s.FirstFrame([](const auto& f) { return f.Scene == scGameOver; }, enter);
    ASSERT_GE(start, enter);
    // Brightness 1, 2, .. 100: one step a frame.
    const int64_t lit = s.FirstFrame([](const auto& f) { return f.Brightness == 100; }, start);
    EXPECT_EQ(lit - s.FirstFrame([](const auto& f) { return f.Brightness == 1; }, start), 99);
    const int64_t dark = s.FirstFrame([](const auto& f) { return f.Brightness == 0; }, lit);
    EXPECT_EQ(dark - s.FirstFrame([](const auto& f) { return f.Brightness == 99; }, lit), 99);
    // Then the game starts again at the title, without the logo.
    const int64_t title = s.FirstFrame([](const auto& f) { return f.Scene == scTitle; }, dark);
    ASSERT_GT(title, dark);
    EXPECT_EQ(Pattern(s).find('L'), Pattern(s).rfind('L'));
    EXPECT_EQ(s.Frames.back().Scene, scTitle);
    EXPECT_TRUE(s.Game.Boxes().empty());
}

} // namespace
} // namespace kivo
