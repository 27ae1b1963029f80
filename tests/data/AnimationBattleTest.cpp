// Battle animations with their stored bytes, battler animation sets, the
// weapon and skill animation settings, the battle settings and the automatic
// battle layout.
#include <gtest/gtest.h>

#include <cmath>

#include "data/DataBaseObj.h"
#include "data/QD_Animation.h"
#include "data/QD_Battle.h"
#include "data/QD_BattleMyCharacter.h"
#include "data/QD_Ground.h"
#include "support/ExpectMessage.h"
#include "support/RecordBytes.h"

namespace kivo {
namespace {

using test::ChunkCodes;
using test::LoadBytes;
using test::RaisesMessage;
using test::SaveBytes;
using test::TBytes;
using test::TScopedGlobal;

// The seed goes only into the name and one cell's transparency. Two rows filled with different
// one-digit seeds therefore differ in content but take the same number of bytes, which the table
// tests below rely on.
void FillAnimation(TQyrAnimationItem& a, int32_t seed) {
    a.Name = "Blast " + std::to_string(seed);
    a.Graphic = "Explosion";
    a.LargeCells = 1;
    a.Scope = 1;
    a.Anchor = 0;
    TQyrAnimationTimingItem* t = a.Timings.AddItem();
    t->Frame = 3;
    t->Sound.FileName = "Boom";
    t->FlashScope = 2;
    t->FlashRed = 1;
    t->FlashGreen = 2;
    t->FlashBlue = 3;
    t->FlashStrength = 4;
    t->Shake = 1;
    // The second timing sets only its frame, so its flash fields keep their defaults and the round
    // trip can check those as well.
    a.Timings.AddItem()->Frame = 7;
    // Four frames replace the default twenty. Frames at index 1 and 3 get a cell while 0 and 2
    // stay empty, so empty frames must keep their place when saved.
    a.Frames.SetItemCount(4);
    TQyrAnimationCellItem* c = a.Frames.GetItem(1)->Cells.AddItem();
    c->Visible = 0;
    c->CellIndex = 12;
    c->X = -20;
    c->Y = 30;
    c->Zoom = 150;
    c->Red = 50;
    c->Green = 60;
    c->Blue = 70;
    c->Saturation = 80;
    c->Transparency = seed;
    a.Frames.GetItem(3)->Cells.AddItem()->CellIndex = 4;
    // Writing to a field does not mark the row as changed. Without this, a row that already has
    // stored bytes would be saved from them and the new values would be lost.
    a.Dirty = true;
}

// A new row is dirty and has no stored bytes, so its first save has to build them from the fields.
// Frame IDs are the index plus 1.
TEST(AnimationTest, FreshAnimationHasTwentyEmptyFrames) {
    TQyrAnimationItem a(1);
    EXPECT_EQ(a.GetFrameCount(), 20);
    EXPECT_EQ(a.Timings.Count(), 0);
    EXPECT_EQ(a.Anchor, 2);
    EXPECT_TRUE(a.Dirty);
    EXPECT_TRUE(a.Stored.empty());
    for (int32_t f = 0; f < 20; ++f) {
        EXPECT_EQ(a.Frames.ItemByIndex(f)->ID, f + 1);
        EXPECT_EQ(a.Frames.ItemByIndex(f)->Cells.Count(), 0);
    }
    // Nested lookups return none past the end, and below it.
    EXPECT_EQ(a.Frames.ItemByIndex(20), nullptr);
    EXPECT_EQ(a.Frames.ItemByIndex(-1), nullptr);
    EXPECT_EQ(a.Timings.ItemByIndex(0), nullptr);
    EXPECT_EQ(a.Frames.ItemByIndex(0)->Cells.ItemByIndex(0), nullptr);
}

// Saving and loading both leave a row clean, with the bytes of that record kept in Stored.
TEST(AnimationTest, RoundTripKeepsTimingsFramesAndCells) {
    TQyrAnimationItem a(2);
    FillAnimation(a, 5);
    const TBytes bytes = SaveBytes(a);
    EXPECT_FALSE(a.Dirty);
    EXPECT_EQ(a.Stored, bytes);
    EXPECT_EQ(ChunkCodes(bytes), (std::vector<int32_t>{1, 2, 3, 6, 9, 10, 12}));
    TQyrAnimationItem back(2);
    // The load returns the number of bytes it consumed, which must be the whole record.
    EXPECT_EQ(LoadBytes(back, bytes), static_cast<int64_t>(bytes.size()));
    EXPECT_FALSE(back.Dirty);
    EXPECT_EQ(back.Stored, bytes);
    EXPECT_EQ(back.GetFrameCount(), 4);
    const TQyrAnimationCellItem* c = back.Frames.ItemByIndex(1)->Cells.ItemByIndex(0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->X, -20);
    EXPECT_EQ(c->Transparency, 5);
    EXPECT_EQ(back.Timings.ItemByIndex(0)->Sound.FileName, "Boom");
    // 31 is the default red of a flash, as this timing never set it.
    EXPECT_EQ(back.Timings.ItemByIndex(1)->FlashRed, 31);
    // A clean row would simply hand back its stored bytes, and the comparison would say nothing
    // about the parsed fields.
    back.Dirty = true; // serialise the parsed fields afresh
    EXPECT_EQ(SaveBytes(back), bytes);
}

// Code that edits a row must set Dirty afterwards: the new name is missing from the second save
// and appears only once the row is marked.
TEST(AnimationTest, CleanRowIsSavedFromItsStoredBytes) {
    TQyrAnimationItem a(1);
    FillAnimation(a, 1);
    const TBytes first = SaveBytes(a);
    a.Name = "changed without marking";
    EXPECT_EQ(SaveBytes(a), first);
    a.Dirty = true;
    EXPECT_NE(SaveBytes(a), first);
}

// The source has never been saved. Copying must not serialise it on the way, which would clear its
// Dirty flag and fill Stored.
TEST(AnimationTest, CopyLeavesTheSourcesCacheAlone) {
    TQyrAnimationItem source(1);
    FillAnimation(source, 2);
    TQyrAnimationItem copy(1);
    copy.Assign(source);
    EXPECT_TRUE(source.Dirty);
    EXPECT_TRUE(source.Stored.empty());
    EXPECT_EQ(copy.Name, source.Name);
    EXPECT_EQ(copy.GetFrameCount(), 4);
}

// Builds the bytes of a table with IDs 1 to rows, where each row's seed equals its ID, so row 2 is
// named "Blast 2".
TBytes TableOf(int32_t rows) {
    TQyrAnimation table;
    table.SetItemCount(rows);
    for (int32_t k = 0; k < rows; ++k)
        FillAnimation(*table.GetItem(k), k + 1);
    return SaveBytes(table);
}

TEST(AnimationTableTest, EveryLoadParsesEveryRowAndKeepsOnlyTheStreamsRows) {
    const TBytes bytes = TableOf(3);
    TQyrAnimation table;
    LoadBytes(table, bytes);
    ASSERT_EQ(table.Count(), 3);
    // Changes that are not marked dirty do not survive a second load of the
    // same bytes: the rows are read again.
    for (int32_t k = 0; k < 3; ++k)
        table.GetItem(k)->Name = "changed";
    EXPECT_EQ(LoadBytes(table, bytes), static_cast<int64_t>(bytes.size()));
    for (int32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(table.GetItem(k)->Name, "Blast " + std::to_string(k + 1)) << k;
        EXPECT_FALSE(table.GetItem(k)->Dirty);
    }
    // Loading one row over three must remove the other two, and the table then saves exactly as a
    // one-row table does.
    LoadBytes(table, TableOf(1));
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(SaveBytes(table), TableOf(1));
}

TEST(AnimationTableTest, ChangedBytesOfTheSameSizeAreParsed) {
    const TBytes bytes = TableOf(2);
    TQyrAnimation table;
    LoadBytes(table, bytes);
    // Another file of the same size: one cell's transparency differs (1 -> 9).
    TQyrAnimation other;
    other.SetItemCount(2);
    // Seed 9 in place of 1 changes the first row; the second row stays the same as in the loaded
    // table.
    FillAnimation(*other.GetItem(0), 9);
    FillAnimation(*other.GetItem(1), 2);
    TBytes changed = SaveBytes(other);
    // The names differ too ("Blast 9" against "Blast 1"), at the same length.
    ASSERT_EQ(changed.size(), bytes.size());
    // Equal size with different content: a loader that compared only sizes would wrongly keep the
    // old rows.
    ASSERT_NE(changed, bytes);
    LoadBytes(table, changed);
    EXPECT_EQ(table.GetItem(0)->Name, "Blast 9");
    EXPECT_EQ(table.GetItem(0)->Frames.ItemByIndex(1)->Cells.ItemByIndex(0)->Transparency, 9);
    EXPECT_EQ(SaveBytes(table), changed);
}

TEST(AnimationTableTest, RowsMissingFromTheStreamAreDropped) {
    // A table with a gap: rows 1, 2, 5. Loading it over rows 1..3 leaves
    // exactly 1, 2, 5, as a fresh table would.
    TQyrAnimation source;
    // FindOrAddItem creates a row under the given ID, which is how the gap at 3 and 4 arises.
    for (int32_t id : {1, 2, 5})
        FillAnimation(*source.FindOrAddItem(id), id);
    const TBytes bytes = SaveBytes(source);
    TQyrAnimation table;
    // Filling the table first gives it a row 3 that the second load has to remove.
    LoadBytes(table, TableOf(3));
    LoadBytes(table, bytes);
    ASSERT_EQ(table.Count(), 3);
    // With a gap, index and ID part ways: index 2 holds ID 5. FindItem answers null for the
    // missing ID 3, so it suits a check for existence, while ItemByID raises an error.
    EXPECT_EQ(table.GetItem(2)->ID, 5);
    EXPECT_EQ(table.ItemByID(2)->Name, "Blast 2");
    EXPECT_EQ(table.FindItem(3), nullptr);
    EXPECT_EQ(SaveBytes(table), bytes);
}

// A stream that ends early leaves an empty table, not a mix of old and new rows. The cuts fall
// after the first byte, halfway, and just before the last byte.
TEST(AnimationTableTest, FailureClearsTheTable) {
    const TBytes bytes = TableOf(3);
    for (size_t cut : {size_t{1}, bytes.size() / 2, bytes.size() - 1}) {
        TQyrAnimation table;
        // The full load comes first so that a count of 0 proves the rows were cleared and not
        // merely never read.
        LoadBytes(table, bytes);
        EXPECT_THROW(LoadBytes(table, TBytes(bytes.begin(),
                                             bytes.begin() + static_cast<std::ptrdiff_t>(cut))),
                     EReadError)
            << cut;
        EXPECT_EQ(table.Count(), 0);
    }
}

// ItemByIndex counts from 0 and ItemByID from 1, so with two rows the first bad values are index 2
// and ID 3. Unlike the lists inside an animation, the table raises an error for them.
TEST(AnimationTableTest, LookupsRaiseTheAnimationText) {
    TQyrAnimation table;
    table.SetItemCount(2);
    EXPECT_EQ(table.ItemByIndex(1)->ID, 2);
    EXPECT_EQ(table.ItemByID(1)->ID, 1);
    const std::string text = "Event script referenced a battle animation that does not exist.";
    EXPECT_TRUE(RaisesMessage([&] { table.ItemByIndex(2); }, text));
    EXPECT_TRUE(RaisesMessage([&] { table.ItemByIndex(-1); }, text));
    EXPECT_TRUE(RaisesMessage([&] { table.ItemByID(3); }, text));
    // This table reports a missing row with the same text as the animations.
    TQyrCBAData data;
    data.SetItemCount(1);
    EXPECT_TRUE(RaisesMessage([&] { data.ItemByID(2); }, text));
}

TEST(AnimationTableTest, ClipboardTransfersParseAndSerialiseAfresh) {
    TQyrAnimation table;
    table.SetItemCount(1);
    FillAnimation(*table.GetItem(0), 3);
    TMemoryStream stream;
    table.SaveItem(0, stream);
    // Unlike a save of the row itself, SaveItem leaves it marked as changed.
    EXPECT_TRUE(table.GetItem(0)->Dirty);
    // Writing left the position at the end of the stream, so it must go back to the start before
    // the row can be read.
    stream.SetPosition(0);
    TQyrAnimation target;
    target.SetItemCount(1);
    target.LoadItem(0, stream);
    // The row that was read in is marked too, so the next save of its table builds its bytes from
    // the fields.
    EXPECT_TRUE(target.GetItem(0)->Dirty);
    EXPECT_EQ(target.GetItem(0)->Name, "Blast 3");
}

TEST(CBADataTest, RoundTripOfEveryField) {
    TQyrCBADataItem row(4);
    EXPECT_EQ(row.WeaponAnimation, 1);
    EXPECT_EQ(row.Pose, 3);
    // Fields at their default are not written, so a fresh row is just the closing 0 byte.
    EXPECT_EQ(SaveBytes(row), (TBytes{0x00}));
    // Each value below differs from its default, or its chunk would be missing: Pose goes to 0
    // because it starts at 3. Eleven fields give eleven chunk codes.
    row.Setting2 = 1;
    row.WeaponDisplay = 1;
    row.WeaponPose = 2;
    row.Movement = 3;
    row.AfterImage = 1;
    row.ExtraStrikes = 2;
    row.Ranged = 1;
    row.MissilePose = 5;
    row.MissileSpeed = 2;
    row.WeaponAnimation = 9;
    row.Pose = 0;
    const TBytes bytes = SaveBytes(row);
    EXPECT_EQ(ChunkCodes(bytes), (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14}));
    TQyrCBADataItem back(4);
    LoadBytes(back, bytes);
    EXPECT_EQ(SaveBytes(back), bytes);
    EXPECT_EQ(back.MissileSpeed, 2);
}

// Clear restores a full set whatever was there before. The shortened pose list and the changed
// speed come first so that the reset can be seen.
TEST(Animation2Test, ClearBuildsThirtyTwoPosesWithTwelveNames) {
    TQyrAnimation2Item set(1);
    set.Poses.SetItemCount(3);
    set.Speed = 5;
    set.Clear();
    EXPECT_EQ(set.Speed, 20);
    ASSERT_EQ(set.Poses.Count(), 32);
    ASSERT_EQ(set.WeaponPoses.Count(), 32);
    const char* names[] = {"Idle Stance",  "Right Hand",    "Left Hand",  "Skill",
                           "Dead",         "Damage",        "Bad Status", "Defend",
                           "Walking Left", "Walking Right", "Victory",    "Item"};
    // Only the first twelve poses have names; the remaining twenty, from index 12 to 31, are
    // blank.
    for (int32_t k = 0; k < 12; ++k)
        EXPECT_EQ(set.Poses.ItemByIndex(k)->Name, names[k]);
    EXPECT_EQ(set.Poses.ItemByIndex(12)->Name, "");
    EXPECT_EQ(set.Poses.ItemByIndex(31)->ID, 32);
    EXPECT_EQ(set.Poses.ItemByIndex(0)->PoseAnimation, 1);
    // The two lists hold 32 rows each but raise different texts, so an error tells which one was
    // addressed.
    EXPECT_TRUE(RaisesMessage([&] { set.Poses.ItemByIndex(32); },
                              "Event script referenced a battle pose that does not exist."));
    EXPECT_TRUE(RaisesMessage([&] { set.WeaponPoses.ItemByIndex(-1); },
                              "Event script referenced a weapon animation that does not exist."));
}

TEST(Animation2Test, RoundTrip) {
    TQyrAnimation2 table;
    table.SetItemCount(2);
    TQyrAnimation2Item* set = table.ItemByID(2);
    set->Name = "Knight";
    set->Speed = 14;
    // Only the pose at index 4 and the weapon pose at index 0 are changed; the others keep what
    // the set was built with.
    TQyrBattleMyCharacterItem* pose = set->Poses.ItemByIndex(4);
    pose->SheetName = "KnightSheet";
    pose->SheetIndex = 3;
    pose->PoseType = 1;
    pose->PoseAnimation = 8;
    TQyrCBAWeaponItem* weapon = set->WeaponPoses.ItemByIndex(0);
    weapon->Name = "Sword";
    weapon->SheetName = "Blades";
    weapon->SheetIndex = 2;
    const TBytes bytes = SaveBytes(table);
    TQyrAnimation2 back;
    LoadBytes(back, bytes);
    EXPECT_EQ(SaveBytes(back), bytes);
    EXPECT_EQ(ChunkCodes(SaveBytes(*back.ItemByID(2))), (std::vector<int32_t>{1, 2, 10, 11}));
    EXPECT_EQ(ChunkCodes(SaveBytes(*back.ItemByID(2)->Poses.ItemByIndex(4))),
              (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ChunkCodes(SaveBytes(*back.ItemByID(2)->WeaponPoses.ItemByIndex(0))),
              (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(back.ItemByIndex(1)->Poses.ItemByIndex(4)->PoseAnimation, 8);
    // A missing set is reported with the text for battle animations, both by ID and by index.
    EXPECT_TRUE(RaisesMessage([&] { back.ItemByID(3); },
                              "Event script referenced a battle animation that does not exist."));
    EXPECT_TRUE(RaisesMessage([&] { back.ItemByIndex(2); },
                              "Event script referenced a battle animation that does not exist."));
}

// A fresh record already has one command, with ID 1. ID 0 is as invalid as an index past the end,
// and both raise the command text.
TEST(BattleTest, FreshRecordAndCommands) {
    TQyrBattle battle;
    ASSERT_EQ(battle.Commands.Count(), 1);
    EXPECT_EQ(battle.Commands.ItemByIndex(0)->ID, 1);
    EXPECT_EQ(battle.DefeatCommonEvent, 1);
    EXPECT_EQ(battle.DefeatMap, 1);
    EXPECT_EQ(battle.Setting9, 1);
    // A command's name is written even when empty.
    EXPECT_EQ(SaveBytes(*battle.Commands.GetItem(0)), (TBytes{0x01, 0x00, 0x00}));
    // Only the command table is written for a fresh record.
    EXPECT_EQ(ChunkCodes(SaveBytes(battle)), (std::vector<int32_t>{10}));
    const std::string text = "Event script referenced a battle command that does not exist.";
    EXPECT_TRUE(RaisesMessage([&] { battle.Commands.ItemByIndex(1); }, text));
    EXPECT_TRUE(RaisesMessage([&] { battle.Commands.ItemByID(0); }, text));
}

// Fourteen fields are changed but fifteen chunks come out, because DefeatHandler is stored under
// codes 4 and 15 with the same value.
TEST(BattleTest, RoundTripWritesTheDefeatHandlerUnderBothCodes) {
    TQyrBattle battle;
    battle.AutoPlacement = 1;
    battle.DefeatHandler = 1;
    battle.Setting6 = 2;
    battle.BattleLayout = 2;
    // Setting9 starts at 1, so 0 is the value that makes it appear in the stream.
    battle.Setting9 = 0;
    battle.Commands.SetItemCount(3);
    battle.Commands.ItemByID(2)->Name = "Magic";
    battle.Commands.ItemByID(2)->CommandType = 1;
    battle.DefeatCommonEvent = 4;
    battle.WindowSize = 1;
    battle.TransparentWindows = 1;
    battle.DefeatTeleport = 1;
    battle.DefeatMap = 3;
    battle.DefeatX = 10;
    battle.DefeatY = 11;
    battle.DefeatDirection = 2;
    const TBytes bytes = SaveBytes(battle);
    EXPECT_EQ(ChunkCodes(bytes),
              (std::vector<int32_t>{2, 4, 6, 7, 9, 10, 15, 16, 20, 24, 25, 26, 27, 28, 29}));
    TQyrBattle back;
    LoadBytes(back, bytes);
    EXPECT_EQ(SaveBytes(back), bytes);
    EXPECT_EQ(back.Commands.ItemByID(2)->Name, "Magic");
    EXPECT_EQ(back.DefeatDirection, 2);
}

// Each chunk is a code, a length and a value, and a 0 code ends the record. Codes 4 and 15 set the
// same field in stream order, so neither takes precedence: 4 = 1 followed by 15 = 0 gives 0, and
// the reverse order gives 1.
TEST(BattleTest, LaterDefeatChunkWins) {
    TQyrBattle battle;
    LoadBytes(battle, TBytes{0x04, 0x01, 0x01, 0x0F, 0x01, 0x00, 0x00});
    EXPECT_EQ(battle.DefeatHandler, 0);
    LoadBytes(battle, TBytes{0x0F, 0x01, 0x00, 0x04, 0x01, 0x01, 0x00});
    EXPECT_EQ(battle.DefeatHandler, 1);
}

int32_t SinY(int32_t top, double angle, double line) {
    return top + static_cast<int32_t>(std::trunc(std::sin(angle) * 120.0 * line));
}

// Got is calculated while the table of cases is built; Name tells which case failed.
struct TLayoutCase {
    const char* Name;
    int32_t Got;
    int32_t Expected;
};

TEST(BattleLayoutTest, PositionsWithoutTerrain) {
    // The first argument is the battle condition (0 normal, 2 back attack, 3 surround, 4 pincer)
    // and the second the formation. The last three are the position counted from 0, the number in
    // the group and the terrain ID, where 0 means none.
    const TLayoutCase cases[] = {
        // The single member in a normal battle, h = 8.
        {"party x", TQyrBattle::GetPartyX(0, 0, 8, 0, 1, 0), 280},
        {"party y", TQyrBattle::GetPartyY(0, 0, 0, 1, 0), 134},
        // Back attack: v + 48 - h with v = Trunc(16 * (1 - 0.33)) = 10.
        {"party x back attack", TQyrBattle::GetPartyX(2, 0, 8, 1, 4, 0), 10 + 48 - 8},
        // Surround: P[1] < 0 stands left, P[0] right; y from table C.
        {"party x surround left", TQyrBattle::GetPartyX(3, 0, 8, 1, 2, 0), 0 + 24 + 8},
        {"party x surround right", TQyrBattle::GetPartyX(3, 0, 8, 0, 2, 0), 320 - (16 + 24 + 8)},
        {"party y surround", TQyrBattle::GetPartyY(3, 0, 0, 2, 0), SinY(112, 0.392, 0.5)},
        {"party x pincer", TQyrBattle::GetPartyX(4, 0, 8, 3, 4, 0), 172 - 8},
        // Enemies, normal: v + O + h.
        {"enemy x", TQyrBattle::GetEnemyX(0, 0, 10, 0, 3, 0), 16 + 48 + 10},
        {"enemy y", TQyrBattle::GetEnemyY(0, 0, 1, 3, 0), SinY(112, 0.392, 1.0)},
        {"enemy x back attack", TQyrBattle::GetEnemyX(2, 0, 10, 1, 2, 0), 320 - (0 + 0 + 10)},
        {"enemy x surround", TQyrBattle::GetEnemyX(3, 0, 10, 0, 2, 0), 144},
        {"enemy x surround odd", TQyrBattle::GetEnemyX(3, 0, 10, 1, 2, 0), 176},
        // Pincer with two visible enemies: position 1 left, position 0 right.
        {"enemy x pincer left", TQyrBattle::GetEnemyX(4, 0, 10, 1, 2, 0), 0 + 16 + 10},
        {"enemy x pincer right", TQyrBattle::GetEnemyX(4, 0, 10, 0, 2, 0), 320 - (16 + 16 + 10)},
        {"enemy y pincer", TQyrBattle::GetEnemyY(4, 0, 0, 2, 0), SinY(112, 0.392, 0.5)},
        {"enemy y normal B", TQyrBattle::GetEnemyY(0, 0, 0, 2, 0), 112},
        // Formation 2: W = 24000, T = 132, G = 196.
        {"party x formation 2", TQyrBattle::GetPartyX(0, 2, 8, 0, 1, 0), 320 - (12 + 24 + 8)},
        {"party y formation 2", TQyrBattle::GetPartyY(0, 2, 0, 1, 0), SinY(132, 0.196, 0.5)},
        // Outside the tables the entries read 0.
        {"party x beyond", TQyrBattle::GetPartyX(0, 0, 8, 9, 12, 0), 320 - (16 + 24 + 8)},
        {"enemy y beyond", TQyrBattle::GetEnemyY(0, 0, 3, 2, 0), 112},
    };
    for (const TLayoutCase& c : cases)
        EXPECT_EQ(c.Got, c.Expected) << c.Name;
}

TEST(BattleLayoutTest, TerrainGridReplacesTheBuiltInGrid) {
    TQyrGround ground;
    ground.SetItemCount(2);
    ground.ItemByID(2)->GridTop = 100;
    ground.ItemByID(2)->GridAngle = 500;
    ground.ItemByID(2)->GridSlant = 30000;
    // The layout functions are static and find terrain through the global table, so the local one
    // has to stand in for it during the test.
    TScopedGlobal<TQyrGround> scope(DbGround, &ground);
    EXPECT_EQ(TQyrBattle::GetPartyX(0, 0, 8, 0, 1, 2), 320 - (15 + 24 + 8));
    EXPECT_EQ(TQyrBattle::GetPartyY(0, 0, 0, 1, 2), SinY(100, 0.5, 0.5));
    // The terrain grid also takes the place of formation 2's own grid: y is 100 + 57 = 157, with
    // nothing of that formation's top line of 132.
    EXPECT_EQ(TQyrBattle::GetEnemyY(0, 2, 1, 2, 2), SinY(100, 0.5, 1.0));
    // Terrain 1 has the default grid: the same as no terrain in formation 0
    // except its top line, 120.
    EXPECT_EQ(TQyrBattle::GetPartyY(0, 2, 0, 1, 1), SinY(120, 0.392, 0.5));
    // No terrain row for the ID, or an ID of 0: the built-in grid.
    EXPECT_EQ(TQyrBattle::GetPartyY(0, 0, 0, 1, 3), 134);
    EXPECT_EQ(TQyrBattle::GetPartyY(0, 0, 0, 1, 0), 134);
}

// The facing depends on the condition alone except in a pincer, where it alternates with the
// position: even positions, which stand on the right, give 1 and odd ones, on the left, give 0.
TEST(BattleLayoutTest, EnemyFacing) {
    const int32_t expected[5][4] = {
        {0, 0, 0, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 0, 1, 0}};
    for (int32_t c = 0; c < 5; ++c)
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(TQyrBattle::GetEnemyFacing(c, i), expected[c][i]) << c << " " << i;
    // A condition past the last row gives 0, the same as a normal battle.
    EXPECT_EQ(TQyrBattle::GetEnemyFacing(5, 0), 0);
}

} // namespace
} // namespace kivo
