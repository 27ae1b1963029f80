// Items and skills: fields, membership arrays with their beyond values and
// trimming against the condition and attribute tables, lookups, broken rows.
#include <gtest/gtest.h>

#include "data/DataBaseObj.h"
#include "data/QD_Attrib.h"
#include "data/QD_Item.h"
#include "data/QD_Skill.h"
#include "data/QD_Status.h"
#include "support/ConditionTables.h"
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
using test::TScopedConditionTables;
using test::TScopedGlobal;

// Item and skill records are tested for their defaults, flag arrays, byte round trips, lookups and
// damaged input. SetBytes and Entries translate between plain lists and the flag arrays, whose IDs
// start at 1. The arrays differ in what they answer past their end: actor and class flags give 1,
// state and attribute flags give 0. Saving shortens the state and attribute arrays, so tests that
// look at untrimmed entries must do so before a save. FillItem and FillSkill supply the populated
// records for the round trips.
void SetBytes(TCountedArray& array, const std::vector<int32_t>& values) {
    // The count is set before the values, so IDs 1 to n exist when Set is called. For {1, 0, 1}
    // that means three entries, with ID 2 holding 0.
    array.SetCount(static_cast<int32_t>(values.size()), 0);
    int32_t id = 1;
    for (int32_t v : values)
        array.Set(id++, v);
}

TBytes Entries(const TCountedArray& array) {
    TBytes out;
    // Runs to StoredCount and not Count, because Count can be larger than the number of entries
    // actually held after a load without the block.
    for (int32_t id = 1; id <= array.StoredCount(); ++id)
        out.push_back(static_cast<uint8_t>(array.Get(id, 0)));
    return out;
}

// An item with no entries allows every ID tried here. A stored 0 is what refuses one, so a short
// array does not shut out the actors and classes that follow it.
TEST(ItemTest, ActorAndClassArraysAllowBeyondTheirEnd) {
    TQyrItemItem item(1);
    for (int32_t id : {-1, 0, 1, 5, 1000}) {
        EXPECT_EQ(item.GetActorFlag(id), 1) << id;
        EXPECT_EQ(item.GetClassFlag(id), 1) << id;
    }
    // Entry 2 refuses actor 2. IDs 4 and 0 fall outside the three entries, one on each side, and
    // both answer 1.
    SetBytes(item.ActorFlags, {1, 0, 1});
    EXPECT_EQ(item.GetActorFlag(1), 1);
    EXPECT_EQ(item.GetActorFlag(2), 0);
    EXPECT_EQ(item.GetActorFlag(3), 1);
    EXPECT_EQ(item.GetActorFlag(4), 1);
    EXPECT_EQ(item.GetActorFlag(0), 1);
    SetBytes(item.ClassFlags, {0});
    EXPECT_EQ(item.GetClassFlag(1), 0);
    EXPECT_EQ(item.GetClassFlag(2), 1);
}

// The opposite rule to the actor and class arrays: an ID without an entry answers 0.
TEST(ItemTest, ConditionAndAttributeArraysCarryNothingBeyondTheirEnd) {
    TQyrItemItem item(1);
    EXPECT_EQ(item.GetStateFlag(0), 0);
    EXPECT_EQ(item.GetStateFlag(1), 0);
    EXPECT_EQ(item.GetAttributeFlag(1), 0);
    item.SetStateCount(2);
    item.StateFlags.Set(2, 1);
    // Growing from two to four keeps entry 2 and adds zeros behind it, giving {0, 1, 0, 0}.
    item.SetStateCount(4); // grows with 0
    EXPECT_EQ(Entries(item.StateFlags), (TBytes{0, 1, 0, 0}));
    EXPECT_EQ(item.GetStateFlag(2), 1);
    EXPECT_EQ(item.GetStateFlag(5), 0);
    item.SetAttributeCount(1);
    item.AttributeFlags.Set(1, 1);
    EXPECT_EQ(item.GetAttributeFlag(1), 1);
    EXPECT_EQ(item.GetAttributeFlag(2), 0);
}

