/*
 * Checks a 16-bit picture board by drawing palette sheets and other boards onto it and comparing
 * the resulting pixels with colours worked out separately. Small helpers number a sheet's pixels
 * and fill a board with a marker colour, so a comparison shows which source pixel arrived and
 * which board pixels were left alone. A sheet's indices reach the board through its ColorTable,
 * which takes on the board's brightness during a draw, so expected colours are read from the table
 * after drawing. Some tests draw the same picture in two ways and want equal boards; others
 * recompute it from a formula. The tests of kept pictures use write counters and KeptPictureDraws,
 * which is read before and after a draw because its count does not start again with a board.
 */
#include "media/NimbraSheet.h"

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/BoardCheck.h"

using namespace kivo;
using kivo::test::BoardCrc;
using kivo::test::BoardMatches;

namespace {

// Takes channels already reduced to 5, 6 and 5 bits, not 0 to 255: a red of 200 is passed as 200
// >> 3 = 25 and a green of 100 as 100 >> 2 = 25. A larger value would spill into the neighbouring
// channel.
uint16_t C565(int r, int g, int b) { return static_cast<uint16_t>((r << 11) | (g << 5) | b); }

// A w x h sheet whose pixel (x, y) is index 1 + y * w + x; palette entry i
// has a colour of its own for i below 32.
void MakeSheet(TNimbraSheet& sheet, int w, int h) {
    // The size must be set first, since it provides the rows that the loop below writes through
    // ScanLine.
    sheet.SetSize(w, h);
    // The cast wraps once a sheet has more than 255 pixels: in a 16 x 16 sheet the last pixel
    // would be 256 and becomes index 0. Tests with large sheets therefore take the expected colour
    // from the stored index, not from the position.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) sheet.ScanLine(y)[x] = static_cast<uint8_t>(1 + y * w + x);
    // In 5-6-5 form entry i has red i mod 32, green i mod 64 and blue 31 - i mod 32. Entries i and
    // i + 64 look alike, and no entry is 0 at normal brightness, so a drawn pixel differs from a
    // cleared one even for index 0.
    for (int i = 0; i < 256; ++i)
        sheet.SetPaletteEntry(i, static_cast<uint8_t>(i * 8), static_cast<uint8_t>(i * 4 + 2),
                              static_cast<uint8_t>(255 - i * 8));
    // Draws read ColorTable, so the palette entries set above count only once the table has been
    // rebuilt from them.
    sheet.UpdateColorTable();
}

// The colour the sheet's pixel (x, y) draws as.
uint16_t SheetColour(const TNimbraSheet& sheet, int x, int y) {
    // Uses the table as it stands at the call. A draw may change the table through the board's
    // brightness, so this is called after the draw whose result it is compared with.
    return sheet.ColorTable[sheet.ScanLine(y)[x]];
}

// Marks board pixels that a draw must leave alone. Its channels are red 2, green 17 and blue 20; a
// MakeSheet colour with red 2 has green 2 or 34, so at normal brightness no such colour can be
// mistaken for it.
constexpr uint16_t kBack = 0x1234;

// Writes through the non-const GetBits, which the kept-picture tests show to count as a write of
// the board. A kept picture drawn after this call therefore has to be copied afresh.
void FillBack(TNimbraBoard& board) { std::fill(board.GetBits(), board.GetBits() + board.GetWidth() * board.GetHeight(), kBack); }

// Returns a copy, so a picture taken before a draw stays as it was while the board changes. The
// const reference selects the reading access.
std::vector<uint16_t> Pixels(const TNimbraBoard& board) {
    return std::vector<uint16_t>(board.GetBits(), board.GetBits() + board.GetWidth() * board.GetHeight());
}

// Per channel (s * (o + 1) + d * (256 - o)) >> 8, channel by channel.
uint16_t ReferenceBlend(uint16_t s, uint16_t d, int o) {
    // The two weights add up to 257, not 256. At opacity 0 the result is exactly d, because s is
    // below 256 and is lost in the shift; at 254 a full 5-bit channel over black gives 31 * 255 >>
    // 8 = 30. The largest sum, 63 * 257 >> 8, is still 63, so a channel cannot spill over.
    auto ch = [&](int shift, int mask) {
        const int sc = (s >> shift) & mask, dc = (d >> shift) & mask;
        return ((sc * (o + 1) + dc * (256 - o)) >> 8) << shift;
    };
    return static_cast<uint16_t>(ch(11, 31) | ch(5, 63) | ch(0, 31));
}

// Stands in for a screen: it keeps what the last Present call received and counts the calls, so a
// test can look at them after DrawTo has returned.
class RecordingPresenter : public IPresenter {
public:
    void Present(const uint16_t* pixels, int width, int height, int pitchBytes,
                 const TRect& dest) override {
        // The pitch is in bytes and a pixel takes two, so height * pitch / 2 is the number of
        // pixels. They are copied because the test reads them after the call, when the pointer
        // need not be relied on.
        Pixels.assign(pixels, pixels + height * pitchBytes / 2);
        Width = width;
        Height = height;
        Pitch = pitchBytes;
        Dest = dest;
        ++Count;
    }
    std::vector<uint16_t> Pixels;
    int Width = 0, Height = 0, Pitch = 0, Count = 0;
    TRect Dest;
};

} // namespace

// ---- the board itself -------------------------------------------------------

TEST(NimbraBoard, SizePitchAndClear) {
    TNimbraBoard board;
    EXPECT_EQ(board.GetWidth(), 0);
    EXPECT_EQ(board.Brightness, 100);
    board.SetSize(5, 1);
    // Five pixels of two bytes make 10, with no padding to a multiple of four. DrawTo passes this
    // pitch on, and the presenter's copy relies on it.
    EXPECT_EQ(board.RowPitch(), 10) << "the pitch is 2 x width, also for one row";
    board.SetSize(320, 240);
    EXPECT_EQ(board.GetWidth(), 320);
    EXPECT_EQ(board.GetHeight(), 240);
    EXPECT_EQ(board.RowPitch(), 640);
    // Row 2 starts 2 * 320 = 640 pixels in. The equal number above is a pitch in bytes, so the two
    // should not be swapped for one another.
    EXPECT_EQ(board.ScanLine(2), board.GetBits() + 640);
    FillBack(board);
    // Setting the same size again is not a no-op for a board: the marker colour is gone
    // afterwards. A caller that wants to keep its picture must not call it.
    board.SetSize(320, 240); // unchanged: only cleared
    for (uint16_t p : Pixels(board)) ASSERT_EQ(p, 0);
    FillBack(board);
    board.Clear();
    for (uint16_t p : Pixels(board)) ASSERT_EQ(p, 0);
    // Rows run from 0 to 239, so 240 is the first one past the end and must raise the assertion
    // instead of handing out a pointer.
    EXPECT_THROW(board.ScanLine(240), EAssertionFailed);
}

TEST(NimbraBoard, FillRectWithBrightness) {
    struct Case {
        int brightness;
        TColor colour;
        uint16_t expected;
    };
    // Up to 100 a channel is scaled down, beyond it moves towards 255: at 150, 200 becomes 200 +
    // 55 * 50 / 100 = 227, which is 28 in five bits. At 200 even black turns white, and 900 gives
    // the same result as 200.
    const Case cases[] = {
        {100, RGBColor(255, 255, 255), 0xFFFF},
        {100, RGBColor(200, 100, 50), C565(25, 25, 6)},
        {50, RGBColor(200, 100, 50), C565(12, 12, 3)},  // 100, 50, 25
        {150, RGBColor(200, 100, 50), C565(28, 44, 19)}, // 227, 177, 152
        {0, RGBColor(255, 255, 255), 0},
        {200, RGBColor(0, 0, 0), 0xFFFF},
        {900, RGBColor(0, 0, 0), 0xFFFF},
    };
    for (const Case& c : cases) {
        TNimbraBoard board(3, 3);
        board.Brightness = c.brightness;
        // On a 3 x 3 board this rectangle is cut to columns 1 and 2 of rows 0 and 1. The four
        // checks below look at one pixel before it, two inside it and one under it.
        board.FillRect(Rect(1, -4, 9, 2), c.colour);
        EXPECT_EQ(board.ScanLine(0)[0], 0);
        EXPECT_EQ(board.ScanLine(0)[1], c.expected) << c.brightness;
        EXPECT_EQ(board.ScanLine(1)[2], c.expected);
        EXPECT_EQ(board.ScanLine(2)[2], 0);
    }
}

TEST(NimbraBoard, DrawToHandsTheBoardToThePresenter) {
    TNimbraBoard board(4, 2);
    board.ScanLine(1)[3] = 0xABCD;
    RecordingPresenter presenter;
    // The destination is larger than the board on purpose: the board passes its own size and the
    // rectangle on unchanged, and scaling is left to the presenter.
    board.DrawTo(presenter, Rect(0, 0, 640, 480));
    EXPECT_EQ(presenter.Count, 1);
    EXPECT_EQ(presenter.Width, 4);
    EXPECT_EQ(presenter.Height, 2);
    EXPECT_EQ(presenter.Pitch, 8);
    EXPECT_EQ(presenter.Dest, Rect(0, 0, 640, 480));
    // Element 7 is row 1, column 3 of a board four wide: 1 * 4 + 3.
    EXPECT_EQ(presenter.Pixels[7], 0xABCD);
    TNimbraBoard empty;
    // A board without a size has no pixels to hand over, so DrawTo asserts rather than presenting
    // an empty picture.
    EXPECT_THROW(empty.DrawTo(presenter, Rect(0, 0, 1, 1)), EAssertionFailed);
}

