/*
 * Pins down the 8-bit sheet: its rounding and angle helpers, its palette-to-565 colour table, and
 * its pixel operations. Colours flow from the palette through tone, flash and brightness into
 * ColorTable, which changes only when a rebuild is asked for, so the tests change the palette
 * quietly and then look at which table values moved. The expected colours come twice, as a table
 * of worked cases and as a plain integer model run over random input. The pixel tests use small
 * numbered images, so a wrong offset shows up as a wrong index, and index 0 stands for a
 * transparent pixel.
 */
#include "media/NimbraSheet.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Packs channels that are already reduced, with no masking, so r and b must be 0 to 31 and g 0 to
// 63 or they spill into a neighbour. C565(25, 25, 6) is 51200 + 800 + 6 = 0xCB26.
uint16_t C565(int r, int g, int b) { return static_cast<uint16_t>((r << 11) | (g << 5) | b); }

// A sheet whose palette entry 1 is the given colour and entry 255 white.
void SetColour(TNimbraSheet& sheet, uint8_t r, uint8_t g, uint8_t b) {
    // Writing palette entries leaves ColorTable as it was. Callers must rebuild before reading it,
    // and the setter test depends on that gap.
    sheet.SetPaletteEntry(1, r, g, b);
    sheet.SetPaletteEntry(255, 255, 255, 255);
}

// A w x h sheet whose pixel (x, y) is index base + y * w + x.
void FillCounting(TNimbraSheet& sheet, int w, int h, int base = 1) {
    // The size comes first because ScanLine accepts only existing rows. With the default base the
    // first pixel is 1, so small sheets hold no transparent index; the cast wraps once a value
    // passes 255.
    sheet.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) sheet.ScanLine(y)[x] = static_cast<uint8_t>(base + y * w + x);
}

} // namespace

// Ties go to the even neighbour, values beyond int32_t saturate at its limits, and NaN becomes 0.
// TruncToInt saturates as well.
TEST(NimbraHelpers, RoundHalfEvenGoesToTheEvenNeighbour) {
    struct Case {
        double in;
        int32_t out;
    };
    // The exact halves show the tie rule: 2.5 goes down to 2 but 3.5 goes up to 4. 2.4999 and
    // 2.5001 sit on either side of a tie and must round to the nearest integer.
    const Case cases[] = {{0.5, 0},  {1.5, 2},   {2.5, 2},    {3.5, 4},      {-0.5, 0},
                          {-1.5, -2}, {-2.5, -2}, {2.4999, 2}, {2.5001, 3},   {-2.6, -3},
                          {7.0, 7},  {-7.0, -7}, {0.0, 0},    {1e300, INT32_MAX}, {-1e300, INT32_MIN}};
    for (const Case& c : cases) EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
    EXPECT_EQ(RoundHalfEven(std::nan("")), 0);
    // Truncation goes towards zero, so -1.7 gives -1 where a floor would give -2.
    EXPECT_EQ(TruncToInt(-1.7), -1);
    EXPECT_EQ(TruncToInt(1.7), 1);
    EXPECT_EQ(TruncToInt(std::numeric_limits<double>::infinity()), INT32_MAX);
}

TEST(NimbraHelpers, AngleTables) {
    // A full turn is 256 steps, so 64 is a quarter. The quarter points are compared exactly:
    // std::cos(M_PI / 2) yields a tiny non-zero value, while the table must hold a true 0.0.
    EXPECT_EQ(Sin256(64), 1.0);
    EXPECT_EQ(Cos256(128), -1.0);
    EXPECT_EQ(Sin256(0), 0.0);
    EXPECT_EQ(Cos256(0), 1.0);
    EXPECT_EQ(Cos256(64), 0.0);
    EXPECT_EQ(Sin256(192), -1.0);
    // Only the low eight bits count.
    EXPECT_EQ(Sin256(256 + 64), 1.0);
    // -64 masked to eight bits is 192, three quarters of a turn, hence -1.0.
    EXPECT_EQ(Sin256(-64), -1.0);
    for (int i = 0; i < 256; ++i) {
        // Elsewhere a small tolerance absorbs the last-bit differences between the table and the
        // library functions.
        EXPECT_NEAR(Sin256(i), std::sin(i * M_PI / 128), 1e-15) << i;
        EXPECT_NEAR(Cos256(i), std::cos(i * M_PI / 128), 1e-15) << i;
    }
}

