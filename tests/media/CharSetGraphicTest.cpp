// The character sheet cache, and maps that load, draw and re-save through
// both graphics holders.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/DataBaseObj.h"
#include "data/QD_ChipSet.h"
#include "data/QD_Map.h"
#include "media/GR_CharSet.h"
#include "media/GR_ChipSet.h"
#include "support/GeneratedSheets.h"
#include "support/MapBuilder.h"

namespace kivo {
namespace {

using test::PatternImage;

// Fills the boards before drawing. They store 16-bit pixels, so tests read the converted value
// back instead of comparing with this one.
constexpr TColor kMarker = 0x00FF00FF;

// "S<i>", built by append (GCC 12 warns falsely about "S" + std::to_string
// at -O3).
std::string CachedName(int32_t i) {
    std::string name(1, 'S');
    name += std::to_string(i);
    return name;
}

// Each test starts with one sheet file, Hero: 288 by 256 pixels hold 4 by 2 characters, each with
// 3 patterns of 24 pixels across and 4 directions of 32 pixels down.
class CharSetGraphicTest : public test::TGameFolderTest {
protected:
    void SetUp() override {
        TGameFolderTest::SetUp();
        WriteImage("CharSet", "Hero", PatternImage(288, 256));
        board.SetSize(64, 64);
    }
    void FillBoard() { board.FillRect(Rect(0, 0, 64, 64), kMarker); }
    // Caches count sheets named S0, S1, ... without loading; inUse(i)
    // gives the flags.
    template <class F> void Cache(int32_t count, F inUse) {
        cache.Clear();
        for (int32_t i = 0; i < count; ++i) {
            // The three lists run in parallel: one index means the same sheet in each, so an entry
            // must go into all of them.
            cache.Names.push_back(CachedName(i));
            cache.Sheets.push_back(std::make_unique<TNimbraSheet>());
            cache.InUse.push_back(inUse(i) ? 1 : 0);
        }
    }

    TQyrCharSetGraphic cache;
    TNimbraBoard board;
};

TEST_F(CharSetGraphicTest, DrawsTheCellOfCharacterDirectionAndPattern) {
    cache.Acquire("Hero");
    TNimbraSheet& sheet = *cache.GetSheet(0);
    // X and Y are the cell's corner on the sheet. Character 5 sits at 72, 128; direction 1 adds 32
    // down and pattern 3, drawn like pattern 1, adds 24 across: 96, 160. Directions 9 and -1 fall
    // back to 0, and pattern 7 gives the middle column too.
    struct Case {
        int32_t Character, Direction, Pattern, X, Y;
    };
    const Case cases[] = {
        {5, 1, 3, 96, 160}, {0, 0, 0, 0, 0},   {3, 3, 2, 264, 96}, {7, 2, 1, 240, 192},
        {1, 9, 0, 72, 0},   {2, -1, 7, 168, 0},
    };
    for (const Case& c : cases) {
        FillBoard();
        const uint16_t marker = board.ScanLine(0)[0];
        cache.DrawCell(board, 30, 40, 0, c.Character, c.Direction, c.Pattern, 0);
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                // The position given to DrawCell is the bottom centre of the cell: 30 - 12 = 18
                // and 40 - 32 = 8 give its top left corner.
                const bool inside = x >= 18 && x < 42 && y >= 8 && y < 40;
                if (inside)
                    ASSERT_EQ(board.ScanLine(y)[x], sheet.ColorTable[sheet.ScanLine(c.Y + y - 8)[c.X + x - 18]])
                        << c.Character << " " << x << "," << y;
                else
                    ASSERT_EQ(board.ScanLine(y)[x], marker) << x << "," << y;
            }
    }
}

TEST_F(CharSetGraphicTest, BushDepthsDrawTheBottomRowsAtHalfOpacity) {
    cache.Acquire("Hero");
    TNimbraSheet& sheet = *cache.GetSheet(0);
    // The same cell drawn by hand: rows above the bush at o, below at o / 2.
    auto reference = [&](int32_t fullRows, int32_t opacity) {
        TNimbraBoard ref(64, 64);
        ref.FillRect(Rect(0, 0, 64, 64), kMarker);
        sheet.Opacity = opacity;
        if (fullRows > 0) ref.Draw(18, 8, sheet, Bounds(0, 64, 24, fullRows));
        sheet.Opacity = opacity / 2;
        if (fullRows < 32) ref.Draw(18, 8 + fullRows, sheet, Bounds(0, 64 + fullRows, 24, 32 - fullRows));
        return std::vector<uint16_t>(ref.GetBits(), ref.GetBits() + 64 * 64);
    };
    struct Case {
        int32_t Depth, Transparency, FullRows, Opacity;
    };
    // A cell has 32 rows; depths 1, 2 and 3 leave 21, 16 and 0 of them at full strength. Each step
    // of transparency takes 30 off 255: 2 gives 195, 7 gives 45.
    const Case cases[] = {{0, 0, 32, 255}, {1, 0, 21, 255}, {2, 0, 16, 255}, {3, 0, 0, 255},
                          {1, 2, 21, 195}, {0, 7, 32, 45}};
    for (const Case& c : cases) {
        const auto want = reference(c.FullRows, c.Opacity);
        cache.Transparency = c.Transparency;
        FillBoard();
        cache.DrawCell(board, 30, 40, 0, 0, 2, 0, c.Depth);
        EXPECT_EQ(std::vector<uint16_t>(board.GetBits(), board.GetBits() + 64 * 64), want) << c.Depth;
    }
    // The last reference drawing left 22 (45 / 2) in this shared sheet, so the 45 comes from
    // DrawCell, which has no bush rows to draw at depth 0.
    EXPECT_EQ(sheet.Opacity, 45) << "the last opacity set stays";
    // Bush 1 with no transparency: the bottom 11 rows at 127.
    cache.Transparency = 0;
    cache.DrawCell(board, 30, 40, 0, 0, 2, 0, 1);
    EXPECT_EQ(sheet.Opacity, 127);
}

TEST_F(CharSetGraphicTest, OutOfRangeArgumentsDrawNothing) {
    cache.Acquire("Hero");
    const std::tuple<int32_t, int32_t, int32_t> cases[] = {{0, 0, 4}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 8, 0}, {0, -1, 0}};
    for (const auto& [index, character, depth] : cases) {
        FillBoard();
        cache.DrawCell(board, 30, 40, index, character, 0, 0, depth);
        // Pixel 0 lies outside the cell, which would start at 18, 8, so comparing with it finds
        // anything drawn there.
        for (int32_t i = 0; i < 64 * 64; ++i) ASSERT_EQ(board.GetBits()[i], board.GetBits()[0]);
    }
    // Cells drawn off the board are clipped.
    cache.DrawCell(board, -100, 5000, 0, 7, 3, 2, 0);
}

