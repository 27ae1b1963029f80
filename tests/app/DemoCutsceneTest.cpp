// The demo game's shrine cutscene played headless from a new game: the state
// at each step of its script (pictures, tint, weather, the pan, the spirit's
// route, the switch that ends it) and the board in the middle of it, where
// the moon is drawn in its own colour and the map under the screen's tint.
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/SceneScenario.h"
#include "data/QD_MapTree.h"
#include "demo/DemoGame.h"
#include "game/QGD_Event.h"
#include "game/QGD_Map.h"
#include "game/QGD_Party.h"
#include "game/QGD_Picture.h"
#include "game/QGD_Screen.h"
#include "game/QGD_Scripter.h"
#include "game/QGD_System.h"
#include "media/NimbraSheet.h"
#include "platform/KeyState.h"
#include "support/BoardCheck.h"

namespace kivo {
namespace {

using test::TPresentedBoard;
using test::TSceneScenario;

// New Game is pressed as the title window opens; the run lasts until the
// cutscene has long ended.
constexpr int64_t NewGamePress = 172;
constexpr int64_t RunFrames = 800;

struct TPictureState {
    std::string Name;
    double X = 0, Y = 0, Zoom = 0, Top = 0;
};

// What the probe sees at a frame.
struct TCutFrame {
    bool Valid = false;
    // The position of the cutscene's frame past its last line run; -1 while
    // it does not run.
    int32_t Position = -1;
    int32_t Wait = 0;
    TPictureState Moon, Crystal;
    std::array<double, 4> Tint{};
    std::array<int32_t, 4> TintTarget{};
    int32_t Weather = -1, WeatherStrength = -1;
    double FlashLevel = 0;
    int32_t ShakeStrength = 0;
    int32_t PanY = 0;
    int32_t SpiritX = 0, SpiritY = 0;
    int32_t Switch = 0;
    int32_t MapID = 0;
};

TPictureState PictureState(int32_t n) {
    const TQyrgPictureItem& p = *GamePicture->ItemByNumber(n);
    return {p.Name, p.X, p.Y, p.Zoom, p.TopTransparency};
}

class DemoCutsceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The new game starts on the shrine's path.
        TQyrMapTree tree;
        tree.LoadFromFile(S.Game.Folder.Path() + MapTreeFileName);
        tree.StartPositions.Positions[0] = {DemoShrineMap, 10, 17};
        tree.SaveToFile(S.Game.Folder.Path() + MapTreeFileName);
        S.Press(NewGamePress, vkReturn);
        Frames.resize(RunFrames);
        for (int64_t f = 0; f < RunFrames; ++f)
            S.Game.At(f, [this, f] { Probe(Frames[static_cast<size_t>(f)]); });
        S.Game.Run(RunFrames);
    }

    static void Probe(TCutFrame& c) {
        if (!GameSystem || !GamePicture || !GameScreen || !GameParty) return;
        c.Valid = true;
        c.MapID = GameParty->MapID;
        if (GameScripter->IsRunning() && GameScripter->TopFrame().EventID == 1 &&
            c.MapID == DemoShrineMap) {
            c.Position = GameScripter->TopFrame().Position;
            c.Wait = GameScripter->WaitFrames;
        }
        c.Moon = PictureState(1);
        c.Crystal = PictureState(2);
        for (size_t i = 0; i < 4; ++i) {
            c.Tint[i] = GameScreen->TintCurrent[i];
            c.TintTarget[i] = GameScreen->TintTarget[i];
        }
        c.Weather = GameScreen->WeatherKind;
        c.WeatherStrength = GameScreen->WeatherStrength;
        c.FlashLevel = GameScreen->FlashLevel;
        c.ShakeStrength = GameScreen->ShakeStrength;
        c.PanY = GameParty->PanY;
        if (GameMap && c.MapID == DemoShrineMap)
            if (const auto* spirit =
                    static_cast<const TQyrgCharacter*>(GameMap->Events.FindItem(2))) {
                c.SpiritX = spirit->X;
                c.SpiritY = spirit->Y;
            }
        c.Switch = GameSystem->GetSwitch(DemoCutsceneSwitch);
    }