struct TSlotCase {
    uint8_t Type;
    // -1 stands for a type that has no equipment slot.
    int32_t Slot;
    bool Weapon;
    bool Armor;
};

// GoogleTest picks this up to describe a failing case. The cast to int matters because a uint8_t
// would be streamed as a character.
void PrintTo(const TSlotCase& c, std::ostream* os) {
    *os << "type " << int(c.Type);
}

class ItemSlotTest : public testing::TestWithParam<TSlotCase> {};

// Types 1 to 5 map to slot Type - 1, so a weapon (1) gets slot 0 and armor (2 to 5) gets slots 1
// to 4. Other types give -1, including 255, where a plain subtraction would give 254.
TEST_P(ItemSlotTest, EquipSlotFollowsTheType) {
    TQyrItemItem item(1);
    item.Type = GetParam().Type;
    EXPECT_EQ(item.GetEquipSlot(), GetParam().Slot);
    EXPECT_EQ(item.IsWeapon(), GetParam().Weapon);
    EXPECT_EQ(item.IsArmor(), GetParam().Armor);
}

INSTANTIATE_TEST_SUITE_P(
    Types, ItemSlotTest,
    testing::Values(TSlotCase{0, -1, false, false}, TSlotCase{1, 0, true, false},
                    TSlotCase{2, 1, false, true}, TSlotCase{3, 2, false, true},
                    TSlotCase{4, 3, false, true}, TSlotCase{5, 4, false, true},
                    TSlotCase{6, -1, false, false}, TSlotCase{10, -1, false, false},
                    TSlotCase{11, -1, false, false}, TSlotCase{255, -1, false, false}));

// Both conditions must hold, and the byte is compared with exactly 1: a weapon with 2 counts as
// one-handed, and so does armor with 1.
TEST(ItemTest, OnlyAWeaponWithByteOneIsTwoHanded) {
    struct {
        uint8_t Type, TwoHanded;
        bool Expected;
    } cases[] = {{1, 1, true}, {1, 0, false}, {1, 2, false}, {2, 1, false}, {0, 1, false}};
    for (const auto& c : cases) {
        TQyrItemItem item(1);
        item.Type = c.Type;
        item.TwoHanded = c.TwoHanded;
        EXPECT_EQ(item.IsTwoHanded(), c.Expected) << int(c.Type) << " " << int(c.TwoHanded);
    }
}

TEST(ItemTest, FreshItemHasOneWeaponAnimationRowAtItsReset) {
    TQyrItemItem item(4);
    ASSERT_EQ(item.WeaponAnimations.Count(), 1);
    TQyrCBADataItem* row = item.WeaponAnimations.GetItem(0);
    EXPECT_EQ(row->ID, 1);
    EXPECT_EQ(row->WeaponAnimation, 1);
    EXPECT_EQ(row->Pose, 3);
    EXPECT_EQ(item.Uses, 1);
    EXPECT_EQ(item.HitRate, 90);
    EXPECT_EQ(item.Setting69, -1);
    EXPECT_EQ(item.FieldUsable, 1);
    // Clear restores exactly one row.
    item.WeaponAnimations.SetItemCount(5);
    item.Clear();
    EXPECT_EQ(item.WeaponAnimations.Count(), 1);
}

// Trimming: the condition (attribute) table's row count and the last
// non-zero entry both cut the stored array; no table means no row limit.
struct TTrimCase {
    int32_t StatusRows; // -1: no table
    // Entries before the save, the first one belonging to ID 1.
    std::vector<int32_t> Flags;
    // Payload expected in the chunk, which is also what a reload must hold.
    TBytes Saved;
};

void PrintTo(const TTrimCase& c, std::ostream* os) {
    *os << c.StatusRows << " rows, " << c.Flags.size() << " flags";
}

class ConditionTrimTest : public testing::TestWithParam<TTrimCase> {};

