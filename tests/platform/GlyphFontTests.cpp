/*
 * Checks the conversion from Shift-JIS to JIS codes and the 12-dot glyph masks that TGlyphFont
 * hands out. The conversion tests need no fonts. The fixture tests ask the font from
 * GetGlyphFont() for masks by face and code, where a code up to 0xFF is a single byte and a larger
 * one is a lead byte above a trail byte. The loading tests at the end build fonts of their own
 * from altered file lists; like the fixture tests, they depend on installed font files.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/GlyphFont.h"
#include "platform/ShiftJis.h"

using namespace kivo;

namespace {

// A mask from 12 rows of '#' (set) and '.' (clear).
TGlyphMask MaskOf(const std::vector<std::string>& rows) {
    TGlyphMask m;
    // Column x becomes bit x, so the leftmost dot is the lowest bit: ".#.#.." sets bits 1 and 3,
    // which is 0x000A. Columns past the end of a short row stay clear.
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#') m.Rows[y] |= static_cast<uint16_t>(1u << x);
    return m;
}

// Draws all 12 columns even for a six-dot glyph, so a stray dot in columns 6 to 11 shows as a
// difference. Comparing these strings also makes a failed test print the glyph itself.
std::string Picture(const TGlyphMask& m) {
    std::string s;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) s += m.Pixel(x, y) ? '#' : '.';
        s += '\n';
    }
    return s;
}

} // namespace

// Jis holds the row byte above the cell byte, both counted from 0x21; 0 stands for a pair without
// a JIS code. Take 0x82 0xA0: a lead byte covers two rows, here 3 and 4, and a trail byte from
// 0x9F up means the second, so the row byte is 0x24. 0xA0 is one past 0x9F, which makes the cell
// byte 0x22.
struct JisCase {
    uint8_t Lead, Trail;
    uint16_t Jis;
};

class ShiftJisToJisTest : public ::testing::TestWithParam<JisCase> {};

TEST_P(ShiftJisToJisTest, GivesRowAndCell) {
    const JisCase& c = GetParam();
    EXPECT_EQ(ShiftJisToJis(c.Lead, c.Trail), c.Jis) << std::hex << int(c.Lead) << " " << int(c.Trail);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ShiftJisToJisTest,
                         ::testing::Values(JisCase{0x81, 0x40, 0x2121}, // ideographic space
                                           JisCase{0x81, 0x7E, 0x215F}, // last cell before 0x7F
                                           JisCase{0x81, 0x80, 0x2160}, // first cell after it
                                           JisCase{0x81, 0x9E, 0x217E}, // cell 94 of row 1
                                           JisCase{0x81, 0x9F, 0x2221}, // row 2 starts
                                           JisCase{0x82, 0xA0, 0x2422}, // hiragana a
                                           JisCase{0x87, 0x40, 0x2D21}, // NEC row 13
                                           JisCase{0x88, 0x9F, 0x3021}, // first kanji
                                           JisCase{0x9F, 0xFC, 0x5E7E}, // last pair before 0xE0
                                           JisCase{0xE0, 0x40, 0x5F21},
                                           JisCase{0xEA, 0xA4, 0x7426},
                                           JisCase{0xEF, 0xFC, 0x7E7E}, // row 94 cell 94
                                           JisCase{0xF0, 0x40, 0},      // user-defined area
                                           JisCase{0xFA, 0x40, 0},      // IBM extension
                                           JisCase{0x81, 0x7F, 0},      // no trail byte
                                           JisCase{0x81, 0x3F, 0},
                                           JisCase{0x81, 0xFD, 0},
                                           JisCase{0x41, 0x41, 0}));    // no lead byte

// Adds up the yes answers over all byte values. Lead bytes are 0x81 to 0x9F (31) and 0xE0 to 0xFC
// (29), trail bytes 0x40 to 0x7E (63) and 0x80 to 0xFC (125), half-width kana 0xA1 to 0xDF (63).
TEST(ShiftJisBytes, Classes) {
    int leads = 0, trails = 0, kana = 0;
    for (int b = 0; b < 256; ++b) {
        leads += IsShiftJisLeadByte(static_cast<uint8_t>(b));
        trails += IsShiftJisTrailByte(static_cast<uint8_t>(b));
        kana += IsHalfWidthKana(static_cast<uint8_t>(b));
    }
    EXPECT_EQ(leads, 31 + 29);
    EXPECT_EQ(trails, 63 + 125);
    EXPECT_EQ(kana, 63);
}

class GlyphFontTest : public ::testing::Test {
protected:
    TGlyphFont& Font = GetGlyphFont();
};

// Pictures taken from the font files.
TEST_F(GlyphFontTest, AsciiKanaAndKanjiMatchTheFonts) {
    struct Case {
        TFontFace Face;
        uint16_t Code;
        std::vector<std::string> Rows;
    };
    const std::vector<Case> cases = {
        {TFontFace::Gothic, 'A',
         {"......", "..#...", "..#...", ".#.#..", ".#.#..", ".#.#..", "#####.", "#...#.", "#...#.",
          "#...#.", "......", "......"}},
        {TFontFace::Gothic, 0xB1, // half-width katakana a
         {"......", "......", "#####.", "....#.", "..#.#.", "..##..", "..##..", "..#...", ".#....",
          ".#....", "#.....", "......"}},
        {TFontFace::Gothic, 0x889F, // the first kanji, Gothic
         {"............", ".##########.", "....#..#....", "....#..#....", "..########..",
          "..#.#..#.#..", "..#.#..#.#..", "..#.#..#.#..", "..########..", "....#..#....",
          "....#..#....", ".##########."}},
        {TFontFace::Mincho, 0x82A0, // hiragana a, Mincho
         {"...#........", "....#.##....", ".#####......", "...#..#.....", "...#####....",
          "...#..#.#...", "..##.#...#..", ".#.#.#...#..", ".#..#....#..", ".#.#....#...",
          "..#...##....", "............"}},
    };
    for (const Case& c : cases) {
        TGlyphMask want = MaskOf(c.Rows);
        EXPECT_EQ(Picture(Font.Glyph(c.Face, c.Code)), Picture(want)) << std::hex << c.Code;
    }
}

TEST_F(GlyphFontTest, SingleBytesAreSixPixelsWideAndTheSameInBothFaces) {
    for (int b = 0; b < 256; ++b) {
        const TGlyphMask& g = Font.Glyph(TFontFace::Gothic, static_cast<uint16_t>(b));
        const TGlyphMask& m = Font.Glyph(TFontFace::Mincho, static_cast<uint16_t>(b));
        // The same address, not merely the same dots: the faces share one mask for a single byte.
        // Both references are used after the second call, so that call must leave the first mask
        // in place.
        EXPECT_EQ(&g, &m);
        // Columns 0 to 5 are bits 0 to 5, so anything left after the shift is a dot outside the
        // half-width cell.
        for (uint16_t row : g.Rows) EXPECT_EQ(row >> 6, 0) << b;
        bool printable = (b >= 0x21 && b <= 0x7E) || IsHalfWidthKana(static_cast<uint8_t>(b));
        EXPECT_EQ(!g.Empty(), printable) << b;
    }
}

// At 12 dots the two faces share most kanji and differ in the kana.
TEST_F(GlyphFontTest, FacesDifferForKana) {
    EXPECT_NE(Font.Glyph(TFontFace::Gothic, 0x82A0), Font.Glyph(TFontFace::Mincho, 0x82A0));
    EXPECT_NE(Font.Glyph(TFontFace::Gothic, 0x8341), Font.Glyph(TFontFace::Mincho, 0x8341));
}

// Rows the JIS X 0208 fonts lack come from the Unicode fonts.
TEST_F(GlyphFontTest, ExtensionRowsAreDrawn) {
    // ShiftJisToJis gives 0 for 0xFA40, as the table above shows, so a lookup by JIS code alone
    // would leave such characters empty.
    for (uint16_t code : {0x8740 /* circled 1 */, 0x8754 /* roman numeral I */,
                          0xED40 /* NEC-selected IBM kanji */, 0xFA40 /* small roman i */,
                          0xFA5C /* IBM kanji */, 0xFC4B /* last pair of the code page */}) {
        for (TFontFace face : {TFontFace::Gothic, TFontFace::Mincho})
            EXPECT_FALSE(Font.Glyph(face, code).Empty()) << std::hex << code;
    }
}

