#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "media/GR_System.h"
#include "media/RuntimeData.h"
#include "platform/Bitmap.h"
#include "support/BoardCheck.h"
#include "support/ScratchGameFolder.h"

using namespace kivo;
using kivo::test::BoardMatches;

namespace {

// Index of the skin's pixel (x, y) in the synthetic skin: never 0, and
// different for neighbours, so any misplaced read shows.
uint8_t SkinIndex(int32_t x, int32_t y) { return static_cast<uint8_t>(1 + (x * 7 + y * 13) % 250); }

constexpr uint8_t ShadowIndex = 251;

// A skin with every pixel set by SkinIndex, the shadow pixel given, and a
// palette of distinct colours.
void FillSkin(TNimbraSheet& sheet, uint8_t shadow = ShadowIndex) {
    for (int32_t y = 0; y < sheet.Height(); ++y)
        for (int32_t x = 0; x < sheet.Width(); ++x) sheet.ScanLine(y)[x] = SkinIndex(x, y);
    sheet.ScanLine(32)[16] = shadow;
    for (int i = 0; i < 256; ++i)
        sheet.SetPaletteEntry(i, static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                              static_cast<uint8_t>((i * 37) & 0xFF));
    sheet.UpdateColorTable();
}

// The target's pixels as rows of indices.
std::vector<std::vector<uint8_t>> PixelsOf(const TNimbraSheet& sheet) {
    std::vector<std::vector<uint8_t>> rows;
    for (int32_t y = 0; y < sheet.Height(); ++y)
        rows.emplace_back(sheet.ScanLine(y), sheet.ScanLine(y) + sheet.Width());
    return rows;
}

// A palette sheet shown on a board through a grey ramp, for CRCs and PNGs.
void ShowSheet(const TNimbraSheet& sheet, TNimbraBoard& board) {
    board.SetSize(sheet.Width(), sheet.Height());
    for (int32_t y = 0; y < sheet.Height(); ++y)
        for (int32_t x = 0; x < sheet.Width(); ++x) {
            uint8_t v = sheet.ScanLine(y)[x];
            board.ScanLine(y)[x] = static_cast<uint16_t>(((v >> 3) << 11) | ((v >> 2) << 5) | (v >> 3));
        }
}

// Where a string's lit pixels lie: a canvas of the characters' masks, each
// lit pixel holding its column in its character plus one (the texture is
// laid on every character alike).
struct TCanvas {
    int32_t Width, Height;
    std::vector<uint8_t> Lit;
    TCanvas(int32_t w, int32_t h) : Width(w), Height(h), Lit(static_cast<size_t>(w * h), 0) {}
    void Put(int32_t x0, const TGlyphMask& mask) {
        for (int32_t i = 0; i < 12; ++i)
            for (int32_t j = 0; j < 12; ++j)
                if (mask.Pixel(j, i) && x0 + j >= 0 && x0 + j < Width) Lit[static_cast<size_t>(i * Width + x0 + j)] = static_cast<uint8_t>(j + 1);
    }
    // The column in its character of a lit pixel, or -1.
    int32_t At(int32_t x, int32_t i) const {
        if (x < 0 || x >= Width || i < 0 || i >= 12) return -1;
        return Lit[static_cast<size_t>(i * Width + x)] - 1;
    }
};

// The text as it must look: a lit pixel (x, i) of the canvas puts the
// colour's texture at (x, y + i + 2), and its shadow at (x + 1, y + i + 3)
// wherever no lit pixel lands.
std::vector<std::vector<uint8_t>> ExpectedText(const TNimbraSheet& skin, const TCanvas& canvas,
                                               int32_t targetW, int32_t targetH, int32_t x0,
                                               int32_t y0, int32_t color, uint8_t shadow,
                                               uint8_t background) {
    const int32_t c = ((color % 20) + 20) % 20;
    const int32_t tx = 16 * (c % 10) + 2, ty = 48 + 16 * (c / 10) + 4;
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(targetH),
                                           std::vector<uint8_t>(static_cast<size_t>(targetW), background));
    for (int32_t y = 0; y < targetH; ++y)
        for (int32_t x = 0; x < targetW; ++x) {
            const int32_t cx = x - x0, i = y - y0 - 2;
            if (const int32_t j = canvas.At(cx, i); j >= 0)
                rows[y][x] = skin.ScanLine(ty + i)[tx + j];
            else if (shadow && canvas.At(cx - 1, i - 1) >= 0)
                rows[y][x] = shadow;
        }
    return rows;
}