// ---- pixel writes -------------------------------------------------------------

TEST(NimbraBoard, OpacityBlendsPerChannel) {
    TNimbraSheet sheet;
    sheet.SetSize(1, 1);
    sheet.ScanLine(0)[0] = 1;
    sheet.SetPaletteEntry(1, 255, 255, 255);
    sheet.UpdateColorTable();
    struct Case {
        int opacity;
        uint16_t expected;
    };
    // White over a cleared board leaves only the source term of the blend. At 128 that is 31 * 129
    // >> 8 = 15 and 63 * 129 >> 8 = 31. Values above 255 act as 255 and negative ones as 0, which
    // leaves the black board as it was.
    const Case cases[] = {{255, 0xFFFF}, {999, 0xFFFF}, {254, C565(30, 62, 30)},
                          {0, 0},        {-40, 0},      {128, C565(15, 31, 15)}};
    for (const Case& c : cases) {
        TNimbraBoard board(1, 1);
        sheet.Opacity = c.opacity;
        board.Draw(0, 0, sheet, sheet.GetBoundsRect());
        EXPECT_EQ(board.ScanLine(0)[0], c.expected) << c.opacity;
    }
}

TEST(NimbraBoard, BlendMatchesTheFormulaForEveryOpacity) {
    // Every pair of a spread of colours at every opacity below 255.
    TNimbraSheet sheet;
    // One row of 64 pixels with index i at column i lets ColorTable[i] stand for the colour of
    // column i in the comparison below.
    sheet.SetSize(64, 1);
    for (int i = 0; i < 64; ++i) {
        sheet.ScanLine(0)[i] = static_cast<uint8_t>(i);
        sheet.SetPaletteEntry(i, static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i * 11),
                              static_cast<uint8_t>(i * 4));
    }
    sheet.UpdateColorTable();
    TNimbraBoard board(64, 1);
    // Steps of 3 take the opacities 0, 3, 6 and so on up to 252. The board colours are made anew
    // for each of them, since blending onto the previous result would pair the sheet with other
    // backgrounds than the ones computed here.
    for (int o = 0; o < 255; o += 3) {
        for (int i = 0; i < 64; ++i) board.ScanLine(0)[i] = static_cast<uint16_t>(i * 1021 + o * 7);
        // The blend depends on what lay underneath, so the old pixels have to be saved before Draw
        // overwrites them.
        const std::vector<uint16_t> before = Pixels(board);
        sheet.Opacity = o;
        board.Draw(0, 0, sheet, sheet.GetBoundsRect());
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(board.ScanLine(0)[i], ReferenceBlend(sheet.ColorTable[i], before[i], o))
                << "opacity " << o << " pixel " << i;
    }
}

TEST(NimbraBoard, TransparentSkipsIndexZero) {
    // An opaque and a blended draw are both run, because the key has to hold in either mode.
    for (int opacity : {255, 200}) {
        TNimbraSheet sheet;
        sheet.SetSize(2, 1);
        // Only the second pixel is set; the first one relies on SetSize leaving index 0 there.
        sheet.ScanLine(0)[1] = 1;
        sheet.SetPaletteEntry(0, 255, 0, 0);
        sheet.SetPaletteEntry(1, 0, 0, 255);
        sheet.UpdateColorTable();
        sheet.Opacity = opacity;
        TNimbraBoard board(2, 1);
        sheet.Transparent = 1;
        board.Draw(0, 0, sheet, sheet.GetBoundsRect());
        EXPECT_EQ(board.ScanLine(0)[0], 0) << "index 0 not written";
        EXPECT_NE(board.ScanLine(0)[1], 0);
        // The same board is drawn on again: its first pixel is still 0 from the keyed draw, so a
        // non-zero value now can only come from index 0 being written as red.
        sheet.Transparent = 0;
        board.Draw(0, 0, sheet, sheet.GetBoundsRect());
        EXPECT_NE(board.ScanLine(0)[0], 0) << "a non-transparent sheet writes index 0";
    }
}

TEST(NimbraBoard, KeyedDrawOfLongRows) {
    // Rows long enough for the eight-at-once skip, with keys at every place.
    TNimbraSheet sheet;
    // Thirty-seven is not a multiple of eight, so four full groups are followed by a rest of five
    // pixels.
    sheet.SetSize(37, 3);
    // The condition covers both tests before the ? applies. Row 0 has its keys at columns 0, 5,
    // 10, row 1 at 2, 7, 12 and row 2 at 4, 9, 14, so they fall at differing places within a
    // group. Columns 31 to 36 are keys too, which makes a long run at the row's end.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 37; ++x) sheet.ScanLine(y)[x] = (x * 7 + y) % 5 == 0 || x > 30 ? 0 : uint8_t(x + 1);
    for (int i = 0; i < 256; ++i) sheet.SetPaletteEntry(i, uint8_t(i * 5), 7, 9);
    sheet.UpdateColorTable();
    sheet.Transparent = 1;
    TNimbraBoard board(40, 3);
    FillBack(board);
    // Drawn one column in on a wider board, so that the board's columns do not line up with the
    // sheet's.
    board.Draw(1, 0, sheet, sheet.GetBoundsRect());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 37; ++x) {
            const uint8_t p = sheet.ScanLine(y)[x];
            ASSERT_EQ(board.ScanLine(y)[x + 1], p ? sheet.ColorTable[p] : kBack) << x << "," << y;
        }
}

TEST(NimbraBoard, BrightnessIsHandedToTheSheet) {
    TNimbraSheet sheet;
    sheet.SetSize(1, 1);
    sheet.ScanLine(0)[0] = 1;
    sheet.SetPaletteEntry(1, 200, 100, 50);
    sheet.UpdateColorTable();
    TNimbraBoard board(1, 1);
    board.Brightness = 50;
    board.Draw(0, 0, sheet, sheet.GetBoundsRect());
    // A draw changes the sheet it is given: it stores the board's brightness there, and the
    // colours follow. A sheet shared by boards of differing brightness thus shows the colours of
    // the latest draw.
    EXPECT_EQ(sheet.Brightness, 50);
    EXPECT_EQ(board.ScanLine(0)[0], C565(12, 12, 3));
    // Going back to 100 must restore the full colours, so they have to be derived from the palette
    // again and not from the darkened table.
    board.Brightness = 100;
    board.Draw(0, 0, sheet, sheet.GetBoundsRect());
    EXPECT_EQ(board.ScanLine(0)[0], C565(25, 25, 6));
    // Every draw hands it over, also one that draws nothing.
    board.Brightness = 0;
    // Zoom 0 puts no pixel on the board. The checks below therefore see the handing over alone: it
    // has to come before the early exit for an empty draw.
    board.DrawRotate(0, 0, sheet, sheet.GetBoundsRect(), 0, 0, 0, 0.0);
    EXPECT_EQ(sheet.Brightness, 0);
    EXPECT_EQ(sheet.ColorTable[1], 0);
}

// ---- Draw ---------------------------------------------------------------------