TEST_P(ConditionTrimTest, ItemAndSkillArraysAreTrimmedOnSave) {
    const TTrimCase& c = GetParam();
    // Both tables get the same row count, so one Saved list fits all four arrays. The scope has to
    // outlive the saves, since trimming looks at the tables then.
    TScopedConditionTables tables(c.StatusRows, c.StatusRows);
    TQyrItemItem item(1);
    SetBytes(item.StateFlags, c.Flags);
    SetBytes(item.AttributeFlags, c.Flags);
    TQyrSkillItem skill(1);
    SetBytes(skill.StateFlags, c.Flags);
    SetBytes(skill.AttributeFlags, c.Flags);
    const TBytes itemBytes = SaveBytes(item);
    const TBytes skillBytes = SaveBytes(skill);
    EXPECT_EQ(ChunkPayload(itemBytes, 64), c.Saved);
    EXPECT_EQ(ChunkPayload(itemBytes, 66), c.Saved);
    EXPECT_EQ(ChunkPayload(skillBytes, 42), c.Saved);
    EXPECT_EQ(ChunkPayload(skillBytes, 44), c.Saved);
    // Saving trims the item's own array, not just the written bytes, so Count has already shrunk
    // here.
    EXPECT_EQ(item.StateFlags.Count, static_cast<int32_t>(c.Saved.size()));
    TQyrItemItem back(1);
    LoadBytes(back, itemBytes);
    EXPECT_EQ(Entries(back.StateFlags), c.Saved);
    // A cut at the row count can leave zeros at the end, which the next
    // save drops; otherwise a second save writes the same bytes.
    if (c.Saved.empty() || c.Saved.back() != 0) {
        // Example of the exception: {0, 1, 0, 0} with one row saves {0}. After the reload no
        // non-zero entry is left, so the next save would store nothing and the bytes would differ.
        EXPECT_EQ(SaveBytes(back), itemBytes);
    }
}

// The saved length is the smaller of the last non-zero ID and the row count. For {0, 1, 0, 1} with
// three rows, min(4, 3) = 3 leaves {0, 1, 0}; without a table, {0, 1, 0, 0} stops at ID 2. A table
// with no rows removes all entries, and a value of 2 is kept as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConditionTrimTest,
    testing::Values(TTrimCase{-1, {0, 1, 0, 0}, {0, 1}}, TTrimCase{10, {0, 1, 0, 0}, {0, 1}},
                    // The row cut comes after the last non-zero entry is found,
                    // so zeros before the cut stay.
                    TTrimCase{1, {0, 1, 0, 0}, {0}}, TTrimCase{3, {0, 1, 0, 1}, {0, 1, 0}},
                    TTrimCase{2, {1, 0, 1}, {1, 0}}, TTrimCase{3, {1, 1, 1, 1}, {1, 1, 1}},
                    TTrimCase{0, {1, 1}, {}}, TTrimCase{-1, {0, 0, 0}, {}}, TTrimCase{5, {}, {}},
                    TTrimCase{-1, {1, 0, 2}, {1, 0, 2}}));

TEST(ItemTest, TrimUsesEachTablesOwnRowCount) {
    // The first number is the condition table's row count, the second the attribute table's.
    // Different values reveal a mix-up: five entries must become two in chunk 64 and four in chunk
    // 66.
    TScopedConditionTables tables(2, 4);
    TQyrItemItem item(1);
    SetBytes(item.StateFlags, {1, 1, 1, 1, 1});
    SetBytes(item.AttributeFlags, {1, 1, 1, 1, 1});
    // Trailing zeros matter in this array. A missing actor entry reads as 1, so dropping them
    // would turn six refusals into permissions.
    SetBytes(item.ActorFlags, {0, 0, 0, 0, 0, 0}); // saved as it is
    const TBytes bytes = SaveBytes(item);
    EXPECT_EQ(ChunkPayload(bytes, 64), (TBytes{1, 1}));
    EXPECT_EQ(ChunkPayload(bytes, 66), (TBytes{1, 1, 1, 1}));
    EXPECT_EQ(ChunkPayload(bytes, 62), (TBytes{0, 0, 0, 0, 0, 0}));
}