class SystemGraphicTest : public ::testing::Test {
protected:
    void SetUp() override { FillSkin(G.System); }

    TNimbraSheet& Target(int32_t w, int32_t h, uint8_t fill = 0) {
        T.SetSize(w, h);
        T.FillRect(T.GetBoundsRect(), fill);
        return T;
    }
    const TGlyphMask& Mask(uint16_t code, TFontFace face = TFontFace::Gothic) {
        return GetGlyphFont().Glyph(face, code);
    }
    // The mask of an extra glyph, read from the glyph sheet.
    TGlyphMask GlyphMask(char letter) {
        int index = letter >= 'a' ? 26 + letter - 'a' : letter - 'A';
        TGlyphMask m;
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 12; ++j)
                if (G.Glyphs.ScanLine((index / 13) * 12 + i)[(index % 13) * 12 + j] != 0)
                    m.Rows[i] |= static_cast<uint16_t>(1u << j);
        return m;
    }
    void ExpectPixels(const std::vector<std::vector<uint8_t>>& want, const std::string& name) {
        if (PixelsOf(T) == want) return;
        TNimbraBoard board;
        ShowSheet(T, board);
        const std::string path = kivo::test::TestOutputDir() + "/" + name + ".png";
        kivo::test::WriteBoardPng(board, path);
        ADD_FAILURE() << name << ": pixels differ; the target is in " << path;
    }

    TQyrSystemGraphic G;
    TNimbraSheet T;
};

} // namespace

// Every colour, and colours outside 0..19 taken modulo 20, with and without
// the shadow.
// Faces four a row, 48 pixels each; an index far beyond the sheet (a game
// file's) gives a corner far outside it, without overflow.
TEST(FaceCell, OriginOfAnyIndex) {
    struct TCase {
        int32_t Index, X, Y;
    } cases[] = {
        {0, 0, 0},      {3, 144, 0},         {4, 0, 48},
        {15, 144, 144}, {295913118, 96, INT32_MAX}, {INT32_MIN, 0, INT32_MIN},
        {-5, -48, -48},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(FaceCellOrigin(c.Index).X, c.X) << c.Index;
        EXPECT_EQ(FaceCellOrigin(c.Index).Y, c.Y) << c.Index;
    }
}

TEST_F(SystemGraphicTest, TextColoursAndShadow) {
    for (uint8_t shadow : {ShadowIndex, uint8_t{0}}) {
        FillSkin(G.System, shadow);
        for (int32_t color : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 25, 39, -1}) {
            Target(40, 20);
            G.DrawText(T, 3, 1, "A\x88\x9F", color);
            TCanvas canvas(40, 12);
            canvas.Put(0, Mask('A'));
            canvas.Put(6, Mask(0x889F));
            ExpectPixels(ExpectedText(G.System, canvas, 40, 20, 3, 1, color, shadow, 0),
                         "text_colour_" + std::to_string(color) + "_shadow_" + std::to_string(shadow));
        }
    }
}

TEST_F(SystemGraphicTest, ColoursTwentyAndTwentyFiveDrawLikeZeroAndFive) {
    for (auto [a, b] : {std::pair{20, 0}, std::pair{25, 5}}) {
        Target(30, 16);
        G.DrawText(T, 0, 0, "W", a);
        auto first = PixelsOf(T);
        Target(30, 16);
        G.DrawText(T, 0, 0, "W", b);
        EXPECT_EQ(first, PixelsOf(T)) << a;
    }
}

