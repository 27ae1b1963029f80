// The system record: party and menu arrays, the save counter, music and
// sound records and the battle-test party.
#include <gtest/gtest.h>

#include <cstdint>

#include "data/QD_System.h"
#include "support/RecordBytes.h"

namespace kivo {
namespace {

using test::ChunkCodes;
using test::ChunkPayload;
using test::LoadBytes;
using test::SaveBytes;
using test::TBytes;

// The three members set beforehand must not survive the load: a record without party chunks gets
// one member, actor 1, not the old or an empty party. Indexes outside the party read 0 and do not
// raise.
TEST(System, RecordWithoutPartyChunksHasActorOne) {
    TQyrSystem system;
    system.PartyMembers.SetCount(3, 7);
    LoadBytes(system, {0});
    EXPECT_EQ(system.PartyCount(), 1);
    EXPECT_EQ(system.GetPartyMember(0), 1);
    EXPECT_EQ(system.GetPartyMember(1), 0);
    EXPECT_EQ(system.GetPartyMember(-1), 0);
    EXPECT_EQ(system.MenuCount(), 1);
    EXPECT_EQ(system.GetMenuCommand(1), 0);
}

// Chunk 21 carries the count and chunk 22 the members, two bytes each with the low byte first: 05
// 00 is 5 and 02 01 is 2 + 256 = 258. The count decides the party's size even when the block is
// shorter.
TEST(System, PartyEntriesPastTheStoredBlockReadZero) {
    TQyrSystem system;
    // Count 3, a block of 4 bytes: actors 5 and 258.
    LoadBytes(system, {21, 1, 3, 22, 4, 5, 0, 2, 1, 0});
    EXPECT_EQ(system.PartyCount(), 3);
    EXPECT_EQ(system.GetPartyMember(0), 5);
    EXPECT_EQ(system.GetPartyMember(1), 258);
    EXPECT_EQ(system.GetPartyMember(2), 0);
    EXPECT_EQ(system.GetPartyMember(3), 0);
}

// Saving changes the record itself: the counter goes up first and the new value is written. From
// -1 it reaches 0, which leaves chunk 91 out, and 128 takes two bytes, 81 00.
TEST(System, SaveCountsTheSave) {
    struct Case {
        int32_t Before, After;
        TBytes Chunk91; // empty: not written
    };
    // Past the largest number the count goes on from the smallest.
    const Case cases[] = {{0, 1, {1}},
                          {-1, 0, {}},
                          {126, 127, {127}},
                          {127, 128, {0x81, 0x00}},
                          {INT32_MAX, INT32_MIN, {0x88, 0x80, 0x80, 0x80, 0x00}}};
    for (const Case& c : cases) {
        TQyrSystem system;
        system.SaveCount = c.Before;
        const TBytes bytes = SaveBytes(system);
        EXPECT_EQ(system.SaveCount, c.After);
        EXPECT_EQ(ChunkPayload(bytes, 91), c.Chunk91) << c.Before;
    }
}

TEST(System, CopyingDoesNotCountASave) {
    TQyrSystem source, copy;
    source.SaveCount = 4;
    copy.Assign(source);
    EXPECT_EQ(source.SaveCount, 4);
    EXPECT_EQ(copy.SaveCount, 4);
}

// Code 91 is in this list because the save has just raised the counter from 0 to 1. The codes are
// compared in file order, so a chunk written in another place fails too.
TEST(System, ResetRecordWritesItsAlwaysWrittenChunksOnly) {
    TQyrSystem system;
    const std::vector<int32_t> codes = ChunkCodes(SaveBytes(system));
    std::vector<int32_t> expected = {22, 27};
    for (int32_t code = 31; code <= 38; ++code) expected.push_back(code);
    for (int32_t code = 41; code <= 52; ++code) expected.push_back(code);
    for (int32_t code = 61; code <= 66; ++code) expected.push_back(code);
    for (int32_t code : {82, 85, 91}) expected.push_back(code);
    EXPECT_EQ(codes, expected);
}

TEST(System, FieldsRoundTrip) {
    TQyrSystem system;
    system.Ship1Graphic = "Boat";
    system.AirshipIndex = 3;
    system.TitleGraphic = "Title1";
    system.SystemGraphic = "System1";
    system.PartyMembers.SetCount(3, 0);
    // Set counts entries from 1, while GetPartyMember counts from 0: entry 3 here is member 2
    // below. 65535 is the largest value an entry of two bytes can hold.
    system.PartyMembers.Set(1, 4);
    system.PartyMembers.Set(3, 65535);
    system.MenuCommands.SetCount(2, 1);
    system.Musics[1].FileName = "Battle1";
    system.Musics[1].Volume = 80;
    system.Sounds[11].FileName = "Item";
    system.Transitions[5] = 20;
    system.FontIndex = 1;
    system.EquipByClass = 1;
    system.ShowFrame = 1;
    system.FrameGraphic = "Frame1";
    system.MirrorAnimations = 1;
    system.TestBattleBackdrop = "Grass";
    system.TestParty.AddItem()->Level = 20;
    const TBytes bytes = SaveBytes(system);
    TQyrSystem read;
    LoadBytes(read, bytes);
    EXPECT_EQ(read.Ship1Graphic, "Boat");
    EXPECT_EQ(read.GetPartyMember(2), 65535);
    EXPECT_EQ(read.GetMenuCommand(1), 1);
    EXPECT_EQ(read.Musics[1].FileName, "Battle1");
    EXPECT_EQ(read.Musics[1].Volume, 80);
    EXPECT_EQ(read.Sounds[11].FileName, "Item");
    EXPECT_EQ(read.Transitions[5], 20);
    EXPECT_EQ(read.MirrorAnimations, 1);
    EXPECT_EQ(read.TestParty.ItemByIndex(0)->Level, 20);
    EXPECT_EQ(read.SaveCount, 1);
    // The first save stored a counter of 1 and the load brought it back. Without this step the
    // second save would write 2 and the bytes would differ.
    --read.SaveCount;
    EXPECT_EQ(SaveBytes(read), bytes);
}

// The payload 84 A2 70 is 4 * 16384 + 34 * 128 + 112 = 70000. Its low 16 bits are 70000 - 65536 =
// 4464, saved again as A2 70, and the part cut off does not spill into slot 1.
TEST(TestParty, EquipmentKeepsTheLow16BitsOfEachSlotAlone) {
    TQyrTestPlayerItem member(1);
    // Slot 0 = 70000, slot 1 = 3.
    LoadBytes(member, {11, 3, 0x84, 0xA2, 0x70, 12, 1, 3, 0});
    EXPECT_EQ(member.GetEquipment(0), 4464);
    EXPECT_EQ(member.GetEquipment(1), 3);
    EXPECT_EQ(member.GetEquipment(5), 0);
    EXPECT_EQ(member.GetEquipment(-1), 0);
    EXPECT_EQ(ChunkPayload(SaveBytes(member), 11), (TBytes{0xA2, 0x70}));
}

TEST(TestParty, DefaultMemberIsTheEndByteAlone) {
    TQyrTestPlayerItem member(1);
    EXPECT_EQ(SaveBytes(member), TBytes{0});
    TQyrTestPlayer party;
    // An index outside the party gives null, so a caller has to test the result.
    EXPECT_EQ(party.ItemByIndex(0), nullptr);
}

} // namespace
} // namespace kivo
