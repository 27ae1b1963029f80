// Tile kinds, tile layers with their auto-tile joining, and map files.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <utility>

#include "data/DataBaseObj.h"
#include "data/FileSignature.h"
#include "data/QD_ChipSet.h"
#include "data/QD_Map.h"
#include "data/QD_TileKind.h"
#include "data/StreamUtils.h"
#include "support/ExpectMessage.h"
#include "support/MapBuilder.h"
#include "support/RecordBytes.h"
#include "support/ScratchFolder.h"

namespace kivo {
namespace {

using test::ChunkCodes;
using test::ChunkPayload;
using test::MapFileBytes;
using test::RaisesMessage;
using test::SaveBytes;
using test::TBytes;
using test::TScratchFolder;

// Compared with the raised text, so it has to match the loader's message exactly.
constexpr const char* kMissingTileSet = "Event script referenced a tileset that does not exist.";

// Kinds 0 to 2 span 1000 tiles, those from 3000 and from 4000 span 50, and from 5000 on a tile is
// a kind of its own: 4120 is 6 + 120 / 50 = 8 and 5143 is 18 + 143 = 161. The formula also runs
// past the last real block, so 3999 gives 22, a number that tile 5004 has as well.
TEST(TileKind, KindsOfTiles) {
    const std::pair<int32_t, int32_t> cases[] = {
        {-1, -1},  {0, 0},      {999, 0},    {1000, 1},   {1999, 1},   {2999, 2},
        {3000, 3}, {3060, 4},   {3149, 5},   {3999, 22},  {4000, 6},   {4120, 8},
        {4599, 17}, {4999, 25}, {5000, 18},  {5143, 161}, {10000, 5018}, {10143, 5161},
    };
    for (const auto& [tile, kind] : cases) EXPECT_EQ(TileToKind(tile), kind) << tile;
}

// KindToTile gives the first tile of a kind, so the way back loses the variant: 4120 has kind 8,
// and kind 8 gives 4100. The round trip is exact for tiles that are a kind of their own, which the
// two loops check.
TEST(TileKind, FirstTilesOfKinds) {
    const std::pair<int32_t, int32_t> cases[] = {
        {0, 0}, {1, 1000}, {2, 2000}, {3, 3000}, {4, 3050}, {5, 3100},
        {6, 4000}, {8, 4100}, {17, 4550}, {18, 5000}, {161, 5143}, {5018, 10000},
    };
    for (const auto& [kind, tile] : cases) EXPECT_EQ(KindToTile(kind), tile) << kind;
    for (int32_t tile = 5000; tile <= 5143; ++tile) EXPECT_EQ(KindToTile(TileToKind(tile)), tile);
    for (int32_t tile = 10000; tile <= 10143; ++tile) EXPECT_EQ(KindToTile(TileToKind(tile)), tile);
}

// Several codes share a variant, as 0x16 and 0x1F both give 19, so the round trip is checked from
// the variant's side. Variants 47 to 49 fill up the block of 50 and have code 0.
TEST(TileKind, VariantTablesAreInverse) {
    for (int32_t v = 0; v <= 46; ++v)
        EXPECT_EQ(CodeToVariant[VariantToCode[static_cast<size_t>(v)]], v) << v;
    for (int32_t v = 47; v <= 49; ++v) EXPECT_EQ(VariantToCode[static_cast<size_t>(v)], 0);
}

// The high four bits mark foreign neighbours at the sides: 0x10 left, 0x20 up, 0x40 right, 0x80
// down. The low four mark corners: 1 up-left, 2 up-right, 4 down-right, 8 down-left. A corner that
// touches a marked side does not count, so 0x1F loses its bits 1 and 8 and gives the same variant
// as 0x16.
TEST(TileKind, CodeToVariantRows) {
    const std::pair<int32_t, int32_t> cases[] = {
        {0x00, 0},  {0x0F, 15}, {0x50, 32}, {0x10, 16}, {0x16, 19}, {0x1F, 19},
        {0x20, 20}, {0x2C, 23}, {0x30, 34}, {0x34, 35}, {0x40, 24}, {0x49, 27},
        {0x60, 36}, {0x68, 37}, {0x70, 42}, {0x80, 28}, {0x83, 31}, {0x90, 40},
        {0x92, 41}, {0xA0, 33}, {0xB0, 43}, {0xC0, 38}, {0xC1, 39}, {0xD0, 44},
        {0xE0, 45}, {0xF0, 46}, {0xFF, 46},
    };
    for (const auto& [code, variant] : cases) EXPECT_EQ(CodeToVariant[static_cast<size_t>(code)], variant) << code;
}

// A lower layer of a 20 x 15 map whose cell (x, y) holds 5000 + x + 20y.
class MapLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        map.Clear();
        for (int32_t y = 0; y < 15; ++y)
            for (int32_t x = 0; x < 20; ++x) map.LowerLayer.SetTile(x, y, 5000 + x + 20 * y);
    }
    TQyrMapLayer& layer() { return map.LowerLayer; }
    TQyrMap map{0};
};