TEST_F(CharSetGraphicTest, DrawingTakesTheCacheSettingsIntoTheSheet) {
    cache.Acquire("Hero");
    TNimbraSheet& sheet = *cache.GetSheet(0);
    sheet.ToneControl.SetFlash(10, 20, 30, 5, true);
    cache.Transparent = 1;
    cache.Gray = 1;
    cache.DrawCell(board, 30, 40, 0, 0, 0, 0, 0);
    EXPECT_EQ(sheet.Transparent, 1);
    // The tone's gray value runs the other way: cache Gray 1 sets 0 and Gray 0 sets 100. The flash
    // set above must survive the change.
    EXPECT_EQ(sheet.ToneControl.Gray, 0);
    EXPECT_EQ(sheet.ToneControl.FlashLevel, 5);
    cache.Gray = 0;
    cache.DrawCell(board, 30, 40, 0, 0, 0, 0, 0);
    EXPECT_EQ(sheet.ToneControl.Gray, 100);
}

TEST_F(CharSetGraphicTest, AcquireLoadsOnceAndFindsNamesWithoutCase) {
    cache.Acquire("Hero");
    ASSERT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.GetSheet(0)->Width(), 288);
    // With the file gone, a second load would raise EFOpenError, so the next Acquire can succeed
    // only from the cache. BeginUse clears the flag and that Acquire sets it again.
    std::filesystem::remove(Game + "CharSet/Hero.xyz");
    cache.BeginUse();
    EXPECT_EQ(cache.InUse[0], 0);
    cache.Acquire("HERO");
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.InUse[0], 1);
    EXPECT_EQ(cache.IndexOf("hero"), 0);
    EXPECT_EQ(cache.IndexOf("Heroes"), -1);
    EXPECT_EQ(cache.GetSheet(1), nullptr);
    EXPECT_EQ(cache.GetSheet(-1), nullptr);
}

TEST_F(CharSetGraphicTest, MissingSheetRaisesAndCachesNothing) {
    EXPECT_THROW(cache.Acquire("Nobody"), EFOpenError);
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(cache.IndexOf("Nobody"), -1);
}

TEST_F(CharSetGraphicTest, ShiftJisNamesCompareByteForByte) {
    Cache(2, [](int32_t) { return true; });
    cache.Names[0] = "\x83\x41";  // a Shift-JIS character whose second byte is 'A'
    cache.Names[1] = "Ab";
    // Lowering the second byte as if it were a letter would turn 0x41 into 0x61 and match two
    // different characters. Plain ASCII letters still ignore case, as the last check shows.
    EXPECT_EQ(cache.IndexOf("\x83\x61"), -1);
    EXPECT_EQ(cache.IndexOf("\x83\x41"), 0);
    EXPECT_EQ(cache.IndexOf("aB"), 1);
}