TEST(NimbraBoard, DrawClips) {
    TNimbraSheet sheet;
    MakeSheet(sheet, 10, 10);
    TNimbraBoard board(8, 8);
    // The draw starts five pixels above and left of the board, so board pixel (0, 0) shows sheet
    // pixel (5, 5), and only a 5 x 5 corner of the sheet remains visible.
    board.Draw(-5, -5, sheet, sheet.GetBoundsRect());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(board.ScanLine(y)[x], x < 5 && y < 5 ? SheetColour(sheet, x + 5, y + 5) : 0)
                << x << "," << y;

    // Wholly off the board, or a cell past the sheet: nothing.
    const TRect nothing[] = {Rect(0, 0, 10, 10), Rect(10, 0, 20, 10), Rect(0, -30, 10, -20),
                             Rect(5, 5, 5, 9)};
    // Pairs up with the rectangles above by position. The first case misses the board on the
    // right; the other three have a valid place but a source right of the sheet, above it, or of
    // zero width.
    const int at[][2] = {{8, 0}, {0, 0}, {0, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        TNimbraBoard b(8, 8);
        FillBack(b);
        b.Draw(at[i][0], at[i][1], sheet, nothing[i]);
        for (uint16_t p : Pixels(b)) ASSERT_EQ(p, kBack) << i;
    }
}

// ---- StretchDraw and DrawZoom ---------------------------------------------------

TEST(NimbraBoard, StretchDrawAtEqualSizeIsDraw) {
    TNimbraSheet sheet;
    MakeSheet(sheet, 12, 9);
    // The last two sources reach past the sheet, one on the left and top, the other on the right
    // and bottom. Cutting the source must move or shorten the destination by the same amount in
    // both methods.
    const TRect srcs[] = {Rect(0, 0, 12, 9), Rect(2, 1, 9, 8), Rect(-3, -2, 6, 5), Rect(8, 4, 15, 11)};
    const TPoint ats[] = {{0, 0}, {3, 2}, {-1, 4}, {10, -2}};
    for (const TRect& src : srcs)
        for (const TPoint& at : ats) {
            TNimbraBoard a(16, 12), b(16, 12);
            a.Draw(at.X, at.Y, sheet, src);
            // The destination takes the size of the uncut source, which makes the scale exactly 1
            // even where part of the source lies outside the sheet.
            b.StretchDraw(Bounds(at.X, at.Y, src.Width(), src.Height()), sheet, src);
            ASSERT_EQ(Pixels(a), Pixels(b));
        }
}

// A stretched draw whose source lies inside the sheet shows, at every board
// pixel of the destination, the source pixel of the plain nearest-neighbour
// rule, through the key and the blend: magnified, reduced, odd sizes, and
// destinations cut by every board edge.
TEST(NimbraBoard, StretchDrawFollowsTheNearestPixelRule) {
    TNimbraSheet sheet;
    MakeSheet(sheet, 29, 23);
    // Besides scattered keys, columns 11 to 19 of row 6 form a run of nine keys, longer than one
    // group of eight pixels.
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 29; ++x)
            if ((x * 5 + y * 3) % 7 == 0 || (x > 10 && x < 20 && y == 6)) sheet.ScanLine(y)[x] = 0;
    const TRect srcs[] = {Rect(0, 0, 29, 23), Rect(3, 2, 20, 11), Rect(7, 5, 10, 8),
                          Rect(1, 1, 28, 4)};
    // These cover growing and shrinking in both directions, a destination one column wide, one a
    // single row high, and several that begin left of or above the board or end past it.
    const TRect dests[] = {Rect(0, 0, 64, 48),    Rect(5, 3, 12, 9), Rect(-13, -7, 71, 40),
                           Rect(30, 20, 101, 77), Rect(2, 1, 3, 50), Rect(-40, 10, 7, 11)};
    const uint8_t keys[] = {0, 1};
    const int opacities[] = {255, 128, 0};
    for (const TRect& src : srcs)
        for (const TRect& dest : dests)
            for (uint8_t key : keys)
                for (int opacity : opacities) {
                    sheet.Transparent = key;
                    sheet.Opacity = opacity;
                    TNimbraBoard board(57, 41);
                    // The factor is odd, so within 16 bits the 57 * 41 = 2337 start values are all
                    // different. A pixel blended with the wrong background is thus likely to show.
                    for (int i = 0; i < 57 * 41; ++i)
                        board.GetBits()[i] = static_cast<uint16_t>(i * 40503u);
                    const std::vector<uint16_t> before = Pixels(board);
                    board.StretchDraw(dest, sheet, src);
                    int wrong = 0;
                    for (int y = 0; y < 41; ++y)
                        for (int x = 0; x < 57; ++x) {
                            const uint16_t under = before[static_cast<size_t>(y * 57 + x)];
                            uint16_t want = under;
                            if (x >= dest.Left && x < dest.Right && y >= dest.Top &&
                                y < dest.Bottom) {
                                // The offset is multiplied before it is divided, and it counts
                                // from the uncut edge of the destination. For columns 3 to 20 into
                                // 5 to 12, board column 6 reads 3 + 1 * 17 / 7 = 5 and column 11
                                // reads 3 + 6 * 17 / 7 = 17.
                                const int sx =
                                    src.Left + (x - dest.Left) * src.Width() / dest.Width();
                                const int sy =
                                    src.Top + (y - dest.Top) * src.Height() / dest.Height();
                                const uint8_t index = sheet.ScanLine(sy)[sx];
                                // The key is tested first: a keyed index 0 leaves the background
                                // whatever the opacity. Opacity 255 takes the table colour
                                // directly, and lower values go through the blend.
                                if (!(key && index == 0))
                                    want = opacity >= 255 ? sheet.ColorTable[index]
                                                          : ReferenceBlend(sheet.ColorTable[index],
                                                                           under, opacity);
                            }
                            // Wrong pixels are counted, not asserted one by one, so a failing
                            // combination gives a single message and the remaining combinations
                            // still run.
                            wrong += board.ScanLine(y)[x] != want;
                        }
                    EXPECT_EQ(wrong, 0)
                        << "source " << src.Left << "," << src.Top << "," << src.Right << ","
                        << src.Bottom << " into " << dest.Left << "," << dest.Top << ","
                        << dest.Right << "," << dest.Bottom << " key " << int(key) << " opacity "
                        << opacity;
                }
    sheet.Transparent = 0;
    sheet.Opacity = 255;
}

TEST(NimbraBoard, StretchDrawDoubles) {
    TNimbraSheet sheet;
    MakeSheet(sheet, 3, 2);
    TNimbraBoard board(8, 5);
    // Three by two pixels go into six by four. The offset of 1 is taken away before halving:
    // column 6 shows source column (6 - 1) / 2 = 2, the last one.
    board.StretchDraw(Rect(1, 0, 7, 4), sheet, sheet.GetBoundsRect());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 1 && x < 7 && y < 4;
            ASSERT_EQ(board.ScanLine(y)[x], inside ? SheetColour(sheet, (x - 1) / 2, y / 2) : 0)
                << x << "," << y;
        }
}

TEST(NimbraBoard, StretchDrawHalvesAndClipsProportionally) {
    TNimbraSheet sheet;
    MakeSheet(sheet, 8, 4);
    // Halving takes every second pixel.
    TNimbraBoard board(4, 2);
    board.StretchDraw(Rect(0, 0, 4, 2), sheet, sheet.GetBoundsRect());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) ASSERT_EQ(board.ScanLine(y)[x], SheetColour(sheet, 2 * x, 2 * y));

    // 3x magnification of a 2x2 source cut by the board's left edge: the
    // destination columns -3..-1 go, the samples of the rest stay where
    // they were.
    TNimbraBoard cut(6, 6);
    // Column 0 lies three pixels into a destination six wide, so it reads source column 3 * 2 / 6
    // = 1, as do columns 1 and 2. Working out the scale again from the visible half would squeeze
    // both source columns into those three pixels.
    cut.StretchDraw(Rect(-3, 0, 3, 6), sheet, Rect(0, 0, 2, 2));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(cut.ScanLine(y)[x], x < 3 ? SheetColour(sheet, 1, y / 3) : 0) << x << "," << y;

    // A source reaching past the sheet shortens the destination in proportion.
    TNimbraBoard past(20, 4);
    // Eight source columns over 16 board columns make a scale of 2. Only four of them exist, so
    // the draw stops after 8 columns instead of spreading those four over all 16.
    past.StretchDraw(Rect(0, 0, 16, 4), sheet, Rect(4, 0, 12, 4)); // only columns 4..7 exist
    for (int x = 0; x < 20; ++x)
        ASSERT_EQ(past.ScanLine(1)[x], x < 8 ? SheetColour(sheet, 4 + x / 2, 1) : 0) << x;
}

TEST(NimbraBoard, DrawZoom) {
    TNimbraSheet sheet;
    MakeSheet(sheet, 48, 48);
    TNimbraBoard a(100, 100), b(100, 100);
    // The point (24, 24) of the source is laid on (50, 40), so the corner goes to (50 - 24, 40 -
    // 24) = (26, 16).
    a.DrawZoom(50, 40, sheet, sheet.GetBoundsRect(), 24, 24, 1.0);
    b.Draw(26, 16, sheet, sheet.GetBoundsRect());
    EXPECT_EQ(Pixels(a), Pixels(b));

    // Zoom 2 fills (X - 48, Y - 48, X + 48, Y + 48).
    TNimbraBoard c(100, 100), d(100, 100);
    c.DrawZoom(50, 50, sheet, sheet.GetBoundsRect(), 24, 24, 2.0);
    d.StretchDraw(Rect(2, 2, 98, 98), sheet, sheet.GetBoundsRect());
    EXPECT_EQ(Pixels(c), Pixels(d));

    // Halves go to the even neighbour: 10 - 5 * 0.5 = 7.5 -> 8, 10 + 2.5 = 12.5 -> 12.
    TNimbraSheet small;
    MakeSheet(small, 10, 10);
    TNimbraBoard e(20, 20), f(20, 20);
    // Both edges are rounded on their own, and the size follows from them: 8 to 12 is four pixels
    // for a source of ten. Rounding halves upward would give 8 to 13 and so other samples.
    e.DrawZoom(10, 10, small, small.GetBoundsRect(), 5, 5, 0.5);
    f.StretchDraw(Rect(8, 8, 12, 12), small, small.GetBoundsRect());
    EXPECT_EQ(Pixels(e), Pixels(f));
}

// ---- DrawRotate -----------------------------------------------------------------

TEST(NimbraBoard, DrawRotateAtZeroIsDraw) {
    TNimbraSheet sheet;
    MakeSheet(sheet, 6, 4);
    TNimbraBoard a(12, 12), b(12, 12);
    // The turning point (2, 1) counts from the corner of the source rectangle, not of the sheet.
    // The rectangle's corner therefore lands on (5 - 2, 6 - 1) = (3, 5), although the rectangle
    // starts at sheet column 1.
    a.DrawRotate(5, 6, sheet, Rect(1, 0, 6, 4), 2, 1, 0, 1.0);
    b.Draw(3, 5, sheet, Rect(1, 0, 6, 4));
    EXPECT_EQ(Pixels(a), Pixels(b));
}

TEST(NimbraBoard, DrawRotateQuarterTurnIsClockwise) {
    // Source 4 wide, 3 high, turned a quarter clockwise about its corner
    // (0, 0) placed on (6, 2): source (u, v) lands on (6 - v, 2 + u), so the
    // source's rows become columns read downward, right to left. The
    // destination box ends before column 6, so the source's top row (v = 0)
    // is not drawn: sampling is at the pixels' corners.
    TNimbraSheet sheet;
    MakeSheet(sheet, 4, 3);
    TNimbraBoard board(10, 8);
    FillBack(board);
    // Angles are counted in 256ths of a full turn, so 64 is a quarter.
    board.DrawRotate(6, 2, sheet, sheet.GetBoundsRect(), 0, 0, 64, 1.0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            uint16_t expected = kBack;
            // These undo the turn for a board pixel: column 5 gives v = 1 and column 4 gives v =
            // 2. Column 3 would give v = 3, which is past the three source rows, so two columns
            // remain.
            const int u = y - 2, v = 6 - x;
            if (u >= 0 && u < 4 && v >= 1 && v < 3) expected = SheetColour(sheet, u, v);
            ASSERT_EQ(board.ScanLine(y)[x], expected) << x << "," << y;
        }
}

