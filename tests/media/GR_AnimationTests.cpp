/*
 * Checks how an animation becomes flash and shake tables, drawn cells and sounds, using bitmaps
 * and sound files written to a scratch game folder. Tests fill Anim with timing rows and cells,
 * call Setup, then query the tables by frame or draw on a black board. Timing rows count frames
 * from 1, while the tables, DrawFrame and the sound calls count from 0, so a row at frame 3 acts
 * at index 2. Rows meant for the tables must exist before Setup, which builds them; cells and the
 * timing span are read from the animation at the time of the call.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "media/GR_Animation.h"
#include "media/AudioSonvera.h"
#include "media/RuntimeData.h"
#include "media/Sonvera.h"
#include "platform/AudioMixer.h"
#include "platform/MainQueue.h"
#include "platform/MidiOut.h"
#include "platform/Bitmap.h"
#include "support/BoardCheck.h"
#include "support/GeneratedMedia.h"
#include "support/ScratchGameFolder.h"

using namespace kivo;
using kivo::test::BoardMatches;

namespace {

// Scope 1 flashes the target, 2 the screen and 0 neither. The fixed colour 1, 2, 3 lets a test
// recognise the row's flash in a table. The returned reference lets the caller set the sound.
TQyrAnimationTimingItem& AddTiming(TQyrAnimationItem& a, int32_t frame, int32_t scope,
                                   int32_t strength, int32_t shake = 0) {
    TQyrAnimationTimingItem* t = a.Timings.AddItem();
    t->Frame = frame;
    t->FlashScope = static_cast<uint8_t>(scope);
    t->FlashRed = 1;
    t->FlashGreen = 2;
    t->FlashBlue = 3;
    t->FlashStrength = strength;
    t->Shake = shake;
    return *t;
}

// Both ends are included, and the frames are table indexes counted from 0.
std::vector<int32_t> TargetLevels(const TQyrAnimationGraphic& g, int32_t from, int32_t to) {
    std::vector<int32_t> levels;
    for (int32_t f = from; f <= to; ++f) levels.push_back(g.GetTargetFlash(f).Level);
    return levels;
}

// Animation sheets in a game folder of their own. Cell n of a sheet has its
// left half in index 2n + 1 and its right half in 2n + 2; index k has red
// 4k, so every cell half has its own colour.
class AnimationTest : public ::testing::Test {
protected:
    // c is the cell size in pixels, with five cells to a row. The path is returned so that a test
    // can delete the file later.
    std::string WriteSheet(const std::string& folder, const std::string& name, int32_t c, int32_t rows) {
        TBitmap bmp;
        bmp.SetSize(5 * c, rows * c);
        std::vector<TPaletteEntry> pal(256);
        for (int k = 0; k < 256; ++k) pal[k] = TPaletteEntry{static_cast<uint8_t>(4 * k), 0, 0, 0};
        bmp.SetPalette(pal.data(), 256);
        for (int32_t y = 0; y < rows * c; ++y)
            for (int32_t x = 0; x < 5 * c; ++x) {
                // With c = 96, pixel (150, 0) is in cell 1 at column 54, past the middle at 48, so
                // it gets index 2 * 1 + 1 + 1 = 4.
                const int32_t n = (y / c) * 5 + x / c;
                bmp.ScanLine(y)[x] = static_cast<uint8_t>(2 * n + 1 + ((x % c) >= c / 2 ? 1 : 0));
            }
        const std::string path = Scratch.File(folder + "/" + name + ".bmp");
        bmp.SaveToFile(path);
        return path;
    }
    // The board colour of sheet index k at full strength.
    static uint16_t Red(int k) { return static_cast<uint16_t>(((4 * k) >> 3) << 11); }

    // Declared first, so the folder exists before the graphic is built and outlives it.
    kivo::test::TScratchGameFolder Scratch;
    TQyrAnimationItem Anim{1};
    TQyrAnimationGraphic G;
    TNimbraBoard Board{320, 240};
};

} // namespace

TEST_F(AnimationTest, FlashOfStrength31AtFrame3) {
    AddTiming(Anim, 3, 1, 31);
    G.Setup(&Anim, 0, false);
    // The row fills six entries from index 2. The levels fit strength * (7 - k) / 6 for k = 0..5,
    // rounded down and capped at 31: k = 0 gives 36, cut to 31, and k = 2 gives 25. Index 8 is
    // past the six and stays 0.
    EXPECT_EQ(TargetLevels(G, 1, 8), (std::vector<int32_t>{0, 31, 31, 25, 20, 15, 10, 0}));
    EXPECT_EQ(G.GetTargetFlash(2), (TQyrFlash{1, 2, 3, 31}));
    // A target flash must leave the screen table untouched.
    EXPECT_EQ(G.GetScreenFlash(3), TQyrFlash{});
}

TEST_F(AnimationTest, FlashOfStrength12OnTheScreen) {
    AddTiming(Anim, 1, 2, 12);
    G.Setup(&Anim, 0, false);
    std::vector<int32_t> levels;
    for (int32_t f = 0; f < 7; ++f) levels.push_back(G.GetScreenFlash(f).Level);
    // Strength 12 stays below the cap, so the first entry shows above the strength itself: 12 * 7
    // / 6 = 14, then two less each frame.
    EXPECT_EQ(levels, (std::vector<int32_t>{14, 12, 10, 8, 6, 4, 0}));
    EXPECT_EQ(TargetLevels(G, 0, 6), std::vector<int32_t>(7, 0));
}

TEST_F(AnimationTest, ALaterRowOverwritesShakesItsFramesMeet) {
    AddTiming(Anim, 3, 0, 31, 1);
    // A shake also lasts six frames. The first row covers indexes 2..7 and this one 4..9; its
    // shake of 0 is written like another value, so only indexes 2 and 3 keep the 1.
    AddTiming(Anim, 5, 0, 31, 0);
    G.Setup(&Anim, 0, false);
    std::vector<int16_t> shakes;
    for (int32_t f = 1; f <= 10; ++f) shakes.push_back(G.GetShake(f));
    EXPECT_EQ(shakes, (std::vector<int16_t>{0, 1, 1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(AnimationTest, TablesHaveTenSpareFramesAndZerosOutside) {
    // The sizes and edge frames below are worked out from 20 frames, so the test stops here if the
    // default count differs.
    ASSERT_EQ(Anim.GetFrameCount(), 20);
    AddTiming(Anim, 20, 1, 31, 2); // the last frame
    AddTiming(Anim, 0, 2, 31, 1);  // before the first frame: cut at the start
    AddTiming(Anim, 29, 2, 6, 2);  // past the spare frames: cut at the end
    G.Setup(&Anim, 0, false);
    EXPECT_EQ(G.TargetFlashes.size(), 30u);
    EXPECT_EQ(G.Shakes.size(), 30u);
    EXPECT_EQ(TargetLevels(G, 19, 24), (std::vector<int32_t>{31, 31, 25, 20, 15, 10}));
    EXPECT_EQ(G.GetShake(24), 2);
    EXPECT_EQ(G.GetScreenFlash(0).Level, 31); // k = 1 of the row at frame 0
    // Strength 6 at frame 29 starts at index 28 with 6 * 7 / 6 = 7, then 6. The four entries that
    // would follow are dropped.
    EXPECT_EQ(G.GetScreenFlash(28).Level, 7);
    EXPECT_EQ(G.GetScreenFlash(29).Level, 6);
    // The extreme values check that the range test itself holds for indexes far from the table.
    for (int32_t f : {-1, 30, 1000, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(G.GetTargetFlash(f), TQyrFlash{}) << f;
        EXPECT_EQ(G.GetScreenFlash(f), TQyrFlash{}) << f;
        EXPECT_EQ(G.GetShake(f), 0) << f;
    }
}

TEST_F(AnimationTest, SkippedTablesStayZero) {
    AddTiming(Anim, 2, 1, 31, 1);
    // The last argument skips filling the tables, but they keep their full size, so lookups work
    // as usual and give zeros.
    G.Setup(&Anim, 0, true);
    EXPECT_EQ(G.TargetFlashes.size(), 30u);
    EXPECT_EQ(TargetLevels(G, 0, 29), std::vector<int32_t>(30, 0));
    EXPECT_EQ(G.GetShake(1), 0);
}

TEST_F(AnimationTest, ShakeKeepsItsLowSixteenBits) {
    // The two rows cover indexes 0..5 and from 8 on, so neither overwrites the entry read for the
    // other. The table entry is a signed 16-bit value, which turns 0xFFFF into -1.
    AddTiming(Anim, 1, 0, 0, 0x12345);
    AddTiming(Anim, 9, 0, 0, 0xFFFF);
    G.Setup(&Anim, 0, false);
    EXPECT_EQ(G.GetShake(0), 0x2345);
    EXPECT_EQ(G.GetShake(8), -1);
}

TEST_F(AnimationTest, TimingSpan) {
    G.Setup(&Anim, 0, false);
    EXPECT_EQ(G.GetTimingSpan(), 0);
    AddTiming(Anim, 35, 0, 0);
    // Frame 35 is cut to the animation's 20 frames. No new Setup is needed: the span follows the
    // rows as they are now.
    EXPECT_EQ(G.GetTimingSpan(), 20);
    AddTiming(Anim, 8, 0, 0);
    // The added row at frame 8 lowers the span from 20, so the span is not the largest frame among
    // the rows.
    EXPECT_EQ(G.GetTimingSpan(), 8);
    G.Setup(nullptr, 0, false);
    EXPECT_EQ(G.GetTimingSpan(), 0);
}

TEST_F(AnimationTest, SheetIsLoadedOnlyWhenTheNameChanges) {
    const std::string path = WriteSheet("Battle", "Blast", 96, 1);
    Anim.Graphic = "Blast";
    G.Setup(&Anim, 0, false);
    EXPECT_EQ(G.ImageName, "Blast");
    EXPECT_EQ(G.Sheet.Width(), 480);
    // With the file gone, an attempt to load it would raise, so a quiet Setup proves that the
    // sheet in memory was kept.
    std::remove(path.c_str());
    // The same animation again, and another one with the same sheet name
    // (even with large cells) load nothing.
    EXPECT_NO_THROW(G.Setup(&Anim, 0, false));
    TQyrAnimationItem other(2);
    other.Graphic = "Blast";
    other.LargeCells = 1;
    EXPECT_NO_THROW(G.Setup(&other, 1, false));
    EXPECT_EQ(G.Sheet.Width(), 480);
    // The comparison is exact: another case is another name.
    other.Graphic = "blast";
    // The exception shows that a load was tried under the new name, which the kept sheet would
    // have hidden if the names compared equal.
    EXPECT_THROW(G.Setup(&other, 0, false), Exception);
    EXPECT_EQ(G.ImageName, "blast");
    // A failed name is not tried again.
    EXPECT_NO_THROW(G.Setup(&other, 0, false));
    // Clear forgets the image: the next Setup loads again.
    WriteSheet("Battle", "Blast", 96, 1);
    G.Clear();
    EXPECT_EQ(G.ImageName, "");
    EXPECT_EQ(G.Mirror, 0);
    // Clear drops the image but not the animation, which still points to the last one set up.
    EXPECT_EQ(G.Animation, &other);
    EXPECT_EQ(G.Sheet.Width(), 480); // size kept, pixels cleared
    EXPECT_EQ(G.Sheet.ScanLine(0)[0], 0);
    G.Setup(&Anim, 0, false);
    // Index 1 is the left half of cell 0, so the pixels were read from the new file.
    EXPECT_EQ(G.Sheet.ScanLine(0)[0], 1);
}

TEST_F(AnimationTest, LargeCellsComeFromBattle2) {
    // The sheet is written to Battle2 only, so a search in Battle would raise. Five cells of 128
    // make the width 640.
    WriteSheet("Battle2", "Big", 128, 1);
    Anim.Graphic = "Big";
    Anim.LargeCells = 1;
    G.Setup(&Anim, 0, false);
    EXPECT_EQ(G.Sheet.Width(), 640);
    EXPECT_EQ(G.MirrorSheet.Width(), 640);
}

TEST_F(AnimationTest, NoAnimationOrNoNameLeavesClearedSheets) {
    G.Setup(nullptr, 0, false);
    EXPECT_EQ(G.ImageName, "");
    EXPECT_NO_THROW(G.Setup(&Anim, 0, false)); // empty Graphic
    EXPECT_EQ(G.Sheet.Width(), 0);
    G.DrawFrame(Board, 160, 120, 0, false);
    // The expected checksum comes from a fresh board of the same size, so the drawing must have
    // left all pixels black.
    EXPECT_TRUE(BoardMatches(Board, kivo::test::BoardCrc(TNimbraBoard(320, 240)), "animation_nothing"));
}

TEST_F(AnimationTest, MirrorKeepsEveryCellInItsPlace) {
    WriteSheet("Battle", "Cells", 96, 2);
    Anim.Graphic = "Cells";
    G.Setup(&Anim, 0, false);
    for (int32_t n = 0; n < 10; ++n) {
        const int32_t x = (n % 5) * 96, y = (n / 5) * 96;
        // Each cell is flipped inside its own 96 columns, not the sheet as a whole, so a cell
        // number finds the same place in both sheets. Cell 7 at (192, 96) starts with 15 in the
        // sheet and 16 in the mirror.
        EXPECT_EQ(G.MirrorSheet.ScanLine(y)[x], 2 * n + 2) << n;
        EXPECT_EQ(G.MirrorSheet.ScanLine(y + 95)[x + 95], 2 * n + 1) << n;
        EXPECT_EQ(G.Sheet.ScanLine(y)[x], 2 * n + 1) << n;
    }
    EXPECT_EQ(G.Sheet.Transparent, 1);
    EXPECT_EQ(G.MirrorSheet.Transparent, 1);
}

namespace {

// The frame counts from 0 here, unlike in AddTiming, and must exist already, since its item is
// used at once. The reference returned lets the caller change the other cell fields.
TQyrAnimationCellItem& AddCell(TQyrAnimationItem& a, int32_t frame, int32_t index, int32_t x, int32_t y) {
    TQyrAnimationCellItem* c = a.Frames.GetItem(frame)->Cells.AddItem();
    c->CellIndex = index;
    c->X = x;
    c->Y = y;
    return *c;
}

} // namespace

TEST_F(AnimationTest, CellAtNaturalSizeIsOpaqueAroundItsPlace) {
    WriteSheet("Battle", "Cells", 96, 2);
    Anim.Graphic = "Cells";
    AddCell(Anim, 0, 7, 10, -5);
    G.Setup(&Anim, 0, false);
    G.DrawFrame(Board, 160, 120, 0, false);
    EXPECT_EQ(G.Sheet.Opacity, 255);
    // Cell 7: left half index 15, right half 16; top-left at (x - 48, y - 48).
    EXPECT_EQ(Board.ScanLine(67)[122], Red(15));
    // The cell's left edge is 160 + 10 - 48 = 122 and its half is 48 wide, so 169 is the last
    // column of the left half and 170 the first of the right.
    EXPECT_EQ(Board.ScanLine(67)[169], Red(15));
    EXPECT_EQ(Board.ScanLine(162)[170], Red(16));
    EXPECT_EQ(Board.ScanLine(162)[217], Red(16));
    // The next four pixels lie one step outside the cell at two opposite corners, which pins its
    // size as well as its place.
    EXPECT_EQ(Board.ScanLine(66)[122], 0);
    EXPECT_EQ(Board.ScanLine(67)[121], 0);
    EXPECT_EQ(Board.ScanLine(163)[217], 0);
    EXPECT_EQ(Board.ScanLine(162)[218], 0);
    // The checksum covers the rest of the board, which the corner pixels above do not reach.
    EXPECT_TRUE(BoardMatches(Board, 0xa1cb87be, "animation_cell"));
}

TEST_F(AnimationTest, LargeHalfSize) {
    WriteSheet("Battle2", "Big", 128, 1);
    Anim.Graphic = "Big";
    Anim.LargeCells = 1;
    AddCell(Anim, 0, 1, 0, 0);
    G.Setup(&Anim, 0, false);
    G.DrawFrame(Board, 160, 120, 0, true);
    // With the last argument true, a 128-pixel cell covers 128 board pixels: from 160 - 64 = 96 to
    // 223 across, and from 120 - 64 = 56 to 183 down.
    EXPECT_EQ(Board.ScanLine(56)[96], Red(3));
    EXPECT_EQ(Board.ScanLine(183)[223], Red(4));
    EXPECT_EQ(Board.ScanLine(55)[96], 0);
    EXPECT_EQ(Board.ScanLine(56)[95], 0);
}

TEST_F(AnimationTest, MirroredCellIsDrawnLeftOfTheAnchorFromTheMirror) {
    WriteSheet("Battle", "Cells", 96, 1);
    Anim.Graphic = "Cells";
    AddCell(Anim, 0, 0, 20, 0);
    // The mirror argument does two things: the cell's X is subtracted from the anchor instead of
    // added, and the pixels come from MirrorSheet.
    G.Setup(&Anim, 1, false);
    G.DrawFrame(Board, 160, 120, 0, false);
    // Centre at x 140: left column 92 shows the right half (index 2).
    EXPECT_EQ(Board.ScanLine(72)[92], Red(2));
    EXPECT_EQ(Board.ScanLine(72)[187], Red(1));
    EXPECT_EQ(Board.ScanLine(72)[91], 0);
    EXPECT_EQ(Board.ScanLine(72)[188], 0);
}

TEST_F(AnimationTest, CellsPastTheSheetAndFramesOutsideDrawNothing) {
    WriteSheet("Battle", "Cells", 96, 1);
    Anim.Graphic = "Cells";
    AddCell(Anim, 0, 5, 0, 0);  // row 1 of a one-row sheet
    AddCell(Anim, 0, -1, 0, 0);
    AddCell(Anim, 0, 1000000, 0, 0);
    AddCell(Anim, 1, 2, 0, 0).Visible = 0;
    G.Setup(&Anim, 0, false);
    // Taken before the draws, so the comparison asks only whether the board changed.
    const uint32_t empty = kivo::test::BoardCrc(Board);
    // Frames 0 and 1 hold cells that must be passed over; -1, 20 and 5000 are outside the 20
    // frames.
    for (int32_t f : {0, 1, -1, 20, 5000}) G.DrawFrame(Board, 160, 120, f, false);
    EXPECT_TRUE(BoardMatches(Board, empty, "animation_nothing_drawn"));
}

// Indexes and places at the ends of the 32-bit range: nothing is drawn, and
// (under UBSan) nothing overflows on the way.
TEST_F(AnimationTest, ExtremeCellIndexesAndPlacesDrawNothingWithoutOverflowUnderUBSan) {
    WriteSheet("Battle", "Cells", 96, 2);
    Anim.Graphic = "Cells";
    for (int32_t index : {INT32_MAX, INT32_MIN, INT32_MAX - 4, INT32_MIN + 3}) AddCell(Anim, 0, index, 0, 0);
    // Added to an anchor of 160 or 120, INT32_MAX no longer fits in 32 bits. Mirrored, the X is
    // subtracted, and then INT32_MIN is the one that does not fit.
    for (int32_t at : {INT32_MAX, INT32_MIN}) {
        AddCell(Anim, 0, 0, at, 0);
        AddCell(Anim, 0, 0, 0, at);
    }
    // Frame 1 has ordinary cells, so there the strain comes from the anchor. The offsets 90 and
    // -90 push it past either end of the range.
    AddCell(Anim, 1, 0, 0, 0);
    AddCell(Anim, 1, 6, 90, -90);
    const uint32_t empty = kivo::test::BoardCrc(Board);
    for (int32_t mirror : {0, 1}) {
        G.Setup(&Anim, mirror, false);
        G.DrawFrame(Board, 160, 120, 0, false);
        G.DrawFrame(Board, 160, 120, 0, true);
        for (int32_t anchor : {INT32_MAX, INT32_MIN}) {
            G.DrawFrame(Board, anchor, 120, 1, false);
            G.DrawFrame(Board, 160, anchor, 1, true);
            G.DrawFrame(Board, anchor, anchor, 1, false);
        }
    }
    EXPECT_TRUE(BoardMatches(Board, empty, "animation_extreme_cells"));
}

// A large-cell animation sharing a sheet loaded for small cells: the cell at
// (384, 0, 128, 128) of a 480 x 96 sheet draws its 96 x 96 inside part, with
// the cell's top-left still at (x - 64, y - 64).
TEST_F(AnimationTest, ACellReachingPastTheSheetDrawsThePartInsideIt) {
    WriteSheet("Battle", "Shared", 96, 1);
    Anim.Graphic = "Shared";
    // The small-cell animation goes first so that the 480 x 96 sheet from Battle is the one
    // loaded. The Setup of large then finds the same name and keeps it.
    G.Setup(&Anim, 0, false);
    TQyrAnimationItem large(2);
    large.Graphic = "Shared";
    large.LargeCells = 1;
    AddCell(large, 0, 3, 0, 0);
    G.Setup(&large, 0, false);
    ASSERT_EQ(G.Sheet.Width(), 480);
    G.DrawFrame(Board, 160, 120, 0, true);
    // The inside part is sheet columns 384..479: small cell 4 (index 9, then 10).
    TNimbraBoard expected(320, 240);
    // The board is built by hand from the rule: large cell 3 starts at column 3 * 128 = 384, and
    // 480 - 384 leaves 96 columns.
    for (int32_t j = 0; j < 96; ++j)
        for (int32_t i = 0; i < 96; ++i) expected.ScanLine(56 + j)[96 + i] = Red(i < 48 ? 9 : 10);
    EXPECT_TRUE(BoardMatches(Board, kivo::test::BoardCrc(expected), "animation_cell_past_sheet"));
    EXPECT_EQ(Board.ScanLine(56)[96], Red(9));
    EXPECT_EQ(Board.ScanLine(151)[191], Red(10));
    // Row 152 and column 192 are still inside the 128 x 128 cell but past its sheet part, so they
    // must stay black rather than show a stretched picture.
    EXPECT_EQ(Board.ScanLine(152)[96], 0);
    EXPECT_EQ(Board.ScanLine(56)[192], 0);

    // Zoomed 2x the part keeps its share of the cell: 192 x 192 of 256 x 256
    // from (160 - 128, 120 - 128).
    TNimbraBoard zoomed(320, 240);
    // DrawFrame reads the zoom from the cell itself, so the change works without another Setup.
    large.Frames.GetItem(0)->Cells.GetItem(0)->Zoom = 200;
    G.DrawFrame(zoomed, 160, 120, 0, true);
    EXPECT_EQ(zoomed.ScanLine(0)[32], Red(9));
    EXPECT_EQ(zoomed.ScanLine(0)[32 + 95], Red(9));
    EXPECT_EQ(zoomed.ScanLine(0)[32 + 96], Red(10));
    // The part starts at row 120 - 128 = -8, so its first 8 rows fall off the board and its 192
    // rows end at 183.
    EXPECT_EQ(zoomed.ScanLine(183)[32 + 191], Red(10));
    EXPECT_EQ(zoomed.ScanLine(184)[32], 0);
    EXPECT_EQ(zoomed.ScanLine(0)[32 + 192], 0);
}

TEST_F(AnimationTest, CellsTakeToneTransparencyAndFlashes) {
    WriteSheet("Battle", "Cells", 96, 1);
    Anim.Graphic = "Cells";
    TQyrAnimationCellItem& c = AddCell(Anim, 2, 0, 0, 0);
    c.Red = 50;
    c.Green = 60;
    c.Blue = 70;
    c.Saturation = 80;
    c.Transparency = 50;
    AddTiming(Anim, 3, 2, 31); // screen flash level 31 at index 2
    G.Setup(&Anim, 0, false);
    // The values 4, 5, 6 and 2.5 are the colour and level of the cells' own flash, kept apart from
    // the screen flash, which comes from the table.
    G.DrawFrameFlashed(Board, 160, 120, 2, 4, 5, 6, 2.5, false);
    const TNimbraSheet& s = G.Sheet;
    // Half of 255 is 127.5, rounded down. The settings of the last cell drawn stay on the sheet,
    // which is why they can be read here.
    EXPECT_EQ(s.Opacity, 127);
    EXPECT_EQ(s.ToneControl.Red, 50);
    EXPECT_EQ(s.ToneControl.Green, 60);
    EXPECT_EQ(s.ToneControl.Blue, 70);
    EXPECT_EQ(s.ToneControl.Gray, 80);
    EXPECT_EQ(s.ToneControl.FlashRed, 4);
    EXPECT_EQ(s.ToneControl.FlashLevel, 2); // 2.5 to the nearest even
    EXPECT_EQ(s.ScreenToneControl.FlashLevel, 31);
    EXPECT_EQ(s.ScreenToneControl.FlashRed, 1);
    // DrawFrame leaves the cells' own flash as it was.
    G.DrawFrame(Board, 160, 120, 2, false);
    EXPECT_EQ(s.ToneControl.FlashLevel, 2);
    // The two halves together fix the rounding: 2.5 giving 2 rules out rounding up, and 3.5 giving
    // 4 rules out cutting off.
    G.DrawFrameFlashed(Board, 160, 120, 2, 4, 5, 6, 3.5, false);
    EXPECT_EQ(s.ToneControl.FlashLevel, 4);
}

TEST_F(AnimationTest, SoundsOfAFrame) {
    // FrameSounds only finds the files and does not play them, so four bytes are enough as
    // content.
    Scratch.Write("Sound/Boom.wav", std::string("RIFF"));
    Scratch.Write("Sound/(off).wav", std::string("RIFF"));
    Scratch.Write("Sound/Clang.wav", std::string("RIFF"));
    auto sound = [&](int32_t frame, const std::string& name, int32_t volume) {
        TQyrAnimationTimingItem& t = AddTiming(Anim, frame, 0, 0);
        t.Sound.FileName = name;
        t.Sound.Volume = volume;
        t.Sound.Tempo = 110;
        t.Sound.Balance = 40;
    };
    sound(3, "Boom", 90);
    sound(3, "(OFF)", 80);   // silence
    sound(3, "(off)", 70);   // only "(OFF)" exactly is silence
    sound(3, "Nowhere", 60); // found nowhere: silent
    sound(3, "Clang", 50);
    sound(4, "Boom", 40);
    G.Setup(&Anim, 0, true); // the sounds play even when the tables are skipped
    const auto sounds = G.FrameSounds(2);
    // Index 2 is row frame 3. Of its five rows "(OFF)" and "Nowhere" drop out, and the others keep
    // the order of the rows.
    ASSERT_EQ(sounds.size(), 3u);
    EXPECT_EQ(sounds[0].Path, Scratch.Path() + "Sound/Boom.wav");
    EXPECT_EQ(sounds[0].Volume, 90);
    EXPECT_EQ(sounds[0].Tempo, 110);
    EXPECT_EQ(sounds[0].Balance, 40);
    EXPECT_EQ(sounds[1].Path, Scratch.Path() + "Sound/(off).wav");
    EXPECT_EQ(sounds[2].Path, Scratch.Path() + "Sound/Clang.wav");
    EXPECT_EQ(G.FrameSounds(3).size(), 1u);
    EXPECT_TRUE(G.FrameSounds(0).empty());
    EXPECT_TRUE(G.FrameSounds(-1).empty());
}

TEST_F(AnimationTest, ABrokenSheetRaisesAndIsNotTriedAgain) {
    Scratch.Write("Battle/Broken.bmp", std::string("BM this is no bitmap"));
    Anim.Graphic = "Broken";
    EXPECT_THROW(G.Setup(&Anim, 0, false), Exception);
    // The name is kept although the load failed, which is what stops the second Setup from trying
    // again.
    EXPECT_EQ(G.ImageName, "Broken");
    EXPECT_NO_THROW(G.Setup(&Anim, 0, false));
    // Drawing after the failed load must not raise either.
    G.DrawFrame(Board, 160, 120, 0, false);
}

TEST_F(AnimationTest, PlayFrameSoundsPlaysThemThroughTheAudioCalls) {
    TAudioMixer mixer;
    TRecordingMidiOut midi;
    // The asserts stop the test if the audio did not start, since GameAudio is used below.
    ASSERT_EQ(SonveraInitOn(&mixer, &midi), -1);
    ASSERT_EQ(SonveraInitWave(), -1);
    const std::string beep = kivo::test::ToneWave("beep.wav", 0.2, 880);
    const std::string ding = kivo::test::ToneWave("ding.wav", 0.2, 660);
    Scratch.Write("Sound/Beep.wav", kivo::test::ReadFileBytes(beep));
    Scratch.Write("Sound/Ding.wav", kivo::test::ReadFileBytes(ding));
    AddTiming(Anim, 2, 0, 0).Sound.FileName = "Beep";
    AddTiming(Anim, 2, 0, 0).Sound.FileName = "(OFF)";
    AddTiming(Anim, 3, 0, 0).Sound.FileName = "Ding";
    G.Setup(&Anim, 0, false);
    G.PlayFrameSounds(1);
    EXPECT_GE(GameAudio->FindSoundSlot(FullSoundPath(Scratch.Path() + "Sound/Beep.wav")), 0);
    // A slot of -1 means the sound is not loaded. Ding belongs to the next frame, so playing index
    // 1 must not touch it.
    EXPECT_EQ(GameAudio->FindSoundSlot(FullSoundPath(Scratch.Path() + "Sound/Ding.wav")), -1);
    G.PlayFrameSounds(2);
    EXPECT_GE(GameAudio->FindSoundSlot(FullSoundPath(Scratch.Path() + "Sound/Ding.wav")), 0);
    // The audio was started on the local mixer and midi, so it is shut down while both still
    // exist.
    SonveraFree();
    MainQueue().Reset();
    // Without the audio object the sounds are silent, nothing fails.
    EXPECT_NO_THROW(G.PlayFrameSounds(1));
}