// ASCII, half-width katakana, a kanji, an extra glyph, "$$" and a closing
// "$", each at its 6-pixel place, against the masks of the fonts and the
// glyph sheet.
TEST_F(SystemGraphicTest, MixedStringAgainstTheFontMasks) {
    const std::string text = "Ab\xB1\x88\x9F$A$$$z\x82\xA0$1$";
    Target(140, 16, 9);
    G.DrawText(T, 0, 0, text, 0);
    TCanvas canvas(140, 12);
    int32_t x = 0;
    canvas.Put(x, Mask('A')), x += 6;
    canvas.Put(x, Mask('b')), x += 6;
    canvas.Put(x, Mask(0xB1)), x += 6;
    canvas.Put(x, Mask(0x889F)), x += 12;
    canvas.Put(x, GlyphMask('A')), x += 12;
    canvas.Put(x, Mask('$')), x += 6; // "$$"
    canvas.Put(x, GlyphMask('z')), x += 12;
    canvas.Put(x, Mask(0x82A0)), x += 12;
    canvas.Put(x, Mask('$')), x += 6; // "$1": a dollar sign and a one
    canvas.Put(x, Mask('1')), x += 6;
    canvas.Put(x, Mask('$')), x += 6; // a "$" at the end
    ASSERT_EQ(x, 90);
    ExpectPixels(ExpectedText(G.System, canvas, 140, 16, 0, 0, 0, ShadowIndex, 9), "text_mixed");
    TNimbraBoard board;
    ShowSheet(T, board);
    EXPECT_TRUE(BoardMatches(board, 0x22449998, "text_mixed_board"));
}

TEST_F(SystemGraphicTest, GlyphsComeFromTheirCells) {
    // "$A" is cell 0 of row 0, "$n" cell 0 of row 3, "$Z" the last of row 1.
    EXPECT_EQ(GlyphMask('A').Rows[1], 0b001110001110); // the heart's top row
    for (char letter : {'A', 'M', 'N', 'Z', 'a', 'm', 'n', 'z'}) {
        Target(30, 16);
        G.DrawText(T, 0, 0, std::string("$") + letter, 3);
        TCanvas canvas(30, 12);
        canvas.Put(0, GlyphMask(letter));
        EXPECT_FALSE(GlyphMask(letter).Empty()) << letter;
        ExpectPixels(ExpectedText(G.System, canvas, 30, 16, 0, 0, 3, ShadowIndex, 0),
                     std::string("text_glyph_") + letter);
    }
}

// How far the pen goes for each kind of byte.
TEST_F(SystemGraphicTest, PenAdvance) {
    struct Case {
        std::string Text;
        int32_t XOfW; // where the final "W" is drawn
    };
    const std::vector<Case> cases = {
        {"W", 0},
        {"aW", 6},
        {"\x01W", 3},              // byte 1: a 3-pixel space
        {"a\x01\x01W", 12},
        {"\x88\x9FW", 12},         // a kanji: 12 pixels
        {"$AW", 12},               // a glyph: 12 pixels
        {"$$W", 6},                // "$$": one dollar sign, 6 pixels
        {"\x88 W", 12},            // a lead byte without a trail byte: one blank
        {"\x80W", 6},              // stray trail bytes are blanks
        {"\xA0W", 6},
        {"\xFDW", 6},
        {std::string("\0W", 2), 6},
        {"\xB1W", 6},              // half-width katakana: 6 pixels
    };
    for (const Case& c : cases) {
        Target(80, 16);
        G.DrawText(T, 0, 0, c.Text, 0);
        auto drawn = PixelsOf(T);
        Target(80, 16);
        G.DrawText(T, 0, 0, std::string(c.Text.begin(), c.Text.end() - 1), 0);
        auto before = PixelsOf(T);
        // The W alone, at its place.
        TCanvas canvas(80, 12);
        canvas.Put(c.XOfW, Mask('W'));
        auto w = ExpectedText(G.System, canvas, 80, 16, 0, 0, 0, ShadowIndex, 0);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 80; ++x)
                if (w[y][x] != 0) before[y][x] = w[y][x];
        EXPECT_EQ(drawn, before) << "case " << c.Text;
    }
}