TEST(NimbraBoard, DrawRotateZoomAndLimits) {
    TNimbraSheet sheet;
    MakeSheet(sheet, 4, 4);
    // Zoom 2 at angle 0 doubles like a stretch.
    TNimbraBoard a(10, 10), b(10, 10);
    a.DrawRotate(1, 1, sheet, sheet.GetBoundsRect(), 0, 0, 0, 2.0);
    b.StretchDraw(Rect(1, 1, 9, 9), sheet, sheet.GetBoundsRect());
    EXPECT_EQ(Pixels(a), Pixels(b));
    // Zoom 0, a negative zoom and NaN draw nothing.
    for (double z : {0.0, -1.0, std::nan("")}) {
        TNimbraBoard c(10, 10);
        // NaN fails each ordered comparison, so a plain test for zoom at or below 0 would let it
        // through; the check has to be written to turn it away as well.
        c.DrawRotate(5, 5, sheet, sheet.GetBoundsRect(), 2, 2, 30, z);
        for (uint16_t p : Pixels(c)) ASSERT_EQ(p, 0);
    }
    // A source rectangle past the sheet samples only what exists.
    TNimbraBoard d(10, 10), e(10, 10);
    // The source is 7 x 7 but the sheet ends at 4, so only the 2 x 2 pixels from (2, 2) are shown.
    // They still start at the board's corner, because the cut is on the right and at the bottom.
    d.DrawRotate(0, 0, sheet, Rect(2, 2, 9, 9), 0, 0, 0, 1.0);
    e.Draw(0, 0, sheet, Rect(2, 2, 4, 4));
    EXPECT_EQ(Pixels(d), Pixels(e));
}

// ---- DrawWave -------------------------------------------------------------------

TEST(NimbraBoard, DrawWaveWithoutAmplitudeIsDraw) {
    TNimbraSheet sheet;
    MakeSheet(sheet, 8, 6);
    TNimbraBoard a(20, 20), b(20, 20);
    // With amplitude 0 the period and the phase must not matter. What is left is the placing of
    // (4, 3) on (10, 10), which puts the corner at (6, 7).
    a.DrawWave(10, 10, sheet, sheet.GetBoundsRect(), 4, 3, 0, 32, 17, 1.0);
    b.Draw(6, 7, sheet, sheet.GetBoundsRect());
    EXPECT_EQ(Pixels(a), Pixels(b));
    // Period 0 draws nothing.
    TNimbraBoard c(20, 20);
    // The period divides the row number when the angle is worked out, so 0 has no meaningful angle
    // and is turned away before that.
    c.DrawWave(10, 10, sheet, sheet.GetBoundsRect(), 4, 3, 5, 0, 0, 1.0);
    for (uint16_t p : Pixels(c)) ASSERT_EQ(p, 0);
}

TEST(NimbraBoard, DrawWaveShiftsRowsAlongASine) {
    // Period 64 over 4 rows of zoom 1: angle of row j = 4 j + phase.
    TNimbraSheet sheet;
    MakeSheet(sheet, 4, 4);
    const int amplitude = 3, phase = 64;
    TNimbraBoard board(12, 4);
    FillBack(board);
    board.DrawWave(6, 2, sheet, sheet.GetBoundsRect(), 2, 2, amplitude, 64, phase, 1.0);
    for (int j = 0; j < 4; ++j) {
        // The shift is cut towards zero, not rounded. With phase 64 row 0 has sine 1 and moves 3
        // pixels; rows 1 to 3 have slightly smaller sines, so their products fall just short of 3
        // and they move 2.
        const int shift = TruncToInt(Sin256(4 * j + phase) * amplitude);
        for (int x = 0; x < 12; ++x) {
            // The unshifted left edge is 6 - 2 = 4; taking it and the shift away gives the source
            // column. Row 0 thus covers board columns 7 to 10.
            const int i = x - 4 - shift;
            ASSERT_EQ(board.ScanLine(j)[x], i >= 0 && i < 4 ? SheetColour(sheet, i, j) : kBack)
                << "row " << j << " x " << x;
        }
    }
    // Pins the two shifts themselves. If all rows moved alike, the loop above could not tell a
    // wave from a plain offset.
    EXPECT_EQ(TruncToInt(Sin256(64) * amplitude), 3);
    EXPECT_EQ(TruncToInt(Sin256(76) * amplitude), 2);
}

TEST(NimbraBoard, DrawWaveCutsRowsAtTheBoardEdges) {
    // A long period keeps both rows at the phase's angle: 64 moves them 3
    // right, 192 three left; what passes the board's edge is cut.
    TNimbraSheet sheet;
    MakeSheet(sheet, 4, 2);
    for (int phase : {64, 192}) {
        TNimbraBoard board(6, 2);
        FillBack(board);
        board.DrawWave(2, 1, sheet, sheet.GetBoundsRect(), 2, 1, 3, 1000, phase, 1.0);
        const int shift = phase == 64 ? 3 : -3;
        for (int j = 0; j < 2; ++j)
            for (int x = 0; x < 6; ++x) {
                // The left edge without the wave is 2 - 2 = 0. Moved right, source columns 0 to 2
                // stay on the board at 3 to 5; moved left, only source column 3 is left, at board
                // column 0.
                const int i = x - shift;
                ASSERT_EQ(board.ScanLine(j)[x], i >= 0 && i < 4 ? SheetColour(sheet, i, j) : kBack)
                    << phase << " " << j << " " << x;
            }
    }
}

// ---- boards onto boards -----------------------------------------------------------

TEST(NimbraBoard, DrawBoardCopiesClipped) {
    TNimbraBoard src(4, 4), dst(4, 4);
    for (int i = 0; i < 16; ++i) src.GetBits()[i] = static_cast<uint16_t>(i + 1);
    dst.Brightness = 0; // no brightness on a board copy
    // One source column is lost on the left and two source rows at the bottom. Values 2, 3, 4 and
    // 6, 7, 8 land in rows 2 and 3, and the right column stays 0 because the copy was moved left,
    // not stretched.
    dst.DrawBoard(-1, 2, src, Rect(0, 0, 4, 4));
    const uint16_t expected[] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 4, 0, 6, 7, 8, 0};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(dst.GetBits()[i], expected[i]) << i;

    // Onto itself, overlapping downward and rightward.
    src.DrawBoard(1, 1, src, Rect(0, 0, 3, 3));
    const uint16_t moved[] = {1, 2, 3, 4, 5, 1, 2, 3, 9, 5, 6, 7, 13, 9, 10, 11};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(src.GetBits()[i], moved[i]) << i;
}

TEST(NimbraBoard, StretchBoard) {
    TNimbraBoard src(2, 2), dst(4, 4);
    const uint16_t colours[] = {1, 2, 3, 4};
    std::copy(colours, colours + 4, src.GetBits());
    dst.StretchBoard(Rect(0, 0, 4, 4), src, Rect(0, 0, 2, 2));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) ASSERT_EQ(dst.ScanLine(y)[x], colours[(y / 2) * 2 + x / 2]);
    // The zoom transition: part of a board stretched over the whole of another.
    TNimbraBoard big(8, 8), screen(8, 8);
    for (int i = 0; i < 64; ++i) big.GetBits()[i] = static_cast<uint16_t>(i);
    // The source is the middle 4 x 4 part, doubled. The top left pixel is row 2, column 2 of the
    // large board, value 2 * 8 + 2 = 18.
    screen.StretchBoard(Rect(0, 0, 8, 8), big, Rect(2, 2, 6, 6));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(screen.ScanLine(y)[x], (2 + y / 2) * 8 + 2 + x / 2);
    // A source of size 0 draws nothing; onto itself reads the old picture.
    screen.StretchBoard(Rect(0, 0, 8, 8), big, Rect(3, 3, 3, 6));
    EXPECT_EQ(screen.ScanLine(0)[0], 18);
    big.StretchBoard(Rect(0, 0, 8, 8), big, Rect(0, 0, 4, 4));
    // Pixel (7, 7) reads the old (3, 3), which is 3 * 8 + 3 = 27. Working in place from the top,
    // (3, 3) would already hold the value 9 from (1, 1).
    EXPECT_EQ(big.ScanLine(7)[7], 27);
}

// ---- whatever the caller passes ---------------------------------------------------