    // The first frame at which the cutscene's frame stands at position p.
    int64_t FirstAt(int32_t p) const {
        for (size_t f = 0; f < Frames.size(); ++f)
            if (Frames[f].Position == p) return static_cast<int64_t>(f);
        return -1;
    }
    const TCutFrame& At(int64_t f) const { return Frames[static_cast<size_t>(f)]; }
    const TPresentedBoard* BoardAt(int64_t frame) const {
        for (const TPresentedBoard& b : S.Game.Boards)
            if (b.Frame >= frame) return &b;
        return nullptr;
    }

    TSceneScenario S;
    std::vector<TCutFrame> Frames;
};

void SavePng(const std::vector<uint16_t>& pixels, const std::string& name) {
    TNimbraBoard board(320, 240);
    std::memcpy(board.GetBits(), pixels.data(), pixels.size() * sizeof(uint16_t));
    test::WriteBoardPng(board, test::TestOutputDir() + "/" + name + ".png");
}

// A board pixel as the screen's tone turns it: each channel scaled toward 0
// below 100 and toward its maximum above 100 (saturation 100 leaves it).
uint16_t Tinted(uint16_t c, const int (&tone)[4]) {
    int channel[3] = {c >> 11, (c >> 5) & 63, c & 31};
    const int max[3] = {31, 63, 31};
    for (int i = 0; i < 3; ++i) {
        if (tone[i] > 100)
            channel[i] += (max[i] - channel[i]) * (tone[i] - 100) / 100;
        else if (tone[i] < 100)
            channel[i] = channel[i] * tone[i] / 100;
    }
    return static_cast<uint16_t>(channel[0] * 2048 + channel[1] * 32 + channel[2]);
}

