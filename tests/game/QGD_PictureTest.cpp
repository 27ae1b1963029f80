/*
 * Checks the 120 picture slots: their moves and effects over time, how they are drawn on the
 * board, which parts an opaque picture hides from those under it, and how they are saved. The
 * fixture writes a tiny test image to a scratch folder, and the tests call Show, Move and Update
 * on a slot and read its values or the board's pixels. Drawing takes two steps, FindCovers and
 * then DrawAll with the covers just found. Effects and covers are checked against a second board
 * drawn without them, by comparing checksums. The record tests save and load the whole set of
 * slots, including damaged input.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "data/StreamUtils.h"
#include "game/QGD_Picture.h"
#include "game/QGD_Screen.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "support/BoardCheck.h"
#include "support/ExpectMessage.h"
#include "support/RecordBytes.h"
#include "support/ScratchGameFolder.h"

namespace kivo {
namespace {

using test::BoardMatches;
using test::TBytes;

// Board pixels have 5 bits of red, 6 of green and 5 of blue, red on top: full red is 31 << 11 =
// 0xF800, full green 63 << 5 = 0x07E0.
constexpr uint16_t Red = 0xF800;   // index 1
constexpr uint16_t Blue = 0x001F;  // index 2
constexpr uint16_t Green = 0x07E0; // index 0

// A 4 x 4 picture: rows 0 and 1 red (index 1), rows 2 and 3 blue (index 2),
// pixel (0, 0) index 0 (green).
class PictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        TBitmap bmp;
        bmp.SetSize(4, 4);
        std::vector<TPaletteEntry> pal(256);
        pal[0] = TPaletteEntry{0, 255, 0, 0};
        pal[1] = TPaletteEntry{255, 0, 0, 0};
        pal[2] = TPaletteEntry{0, 0, 255, 0};
        bmp.SetPalette(pal.data(), 256);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                bmp.ScanLine(y)[x] = y < 2 ? 1 : 2;
        // The one pixel of index 0 tells the two ways of drawing apart: it is skipped when the
        // transparent colour is on and green when it is off.
        bmp.ScanLine(0)[0] = 0;
        bmp.SaveToFile(Scratch.File("Picture/Square.bmp"));
        // Starts like a PNG but cannot be decoded, so the file is found and loading it still
        // fails.
        std::ofstream(Scratch.File("Picture/Broken.png"), std::ios::binary) << "\x89PNG garbage";
    }

    TQyrgPictureItem& Item(int n) { return *Pictures.ItemByNumber(n); }
    // Shows the square on the screen at (x, y) with everything neutral.
    TQyrgPictureItem& ShowSquare(int n, double x, double y, bool transparent = false,
                                 int32_t effect = peNone, double power = 0) {
        TQyrgPictureItem& p = Item(n);
        // The arguments are name, x, y, fixed to the map, zoom, top and bottom transparency,
        // transparent colour, the four tone values, effect and power. Zoom and tone are neutral at
        // 100, transparency at 0.
        p.Show("Square", x, y, false, 100, 0, 0, transparent, 100, 100, 100, 100, effect, power);
        return p;
    }
    // Moves a picture with everything else at its neutral target.
    static void MoveTo(TQyrgPictureItem& p, double x, double y, int32_t frames,
                       int32_t effect = peNone, int32_t power = 0) {
        // Same order as Show, but without name, map flag and transparent colour, and with the
        // number of frames last.
        p.Move(x, y, 100, 0, 0, 100, 100, 100, 100, effect, power, frames);
    }
    // The 4 x 4 square as drawn on the board at top-left (x, y).
    uint16_t At(int x, int y) const { return Board.ScanLine(y)[x]; }
    // The pictures drawn as the field draws them, leaving out what their
    // covers cover.
    void DrawPictures() {
        // Covers keeps what the last search found, so it must be searched again after any change
        // to the pictures and before each draw.
        Pictures.FindCovers(Board, Covers);
        Pictures.DrawAll(Board, Covers);
    }

    test::TScratchGameFolder Scratch;
    TQyrgScreen Screen;
    // Must stay below Screen: members are destroyed in reverse order, so the global lets go of the
    // screen before the screen is gone.
    test::TScopedGlobal<TQyrgScreen> ScreenGlobal{GameScreen, &Screen};
    TQyrgPicture Pictures;
    TNimbraBoard Board{320, 240};
    TPictureCovers Covers;
};

// ---- moves ----

struct TMoveCase {
    const char* Name;
    int32_t Frames;
    // The X expected after each Update, one entry per call.
    std::vector<double> Xs;
};

class PictureMoveTest : public PictureTest, public ::testing::WithParamInterface<TMoveCase> {};

TEST_P(PictureMoveTest, MoveLandsOnItsTargetAtTheLastFrame) {
    TQyrgPictureItem& p = ShowSquare(1, 0, 0);
    MoveTo(p, 100, 0, GetParam().Frames);
    std::vector<double> xs;
    // Each case has more entries than its move has frames, so the picture must also stay on its
    // target. From 0 to 100 in 4 frames gives steps of 25. A move of 0 frames lands on the first
    // Update, just as one of 1 frame does.
    for (size_t i = 0; i < GetParam().Xs.size(); ++i) {
        p.Update();
        xs.push_back(p.X);
    }
    EXPECT_EQ(xs, GetParam().Xs);
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureMoveTest,
                         ::testing::Values(TMoveCase{"four", 4, {25, 50, 75, 100, 100}},
                                           TMoveCase{"one", 1, {100, 100}},
                                           TMoveCase{"zero", 0, {100, 100}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PictureTest, MoveEasesEveryValueAndShowTakesTargetsToWholeNumbers) {
    TQyrgPictureItem& p = Item(7);
    // Only the targets are rounded: zoom 50.4 gives target 50 and transparency 10.6 gives 11,
    // while the current values keep their fractions.
    p.Show("", 10, 20, false, 50.4, 10.6, 20, true, 100, 90, 80, 70.5, peNone, 9);
    EXPECT_EQ(p.TargetZoom, 50);
    EXPECT_EQ(p.TargetTop, 11);
    EXPECT_EQ(p.TargetTone[3], 70); // halves to even
    EXPECT_EQ(p.Power, 0.0);        // no effect, no power
    p.Move(10, 20, 150, 50, 60, 0, 100, 100, 100, peNone, 0, 2);
    p.Update();
    // Half way from the exact 50.4, not from the rounded 50, to 150: 50.4 + 99.6 / 2 = 100.2. The
    // top transparency likewise goes from 10.6 to 30.3 on its way to 50.
    EXPECT_NEAR(p.Zoom, 100.2, 1e-9);
    EXPECT_NEAR(p.TopTransparency, 30.3, 1e-9);
    EXPECT_NEAR(p.BottomTransparency, 40, 1e-9);
    EXPECT_NEAR(p.Tone[0], 50, 1e-9);
    p.Update();
    // The last frame sets the target itself, so an exact comparison holds here.
    EXPECT_EQ(p.Zoom, 150.0);
    EXPECT_EQ(p.Tone[0], 0.0);
    EXPECT_EQ(p.Tone[1], 100.0);
}

TEST_F(PictureTest, MapFixedMoveKeepsTheDistanceStillToGo) {
    TQyrgPictureItem& p = Item(2);
    p.Show("", 0, 0, true, 100, 0, 0, false, 100, 100, 100, 100, 0, 0);
    MoveTo(p, 100, 0, 4);
    p.Update();
    p.Update();
    EXPECT_EQ(p.X, 50);
    // The first move is at 50 of 100 with 50 still to go. A new move to 200 gets that rest on top:
    // 200 + 50 = 250. Y had nothing left to go, so its target is the plain 10.
    MoveTo(p, 200, 10, 2);
    EXPECT_EQ(p.StartX, 50);
    EXPECT_EQ(p.TargetX, 250);
    EXPECT_EQ(p.TargetY, 10);
}

TEST_F(PictureTest, StoppedRotationFinishesItsTurn) {
    TQyrgPictureItem& p = ShowSquare(1, 0, 0, false, peRotation, 8);
    for (int k = 0; k < 10; ++k)
        p.Update();
    EXPECT_EQ(p.Angle, 80);
    // The effect reads peNone at once, yet the angle keeps turning at the old speed until the
    // picture is upright.
    MoveTo(p, 0, 0, 20, peNone);
    EXPECT_EQ(p.Effect, peNone);
    for (int k = 0; k < 21; ++k)
        p.Update();
    // 80 + 21 x 8 = 248. The move's 20 frames are over by now, but the turn is not; the next step
    // reaches 256, a full turn, which ends it at 0.
    EXPECT_EQ(p.Angle, 248);
    p.Update();
    EXPECT_EQ(p.Angle, 0);
    for (int k = 0; k < 40; ++k)
        p.Update();
    EXPECT_EQ(p.Angle, 0);
}

TEST_F(PictureTest, StoppedRotationTurnsOnThroughALongMove) {
    // m = 256 div 8 = 32: with more frames left than that it keeps turning,
    // and at 256 it is upright but goes on; the first full turn with 32 frames
    // or fewer left ends it.
    TQyrgPictureItem& p = ShowSquare(1, 0, 0, false, peRotation, 8);
    MoveTo(p, 0, 0, 100, peNone);
    std::vector<double> angles;
    for (int k = 1; k <= 100; ++k) {
        p.Update();
        // At update 64 the angle reaches 256 with 36 frames left, more than 32, so update 65 goes
        // on with 8. At 96 it comes round again with 4 frames left and stops at 0, where it still
        // is at 100.
        if (k == 64 || k == 65 || k == 95 || k == 96 || k == 100) angles.push_back(p.Angle);
    }
    EXPECT_EQ(angles, (std::vector<double>{256, 8, 248, 0, 0}));
}

TEST_F(PictureTest, WaverMovedToNoEffectCalmsDown) {
    TQyrgPictureItem& p = ShowSquare(1, 0, 0, false, peWaver, 10);
    // Unlike a rotation, a waver keeps its effect while its power eases to 0: 10 falls by 2.5 in
    // each of the 4 frames.
    MoveTo(p, 0, 0, 4, peNone);
    std::vector<double> powers;
    for (int k = 0; k < 4; ++k) {
        p.Update();
        powers.push_back(p.Power);
    }
    EXPECT_EQ(p.Effect, peWaver);
    EXPECT_EQ(powers, (std::vector<double>{7.5, 5, 2.5, 0}));
    // The phase goes on by 8 with each Update, whatever the power: 4 x 8 = 32.
    EXPECT_EQ(p.WavePhase, 32);
}

TEST_F(PictureTest, MoveToAnotherEffectStartsItAtFullPower) {
    TQyrgPictureItem& p = ShowSquare(1, 0, 0, false, peWaver, 3);
    // A new effect takes over at once with its own power; nothing is eased from the waver's 3.
    MoveTo(p, 0, 0, 10, peRotation, 5);
    EXPECT_EQ(p.Effect, peRotation);
    EXPECT_EQ(p.Power, 5);
    EXPECT_EQ(p.TargetPower, 5);
    // The effect stays the same this time, so the power starts from its present 5 and eases to 9
    // over the move.
    MoveTo(p, 0, 0, 10, peRotation, 9);
    EXPECT_EQ(p.Power, 5);
    EXPECT_EQ(p.TargetPower, 9);
}

// ---- slots ----

TEST_F(PictureTest, SlotsAreOneToOneHundredTwenty) {
    EXPECT_EQ(Pictures.Count(), 120);
    for (int n = 1; n <= 120; ++n)
        EXPECT_EQ(Item(n).ID, n);
    // The numbers just past both ends and a negative one raise; no slot is made for them.
    for (int n : {0, 121, -1})
        EXPECT_TRUE(test::RaisesMessage([&] { Pictures.ItemByNumber(n); },
                                        "Assertion failure (QGD_Picture, line 526)"));
}

TEST_F(PictureTest, MissingOrBrokenImageLeavesTheSlotEmpty) {
    for (const char* name : {"Nowhere", "Broken"}) {
        TQyrgPictureItem& p = Item(4);
        // The slot gets a good image first, so a failed Show must take the old one away and not
        // leave it on the screen. The name asked for is kept all the same.
        ShowSquare(4, 10, 10);
        p.Show(name, 10, 10, false, 100, 0, 0, false, 100, 100, 100, 100, 0, 0);
        EXPECT_FALSE(p.HasImage()) << name;
        EXPECT_EQ(p.Name, name);
        Board.Clear();
        Pictures.UpdateAll();
        DrawPictures();
        // Compared with a fresh board: nothing at all was drawn.
        EXPECT_EQ(test::BoardCrc(Board), test::BoardCrc(TNimbraBoard(320, 240))) << name;
    }
}

TEST_F(PictureTest, EraseRemovesTheImageAndKeepsTheValues) {
    ShowSquare(3, 40, 50);
    ShowSquare(9, 60, 50);
    Pictures.EraseAll();
    EXPECT_TRUE(Item(3).Name.empty());
    EXPECT_FALSE(Item(3).HasImage());
    EXPECT_EQ(Item(3).X, 40);
    DrawPictures();
    EXPECT_EQ(test::BoardCrc(Board), test::BoardCrc(TNimbraBoard(320, 240)));
}

TEST_F(PictureTest, ShiftsMoveOnlyMapFixedPictures) {
    TQyrgPictureItem& fixed = Item(1);
    fixed.Show("", 100, 100, true, 100, 0, 0, false, 100, 100, 100, 100, 0, 0);
    TQyrgPictureItem& loose = ShowSquare(2, 100, 100);
    MoveTo(fixed, 150, 100, 10);
    // Shifts count in sixteenths of a pixel: 24 / 16 = 1.5 takes Y from 100 to 98.5, and 8 / 16 =
    // 0.5 takes X to 99.5. Start, current and target values shift together, so a move under way
    // keeps its length and the target X of 150 becomes 149.5.
    Pictures.ShiftUp(24);
    Pictures.ShiftLeft(8);
    EXPECT_EQ(fixed.Y, 98.5);
    EXPECT_EQ(fixed.StartY, 98.5);
    EXPECT_EQ(fixed.X, 99.5);
    EXPECT_EQ(fixed.TargetX, 149.5);
    // Sixteenths are exact in a double, so shifting back restores the very same values.
    Pictures.ShiftDown(24);
    Pictures.ShiftRight(8);
    EXPECT_EQ(fixed.Y, 100);
    EXPECT_EQ(fixed.TargetX, 150);
    EXPECT_EQ(loose.X, 100);
}

// ---- drawing ----

TEST_F(PictureTest, PlainPictureIsDrawnWholeAroundItsCentre) {
    ShowSquare(1, 50, 60);
    DrawPictures();
    // X and Y name the centre: a 4 x 4 picture at (50, 60) fills columns 48 to 51 and rows 58 to
    // 61.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(At(48 + x, 58 + y), x == 0 && y == 0 ? Green : (y < 2 ? Red : Blue));
    EXPECT_EQ(At(47, 58), 0);
    EXPECT_EQ(At(52, 58), 0);
}

TEST_F(PictureTest, TransparentColourSplitsTheHalvesAndTheirTransparencies) {
    TQyrgPictureItem& p = Item(1);
    p.Show("Square", 50, 60, false, 100, 50, 0, true, 100, 100, 100, 100, 0, 0);
    DrawPictures();
    // Upper half at opacity 128 (127.5 to even): red (31 x 129) >> 8 = 15.
    const uint16_t halfRed = 15 << 11;
    EXPECT_EQ(At(48, 58), 0); // index 0 skipped
    EXPECT_EQ(At(49, 58), halfRed);
    EXPECT_EQ(At(51, 59), halfRed);
    // Rows 60 and 61 belong to the lower half, whose own transparency is 0, so they are drawn in
    // full.
    EXPECT_EQ(At(48, 60), Blue);
    EXPECT_EQ(At(51, 61), Blue);

    // Without the flag the top transparency covers the whole picture and the
    // bottom one shows nothing.
    Board.Clear();
    p.Show("Square", 50, 60, false, 100, 50, 100, false, 100, 100, 100, 100, 0, 0);
    DrawPictures();
    EXPECT_EQ(At(48, 60), 15); // blue (31 x 129) >> 8
    // With the transparent colour off, index 0 is drawn like any other: 63 x 129 >> 8 = 31 in the
    // green channel.
    EXPECT_EQ(At(48, 58), (63 * 129 >> 8) << 5);
}

TEST_F(PictureTest, ToneAndScreenFlashApplyButNotTheScreenTint) {
    TQyrgPictureItem& p = Item(1);
    p.Show("Square", 50, 60, false, 100, 0, 0, false, 100, 100, 0, 100, 0, 0);
    // This tint would turn everything black if it reached the pictures; the red half staying red
    // shows that it does not.
    Screen.SetTint(0, 0, 0, 100, 0);
    DrawPictures();
    EXPECT_EQ(At(49, 58), Red);
    EXPECT_EQ(At(49, 61), 0); // blue toned away
    Screen.Flash(0, 31, 0, 32, 10, 0);
    // The shake moves pictures sideways as well, so the same pixels are now looked for 3 columns
    // to the right.
    Screen.ShakeX = 3;
    Board.Clear();
    DrawPictures();
    // Level 32 is the flash colour itself: green 2 x 31 on the 6-bit channel.
    EXPECT_EQ(At(49 + 3, 58), 62 << 5);
    EXPECT_EQ(At(49 + 3, 61), 62 << 5);
    // The left edge has moved from 48 to 51. This pixel is bare board, and the flash does not
    // colour it.
    EXPECT_EQ(At(48, 58), 0);
}

TEST_F(PictureTest, HigherNumbersAreDrawnOnTop) {
    // Slot 120 is shown first and slot 1 after it, so only the slot number, not the order of the
    // calls, can put 120 on top.
    ShowSquare(120, 50, 60);
    TQyrgPictureItem& under = ShowSquare(1, 50, 60);
    under.Tone = {100, 100, 0, 100}; // its blue half toned to black
    DrawPictures();
    EXPECT_EQ(At(49, 61), Blue);
}

// Rotation and waver are the board's draws with the picture's arguments:
// the expected board is drawn straight from a sheet of the same image.
class PictureEffectTest : public PictureTest {
protected:
    TNimbraBoard& Direct() {
        Sheet.AutoSize = 1;
        // Loads the sheet before the caller's other arguments are used: since C++17 the object a
        // method is called on is evaluated before the arguments, so Sheet.GetBoundsRect() in the
        // same statement sees the loaded image.
        Sheet.LoadFromResourceFile("Square", "Picture", TPoint{0, 0}, true);
        return Expected;
    }
    TNimbraSheet Sheet;
    TNimbraBoard Expected{320, 240};
};

TEST_F(PictureEffectTest, RotationTurnsAboutTheCentre) {
    TQyrgPictureItem& p = ShowSquare(1, 100, 80, false, peRotation, 64);
    // A move of 0 frames brings the zoom to 300 on the next Update, which also adds the first 64
    // to the angle. A full turn is 256, so that is a quarter.
    p.Move(100, 80, 300, 0, 0, 100, 100, 100, 100, peRotation, 64, 0);
    p.Update();
    EXPECT_EQ(p.Angle, 64);
    DrawPictures();
    // (2, 2) is the centre of the 4 x 4 image, the point that lands on (100, 80).
    Direct().DrawRotate(100, 80, Sheet, Sheet.GetBoundsRect(), 2, 2, 64, 3.0);
    EXPECT_TRUE(BoardMatches(Board, test::BoardCrc(Expected), "picture_rotated"));
    // A quarter turn clockwise: the red top is now on the right.
    EXPECT_EQ(At(104, 80), Red);
    EXPECT_EQ(At(95, 80), Blue);
}

TEST_F(PictureEffectTest, NegativeAngleKeepsItsSign) {
    TQyrgPictureItem& p = ShowSquare(1, 100, 80, false, peRotation, -300);
    p.Update();
    DrawPictures();
    // The remainder keeps the sign of its left side in C++: -300 % 256 is -44, not 212.
    Direct().DrawRotate(100, 80, Sheet, Sheet.GetBoundsRect(), 2, 2, -300 % 256, 1.0);
    EXPECT_TRUE(BoardMatches(Board, test::BoardCrc(Expected), "picture_negative_angle"));
}

TEST_F(PictureEffectTest, WaverShiftsRowsAlongTheSine) {
    TQyrgPictureItem& p = ShowSquare(1, 100, 80, false, peWaver, 2.6);
    p.Move(100, 80, 400, 0, 0, 100, 100, 100, 100, peWaver, 3, 0);
    p.Update();
    p.Update();
    DrawPictures();
    // 12 is the wave's size, power 3 x 4; the zoom of 400 goes in separately as 4.0. After two
    // Updates the phase is 16.
    Direct().DrawWave(100, 80, Sheet, Sheet.GetBoundsRect(), 2, 2, 12, 32, 16, 4.0);
    EXPECT_TRUE(BoardMatches(Board, test::BoardCrc(Expected), "picture_waver"));
}

// With the transparent colour each sheet draws only its own half's rows:
// the board shows what drawing both sheets whole shows, for every effect.
TEST_F(PictureEffectTest, TransparentColourHalvesDrawAsBothSheetsWhole) {
    struct TCase {
        int32_t Effect;
        double Power;
        double Zoom;
    };
    // Cases for each of the three ways to draw, at plain and changed zoom. The halves get
    // different transparencies, 30 and 60, so a row drawn by the wrong sheet changes the checksum.
    const TCase cases[] = {{peNone, 0, 100},    {peNone, 0, 250},  {peRotation, 20, 100},
                           {peRotation, 7, 170}, {peWaver, 3, 100}, {peWaver, 2, 60}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Effect * 1000 + c.Zoom);
        TQyrgPictureItem& p = Item(1);
        p.Show("Square", 100, 80, false, c.Zoom, 30, 60, true, 100, 100, 100, 100, c.Effect,
               c.Power);
        // Two Updates bring a rotation away from angle 0 (power 20 gives 40) and a waver to phase
        // 16.
        p.Update();
        p.Update();
        Board.Clear();
        DrawPictures();
        Expected.Clear();
        const int32_t x = RoundHalfEven(p.X), y = RoundHalfEven(p.Y), a = RoundHalfEven(p.Angle) % 256;
        // Upper goes first and Lower over it, and each is given its whole rectangle instead of
        // only its half's rows.
        for (TNimbraSheet* sheet : {&p.Upper, &p.Lower}) {
            const TRect whole = sheet->GetBoundsRect();
            if (c.Effect == peWaver)
                Expected.DrawWave(x, y, *sheet, whole, 2, 2, RoundHalfEven(p.Power * 4.0), 32,
                                  p.WavePhase, p.Zoom / 100.0);
            else if (a == 0)
                Expected.DrawZoom(x, y, *sheet, whole, 2, 2, p.Zoom / 100.0);
            else
                Expected.DrawRotate(x, y, *sheet, whole, 2, 2, a, p.Zoom / 100.0);
        }
        ASSERT_EQ(test::BoardCrc(Board), test::BoardCrc(Expected));
    }
}

// The runs a picture covers: its rows' longest runs without the
// transparent colour; none when it is translucent, turned or zoomed.
TEST_F(PictureTest, OpaqueRunsAreTheLongestRunsWithoutTheTransparentColour) {
    std::vector<TColumnRun> runs;
    TQyrgPictureItem& p = ShowSquare(1, 50, 60, true);
    ASSERT_TRUE(p.OpaqueRuns(Board, runs));
    // One run for each row of the board, not of the picture; rows the picture does not touch stay
    // empty.
    ASSERT_EQ(runs.size(), 240u);
    for (int y = 0; y < 240; ++y) {
        // Right is one past the last pixel. Row 58 holds the index 0 pixel at column 48, so its
        // run starts at 49; the other three rows run from 48 to 52.
        const TColumnRun expected = y == 58            ? TColumnRun{49, 52}
                                    : y > 58 && y < 62 ? TColumnRun{48, 52}
                                                       : TColumnRun{};
        EXPECT_EQ(runs[y].Left, expected.Left) << y;
        EXPECT_EQ(runs[y].Right, expected.Right) << y;
    }
    // Hangs over the left and bottom edges: columns -1 to 2 are cut to the run 0 to 3, and of rows
    // 237 to 240 the last is off the board.
    ShowSquare(1, 1, 239, false);
    ASSERT_TRUE(p.OpaqueRuns(Board, runs));
    EXPECT_EQ(runs[237].Left, 0);
    EXPECT_EQ(runs[237].Right, 3);
    EXPECT_EQ(runs[239].Right, 3);
    EXPECT_EQ(runs[236].Right, 0);
    // With the transparent colour on, the bottom transparency counts, and 10 is enough to make the
    // picture no cover. Just below, the same 10 with the flag off has no effect and the runs are
    // there again.
    p.Show("Square", 50, 60, false, 100, 0, 10, true, 100, 100, 100, 100, peNone, 0);
    EXPECT_FALSE(p.OpaqueRuns(Board, runs));
    p.Show("Square", 50, 60, false, 100, 0, 10, false, 100, 100, 100, 100, peNone, 0);
    EXPECT_TRUE(p.OpaqueRuns(Board, runs));
    p.Show("Square", 50, 60, false, 150, 0, 0, false, 100, 100, 100, 100, peNone, 0);
    EXPECT_FALSE(p.OpaqueRuns(Board, runs));
    // A picture with an effect is no cover even before its first Update, when nothing has turned
    // it yet.
    ShowSquare(1, 50, 60, false, peRotation, 3);
    EXPECT_FALSE(p.OpaqueRuns(Board, runs));
    ShowSquare(1, 50, 60, false, peWaver, 3);
    EXPECT_FALSE(p.OpaqueRuns(Board, runs));
    p.Erase();
    EXPECT_FALSE(p.OpaqueRuns(Board, runs));
}

// A plain picture of one colour (index 1) in folder Picture.
void SavePlain(const std::string& path, int w, int h) {
    TBitmap bmp;
    bmp.SetSize(w, h);
    std::vector<TPaletteEntry> pal(256);
    pal[1] = TPaletteEntry{255, 255, 0, 0};
    bmp.SetPalette(pal.data(), 256);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bmp.ScanLine(y)[x] = 1;
    bmp.SaveToFile(path);
}

// The covers are the opaque pictures, in any slot, that add to what those
// above them cover; each keeps what it and those above it cover, a row's
// runs joined where they touch or overlap, else the longer kept.
TEST_F(PictureTest, CoversArePlainOpaquePicturesThatAddToThoseAboveThem) {
    SavePlain(Scratch.File("Picture/Whole.bmp"), 320, 240);
    SavePlain(Scratch.File("Picture/Half.bmp"), 160, 240);
    SavePlain(Scratch.File("Picture/Band.bmp"), 100, 20);
    struct TShown {
        int Slot;
        const char* Name;
        // The centre again: Band, 100 x 20, at (50, 10) covers columns 0 to 99 and rows 0 to 19.
        double X, Y;
        double Transparency;
    };
    struct TCase {
        const char* What;
        std::vector<TShown> Shown;
        // The slots expected as covers, lowest first.
        std::vector<int32_t> Slots;
        // A row's run for what is drawn under each cover, at rows 0, 10,
        // 100 and 239.
        std::vector<std::array<TColumnRun, 4>> Runs;
    };
    constexpr TColumnRun whole{0, 320}, none{};
    // Worked runs: Half at x 80 covers 0 to 160 and at x 240 covers 160 to 320; they touch, so
    // under both a row is covered whole, and under slot 5 alone only from 160. Band at (250, 5)
    // covers 200 to 300 in its rows. That does not touch 0 to 160, so the longer run, 160 against
    // 100, is kept. A backdrop at y 400 begins at row 280, below the board's 240 rows, and covers
    // nothing.
    const TCase cases[] = {
        {"a backdrop in slot 1", {{1, "Whole", 160, 120, 0}}, {1}, {{whole, whole, whole, whole}}},
        {"a translucent backdrop", {{1, "Whole", 160, 120, 10}}, {}, {}},
        {"a backdrop off the screen", {{7, "Whole", 160, 400, 0}}, {}, {}},
        {"a small picture over a backdrop",
         {{1, "Whole", 160, 120, 0}, {120, "Band", 50, 10, 0}},
         {1, 120},
         {{whole, whole, whole, whole}, {TColumnRun{0, 100}, TColumnRun{0, 100}, none, none}}},
        {"a picture under the same one adds nothing",
         {{3, "Band", 50, 10, 0}, {4, "Band", 50, 10, 0}},
         {4},
         {{TColumnRun{0, 100}, TColumnRun{0, 100}, none, none}}},
        {"two halves side by side",
         {{2, "Half", 80, 120, 0}, {5, "Half", 240, 120, 0}},
         {2, 5},
         {{whole, whole, whole, whole},
          {TColumnRun{160, 320}, TColumnRun{160, 320}, TColumnRun{160, 320}, TColumnRun{160, 320}}}},
        {"apart, the longer run of a row",
         {{2, "Half", 80, 120, 0}, {5, "Band", 250, 5, 0}},
         {2, 5},
         {{TColumnRun{0, 160}, TColumnRun{0, 160}, TColumnRun{0, 160}, TColumnRun{0, 160}},
          {TColumnRun{200, 300}, TColumnRun{200, 300}, none, none}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Slots keep their pictures from one case to the next unless they are erased.
        Pictures.EraseAll();
        for (const TShown& p : c.Shown)
            Item(p.Slot).Show(p.Name, p.X, p.Y, false, 100, p.Transparency, 0, false, 100, 100,
                              100, 100, peNone, 0);
        Pictures.FindCovers(Board, Covers);
        // Stops the test on a mismatch, as the loop below uses the expected slots to index the
        // runs found.
        ASSERT_EQ(Covers.Slots(), c.Slots);
        for (size_t i = 0; i < c.Slots.size(); ++i) {
            const std::span<const TColumnRun> runs = Covers.Runs(i);
            ASSERT_EQ(runs.size(), 240u);
            // Rows 0 and 10 cross the Band pictures, 100 and 239 lie below them.
            const int rows[] = {0, 10, 100, 239};
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(runs[rows[k]].Left, c.Runs[i][k].Left) << i << " row " << rows[k];
                EXPECT_EQ(runs[rows[k]].Right, c.Runs[i][k].Right) << i << " row " << rows[k];
            }
        }
    }
}

// Pictures under opaque ones leave out what those cover: the board shows
// what each picture drawn in turn shows, for stacks of random pictures (full
// screen and small, off every edge, with and without the transparent
// colour, translucent, turned, zoomed, waving, in any slot from 1 on), the
// screen shaken.
TEST_F(PictureEffectTest, PicturesUnderOpaqueOnesDrawAsEachInTurn) {
    // A fixed seed, so a round that fails comes up again on the next run.
    std::mt19937 random(40);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    for (const auto& [name, w, h] : {std::tuple{"Wide", 320, 240}, std::tuple{"Small", 57, 43},
                                     std::tuple{"Half", 170, 240}}) {
        TBitmap bmp;
        bmp.SetSize(w, h);
        std::vector<TPaletteEntry> pal(256);
        for (TPaletteEntry& e : pal)
            e = TPaletteEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
        bmp.SetPalette(pal.data(), 256);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.ScanLine(y)[x] = below(300) == 0 ? 0 : static_cast<uint8_t>(random());
        bmp.SaveToFile(Scratch.File(std::string("Picture/") + name + ".bmp"));
    }
    // Wide is listed twice and peNone three times to make full-screen covers come up often enough.
    const char* names[] = {"Wide", "Wide", "Half", "Small"};
    const int32_t effects[] = {peNone, peNone, peNone, peRotation, peWaver};
    int covered = 0, several = 0, first = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        Pictures.EraseAll();
        Screen.ShakeX = below(11) - 5;
        Screen.ShakeY = below(7) - 3;
        // Starts in slot 1 or 2 and goes on by 1 to 30, so a round has stacks of varying height
        // with gaps between them.
        for (int n = 1 + below(2); n <= 120; n += 1 + below(30)) {
            const char* name = names[below(4)];
            const int32_t effect = effects[below(5)];
            const bool opaque = below(2) == 0;
            // Half sits at either side and all others in the middle, each up to 20 pixels off, so
            // the pictures hang over the edges and overlap. One in four is zoomed to between 80
            // and 129, and three in four have the transparent colour on.
            Item(n).Show(name, (name[0] == 'H' ? 80 + 160 * below(2) : 160) + below(41) - 20,
                         120 + below(31) - 15, false, below(4) == 0 ? 80 + below(50) : 100,
                         opaque ? 0 : below(100), opaque ? 0 : below(100), below(3) != 0, 100, 100,
                         100, 100, effect, effect == peNone ? 0 : 1 + below(8));
            // None to two Updates, so turned and waving pictures are met in different states.
            for (int k = below(3); k > 0; --k)
                Item(n).Update();
        }
        // Both boards start from the same uneven pattern instead of black, so a pixel wrongly left
        // out shows the pattern and changes the checksum.
        for (int i = 0; i < 320 * 240; ++i)
            Board.GetBits()[i] = Expected.GetBits()[i] =
                static_cast<uint16_t>(i * 2654435761u >> 16);
        DrawPictures();
        covered += !Covers.Slots().empty();
        several += Covers.Slots().size() > 1;
        first += !Covers.Slots().empty() && Covers.Slots()[0] == 1;
        // The reference: each slot drawn in turn, lowest first, with no covers given.
        for (int n = 1; n <= TQyrgPicture::SlotCount; ++n)
            Item(n).Draw(Expected);
        ASSERT_EQ(test::BoardCrc(Board), test::BoardCrc(Expected));
    }
    // The comparison would also hold if no cover were ever found. These counts make sure that
    // enough rounds had a cover, more than one cover, and a cover in slot 1.
    EXPECT_GT(covered, 20);
    EXPECT_GT(several, 5);
    EXPECT_GT(first, 3);
}

// ---- the record ----

TEST_F(PictureTest, RecordWritesAndReadsBackByteForByte) {
    TQyrgPictureItem& p = Item(5);
    p.Show("Square", 10, 20, true, 120, 5, 6, true, 90, 80, 70, 60, peRotation, 4);
    p.Move(30, 40, 50, 10, 20, 100, 110, 120, 130, peRotation, 7, 9);
    p.Update();
    // A slot without an image, but with values and an effect, must come back from the record as
    // well.
    Item(120).Show("", 1, 2, false, 100, 0, 0, false, 100, 100, 100, 100, peWaver, 2);
    Item(120).Update();
    const TBytes bytes = test::SaveBytes(Pictures);
    EXPECT_EQ(bytes[0], 120); // every slot is written
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[2], 0); // an empty slot is its end byte alone

    TQyrgPicture loaded;
    test::LoadBytes(loaded, bytes);
    // Comparing a second save covers each written value at once; the checks after it look at the
    // image, which the comparison might miss.
    EXPECT_EQ(test::SaveBytes(loaded), bytes);
    EXPECT_TRUE(loaded.ItemByNumber(5)->HasImage());
    EXPECT_EQ(loaded.ItemByNumber(5)->Lower.Transparent, 1);
    // In the file this pixel has index 2. Index 0 here shows that loading split the picture into
    // its two halves again.
    EXPECT_EQ(loaded.ItemByNumber(5)->Upper.ScanLine(3)[1], 0); // its lower half cut away
    // Fixes which field codes a slot writes and in what order, so a field added, dropped or moved
    // is noticed.
    EXPECT_EQ(test::ChunkCodes(test::SaveBytes(*loaded.ItemByNumber(5))),
              (std::vector<int32_t>{1,  2,  3,  4,  5,  6,  7,  8,  9,  11, 12, 13, 14, 15,
                                    16, 18, 31, 32, 33, 34, 35, 42, 43, 44, 46, 51, 52}));
}

TBytes PictureRecord(const std::string& name) {
    TQyrgPictureItem p(1);
    // The name is set without Show, so this item never loads an image. A slot that has one after
    // reading this record must have loaded it by name.
    p.Name = name;
    p.X = 3;
    return test::SaveBytes(p);
}

TEST_F(PictureTest, NumbersOutsideTheSlotsInASaveAreDropped) {
    TMemoryStream s;
    // Written by hand, as a set of pictures cannot hold these numbers: the count, then a number
    // and a record for each slot.
    WriteBerInt(s, 3);
    for (int32_t n : {500, 0, 3}) {
        WriteBerInt(s, n);
        const TBytes record = PictureRecord("Square");
        s.WriteBuffer(record.data(), static_cast<int64_t>(record.size()));
    }
    s.SetPosition(0);
    Pictures.LoadFromStream(s);
    EXPECT_EQ(Pictures.Count(), 120);
    // FindItem returns null for a number that is not there, where ItemByNumber raises.
    EXPECT_EQ(Pictures.FindItem(500), nullptr);
    // Slot 3 comes last, so it is read properly only if the records of 500 and 0 were read through
    // and dropped, not just left where they are.
    EXPECT_TRUE(Item(3).HasImage());
    EXPECT_EQ(Item(3).X, 3);
    EXPECT_TRUE(Item(1).Name.empty());
    // The stream is used up to its end, so whatever follows the pictures in a save would be read
    // from the right place.
    EXPECT_EQ(s.GetPosition(), s.GetSize());
}

TEST_F(PictureTest, DamagedRecordRaisesAndLeavesEmptySlots) {
    ShowSquare(8, 1, 1);
    TBytes bytes = test::SaveBytes(Pictures);
    // Half the record is cut off, so the load runs out of bytes on the way.
    bytes.resize(bytes.size() / 2);
    EXPECT_THROW(test::LoadBytes(Pictures, bytes), EReadError);
    EXPECT_EQ(Pictures.Count(), 120);
    // Slot 8 was shown before the load and is empty after it: a failed load keeps neither the old
    // pictures nor half-read ones, and all 120 slots are still there to use.
    EXPECT_FALSE(Item(8).HasImage());
    EXPECT_TRUE(Item(8).Name.empty());
}

} // namespace
} // namespace kivo