TEST(NimbraBoard, NoDrawReachesOutsideUnderASan) {
    // A read outside the sheet or a write outside the board only fails under
    // the sanitizers; these rectangles and values are the callers' worst.
    // In every build: no draw changes the sheet and the board keeps its size.
    TNimbraSheet sheet;
    MakeSheet(sheet, 16, 16);
    const std::vector<uint8_t> sheetBefore(sheet.Pixels(), sheet.Pixels() + 16 * 16);
    // Widths and offsets taken from these limits do not fit in 32 bits: from the smallest to the
    // largest value is 2^32 - 1.
    const int32_t big = std::numeric_limits<int32_t>::max(), small = std::numeric_limits<int32_t>::min();
    // Besides the whole sheet there are rectangles that overlap its edges, only touch them, are
    // turned inside out (10, 10, 2, 2), or span the whole range of coordinates.
    const TRect rects[] = {Rect(0, 0, 16, 16),    Rect(-8, -8, 24, 24), Rect(16, 0, 32, 16),
                           Rect(0, 16, 16, 32),   Rect(-16, 0, 0, 16),  Rect(10, 10, 2, 2),
                           Rect(small, small, big, big), Rect(0, 0, big, 1), Rect(-1, -1, 0, 0),
                           Rect(15, 15, 17, 17)};
    const TPoint points[] = {{0, 0}, {-5, -5}, {30, 20}, {big, big}, {small, small}, {big, small}};
    // The tiny zoom shrinks the picture to nothing and the huge one and infinity make sizes that
    // no integer holds, while a negative one must draw nothing.
    const double zooms[] = {1.0, 2.0, 0.5, 1e-9, 1e9, std::numeric_limits<double>::infinity(), -2.0};
    TNimbraBoard board(32, 24);
    // Two opacities with and without the key give the four ways of writing a pixel, so each
    // reading and clipping case runs through each of them.
    for (int opacity : {255, 100})
        for (uint8_t transparent : {0, 1}) {
            sheet.Opacity = opacity;
            sheet.Transparent = transparent;
            for (const TRect& r : rects)
                for (const TPoint& p : points) {
                    board.Draw(p.X, p.Y, sheet, r);
                    board.StretchDraw(r, sheet, r);
                    board.StretchDraw(Bounds(p.X, p.Y, 40, 3), sheet, r);
                    // The board serves as source and destination at once here and in the next
                    // call, which adds overlap to the extreme coordinates.
                    board.StretchBoard(r, board, Rect(p.X, p.Y, 8, 8));
                    board.DrawBoard(p.X, p.Y, board, r);
                    for (double z : zooms) {
                        board.DrawZoom(p.X, p.Y, sheet, r, 8, 8, z);
                        board.DrawRotate(p.X, p.Y, sheet, r, 8, 8, 37, z);
                        // The turning point itself is extreme here; the last wave call does the
                        // same with amplitude and phase and has the shortest period, 1.
                        board.DrawRotate(p.X, p.Y, sheet, r, big, small, 200, z);
                        board.DrawWave(p.X, p.Y, sheet, r, 8, 8, 12, 32, 5, z);
                        board.DrawWave(p.X, p.Y, sheet, r, big, small, big, 1, small, z);
                    }
                }
        }
    EXPECT_EQ(std::vector<uint8_t>(sheet.Pixels(), sheet.Pixels() + 16 * 16), sheetBefore);
    EXPECT_EQ(board.GetWidth(), 32);
    EXPECT_EQ(board.GetHeight(), 24);
}

// The composite pictures are checked point by point in NimbraCompositeCheckTests.cpp.

// ---- every writing mode on rows long enough for eight at a time ------------------

TEST(NimbraBoard, EveryModeOnWideRows) {
    // Keys scattered through the picture, a background of many colours.
    TNimbraSheet sheet;
    sheet.SetSize(29, 7);
    // Indices that are not keys stay within a byte, as the largest is 7 * 28 + 6 = 202. The only
    // one the sum would make 0 is at (0, 0), and that is a key anyway, so index 0 appears at the
    // intended places alone.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 29; ++x) sheet.ScanLine(y)[x] = (x + 2 * y) % 4 == 0 ? 0 : uint8_t(7 * x + y);
    for (int i = 0; i < 256; ++i)
        sheet.SetPaletteEntry(i, uint8_t(i * 13), uint8_t(i * 7 + 50), uint8_t(255 - i * 3));
    sheet.UpdateColorTable();

    auto background = [](TNimbraBoard& b) {
        // The product is taken in 32 bits first and then shifted, so the colour comes from its
        // upper half.
        for (int i = 0; i < b.GetWidth() * b.GetHeight(); ++i) b.GetBits()[i] = uint16_t(i * 2654435761u >> 16);
    };
    // What a source index p does to board pixel d.
    auto expect = [&](uint8_t p, uint16_t d) -> uint16_t {
        if (sheet.Transparent && p == 0) return d;
        if (sheet.Opacity >= 255) return sheet.ColorTable[p];
        return ReferenceBlend(sheet.ColorTable[p], d, std::max(sheet.Opacity, 0));
    };
    for (int opacity : {255, 77})
        for (uint8_t transparent : {0, 1}) {
            sheet.Opacity = opacity;
            sheet.Transparent = transparent;
            const std::string mode = "opacity " + std::to_string(opacity) + " key " + std::to_string(transparent);

            // Draw at (3, 1).
            TNimbraBoard board(40, 10);
            background(board);
            const std::vector<uint16_t> before = Pixels(board);
            board.Draw(3, 1, sheet, sheet.GetBoundsRect());
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 40; ++x) {
                    const uint16_t d = before[y * 40 + x];
                    // The picture is 29 wide and 7 high, so from (3, 1) it covers columns 3 to 31
                    // and rows 1 to 7. Pixels around it are compared with the old background.
                    const bool inside = x >= 3 && x < 32 && y >= 1 && y < 8;
                    ASSERT_EQ(board.ScanLine(y)[x], inside ? expect(sheet.ScanLine(y - 1)[x - 3], d) : d)
                        << mode << " draw " << x << "," << y;
                }

            // Stretched by 5/3 across and 2 down, into (1, 0, 49, 14).
            TNimbraBoard wide(50, 14);
            background(wide);
            const std::vector<uint16_t> under = Pixels(wide);
            wide.StretchDraw(Rect(1, 0, 49, 14), sheet, Rect(0, 0, 29, 7));
            for (int y = 0; y < 14; ++y)
                for (int x = 0; x < 50; ++x) {
                    const uint16_t d = under[y * 50 + x];
                    const bool inside = x >= 1 && x < 49;
                    // Twenty-nine source columns fill 48 board columns: the last one, 48, reads 47
                    // * 29 / 48 = 28. Each source row is shown twice.
                    const int sx = (x - 1) * 29 / 48, sy = y * 7 / 14;
                    ASSERT_EQ(wide.ScanLine(y)[x], inside ? expect(sheet.ScanLine(sy)[sx], d) : d)
                        << mode << " stretch " << x << "," << y;
                }

            // Waved by 2 pixels at most, zoom 1.
            TNimbraBoard waved(40, 10);
            background(waved);
            const std::vector<uint16_t> calm = Pixels(waved);
            waved.DrawWave(20, 5, sheet, Rect(0, 0, 28, 6), 14, 3, 2, 32, 9, 1.0);
            for (int j = 0; j < 6; ++j) {
                // The angle grows by 256 / 32 = 8 from row to row, starting at 9. Twice its sine,
                // cut towards zero, gives shifts of 0 for the first two rows and 1 for the other
                // four.
                const int shift = TruncToInt(Sin256((j * 256 * 6 / 6) / 32 + 9) * 2);
                for (int x = 0; x < 40; ++x) {
                    // The picture's corner without the wave is (20 - 14, 5 - 3) = (6, 2). The
                    // shift moves columns only, so row j stays at board row 2 + j.
                    const int y = 2 + j, i = x - 6 - shift;
                    const uint16_t d = calm[y * 40 + x];
                    ASSERT_EQ(waved.ScanLine(y)[x], i >= 0 && i < 28 ? expect(sheet.ScanLine(j)[i], d) : d)
                        << mode << " wave " << x << "," << y;
                }
            }
        }
}

TEST(NimbraBoard, DrawWaveZoomed) {
    // Zoom 2: every source pixel twice in each direction, rows shifted by
    // trunc(sin * amplitude * zoom).
    TNimbraSheet sheet;
    MakeSheet(sheet, 4, 2);
    TNimbraBoard board(16, 6);
    FillBack(board);
    board.DrawWave(8, 2, sheet, sheet.GetBoundsRect(), 2, 1, 1, 1000, 64, 2.0);
    // L0 = 8 - 4 = 4, T0 = 2 - 2 = 0; every row shifted by trunc(1 * 1 * 2) = 2.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 16; ++x) {
            // The shifted edge is at 4 + 2 = 6. The amplitude of 1 counts in source pixels and so
            // is doubled with the picture, and eight board columns from there show the four source
            // columns.
            const int i = x - 6;
            const bool inside = y < 4 && i >= 0 && i < 8;
            ASSERT_EQ(board.ScanLine(y)[x], inside ? SheetColour(sheet, i / 2, y / 2) : kBack) << x << "," << y;
        }
}

