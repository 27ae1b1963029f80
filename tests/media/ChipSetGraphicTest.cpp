// The tile-set graphic: chip tables, join groups, opacity and the drawing of
// every tile kind and frame, checked pixel by pixel against a generated sheet.
#include <gtest/gtest.h>

#include "data/DataBaseObj.h"
#include "data/QD_ChipSet.h"
#include "media/GR_ChipSet.h"
#include "support/ExpectMessage.h"
#include "support/GeneratedSheets.h"

namespace kivo {
namespace {

using test::PatternImage;
using test::TIndexedImage;

// Draws tiles onto a 64 x 64 board filled with a marker colour and compares the result with the
// sheet pixels that should be there. SetUp writes the sheet images, with colour-0 holes and copied
// cells at chosen places, before SetChipSet loads one through row. Draw refills the board and
// draws at (8, 8); Shows or ShowsNothing then reads the whole board, so a pixel outside the tile
// is caught too. The graphic keeps the address of row and reads its animation fields while
// drawing, so tests change them without loading again.
constexpr TColor kMarker = 0x00FF00FF;

// A source rectangle of the sheet: the 8x8 quarter (or 16x16 cell) drawn
// into one part of the tile.
struct TSource {
    int32_t X, Y;
};

class ChipSetGraphicTest : public test::TGameFolderTest {
protected:
    void SetUp() override {
        TGameFolderTest::SetUp();
        image = PatternImage(480, 256);
        image.Fill(288, 128, 16, 16, 0);         // upper chip 0: all colour 0
        image.At(192 + 5 * 16 + 3, 4) = 0;       // lower chip 5: one pixel colour 0
        image.Fill(192 + 4 * 16, 16, 16, 16, 0); // lower chip 10: all colour 0
        // The pixel (66, 104) lies in the third frame of tile 3050, whose frames are stacked from
        // (64, 64) in steps of 16 rows, so a hole in a later frame must count against opacity as
        // well.
        image.At(64 + 2, 64 + 40) = 0;           // animated kind 4: one pixel
        // A ground kind joins the kind whose first cell equals its own second cell. Kind 7's block
        // starts at (48, 128), so its second cell is (64, 128); kind 10's first cell is (96, 0).
        image.Copy(0, 128, 16, 16, 16, 128);     // kind 6 joins itself
        image.Copy(96, 0, 16, 16, 64, 128);      // kind 7 joins kind 10
        WriteImage("ChipSet", "Tiles", image);
        WriteImage("ChipSet", "Other", PatternImage(480, 256));
        row.Graphic = "Tiles";
        graphic.SetChipSet(&row);
        board.SetSize(64, 64);
    }

    // Looks the sheet's 8-bit index up in its own colour table, which gives a value in the board's
    // 16-bit format that can be compared directly.
    uint16_t SheetColour(int32_t x, int32_t y) {
        return graphic.Sheet().ColorTable[graphic.Sheet().ScanLine(y)[x]];
    }
    // Sends the marker through FillRect on a one-pixel board, so it is converted just as the
    // background is and no 16-bit value has to be written here.
    uint16_t MarkerColour() {
        TNimbraBoard b(1, 1);
        b.FillRect(Rect(0, 0, 1, 1), kMarker);
        return b.ScanLine(0)[0];
    }
    // Refilling first keeps an earlier tile from passing for this one. The 8 pixels left free
    // above and to the left of the tile show drawing that starts too early.
    void Draw(int32_t tile, int32_t counter, int32_t size = 16) {
        board.FillRect(Rect(0, 0, 64, 64), kMarker);
        graphic.DrawTile(board, 8, 8, size, tile, counter);
    }
    // The tile drawn at (8, 8), 16 x 16, shows these four quarters; the rest
    // of the board keeps the marker.
    ::testing::AssertionResult Shows(const std::array<TSource, 4>& quarters) {
        const uint16_t marker = MarkerColour();
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                const uint16_t got = board.ScanLine(y)[x];
                uint16_t want = marker;
                if (x >= 8 && x < 24 && y >= 8 && y < 24) {
                    const int32_t qx = (x - 8) / 8, qy = (y - 8) / 8;
                    // Quarters run upper left, upper right, lower left, lower right. Board pixel
                    // (18, 10) has qx 1 and qy 0, so it is compared with quarter 1 at offset (2,
                    // 2).
                    const TSource s = quarters[static_cast<size_t>(qx + 2 * qy)];
                    want = SheetColour(s.X + (x - 8) % 8, s.Y + (y - 8) % 8);
                }
                if (got != want)
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << got
                                                         << ", not " << want;
            }
        return ::testing::AssertionSuccess();
    }
    static std::array<TSource, 4> Cell(int32_t x, int32_t y) {
        return {{{x, y}, {x + 8, y}, {x, y + 8}, {x + 8, y + 8}}};
    }
    ::testing::AssertionResult ShowsNothing() {
        const uint16_t marker = MarkerColour();
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x)
                if (board.ScanLine(y)[x] != marker) return ::testing::AssertionFailure() << x << "," << y;
        return ::testing::AssertionSuccess();
    }

