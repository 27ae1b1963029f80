// Actors and classes: curves, ranks trimmed against the condition and
// attribute tables, battle commands, equipment, learning rows and lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "data/DataBaseObj.h"
#include "data/QD_Attrib.h"
#include "data/QD_Job.h"
#include "data/QD_Player.h"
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

// A new actor is usable without any data being loaded: parameters 0 and 2 to 5 start at 1 on all
// 99 levels, while parameter 1 starts at 0.
TEST(Actor, FreshActor) {
    TQyrPlayerItem actor(1);
    for (int32_t level = 1; level <= 99; ++level) {
        EXPECT_EQ(actor.GetParameter(0, level), 1);
        EXPECT_EQ(actor.GetParameter(1, level), 0);
        for (int32_t p = 2; p <= 5; ++p) EXPECT_EQ(actor.GetParameter(p, level), 1);
    }
    EXPECT_EQ(actor.InitialLevel, 1);
    EXPECT_EQ(actor.FinalLevel, 99);
    EXPECT_EQ(actor.CriticalEnabled, 1);
    EXPECT_EQ(actor.CriticalChance, 30);
    EXPECT_EQ(actor.BattleX, 220);
    EXPECT_EQ(actor.BattleY, 120);
    EXPECT_EQ(actor.ExpBase, 300);
    EXPECT_EQ(actor.ExpExtra, 300);
    EXPECT_EQ(actor.BattlerSet, 1);
    EXPECT_EQ(actor.UnarmedAnimation, 1);
    // -1 marks an empty command slot, so command 0 stays distinct from no command.
    for (int32_t slot = 0; slot < 7; ++slot)
        EXPECT_EQ(actor.BattleCommands[static_cast<size_t>(slot)], -1);
    EXPECT_EQ(actor.Skills.Count(), 0);
}