// With one row in each table a save would cut {0, 1, 1} down to {0}. Assign must do no such
// cutting, neither in the source nor in the copy, which still answers for ID 3.
TEST(ItemTest, CopyLeavesTheSourcesArraysUntrimmed) {
    TScopedConditionTables tables(1, 1);
    TQyrItemItem source(1);
    SetBytes(source.StateFlags, {0, 1, 1});
    TQyrItemItem copy(1);
    copy.Assign(source);
    EXPECT_EQ(Entries(source.StateFlags), (TBytes{0, 1, 1}));
    EXPECT_EQ(copy.GetStateFlag(3), 1);
}

// Values are chosen away from the defaults, such as Uses 0 against 1, HitRate 80 against 90 and
// FieldUsable 0 against 1. A field lost in a round trip then shows up instead of matching a fresh
// item by chance.
void FillItem(TQyrItemItem& i) {
    i.Name = "Flame Sword";
    i.Description = "Burns";
    i.Type = 1;
    i.Price = 1200;
    i.Uses = 0;
    i.Attack = 10;
    i.Defense = 2;
    i.Spirit = 3;
    i.Agility = 4;
    i.TwoHanded = 1;
    i.AttackSPCost = 5;
    i.HitRate = 80;
    i.CriticalBonus = 6;
    i.Animation = 7;
    i.FirstStrike = i.AttacksTwice = i.AttacksAll = i.IgnoresEvasion = 1;
    i.PreventsCritical = i.RaisesEvasion = i.HalvesSPCost = i.NoTerrainDamage = 1;
    i.Cursed = 1;
    i.Scope = 1;
    i.HPRate = 10;
    i.HPPoints = 20;
    i.SPRate = 30;
    i.SPPoints = 40;
    i.FieldOnly = 1;
    i.DeadOnly = 1;
    // Each boost gets its own value, 1 upward, so swapped positions would be noticed. Index 5
    // holds 6, which the round trip checks.
    for (int32_t k = 0; k < TQyrItemItem::BoostCount; ++k)
        i.Boosts[k] = k + 1;
    i.UseSkillMessage = 1;
    i.SkillID = 9;
    i.SwitchID = 8;
    i.FieldUsable = 0;
    i.BattleUsable = 1;
    SetBytes(i.ActorFlags, {1, 0, 1});
    // Ends in a non-zero entry, so trimming trailing zeros leaves both entries in place.
    SetBytes(i.StateFlags, {0, 1});
    SetBytes(i.AttributeFlags, {1});
    i.ConditionChance = 25;
    i.ConditionEffect = 1;
    i.Setting69 = 3;
    i.WeaponAnimations.SetItemCount(3);
    i.WeaponAnimations.GetItem(1)->WeaponDisplay = 1;
    i.WeaponAnimations.GetItem(2)->Ranged = 1;
    i.UsableAsSkill = 1;
    SetBytes(i.ClassFlags, {0, 1});
    i.ReturnFlight = 1;
    i.MissileTargets = 3;
}

TEST(ItemTest, RoundTripWritesEveryChunk) {
    TQyrItemItem item(2);
    FillItem(item);
    const TBytes bytes = SaveBytes(item);
    // Compares the codes as a sequence, so a missing, extra or reordered chunk fails here. A new
    // saved field needs its code added to this list.
    EXPECT_EQ(ChunkCodes(bytes),
              (std::vector<int32_t>{1,  2,  3,  5,  6,  11, 12, 13, 14, 15, 16, 17, 18, 20,
                                    21, 22, 23, 24, 25, 26, 27, 28, 29, 31, 32, 33, 34, 35,
                                    37, 38, 41, 42, 43, 44, 45, 46, 51, 53, 55, 57, 58, 61,
                                    62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 75, 76}));
    TQyrItemItem back(2);
    LoadBytes(back, bytes);
    EXPECT_EQ(SaveBytes(back), bytes);
    EXPECT_EQ(back.Boosts[5], 6);
    EXPECT_EQ(back.GetActorFlag(2), 0);
    EXPECT_EQ(back.GetClassFlag(1), 0);
    EXPECT_EQ(back.WeaponAnimations.Count(), 3);
    // The same row that FillItem reached as GetItem(2): indexes start at 0, IDs at 1.
    EXPECT_EQ(back.WeaponAnimations.ItemByID(3)->Ranged, 1);
}