// Type 2 loops columns and type 3 both axes; off a fixed axis a read gives -1. Column -41 plus
// three widths of 20 is 19, so the read returns 5000 + 19 + 100.
TEST_F(MapLayerTest, ReadsWrapOnlyAlongWrappingAxes) {
    EXPECT_EQ(layer().GetTile(-1, 5), -1);
    map.SetWrapType(2);
    EXPECT_EQ(layer().GetTile(-1, 5), 5000 + 19 + 100);
    EXPECT_EQ(layer().GetTile(-41, 5), 5000 + 19 + 100);
    EXPECT_EQ(layer().GetTile(20 * 1000000 + 3, 5), 5000 + 3 + 100);
    EXPECT_EQ(layer().GetTile(3, -1), -1);
    EXPECT_EQ(layer().GetTile(3, 15), -1);
    map.SetWrapType(3);
    EXPECT_EQ(layer().GetTile(-1, -1), 5000 + 19 + 280);
    // The remainders are -8 on both axes, which leads to cell (12, 7). Negating the smallest
    // number or subtracting from it first would overflow.
    EXPECT_EQ(layer().GetTile(INT32_MIN, INT32_MIN), layer().GetTile(INT32_MIN % 20 + 20, INT32_MIN % 15 + 15));
}

// Unlike reads, writes do not wrap: SetTile ignores a cell outside the layer even when both axes
// loop.
TEST_F(MapLayerTest, WritesOnlyInside) {
    const auto before = layer().Tiles;
    for (int32_t type : {0, 3}) {
        map.SetWrapType(type);
        layer().SetTile(-1, 5, 1);
        layer().SetTile(20, 5, 1);
        layer().SetTile(5, 15, 1);
        EXPECT_EQ(layer().Tiles, before);
    }
}

TEST_F(MapLayerTest, WrapTypesSetBothLayers) {
    // The type works as two bits: 1 loops the rows and 2 the columns.
    const std::tuple<int32_t, uint8_t, uint8_t> cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 0}, {3, 1, 1}};
    for (const auto& [type, h, v] : cases) {
        map.SetWrapType(type);
        for (TQyrMapLayer* l : {&map.LowerLayer, &map.UpperLayer}) {
            EXPECT_EQ(l->WrapH, h) << type;
            EXPECT_EQ(l->WrapV, v) << type;
        }
    }
}

// Tiles are stored row by row, so a new width moves them: cell (3, 2) goes from index 43 to index
// 23 and must still read 5043. New rows hold 0.
TEST_F(MapLayerTest, ResizeKeepsTheOverlap) {
    layer().Resize(10, 30);
    ASSERT_EQ(layer().Width, 10);
    ASSERT_EQ(layer().Height, 30);
    ASSERT_EQ(layer().Tiles.size(), 300u);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 10; ++x)
            EXPECT_EQ(layer().GetTile(x, y), y < 15 ? 5000 + x + 20 * y : 0) << x << "," << y;
    // A negative width counts as 0. The layer is then empty, and a read gives -1 and does not
    // touch the storage.
    layer().Resize(-3, 4);
    EXPECT_EQ(layer().Width, 0);
    EXPECT_TRUE(layer().Tiles.empty());
    EXPECT_EQ(layer().GetTile(0, 0), -1);
}