    TIndexedImage image;
    TQyrChipSetItem row{1};
    TQyrChipSetGraphic graphic;
    TNimbraBoard board;
};

// ThreeFrames set gives water the cycle 0, 1, 2; clear gives the four steps 0, 1, 2, 1. Fast
// halves the counter ticks that a water step lasts, from 24 to 12.
struct TTileCase {
    const char* Name;
    int32_t Tile;
    int32_t Counter;
    uint8_t ThreeFrames;
    uint8_t Fast;
    std::array<TSource, 4> Quarters;
};

std::array<TSource, 4> Q(TSource a, TSource b, TSource c, TSource d) { return {{a, b, c, d}}; }
// Splits a whole 16 x 16 cell into its quarters: C(0, 96) is (0, 96), (8, 96), (0, 104), (8, 104).
std::array<TSource, 4> C(int32_t x, int32_t y) { return Q({x, y}, {x + 8, y}, {x, y + 8}, {x + 8, y + 8}); }

TEST_F(ChipSetGraphicTest, DrawsEveryTileKindAndFrame) {
    // Auto tiles are numbered in steps of 50. For water the step picks the deep corners and the
    // rest the edge variant: 750 is corner set 15, all four, with variant 0. For ground it picks
    // the kind: 4200 is the fifth ground kind. Water frames lie 16 columns apart, so counter 72 at
    // 24 ticks a step is step 3, frame 1, x 16. Animated tiles step each 6 ticks and 16 rows:
    // counter 13 is frame 2, y 96.
    const TTileCase cases[] = {
        {"water C preview cell", 2049, 0, 0, 0, C(0, 96)},
        {"water A variant 1, frame 1 of three", 1, 30, 1, 0, Q({16, 48}, {24, 64}, {16, 72}, {24, 72})},
        {"water A variant 1, frame 0", 1, 23, 1, 0, Q({0, 48}, {8, 64}, {0, 72}, {8, 72})},
        {"water A variant 1, fast frame 2", 1, 24, 1, 1, Q({32, 48}, {40, 64}, {32, 72}, {40, 72})},
        {"four frames: third step", 750, 48, 0, 0, C(32, 80)},
        {"four frames: fourth step goes back", 750, 72, 0, 0, C(16, 80)},
        {"four frames: wraps", 750, 96, 0, 0, C(0, 80)},
        {"deep-water corners of A", 750, 0, 0, 0, C(0, 80)},
        {"corners of A inside C", 2750, 0, 0, 0, C(0, 96)},
        {"one corner", 50 + 0, 0, 0, 0, Q({0, 80}, {8, 64}, {0, 72}, {8, 72})},
        {"water A surface", 0, 0, 0, 0, C(0, 64)},
        {"water C surface", 2000, 0, 0, 0, C(0, 112)},
        {"water A all sides", 46, 0, 0, 0, C(0, 0)},
        {"water A left and right", 32, 0, 0, 0, C(0, 16)},
        {"water A up and down", 33, 0, 0, 0, C(0, 32)},
        {"water B preview cell", 1049, 0, 0, 0, C(48, 0)},
        {"water B inner corner, surface of A", 1001, 0, 0, 0, Q({48, 48}, {8, 64}, {0, 72}, {8, 72})},
        {"water B left edge", 1016, 0, 0, 0, Q({48, 16}, {8, 64}, {48, 24}, {8, 72})},
        {"water variants 47 and 48 draw as 0", 47, 0, 0, 0, C(0, 64)},
        {"animated 1 frame 0", 3000, 5, 0, 0, C(48, 64)},
        {"animated 2 frame 2", 3050, 13, 0, 0, C(64, 96)},
        {"animated 3 frame 3", 3100, 18, 0, 0, C(80, 112)},
        {"animated frames wrap", 3100, 24, 0, 0, C(80, 64)},
        {"ground centre", 4200, 0, 0, 0, C(112, 32)},
        {"ground preview", 4049, 0, 0, 0, C(0, 128)},
        {"ground all sides", 4046, 0, 0, 0, Q({0, 144}, {40, 144}, {0, 184}, {40, 184})},
        {"ground inner corner", 4001, 0, 0, 0, Q({32, 128}, {24, 160}, {16, 168}, {24, 168})},
        {"ground left and right", 4032, 0, 0, 0, Q({0, 160}, {40, 160}, {0, 168}, {40, 168})},
        {"ground up only", 4020, 0, 0, 0, C(16, 144)},
        {"ground does not animate", 4200, 1000, 1, 1, C(112, 32)},
        {"lower chip 0", 5000, 0, 0, 0, C(192, 0)},
        {"lower chip 95", 5095, 0, 0, 0, C(272, 240)},
        {"lower chip 96", 5096, 0, 0, 0, C(288, 0)},
        {"lower chip 143", 5143, 0, 0, 0, C(368, 112)},
        {"upper chip 47", 10047, 0, 0, 0, C(368, 240)},
        {"upper chip 48", 10048, 0, 0, 0, C(384, 0)},
        {"upper chip 143", 10143, 0, 0, 0, C(464, 240)},
        {"upper chips past 143 clamp", 10500, 0, 0, 0, C(464, 240)},
    };
    for (const TTileCase& c : cases) {
        row.AnimationType = c.ThreeFrames;
        row.AnimationSpeed = c.Fast;
        Draw(c.Tile, c.Counter);
        EXPECT_TRUE(Shows(c.Quarters)) << c.Name;
    }
}