TEST(ItemTest, CountChunkWithoutItsBlockStoresNothing) {
    // Chunk 61 says three actors but no chunk 62 follows: no entries are stored.
    TQyrItemItem item(1);
    // Chunk 61 has length 1 and value 3, and the 0 ends the item.
    LoadBytes(item, TBytes{61, 0x01, 0x03, 0x00});
    EXPECT_EQ(item.ActorFlags.Count, 3);
    EXPECT_EQ(item.ActorFlags.StoredCount(), 0);
    // Nothing is stored for actor 1 despite the count of three, so the answer is the value used
    // beyond the end, which is 1.
    EXPECT_EQ(item.GetActorFlag(1), 1);
}

void FillSkill(TQyrSkillItem& s) {
    s.Name = "Fire";
    s.Description = "Burns a foe";
    s.UseMessage1 = "casts";
    s.UseMessage2 = "Fire!";
    s.FailureMessage = 3;
    s.Kind = 5;
    s.SPCostPercent = 1;
    s.SPPercent = 10;
    s.SPCost = 4;
    s.Scope = 1;
    s.SwitchID = 2;
    s.Animation = 3;
    s.Sound.FileName = "Blaze";
    s.FieldUsable = 0;
    s.BattleUsable = 1;
    s.ReverseConditions = 1;
    s.AttackRate = 2;
    s.SpiritRate = 5;
    s.Variance = 6;
    s.Power = 50;
    s.SuccessRate = 90;
    s.AffectsHP = s.AffectsSP = s.AffectsAttack = s.AffectsDefense = s.AffectsSpirit =
        s.AffectsAgility = 1;
    s.Absorb = 1;
    s.IgnoreDefense = 1;
    s.Setting39 = 1;
    SetBytes(s.StateFlags, {1, 0, 1});
    SetBytes(s.AttributeFlags, {0, 1});
    s.ShiftsAttributes = 1;
    // The default is -1, so 0 is a real setting here and has to survive the save.
    s.Setting49 = 0;
    s.BattlerAnimations.SetItemCount(2);
    // Changes the second row, which has ID 2, so the reload must restore the row's contents as
    // well as the row count.
    s.BattlerAnimations.GetItem(1)->Pose = 7;
}

TEST(SkillTest, RoundTripWritesEveryChunk) {
    TQyrSkillItem skill(5);
    FillSkill(skill);
    const TBytes bytes = SaveBytes(skill);
    // As with items, the order counts as well as the set of codes.
    EXPECT_EQ(ChunkCodes(bytes),
              (std::vector<int32_t>{1,  2,  3,  4,  7,  8,  9,  10, 11, 12, 13, 14, 16,
                                    18, 19, 20, 21, 22, 23, 24, 25, 31, 32, 33, 34, 35,
                                    36, 37, 38, 39, 41, 42, 43, 44, 45, 49, 50}));
    TQyrSkillItem back(5);
    LoadBytes(back, bytes);
    EXPECT_EQ(SaveBytes(back), bytes);
    EXPECT_EQ(back.Sound.FileName, "Blaze");
    EXPECT_EQ(back.GetStateFlag(3), 1);
    // The stored array is {0, 1}, so this 0 is a leading entry that trimming must keep to hold ID
    // 2 in its place.
    EXPECT_EQ(back.GetAttributeFlag(1), 0);
    EXPECT_EQ(back.BattlerAnimations.ItemByID(2)->Pose, 7);
}