TEST_F(MapLayerTest, ResetAndFillUseTheFillTile) {
    map.UpperLayer.Resize(3, 3);
    map.UpperLayer.Reset();
    EXPECT_EQ(map.UpperLayer.Width, 20);
    EXPECT_EQ(map.UpperLayer.Height, 15);
    for (uint16_t t : map.UpperLayer.Tiles) EXPECT_EQ(t, 10000);
    layer().Fill();
    for (uint16_t t : layer().Tiles) EXPECT_EQ(t, 0);
}

// A tile-set graphic that declares kind 7 to join kind 6.
class TJoiningGraphic : public TQyrBaseChipSetGraphic {
public:
    void SetChipSet(TQyrChipSetItem* chipSet) override { Set.push_back(chipSet); }
    // The result is the kind whose group the given kind belongs to, or -1 for none. Kind 7 names 6
    // and so joins it, although kind 6 itself gets -1.
    int32_t GetAutoTileGroup(int32_t kind) const override {
        if (kind >= 0 && kind < 6) return 0;
        return kind == 7 ? 6 : -1;
    }
    std::vector<TQyrChipSetItem*> Set;
};

// A 3 x 3 layer: centre and corners hold centre, the others around.
void Surround(TQyrMapLayer& layer, int32_t centre, int32_t left, int32_t right, int32_t up, int32_t down) {
    // The layer is filled with the centre tile first and the four sides are written over it, so
    // the corners are not foreign to the centre.
    layer.Resize(3, 3);
    for (uint16_t& t : layer.Tiles) t = static_cast<uint16_t>(centre);
    layer.SetTile(0, 1, left);
    layer.SetTile(2, 1, right);
    layer.SetTile(1, 0, up);
    layer.SetTile(1, 2, down);
}

TEST_F(MapLayerTest, GroundBetweenTwoStrangersTakesVariant32) {
    Surround(layer(), 4000, 4050, 4050, 4000, 4000);
    layer().AutoJoin(1, 1, true, 0xFF, 4000);
    // Strangers on the left and right set 0x10 and 0x40. Code 0x50 is variant 32, and 4000 + 32 is
    // the expected tile.
    EXPECT_EQ(layer().GetTile(1, 1), 4032);
    // A tile set whose kind 7 joins kind 6 joins them.
    map.AttachGraphics(std::make_unique<TJoiningGraphic>(), nullptr);
    layer().AutoJoin(1, 1, true, 0xFF, 4000);
    EXPECT_EQ(layer().GetTile(1, 1), 4000);
}

TEST_F(MapLayerTest, JoiningCases) {
    struct Case {
        const char* Name;
        int32_t Centre, Around, Tile;
        uint8_t Mask;
        int32_t Expected;
    };
    // In water the foreign corners are counted apart: four corners make code 15, and 15 * 50 gives
    // 750. In the mask cases tile 4032 brings code 0x50. With mask 0x0F just the corners are read
    // anew, and they do not matter beside left and right, so it stays 4032; with 0xF0 all four
    // sides become foreign, which is variant 46.
    const Case cases[] = {
        {"ground alone", 4000, 5000, 4000, 0xFF, 4046},
        {"ground among its own kind", 4000, 4000, 4049, 0xFF, 4000},
        {"plain chips stay", 5000, 4000, 5007, 0xFF, 5007},
        {"water A inside water C shows four corners", 2000, 2000, 0, 0xFF, 750},
        {"water C inside water A shows four corners", 0, 0, 2000, 0xFF, 2750},
        {"water A next to an animated tile joins it", 3000, 3000, 0, 0xFF, 0},
        {"water among ground", 4000, 4000, 1000, 0xFF, 1046},
        {"bits outside the mask keep the tile's variant", 5000, 5000, 4032, 0x0F, 4032},
        {"mask bits take the neighbours", 5000, 5000, 4032, 0xF0, 4046},
    };
    for (const Case& c : cases) {
        layer().Resize(3, 3);
        for (uint16_t& t : layer().Tiles) t = static_cast<uint16_t>(c.Around);
        layer().AutoJoin(1, 1, true, c.Mask, c.Tile);
        EXPECT_EQ(layer().GetTile(1, 1), c.Expected) << c.Name;
    }
}