// The turned draw step by step as written down: corners, box, 16.16 steps
// and a test of every sample (opaque sheets only).
void ReferenceRotate(TNimbraBoard& board, const TNimbraSheet& sheet, int X, int Y, TRect src, int OX,
                     int OY, int angle, double Z) {
    // Angles run in 256ths of a turn. The same sine and cosine serve the corners, turned forward,
    // and the sampling, turned back.
    const double s = Sin256(angle), c = Cos256(angle);
    const double W = src.Width(), H = src.Height();
    // The source's top left corner relative to the turning point, turned, scaled and moved to (X,
    // Y). The conversion cuts towards zero at once, and the other corners are built on the cut
    // values, so the order of these lines decides which pixels the box holds.
    const long x0 = long(X - Z * (OX * c - OY * s)), y0 = long(Y - Z * (OX * s + OY * c));
    const long x1 = long(Z * W * c + x0), y1 = long(Z * W * s + y0);
    const long x2 = long(x0 - Z * H * s), y2 = long(Z * H * c + y0);
    const long x3 = long(x2 + Z * W * c), y3 = long(y2 + Z * W * s);
    // The box around the four corners is limited to the board, so no pixel outside it is written.
    // Right and bottom are exclusive, which drops the corner pixels on those sides.
    const long left = std::max(std::min({x0, x1, x2, x3}), 0L);
    const long top = std::max(std::min({y0, y1, y2, y3}), 0L);
    const long right = std::min(std::max({x0, x1, x2, x3}), long(board.GetWidth()));
    const long bottom = std::min(std::max({y0, y1, y2, y3}), long(board.GetHeight()));
    // One board pixel to the right moves the source position by (c, -s) / Z, held with 16 fraction
    // bits. Negative steps go through a signed 64-bit value and wrap in 32 bits, so that adding
    // them later subtracts.
    const uint32_t du = uint32_t(int64_t(c * 65536 / Z)), dv = uint32_t(int64_t(-s * 65536 / Z));
    // Limits samples to pixels that are both asked for and present in the sheet.
    const TRect area = IntersectRect(src, sheet.GetBoundsRect());
    for (long y = top; y < bottom; ++y) {
        // Start of the row, turned back into the source. For X = 6, Y = 2, a quarter turn at zoom
        // 1 and an origin of 0, board pixel (3, 2) gives u = 0 and v = 3, and the next pixel gives
        // v = 2. Starting afresh for each row keeps the rounding of the steps from adding up over
        // the rows.
        uint32_t u = uint32_t(int64_t((((left - X) * c + (y - Y) * s) / Z + OX + src.Left) * 65536));
        uint32_t v = uint32_t(int64_t(((-(left - X) * s + (y - Y) * c) / Z + OY + src.Top) * 65536));
        for (long x = left; x < right; ++x, u += du, v += dv) {
            // A position left of or above the sheet has wrapped to a large number, so after the
            // shift it is far beyond the right or bottom limit and fails the test without a
            // separate check for negative values.
            const uint32_t col = u >> 16, row = v >> 16;
            if (col >= uint32_t(area.Left) && col < uint32_t(area.Right) && row >= uint32_t(area.Top) &&
                row < uint32_t(area.Bottom))
                board.ScanLine(int(y))[x] = sheet.ColorTable[sheet.ScanLine(int(row))[col]];
        }
    }
}

TEST(NimbraBoard, DrawRotateMatchesTheStepByStepForm) {
    TNimbraSheet sheet;
    MakeSheet(sheet, 23, 17);
    // The last source reaches past the sheet on the left, top and bottom, so its box on the board
    // is larger than what can be sampled.
    const TRect srcs[] = {Rect(0, 0, 23, 17), Rect(3, 2, 20, 11), Rect(-4, -3, 12, 30)};
    const double zooms[] = {0.37, 1.0, 1.6, 3.0};
    int checked = 0;
    for (const TRect& src : srcs)
        for (double z : zooms)
            for (int angle = -3; angle < 260; angle += 11) {
                TNimbraBoard a(48, 40), b(48, 40);
                a.DrawRotate(24, 19, sheet, src, 8, 6, angle, z);
                ReferenceRotate(b, sheet, 24, 19, src, 8, 6, angle, z);
                ASSERT_EQ(Pixels(a), Pixels(b)) << "angle " << angle << " zoom " << z << " src " << src.Left;
                ++checked;
            }
    // Guards against loops that were shortened until they compare almost nothing.
    EXPECT_GT(checked, 200);
}

// A keyed sheet whose lower rows hold only the transparent colour draws the
// same turned or waved whether or not it is told that only its upper rows
// show; so does one told about a part that is not all of what shows, when
// the sheet is not keyed (it is then ignored).
TEST(NimbraBoard, DrawRotateAndDrawWaveSkipOnlyWhatDrawsNothing) {
    TNimbraSheet sheet;
    MakeSheet(sheet, 23, 17);
    // Rows 9 to 16 now hold index 0 alone. The rows above have indices 1 to 207, so none of them
    // is a key.
    sheet.FillRect(Rect(0, 9, 23, 17), 0);
    const TRect shown = Rect(0, 0, 23, 9);
    for (uint8_t keyed : {1, 0}) {
        sheet.Transparent = keyed;
        // Without the key index 0 is drawn as a colour, so rows 9 to 16 show as well. Being told
        // about rows 0 to 3 must then change nothing; if it were obeyed, the rows below would keep
        // the marker colour.
        const TRect told = keyed ? shown : Rect(0, 0, 23, 4);
        for (double z : {0.37, 1.0, 1.6})
            for (int angle = -3; angle < 260; angle += 13) {
                TNimbraBoard a(48, 40), b(48, 40);
                FillBack(a);
                FillBack(b);
                // The last argument is an optional hint about where the sheet has something to
                // show. The second board is drawn without it and serves as the measure.
                a.DrawRotate(24, 19, sheet, sheet.GetBoundsRect(), 11, 8, angle, z, &told);
                b.DrawRotate(24, 19, sheet, sheet.GetBoundsRect(), 11, 8, angle, z);
                ASSERT_EQ(Pixels(a), Pixels(b)) << "turned " << angle << " zoom " << z;
                TNimbraBoard c(48, 40), d(48, 40);
                FillBack(c);
                FillBack(d);
                c.DrawWave(24, 19, sheet, sheet.GetBoundsRect(), 11, 8, 3, 32, angle, z, &told);
                d.DrawWave(24, 19, sheet, sheet.GetBoundsRect(), 11, 8, 3, 32, angle, z);
                ASSERT_EQ(Pixels(c), Pixels(d)) << "waved " << angle << " zoom " << z;
            }
    }
}

// Large opaque pictures drawn frame after frame, changed between some of the
// draws in every way a sheet can change: each draw shows exactly the sheet's
// indices through its colour table as it stands at that draw.
TEST(NimbraBoard, RepeatedLargeOpaqueDrawsShowTheSheetAsItIsNow) {
    uint32_t seed = 12345;
    // A fixed starting value gives the same sequence in each run. Callers take the top eight bits,
    // because the low bits of such a generator repeat after a short while.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    auto paint = [&](TNimbraSheet& sheet, int w, int h) {
        sheet.SetSize(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                sheet.ScanLine(y)[x] = static_cast<uint8_t>(next() >> 24);
        // The order in which the three calls are evaluated is left to the compiler, so the palette
        // may differ between builds. The test does not depend on it, as the wanted colours are
        // read from the sheet.
        for (int i = 0; i < 256; ++i)
            sheet.SetPaletteEntry(i, uint8_t(next() >> 24), uint8_t(next() >> 24),
                                  uint8_t(next() >> 24));
        sheet.UpdateColorTable();
    };
    TNimbraSheet title, other, small, wide;
    paint(title, 320, 240);
    paint(other, 320, 240);
    paint(small, 150, 120);
    paint(wide, 700, 240);

    TNimbraBoard board(320, 240);
    int step = 0;
    auto check = [&](int x, int y, TNimbraSheet& sheet, const TRect& src, const std::string& what) {
        ++step;
        // The board is refilled before each draw; otherwise a draw that did nothing could pass on
        // the picture left by the one before.
        FillBack(board);
        board.Draw(x, y, sheet, src);
        const TRect cut = IntersectRect(src, sheet.GetBoundsRect());
        for (int by = 0; by < 240; ++by)
            for (int bx = 0; bx < 320; ++bx) {
                // Moves the board position back into the sheet. At (5, 3) with a source from (20,
                // 10), board pixel (5, 3) reads sheet pixel (20, 10).
                const int sx = bx - x + src.Left, sy = by - y + src.Top;
                const bool inside =
                    sx >= cut.Left && sx < cut.Right && sy >= cut.Top && sy < cut.Bottom;
                const uint16_t want = inside ? sheet.ColorTable[sheet.ScanLine(sy)[sx]] : kBack;
                ASSERT_EQ(board.ScanLine(by)[bx], want)
                    << what << " (draw " << step << ") at " << bx << "," << by;
            }
    };
    const TRect whole = title.GetBoundsRect();
    for (int i = 0; i < 3; ++i)
        check(0, 0, title, whole, "unchanged");
    // The last pixel of the last row is changed, and an exclusive-or with a non-zero value cannot
    // leave the index as it was.
    title.ScanLine(239)[319] ^= 0x55;
    check(0, 0, title, whole, "one index changed");
    // The entry belonging to the first pixel is changed, so at least that pixel uses the new
    // colour.
    title.SetPaletteEntry(title.ScanLine(0)[0], 1, 2, 3);
    title.UpdateColorTable();
    check(0, 0, title, whole, "one colour changed");
    // This changes neither the sheet's indices nor its palette: the new colours arise within the
    // draw, when the brightness is handed over.
    board.Brightness = 60;
    check(0, 0, title, whole, "the board darkened");
    board.Brightness = 100;
    check(0, 0, title, whole, "the board back to normal");
    check(-7, 11, title, whole, "moved and clipped");
    check(5, 3, title, Rect(20, 10, 300, 230), "part of the sheet");
    // Two pictures of equal size take turns, so neither size nor place can tell them apart.
    for (int i = 0; i < 4; ++i) {
        check(0, 0, title, whole, "two pictures in turn, the first");
        check(0, 0, other, whole, "two pictures in turn, the second");
    }
    // Position and value differ from draw to draw, so a draw that reused the previous picture
    // would show an outdated index.
    for (int i = 0; i < 70; ++i) {
        other.ScanLine(i % 240)[(7 * i) % 320] = static_cast<uint8_t>(i);
        check(0, 0, other, whole, "changed before every draw");
    }
    for (int i = 0; i < 3; ++i)
        check(0, 0, other, whole, "unchanged again");
    title.Clear();
    check(0, 0, title, whole, "cleared");
    check(10, 20, small, small.GetBoundsRect(), "below the kept size");
    check(0, 0, wide, wide.GetBoundsRect(), "a sheet more than twice what shows");
    // Board column 0 now shows sheet column 300 and the last one column 619, so both sides of the
    // sheet are cut.
    check(-300, 0, wide, wide.GetBoundsRect(), "its middle");
    check(0, 0, other, whole, "the other once more");
}