TEST(SkillTest, FreshSkillHasItsDefaults) {
    TQyrSkillItem skill(1);
    EXPECT_EQ(skill.SpiritRate, 3);
    EXPECT_EQ(skill.Variance, 4);
    EXPECT_EQ(skill.SuccessRate, 100);
    EXPECT_EQ(skill.Setting49, -1);
    // A sound that is not set has this text as its name, not an empty string.
    EXPECT_EQ(skill.Sound.FileName, "(OFF)");
    ASSERT_EQ(skill.BattlerAnimations.Count(), 1);
    EXPECT_EQ(skill.BattlerAnimations.GetItem(0)->ID, 1);
    EXPECT_EQ(skill.GetStateFlag(1), 0);
}

TEST(SkillTest, PlainKindsAreZeroAndAboveThree) {
    // Indexed by kind: 1, 2 and 3 are the exceptions. The loop bound of 8 must match the number of
    // entries.
    const bool expected[] = {true, false, false, false, true, true, true, true};
    for (uint8_t kind = 0; kind < 8; ++kind) {
        TQyrSkillItem skill(1);
        skill.Kind = kind;
        EXPECT_EQ(skill.IsPlainKind(), expected[kind]) << int(kind);
    }
}

TEST(ItemsSkillsLookupTest, MissingRowsRaiseTheTablesText) {
    TQyrItem items;
    TQyrSkill skills;
    items.SetItemCount(3);
    skills.SetItemCount(3);
    EXPECT_EQ(items.ItemByID(3)->ID, 3);
    EXPECT_EQ(skills.ItemByID(1)->ID, 1);
    // With three rows, 0 and 4 are the nearest IDs outside the range, and -2 covers negative ones.
    for (int32_t id : {0, 4, -2}) {
        EXPECT_TRUE(RaisesMessage([&] { items.ItemByID(id); },
                                  "Event script referenced an item that does not exist."));
        EXPECT_TRUE(RaisesMessage([&] { skills.ItemByID(id); },
                                  "Event script referenced a skill that does not exist."));
    }
}

TEST(ItemsSkillsLookupTest, BrokenRowsRaiseTheReadErrorAndLeaveTheTableEmpty) {
    TQyrItem items;
    items.SetItemCount(2);
    // Filling the last row puts text, arrays and nested rows into the data, giving the cuts more
    // kinds of content to fall into.
    FillItem(*items.ItemByID(2));
    const TBytes whole = SaveBytes(items);
    // A cut of 1 leaves just the row count, and the last cut drops a single byte. Even that one
    // must fail, as a record is complete only with its end byte.
    for (size_t cut : {size_t{1}, whole.size() / 3, whole.size() / 2, whole.size() - 1}) {
        TQyrItem target;
        // Starts with four rows, so a count of 0 shows that a failed load also removes what the
        // table held before.
        target.SetItemCount(4);
        EXPECT_THROW(LoadBytes(target, TBytes(whole.begin(),
                                              whole.begin() + static_cast<std::ptrdiff_t>(cut))),
                     EReadError)
            << cut;
        EXPECT_EQ(target.Count(), 0);
    }
    // A membership block whose length runs past the end of the data.
    TQyrSkill skills;
    // One row with ID 1: chunk 41 gives a count of 2, then chunk 42 claims 0x7F = 127 bytes while
    // a single byte follows.
    EXPECT_THROW(LoadBytes(skills, TBytes{0x01, 0x01, 41, 0x01, 0x02, 42, 0x7F, 0x01}), EReadError);
    EXPECT_EQ(skills.Count(), 0);
    // A huge row count is read row by row until the data ends.
    EXPECT_THROW(LoadBytes(skills, TBytes{0x87, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x00}), EReadError);
    // The five count bytes carry seven bits each and make 2147483647. Row 1 is complete (ID 1, end
    // byte 0), the second is missing, and the row already read is dropped with the failure.
    EXPECT_EQ(skills.Count(), 0);
}

} // namespace
} // namespace kivo