TEST_F(MapLayerTest, OutsideJoinsAndAClearJoinFlagChangesNothing) {
    layer().Resize(1, 1);
    layer().SetTile(0, 0, 5000);
    // All eight neighbours lie outside the layer and count as joined, so the tile gets variant 0
    // and not the lone 4046.
    layer().AutoJoin(0, 0, true, 0xFF, 4000);
    EXPECT_EQ(layer().GetTile(0, 0), 4000);
    layer().AutoJoin(0, 0, false, 0xFF, 4010);
    EXPECT_EQ(layer().GetTile(0, 0), 4000);
    // Column 1 is outside this 1 x 1 layer, so the call must neither write nor enlarge it.
    layer().AutoJoin(1, 0, true, 0xFF, 4010);
    EXPECT_EQ(layer().Tiles.size(), 1u);
}

TEST_F(MapLayerTest, PaintBrushRejoinsTheNeighbours) {
    layer().Resize(3, 3);
    layer().Fill();
    layer().BrushTile = 4000;
    layer().PaintBrush(1, 1);
    EXPECT_EQ(layer().GetTile(1, 1), 4046);
    // Water corners and edges see the ground through the bits facing it.
    EXPECT_EQ(layer().GetTile(0, 0), 4);
    // The ground lies below this cell, which is code 0x80 and variant 28. The corner cells meet it
    // diagonally and get a single corner bit, 4 or 8.
    EXPECT_EQ(layer().GetTile(1, 0), 28);
    EXPECT_EQ(layer().GetTile(2, 0), 8);
    EXPECT_EQ(layer().GetTile(0, 1), CodeToVariant[0x40]);
    EXPECT_EQ(layer().GetTile(2, 1), CodeToVariant[0x10]);
    EXPECT_EQ(layer().GetTile(1, 2), CodeToVariant[0x20]);
}

TEST_F(MapLayerTest, PaintBrushWrapsOnWrappingLayers) {
    layer().Resize(4, 4);
    layer().Fill();
    map.SetWrapType(2);
    layer().BrushTile = 4000;
    // Painting wraps where SetTile does not: column -1 lands on column 3. Column 0 is rejoined as
    // its right-hand neighbour across the seam and sees the ground on its left, code 0x10.
    layer().PaintBrush(-1, 1);
    EXPECT_EQ(layer().GetTile(3, 1), 4046);
    EXPECT_EQ(layer().GetTile(0, 1), CodeToVariant[0x10]);
}

// --- Map records and files ---------------------------------------------

class MapFileTest : public ::testing::Test {
protected:

    std::string Write(const TBytes& bytes, int32_t id = 1) {
        return scratch.Write(MapFileName(id), bytes);
    }

    TScratchFolder scratch;
    // Has to be declared after scratch, because members are built in that order and this one makes
    // its folder through scratch.
    test::TScopedTempDir temp{scratch.MakeFolder("tmp")};
    TQyrDataBase database;
};

// A record stream of raw chunks: code, then a length and payload.
struct TRawRecord {
    // The value is encoded into a stream of its own first, since its length has to be written
    // before it.
    TRawRecord& Int(int32_t code, int32_t value) {
        TMemoryStream v;
        WriteBerInt(v, value);
        return Block(code, v.Bytes());
    }
    TRawRecord& Block(int32_t code, const TBytes& payload) {
        WriteBerInt(s, code);
        WriteBerInt(s, static_cast<int32_t>(payload.size()));
        if (!payload.empty()) s.WriteBuffer(payload.data(), static_cast<int64_t>(payload.size()));
        return *this;
    }
    TBytes File() {
        TMemoryStream f;
        WriteSignature(f, MapFileSignature);
        // The 0 that closes the record goes into the same stream as the chunks, so File is called
        // once, after the last chunk. A second call would add another 0.
        s.WriteByte(0);
        s.SaveToStream(f);
        return f.Bytes();
    }
    TMemoryStream s;
};