// ---- colour table ---------------------------------------------------------

struct ColourCase {
    // One row of the colour table test. The fourth number of a tone is its gray and the fourth
    // number of a flash is its level; the name becomes part of the test's name.
    const char* name;
    uint8_t r, g, b;                    // palette entry 1
    int ownTone[4], screenTone[4];      // red, green, blue, gray
    int ownFlash[4], screenFlash[4];    // red, green, blue, level
    int brightness;
    uint16_t expected;
};

class ColourTable : public ::testing::TestWithParam<ColourCase> {};

// The last argument of both SetAll calls is false, so the single explicit rebuild sees all
// controls at once. For example, channel_tones starts from (25, 25, 6): tone 50 gives 25 * 50 /
// 100 = 12, tone 130 gives 25 + 38 * 30 / 100 = 36, and tone 0 gives 0.
TEST_P(ColourTable, Entry) {
    const ColourCase& c = GetParam();
    TNimbraSheet sheet;
    SetColour(sheet, c.r, c.g, c.b);
    sheet.Brightness = c.brightness;
    sheet.ToneControl.SetAll(c.ownTone[0], c.ownTone[1], c.ownTone[2], c.ownTone[3], c.ownFlash[0],
                             c.ownFlash[1], c.ownFlash[2], c.ownFlash[3], false);
    sheet.ScreenToneControl.SetAll(c.screenTone[0], c.screenTone[1], c.screenTone[2],
                                   c.screenTone[3], c.screenFlash[0], c.screenFlash[1],
                                   c.screenFlash[2], c.screenFlash[3], false);
    sheet.UpdateColorTable();
    EXPECT_EQ(sheet.ColorTable[1], c.expected) << std::hex << sheet.ColorTable[1];
}