// Parameters run from 0 to 5 and levels from 1 to 99. Writes outside that range are dropped
// without an error, and reads outside it give 0, so callers get no signal that an index was wrong.
TEST(Actor, ParameterAndCommandGettersOutsideTheirRange) {
    TQyrPlayerItem actor(1);
    actor.SetParameter(2, 99, 999);
    actor.SetParameter(6, 5, 7);
    actor.SetParameter(0, 100, 7);
    actor.BattleCommands[5] = 4;
    // The array has a seventh slot, but the getter covers slots 0 to 5 only. Slot 6 holds 9 here
    // and still reads as -1.
    actor.BattleCommands[6] = 9;
    struct Case {
        int32_t Value, Expected;
    };
    const Case cases[] = {
        {actor.GetParameter(2, 99), 999}, {actor.GetParameter(0, 100), 0},
        {actor.GetParameter(6, 5), 0},    {actor.GetParameter(-1, 1), 0},
        {actor.GetParameter(0, 0), 0},    {actor.GetBattleCommand(5), 4},
        {actor.GetBattleCommand(6), -1},  {actor.GetBattleCommand(-1), -1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.Value, c.Expected);
}

// Chunk 31 holds the six curves one after another, 99 levels of 2 bytes each: 6 * 99 * 2 = 1188
// bytes. A value lies at curve * 198 + (level - 1) * 2, so curve 3 at level 2 starts at byte 596,
// low byte first.
TEST(Actor, CurveBytesAreCurveMajorLittleEndian) {
    TQyrPlayerItem actor(1);
    actor.SetParameter(3, 2, 0x1234);
    const TBytes curves = ChunkPayload(SaveBytes(actor), 31);
    ASSERT_EQ(curves.size(), 1188u);
    EXPECT_EQ(curves[3 * 198 + 2], 0x34);
    EXPECT_EQ(curves[3 * 198 + 3], 0x12);
    EXPECT_EQ(curves[198], 0); // max SP at level 1
    EXPECT_EQ(curves[0], 1);
}

// Rank IDs count from 1 while the entries count from 0, so {0, 4} gives ID 1 rank 0 and ID 2 rank
// 4. ID 0 has no entry and reads as the default 2.
TEST(Actor, RanksBeyondTheArrayAreTwoAndGrowWithTwos) {
    TQyrPlayerItem actor(1);
    actor.StateRanks.SetEntries({0, 4});
    EXPECT_EQ(actor.GetStateRank(0), 2);
    EXPECT_EQ(actor.GetStateRank(1), 0);
    EXPECT_EQ(actor.GetStateRank(2), 4);
    EXPECT_EQ(actor.GetStateRank(3), 2);
    actor.SetStateRankCount(4);
    EXPECT_EQ(actor.GetStateRank(4), 2);
    actor.SetAttributeRankCount(2);
    EXPECT_EQ(actor.GetAttributeRank(1), 2);
    EXPECT_EQ(actor.GetAttributeRank(0), 2);
}

// One rank list, the number of rows in both database tables, the bytes expected in the rank chunk,
// and whether a count chunk goes with it.
struct TrimCase {
    std::vector<int32_t> Ranks;
    int32_t TableRows;
    std::vector<uint8_t> Stored;
    bool CountWritten;
};

class ActorRankTrim : public ::testing::TestWithParam<TrimCase> {};

// Trailing 2s are dropped first, because a missing entry reads as 2 anyway, and the rest is then
// cut to the number of table rows. The order shows in {2, 2, 2, 2, 2, 2, 2, 0} with 5 rows: the
// final 0 protects the 2s from the first step, so five of them are stored.
TEST_P(ActorRankTrim, SaveTrimsBothArrays) {
    const TrimCase& c = GetParam();
    test::TScopedConditionTables tables(c.TableRows, c.TableRows);
    TQyrJobItem job(1);
    TQyrPlayerItem actor(1);
    actor.StateRanks.SetEntries(c.Ranks);
    actor.AttributeRanks.SetEntries(c.Ranks);
    job.StateRanks.SetEntries(c.Ranks);
    // Actors and classes share the base type that holds the ranks, so one loop checks both.
    for (TQyrHeroBaseItem* row : std::initializer_list<TQyrHeroBaseItem*>{&actor, &job}) {
        const TBytes bytes = SaveBytes(*row);
        EXPECT_EQ(ChunkPayload(bytes, 72), c.Stored);
        const std::vector<int32_t> codes = ChunkCodes(bytes);
        // The count in chunk 71 is left out when it is 0, but chunk 72 is written even with no
        // bytes in it.
        EXPECT_EQ(std::find(codes.begin(), codes.end(), 71) != codes.end(), c.CountWritten);
        EXPECT_NE(std::find(codes.begin(), codes.end(), 72), codes.end());
        // Only the actor was given attribute ranks above, so chunk 74 is compared for it alone.
        if (row == &actor) {
            EXPECT_EQ(ChunkPayload(bytes, 74), c.Stored);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ranks, ActorRankTrim,
    ::testing::Values(TrimCase{{1, 2, 2}, 10, {1}, true}, // trailing 2s dropped
                      TrimCase{{2, 2, 2}, 10, {}, false}, // nothing left: count 0, empty block
                      TrimCase{{1, 1, 1, 1, 1, 1, 1, 0}, 5, {1, 1, 1, 1, 1}, true}, // cut to 5 rows
                      TrimCase{{2, 2, 2, 2, 2, 2, 2, 0}, 5, {2, 2, 2, 2, 2}, true}, // 2s before the cut stay
                      TrimCase{{3, 0}, 0, {}, false}, // no condition rows at all
                      TrimCase{{0, 2, 3}, 10, {0, 2, 3}, true}));

// Row counts of -1 stand for absent tables, which differ from tables with 0 rows: nothing is cut.
// Of nine ranks only the final 2 goes, leaving eight bytes.
TEST(Actor, WithoutADatabaseOnlyTrailingTwosAreDropped) {
    test::TScopedConditionTables none(-1, -1);
    TQyrPlayerItem actor(1);
    actor.StateRanks.SetEntries({1, 1, 1, 1, 1, 1, 1, 0, 2});
    EXPECT_EQ(ChunkPayload(SaveBytes(actor), 72), (TBytes{1, 1, 1, 1, 1, 1, 1, 0}));
}

// Slots run from 0 to 4. Writes to 5 and -1 are dropped, and an invalid slot reads as 0. The chunk
// holds 2 bytes per slot, low byte first, so slot 4 fills bytes 8 and 9 and 65535 uses the full
// range.
TEST(Actor, InitialEquipmentSlots) {
    TQyrPlayerItem actor(1);
    actor.SetInitialEquipment(0, 12);
    actor.SetInitialEquipment(4, 65535);
    actor.SetInitialEquipment(5, 3);
    actor.SetInitialEquipment(-1, 3);
    EXPECT_EQ(actor.GetInitialEquipment(0), 12);
    EXPECT_EQ(actor.GetInitialEquipment(4), 65535);
    EXPECT_EQ(actor.GetInitialEquipment(5), 0);
    EXPECT_EQ(ChunkPayload(SaveBytes(actor), 51), (TBytes{12, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}));
}

TEST(Actor, FieldsAndLearningRowsRoundTrip) {
    // Saving cuts ranks to the table sizes, so the tables need at least two rows for {4, 0} to
    // survive.
    test::TScopedConditionTables tables(10, 10);
    TQyrPlayerItem actor(3);
    actor.Name = "Alex";
    actor.Title = "Hero";
    actor.CharsetName = "Hero1";
    actor.FaceName = "Face1";
    actor.CriticalEnabled = 0;
    actor.TwoWeapons = 1;
    actor.ClassID = 2;
    actor.Setting67 = "x";
    actor.BattleCommands[0] = 1;
    actor.StateRanks.SetEntries({4, 0});
    TQyrPlayerLearningItem* learn = actor.Skills.AddItem();
    learn->Level = 5;
    learn->SkillID = 8;
    const TBytes bytes = SaveBytes(actor);
    TQyrPlayerItem read(3);
    LoadBytes(read, bytes);
    EXPECT_EQ(read.Name, "Alex");
    EXPECT_EQ(read.CriticalEnabled, 0);
    EXPECT_EQ(read.ClassID, 2);
    EXPECT_EQ(read.GetStateRank(1), 4);
    EXPECT_EQ(read.GetBattleCommand(0), 1);
    ASSERT_NE(read.Skills.ItemByIndex(0), nullptr);
    EXPECT_EQ(read.Skills.ItemByIndex(0)->SkillID, 8);
    EXPECT_EQ(read.Skills.ItemByIndex(1), nullptr);
    EXPECT_EQ(read.Skills.ItemByIndex(-1), nullptr);
    // Comparing a second save with the first also covers fields not checked one by one, such as
    // Title and Setting67.
    EXPECT_EQ(SaveBytes(read), bytes);
}

// The single 0 byte ends the record before any chunk. Loading must put the defaults back first, or
// the row would keep its old level 9.
TEST(Learning, RowReadWithoutChunksIsLevelOneSkillOne) {
    TQyrJobLearningItem row(1);
    row.Level = 9;
    LoadBytes(row, {0});
    EXPECT_EQ(row.Level, 1);
    EXPECT_EQ(row.SkillID, 1);
}

TEST(Job, FieldsRoundTrip) {
    test::TScopedConditionTables tables(10, 10);
    TQyrJobItem job(2);
    job.Name = "Knight";
    job.Setting2 = "unused";
    job.StrongGuard = 1;
    job.ExpCorrection = 4;
    job.SetParameter(5, 50, 321);
    job.Skills.AddItem()->Level = 3;
    const TBytes bytes = SaveBytes(job);
    TQyrJobItem read(2);
    LoadBytes(read, bytes);
    EXPECT_EQ(read.Name, "Knight");
    EXPECT_EQ(read.Setting2, "unused");
    EXPECT_EQ(read.StrongGuard, 1);
    EXPECT_EQ(read.GetParameter(5, 50), 321);
    EXPECT_EQ(read.Skills.Count(), 1);
    EXPECT_EQ(SaveBytes(read), bytes);
}

// Rows made by SetItemCount get IDs from 1. A missing ID raises an error naming the table's own
// kind of record, whereas the learning rows inside an actor return null for a bad index.
TEST(ActorsAndClasses, LookupsRaise) {
    TQyrPlayer actors;
    TQyrJob jobs;
    actors.SetItemCount(2);
    EXPECT_EQ(actors.ItemByID(2)->ID, 2);
    EXPECT_TRUE(test::RaisesMessage([&] { actors.ItemByID(3); },
                                    "Event script referenced a hero that does not exist."));
    EXPECT_TRUE(test::RaisesMessage([&] { jobs.ItemByID(1); },
                                    "Event script referenced a job class that does not exist."));
}

} // namespace
} // namespace kivo