TEST_F(DemoCutsceneTest, EachStepLeavesItsStateAndTheMapIsTintedUnderTheMoon) {
    // Line 2 (the tint) waits: the snow and the moon are there.
    const int64_t tinting = FirstAt(3);
    ASSERT_GT(tinting, 0) << "the cutscene never reached its tint";
    {
        const TCutFrame& c = At(tinting);
        EXPECT_EQ(c.Weather, wkSnow);
        EXPECT_EQ(c.WeatherStrength, 1);
        EXPECT_EQ(c.Moon.Name, "Moon");
        EXPECT_EQ(c.Moon.X, 160);
        EXPECT_EQ(c.Moon.Y, 64);
        EXPECT_EQ(c.Moon.Zoom, 100);
        EXPECT_EQ(c.Crystal.Name, "");
        EXPECT_EQ(c.TintTarget, (std::array<int32_t, 4>{60, 70, 120, 100}));
        EXPECT_EQ(c.Switch, 0);
    }
    // One second of tint, then one second of waiting with the tint reached.
    const int64_t waiting = FirstAt(4);
    ASSERT_GT(waiting, tinting);
    EXPECT_EQ(waiting - tinting, 60);
    EXPECT_EQ(At(waiting).Tint, (std::array<double, 4>{60, 70, 120, 100}));
    // Eased: one frame before, a sixtieth of the way is left.
    EXPECT_NEAR(At(waiting - 1).Tint[0], 60.0 + 40.0 / 60.0, 1e-9);
    EXPECT_NEAR(At(waiting - 1).Tint[2], 120.0 - 20.0 / 60.0, 1e-9);

    // The crystal, the spirit's route and the moon's move.
    const int64_t moving = FirstAt(7);
    ASSERT_GT(moving, waiting);
    EXPECT_EQ(moving - waiting, 60);
    {
        const TCutFrame& c = At(moving);
        EXPECT_EQ(c.Crystal.Name, "Crystal");
        EXPECT_EQ(c.Crystal.X, 60);
        EXPECT_EQ(c.Crystal.Y, 120);
        EXPECT_LT(c.Moon.Y, 64.5);
    }
    // The spirit is done before the moon: the wait for the moves passes at
    // once and the pan starts.
    const int64_t walked = FirstAt(9);
    ASSERT_GT(walked, moving);
    EXPECT_EQ(walked - moving, 90);
    EXPECT_EQ(At(walked).Moon.Y, 100);
    EXPECT_EQ(At(walked).Moon.Zoom, 150);
    EXPECT_EQ(At(walked).Moon.Top, 30);

    // The pan waits until the view has gone up two tiles; the spirit has
    // walked right, right, down.
    const int64_t flashing = FirstAt(10);
    ASSERT_GT(flashing, walked);
    {
        const TCutFrame& c = At(flashing);
        EXPECT_EQ(c.PanY, TQyrgParty::PanHomeY + 2 * 256);
        EXPECT_EQ(c.SpiritX, 10);
        EXPECT_EQ(c.SpiritY, 14);
        EXPECT_GT(c.FlashLevel, 25.0);
    }
    const int64_t shaking = FirstAt(11);
    ASSERT_GT(shaking, flashing);
    EXPECT_EQ(shaking - flashing, 30);
    EXPECT_EQ(At(shaking).ShakeStrength, 6);
    EXPECT_EQ(FirstAt(13) - shaking, 60);

    // The end: back to the home pan, no tint, no weather, no pictures, the
    // switch on, and the event does not start again.
    const int64_t cleared = FirstAt(14);
    ASSERT_GT(cleared, shaking);
    EXPECT_EQ(At(cleared).PanY, TQyrgParty::PanHomeY);
    int64_t end = -1;
    for (int64_t f = cleared; f < RunFrames; ++f)
        if (At(f).Position < 0) {
            end = f;
            break;
        }
    ASSERT_GT(end, cleared) << "the cutscene did not end";
    EXPECT_EQ(end - cleared, 60);
    const TCutFrame& last = At(RunFrames - 1);
    EXPECT_EQ(last.Position, -1);
    EXPECT_EQ(last.Switch, 1);
    EXPECT_EQ(last.Weather, wkNone);
    EXPECT_EQ(last.Tint, (std::array<double, 4>{100, 100, 100, 100}));
    EXPECT_EQ(last.Moon.Name, "");
    EXPECT_EQ(last.Crystal.Name, "");
    EXPECT_EQ(last.MapID, DemoShrineMap);

    // The board in the middle of the second wait: the moon is drawn in its
    // own colour and the map under the tint.
    const TPresentedBoard* night = BoardAt(waiting + 30);
    const TPresentedBoard* day = BoardAt(RunFrames - 10);
    ASSERT_NE(night, nullptr);
    ASSERT_NE(day, nullptr);
    bool ok = true;

    // The moon: a 48 x 48 picture centred on (160, 64), its disc in the
    // picture's own colour (pictures take no tint).
    const uint16_t moon = static_cast<uint16_t>(
        (DemoMoonColour[0] >> 3) * 2048 + (DemoMoonColour[1] >> 2) * 32 + (DemoMoonColour[2] >> 3));
    int32_t moonPixels = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            const double r = std::hypot(x - 23.5, y - 23.5);
            const bool crater =
                std::hypot(x - 14.5, y - 30.5) < 5.0 || std::hypot(x - 31.5, y - 12.5) < 4.0;
            if (r < 21.0 && !crater) {
                ++moonPixels;
                if (night->PixelAt(136 + x, 40 + y) != moon) {
                    ok = false;
                    ADD_FAILURE() << "moon pixel " << x << "," << y;
                    x = 48;
                    y = 48;
                }
            }
        }
    EXPECT_GT(moonPixels, 1000);

    // The top two rows of tiles: under the night's tone each pixel is the
    // day's pixel tinted, except where a snowflake falls.
    int32_t tinted = 0, other = 0, changed = 0;
    std::map<uint16_t, int> colours;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint16_t d = day->PixelAt(x, y);
            const uint16_t n = night->PixelAt(x, y);
            ++colours[d];
            if (n == Tinted(d, DemoCutsceneTint))
                ++tinted;
            else
                ++other;
            if (n != d) ++changed;
        }
    EXPECT_GE(colours.size(), 4u) << "the region shows too few colours to tell a tint";
    EXPECT_GE(tinted, 320 * 32 * 95 / 100);
    EXPECT_LE(other, 320 * 32 * 5 / 100);
    EXPECT_GE(changed, 320 * 32 * 90 / 100);
    if (HasFailure() || !ok) {
        SavePng(*night->Pixels, "demo_cutscene_night");
        SavePng(*day->Pixels, "demo_cutscene_day");
    }
}

} // namespace
} // namespace kivo