TEST_F(SystemGraphicTest, LeadByteAtTheEndIsABlank) {
    Target(40, 16);
    G.DrawText(T, 0, 0, "\x88", 0);
    EXPECT_EQ(PixelsOf(T), PixelsOf(Target(40, 16)));
}

// A character is drawn only when x + 6 n + 6 < width; the closing
// punctuation marks may end exactly on it.
TEST_F(SystemGraphicTest, RightMargin) {
    struct Case {
        std::string Char;
        int32_t X;
        bool Drawn;
    };
    const std::vector<Case> cases = {
        {"W", 47, true},   {"W", 48, false}, {"W", 60, false},
        {"\x88\x9F", 41, true}, {"\x88\x9F", 42, false},
        {"$A", 41, true},  {"$A", 42, false},
        {"\x81\x41", 42, true}, {"\x81\x42", 42, true}, {"\x81\x43", 42, true}, {"\x81\x44", 42, true},
        {"\x81\x45", 42, false}, {"\x81\x42", 43, false},
    };
    for (const Case& c : cases) {
        Target(60, 16);
        G.DrawText(T, c.X, 0, c.Char, 0);
        bool any = false;
        for (auto& row : PixelsOf(T))
            for (uint8_t v : row) any = any || v != 0;
        EXPECT_EQ(any, c.Drawn) << "x " << c.X;
    }
    // A skipped character still moves the pen: nothing of a later one shows
    // either, and the left part stays.
    Target(60, 16);
    G.DrawText(T, 36, 0, "WWWW", 0);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 48; x < 60; ++x) EXPECT_EQ(T.ScanLine(y)[x], 0) << x << "," << y;
}

TEST_F(SystemGraphicTest, TextIsClippedToTheTarget) {
    for (auto [x, y] : {std::pair{-7, -5}, std::pair{-3, 10}, std::pair{5, -13}, std::pair{0, 15}}) {
        Target(24, 14);
        G.DrawText(T, x, y, "\x88\x9FW", 4);
        TCanvas canvas(40, 12);
        canvas.Put(0, Mask(0x889F));
        canvas.Put(12, Mask('W'));
        // The expectation over a larger area, cut to the target.
        auto big = ExpectedText(G.System, canvas, 64, 40, x + 20, y + 20, 4, ShadowIndex, 0);
        std::vector<std::vector<uint8_t>> want(14, std::vector<uint8_t>(24));
        for (int32_t r = 0; r < 14; ++r)
            for (int32_t q = 0; q < 24; ++q) want[r][q] = big[r + 20][q + 20];
        ExpectPixels(want, "text_clipped");
    }
}

TEST_F(SystemGraphicTest, FontSwitching) {
    EXPECT_EQ(G.FontName, "MS Gothic");
    Target(30, 16);
    G.DrawText(T, 0, 0, "\x82\xA0", 0);
    auto gothic = PixelsOf(T);
    G.SetFont(2);
    EXPECT_EQ(G.FontIndex, 2);
    EXPECT_EQ(G.FontName, "MS Mincho");
    Target(30, 16);
    G.DrawText(T, 0, 0, "\x82\xA0", 0);
    TCanvas canvas(30, 12);
    canvas.Put(0, Mask(0x82A0, TFontFace::Mincho));
    ExpectPixels(ExpectedText(G.System, canvas, 30, 16, 0, 0, 0, ShadowIndex, 0), "text_mincho");
    EXPECT_NE(gothic, PixelsOf(T));
    G.SetFont(0);
    EXPECT_EQ(G.FontName, "MS Gothic");
}

