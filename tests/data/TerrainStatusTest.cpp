// Terrain, attributes and conditions: fields, defaults, condition 1's own
// reset and save defaults, lookups and broken rows.
#include <gtest/gtest.h>

#include <numeric>

#include "data/QD_Attrib.h"
#include "data/QD_Ground.h"
#include "data/QD_Status.h"
#include "support/ExpectMessage.h"
#include "support/RecordBytes.h"

namespace kivo {
namespace {

using test::ChunkCodes;
using test::ChunkPayload;
using test::LoadBytes;
using test::RaisesMessage;
using test::SaveBytes;
using test::TBytes;

// Both ends are included: CodeRange(1, 7) gives seven codes. The last must not lie more than one
// below the first, or the size turns into a huge unsigned number.
std::vector<int32_t> CodeRange(int32_t first, int32_t last) {
    std::vector<int32_t> codes(static_cast<size_t>(last - first + 1));
    std::iota(codes.begin(), codes.end(), first);
    return codes;
}

// The parts are put one after another without sorting or removing duplicates. Callers list them in
// ascending order, since the result is compared with the chunks in the order they were saved.
std::vector<int32_t> Join(std::initializer_list<std::vector<int32_t>> parts) {
    std::vector<int32_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Each value that a fresh row's test lists is changed here, such as AirshipPassable to 0 and
// GridTop from 120 to 100, because a field at its default may leave no chunk. A field added to the
// record needs a value off its default here and its code in the round trip's list.
void FillGround(TQyrGroundItem& g) {
    g.Name = "Swamp";
    g.Damage = -3;
    g.EncounterRate = 150;
    g.Backdrop = "Marsh";
    g.Ship1Passable = 1;
    g.Ship2Passable = 1;
    g.AirshipPassable = 0;
    g.AirshipLandable = 0;
    g.BushDepth = 2;
    g.StepSound.FileName = "Splash";
    g.StepSound.Volume = 70;
    g.SoundOnDamageOnly = 1;
    g.BackgroundType = 1;
    g.Panorama1 = "Sky";
    g.Panorama1ScrollX = 1;
    g.Panorama1ScrollY = 1;
    g.Panorama1SpeedX = 3;
    g.Panorama1SpeedY = -2;
    g.UsePanorama2 = 1;
    g.Panorama2 = "Clouds";
    g.Panorama2ScrollX = 1;
    g.Panorama2ScrollY = 1;
    g.Panorama2SpeedX = 5;
    g.Panorama2SpeedY = 6;
    g.SpecialBattles = 15;
    g.InitiativeChance = 20;
    g.BackAttackChance = 30;
    g.SurroundChance = 40;
    g.PincerChance = 50;
    g.Setting45 = 7;
    g.GridTop = 100;
    g.GridAngle = 300;
    g.GridSlant = 20000;
}

TEST(GroundTest, FreshRowHasTheDefaults) {
    TQyrGroundItem g(1);
    EXPECT_EQ(g.EncounterRate, 100);
    EXPECT_EQ(g.AirshipPassable, 1);
    EXPECT_EQ(g.AirshipLandable, 1);
    EXPECT_EQ(g.StepSound.FileName, "(OFF)");
    EXPECT_EQ(g.InitiativeChance, 15);
    EXPECT_EQ(g.BackAttackChance, 10);
    EXPECT_EQ(g.SurroundChance, 10);
    EXPECT_EQ(g.PincerChance, 5);
    EXPECT_EQ(g.GridTop, 120);
    EXPECT_EQ(g.GridAngle, 392);
    EXPECT_EQ(g.GridSlant, 16000);
    // The bush depth block and the step sound record are always written.
    EXPECT_EQ(ChunkCodes(SaveBytes(g)), (std::vector<int32_t>{11, 15}));
}

TEST(GroundTest, RoundTripWritesEveryFieldAndReadsItBack) {
    TQyrGroundItem g(3);
    FillGround(g);
    const TBytes bytes = SaveBytes(g);
    // The pair {9, 11} stands for those two codes alone, not for a range, so code 10 is not
    // expected.
    EXPECT_EQ(ChunkCodes(bytes), Join({CodeRange(1, 7),
                                       {9, 11},
                                       CodeRange(15, 17),
                                       CodeRange(21, 25),
                                       CodeRange(30, 35),
                                       CodeRange(40, 48)}));
    TQyrGroundItem back(3);
    LoadBytes(back, bytes);
    // Comparing the two saves covers all the written fields at once; the checks after it name a
    // few values, so that a wrong but stable encoding is seen as well.
    EXPECT_EQ(SaveBytes(back), bytes);
    EXPECT_EQ(back.Damage, -3);
    EXPECT_EQ(back.StepSound.FileName, "Splash");
    EXPECT_EQ(back.GridSlant, 20000);
}

TEST(GroundTest, RowWithoutAirshipChunksLetsTheAirshipPassAndLand) {
    TQyrGroundItem g(1);
    // Both flags start at 0, so the 1s checked below can come from nothing but the load's reset.
    g.AirshipPassable = 0;
    g.AirshipLandable = 0;
    // Chunk 2 (damage 5) only: the airship flags take their reset values.
    LoadBytes(g, TBytes{0x02, 0x01, 0x05, 0x00});
    EXPECT_EQ(g.Damage, 5);
    EXPECT_EQ(g.AirshipPassable, 1);
    EXPECT_EQ(g.AirshipLandable, 1);
}

TEST(AttribTest, RankRatesOutsideTheRanksAreZero) {
    TQyrAttribItem a(1);
    const int32_t expected[] = {300, 200, 100, 50, 0};
    for (int32_t rank = 0; rank < 5; ++rank)
        EXPECT_EQ(a.GetRankRate(rank), expected[rank]) << rank;
    EXPECT_EQ(a.GetRankRate(5), 0);
    EXPECT_EQ(a.GetRankRate(-1), 0);
    // Rank 4 has a default rate of 0, the same answer as for a rank outside the table. A rate of
    // 25 shows that rank 4 is really looked up.
    a.RankRates[4] = 25;
    EXPECT_EQ(a.GetRankRate(4), 25);
}

TEST(AttribTest, RoundTrip) {
    TQyrAttribItem a(2);
    a.Name = "Fire";
    a.AttributeType = 1;
    for (int32_t r = 0; r < 5; ++r)
        a.RankRates[r] = 10 * (r + 1);
    const TBytes bytes = SaveBytes(a);
    EXPECT_EQ(ChunkCodes(bytes), Join({{1, 2}, CodeRange(11, 15)}));
    TQyrAttribItem back(2);
    LoadBytes(back, bytes);
    EXPECT_EQ(SaveBytes(back), bytes);
    EXPECT_EQ(back.GetRankRate(2), 30);
    EXPECT_EQ(back.AttributeType, 1);
}

// Shared by the tests that need a fully written condition. The values are chosen to get a chunk
// for each code in kAllStatusCodes, and several of them, such as the rank chances 1 to 5, count
// upward so that swapped fields do not pass for each other.
void FillStatus(TQyrStatusItem& s) {
    s.Name = "Poison";
    s.Persistence = 1;
    s.Color = 9;
    s.Priority = 70;
    s.Restriction = 2;
    for (int32_t r = 0; r < 5; ++r)
        s.RankChances[r] = r + 1;
    s.HoldTurns = 2;
    s.RecoveryChance = 20;
    s.DamageRecoveryChance = 30;
    s.ParameterEffect = 1;
    s.AffectsAttack = 1;
    s.AffectsDefense = 1;
    s.AffectsSpirit = 1;
    s.AffectsAgility = 1;
    s.HitRate = 50;
    s.Evasion = 1;
    s.Reflect = 1;
    s.EquipLock = 1;
    s.BattlerPose = 9;
    s.SealByAttack = 1;
    s.AttackSealLimit = 4;
    s.SealBySpirit = 1;
    s.SpiritSealLimit = 5;
    s.HPEffect = 1;
    s.SPEffect = 1;
    for (int32_t m = 0; m < 5; ++m)
        s.Messages[m] = "message " + std::to_string(m + 1);
    s.BattleHPRate = 10;
    s.BattleHPPoints = 11;
    s.FieldHPSteps = 12;
    s.FieldHPPoints = 13;
    s.BattleSPRate = 14;
    s.BattleSPPoints = 15;
    s.FieldSPSteps = 16;
    s.FieldSPPoints = 17;
}

// The codes a filled row writes, in the order they are saved. Tests for a row that leaves some out
// copy the list and erase from it.
const std::vector<int32_t> kAllStatusCodes =
    Join({CodeRange(1, 5), CodeRange(11, 15), CodeRange(21, 23), CodeRange(30, 39),
          CodeRange(41, 46), CodeRange(51, 55), CodeRange(61, 68)});

// The ID given to the constructor picks the reset values, so it has to be known before the fields
// are first set.
TEST(StatusTest, ConditionOneHasItsOwnResetValues) {
    TQyrStatusItem death(1);
    EXPECT_EQ(death.Persistence, 1);
    EXPECT_EQ(death.Color, 5);
    EXPECT_EQ(death.Priority, 100);
    EXPECT_EQ(death.Restriction, 1);
    TQyrStatusItem other(2);
    EXPECT_EQ(other.Persistence, 0);
    EXPECT_EQ(other.Color, 6);
    EXPECT_EQ(other.Priority, 50);
    EXPECT_EQ(other.Restriction, 0);
    EXPECT_EQ(other.HitRate, 100);
    EXPECT_EQ(other.BattlerPose, 6);
    // Clear brings condition 1 back to its own values.
    death.Color = 9;
    death.Restriction = 0;
    death.Clear();
    EXPECT_EQ(death.Color, 5);
    EXPECT_EQ(death.Restriction, 1);
}

// One row of the table below: the condition's ID, the two values to save, and whether each of them
// is expected to leave a chunk.
struct TColorCase {
    int32_t ID;
    int32_t Color;
    int32_t Priority;
    bool HasColor;
    bool HasPriority;
};

// The test library finds this function through the type's namespace and uses it to print a failing
// case in words instead of raw bytes.
void PrintTo(const TColorCase& c, std::ostream* os) {
    *os << "condition " << c.ID << " colour " << c.Color << " priority " << c.Priority;
}

class StatusSaveDefaultsTest : public testing::TestWithParam<TColorCase> {};

// A value may be left out only if loading the same row puts it back. Condition 1 with colour 6
// must write chunk 3, since its reset colour is 5 and the 6 would be lost; condition 2 resets to 6
// and can leave it out.
TEST_P(StatusSaveDefaultsTest, ColourAndPriorityAreLeftOutAtTheRowsOwnDefault) {
    const TColorCase c = GetParam();
    TQyrStatusItem s(c.ID);
    s.Color = c.Color;
    s.Priority = c.Priority;
    const std::vector<int32_t> codes = ChunkCodes(SaveBytes(s));
    auto has = [&](int32_t code) {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    };
    EXPECT_EQ(has(3), c.HasColor);
    EXPECT_EQ(has(4), c.HasPriority);
    // The reader needs the same ID as the writer. Colour 5 is left out for condition 1, and a row
    // with ID 2 would read those bytes as colour 6.
    TQyrStatusItem back(c.ID);
    LoadBytes(back, SaveBytes(s));
    EXPECT_EQ(back.Color, c.Color);
    EXPECT_EQ(back.Priority, c.Priority);
}

// Conditions 1 and 2 each get three cases: both values at their defaults, the colour changed
// alone, and the priority changed alone. The changed value is the other row's default, so one
// default used for all rows would fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusSaveDefaultsTest,
    testing::Values(TColorCase{1, 6, 100, true, false}, TColorCase{1, 5, 100, false, false},
                    TColorCase{1, 5, 50, false, true}, TColorCase{2, 5, 50, true, false},
                    TColorCase{2, 6, 50, false, false}, TColorCase{2, 6, 100, false, true}));

// The bytes come from condition 2, which stores all five messages. The same bytes are then read
// into two rows, so the difference between them is due to the ID of the row that loads.
TEST(StatusTest, ConditionOneLosesItsThirdAndFourthMessagesOnLoad) {
    TQyrStatusItem source(2);
    FillStatus(source);
    const TBytes bytes = SaveBytes(source);
    TQyrStatusItem death(1);
    LoadBytes(death, bytes);
    EXPECT_EQ(death.Messages[0], "message 1");
    EXPECT_EQ(death.Messages[1], "message 2");
    EXPECT_EQ(death.Messages[2], "");
    EXPECT_EQ(death.Messages[3], "");
    EXPECT_EQ(death.Messages[4], "message 5");
    // Any other row keeps all five.
    TQyrStatusItem other(3);
    LoadBytes(other, bytes);
    EXPECT_EQ(other.Messages[2], "message 3");
    EXPECT_EQ(other.Messages[3], "message 4");
}

TEST(StatusTest, RoundTripOfEveryField) {
    for (int32_t id : {1, 2}) {
        TQyrStatusItem s(id);
        FillStatus(s);
        // Condition 1 would drop these two messages on loading, and the second save would then
        // differ from the first. Emptied in advance they leave no chunks, which is why codes 53
        // and 54 are erased from the expected list.
        if (id == 1) s.Messages[2] = s.Messages[3] = "";
        const TBytes bytes = SaveBytes(s);
        std::vector<int32_t> expected = kAllStatusCodes;
        if (id == 1) std::erase_if(expected, [](int32_t code) { return code == 53 || code == 54; });
        EXPECT_EQ(ChunkCodes(bytes), expected) << id;
        TQyrStatusItem back(id);
        LoadBytes(back, bytes);
        EXPECT_EQ(SaveBytes(back), bytes) << id;
        EXPECT_EQ(back.FieldSPPoints, 17);
        EXPECT_EQ(back.Restriction, 2);
    }
}

TEST(StatusTest, TableRowOneIsBuiltAsTheDeathCondition) {
    TQyrStatus table;
    table.SetItemCount(3);
    EXPECT_EQ(table.ItemByID(1)->Color, 5);
    EXPECT_EQ(table.ItemByID(2)->Color, 6);
    // A table read from bytes makes its rows with their IDs as well.
    TQyrStatus back;
    LoadBytes(back, SaveBytes(table));
    // A priority of 100 is condition 1's default and is not stored in its row. It comes back
    // because the row has its ID before its reset values are set; a row made without one would
    // show 50.
    EXPECT_EQ(back.ItemByID(1)->Priority, 100);
    EXPECT_EQ(back.ItemByID(3)->Priority, 50);
    EXPECT_EQ(SaveBytes(back), SaveBytes(table));
}

// IDs run from 1 to the item count, so with two rows 0, 3 and -1 all miss. A missing ID raises
// instead of giving null, and each table has a text of its own that is compared here.
TEST(TerrainStatusLookupTest, MissingRowsRaiseTheTablesText) {
    TQyrGround ground;
    TQyrAttrib attrib;
    TQyrStatus status;
    ground.SetItemCount(2);
    attrib.SetItemCount(2);
    status.SetItemCount(2);
    EXPECT_EQ(ground.ItemByID(2)->ID, 2);
    EXPECT_EQ(attrib.ItemByID(1)->ID, 1);
    EXPECT_EQ(status.ItemByID(2)->ID, 2);
    for (int32_t id : {0, 3, -1}) {
        EXPECT_TRUE(RaisesMessage([&] { ground.ItemByID(id); },
                                  "Event script referenced terrain that does not exist."));
        EXPECT_TRUE(RaisesMessage([&] { attrib.ItemByID(id); },
                                  "Event script referenced an attribute that does not exist."));
        EXPECT_TRUE(RaisesMessage([&] { status.ItemByID(id); },
                                  "Event script referenced a condition that does not exist."));
    }
}

TEST(TerrainStatusLookupTest, TruncatedRowsRaiseTheReadErrorAndLeaveTheTableEmpty) {
    TQyrStatus status;
    status.SetItemCount(3);
    // Row 2 is filled so that the cuts fall into many kinds of chunk, in codes, lengths, numbers
    // and texts, and not just between nearly empty rows.
    FillStatus(*status.ItemByID(2));
    const TBytes whole = SaveBytes(status);
    // Every cut inside the table is an error; none leaves rows behind.
    for (size_t cut = 1; cut < whole.size(); ++cut) {
        TQyrStatus target;
        // The target starts with five rows. A failed load must remove these as well as the rows it
        // had already read, or a caller that catches the error would go on with a mixed table.
        target.SetItemCount(5);
        TBytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_THROW(LoadBytes(target, part), EReadError) << cut;
        EXPECT_EQ(target.Count(), 0) << cut;
    }
    TQyrGround ground;
    // One row with ID 1 whose chunk 4 claims five bytes, of which a single one, 41, is there.
    EXPECT_THROW(LoadBytes(ground, TBytes{0x01, 0x01, 0x04, 0x05, 0x41}),
                 EReadError); // backdrop runs past the end
    EXPECT_EQ(ground.Count(), 0);
}

} // namespace
} // namespace kivo