// EndUse drops unused sheets from the front while at least 20 are cached. Of 25 with 0 to 7
// unused, it removes 0 to 5 and stops at 19, so 6 and 7 stay. The last entry is kept even when it
// is unused and the count is 20.
TEST_F(CharSetGraphicTest, EndUsePurgesOnlyLargeCaches) {
    struct Case {
        const char* Name;
        int32_t Count;
        std::function<bool(int32_t)> InUse;
        std::vector<std::string> Left;
    };
    auto names = [](std::initializer_list<int32_t> ids) {
        std::vector<std::string> out;
        for (int32_t id : ids) out.push_back(CachedName(id));
        return out;
    };
    std::vector<std::string> from6to24, all19, all20;
    for (int32_t i = 0; i < 20; ++i) all20.push_back(CachedName(i));
    for (int32_t i = 6; i < 25; ++i) from6to24.push_back(CachedName(i));
    for (int32_t i = 0; i < 19; ++i) all19.push_back(CachedName(i));
    const Case cases[] = {
        {"19 cached, 10 unused", 19, [](int32_t i) { return i % 2 == 0; }, all19},
        {"25 cached, the first 8 unused", 25, [](int32_t i) { return i >= 8; }, from6to24},
        {"the last survives unused", 20, [](int32_t i) { return i < 19; }, all20},
        {"purging stops below 20", 24, [](int32_t i) { return i == 0 || i == 23; },
         names({0, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23})},
    };
    for (const Case& c : cases) {
        Cache(c.Count, c.InUse);
        cache.EndUse();
        EXPECT_EQ(cache.Names, c.Left) << c.Name;
        EXPECT_EQ(cache.Sheets.size(), c.Left.size()) << c.Name;
        EXPECT_EQ(cache.InUse.size(), c.Left.size()) << c.Name;
    }
}

TEST_F(CharSetGraphicTest, ClearEmptiesTheCacheAndItsSettings) {
    cache.Acquire("Hero");
    cache.Transparent = 1;
    cache.Transparency = 3;
    cache.Gray = 1;
    // The draw settings go back to 0 along with the sheets, so they must be set again after a
    // Clear.
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(cache.Transparent, 0);
    EXPECT_EQ(cache.Transparency, 0);
    EXPECT_EQ(cache.Gray, 0);
}

// --- Maps with their graphics --------------------------------------------

TEST_F(CharSetGraphicTest, BuiltMapLoadsDrawsAndResavesIdentically) {
    TQyrDataBase database;
    WriteImage("ChipSet", "Tiles", PatternImage(480, 256));
    DbChipSet->ItemByID(1)->Graphic = "Tiles";
    TQyrMap built(3);
    built.Clear();
    test::FillMap(built, 22, 17, 3, 4);
    // Every page of every event gets its sheet file, since acquiring a missing sheet raises
    // EFOpenError.
    for (const auto& event : built.Events.Items)
        for (const auto& page : static_cast<TQyrEventItem&>(*event).Pages.Items)
            WriteImage("CharSet", static_cast<TQyrEventPageItem&>(*page).CharsetName, PatternImage(288, 256));
    const auto bytes = test::MapFileBytes(built);
    test::WriteMapFile(built, Game);

    TQyrMap map(0);
    // Attached before LoadByID, because loading fills both holders with the images the map uses.
    AttachMapGraphics(map);
    map.LoadByID(3, Game);
    TQyrChipSetGraphic* tiles = ChipSetGraphicOf(map);
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(tiles->ImageName, "Tiles");
    auto* sheets = static_cast<TQyrCharSetGraphic*>(map.CharSetGraphic());
    EXPECT_GE(sheets->Count(), 6);
    EXPECT_GE(sheets->IndexOf("Sheet2b"), 0);

    TNimbraBoard screen(320, 240);
    for (TQyrMapLayer* layer : {&map.LowerLayer, &map.UpperLayer})
        for (int32_t y = 0; y < 15; ++y)
            for (int32_t x = 0; x < 20; ++x) tiles->DrawTile(screen, x * 16, y * 16, 16, layer->GetTile(x, y), 0);
    // Tile (3, 2) of the upper layer is upper chip 3, drawn last.
    const TNimbraSheet& sheet = tiles->Sheet();
    // Pixel 48, 32 is the corner of that tile at 16 pixels a tile. On the sheet, upper chip 3
    // starts at 288 + 3 * 16 = 336, 128.
    EXPECT_EQ(screen.ScanLine(32)[48], sheet.ColorTable[sheet.ScanLine(128)[288 + 48]]);

    // Loading images and drawing must leave the map data alone: saving again gives the same bytes.
    EXPECT_EQ(test::MapFileBytes(map), bytes);
}

} // namespace
} // namespace kivo