TEST_F(SystemGraphicTest, WindowBackgroundStretchedAndTiled) {
    struct Case {
        int32_t Mode, X, Y, W, H;
    };
    for (const Case& c : {Case{0, 4, 3, 100, 50}, Case{0, 0, 0, 20, 13}, Case{1, 4, 3, 100, 50},
                          Case{7, -10, -6, 70, 40}, Case{0, -10, -6, 70, 40}, Case{1, 50, 30, 40, 40}}) {
        G.BackgroundMode = c.Mode;
        Target(80, 48, 0);
        G.DrawWindowBackground(T, c.X, c.Y, c.W, c.H);
        std::vector<std::vector<uint8_t>> want(48, std::vector<uint8_t>(80, 0));
        for (int32_t i = 0; i < c.H; ++i)
            for (int32_t j = 0; j < c.W; ++j) {
                const int32_t x = c.X + j, y = c.Y + i;
                if (x < 0 || y < 0 || x >= 80 || y >= 48) continue;
                want[y][x] = c.Mode == 0 ? SkinIndex(j * 32 / c.W, i * 32 / c.H) : SkinIndex(j % 32, i % 32);
            }
        ExpectPixels(want, "window_background_mode_" + std::to_string(c.Mode));
    }
}

// Places and sizes anywhere in the 32-bit range: only the part inside the
// target is written, worked out here in 64 bits.
TEST_F(SystemGraphicTest, WindowBackgroundAnywhereInTheRange) {
    struct Case {
        int32_t Mode, X, Y, W, H;
    };
    const int32_t lo = INT32_MIN, hi = INT32_MAX;
    for (const Case& c : {Case{0, lo, 0, 100, 50}, Case{1, lo, lo, hi, hi}, Case{0, hi, hi, hi, hi},
                          Case{1, 70, hi, 100, hi}, Case{1, -1000000, -7, hi, 100}, Case{0, -2000000000, -2000000000, hi, hi},
                          Case{0, lo + 5, 3, hi, 20}, Case{1, 3, lo, 20, hi}}) {
        SCOPED_TRACE(std::to_string(c.X) + "," + std::to_string(c.Y));
        G.BackgroundMode = c.Mode;
        Target(80, 48, 0);
        G.DrawWindowBackground(T, c.X, c.Y, c.W, c.H);
        std::vector<std::vector<uint8_t>> want(48, std::vector<uint8_t>(80, 0));
        for (int64_t y = 0; y < 48; ++y)
            for (int64_t x = 0; x < 80; ++x) {
                const int64_t j = x - c.X, i = y - c.Y;
                if (j < 0 || i < 0 || j >= c.W || i >= c.H) continue;
                want[y][x] = c.Mode == 0 ? SkinIndex(static_cast<int32_t>(j * 32 / c.W), static_cast<int32_t>(i * 32 / c.H))
                                         : SkinIndex(static_cast<int32_t>(j % 32), static_cast<int32_t>(i % 32));
            }
        ExpectPixels(want, "window_background_far");
    }
}