// Own and screen tones combine as a + b - 100, so two values of 100 give 100 again, which leaves a
// channel alone.
#define NEUTRAL {100, 100, 100, 100}
// A flash level of 0 switches the flash off whatever its colour, as flash0_leaves shows with a
// white flash.
#define NOFLASH {0, 0, 0, 0}
// Palette (200, 100, 50) is (25, 25, 6) in 5/6/5 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColourTable,
    ::testing::Values(
        ColourCase{"neutral_white", 255, 255, 255, NEUTRAL, NEUTRAL, NOFLASH, NOFLASH, 100, 0xFFFF},
        ColourCase{"neutral_truncates", 200, 100, 50, NEUTRAL, NEUTRAL, NOFLASH, NOFLASH, 100,
                   C565(25, 25, 6)},
        ColourCase{"flash32_white", 0, 0, 0, NEUTRAL, NEUTRAL, {31, 31, 31, 32}, NOFLASH, 100, 0xFFDF},
        ColourCase{"flash32_colour", 200, 100, 50, NEUTRAL, NEUTRAL, {3, 10, 20, 32}, NOFLASH, 100,
                   C565(3, 20, 20)},
        ColourCase{"flash0_leaves", 200, 100, 50, NEUTRAL, NEUTRAL, {31, 31, 31, 0}, NOFLASH, 100,
                   C565(25, 25, 6)},
        // 28 = (31*16 + 16*25) div 32 ..., then the screen's flash on top.
        ColourCase{"both_flashes", 200, 100, 50, NEUTRAL, NEUTRAL, {31, 0, 0, 16}, {0, 0, 31, 8}, 100,
                   C565(21, 9, 10)},
        // Own 50 + screen 50 - 100 = gray 0: Y = (75 + 75 + 6) div 10 = 15.
        ColourCase{"gray0", 200, 100, 50, {100, 100, 100, 50}, {100, 100, 100, 50}, NOFLASH, NOFLASH,
                   100, C565(15, 30, 15)},
        ColourCase{"gray150", 200, 100, 50, {100, 100, 100, 150}, NEUTRAL, NOFLASH, NOFLASH, 100,
                   C565(31, 20, 0)},
        ColourCase{"tones_add_to_max", 200, 100, 50, {150, 150, 150, 100}, {150, 150, 150, 100},
                   NOFLASH, NOFLASH, 100, 0xFFFF},
        ColourCase{"tones_beyond_200_clamp", 0, 0, 0, {250, 300, 150, 100}, {150, 150, 150, 100},
                   NOFLASH, NOFLASH, 100, 0xFFFF},
        ColourCase{"channel_tones", 200, 100, 50, {50, 130, 0, 100}, NEUTRAL, NOFLASH, NOFLASH, 100,
                   C565(12, 36, 0)},
        ColourCase{"negative_tone_is_zero", 200, 100, 50, {-50, 100, 100, 100}, NEUTRAL, NOFLASH,
                   NOFLASH, 100, C565(0, 25, 6)},
        ColourCase{"brightness0", 255, 255, 255, NEUTRAL, NEUTRAL, NOFLASH, NOFLASH, 0, 0},
        ColourCase{"brightness50", 200, 100, 50, NEUTRAL, NEUTRAL, NOFLASH, NOFLASH, 50,
                   C565(12, 12, 3)},
        ColourCase{"brightness200", 0, 0, 0, NEUTRAL, NEUTRAL, NOFLASH, NOFLASH, 200, 0xFFFF},
        // Out of range: clamped, so nothing spills into the next channel.
        ColourCase{"brightness300", 200, 100, 50, NEUTRAL, NEUTRAL, NOFLASH, NOFLASH, 300, 0xFFFF},
        ColourCase{"brightness_negative", 200, 100, 50, NEUTRAL, NEUTRAL, NOFLASH, NOFLASH, -20, 0},
        ColourCase{"flash_level_beyond_32", 200, 100, 50, NEUTRAL, NEUTRAL, {31, 31, 31, 99},
                   NOFLASH, 100, 0xFFDF},
        ColourCase{"flash_colour_beyond_31", 0, 0, 0, NEUTRAL, NEUTRAL, {40, 0, 0, 32}, NOFLASH, 100,
                   C565(31, 0, 0)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NimbraSheet, CreatedEmptyWithNeutralControls) {
    TNimbraSheet sheet;
    EXPECT_EQ(sheet.Width(), 0);
    EXPECT_EQ(sheet.Height(), 0);
    EXPECT_EQ(sheet.Opacity, 255);
    EXPECT_EQ(sheet.Brightness, 100);
    EXPECT_FALSE(sheet.Transparent);
    EXPECT_FALSE(sheet.AutoSize);
    // No rebuild has been asked for here, so a new sheet's table must already start out black.
    EXPECT_EQ(sheet.ColorTable[255], 0);
    for (const TNimbraColorControl* c : {&sheet.ToneControl, &sheet.ScreenToneControl}) {
        EXPECT_EQ(c->Owner, &sheet);
        // The sums are shorthand: four neutral tones of 100 make 400, and a flash that is off adds
        // up to 0.
        EXPECT_EQ(c->Red + c->Green + c->Blue + c->Gray, 400);
        EXPECT_EQ(c->FlashRed + c->FlashGreen + c->FlashBlue + c->FlashLevel, 0);
    }
}

// The table serves as the witness: after a quiet palette change, an old value means that no
// rebuild ran and a new one means that it did.
TEST(NimbraSheet, SettersRebuildOnlyWhenSomethingChanged) {
    TNimbraSheet sheet;
    SetColour(sheet, 200, 100, 50);
    sheet.UpdateColorTable();
    // A palette change that nobody rebuilt for shows whether a setter rebuilds.
    sheet.SetPaletteEntry(1, 0, 0, 0);
    // All four calls ask for a rebuild but set the values already in force, so none may happen and
    // the old colour has to survive.
    sheet.ToneControl.SetTone(100, 100, 100, 100, true);
    sheet.ToneControl.SetFlash(0, 0, 0, 0, true);
    sheet.ScreenToneControl.SetAll(100, 100, 100, 100, 0, 0, 0, 0, true);
    sheet.ToneControl.Reset(true);
    EXPECT_EQ(sheet.ColorTable[1], C565(25, 25, 6));

    sheet.ToneControl.SetTone(100, 100, 100, 90, false); // changed, but no rebuild asked
    EXPECT_EQ(sheet.ToneControl.Gray, 90);
    EXPECT_EQ(sheet.ColorTable[1], C565(25, 25, 6));
    // Going from 90 back to 100 is a real change, so this call rebuilds and picks up the black
    // entry written earlier.
    sheet.ToneControl.SetTone(100, 100, 100, 100, true);
    EXPECT_EQ(sheet.ColorTable[1], 0);

    SetColour(sheet, 255, 255, 255);
    sheet.ScreenToneControl.SetFlash(31, 0, 0, 32, true);
    // At level 32 the flash replaces the colour completely: white becomes (31, 0, 0).
    EXPECT_EQ(sheet.ColorTable[1], C565(31, 0, 0));
    SetColour(sheet, 0, 0, 0);
    sheet.ScreenToneControl.SetFlash(31, 0, 0, 32, true); // unchanged: no rebuild
    sheet.ScreenToneControl.SetFlash(31, 0, 0, 32, true);
    EXPECT_EQ(sheet.ColorTable[255], 0xF800);
    // Reset differs from the current flash, so it rebuilds. Only now do the black entry 1 and the
    // white entry 255 show through.
    sheet.ScreenToneControl.Reset(true);
    EXPECT_EQ(sheet.ColorTable[1], 0);
    EXPECT_EQ(sheet.ColorTable[255], 0xFFFF);
}

// ---- hue ----------------------------------------------------------------

TEST(NimbraSheet, RotateHue) {
    struct Case {
        uint8_t r, g, b;
        int degrees;
        TPaletteEntry expected;
    };
    // Turning pure red by 120 gives green and by -120 gives blue, and 360 comes back to the start.
    // Grays have no hue, so (128, 128, 128) must stay put at any angle.
    const Case cases[] = {
        {255, 0, 0, 120, {0, 255, 0, 0}},
        {0, 255, 0, 120, {0, 0, 255, 0}},
        {0, 0, 255, 120, {255, 0, 0, 0}},
        {255, 0, 0, 360, {255, 0, 0, 0}},
        {255, 0, 0, -120, {0, 0, 255, 0}},
        // V 200, S 191, H 20 + 120 = 140: sector 2, step 50 of C 149.8.
        {200, 100, 50, 120, {50, 200, 100, 0}},
        {128, 128, 128, 77, {128, 128, 128, 0}},
        {0, 0, 0, 200, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TNimbraSheet sheet;
        sheet.SetPaletteEntry(0, c.r, c.g, c.b);
        // The same colour sits at index 0 and index 7, so a difference between them afterwards can
        // come only from the index.
        sheet.SetPaletteEntry(7, c.r, c.g, c.b);
        sheet.RotateHue(c.degrees);
        EXPECT_EQ(sheet.Palette[7], c.expected) << int(c.r) << "," << int(c.g) << "," << int(c.b)
                                                << " by " << c.degrees;
        // Index 0 keeps its colour for every angle.
        EXPECT_EQ(sheet.Palette[0], (TPaletteEntry{c.r, c.g, c.b, 0}));
        // No UpdateColorTable call precedes this, so RotateHue has to rebuild by itself. With
        // neutral controls an entry is just the palette colour cut to 5, 6 and 5 bits.
        EXPECT_EQ(sheet.ColorTable[7], C565(c.expected.peRed >> 3, c.expected.peGreen >> 2,
                                            c.expected.peBlue >> 3));
    }
}

TEST(NimbraSheet, RotateHueZeroChangesNothingButRebuilds) {
    TNimbraSheet sheet;
    sheet.SetPaletteEntry(3, 200, 100, 50);
    // The table has not been built for entry 3 yet, so the colour below can only come from the
    // rebuild inside this call.
    sheet.RotateHue(0);
    EXPECT_EQ(sheet.Palette[3], (TPaletteEntry{200, 100, 50, 0}));
    EXPECT_EQ(sheet.ColorTable[3], C565(25, 25, 6));
}

// ---- size and pixels ------------------------------------------------------

TEST(NimbraSheet, SetSizeFreeImageAndClear) {
    TNimbraSheet sheet;
    sheet.SetSize(4, 3);
    EXPECT_EQ(sheet.Width(), 4);
    EXPECT_EQ(sheet.Height(), 3);
    // Rows are packed without padding: row 1 of a sheet 4 wide starts 4 bytes in.
    EXPECT_EQ(sheet.ScanLine(1), sheet.Pixels() + 4);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(sheet.Pixels()[i], 0);
    sheet.ScanLine(2)[3] = 9;
    sheet.SetSize(4, 3); // unchanged: pixels kept
    EXPECT_EQ(sheet.ScanLine(2)[3], 9);
    sheet.SetPaletteEntry(9, 1, 2, 3);
    sheet.UpdateColorTable();
    // Clear keeps the size but zeroes pixels, palette and colour table, unlike FreeImage, which
    // also drops the size to 0 x 0.
    sheet.Clear();
    EXPECT_EQ(sheet.Width(), 4);
    EXPECT_EQ(sheet.ScanLine(2)[3], 0);
    EXPECT_EQ(sheet.Palette[9], TPaletteEntry{});
    EXPECT_EQ(sheet.ColorTable[0], 0);
    sheet.ScanLine(0)[0] = 5;
    sheet.SetSize(2, 2); // changed: new zeroed pixels
    EXPECT_EQ(sheet.ScanLine(0)[0], 0);
    sheet.FreeImage();
    EXPECT_EQ(sheet.Width(), 0);
    EXPECT_EQ(sheet.Height(), 0);
    // A negative side counts as 0 while the other side is kept.
    sheet.SetSize(-3, 5);
    EXPECT_EQ(sheet.Width(), 0);
    EXPECT_EQ(sheet.Height(), 5);
    // Rows run from 0 to 4 here, and they are checked against the height even though the width is
    // 0.
    EXPECT_THROW(sheet.ScanLine(5), EAssertionFailed);
    EXPECT_THROW(sheet.ScanLine(-1), EAssertionFailed);
    EXPECT_THROW(sheet.SetPaletteEntry(256, 0, 0, 0), EListError);
}

TEST(NimbraSheet, FlipHorizontal) {
    TNimbraSheet sheet;
    // The rows are 1 2 3 and 4 5 6. Each is mirrored on its own, and with an odd width the middle
    // pixel keeps its place.
    FillCounting(sheet, 3, 2);
    sheet.FlipHorizontal();
    const uint8_t expected[] = {3, 2, 1, 6, 5, 4};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(sheet.Pixels()[i], expected[i]);
}

TEST(NimbraSheet, RectangleTests) {
    TNimbraSheet sheet;
    sheet.SetSize(8, 4);
    // Two equal 2x2 blocks at (0,0) and (4,2), each with one index 0.
    sheet.ScanLine(0)[0] = 1; sheet.ScanLine(0)[1] = 2; sheet.ScanLine(1)[0] = 3;
    sheet.ScanLine(2)[4] = 1; sheet.ScanLine(2)[5] = 2; sheet.ScanLine(3)[4] = 3;
    // Right and bottom are exclusive, so both rectangles are 2x2. Their zero pixels at (1,1) and
    // (5,3) must match as well.
    EXPECT_TRUE(sheet.CompareRects(Rect(0, 0, 2, 2), Rect(4, 2, 6, 4)));
    // One column further right, the first pair is already 1 against 2.
    EXPECT_FALSE(sheet.CompareRects(Rect(0, 0, 2, 2), Rect(5, 2, 7, 4)));
    // A 2x2 and a 3x2 rectangle differ by size alone.
    EXPECT_FALSE(sheet.CompareRects(Rect(0, 0, 2, 2), Rect(4, 2, 7, 4)));
    // Empty rectangles are equal to each other, even when the second has a bottom above its top.
    EXPECT_TRUE(sheet.CompareRects(Rect(0, 0, 0, 0), Rect(3, 3, 3, 1)));
    EXPECT_TRUE(sheet.IsRectTransparent(Rect(2, 0, 4, 4)));
    // Starting at column 1 takes in pixel (1,0), which is 2, so a single visible pixel is enough
    // to fail.
    EXPECT_FALSE(sheet.IsRectTransparent(Rect(1, 0, 4, 4)));
    EXPECT_TRUE(sheet.IsRectOpaque(Rect(0, 0, 2, 1)));
    EXPECT_FALSE(sheet.IsRectOpaque(Rect(0, 0, 2, 2)));
    // An empty rectangle holds no pixel that could break either rule, so it is both transparent
    // and opaque.
    EXPECT_TRUE(sheet.IsRectTransparent(Rect(3, 3, 3, 3)));
    EXPECT_TRUE(sheet.IsRectOpaque(Rect(3, 3, 3, 3)));
    // Rectangles reaching outside are cut to the sheet, never read beyond it.
    EXPECT_TRUE(sheet.IsRectTransparent(Rect(6, -10, 100, 100)));
    // After cutting, column 0 over four rows remains, and its lower two pixels are 0.
    EXPECT_FALSE(sheet.IsRectOpaque(Rect(-100, -100, 1, 1000)));
}

TEST(NimbraSheet, FillRectIsClipped) {
    TNimbraSheet sheet;
    sheet.SetSize(3, 3);
    // Cut to the sheet this is columns 0 to 1 of rows 1 to 2, which gives the four sevens.
    sheet.FillRect(Rect(-5, 1, 2, 99), 7);
    const uint8_t expected[] = {0, 0, 0, 7, 7, 0, 7, 7, 0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(sheet.Pixels()[i], expected[i]) << i;
    sheet.FillRect(Rect(2, 2, 1, 3), 9); // empty
    // Right minus left does not fit in 32 bits here, so a width taken from the raw edges would
    // overflow. The whole sheet must still be filled.
    sheet.FillRect(Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), 4);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(sheet.Pixels()[i], 4);
}

TEST(NimbraSheet, DrawCopiesIndicesClippedOnBothSheets) {
    // Cutting on one sheet must move the other by the same amount. In dest_cut_moves_source, x =
    // -1 and y = -2 skip one column and two rows of the source, so its 8 and 0 land at the top
    // left.
    struct Case {
        const char* name;
        int x, y;
        TRect src;
        bool transparent;
        uint8_t expected[16]; // 4x4 destination, starting all 9
    };
    // Source 3x3: 1 2 3 / 4 0 6 / 7 8 0 (index 0 at (1,1) and (2,2)).
    const Case cases[] = {
        {"whole", 0, 0, Rect(0, 0, 3, 3), false, {1, 2, 3, 9, 4, 0, 6, 9, 7, 8, 0, 9, 9, 9, 9, 9}},
        {"keyed", 0, 0, Rect(0, 0, 3, 3), true, {1, 2, 3, 9, 4, 9, 6, 9, 7, 8, 9, 9, 9, 9, 9, 9}},
        {"source_cut_left_top_moves_dest", 0, 0, Rect(-1, -1, 2, 2), false,
         {9, 9, 9, 9, 9, 1, 2, 9, 9, 4, 0, 9, 9, 9, 9, 9}},
        {"dest_cut_moves_source", -1, -2, Rect(0, 0, 3, 3), false,
         {8, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
        {"dest_cut_right_bottom", 2, 3, Rect(0, 0, 3, 3), false,
         {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 1, 2}},
        {"past_the_sheet", 0, 0, Rect(3, 0, 9, 3), false,
         {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
        {"off_the_target", 4, 0, Rect(0, 0, 3, 3), false,
         {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
        {"inverted", 0, 0, Rect(2, 2, 1, 1), false,
         {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        TNimbraSheet src, dst;
        src.SetSize(3, 3);
        const uint8_t pixels[] = {1, 2, 3, 4, 0, 6, 7, 8, 0};
        std::copy(pixels, pixels + 9, src.Pixels());
        // The source's flag decides whether index 0 is skipped; the destination's stays at its
        // default.
        src.Transparent = c.transparent;
        src.SetPaletteEntry(1, 10, 20, 30);
        dst.SetSize(4, 4);
        // A background of 9, which the source does not contain, tells untouched pixels from copied
        // zeros.
        dst.FillRect(dst.GetBoundsRect(), 9);
        dst.Draw(c.x, c.y, src, c.src);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(dst.Pixels()[i], c.expected[i]) << c.name << " " << i;
        EXPECT_EQ(dst.Palette[1], TPaletteEntry{}) << "palettes are left alone";
    }
}

TEST(NimbraSheet, DrawOntoItselfOverlapping) {
    TNimbraSheet sheet;
    FillCounting(sheet, 4, 1);
    // Source and target share columns 1 and 2. A plain left-to-right copy would read pixels it had
    // just written and give 1 1 1 1 instead of 1 1 2 3.
    sheet.Draw(1, 0, sheet, Rect(0, 0, 3, 1));
    const uint8_t expected[] = {1, 1, 2, 3};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sheet.Pixels()[i], expected[i]);
}

// The colour-table rebuild step by step as written down, for one entry.
uint16_t ReferenceEntry(const TPaletteEntry& e, const TNimbraColorControl& own,
                        const TNimbraColorControl& screen, int brightness) {
    // Both controls add around the neutral 100: 50 and 50 give gray 0, while 150 and 150 give the
    // upper limit of 200.
    auto tone = [](int a, int b) { return std::clamp(a + b - 100, 0, 200); };
    const int tR = tone(own.Red, screen.Red), tG = tone(own.Green, screen.Green);
    const int tB = tone(own.Blue, screen.Blue), tGray = tone(own.Gray, screen.Gray);
    int R = e.peRed >> 3, G = e.peGreen >> 2, B = e.peBlue >> 3;
    if (tGray < 100) {
        // Y is on the 5-bit scale. Green has 6 bits, so it blends towards 2 * Y: (25, 25, 6) gives
        // Y = 15 and at gray 0 becomes (15, 30, 15).
        const int Y = (3 * R + 3 * G + B) / 10;
        R = ((100 - tGray) * Y + tGray * R) / 100;
        G = ((100 - tGray) * 2 * Y + tGray * G) / 100;
        B = ((100 - tGray) * Y + tGray * B) / 100;
    } else if (tGray > 100) {
        const int Y = (3 * R + 3 * G + B) / 10;
        // Above 100 the colour is pushed away from gray, which can leave the range. At gray 150,
        // (25, 25, 6) gives 35, 20 and -3, so the clamps turn it into (31, 20, 0).
        const int R2 = 3 * R - 2 * Y, G2 = 3 * G - 4 * Y, B2 = 3 * B - 2 * Y;
        R = std::clamp(((200 - tGray) * R + (tGray - 100) * R2) / 100, 0, 31);
        G = std::clamp(((200 - tGray) * G + (tGray - 100) * G2) / 100, 0, 63);
        B = std::clamp(((200 - tGray) * B + (tGray - 100) * B2) / 100, 0, 31);
    }
    // Below 100 a channel scales towards 0, above it towards its maximum M, reached at 200.
    // Multiplying before dividing matters, because the integer division drops the fraction.
    auto channel = [](int c, int t, int M) {
        if (t > 100) return c + (M - c) * (t - 100) / 100;
        if (t < 100) return c * t / 100;
        return c;
    };
    R = channel(R, tR, 31);
    G = channel(G, tG, 63);
    B = channel(B, tB, 31);
    // The order counts: the screen's flash lies over the own one. In both_flashes red goes 25, 28,
    // 21; with the two swapped it would go 25, 18, 24.
    for (const TNimbraColorControl* c : {&own, &screen}) {
        const int L = c->FlashLevel;
        if (L > 0) {
            R = (c->FlashRed * L + (32 - L) * R) / 32;
            // Flash green is given as 0 to 31 and doubled, so it tops out at 62. That is why a
            // full white flash is 0xFFDF and not 0xFFFF.
            G = (2 * c->FlashGreen * L + (32 - L) * G) / 32;
            B = (c->FlashBlue * L + (32 - L) * B) / 32;
        }
    }
    // Brightness comes last and so also dims the flashes: at 0 even a full flash ends up black.
    R = channel(R, brightness, 31);
    G = channel(G, brightness, 63);
    B = channel(B, brightness, 31);
    return C565(R, G, B);
}

TEST(NimbraSheet, ColourTableMatchesTheStepByStepForm) {
    // Random palettes and controls within their ranges.
    uint32_t seed = 12345;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat after a few steps, so they are shifted out
        // before the remainder is taken.
        return int((seed >> 8) % uint32_t(n));
    };
    for (int round = 0; round < 300; ++round) {
        TNimbraSheet sheet;
        for (int i = 0; i < 256; ++i)
            sheet.SetPaletteEntry(i, uint8_t(next(256)), uint8_t(next(256)), uint8_t(next(256)));
        for (TNimbraColorControl* c : {&sheet.ToneControl, &sheet.ScreenToneControl}) {
            // Exactly 100 would rarely come up among 201 values, so neutral gray is drawn on
            // purpose to exercise the path that skips the gray step. Flash level 0 and brightness
            // 100 get the same help below.
            const bool neutralGray = next(3) == 0;
            c->SetAll(next(201), next(201), next(201), neutralGray ? 100 : next(201), next(32), next(32),
                      next(32), next(4) == 0 ? 0 : next(33), false);
        }
        sheet.Brightness = next(4) == 0 ? 100 : next(201);
        sheet.UpdateColorTable();
        // The assertion ends the test at the first mismatch instead of reporting up to 76800
        // entries.
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(sheet.ColorTable[i], ReferenceEntry(sheet.Palette[i], sheet.ToneControl,
                                                          sheet.ScreenToneControl, sheet.Brightness))
                << "round " << round << " entry " << i;
    }
}