TEST_F(MapFileTest, FreshMapHasTheResetValues) {
    TQyrMap map(3);
    map.Clear();
    EXPECT_EQ(map.ChipSetID, 1);
    EXPECT_EQ(map.Width, 20);
    EXPECT_EQ(map.Height, 15);
    EXPECT_EQ(map.GenRoomWidth, 4);
    EXPECT_EQ(map.GenRoomHeight, 2);
    EXPECT_EQ(map.GenSolidBorder, 1);
    EXPECT_EQ(map.LowerLayer.Tiles.size(), 300u);
    EXPECT_EQ(map.UpperLayer.GetTile(19, 14), 10000);
    // Every chunk with a default is left out; the block chunks remain.
    EXPECT_EQ(ChunkCodes(SaveBytes(map)), (std::vector<int32_t>{11, 50, 60, 61, 62, 71, 72, 81}));
}

// Chunk 50 leaves out the value 1, while Clear sets the field to 2. A file without the chunk
// therefore loads as 2, which is also why a fresh map does write chunk 50.
TEST_F(MapFileTest, RoomHeightOneIsNotWrittenAndReadsBackAsTwo) {
    TQyrMap map(1);
    map.Clear();
    map.GenRoomHeight = 1;
    EXPECT_TRUE(ChunkPayload(SaveBytes(map), 50).empty());
    const std::string path = test::WriteMapFile(map, scratch.Path());
    TQyrMap back(1);
    back.LoadFromFile(path);
    EXPECT_EQ(back.GenRoomHeight, 2);
}

TEST_F(MapFileTest, SavingCountsOneSave) {
    // Past the largest number the counter goes on from the smallest.
    for (const auto& [before, after] : {std::pair{4, 5}, std::pair{INT32_MAX, INT32_MIN}}) {
        TQyrMap map(1);
        map.Clear();
        map.SaveCounter = before;
        map.Modified = 1;
        map.SaveToFile(scratch.File("Map0001.qmu"));
        EXPECT_EQ(map.SaveCounter, after);
        EXPECT_EQ(map.Modified, 0);
        TQyrMap back(1);
        back.LoadFromFile(scratch.File("Map0001.qmu"));
        EXPECT_EQ(back.SaveCounter, after);
    }
}

// Comparing the bytes of the reloaded map with those of the first covers the fields that are not
// checked by name. The second map starts with ID 0, so the 7 comes from LoadByID.
TEST_F(MapFileTest, BuiltMapLoadsAndResavesIdentically) {
    TQyrMap map(7);
    map.Clear();
    test::FillMap(map, 30, 20, 4, 5);
    const TBytes bytes = MapFileBytes(map);
    TQyrMap back(0);
    test::WriteMapFile(map, scratch.Path());
    back.LoadByID(7, scratch.Path());
    EXPECT_EQ(back.ID, 7);
    EXPECT_EQ(back.Width, 30);
    EXPECT_EQ(back.LowerLayer.GetTile(29, 19), 5000 + 48);
    EXPECT_EQ(back.UpperLayer.GetTile(29, 0), 10029);
    EXPECT_EQ(back.Events.Count(), 4);
    EXPECT_EQ(back.GenTiles, map.GenTiles);
    EXPECT_EQ(back.GenExtraTiles2, map.GenExtraTiles2);
    EXPECT_EQ(back.GenExtra, map.GenExtra);
    EXPECT_EQ(MapFileBytes(back), bytes);
}

TEST_F(MapFileTest, LoadWrapsAsTheFileSaysAndHandsOverTheTileSet) {
    TQyrMap map(2);
    map.Clear();
    // Just the file's field is set here; the layers of the second map must get their wrap flags
    // from loading.
    map.LoopType = 3;
    const std::string path = Write(MapFileBytes(map), 2);
    TQyrMap back(0);
    auto graphic = std::make_unique<TJoiningGraphic>();
    // The map takes over the graphic, so a plain pointer is kept to look at it later. It is valid
    // as long as the map holds the graphic.
    auto* seen = graphic.get();
    back.AttachGraphics(std::move(graphic), nullptr);
    back.LoadFromFile(path);
    EXPECT_EQ(back.LowerLayer.WrapH, 1);
    EXPECT_EQ(back.UpperLayer.WrapV, 1);
    ASSERT_EQ(seen->Set.size(), 1u);
    EXPECT_EQ(seen->Set[0], DbChipSet->ItemByID(1));
}

