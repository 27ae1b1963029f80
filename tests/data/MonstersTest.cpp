// Enemies with their action patterns and ranks, troops with members,
// terrain flags and battle pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "data/DataBaseObj.h"
#include "data/QD_Attrib.h"
#include "data/QD_MonGroup.h"
#include "data/QD_Monster.h"
#include "data/QD_Status.h"
#include "support/ConditionTables.h"
#include "support/ExpectMessage.h"
#include "support/RecordBytes.h"

namespace kivo {
namespace {

using test::ChunkCodes;
using test::ChunkPayload;
using test::LoadBytes;
using test::SaveBytes;
using test::TBytes;

TEST(Monster, FreshEnemy) {
    TQyrMonsterItem enemy(1);
    for (int32_t v :
         {enemy.MaxHP, enemy.MaxSP, enemy.Attack, enemy.Defense, enemy.Spirit, enemy.Agility})
        EXPECT_EQ(v, 10);
    EXPECT_EQ(enemy.DropChance, 100);
    EXPECT_EQ(enemy.CriticalChance, 30);
    // A new enemy already owns one action, so a row added later lands at index 1. The round-trip
    // test below depends on this.
    ASSERT_EQ(enemy.Actions.Count(), 1);
    const TQyrMonsterActItem* act = enemy.Actions.ItemByIndex(0);
    EXPECT_EQ(act->ID, 1);
    EXPECT_EQ(act->ActionKind, 0);
    EXPECT_EQ(act->BasicAction, 0);
    EXPECT_EQ(act->ConditionType, 0);
    EXPECT_EQ(act->Rating, 50);
    EXPECT_EQ(enemy.Actions.ItemByIndex(1), nullptr);
    EXPECT_EQ(enemy.Actions.ItemByIndex(-1), nullptr);
}

// Rank lookups count from 1, so 0 and -1 are outside, as is an ID beyond the array. Such a read
// gives the neutral rank, 1 for conditions and 2 for attributes.
TEST(Monster, ConditionRanksReadOneOutsideAndAttributeRanksTwo) {
    TQyrMonsterItem enemy(1);
    EXPECT_EQ(enemy.GetStateRank(0), 1);
    EXPECT_EQ(enemy.GetStateRank(1), 1);
    EXPECT_EQ(enemy.GetAttributeRank(1), 2);
    EXPECT_EQ(enemy.GetAttributeRank(-1), 2);
    // Growing an array fills the new entries with the same values that a read outside it gives.
    enemy.SetStateRankCount(2);
    enemy.SetAttributeRankCount(2);
    EXPECT_EQ(enemy.StateRanks.Block, (TBytes{1, 1}));
    EXPECT_EQ(enemy.AttributeRanks.Block, (TBytes{2, 2}));
}

TEST(Monster, SaveTrimsTrailingOnesOfConditionsAndTwosOfAttributes) {
    // Ten condition rows leave the three state ranks uncapped, while two attribute rows cap the
    // four attribute ranks.
    test::TScopedConditionTables tables(10, 2);
    TQyrMonsterItem enemy(1);
    enemy.StateRanks.SetEntries({2, 1, 1});
    enemy.AttributeRanks.SetEntries({0, 2, 4, 2});
    const TBytes bytes = SaveBytes(enemy);
    // Chunk 31 is the number of entries in chunk 32. Of {2, 1, 1} the trailing ones fall away and
    // a single entry remains.
    EXPECT_EQ(ChunkPayload(bytes, 31), TBytes{1});
    EXPECT_EQ(ChunkPayload(bytes, 32), TBytes{2});
    // The last entry that is not 2 is the third; the two attribute rows are
    // fewer, so two entries stay, the 2 before the cut included.
    EXPECT_EQ(ChunkPayload(bytes, 34), (TBytes{0, 2}));
    TQyrMonsterItem read(1);
    LoadBytes(read, bytes);
    EXPECT_EQ(read.GetStateRank(1), 2);
    // Entry 2 was trimmed, yet it reads as 1 as before, because a missing entry gives the value
    // that was cut.
    EXPECT_EQ(read.GetStateRank(2), 1);
    // This entry was 4 before saving. The cap at two rows dropped it, so it comes back as the
    // neutral 2: trimming loses nothing, the cap can.
    EXPECT_EQ(read.GetAttributeRank(3), 2);
}

TEST(Monster, FieldsAndPatternsRoundTrip) {
    TQyrMonsterItem enemy(4);
    enemy.Name = "Slime";
    enemy.Graphic = "Slime1";
    enemy.Hue = 90;
    enemy.Floating = 1;
    enemy.MissesOften = 1;
    enemy.DropItem = 3;
    TQyrMonsterActItem* act = enemy.Actions.AddItem();
    act->ActionKind = 1;
    act->SkillID = 7;
    act->ConditionType = 2;
    act->ConditionMin = 3;
    act->SwitchOnAfter = 1;
    act->SwitchOnID = 9;
    const TBytes bytes = SaveBytes(enemy);
    TQyrMonsterItem read(4);
    LoadBytes(read, bytes);
    EXPECT_EQ(read.Name, "Slime");
    EXPECT_EQ(read.Floating, 1);
    // The new enemy starts with an action of its own, yet the count is 2 and not 3, so the loaded
    // rows do not pile up behind the default one.
    ASSERT_EQ(read.Actions.Count(), 2);
    EXPECT_EQ(read.Actions.ItemByIndex(1)->SkillID, 7);
    EXPECT_EQ(read.Actions.ItemByIndex(1)->SwitchOnID, 9);
    EXPECT_EQ(SaveBytes(read), bytes);
}

TEST(Monster, LookupRaises) {
    TQyrMonster enemies;
    EXPECT_TRUE(test::RaisesMessage([&] { enemies.ItemByID(1); },
                                    "Event script referenced a monster that does not exist."));
}

TEST(Troop, FreshTroopHasOnePageAndNoMembers) {
    TQyrMonGroupItem troop(1);
    EXPECT_EQ(troop.Members.Count(), 0);
    ASSERT_EQ(troop.Pages.Count(), 1);
    EXPECT_EQ(troop.Pages.ItemByID(1)->ID, 1);
    EXPECT_EQ(troop.Pages.ItemByID(1)->Script.GetCount(), 1);
    // A missing page gives nullptr, whereas a missing troop in the troop table raises.
    EXPECT_EQ(troop.Pages.ItemByID(5), nullptr);
}

TEST(Troop, TerrainFlagsReadOneOutsideTheArray) {
    TQyrMonGroupItem troop(1);
    EXPECT_EQ(troop.GetTerrainFlag(1), 1);
    EXPECT_EQ(troop.GetTerrainFlag(40), 1);
    // Entries count from 1: terrain 1 reads 0 and terrain 2 reads 1, while 0 and 3 lie outside and
    // read 1.
    troop.TerrainFlags.SetEntries({0, 1});
    EXPECT_EQ(troop.GetTerrainFlag(0), 1);
    EXPECT_EQ(troop.GetTerrainFlag(1), 0);
    EXPECT_EQ(troop.GetTerrainFlag(2), 1);
    EXPECT_EQ(troop.GetTerrainFlag(3), 1);
    // Saved as they are.
    troop.TerrainFlags.SetEntries({0, 1, 1});
    // The trailing ones stay in the file, unlike those of the condition ranks, although a missing
    // flag would read the same.
    EXPECT_EQ(ChunkPayload(SaveBytes(troop), 5), (TBytes{0, 1, 1}));
}

TEST(Troop, MembersPagesAndConditionsRoundTrip) {
    TQyrMonGroupItem troop(2);
    troop.Name = "Slimes";
    troop.AutoLayout = 1;
    troop.RandomAppearance = 1;
    // The two members differ in enemy (3 and 4), x (100 and 101) and hidden (0 and 1), so mixed-up
    // rows would show.
    for (int32_t k = 0; k < 2; ++k) {
        TQyrMonGroupMonsterItem* member = troop.Members.AddItem();
        member->EnemyID = 3 + k;
        member->X = 100 + k;
        member->Y = 80;
        member->Hidden = static_cast<uint8_t>(k);
    }
    // The fresh troop already has page 1, so this page gets ID 2, the one looked up after the
    // load.
    TQyrBattleEventPageItem* page = troop.Pages.AddItem();
    // The tc names are bit numbers, hence the shifts. The top bit, 0x8000, is added to check that
    // the load and save keep the whole word.
    page->Condition.Flags = (1 << tcTurn) | (1 << tcActorCommand) | 0x8000;
    page->Condition.TurnEvery = 2;
    page->Condition.CommandID = 4;
    page->Condition.ExhaustionMax = 50;
    const TBytes bytes = SaveBytes(troop);
    TQyrMonGroupItem read(2);
    LoadBytes(read, bytes);
    ASSERT_EQ(read.Members.Count(), 2);
    EXPECT_EQ(read.Members.ItemByIndex(1)->EnemyID, 4);
    EXPECT_EQ(read.Members.ItemByIndex(1)->Hidden, 1);
    EXPECT_EQ(read.Members.ItemByIndex(2), nullptr);
    ASSERT_EQ(read.Pages.Count(), 2);
    const TQyrBattleEventTrigger& condition = read.Pages.ItemByID(2)->Condition;
    EXPECT_TRUE(condition.Has(tcTurn));
    EXPECT_TRUE(condition.Has(tcActorCommand));
    EXPECT_FALSE(condition.Has(tcSwitchA));
    EXPECT_EQ(condition.Flags & 0x8000, 0x8000);
    EXPECT_EQ(condition.TurnEvery, 2);
    EXPECT_EQ(condition.ExhaustionMax, 50);
    EXPECT_EQ(SaveBytes(read), bytes);
}

TEST(BattlePage, ConditionFlagsAreALittleEndianWordAndZeroMeansNone) {
    TQyrBattleEventTrigger condition;
    // Chunk 1, length 2, two zero bytes and the closing 0: the flag word is written even when it
    // is zero.
    EXPECT_EQ(SaveBytes(condition), (TBytes{1, 2, 0, 0, 0}));
    condition.Flags = 0x0201;
    // 0x0201 is stored low byte first, as 0x01 and then 0x02.
    EXPECT_EQ(ChunkPayload(SaveBytes(condition), 1), (TBytes{0x01, 0x02}));
    TQyrBattleEventTrigger read;
    LoadBytes(read, {0});
    // After an empty record no condition from tcSwitchA to tcActorCommand is set. The limits
    // checked below still have their defaults, such as a maximum of 100.
    for (int32_t bit = tcSwitchA; bit <= tcActorCommand; ++bit)
        EXPECT_FALSE(read.Has(static_cast<TQyrBattlePageCondition>(bit)));
    EXPECT_EQ(read.EnemyHPMax, 100);
    EXPECT_EQ(read.ActorHPMax, 100);
    EXPECT_EQ(read.TurnActorID, 1);
}

TEST(BattlePage, ScriptLivesInChunks11And12) {
    TQyrBattleEventPageItem page(1);
    const std::vector<int32_t> codes = ChunkCodes(SaveBytes(page));
    // A fresh page writes the script chunks 11 and 12 although nothing was put into the script.
    EXPECT_EQ(codes, (std::vector<int32_t>{2, 11, 12}));
}

TEST(Troop, LookupRaises) {
    TQyrMonGroup troops;
    // One row gives the table ID 1, so 2 is the first ID that must raise.
    troops.SetItemCount(1);
    EXPECT_TRUE(
        test::RaisesMessage([&] { troops.ItemByID(2); },
                            "Event script referenced a monster group that does not exist."));
}

} // namespace
} // namespace kivo
