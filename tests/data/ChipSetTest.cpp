// Tile sets with the tile-to-chip conversion, switch and variable names and
// common events.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "data/QD_ChipSet.h"
#include "data/QD_CmnEvent.h"
#include "data/QD_Switch.h"
#include "data/QD_Variable.h"
#include "demo/ScriptBuilder.h"
#include "support/ExpectMessage.h"
#include "support/RecordBytes.h"

namespace kivo {
namespace {

using test::ChunkCodes;
using test::LoadBytes;
using test::SaveBytes;
using test::TBytes;

TEST(ChipSet, TileToChipIndexTable) {
    // The expected values follow five bands. Below 3000 the index is tile / 1000; from 3000 it is
    // 3 + (tile - 3000) / 50; from 4000 it is 6 + (tile - 4000) / 50, so 4599 gives 6 + 11 = 17;
    // from 5000 it is 18 + (tile - 5000). Upper tiles from 10000 restart at 0 and stop at 143, as
    // 10500 shows. Division truncates toward zero, so -999 gives 0 but -1000 gives -1.
    const std::pair<int32_t, int32_t> cases[] = {
        {0, 0},       {999, 0},      {1000, 1},     {2999, 2},    {3000, 3},     {3050, 4},
        {3149, 5},    {4000, 6},     {4049, 6},     {4050, 7},    {4599, 17},    {5000, 18},
        {5143, 161},  {10000, 0},    {10143, 143},  {10500, 143}, {-1, 0},       {-999, 0},
        {-1000, -1},
    };
    for (const auto& [tile, chip] : cases)
        EXPECT_EQ(TQyrChipSetItem::TileToChipIndex(tile), chip) << tile;
}

TEST(ChipSet, FreshTileSetIsWrittenAsTheEndByteAlone) {
    TQyrChipSetItem chips(1);
    EXPECT_EQ(SaveBytes(chips), TBytes{0});
    TQyrChipSetItem read(1);
    // Fills the array with a value other than its reset, so the 1s read below must come from the
    // load resetting fields whose chunks are absent.
    read.Terrain.fill(9);
    LoadBytes(read, {0});
    EXPECT_EQ(read.GetTerrain(0), 1);
    EXPECT_EQ(read.GetTerrain(161), 1);
    EXPECT_EQ(read.GetLowerPass(0), 15);
    // Upper entry 0 resets to 31 while the entries checked after it reset to 15, so a uniform fill
    // would not match.
    EXPECT_EQ(read.GetUpperPass(0), 31);
    EXPECT_EQ(read.GetUpperPass(1), 15);
    EXPECT_EQ(read.GetUpperPass(143), 15);
}

TEST(ChipSet, EachArrayIsWrittenOnlyWhenItDiffersFromItsReset) {
    struct Case {
        std::function<void(TQyrChipSetItem&)> Change;
        std::vector<int32_t> Codes;
    };
    // Setting UpperPass[0] to 15 counts as a change although 15 is the reset of other upper
    // entries. Entries 143 and 161 are the last of their arrays, so the comparison has to reach
    // the end.
    const Case cases[] = {
        {[](TQyrChipSetItem& c) { c.UpperPass[0] = 15; }, {5}},
        {[](TQyrChipSetItem& c) { c.UpperPass[143] = 16; }, {5}},
        {[](TQyrChipSetItem& c) { c.LowerPass[161] = 0; }, {4}},
        {[](TQyrChipSetItem& c) { c.Terrain[17] = 3; }, {3}},
        {[](TQyrChipSetItem& c) { c.AnimationType = 1; c.AnimationSpeed = 1; }, {11, 12}},
        {[](TQyrChipSetItem& c) { c.Name = "World"; c.Graphic = "World1"; }, {1, 2}},
    };
    for (const Case& c : cases) {
        TQyrChipSetItem chips(1);
        c.Change(chips);
        const TBytes bytes = SaveBytes(chips);
        // The whole code list is compared, so an extra chunk for an unchanged field fails as well.
        EXPECT_EQ(ChunkCodes(bytes), c.Codes);
        TQyrChipSetItem read(1);
        LoadBytes(read, bytes);
        EXPECT_EQ(SaveBytes(read), bytes);
    }
}

TEST(ChipSet, ArraysRoundTripTheirEntries) {
    TQyrChipSetItem chips(1);
    // 500 does not fit in one byte, so terrain entries must keep more than their low byte through
    // the stream.
    chips.Terrain[5] = 500;
    chips.LowerPass[20] = 0x40 | 0x01;
    chips.UpperPass[7] = 0x10;
    TQyrChipSetItem read(1);
    LoadBytes(read, SaveBytes(chips));
    EXPECT_EQ(read.GetTerrain(5), 500);
    EXPECT_EQ(read.GetLowerPass(20), 0x41);
    EXPECT_EQ(read.GetUpperPass(7), 0x10);
}

TEST(ChipSet, GettersOutsideTheirRangeReadZero) {
    TQyrChipSetItem chips(1);
    // Lower and terrain indexes run 0 to 161, upper ones 0 to 143. One step past either end reads
    // 0, which differs from the reset values 1 and 15.
    chips.LowerPass[161] = 3;
    EXPECT_EQ(chips.GetLowerPass(161), 3);
    EXPECT_EQ(chips.GetLowerPass(162), 0);
    EXPECT_EQ(chips.GetLowerPass(-1), 0);
    EXPECT_EQ(chips.GetTerrain(162), 0);
    EXPECT_EQ(chips.GetUpperPass(144), 0);
    EXPECT_EQ(chips.GetUpperPass(-1), 0);
}

TEST(ChipSet, ByTileGettersUseTheChipIndex) {
    TQyrChipSetItem chips(1);
    chips.Terrain[4] = 7;       // animated tile 3050
    chips.LowerPass[18] = 0;    // plain chip 5000
    chips.UpperPass[143] = 0x1F;
    EXPECT_EQ(chips.GetTerrainByTile(3050), 7);
    EXPECT_EQ(chips.GetLowerPassByTile(5000), 0);
    // Tile 10600 is 600 past the upper base and is held at chip 143.
    EXPECT_EQ(chips.GetUpperPassByTile(10600), 0x1F);
    // Tile -1000 converts to chip -1, which is outside the array and so reads 0.
    EXPECT_EQ(chips.GetTerrainByTile(-1000), 0);
}

TEST(ChipSet, WrongLengthArraysAreSkipped) {
    TQyrChipSetItem chips(1);
    // Chunk 4 carries two bytes, too few for the lower array, which keeps its reset of 15. Chunk
    // 11 still loads, so the reader moved past the whole bad payload.
    LoadBytes(chips, {4, 2, 0, 0, 11, 1, 1, 0});
    EXPECT_EQ(chips.GetLowerPass(0), 15);
    EXPECT_EQ(chips.AnimationType, 1);
}

TEST(SwitchesAndVariables, NamesAndLookups) {
    TQyrSwitch switches;
    switches.SetItemCount(2);
    switches.ItemByID(1)->Name = "A";
    EXPECT_EQ(SaveBytes(switches), (TBytes{2, 1, 1, 1, 'A', 0, 2, 0}));
    TQyrVariable variables;
    // One row with ID 3, whose name chunk holds two bytes. Asking for ID 1 then raises although
    // the table has a row, because the lookup goes by ID and not by position.
    LoadBytes(variables, {1, 3, 1, 2, 'H', 'P', 0});
    EXPECT_EQ(variables.ItemByID(3)->Name, "HP");
    EXPECT_TRUE(test::RaisesMessage([&] { variables.ItemByID(1); },
                                    "Event script referenced a variable that does not exist."));
    EXPECT_TRUE(test::RaisesMessage([&] { switches.ItemByID(3); },
                                    "Event script referenced a switch that does not exist."));
    switches.ItemByID(1)->Clear();
    EXPECT_EQ(switches.ItemByID(1)->Name, "");
}

TEST(CommonEvent, ReadWithoutTriggerIsACalledEventWithTheResetScript) {
    TQyrCommonEventItem event(1);
    // Moved off its reset of 5 so that the load has to restore it; the bytes below hold just a
    // name chunk.
    event.Trigger = 3;
    event.Script.Clear();
    LoadBytes(event, {1, 2, 'C', 'E', 0});
    EXPECT_EQ(event.Name, "CE");
    EXPECT_EQ(event.Trigger, 5);
    EXPECT_EQ(event.UseSwitch, 0);
    EXPECT_EQ(event.SwitchID, 1);
    ASSERT_EQ(event.Script.GetCount(), 1);
    EXPECT_EQ(event.Script.GetLine(0)->Code, ecEnd);
}

TEST(CommonEvent, FieldsAndScriptRoundTrip) {
    TQyrCommonEventItem event(2);
    event.Trigger = 4;
    event.UseSwitch = 1;
    event.SwitchID = 30;
    // The new line goes after the end line that a fresh script already holds, hence two lines and
    // the parameter at index 1.
    event.Script.Add(ScriptLine({ecConditionalBranch, {5}}));
    const TBytes bytes = SaveBytes(event);
    // The name is still empty, so chunk 1 is absent. The trigger and both switch fields differ
    // from their resets of 5, 0 and 1, and the script takes the size and block pair 21 and 22.
    EXPECT_EQ(ChunkCodes(bytes), (std::vector<int32_t>{11, 12, 13, 21, 22}));
    TQyrCommonEventItem read(2);
    LoadBytes(read, bytes);
    EXPECT_EQ(read.Trigger, 4);
    EXPECT_EQ(read.UseSwitch, 1);
    EXPECT_EQ(read.SwitchID, 30);
    ASSERT_EQ(read.Script.GetCount(), 2);
    EXPECT_EQ(read.Script.GetLine(1)->GetParam(0), 5);
}

TEST(CommonEvent, LookupsRaise) {
    TQyrCommonEvent events;
    events.SetItemCount(1);
    // With one row, ID 2, index 1 and index -1 are the nearest misses. Both bad indexes must give
    // the script message, unlike GetItem on a plain table, which returns null at the count and
    // raises a list error for -1.
    for (const auto& lookup : std::vector<std::function<void()>>{[&] { events.ItemByID(2); },
                                                                 [&] { events.ItemByIndex(1); },
                                                                 [&] { events.ItemByIndex(-1); }})
        EXPECT_TRUE(test::RaisesMessage(
            lookup, "Event script referenced a common event that does not exist."));
}

} // namespace
} // namespace kivo
