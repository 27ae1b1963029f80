/*
 * Checks the tint, flash, shake, pan, weather and map animation of TQyrgScreen, and the byte
 * record that saves them. A test sets an effect, steps it with Update or UpdateWeather, then reads
 * fields or draws on a 320 x 240 board and compares pixels. Drawing is a step of its own that also
 * moves the fog counters, so the long weather runs update and draw in each frame. Random numbers
 * come from a seeded source or a scripted list. Record tests load the saved bytes into another
 * screen, or build bytes by hand to feed in values out of range.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "data/DataBaseObj.h"
#include "data/QD_Animation.h"
#include "game/QGD_Screen.h"
#include "platform/Bitmap.h"
#include "platform/Random.h"
#include "support/BoardCheck.h"
#include "support/Bytes.h"
#include "support/ExpectMessage.h"
#include "support/MapBuilder.h"
#include "support/RecordBytes.h"
#include "support/ScratchGameFolder.h"

namespace kivo {
namespace {

using test::BoardMatches;

// RGB565 of 8-bit channels.
uint16_t Rgb(int r, int g, int b) {
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// White blended over black at an opacity.
uint16_t WhiteAt(int opacity) {
    // Adding 1 to the opacity lets a shift by 8 reach the full value: 255 gives exactly 31 and 63.
    // Opacity 60 gives 31 * 61 >> 8 = 7 and 63 * 61 >> 8 = 15. Blue reuses the red value because
    // both have five bits.
    const int r = (31 * (opacity + 1)) >> 8, g = (63 * (opacity + 1)) >> 8;
    return static_cast<uint16_t>((r << 11) | (g << 5) | r);
}

// Every particle alive for a long time, so an update asks the random source
// for nothing unless a test sets a particle up.
void KeepAllAlive(TQyrgScreen& s) {
    // Particles 1 and 2 hold the fog counters in X, so a test that needs those sets them after
    // this call. The place at -1000 keeps sandstorm grains, which are drawn whatever their life,
    // off the board.
    for (TQyrParticle& p : s.Particles) {
        p = TQyrParticle{};
        p.Life = 1000;
        p.X = -1000;
        p.Y = -1000;
    }
}

// The pixels of a board that differ from black.
std::vector<std::pair<int, int>> LitPixels(const TNimbraBoard& board) {
    // The pairs come out ordered by y and then x. Expected lists have to follow that order, which
    // is not the x-first order of std::pair.
    std::vector<std::pair<int, int>> lit;
    for (int y = 0; y < board.GetHeight(); ++y)
        for (int x = 0; x < board.GetWidth(); ++x)
            if (board.ScanLine(y)[x] != 0) lit.emplace_back(x, y);
    return lit;
}

// The members are built before SetUp runs, so the seed set there governs later draws but not the
// scatter made while Screen is constructed. Database is declared first, so it exists before the
// screen and outlives it.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { RandSeed(20); }
    void TearDown() override { RandSeed(0); }

    TQyrDataBase Database;
    TQyrgScreen Screen;
    TNimbraBoard Board{320, 240};
};

// ---- tint, flash, shake ----

TEST_F(ScreenTest, TintEasesInEqualStepsAndZeroFramesJumps) {
    // The tint starts at 100, so ten frames to 50 take steps of (100 - 50) / 10 = 5. The eleventh
    // update shows the value resting on its target.
    Screen.SetTint(50, 100, 100, 100, 10);
    std::vector<int32_t> reds;
    for (int i = 0; i < 11; ++i) {
        Screen.Update();
        reds.push_back(Screen.TintRed());
    }
    EXPECT_EQ(reds, (std::vector<int32_t>{95, 90, 85, 80, 75, 70, 65, 60, 55, 50, 50}));
    EXPECT_DOUBLE_EQ(Screen.TintCurrent[0], 50.0);

    Screen.SetTint(0, 200, 30, 0, 0);
    EXPECT_EQ(Screen.TintRed(), 0);
    EXPECT_EQ(Screen.TintGreen(), 200);
    EXPECT_EQ(Screen.TintBlue(), 30);
    EXPECT_EQ(Screen.TintSaturation(), 0);
}

TEST_F(ScreenTest, TintAndFlashReachASheetThroughItsScreenControl) {
    TNimbraSheet sheet;
    sheet.SetSize(1, 1);
    sheet.SetPaletteEntry(0, 255, 255, 255);
    Screen.SetTint(0, 100, 100, 100, 0);
    Screen.Flash(0, 0, 31, 16.0, 0, 0);
    Screen.ApplyScreenTone(sheet);
    const TNimbraColorControl& c = sheet.ScreenToneControl;
    EXPECT_EQ(std::vector<int32_t>({c.Red, c.Green, c.Blue, c.Gray, c.FlashRed, c.FlashGreen,
                                    c.FlashBlue, c.FlashLevel}),
              std::vector<int32_t>({0, 100, 100, 100, 0, 0, 31, 16}));
    // Red removed, then half the way to blue: (0, 63 * 16 / 32, (31 * 16 + 31 * 16) / 32).
    EXPECT_EQ(sheet.ColorTable[0], (0 << 11) | (31 << 5) | 31);
}

TEST_F(ScreenTest, FlashFadesLinearlyRepeatsAndStops) {
    Screen.Flash(31, 20, 10, 31.0, 10, 0);
    for (int k = 1; k <= 10; ++k) {
        Screen.Update();
        EXPECT_NEAR(Screen.FlashLevel, 31.0 * (10 - k) / 10, 1e-9) << "update " << k;
    }
    Screen.Update();
    EXPECT_EQ(Screen.FlashLevel, 0.0);

    // A repeating flash never shows zero: nine updates bring it down to 31 * 1 / 10 = 3.1, and the
    // tenth puts back the full level and all ten frames.
    Screen.Flash(31, 20, 10, 31.0, 10, TQyrgScreen::FlashRepeat);
    for (int round = 0; round < 3; ++round) {
        for (int k = 1; k < 10; ++k)
            Screen.Update();
        EXPECT_NEAR(Screen.FlashLevel, 3.1, 1e-9);
        Screen.Update();
        EXPECT_EQ(Screen.FlashLevel, 31.0) << "round " << round;
        EXPECT_EQ(Screen.FlashFrames, 10);
    }
    Screen.Update();
    Screen.StopFlash();
    Screen.Update();
    EXPECT_EQ(Screen.GetFlashLevel(), 0);
    EXPECT_EQ(Screen.FlashMode, TQyrgScreen::FlashStopped);
    for (int k = 0; k < 30; ++k)
        Screen.Update();
    EXPECT_EQ(Screen.FlashLevel, 0.0);
}

TEST_F(ScreenTest, FlashLevelRoundsHalvesToEven) {
    // Both values are needed: rounding halves up would turn 2.5 into 3, and cutting off the
    // fraction would turn 3.5 into 3.
    Screen.Flash(0, 0, 0, 2.5, 5, 0);
    EXPECT_EQ(Screen.GetFlashLevel(), 2);
    Screen.Flash(0, 0, 0, 3.5, 5, 0);
    EXPECT_EQ(Screen.GetFlashLevel(), 4);
}

// Offsets worked out by hand from the sine target and the follow limit.
struct TShakeCase {
    const char* Name;
    int32_t Strength, Speed, Frames;
    std::vector<int32_t> Offsets; // after each update
};

class ShakeTest : public ScreenTest, public ::testing::WithParamInterface<TShakeCase> {};

TEST_P(ShakeTest, OffsetFollowsTheSineByAtMostGPlusOne) {
    const TShakeCase& c = GetParam();
    Screen.Shake(c.Strength, c.Speed, 0, c.Frames);
    std::vector<int32_t> offsets;
    for (size_t i = 0; i < c.Offsets.size(); ++i) {
        Screen.Update();
        offsets.push_back(Screen.ShakeX);
        EXPECT_EQ(Screen.ShakeY, 0);
    }
    EXPECT_EQ(offsets, c.Offsets);
}

std::vector<int32_t> WeakShake() {
    // Strength 0, speed 0, 40 frames: the angle is 8c; only c = 24 (angle 192,
    // sine -1) and c = 8 (angle 64, sine 1) give a whole pixel; the frames run
    // out at update 40 and the offset snaps to 0.
    std::vector<int32_t> v(40, 0);
    // Index i holds the offset after update i + 1, when 39 - i frames are left. So c = 24 falls on
    // index 15, the sixteenth update, and c = 8 on index 31. The entry after each is 0 again,
    // because the way back is one pixel and the follow limit allows one.
    v[39 - 24] = -1;
    v[39 - 8] = 1;
    v[39] = 0;
    return v;
}

// In slow_follow the offset is still at -3 when the target is back at 0, so the fourth update
// turns it round to -2. In fast_follow the largest step is 5, from -4 to -9, so the limit of 6
// never holds it back.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShakeTest,
    ::testing::Values(TShakeCase{"weak", 0, 0, 40, WeakShake()},
                      // g = 0: the targets -11, -8, -4, 0 are followed 1 pixel a frame.
                      TShakeCase{"slow_follow", 10, 0, 20, {-1, -2, -3, -2}},
                      // g = 5: targets -4, -9, -11, -9 are within 6 pixels of each other.
                      TShakeCase{"fast_follow", 5, 4, 11, {-4, -9, -11, -9}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ScreenTest, EndlessShakeRestartsUntilStopped) {
    // The two frames given are spent by the first two updates; the endless mode then loads the
    // counter with 65535 instead of letting it rest at 0.
    Screen.Shake(3, 4, TQyrgScreen::ShakeEndless, 2);
    Screen.Update();
    Screen.Update();
    EXPECT_EQ(Screen.ShakeFrames, 65535);
    for (int k = 0; k < 5; ++k)
        Screen.Update();
    EXPECT_EQ(Screen.ShakeFrames, 65530);
    Screen.StopShake();
    Screen.Update();
    EXPECT_EQ(Screen.ShakeX, 0);
    EXPECT_EQ(Screen.ShakeFrames, 0);
    Screen.Update();
    EXPECT_EQ(Screen.ShakeFrames, 0);
}

// A shake of huge strength and speed (a script's or a save's) moves the
// screen at most a million pixels (2^20) either way, so that the places
// that add the offset cannot overflow; one saved beyond it comes back.
TEST_F(ScreenTest, ShakeOfHugeStrengthAndSpeedFromASaveStaysDefined) {
    for (int32_t strength : {INT32_MAX, INT32_MIN}) {
        Screen.Shake(strength, INT32_MAX, 0, 100);
        for (int k = 0; k < 5; ++k) {
            Screen.Update();
            EXPECT_LE(std::abs(Screen.ShakeX), 1 << 20) << strength;
        }
    }
    Screen.ShakeX = INT32_MIN;
    Screen.Shake(1, 1, 0, 10);
    Screen.Update();
    EXPECT_EQ(Screen.ShakeX, -(1 << 20));
}

// ---- pan ----

TEST_F(ScreenTest, PanWrapsWithinItsRanges) {
    // PanY runs over 0..2559 and PanX over 0..5119, in sixteenths of a pixel. Up from 0 by 16
    // gives 2560 - 16 = 2544. The last move takes PanX to 5119 + 5121 = 10240, two full turns, so
    // taking off 5120 once would not be enough.
    Screen.PanUp(16);
    EXPECT_EQ(Screen.PanY, 2544);
    Screen.PanDown(32);
    EXPECT_EQ(Screen.PanY, 16);
    Screen.PanLeft(1);
    EXPECT_EQ(Screen.PanX, 5119);
    Screen.PanRight(5121);
    EXPECT_EQ(Screen.PanX, 0);
}

// ---- weather: particles ----

TEST_F(ScreenTest, ClearScattersTheParticles) {
    for (int n = 1; n <= TQyrgScreen::ParticleCount; ++n) {
        const TQyrParticle& p = Screen.Particle(n);
        EXPECT_TRUE(p.Life >= 0 && p.Life < 40 && p.X >= 0 && p.X < 320 && p.Y >= 0 && p.Y < 160);
        EXPECT_EQ(p.Alpha, 0);
        EXPECT_EQ(p.SpeedX, 0.0);
    }
}

TEST_F(ScreenTest, RainFallsAndRestarts) {
    Screen.SetWeather(wkRain, 0);
    KeepAllAlive(Screen);
    // The braces fill Life, X and Y in that order. Particle 1 is falling, particle 2 is spent, and
    // 101 lies past the hundred that rain moves, so it must stay unchanged.
    Screen.Particle(1) = TQyrParticle{5, 10, 20};
    Screen.Particle(2) = TQyrParticle{0, 10, 20};
    Screen.Particle(101) = TQyrParticle{5, 10, 20};
    // The spent drop takes these in order: 0 out of 10 is its chance to restart, 300 out of 320 is
    // X and 150 out of 160 is Y. Living drops ask for nothing, so just three ranges are recorded.
    test::TScriptedRandom random({0, 300, 150});
    test::TScopedRandom scope(random);
    Screen.UpdateWeather();
    EXPECT_EQ(Screen.Particle(1).Life, 4);
    EXPECT_EQ(Screen.Particle(1).X, 9);
    EXPECT_EQ(Screen.Particle(1).Y, 24);
    EXPECT_EQ(Screen.Particle(2).Life, 12);
    EXPECT_EQ(Screen.Particle(2).X, 300);
    EXPECT_EQ(Screen.Particle(2).Y, 150);
    EXPECT_EQ(Screen.Particle(101).Life, 5);
    EXPECT_EQ(random.Ranges, (std::vector<int32_t>{10, 320, 160}));

    // One chance in ten: any other draw leaves a spent drop spent.
    Screen.Particle(3).Life = 0;
    random.Values = {4};
    Screen.UpdateWeather();
    EXPECT_EQ(Screen.Particle(3).Life, 0);
}

TEST_F(ScreenTest, SnowDriftsAndRestarts) {
    Screen.SetWeather(wkSnow, 1);
    KeepAllAlive(Screen);
    Screen.Particle(1) = TQyrParticle{5, 10, 20};
    Screen.Particle(2) = TQyrParticle{0, 10, 20};
    // The living flake uses the first two draws and moves left by 1 and down by 2 + 1 = 3. Then 0
    // out of 20 restarts the spent one at X 7 and Y 9. Later living flakes draw too, so only five
    // ranges are compared.
    test::TScriptedRandom random({1, 1, 0, 7, 9});
    test::TScopedRandom scope(random);
    Screen.UpdateWeather();
    EXPECT_EQ(Screen.Particle(1).X, 9);
    EXPECT_EQ(Screen.Particle(1).Y, 23);
    EXPECT_EQ(Screen.Particle(2).Life, 30);
    EXPECT_EQ(Screen.Particle(2).X, 7);
    EXPECT_EQ(Screen.Particle(2).Y, 9);
    EXPECT_EQ(std::vector<int32_t>(random.Ranges.begin(), random.Ranges.begin() + 5),
              (std::vector<int32_t>{2, 2, 20, 320, 160}));
}

TEST_F(ScreenTest, SandstormGrainsStartOnTheEllipseAndSpeedUp) {
    Screen.SetWeather(wkSandstorm, 2);
    KeepAllAlive(Screen);
    Screen.Particle(1).X = 7;
    Screen.Particle(2).X = 9;
    Screen.Particle(3) = TQyrParticle{};
    // Chance, angle 64 (straight down), radius 20.
    test::TScriptedRandom random({0, 63, 4});
    test::TScopedRandom scope(random);
    Screen.UpdateWeather();
    // This is a reference, so the later checks see the grain after each further update. The
    // acceleration is added to the speed before the speed moves the grain: 20 + 2 = 22, then 22 +
    // 4 = 26.
    const TQyrParticle& p = Screen.Particle(3);
    EXPECT_EQ(p.Life, 80);
    EXPECT_EQ(p.X, 160);
    EXPECT_EQ(p.Y, 20);
    EXPECT_EQ(p.Alpha, 180);
    EXPECT_NEAR(p.AccelY, 2.0, 1e-12);
    Screen.UpdateWeather();
    EXPECT_EQ(p.Y, 22);
    Screen.UpdateWeather();
    EXPECT_EQ(p.Y, 26);
    EXPECT_EQ(p.X, 160);
    EXPECT_EQ(p.Alpha, 184);
    EXPECT_EQ(p.Life, 78);
    // The fog counters are never moved by the update.
    EXPECT_EQ(Screen.Particle(1).X, 7);
    EXPECT_EQ(Screen.Particle(2).X, 9);
}

// ---- weather: drawing ----

TEST_F(ScreenTest, RainStreakIsTiledOverTheScreenAndScrollsWithThePan) {
    Screen.SetWeather(wkRain, 0);
    KeepAllAlive(Screen);
    for (TQyrParticle& p : Screen.Particles)
        p.Life = 13; // not drawn yet
    Screen.Particle(1) = TQyrParticle{12, 100, 50};
    Screen.Particle(21) = TQyrParticle{5, 30, 30}; // past the first 20
    Screen.PanRight(32);                           // 2 pixels
    Screen.DrawWeather(Board);

    // Opacity 12 x 5; rows 0..23 of the streak hold a pixel at 5 - row div 4;
    // the copies one tile down (y + 160) are on the screen too.
    std::vector<std::pair<int, int>> expected;
    // Rows 0..3 of a streak light x = 102 + 5 = 107 and rows 20..23 light x = 102. The lower copy
    // ends at row 50 + 160 + 23 = 233, still on the board, so 48 pixels are lit in all.
    for (int tile : {0, 160})
        for (int row = 0; row < 24; ++row)
            expected.emplace_back(102 + 5 - row / 4, 50 + tile + row);
    std::sort(expected.begin(), expected.end(), [](auto a, auto b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    EXPECT_EQ(LitPixels(Board), expected);
    EXPECT_EQ(Board.ScanLine(50)[107], WhiteAt(60));

    // Strength 1 draws the first 60.
    Board.Clear();
    Screen.SetWeather(wkRain, 1);
    Screen.DrawWeather(Board);
    EXPECT_EQ(Board.ScanLine(30)[2 + 30 + 5], WhiteAt(5 * 6));
}

TEST_F(ScreenTest, SnowOfStrengthTwoIsOpaqueAtFullLife) {
    Screen.SetWeather(wkSnow, 2);
    KeepAllAlive(Screen);
    for (TQyrParticle& p : Screen.Particles)
        p.Life = 31;
    Screen.Particle(1) = TQyrParticle{30, 40, 60};
    Screen.Shake(0, 0, 0, 0);
    // Set after Shake and with no Update before the draw, so nothing pulls the offset back. The
    // flake at x 40 then appears at 43, two pixels wide and high.
    Screen.ShakeX = 3;
    Screen.DrawWeather(Board);
    const std::vector<std::pair<int, int>> flake = {{43, 60},  {44, 60},  {43, 61},  {44, 61},
                                                    {43, 220}, {44, 220}, {43, 221}, {44, 221}};
    EXPECT_EQ(LitPixels(Board), flake);
    EXPECT_EQ(Board.ScanLine(60)[43], 0xFFFF);
}

TEST_F(ScreenTest, FogCountersAdvanceOncePerDrawAndOpacityFollowsStrength) {
    for (int strength = 0; strength <= 2; ++strength) {
        Screen.SetWeather(wkFog, strength);
        EXPECT_EQ(Screen.FogAlpha1, (std::array<int32_t, 3>{32, 64, 96}[size_t(strength)]));
        EXPECT_EQ(Screen.FogAlpha2, (std::array<int32_t, 3>{64, 80, 160}[size_t(strength)]));
    }
    EXPECT_EQ(Screen.NoiseSheet.ColorTable[2], Rgb(240, 240, 240));
    Screen.Particle(1).X = 0;
    Screen.Particle(2).X = 0;
    for (int k = 0; k < 5; ++k)
        Screen.DrawWeather(Board);
    EXPECT_EQ(Screen.Particle(1).X, 5);
    EXPECT_EQ(Screen.Particle(2).X, 5);
    // Both layers cover the whole screen.
    EXPECT_EQ(LitPixels(Board).size(), 320u * 240u);

    Screen.SetWeather(wkSandstorm, 0);
    EXPECT_EQ(Screen.NoiseSheet.ColorTable[7], Rgb(255, 32, 32));
    EXPECT_EQ(Screen.FogAlpha2, 64);
    Screen.SetWeather(wkSandstorm, 9);
    EXPECT_EQ(Screen.WeatherStrength, 2);
}

TEST_F(ScreenTest, SandstormGrainIsDrawnWhateverItsLife) {
    Screen.SetWeather(wkSandstorm, 0);
    Screen.FogAlpha1 = Screen.FogAlpha2 = 0; // the fog layers leave the board alone
    KeepAllAlive(Screen);
    Screen.Particle(5) = TQyrParticle{0, 10, 10, 300};
    Screen.Particle(128) = TQyrParticle{0, 20, 10, 300}; // past 127 at strength 0
    Screen.DrawWeather(Board);
    // Particle 5 shows column 5 mod 4 = 1 of rows 16, 17: colour 5.
    EXPECT_EQ(LitPixels(Board), (std::vector<std::pair<int, int>>{{10, 10}, {10, 11}}));
    EXPECT_EQ(Board.ScanLine(10)[10], Rgb(255, 255, 32));
}

// Each weather kind over 300 frames on a fixed seed; the boards were looked
// at once through their PNGs (rain streaks, snow flakes, two drifting fog
// layers, fog with the grains of a sandstorm).
struct TWeatherRun {
    const char* Name;
    int32_t Kind;
    uint32_t Crc;
    size_t Alive;
};

class WeatherRunTest : public ScreenTest, public ::testing::WithParamInterface<TWeatherRun> {};

TEST_P(WeatherRunTest, ThreeHundredFrames) {
    const TWeatherRun& run = GetParam();
    // The seed comes before a new screen is made, so that the starting scatter is repeatable too;
    // the fixture's own Screen was built before SetUp.
    RandSeed(77);
    TQyrgScreen screen;
    screen.SetWeather(run.Kind, 2);
    // Each frame has to be drawn, not just the last, because the fog layers move on only in
    // DrawWeather. The board is cleared first since weather is blended over what is there. The
    // checksum covers the last frame alone.
    for (int frame = 0; frame < 300; ++frame) {
        screen.Update();
        Board.Clear();
        screen.DrawWeather(Board);
    }
    // Alive among the particles the kind moves (all for fog, which moves none).
    const int first = run.Kind == wkSandstorm ? 3 : 1;
    const int last = run.Kind == wkRain || run.Kind == wkSnow ? 100 : 255;
    size_t alive = 0;
    for (int n = first; n <= last; ++n)
        alive += screen.Particle(n).Life > 0;
    EXPECT_EQ(alive, run.Alive);
    EXPECT_TRUE(BoardMatches(Board, run.Crc, std::string("weather_") + run.Name));
}

// Checksums and counts depend on the number and order of random draws, so a change there shifts
// them even if the picture looks right. Fog changes no life, so 248 of 255 is simply how many were
// scattered with a life above 0.
INSTANTIATE_TEST_SUITE_P(Kinds, WeatherRunTest,
                         ::testing::Values(TWeatherRun{"rain", wkRain, 0x9fb09c26, 59},
                                           TWeatherRun{"snow", wkSnow, 0x68e1a957, 64},
                                           TWeatherRun{"fog", wkFog, 0x308c91ee, 248},
                                           TWeatherRun{"sandstorm", wkSandstorm, 0x85db7867, 208}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- the map animation ----

class ScreenAnimationTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // One 96 x 96 cell of colour 1 (red) on a sheet five cells wide.
        TBitmap bmp;
        bmp.SetSize(5 * 96, 96);
        std::vector<TPaletteEntry> pal(256);
        pal[1] = TPaletteEntry{248, 0, 0, 0};
        bmp.SetPalette(pal.data(), 256);
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 96; ++x)
                bmp.ScanLine(y)[x] = 1;
        bmp.SaveToFile(Scratch.File("Battle/Cell.bmp"));

        Anim = DbAnimation->FindOrAddItem(3);
        Anim->Graphic = "Cell";
        Anim->Frames.SetItemCount(10);
        for (auto& frame : Anim->Frames.Items) {
            TQyrAnimationCellItem* cell =
                static_cast<TQyrAnimationPatternItem&>(*frame).Cells.AddItem();
            cell->CellIndex = 0;
        }
        TQyrAnimationTimingItem* t = Anim->Timings.AddItem();
        // Timing frames count from 1, so this flash begins on the frame that the animation's
        // counter calls 0.
        t->Frame = 1;
        t->FlashScope = 2;
        t->FlashRed = 31;
        t->FlashGreen = 0;
        t->FlashBlue = 5;
        t->FlashStrength = 12;
    }

    // The board with a red 96 x 96 cell centred on each anchor, under frame
    // 0's screen flash (31, 0, 5 at level 14): blue (5 x 14) div 32 = 2.
    TNimbraBoard& Expected(const std::vector<std::pair<int, int>>& anchors) {
        // The colour is written blue, green, red from the high byte: 0xF8 is the cell's red, which
        // a red flash leaves full, and 0x10 is blue 2 moved up three bits. Calls add to the same
        // board.
        for (auto [x, y] : anchors)
            ExpectedBoard.FillRect(TRect{x - 48, y - 48, x + 48, y + 48}, 0x1000F8);
        return ExpectedBoard;
    }

    test::TScratchGameFolder Scratch;
    TQyrAnimationItem* Anim = nullptr;
    TNimbraBoard ExpectedBoard{320, 240};
};

TEST_F(ScreenAnimationTest, RunsTwoGameFramesPerFrameAndFlashesTheScreen) {
    Screen.ShowAnimation(3, 0, 10001, false);
    EXPECT_TRUE(Screen.AnimationPlaying);
    std::vector<int32_t> levels;
    for (int k = 1; k <= 19; ++k) {
        Screen.Update();
        EXPECT_TRUE(Screen.AnimationPlaying) << k;
        levels.push_back(Screen.GetFlashLevel());
    }
    // Update k shows frame k div 2: update 1 is still frame 0, updates 2 and 3 are frame 1. The
    // level falls by 2 a frame, from 14 to 4 in frame 5, and is 0 from frame 6, which update 12
    // reaches.
    EXPECT_EQ(levels,
              (std::vector<int32_t>{14, 12, 12, 10, 10, 8, 8, 6, 6, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Screen.FlashRed, 0); // the rows past the flash are zero
    Screen.Update();
    EXPECT_FALSE(Screen.AnimationPlaying);
    Screen.Update();
    EXPECT_EQ(Screen.FlashLevel, 0.0);
}

TEST_F(ScreenAnimationTest, UnknownAnimationRaisesTheTablesError) {
    EXPECT_TRUE(
        test::RaisesMessage([&] { Screen.ShowAnimation(99, 0, 10001, false); },
                            "Event script referenced a battle animation that does not exist."));
}

TEST_F(ScreenAnimationTest, ScreenScopeDrawsOnceAtTheCentrePlusShake) {
    Anim->Scope = 1;
    Screen.ShowAnimation(3, 0, 10001, false);
    Screen.ShakeX = -4;
    Screen.DrawAnimation(Board);
    EXPECT_TRUE(BoardMatches(Board, test::BoardCrc(Expected({{156, 120}})), "animation_screen"));
}

TEST_F(ScreenAnimationTest, WholeMapTilesTwelveCopiesWithThePan) {
    Screen.ShowAnimation(3, 0, 0, true);
    Screen.PanX = 16 * 100;
    Screen.PanY = 16 * 30;
    Screen.DrawAnimation(Board);
    // The anchors are x -220, 100, 420 and y -130, 30, 190, 350. A cell reaches 48 pixels from its
    // anchor, so only (100, 30), cut off at the top, and (100, 190) touch the board.
    std::vector<std::pair<int, int>> anchors;
    for (int i = -1; i <= 2; ++i)
        for (int j = -1; j <= 1; ++j)
            anchors.emplace_back(100 + 320 * j, 30 + 160 * i);
    EXPECT_TRUE(BoardMatches(Board, test::BoardCrc(Expected(anchors)), "animation_whole_map"));

    // Nothing once it has ended.
    for (int k = 0; k < 20; ++k)
        Screen.Update();
    Board.Clear();
    Screen.DrawAnimation(Board);
    EXPECT_TRUE(LitPixels(Board).empty());
}

TEST_F(ScreenAnimationTest, RestoreRebindsARunningAnimationOrStopsAMissingOne) {
    Screen.ShowAnimation(3, 1, 10001, true);
    Screen.Update();
    const test::TBytes saved = test::SaveBytes(Screen);

    TQyrgScreen loaded;
    test::LoadBytes(loaded, saved);
    EXPECT_TRUE(loaded.AnimationPlaying);
    // Loading brings back the playing flag and the counter but no link to the animation table, so
    // RestoreAnimation has to follow a load.
    EXPECT_EQ(loaded.AnimationGraphic.Animation, nullptr);
    loaded.RestoreAnimation();
    EXPECT_EQ(loaded.AnimationGraphic.Animation, Anim);
    EXPECT_EQ(loaded.AnimationGraphic.Mirror, 0);
    EXPECT_EQ(loaded.AnimationCounter, 1);

    // Anim points at the item deleted here, so the test no longer uses it. For an ID that is gone
    // RestoreAnimation stops the animation, where ShowAnimation raises an error.
    DbAnimation->DeleteItem(3);
    TQyrgScreen orphan;
    test::LoadBytes(orphan, saved);
    orphan.RestoreAnimation();
    EXPECT_FALSE(orphan.AnimationPlaying);
}

// ---- the record ----

TEST_F(ScreenTest, ClearedScreenWritesOnlyTheEnd) {
    EXPECT_EQ(test::SaveBytes(Screen), test::TBytes{0x00});
    Screen.SetTint(50, 100, 100, 100, 5);
    // Values equal to a cleared screen's are left out. Code 1, size 1, value 0x32 is the red
    // target 50; code 15, size 1, value 5 is the frames; 0 ends the record. The current tint
    // writes nothing, as no update has moved it yet.
    EXPECT_EQ(test::SaveBytes(Screen), (test::TBytes{0x01, 0x01, 0x32, 0x0F, 0x01, 0x05, 0x00}));
}

TEST_F(ScreenTest, RecordWritesAndReadsBackByteForByte) {
    Screen.SetTint(10, 20, 30, 40, 7);
    Screen.Update();
    Screen.Flash(1, 2, 3, 30.5, 9, 1);
    Screen.Shake(4, 5, 2, 6);
    Screen.Update();
    // A shake moves only X, so Y is set by hand; otherwise its chunk would be left out as
    // unchanged.
    Screen.ShakeY = 1;
    Screen.PanX = 5000;
    Screen.PanY = 2500;
    Screen.AnimationID = 7;
    Screen.AnimationTargetID = 10003;
    Screen.AnimationCounter = 5;
    Screen.AnimationPlaying = 1;
    Screen.AnimationWholeMap = 1;
    Screen.SetWeather(wkSandstorm, 1);
    const test::TBytes bytes = test::SaveBytes(Screen);
    EXPECT_EQ(test::ChunkCodes(bytes),
              (std::vector<int32_t>{1,  2,  3,  4,  11, 12, 13, 14, 15, 20, 21, 22, 23, 24, 25,
                                    30, 31, 32, 33, 34, 35, 41, 42, 43, 44, 45, 46, 47, 48, 49}));
    EXPECT_EQ(test::ChunkPayload(bytes, 24).size(), 8u);
    EXPECT_EQ(test::ChunkPayload(bytes, 46), test::TBytes{1});

    TQyrgScreen loaded;
    test::LoadBytes(loaded, bytes);
    // Equal bytes after a second save cover each written value at once. The fog opacity and the
    // noise colours have no chunk of their own; loading sets them up from the kind and strength.
    EXPECT_EQ(test::SaveBytes(loaded), bytes);
    EXPECT_EQ(loaded.FogAlpha2, 80);
    EXPECT_EQ(loaded.NoiseSheet.ColorTable[5], Rgb(255, 255, 32));
}

TEST_F(ScreenTest, StrengthFromASaveIsKeptInRange) {
    for (int32_t strength : {-5, 3, 1000000}) {
        TMemoryStream s;
        WriteBerInt(s, 48);
        WriteBerInt(s, 1);
        WriteBerInt(s, wkRain);
        WriteBerInt(s, 49);
        // The value goes through a stream of its own because its size is written first and varies:
        // 3 takes one byte, 1000000 takes three and -5 takes five.
        TMemoryStream value;
        WriteBerInt(value, strength);
        WriteBerInt(s, static_cast<int32_t>(value.Size()));
        s.WriteBuffer(value.Memory(), value.Size());
        s.WriteByte(0);
        s.SetPosition(0);
        Screen.LoadFromStream(s);
        EXPECT_EQ(Screen.WeatherStrength, strength < 0 ? 0 : 2);
        Screen.Update();
        Screen.DrawWeather(Board);
    }
}

// A saved shake offset beyond a million pixels either way is taken as one a
// million pixels off, as a shake worked out here stops there; also when the
// record breaks off after the offsets.
TEST_F(ScreenTest, ShakeOffsetsFromASaveStayWithinAMillionPixels) {
    constexpr int32_t Limit = 1 << 20;
    for (const bool whole : {true, false})
        for (const int32_t offset : {INT32_MAX, INT32_MIN, Limit + 1, -5}) {
            TMemoryStream s;
            for (const int32_t code : {33, 34}) {
                TMemoryStream value;
                WriteBerInt(value, offset);
                WriteBerInt(s, code);
                WriteBerInt(s, static_cast<int32_t>(value.Size()));
                s.WriteBuffer(value.Memory(), value.Size());
            }
            if (whole) {
                s.WriteByte(0);
            } else {
                // The frames' chunk says 4 bytes, and the record ends.
                WriteBerInt(s, 35);
                WriteBerInt(s, 4);
            }
            s.SetPosition(0);
            // When the record breaks off, both offsets have been read already. Limiting them only
            // at the end of a full load would leave them out of range here.
            if (whole)
                Screen.LoadFromStream(s);
            else
                EXPECT_ANY_THROW(Screen.LoadFromStream(s));
            const int32_t expected = std::clamp(offset, -Limit, Limit);
            EXPECT_EQ(Screen.ShakeX, expected) << offset << (whole ? "" : ", cut");
            EXPECT_EQ(Screen.ShakeY, expected) << offset << (whole ? "" : ", cut");
        }
}

} // namespace
} // namespace kivo