TEST_F(ChipSetGraphicTest, TilesWithoutAPictureDrawNothing) {
    // These numbers lie in the gaps after the three animated tiles and the twelve ground kinds, or
    // far past the upper chips, where drawing must leave the board alone without raising.
    for (int32_t tile : {3150, 3999, 4600, 4999, 20000, 65535}) {
        Draw(tile, 0);
        EXPECT_TRUE(ShowsNothing()) << tile;
    }
}

TEST_F(ChipSetGraphicTest, AllTransparentChipsAreSkippedOnlyWhileTheSheetIsTransparent) {
    graphic.SetSheetFlag(true);
    for (int32_t tile : {10000, 5010}) {
        Draw(tile, 0);
        EXPECT_TRUE(ShowsNothing()) << tile;
    }
    // With the flag off, colour 0 is a colour like the others, so the same two chips must now
    // appear as solid cells.
    graphic.SetSheetFlag(false);
    Draw(10000, 0);
    EXPECT_TRUE(Shows(C(288, 128)));
    Draw(5010, 0);
    EXPECT_TRUE(Shows(C(256, 16)));
}

TEST_F(ChipSetGraphicTest, ScaledTiles) {
    board.SetSize(64, 64);
    board.FillRect(Rect(0, 0, 64, 64), kMarker);
    graphic.DrawTile(board, 0, 0, 32, 4200, 0);
    // At size 32 each sheet pixel covers 2 x 2 board pixels, hence the halved offsets.
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) ASSERT_EQ(board.ScanLine(y)[x], SheetColour(112 + x / 2, 32 + y / 2));
    EXPECT_EQ(board.ScanLine(32)[0], MarkerColour());
    // Quarters scale one by one.
    board.FillRect(Rect(0, 0, 64, 64), kMarker);
    row.AnimationType = 1;
    graphic.DrawTile(board, 0, 0, 32, 1, 0);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            // Tile 1 takes only its upper left quarter from the edge cell at (0, 48); the others
            // come from the surface at (0, 64). Board pixel (4, 4) reads sheet (2, 50), and (20,
            // 4) reads (10, 66).
            const int32_t sx = x < 16 ? x / 2 : 8 + (x - 16) / 2;
            const int32_t sy = y < 16 ? (x < 16 ? 48 + y / 2 : 64 + y / 2) : 72 + (y - 16) / 2;
            ASSERT_EQ(board.ScanLine(y)[x], SheetColour(sx, sy)) << x << "," << y;
        }
}

TEST_F(ChipSetGraphicTest, TablesOfTheLoadedImage) {
    EXPECT_EQ(graphic.ImageName, "Tiles");
    // Kinds 6 and 7 have the joins made in SetUp, kind 8 matches no other kind, and 18 and -1 are
    // outside the 18 kinds.
    const std::pair<int32_t, int32_t> groups[] = {{0, 0}, {5, 0}, {6, 6}, {7, 10}, {8, -1}, {17, -1}, {18, -1}, {-1, -1}};
    for (const auto& [kind, group] : groups) EXPECT_EQ(graphic.GetAutoTileGroup(kind), group) << kind;
    // One colour-0 pixel is enough to lose opacity, as 3050 and 5005 show. The pairs 4599 and 4600
    // stand on both sides of the end of the ground tiles.
    const std::pair<int32_t, bool> opaque[] = {
        {0, true},     {2999, true},  {3000, true},  {3050, false}, {3100, true}, {3150, false},
        {4000, true},  {4599, true},  {4600, false}, {4999, false}, {5000, true}, {5005, false},
        {5010, false}, {5143, true},  {-1, false},   {100000, false},
    };
    for (const auto& [tile, want] : opaque) EXPECT_EQ(graphic.IsTileOpaque(tile), want) << tile;
    // Just past the last lower chip, and at the first upper chip, the query raises, unlike -1 and
    // 100000 above, which give false.
    EXPECT_THROW(graphic.IsTileOpaque(5144), EAssertionFailed);
    EXPECT_THROW(graphic.IsTileOpaque(10000), EAssertionFailed);
    // The 18 auto-tile kinds come first in Lower, so lower chip n is entry 18 + n.
    EXPECT_EQ(graphic.Lower[18 + 10].AllTransparent, 1);
    EXPECT_EQ(graphic.Upper[0].AllTransparent, 1);
    EXPECT_EQ(graphic.Upper[1].AllTransparent, 0);
}