// Text placed near the ends of the range is wholly outside the target and
// draws nothing; under UBSan the pen's moves must not overflow either.
TEST_F(SystemGraphicTest, TextNearTheEndsOfTheRangeDrawsNothingWithoutOverflowUnderUBSan) {
    const int32_t lo = INT32_MIN, hi = INT32_MAX;
    for (auto [x, y] : {std::pair{hi, 0}, std::pair{hi - 5, 0}, std::pair{hi - 30, 2}, std::pair{0, hi},
                        std::pair{0, hi - 2}, std::pair{5, lo}, std::pair{lo, lo}, std::pair{hi, hi}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        Target(24, 14);
        G.DrawText(T, x, y, "AB\x01\x01$a\x88\x9FW\x81\x42xyz", 4);
        ExpectPixels(std::vector<std::vector<uint8_t>>(14, std::vector<uint8_t>(24, 0)), "text_far");
    }
}

namespace {

// The target as it must look after drawing 8x8 pieces of the skin with
// colour 0 skipped: each piece (target x, y, skin x, y) in order.
struct TPieces {
    std::vector<std::vector<uint8_t>> Rows;
    TPieces(int32_t w, int32_t h) : Rows(static_cast<size_t>(h), std::vector<uint8_t>(static_cast<size_t>(w), 0)) {}
    void Put(const TNimbraSheet& skin, int32_t x, int32_t y, int32_t sx, int32_t sy) {
        for (int32_t i = 0; i < 8; ++i)
            for (int32_t j = 0; j < 8; ++j) {
                const uint8_t v = skin.ScanLine(sy + i)[sx + j];
                if (v && y + i >= 0 && y + i < static_cast<int32_t>(Rows.size()) && x + j >= 0 &&
                    x + j < static_cast<int32_t>(Rows[0].size()))
                    Rows[y + i][x + j] = v;
            }
    }
};

} // namespace

TEST_F(SystemGraphicTest, WindowFrame) {
    // Holes in the skin show that colour 0 is skipped.
    for (int32_t x = 32; x < 64; x += 3) G.System.ScanLine(5)[x] = 0;
    for (auto [w, h] : {std::pair{40, 24}, std::pair{36, 20}, std::pair{8, 8}, std::pair{16, 9}}) {
        Target(48, 32);
        G.DrawWindowFrame(T, 2, 3, w, h);
        TPieces want(48, 32);
        const int32_t nw = (w + 7) / 8 - 2, nh = (h + 7) / 8 - 2;
        for (int32_t i = 1; i <= nw; ++i) {
            want.Put(G.System, 2 + 8 * i, 3, i % 2 ? 48 : 40, 0);
            want.Put(G.System, 2 + 8 * i, 3 + h - 8, i % 2 ? 48 : 40, 24);
        }
        for (int32_t i = 1; i <= nh; ++i) {
            want.Put(G.System, 2, 3 + 8 * i, 32, i % 2 ? 16 : 8);
            want.Put(G.System, 2 + w - 8, 3 + 8 * i, 56, i % 2 ? 16 : 8);
        }
        want.Put(G.System, 2, 3, 32, 0);
        want.Put(G.System, 2 + w - 8, 3, 56, 0);
        want.Put(G.System, 2, 3 + h - 8, 32, 24);
        want.Put(G.System, 2 + w - 8, 3 + h - 8, 56, 24);
        ExpectPixels(want.Rows, "window_frame_" + std::to_string(w) + "x" + std::to_string(h));
    }
}

TEST_F(SystemGraphicTest, SmallWindowsGetABackgroundButNoFrame) {
    for (auto [w, h] : {std::pair{7, 20}, std::pair{20, 7}, std::pair{0, 0}}) {
        Target(32, 32);
        G.DrawWindow(T, 1, 1, w, h);
        int lit = 0;
        for (auto& row : PixelsOf(T))
            for (uint8_t v : row) lit += v != 0;
        EXPECT_EQ(lit, w * h);
    }
}

TEST_F(SystemGraphicTest, CursorBlinkFrames) {
    for (int32_t frame : {0, 1}) {
        const int32_t cell = 64 + 32 * frame;
        Target(48, 40);
        G.DrawCursor(T, Bounds(3, 2, 36, 28), frame);
        TPieces want(48, 40);
        const int32_t w = 36, h = 28, nw = 3, nh = 2;
        for (int32_t i = 1; i <= nh; ++i)
            for (int32_t j = 1; j <= nw; ++j) want.Put(G.System, 3 + 8 * j, 2 + 8 * i, cell + (j % 2 ? 16 : 8), i % 2 ? 16 : 8);
        for (int32_t i = 1; i <= nw; ++i) {
            want.Put(G.System, 3 + 8 * i, 2, cell + (i % 2 ? 16 : 8), 0);
            want.Put(G.System, 3 + 8 * i, 2 + h - 8, cell + (i % 2 ? 16 : 8), 24);
        }
        for (int32_t i = 1; i <= nh; ++i) {
            want.Put(G.System, 3, 2 + 8 * i, cell, i % 2 ? 16 : 8);
            want.Put(G.System, 3 + w - 8, 2 + 8 * i, cell + 24, i % 2 ? 16 : 8);
        }
        want.Put(G.System, 3, 2, cell, 0);
        want.Put(G.System, 3 + w - 8, 2, cell + 24, 0);
        want.Put(G.System, 3, 2 + h - 8, cell, 24);
        want.Put(G.System, 3 + w - 8, 2 + h - 8, cell + 24, 24);
        ExpectPixels(want.Rows, "cursor_frame_" + std::to_string(frame));
    }
    // Under 8 in either direction: nothing.
    for (const TRect& r : {Bounds(0, 0, 7, 30), Bounds(0, 0, 30, 7)}) {
        Target(40, 40);
        G.DrawCursor(T, r, 0);
        EXPECT_EQ(PixelsOf(T), PixelsOf(Target(40, 40)));
    }
}

TEST_F(SystemGraphicTest, BackgroundColourIsThePaletteEntryOfItsPixel) {
    G.System.ScanLine(32)[0] = 77;
    G.System.SetPaletteEntry(77, 0x12, 0x34, 0x56);
    EXPECT_EQ(G.BackgroundColor(), RGBColor(0x12, 0x34, 0x56));
}

namespace {

// An 8-bit bitmap file whose pixel (x, y) is (x + 3 y + seed) mod 256.
void WriteImage(const kivo::test::TScratchFolder& folder, const std::string& relative, int32_t w,
                int32_t h, int seed) {
    TBitmap bmp;
    bmp.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) bmp.ScanLine(y)[x] = static_cast<uint8_t>((x + 3 * y + seed) & 0xFF);
    bmp.SaveToFile(folder.File(relative));
}

class SystemGraphicLoadTest : public ::testing::Test {
protected:
    kivo::test::TScratchGameFolder Scratch;
    TQyrSystemGraphic G;
};

} // namespace