TEST_F(GlyphFontTest, NothingToDrawGivesEmptyMasks) {
    for (uint16_t code : {0x20, 0x01, 0x7F, 0x80, 0xA0, 0xFD, 0xFF, // single bytes
                          0x8140,                                 // ideographic space
                          0xF040, 0xF9FC,                         // user-defined area
                          0x8120, 0x817F, 0x81FD,                 // bad trail bytes
                          0x4141, 0xFCFC})                        // no lead byte; unassigned
        EXPECT_TRUE(Font.Glyph(TFontFace::Gothic, code).Empty()) << std::hex << code;
}

TEST_F(GlyphFontTest, MasksAreMadeOncePerFaceAndCode) {
    const TGlyphMask& first = Font.Glyph(TFontFace::Mincho, 0x9F40);
    // Taken once the first mask exists, so the test does not depend on what the font held before.
    // The last check needs 0x9F40 in Gothic to be new to the font; another test drawing it through
    // the same font would upset the count.
    size_t count = Font.CachedCount();
    EXPECT_EQ(&Font.Glyph(TFontFace::Mincho, 0x9F40), &first);
    EXPECT_EQ(Font.CachedCount(), count);
    Font.Glyph(TFontFace::Gothic, 0x9F40);
    EXPECT_EQ(Font.CachedCount(), count + 1);
}