TEST_F(ChipSetGraphicTest, WaterIsOpaqueOnlyWhenItsWholeAreaIs) {
    // This hole is in the third frame of water C's preview cell, yet tile 0 of water A must lose
    // its opacity too: the water kinds share one answer. The animated tiles keep their own.
    image.At(40, 100) = 0;
    WriteImage("ChipSet", "Holed", image);
    row.Graphic = "Holed";
    graphic.SetChipSet(&row);
    EXPECT_FALSE(graphic.IsTileOpaque(0));
    EXPECT_FALSE(graphic.IsTileOpaque(2000));
    EXPECT_TRUE(graphic.IsTileOpaque(3000));
}

TEST_F(ChipSetGraphicTest, SameImageNameKeepsTheSheet) {
    // Changes the loaded sheet in memory only. The zero survives if SetChipSet keeps the sheet,
    // and is lost if it reads the file again.
    graphic.Sheet().ScanLine(0)[200] = 0;
    TQyrChipSetItem other(2);
    other.Graphic = "Tiles";
    graphic.SetChipSet(&other);
    EXPECT_EQ(graphic.ChipSet, &other);
    EXPECT_EQ(graphic.Sheet().ScanLine(0)[200], 0);
    other.Graphic = "Other";
    graphic.SetChipSet(&other);
    EXPECT_NE(graphic.Sheet().ScanLine(0)[200], 0);
    // "Other" has no copied cells, so kind 7 loses its join: the tables are rebuilt together with
    // the image.
    EXPECT_EQ(graphic.GetAutoTileGroup(7), -1);
}

TEST_F(ChipSetGraphicTest, MissingImageRaisesAndLeavesNoImageLoaded) {
    TQyrChipSetItem other(2);
    other.Graphic = "Missing";
    // The failed load must not leave the old name or tables behind. With the name empty, setting
    // row again counts as a change and loads "Tiles" anew.
    EXPECT_THROW(graphic.SetChipSet(&other), EFOpenError);
    EXPECT_EQ(graphic.ImageName, "");
    EXPECT_FALSE(graphic.IsTileOpaque(5000));
    EXPECT_EQ(graphic.GetAutoTileGroup(6), 6) << "a blank sheet's kinds all look alike";
    graphic.SetChipSet(&row);
    EXPECT_TRUE(graphic.IsTileOpaque(5000));
}

TEST_F(ChipSetGraphicTest, AssertionsOfDrawTile) {
    EXPECT_TRUE(test::RaisesMessage([&] { graphic.DrawTile(board, 0, 0, 16, -1, 0); },
                                    EAssertionFailed("GR_ChipSet", 488).Message));
    EXPECT_TRUE(test::RaisesMessage([&] { graphic.DrawTile(board, 0, 0, 16, 5144, 0); },
                                    EAssertionFailed("GR_ChipSet", 583).Message));
    // The null chip set comes last because the two cases above test the tile number while a chip
    // set is present.
    graphic.SetChipSet(nullptr);
    EXPECT_TRUE(test::RaisesMessage([&] { graphic.DrawTile(board, 0, 0, 16, 0, 0); },
                                    EAssertionFailed("GR_ChipSet", 489).Message));
}

TEST_F(ChipSetGraphicTest, OpacityLevels) {
    // Each level takes 30 from 255, and levels are held to 0..7: level 7 gives 255 - 210 = 45, 9
    // gives the same, and -2 counts as 0.
    const std::pair<int32_t, int32_t> cases[] = {{0, 255}, {1, 225}, {7, 45}, {9, 45}, {-2, 255}};
    for (const auto& [level, opacity] : cases) {
        graphic.SetOpacityLevel(level);
        EXPECT_EQ(graphic.Sheet().Opacity, opacity) << level;
    }
}

} // namespace
} // namespace kivo