// A large opaque picture drawn again unchanged is copied from its kept
// colours; every way its indices or its colours can change is seen by the
// draw after the change, which shows the sheet as it is now.
TEST(NimbraBoard, EveryChangeOfAKeptPictureIsSeenByTheNextDraw) {
    uint32_t seed = 777;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    TNimbraSheet title, other;
    for (TNimbraSheet* s : {&title, &other}) {
        s->SetSize(320, 240);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                s->ScanLine(y)[x] = static_cast<uint8_t>(next() >> 24);
        for (int i = 0; i < 256; ++i)
            s->SetPaletteEntry(i, uint8_t(next() >> 24), uint8_t(next() >> 24),
                               uint8_t(next() >> 24));
        s->UpdateColorTable();
    }
    TBitmap bitmap;
    bitmap.SetSize(320, 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            bitmap.ScanLine(y)[x] = static_cast<uint8_t>(x ^ y);
    // The bitmap gets colours of its own, so loading it replaces the palette as well as the
    // indices.
    for (TPaletteEntry& entry : bitmap.Palette()) {
        entry.peRed = uint8_t(next() >> 24);
        entry.peGreen = uint8_t(next() >> 24);
        entry.peBlue = uint8_t(next() >> 24);
    }

    TNimbraBoard board(320, 240);
    // Draws the whole picture; true when it came from the kept colours.
    auto draw = [&](const std::string& what) {
        // Also makes the kept picture's copy complete: the whole board has been written since the
        // last draw, so no row can be left out.
        FillBack(board);
        // The counter is compared with its earlier value because draws elsewhere have raised it
        // too.
        const int64_t kept = KeptPictureDraws();
        board.Draw(0, 0, title, title.GetBoundsRect());
        // The reading goes through a const reference on purpose. The writing form of ScanLine
        // counts as a change of the sheet, and the check itself would then stop the next draw from
        // using the kept colours.
        const TNimbraSheet& now = title;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                const uint16_t want = now.ColorTable[now.ScanLine(y)[x]];
                if (board.ScanLine(y)[x] != want) {
                    ADD_FAILURE() << what << ": at " << x << "," << y;
                    return false;
                }
            }
        // Exactly one more means that this draw came from the kept colours; a wrong pixel has
        // already returned false above.
        return KeptPictureDraws() == kept + 1;
    };
    // A copy of the colours from before the changes. It is put back later by assigning the table
    // directly, without going through UpdateColorTable.
    const std::array<uint16_t, 256> table = title.ColorTable;
    struct TChange {
        const char* What;
        std::function<void()> Make;
    };
    // The entries run in order on the same sheet and each starts from what the former left. A new
    // entry must leave the sheet at 320 x 240, since the draw compares that whole area.
    const TChange changes[] = {
        {"an index written through Pixels", [&] { title.Pixels()[320 * 100 + 7] ^= 0x5A; }},
        {"an index written through ScanLine", [&] { title.ScanLine(239)[319] ^= 0x33; }},
        {"a rectangle filled", [&] { title.FillRect(Rect(10, 10, 50, 40), 7); }},
        {"another sheet drawn on it", [&] { title.Draw(30, 40, other, Rect(0, 0, 60, 60)); }},
        {"a part of it drawn on itself",
         [&] { title.Draw(5, 5, title, Rect(100, 100, 200, 180)); }},
        {"mirrored", [&] { title.FlipHorizontal(); }},
        {"a bitmap loaded",
         [&] {
             title.LoadFromBitmap(bitmap, TPoint{0, 0});
         }},
        {"cleared, its colours put back",
         [&] {
             title.Clear();
             title.Palette = other.Palette;
             title.ColorTable = table;
         }},
        {"freed and resized",
         [&] {
             title.FreeImage();
             title.SetSize(320, 240);
         }},
        {"resized away and back",
         [&] {
             // The filled picture is drawn twice to get it kept before the size changes. Returning
             // to 320 x 240 then gives a sheet with the same size but other contents, so comparing
             // sizes would not reveal the change.
             title.FillRect(title.GetBoundsRect(), 200);
             draw("filled");
             draw("filled, again");
             title.SetSize(100, 100);
             title.SetSize(320, 240);
         }},
        {"a colour-table entry written", [&] { title.ColorTable[0] ^= 0xFFFF; }},
        {"a palette entry and the table rebuilt",
         [&] {
             title.SetPaletteEntry(0, 1, 2, 3);
             title.UpdateColorTable();
         }},
        {"its hue turned", [&] { title.RotateHue(90); }},
        {"its tone set", [&] { title.ToneControl.SetTone(50, 100, 150, 100, true); }},
        {"the board darkened", [&] { board.Brightness = 40; }},
    };
    // Whatever an earlier draw left the keeping at, it keeps this picture
    // within a few draws.
    for (int i = 0; i < 70 && !draw("first draws"); ++i) {
    }
    for (const TChange& change : changes) {
        // This also tests the step before: the first draw after a change has to keep the new
        // picture, or this second draw would not come from the kept colours.
        ASSERT_TRUE(draw(std::string(change.What) + ", before")) << "the picture is kept";
        change.Make();
        EXPECT_FALSE(draw(change.What)) << change.What << ": not drawn from the kept colours";
    }
}

TEST(NimbraBoard, EachSheetIsNoOtherAndAWriteCountsOnlyThroughAWritingAccess) {
    TNimbraSheet a, b;
    EXPECT_NE(a.Identity(), b.Identity());
    a.SetSize(4, 4);
    // Taken after the first SetSize, which may count as a write because it gives the sheet its
    // pixels.
    const uint64_t writes = a.PixelWrites();
    const TNimbraSheet& read = a;
    (void)read.Pixels();
    (void)read.ScanLine(1);
    // The two rectangles differ in size, so the comparison is false whatever they hold; what
    // matters here is that comparing does not count as a write.
    EXPECT_FALSE(read.CompareRects(Rect(0, 0, 1, 1), Rect(0, 0, 2, 2)));
    // Unlike a board, which is cleared when set to its present size, a sheet counts no write in
    // that case.
    a.SetSize(4, 4);
    EXPECT_EQ(a.PixelWrites(), writes) << "reads and an unchanged size write nothing";
    TNimbraBoard board(4, 4);
    // A draw gets the sheet as a writable object because it hands over the brightness. Even so it
    // must not count as a write of the indices, or no drawn picture could stay kept.
    board.StretchDraw(Rect(0, 0, 4, 4), a, Rect(0, 0, 2, 2));
    board.Draw(0, 0, a, a.GetBoundsRect());
    EXPECT_EQ(a.PixelWrites(), writes) << "drawing it writes nothing";
}