TEST_F(SystemGraphicLoadTest, LoadsTheSkinsIntoTheirFixedSizes) {
    WriteImage(Scratch, "System/Blue.bmp", 200, 90, 1);   // larger: cut to 160x80
    WriteImage(Scratch, "System2/Gauges.bmp", 80, 96, 2);
    WriteImage(Scratch, "Frame/Border.bmp", 320, 240, 3);
    G.LoadGraphics("Blue", "Gauges", "Border");
    EXPECT_EQ(G.System.Width(), 160);
    EXPECT_EQ(G.System.Height(), 80);
    EXPECT_EQ(G.System.ScanLine(79)[159], static_cast<uint8_t>(159 + 3 * 79 + 1));
    EXPECT_EQ(G.System2.ScanLine(95)[79], static_cast<uint8_t>(79 + 3 * 95 + 2));
    // The time gauge is System2 from its row 64 on.
    EXPECT_EQ(G.TimeGauge.Height(), 16);
    for (int32_t y = 0; y < 16; ++y) EXPECT_EQ(G.TimeGauge.ScanLine(y)[5], G.System2.ScanLine(64 + y)[5]);
    EXPECT_EQ(G.TimeGauge.Opacity, 96);
    EXPECT_EQ(G.Frame.ScanLine(10)[10], static_cast<uint8_t>(10 + 30 + 3));
    // No frame and no System2: blank sheets, no error.
    G.LoadGraphics("Blue", "", "");
    EXPECT_EQ(G.Frame.ScanLine(10)[10], 0);
    EXPECT_EQ(G.System2.ScanLine(95)[79], 0);
    EXPECT_EQ(G.TimeGauge.ScanLine(0)[0], 0);
    EXPECT_EQ(G.Frame.Width(), 320);
}

TEST_F(SystemGraphicLoadTest, AnImageFoundNowhereRaisesNamingIt) {
    WriteImage(Scratch, "System/Blue.bmp", 160, 80, 1);
    struct Case {
        std::string System, System2, Frame, Missing;
    };
    for (const Case& c : {Case{"Nothing", "", "", "Nothing"}, Case{"Blue", "Gone", "", "Gone"},
                          Case{"Blue", "", "NoFrame", "NoFrame"}}) {
        try {
            G.LoadGraphics(c.System, c.System2, c.Frame);
            ADD_FAILURE() << "no error for " << c.Missing;
        } catch (const Exception& e) {
            EXPECT_NE(e.Message.find(c.Missing), std::string::npos) << e.Message;
        }
    }
}

TEST_F(SystemGraphicLoadTest, ABrokenImageRaises) {
    Scratch.Write("System/Broken.bmp", std::string("BM not really a bitmap"));
    EXPECT_THROW(G.LoadGraphics("Broken", "", ""), Exception);
}