TEST_F(MapFileTest, LayerOfAnotherSizeIsSkipped) {
    // Width 30 and height 20, but the layer chunk holds 20 x 15 tiles.
    TBytes tiles(20 * 15 * 2, 0x88);
    TRawRecord raw;
    raw.Int(2, 30).Int(3, 20).Block(71, tiles);
    TQyrMap map(0);
    map.LoadFromFile(Write(raw.File()));
    EXPECT_EQ(map.LowerLayer.Width, 30);
    EXPECT_EQ(map.LowerLayer.Height, 20);
    for (uint16_t t : map.LowerLayer.Tiles) EXPECT_EQ(t, 0);
    EXPECT_EQ(map.UpperLayer.Width, 30);
    EXPECT_EQ(map.UpperLayer.GetTile(29, 19), 10000);
}

TEST_F(MapFileTest, MissingTileSetRaisesAfterTheLayersLoaded) {
    TQyrMap map(1);
    map.Clear();
    map.ChipSetID = 99;
    map.LoopType = 1;
    const std::string path = Write(MapFileBytes(map));
    TQyrMap back(0);
    // This error comes after the data has been read, so the map keeps what was loaded, unlike
    // after a read error, which leaves it cleared.
    EXPECT_TRUE(RaisesMessage([&] { back.LoadFromFile(path); }, kMissingTileSet));
    EXPECT_EQ(back.ChipSetID, 99);
    EXPECT_EQ(back.LowerLayer.WrapV, 1);
}

TEST_F(MapFileTest, MalformedFilesRaiseReadErrorsAndLeaveTheMapCleared) {
    TQyrMap good(1);
    good.Clear();
    test::FillMap(good, 12, 9, 2, 3);
    const TBytes whole = MapFileBytes(good);
    TBytes badSignature = whole;
    badSignature[1] = 'X';

    struct Case {
        std::string Name;
        TBytes Bytes;
        std::string Message;
    };
    // 4096 x 2048 is 8388608 cells, which is over the cap though it fits in 32 bits. 2^20 x 2^16
    // is 2^36, whose low 32 bits are 0, so a size check on a 32-bit product would let it pass.
    std::vector<Case> cases = {
        {"bad signature", badSignature, BadSignatureText},
        {"empty file", {}, BadSignatureText},
        {"width 0", TRawRecord().Int(2, 0).Block(71, {}).File(), "Stream read error"},
        {"negative height", TRawRecord().Int(3, -4).File(), "Stream read error"},
        {"cells past the cap", TRawRecord().Int(2, 1 << 12).Int(3, 1 << 11).Block(71, {}).File(),
         "Stream read error"},
        {"product past 32 bits", TRawRecord().Int(2, 1 << 20).Int(3, 1 << 16).File(), "Stream read error"},
        {"chunk length past the end", TRawRecord().Block(81, TBytes{5, 1, 0}).File(), "Stream read error"},
    };
    // The shortest cut, 11 bytes, already raises the read error and not the signature error, so
    // all four cuts end inside the record.
    for (size_t cut : {size_t{11}, size_t{12}, whole.size() / 2, whole.size() - 1})
        cases.push_back({"cut at " + std::to_string(cut), TBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)),
                         "Stream read error"});
    // A lying length inside the event table.
    TBytes lying = TRawRecord().Int(2, 5).File();
    // The chunk goes in front of the closing 0 and so belongs to the record. Its own length, 3, is
    // right; the fault is in the table's bytes, so reading the events has to detect it.
    lying.insert(lying.end() - 1, {81, 3, 1, 1, 0x7F});
    cases.push_back({"lying event table", lying, "Stream read error"});

    for (const Case& c : cases) {
        TQyrMap map(1);
        map.Clear();
        // The map is filled beforehand, so anything that survives the failed load makes its saved
        // bytes differ from a fresh map's.
        test::FillMap(map, 4, 5, 1, 9);
        EXPECT_TRUE(RaisesMessage([&] { map.LoadFromFile(Write(c.Bytes)); }, c.Message)) << c.Name;
        TQyrMap fresh(1);
        fresh.Clear();
        EXPECT_EQ(SaveBytes(map), SaveBytes(fresh)) << c.Name;
    }
}