// A kept picture drawn again where it was copies only the rows of the board
// written since; every way of writing a board is seen, so the draw shows the
// whole picture again.
TEST(NimbraBoard, AKeptPictureDrawnAgainCopiesTheRowsWrittenSinceAndNoOthers) {
    uint32_t seed = 4242;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    TNimbraSheet title, small;
    auto paint = [&](TNimbraSheet& s, int w, int h) {
        s.SetSize(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                s.ScanLine(y)[x] = static_cast<uint8_t>(next() >> 24);
        for (int i = 0; i < 256; ++i)
            s.SetPaletteEntry(i, uint8_t(next() >> 24), uint8_t(next() >> 24),
                              uint8_t(next() >> 24));
        s.UpdateColorTable();
    };
    paint(title, 320, 240);
    paint(small, 40, 30);
    // With the key set, the small sheet leaves some board pixels inside its area as they were, so
    // its draws write parts of rows.
    small.Transparent = 1;
    TNimbraBoard board(320, 240), other(320, 240);
    FillBack(other);

    // Draws the whole picture and checks every pixel of the board.
    auto draw = [&](const std::string& what) {
        const int64_t kept = KeptPictureDraws();
        // The board is not filled with the marker here, unlike in the other tests: that would
        // write each row and leave nothing to skip.
        board.Draw(0, 0, title, title.GetBoundsRect());
        const TNimbraSheet& now = title;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                if (std::as_const(board).ScanLine(y)[x] != now.ColorTable[now.ScanLine(y)[x]]) {
                    ADD_FAILURE() << what << ": at " << x << "," << y;
                    return false;
                }
        return KeptPictureDraws() == kept + 1;
    };
    for (int i = 0; i < 70 && !draw("first draws"); ++i) {
    }
    ASSERT_TRUE(draw("kept"));

    // The first draw confirmed the picture is on the board at this place. Repeating it finds each
    // row up to date, so the counter has to stay put.
    const uint64_t writes = board.Writes();
    ASSERT_TRUE(draw("nothing written since"));
    EXPECT_EQ(board.Writes(), writes) << "nothing was copied";

    board.ScanLine(100)[5] = 0;
    // Both counters are read after the write, so a rise in row 100 comes from the draw that
    // repairs it and not from the line above.
    const uint64_t row50 = board.RowWrites(50), row100 = board.RowWrites(100);
    ASSERT_TRUE(draw("one row written"));
    EXPECT_EQ(board.RowWrites(50), row50) << "an untouched row is left alone";
    EXPECT_GT(board.RowWrites(100), row100) << "the written row is copied again";

    struct TWrite {
        const char* What;
        std::function<void()> Make;
    };
    // Each entry alters the board by another route and the next draw has to repair it. A route
    // that did not report its rows would leave its pixels standing, and the comparison with the
    // whole picture would find them.
    const TWrite writesOfEveryKind[] = {
        {"through GetBits", [&] { board.GetBits()[320 * 239 + 319] ^= 0x0F0F; }},
        {"through ScanLine", [&] { board.ScanLine(0)[0] ^= 0x0F0F; }},
        {"a rectangle filled", [&] { board.FillRect(Rect(100, 50, 140, 70), TColor{0x123456}); }},
        {"cleared", [&] { board.Clear(); }},
        {"sized as it is", [&] { board.SetSize(320, 240); }},
        {"another board copied on", [&] { board.DrawBoard(10, 200, other, Rect(0, 0, 50, 30)); }},
        {"a part of itself copied on",
         [&] { board.DrawBoard(0, 100, board, Rect(0, 0, 320, 20)); }},
        {"another board stretched on",
         [&] { board.StretchBoard(Rect(0, 0, 100, 240), other, Rect(0, 0, 10, 10)); }},
        {"a small sheet drawn", [&] { board.Draw(150, 120, small, small.GetBoundsRect()); }},
        {"a small sheet stretched",
         [&] { board.StretchDraw(Rect(5, 5, 105, 65), small, small.GetBoundsRect()); }},
        {"a small sheet zoomed",
         [&] { board.DrawZoom(60, 180, small, small.GetBoundsRect(), 20, 15, 1.5); }},
        {"a small sheet rotated",
         [&] { board.DrawRotate(200, 60, small, small.GetBoundsRect(), 20, 15, 40, 1.0); }},
        {"a small sheet waved",
         [&] { board.DrawWave(250, 200, small, small.GetBoundsRect(), 20, 15, 4, 16, 0, 1.0); }},
        {"the picture drawn elsewhere", [&] { board.Draw(-7, 11, title, title.GetBoundsRect()); }},
    };
    for (const TWrite& w : writesOfEveryKind) {
        w.Make();
        // True means two things at once: the picture is whole again, and it still came from the
        // kept colours although other sheets and boards were drawn in between.
        EXPECT_TRUE(draw(w.What)) << w.What << ": drawn from the kept colours";
    }
}

// ---- runs hidden under a draw to come ------------------------------------------

// With a run of each row hidden, every draw of a sheet leaves the hidden
// pixels as they were and draws every other pixel as it does with nothing
// hidden: random sheets, keys, opacities and runs (some past the board's
// edges, some empty), each draw placed across every edge of the board.
TEST(NimbraBoard, HiddenRunsAreLeftAndEverythingElseDrawsAsBefore) {
    // A fixed seed makes a failing round repeatable; the message names round, draw and place.
    std::mt19937 random(40);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    constexpr int W = 37, H = 29;
    int checked = 0, drawn = 0;
    for (int round = 0; round < 40; ++round) {
        TNimbraSheet sheet;
        // The sheet is 5 to 44 wide and 5 to 34 high, so it can be smaller or larger than the 37 x
        // 29 board.
        const int sw = 5 + below(40), sh = 5 + below(30);
        sheet.SetSize(sw, sh);
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x)
                sheet.ScanLine(y)[x] = below(5) == 0 ? 0 : static_cast<uint8_t>(random());
        for (int i = 0; i < 256; ++i)
            sheet.SetPaletteEntry(i, static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                                  static_cast<uint8_t>(random()));
        sheet.UpdateColorTable();
        // Over four rounds the key alternates while the opacity is 255 for two and a random value
        // from 0 to 254 for the other two, so each combination of key and blending returns every
        // fourth round.
        sheet.Transparent = round % 2;
        sheet.Opacity = round % 4 < 2 ? 255 : below(255);
        // One run for each board row, which HideRuns needs in order to take effect.
        std::vector<TColumnRun> runs(H);
        for (TColumnRun& run : runs) {
            // Left lies between -6 and 42 and the width between -3 and 39. Runs can thus start
            // before the board, end after it, or have their right end at or before the left and
            // hide nothing.
            run.Left = below(W + 12) - 6;
            run.Right = run.Left + below(W + 6) - 3;
        }
        // Corners left, right, above, below and inside the board.
        const int xs[] = {-sw + 2, -3, W / 2 - sw / 2, W - sw + 3, W - 2};
        const int ys[] = {-sh + 2, -3, H / 2 - sh / 2, H - sh + 3, H - 2};
        const TRect whole = sheet.GetBoundsRect();
        const TRect part = Rect(1, 2, sw - 1, sh - 1);
        // The functions hold the round's sheet and rectangles by reference, so they must not be
        // used beyond the round. For the zoomed, turned and waved draws x and y place the turning
        // point, not the corner.
        const std::vector<std::function<void(TNimbraBoard&, int, int)>> draws = {
            [&](TNimbraBoard& b, int x, int y) { b.Draw(x, y, sheet, part); },
            [&](TNimbraBoard& b, int x, int y) {
                b.StretchDraw(Rect(x, y, x + 2 * sw - 3, y + sh / 2 + 1), sheet, whole);
            },
            [&](TNimbraBoard& b, int x, int y) {
                b.DrawZoom(x, y, sheet, whole, sw / 2, sh / 2, 1.7);
            },
            [&](TNimbraBoard& b, int x, int y) {
                b.DrawRotate(x, y, sheet, whole, sw / 2, sh / 2, 37 + x, 1.0);
            },
            [&](TNimbraBoard& b, int x, int y) { b.DrawRotate(x, y, sheet, part, 3, 4, 201, 0.6); },
            // A step of 2^32 + 1 pixel: coordinates wrap, each sample is tested,
            // and the sheet shows as at zoom 1.
            [&](TNimbraBoard& b, int x, int y) {
                // In 16.16 form the step is 65536 * 65537 = 2^32 + 65536, which wraps to 65536,
                // one pixel. The origin of 1000000000 cancels the source's left edge, so (x, y)
                // shows sheet pixel (0, 0).
                b.DrawRotate(x, y, sheet, Rect(-1000000000, -1000000000, 1000000000, 1000000000),
                             1000000000, 1000000000, 0, 1.0 / 65537);
            },
            [&](TNimbraBoard& b, int x, int y) {
                b.DrawWave(x, y, sheet, whole, sw / 2, sh / 2, 4, 32, y, 1.0);
            },
            [&](TNimbraBoard& b, int x, int y) {
                b.DrawWave(x, y, sheet, whole, sw / 2, sh / 2, 3, 16, x, 1.4);
            },
        };
        for (size_t d = 0; d < draws.size(); ++d)
            for (int x : xs)
                for (int y : ys) {
                    TNimbraBoard hidden(W, H), plain(W, H);
                    // Both boards get the same random background, so any difference between them
                    // comes from the hiding.
                    for (int i = 0; i < W * H; ++i)
                        hidden.GetBits()[i] = plain.GetBits()[i] = static_cast<uint16_t>(random());
                    const std::vector<uint16_t> before = Pixels(hidden);
                    hidden.HideRuns(runs);
                    draws[d](hidden, x, y);
                    // The hiding ends after the draw, before the board is compared.
                    hidden.ShowAll();
                    draws[d](plain, x, y);
                    // Counts draws that changed something. Placed at the edges, some miss the
                    // board, and a comparison of two untouched boards would prove little.
                    drawn += Pixels(plain) != before;
                    for (int row = 0; row < H; ++row)
                        for (int col = 0; col < W; ++col) {
                            const size_t i = static_cast<size_t>(row * W + col);
                            // The left end belongs to the run and the right end does not. With the
                            // right end at or before the left, no column qualifies.
                            const bool left = col >= runs[row].Left && col < runs[row].Right;
                            ASSERT_EQ(hidden.GetBits()[i], left ? before[i] : plain.GetBits()[i])
                                << "round " << round << " draw " << d << " at " << x << "," << y
                                << " pixel " << col << "," << row;
                        }
                    ++checked;
                }
    }
    // Forty rounds of 8 draws at 5 x 5 places, 8000 in all. A draw added to the list needs the 8
    // changed as well.
    EXPECT_EQ(checked, 40 * 8 * 25);
    EXPECT_GT(drawn, checked / 2);
}

TEST(NimbraBoard, HiddenRunsOfAnotherSizeThanTheBoardHideNothing) {
    TNimbraSheet sheet;
    MakeSheet(sheet, 8, 8);
    TNimbraBoard a(16, 16), b(16, 16);
    // Fifteen runs for 16 rows, each wide enough to hide a whole row. If they were applied as far
    // as they go, the first 15 rows would stay black; the list is ignored as a whole instead.
    a.HideRuns(std::vector<TColumnRun>(15, TColumnRun{0, 16}));
    a.Draw(2, 3, sheet, sheet.GetBoundsRect());
    b.Draw(2, 3, sheet, sheet.GetBoundsRect());
    EXPECT_EQ(Pixels(a), Pixels(b));
}