TEST(GlyphFontFiles, FaceNames) {
    EXPECT_EQ(FontFaceByName("MS Gothic"), TFontFace::Gothic);
    EXPECT_EQ(FontFaceByName("MS Mincho"), TFontFace::Mincho);
    EXPECT_EQ(FontFaceByName("Anything"), TFontFace::Gothic);
}

TEST(GlyphFontFiles, AMissingFontNamesItsPackage) {
    struct Case {
        std::string TGlyphFontFiles::*File;
        const char* Package;
    };
    const Case cases[] = {{&TGlyphFontFiles::Ascii, "xfonts-shinonome"},
                          {&TGlyphFontFiles::Kana, "xfonts-shinonome"},
                          {&TGlyphFontFiles::Gothic, "xfonts-shinonome"},
                          {&TGlyphFontFiles::Mincho, "xfonts-shinonome"},
                          {&TGlyphFontFiles::UnicodeGothic, "fonts-ipafont-gothic"},
                          {&TGlyphFontFiles::UnicodeMincho, "fonts-ipafont-mincho"}};
    for (const Case& c : cases) {
        // Starts from the full set and spoils one path. The other fonts must be installed, or the
        // error could name one of them instead.
        TGlyphFontFiles files = TGlyphFontFiles::Debian();
        files.*c.File = "/nonexistent/font.pcf.gz";
        try {
            TGlyphFont font(files);
            // ADD_FAILURE lets the loop go on to the next file, where FAIL would return from the
            // test.
            ADD_FAILURE() << "no error for " << c.Package;
        } catch (const EFontError& e) {
            std::string msg = e.Message;
            EXPECT_NE(msg.find("/nonexistent/font.pcf.gz"), std::string::npos) << msg;
            EXPECT_NE(msg.find(c.Package), std::string::npos) << msg;
        }
    }
}

TEST(GlyphFontFiles, AFileThatIsNoFontIsAnError) {
    TGlyphFontFiles files = TGlyphFontFiles::Debian();
    files.Kana = "/etc/hostname";
    // The variable needs its name: TGlyphFont(files) as a statement would declare a new variable
    // called files.
    EXPECT_THROW(TGlyphFont font(files), EFontError);
}