TEST_F(MapFileTest, MissingFileRaisesTheOpenError) {
    TQyrMap map(0);
    EXPECT_THROW(map.LoadByID(42, scratch.Path()), EFOpenError);
}

TEST_F(MapFileTest, ClearForgetsThePreviousMap) {
    TQyrMap map(1);
    map.Clear();
    test::FillMap(map, 25, 25, 3, 11);
    map.SetWrapType(3);
    map.Clear();
    TQyrMap fresh(1);
    fresh.Clear();
    EXPECT_EQ(SaveBytes(map), SaveBytes(fresh));
    // The wrap flags belong to the layers, so they are checked there as well as through the saved
    // bytes.
    EXPECT_EQ(map.LowerLayer.WrapH, 0);
    EXPECT_EQ(map.UpperLayer.WrapV, 0);
}

TEST_F(MapFileTest, GeneratorTilesByIndex) {
    TQyrMap map(1);
    map.Clear();
    for (size_t i = 0; i < map.GenTiles.size(); ++i) map.GenTiles[i] = static_cast<uint16_t>(100 + i);
    EXPECT_EQ(map.GetGeneratorTile(0), 100);
    EXPECT_EQ(map.GetGeneratorTile(17), 117);
    // The valid indexes are 0 to 17; outside them the result is 0 and the array is not read.
    EXPECT_EQ(map.GetGeneratorTile(18), 0);
    EXPECT_EQ(map.GetGeneratorTile(-1), 0);
}

TEST_F(MapFileTest, DeleteTempCopyRemovesTheCopyUnderTheTemporaryFolder) {
    const std::string copy = MapTempCopyPath(12);
    EXPECT_EQ(copy, scratch.Path() + "tmp/KIVO_TEMP/Map0012.qmu");
    scratch.Write("tmp/KIVO_TEMP/Map0012.qmu", std::string("x"));
    scratch.Write("tmp/KIVO_TEMP/Map0013.qmu", std::string("x"));
    TQyrMap map(0);
    map.DeleteTempCopy(12);
    // DeleteTempCopy also gives the map the ID it was called with, so a caller that needs the old
    // ID must keep it.
    EXPECT_EQ(map.ID, 12);
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_TRUE(std::filesystem::exists(MapTempCopyPath(13)));
    map.DeleteTempCopy(12); // nothing left to delete
    EXPECT_EQ(MapFileName(7), "Map0007.qmu");
}

// A sheet cache that records the calls.
class TRecordingCharSets : public TQyrBaseCharSetGraphic {
public:
    void BeginUse() override { Calls.push_back("begin"); }
    void Acquire(const std::string& name) override {
        // Throwing before the name is recorded keeps a failed sheet out of Calls.
        if (name == FailOn) throw Exception("no sheet");
        Calls.push_back(name);
    }
    void EndUse() override { Calls.push_back("end"); }
    std::vector<std::string> Calls;
    std::string FailOn;
};

TEST_F(MapFileTest, PreloadAcquiresEveryPageSheetAndEndsUseAlsoOnFailure) {
    TQyrMap map(1);
    map.Clear();
    test::FillMap(map, 5, 5, 2, 1);
    // Items count from 0, so this is the first page of the second event. Its empty name must be
    // skipped, which is why Sheet2a is missing below.
    map.Events.GetItem(1)->Pages.GetItem(0)->CharsetName.clear();
    auto sheets = std::make_unique<TRecordingCharSets>();
    auto* calls = sheets.get();
    map.AttachGraphics(nullptr, std::move(sheets));
    map.PreloadCharSets();
    EXPECT_EQ(calls->Calls, (std::vector<std::string>{"begin", "Sheet1a", "Sheet1b", "Sheet2b", "end"}));
    calls->Calls.clear();
    calls->FailOn = "Sheet1b";
    EXPECT_TRUE(RaisesMessage([&] { map.PreloadCharSets(); }, "no sheet"));
    // The failure stops the loop at Sheet1b, but EndUse still runs before the exception reaches
    // the caller. Without it the begun use would stay open.
    EXPECT_EQ(calls->Calls, (std::vector<std::string>{"begin", "Sheet1a", "end"}));
}

} // namespace
} // namespace kivo
