/*
 * Checks the party state kept during a game: members and their faces, the item stacks, gold,
 * timers, counters and their saved record, and at the end a small message queue. The fixture fills
 * a small database, then creates the save data, which builds the first party from it, so changes
 * to the database list need a Clear or a reset to show. Tests change the party through its
 * methods, or set fields directly to reach states the methods would not allow. The record tests
 * write the party to bytes, reset it, read it back, and also feed in damaged or out-of-range
 * bytes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/DataBaseObj.h"
#include "data/QD_Item.h"
#include "data/QD_Player.h"
#include "data/QD_Skill.h"
#include "data/QD_Status.h"
#include "data/QD_System.h"
#include "game/MessagePool.h"
#include "game/QGD_Party.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_Ship.h"
#include "game/QGD_System.h"
#include "game/QGD_Teleport.h"
#include "game/SaveData.h"
#include "media/RuntimeData.h"
#include "platform/Exceptions.h"
#include "support/Bytes.h"
#include "support/ExpectMessage.h"
#include "support/RecordBytes.h"
#include "support/ScratchFolder.h"

namespace kivo {
namespace {

using test::Bytes;
using test::Hex;

// An 8-bit bitmap of 4 x 2 faces of 48 x 48; every pixel of face f holds the
// palette index f + 1.
Bytes FaceSetBitmap() {
    // A width of 192 is divisible by 4, so the bitmap rows need no padding bytes.
    const int32_t width = 192, height = 96;
    // Pixels start after the 14-byte file header, the 40-byte info header and 256 palette entries
    // of 4 bytes, at 1078.
    const int32_t offset = 14 + 40 + 256 * 4;
    const int32_t size = offset + width * height;
    Bytes b;
    // Bitmap numbers are stored low byte first, and u36-style wide values would not fit one push,
    // so u32 is built from two u16 calls.
    auto u16 = [&](uint32_t v) {
        b.push_back(v & 0xFF);
        b.push_back((v >> 8) & 0xFF);
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    b.push_back('B');
    b.push_back('M');
    u32(size);
    u32(0);
    u32(offset);
    u32(40);
    u32(width);
    u32(height);
    u16(1);
    u16(8);
    u32(0);
    u32(width * height);
    u32(2835);
    u32(2835);
    u32(256);
    u32(0);
    // Entries are stored blue, green, red and a zero. The casts keep the low byte, so entry 100
    // has blue 300 - 256 = 44.
    for (int32_t i = 0; i < 256; i++) {
        b.push_back(static_cast<uint8_t>(i * 3));
        b.push_back(static_cast<uint8_t>(i * 5));
        b.push_back(static_cast<uint8_t>(i * 7));
        b.push_back(0);
    }
    // A positive height means the bottom row comes first, so the loop runs downwards while row
    // still counts from the top. Row 50 and column 100 give (50 / 48) * 4 + 100 / 48 + 1 = 7, the
    // index for face 6.
    for (int32_t row = height - 1; row >= 0; row--)
        for (int32_t x = 0; x < width; x++)
            b.push_back(static_cast<uint8_t>((row / 48) * 4 + x / 48 + 1));
    return b;
}

// Items of the test database.
enum : int32_t {
    Sword = 1,  // weapon
    Potion = 2, // medicine, 3 uses
    Stone = 3,  // plain, never used up (use count 0)
    Tome = 4,   // medicine that invokes a skill: never used up
    Heal = 5,   // skill item of the healing skill
    Warp = 6,   // skill item of the teleport skill
    Lever = 7,  // switch item, field and battle flags off
    Salve = 8,  // medicine for the field only
    Bomb = 9,   // skill item of the attack skill (scope 0)
    // IDs start at 1, so the last ID is also the count. Some inventory tests use IDs above it,
    // such as 60, as stacks can be gained for items without a database row.
    ItemCount = 9,
};

// Skills: 1 healing (scope 3, HP), 2 teleport, 3 attack (scope 0).
class PartyInfoTest : public ::testing::Test {
protected:
    // The folder and database must be filled before the save data is created at the end, because
    // creating it builds the starting party and loads its faces.
    void SetUp() override {
        GameFolder = Folder.Path();
        Folder.Write("FaceSet/Faces.bmp", FaceSetBitmap());
        DbPlayer->SetItemCount(5);
        for (int32_t id = 1; id <= 5; id++) {
            TQyrPlayerItem& a = *DbPlayer->ItemByID(id);
            a.Name = "Hero" + std::to_string(id);
            a.FaceName = "Faces";
            // Actor 1 shows face 2, actor 2 face 3 and so on, so a face that was mixed up with an
            // actor ID or a slot number is noticed.
            a.FaceIndex = id + 1;
            // Filling all 99 levels makes the values independent of level. Actor 2 has 200 HP, 20
            // SP and agility 11 throughout.
            for (int32_t level = 1; level <= 99; level++) {
                a.SetParameter(prMaxHP, level, 100 * id);
                a.SetParameter(prMaxSP, level, 10 * id);
                a.SetParameter(prAgility, level, 9 + id);
            }
        }
        DbSystem->PartyMembers.SetEntries({1, 2});

        DbSkill->SetItemCount(3);
        DbSkill->ItemByID(1)->Scope = 3;
        DbSkill->ItemByID(1)->AffectsHP = 1;
        DbSkill->ItemByID(2)->Kind = skTeleport;
        DbSkill->ItemByID(3)->Scope = 0;
        DbSkill->ItemByID(3)->AffectsHP = 1;

        DbItem->SetItemCount(ItemCount);
        Item(Sword, itWeapon);
        Item(Potion, itMedicine).Uses = 3;
        Item(Stone, itPlain).Uses = 0;
        Item(Tome, itMedicine).UsableAsSkill = 1;
        Item(Heal, itSkillItem).SkillID = 1;
        Item(Warp, itSkillItem).SkillID = 2;
        Item(Lever, itSwitchItem).FieldUsable = 0;
        Item(Salve, itMedicine).FieldOnly = 1;
        Item(Bomb, itSkillItem).SkillID = 3;

        Data = std::make_unique<TQyrgSaveData>();
        Party = GamePartyInfo;
    }
    void TearDown() override {
        // The save data goes while the database and the folder still exist. Clearing the global
        // folder keeps a later test from looking in a scratch folder that is gone.
        Data.reset();
        GameFolder.clear();
    }
    // Sets the type and returns the row, so a caller can change one more field in the same
    // statement. Other fields keep what they had.
    static TQyrItemItem& Item(int32_t id, uint8_t type) {
        TQyrItemItem& item = *DbItem->ItemByID(id);
        item.Type = type;
        return item;
    }
    std::vector<int32_t> Members() const {
        std::vector<int32_t> ids;
        // Slots below MemberCount must hold a member, since the pointer is used without a check.
        for (int32_t slot = 0; slot < Party->MemberCount; slot++)
            ids.push_back(Party->Member(slot)->ID);
        return ids;
    }
    // (item ID, count) of every entry.
    std::vector<std::pair<int32_t, int32_t>> Inventory() const {
        std::vector<std::pair<int32_t, int32_t>> entries;
        for (int32_t i = 0; i < Party->EntryCount; i++)
            entries.emplace_back(Party->ItemIDAt(i), Party->ItemCountAt(i));
        return entries;
    }
    // The face drawn in a slot: the palette index of its top-left pixel.
    int32_t FaceIn(int32_t slot) { return Party->FaceSheet(slot).Pixels()[0] - 1; }

    // Members are destroyed in reverse order, so the save data goes before the database and the
    // folder it was built from.
    test::TScratchFolder Folder;
    TQyrDataBase Database;
    std::unique_ptr<TQyrgSaveData> Data;
    TQyrgPartyInfo* Party = nullptr;
};

using Entries = std::vector<std::pair<int32_t, int32_t>>;

// ---- members and faces ----

TEST_F(PartyInfoTest, TheInitialPartyComesFromTheDatabase) {
    EXPECT_EQ(Members(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(FaceIn(0), 2);
    EXPECT_EQ(FaceIn(1), 3);
    EXPECT_EQ(Party->FaceSheet(0).Width(), 48);
    EXPECT_EQ(Party->FaceSheet(0).Transparent, 1);
    // Unknown actors, 0, duplicates and a fifth member are left out.
    DbSystem->PartyMembers.SetEntries({0, 3, 9, 3, 1, 2, 4, 5});
    // Clear does not leave the party empty but fills it again from the database list. The order of
    // the list is kept, and 5 finds the four places taken.
    Party->Clear();
    EXPECT_EQ(Members(), (std::vector<int32_t>{3, 1, 2, 4}));
    EXPECT_EQ(Party->MemberCount, 4);
}

TEST_F(PartyInfoTest, AddingAndRemovingMembers) {
    Party->AddMember(3);
    // A second add of the same actor and the add of a fifth member are ignored without an error.
    Party->AddMember(3);
    Party->AddMember(4);
    Party->AddMember(5);
    EXPECT_EQ(Members(), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_TRUE(Party->HasMember(4));
    EXPECT_FALSE(Party->HasMember(5));
    EXPECT_EQ(FaceIn(3), 5);
    // The members behind the removed one move up a slot and their faces move with them, so actors
    // 2, 3 and 4 now show faces 3, 4 and 5.
    Party->RemoveMember(1);
    EXPECT_EQ(Members(), (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(Party->Member(0)->ID, 2);
    EXPECT_EQ(FaceIn(0), 3);
    EXPECT_EQ(FaceIn(1), 4);
    EXPECT_EQ(FaceIn(2), 5);
    EXPECT_EQ(FaceIn(3), 5); // the freed slot keeps its old face
    EXPECT_EQ(Party->Member(3), nullptr);
    EXPECT_EQ(Party->Member(-1), nullptr);
    Party->RemoveMember(1);
    EXPECT_EQ(Party->MemberCount, 3);
}

TEST_F(PartyInfoTest, AnActorThatDoesNotExistLeavesThePartyAlone) {
    // Actor 6 has a row, as a save of an older version of the game leaves
    // it, and a face of its own, but the database does not hold it.
    GamePlayer->FindOrAddItem(6)->FaceNameOverride = "Faces";
    // The four IDs cover an actor with no row, zero, a negative number and one with a row but no
    // database entry. The check must therefore look at the database and not at the rows.
    for (int32_t id : {9, 0, -1, 6})
        EXPECT_TRUE(test::RaisesMessage([&] { Party->AddMember(id); },
                                        "Event script referenced a hero that does not exist."))
            << id;
    EXPECT_EQ(Members(), (std::vector<int32_t>{1, 2}));
}

TEST_F(PartyInfoTest, AMemberWithoutAFaceLeavesTheSheetEmpty) {
    // An empty name means no file is looked for and is allowed, while a name whose file is missing
    // raises an error.
    DbPlayer->ItemByID(3)->FaceName.clear();
    Party->AddMember(3);
    EXPECT_EQ(Party->FaceSheet(2).Pixels()[0], 0);
    DbPlayer->ItemByID(4)->FaceName = "Missing";
    EXPECT_THROW(Party->AddMember(4), Exception);
}

// ---- inventory ----

TEST_F(PartyInfoTest, ItemsStayAscendingWithCountsUpToNinetyNine) {
    // The sum of 120 is held to 99, and a loss of 200 from that stack removes the entry instead of
    // going below zero.
    Party->GainItem(60, 60);
    Party->GainItem(60, 60);
    EXPECT_EQ(Inventory(), (Entries{{60, 99}}));
    Party->GainItem(60, 1); // a full stack takes no more
    EXPECT_EQ(Party->ItemCount(60), 99);
    Party->LoseItem(60, 200);
    EXPECT_EQ(Inventory(), Entries{});

    // Gained in the order 7, 2, 9, the items must still end up sorted by ID.
    for (int32_t id : {7, 2, 9})
        Party->GainItem(id, id);
    Party->UseItemOnce(Potion); // item 2 now has 1 use
    // INT_MAX must be held to 99 without overflowing. Item 5 also lands between two entries, so
    // the use counts have to shift along: the 1 must stay with item 2 at index 0.
    Party->GainItem(5, INT_MAX);
    EXPECT_EQ(Inventory(), (Entries{{2, 2}, {5, 99}, {7, 7}, {9, 9}}));
    EXPECT_EQ(Party->EntryUses, (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(Party->EntryCount, 4);
    // An item ID of 0, a gain of zero or less, a loss of zero and the loss of an item not held
    // change nothing. The last loss takes the whole stack of 7 away.
    Party->GainItem(0, 3);
    Party->GainItem(4, 0);
    Party->GainItem(4, -3);
    Party->LoseItem(7, 0);
    Party->LoseItem(8, 1);
    Party->LoseItem(7, INT_MAX);
    EXPECT_EQ(Inventory(), (Entries{{2, 2}, {5, 99}, {9, 9}}));
    EXPECT_EQ(Party->ItemIDAt(3), 0);
    EXPECT_EQ(Party->ItemCountAt(-1), 0);
    EXPECT_EQ(Party->ItemCount(7), 0);
}

TEST_F(PartyInfoTest, UsesBelongToTheStack) {
    Party->GainItem(Potion, 2);
    // A Potion has 3 uses, so the first two leave both pieces in place and the third takes one
    // away and starts the count again at 0.
    Party->UseItemOnce(Potion);
    Party->UseItemOnce(Potion);
    EXPECT_EQ(Inventory(), (Entries{{Potion, 2}}));
    Party->UseItemOnce(Potion);
    EXPECT_EQ(Inventory(), (Entries{{Potion, 1}}));
    EXPECT_EQ(Party->EntryUses, (std::vector<uint8_t>{0}));
    // Losing a piece also resets the uses.
    Party->GainItem(Potion, 1);
    // The stack has one use counted here, and the loss of a piece leaves one Potion with that
    // count back at 0.
    Party->UseItemOnce(Potion);
    Party->LoseItem(Potion, 1);
    EXPECT_EQ(Party->EntryUses, (std::vector<uint8_t>{0}));

    Party->GainItem(Stone, 1);
    Party->GainItem(Tome, 1);
    // Five uses exceed what an ordinary medicine allows, yet the use count of 0 and the skill flag
    // keep both items. Using an item without an entry must not create one.
    for (int i = 0; i < 5; i++) {
        Party->UseItemOnce(Stone);
        Party->UseItemOnce(Tome);
        Party->UseItemOnce(Lever); // no entry
    }
    EXPECT_EQ(Party->ItemCount(Stone), 1);
    EXPECT_EQ(Party->ItemCount(Tome), 1);
    EXPECT_EQ(Party->ItemCount(Lever), 0);
}

TEST_F(PartyInfoTest, WornItemsCountForHasItem) {
    // The weapon is set straight on the actors and not taken from the inventory, so ItemCount
    // stays 0. Actor 3 wears one as well, but only party members are counted.
    GamePlayer->ItemByID(2)->SetEquipmentRaw(esWeapon, Sword);
    GamePlayer->ItemByID(3)->SetEquipmentRaw(esWeapon, Sword); // not in the party
    EXPECT_EQ(Party->EquippedCount(Sword), 1);
    EXPECT_EQ(Party->ItemCount(Sword), 0);
    EXPECT_TRUE(Party->HasItem(Sword));
    EXPECT_FALSE(Party->HasItem(Potion));
}

TEST_F(PartyInfoTest, ItemsUsableInTheCurrentScene) {
    struct TCase {
        int32_t Item;
        bool Menu, Battle;
    };
    // Stone has no use of its own and Warp has no target set yet. Bomb's attack skill works in
    // battle alone, and Salve in the menu alone.
    const TCase cases[] = {
        {Sword, false, false}, {Potion, true, true}, {Stone, false, false},
        {Tome, true, true},    {Heal, true, true},   {Warp, false, false},
        {Lever, false, false}, {Salve, true, false}, {Bomb, false, true},
    };
    for (const TCase& c : cases) {
        GameSystem->Scene = scMenu;
        EXPECT_EQ(Party->ItemUsableNow(c.Item), c.Menu) << c.Item;
        GameSystem->Scene = scBattle;
        EXPECT_EQ(Party->ItemUsableNow(c.Item), c.Battle) << c.Item;
        // In the field scene none of these items can be used, whatever its type.
        GameSystem->Scene = scField;
        EXPECT_FALSE(Party->ItemUsableNow(c.Item)) << c.Item;
    }
    GameSystem->Scene = scMenu;
    EXPECT_FALSE(Party->ItemUsableNow(0));
    // A skill item in the menu needs a member who may use it and can act.
    DbItem->ItemByID(Heal)->ActorFlags.SetEntries({0, 1});
    Party->Member(1)->AddCondition(1);
    EXPECT_FALSE(Party->ItemUsableNow(Heal));
    Party->Member(1)->RemoveCondition(1);
    EXPECT_TRUE(Party->ItemUsableNow(Heal));
    // Field use and battle use have a flag each. Both are set, so the Lever works in the menu and
    // in battle.
    Item(Lever, itSwitchItem).FieldUsable = 1;
    Item(Lever, itSwitchItem).BattleUsable = 1;
    EXPECT_TRUE(Party->ItemUsableNow(Lever));
    GameSystem->Scene = scBattle;
    EXPECT_TRUE(Party->ItemUsableNow(Lever));
}

TEST_F(PartyInfoTest, TeleportAndEscapeItemsNeedATargetThePermissionAndNoAirship) {
    GameSystem->Scene = scMenu;
    EXPECT_FALSE(Party->ItemUsableNow(Warp)); // only the escape row
    // Once a target is set, the item depends on the permission flag and the vehicle, which are
    // changed one at a time below.
    GameTeleport->SetTarget(3, 4, 5, false, 0);
    EXPECT_TRUE(Party->ItemUsableNow(Warp));
    GameSystem->CanTeleport = 0;
    EXPECT_FALSE(Party->ItemUsableNow(Warp));
    GameSystem->CanTeleport = 1;
    GameParty->Aboard = 1;
    GameParty->Vehicle = vkShip1;
    EXPECT_TRUE(Party->ItemUsableNow(Warp)); // a boat is no airship
    GameParty->Vehicle = vkAirship;
    EXPECT_FALSE(Party->ItemUsableNow(Warp));
    // The vehicle is still the airship, but nobody is aboard any more, and the escape checks below
    // pass with it. The two fields matter together.
    GameParty->Aboard = 0;

    // Warp still points at skill 2, so changing that skill's kind turns the same item into an
    // escape item. It then needs the escape point and the escape permission in place of the
    // teleport ones.
    DbSkill->ItemByID(2)->Kind = skEscape;
    EXPECT_FALSE(Party->ItemUsableNow(Warp)); // no escape point
    GameTeleport->EscapePosition().MapID = 2;
    EXPECT_TRUE(Party->ItemUsableNow(Warp));
    GameSystem->CanEscape = 0;
    EXPECT_FALSE(Party->ItemUsableNow(Warp));
}

// ---- gold, timers, counters ----

TEST_F(PartyInfoTest, GoldStaysWithinItsBounds) {
    Party->GainGold(500000);
    // The second gain would make 1000000 and is held to 999999. Adding INT_MAX to a full purse
    // must not overflow into a negative amount.
    Party->GainGold(500000);
    EXPECT_EQ(Party->Gold, 999999);
    Party->GainGold(INT_MAX);
    EXPECT_EQ(Party->Gold, 999999);
    Party->LoseGold(1000000);
    EXPECT_EQ(Party->Gold, 0);
    Party->GainGold(5);
    Party->LoseGold(INT_MAX);
    EXPECT_EQ(Party->Gold, 0);
    // A negative gain cannot take the gold below 0.
    Party->GainGold(-5);
    EXPECT_EQ(Party->Gold, 0);
}

TEST_F(PartyInfoTest, ATimerCountsDownItsSecondsAndStopsAtZero) {
    Party->SetTimer(0, 5);
    Party->StartTimer(0, true, false);
    // Setting 5 seconds stores 5 * 60 + 59 = 359 frames, and the seconds shown are the frames
    // divided by 60. The extra 59 make the first second last a full 60 updates.
    EXPECT_EQ(Party->Timer1Frames, 359);
    EXPECT_EQ(Party->Timer1Visible, 1);
    std::vector<int32_t> drops;
    int32_t seconds = Party->Timer1Seconds();
    for (int32_t update = 1; update <= 400; update++) {
        Party->UpdateTimers();
        if (Party->Timer1Seconds() != seconds) drops.push_back(update);
        seconds = Party->Timer1Seconds();
        if (update == 299) {
            EXPECT_EQ(Party->Timer1Running, 1);
            EXPECT_EQ(seconds, 1);
        }
    }
    // After 300 updates 359 - 300 = 59 frames are left, which reads as 0 seconds. The timer stops
    // and hides there, with those 59 frames kept.
    EXPECT_EQ(drops, (std::vector<int32_t>{60, 120, 180, 240, 300}));
    EXPECT_EQ(Party->Timer1Frames, 59);
    EXPECT_EQ(Party->Timer1Running, 0);
    EXPECT_EQ(Party->Timer1Visible, 0);
    EXPECT_EQ(Party->Timer2Frames, 0);

    // Zero seconds store 59 frames, so the first update already finds no whole second left: it
    // counts to 58, stops the timer and clears its battle flag.
    Party->SetTimer(1, 0);
    Party->StartTimer(1, false, true);
    EXPECT_EQ(Party->Timer2InBattle, 1);
    Party->UpdateTimers();
    EXPECT_EQ(Party->Timer2Running, 0);
    EXPECT_EQ(Party->Timer2Frames, 58);
    EXPECT_EQ(Party->Timer2InBattle, 0);
    // A stopped timer keeps its frames.
    Party->SetTimer(7, 2);
    Party->UpdateTimers();
    EXPECT_EQ(Party->Timer2Frames, 179);
}

TEST_F(PartyInfoTest, TimerSettingsAreBounded) {
    struct TCase {
        int32_t Seconds, Frames;
    };
    // The limit is 5999 seconds, or 5999 * 60 + 59 = 359999 frames. Negative input gives 0 frames
    // and not the 59 that zero seconds give, and INT_MAX must be held back before it is
    // multiplied.
    for (const TCase c : {TCase{6000, 359999},
                          {5999, 359999},
                          {5998, 359939},
                          {INT_MAX, 359999},
                          {-1, 0},
                          {INT_MIN, 0},
                          {0, 59}}) {
        Party->SetTimer(0, c.Seconds);
        EXPECT_EQ(Party->Timer1Frames, c.Frames) << c.Seconds;
    }
    EXPECT_EQ(Party->Timer1Seconds(), 0);
    Party->SetTimer(0, 6000);
    EXPECT_EQ(Party->Timer1Seconds(), 5999);
}

TEST_F(PartyInfoTest, TurnTests) {
    struct TCase {
        int32_t Interval, First, Turn;
        bool Matches;
    };
    // Interval 0 matches the first turn alone. Otherwise the turn must not lie before the first
    // one, and the distance must be a multiple of the interval: 2 from turn 3 on matches 3, 5 and
    // 7. With a first turn of INT_MIN and turn 0 the distance is 2^31, too large for 32 bits. It
    // is a multiple of INT_MIN but leaves 1 over when divided by INT_MAX.
    const TCase cases[] = {
        {0, 3, 3, true}, {0, 3, 4, false}, {0, 3, 6, false}, {2, 3, 1, false},
        {2, 3, 3, true}, {2, 3, 4, false}, {2, 3, 5, true},  {2, 3, 7, true},
        {3, 0, 0, true}, {3, 0, 2, false}, {3, 0, 6, true},
        // Intervals a troop page may hold beyond the editor's: every turn
        // from the first on for -1, the congruence for other negatives, and
        // no crash for the smallest first turn.
        {-1, INT_MIN, 0, true}, {-1, 2, 1, false}, {-1, 2, 5, true}, {-2, 1, 3, true},
        {-2, 1, 4, false}, {INT_MIN, INT_MIN, 0, true}, {INT_MAX, INT_MIN, 0, false},
    };
    for (const TCase& c : cases) {
        // The turn number is reached by counting from a reset, so cases do not depend on each
        // other.
        Party->ResetTurns();
        for (int32_t i = 0; i < c.Turn; i++)
            Party->CountTurn();
        EXPECT_EQ(Party->TurnMatches(c.Interval, c.First), c.Matches)
            << c.Interval << " " << c.First << " " << c.Turn;
    }
}

TEST_F(PartyInfoTest, AveragesAndFatigue) {
    EXPECT_EQ(Party->AverageAgility(), 10); // (10 + 11) div 2
    EXPECT_EQ(Party->AverageLevel(), 1);
    EXPECT_EQ(Party->FatiguePercent(), 0);
    TQyrgPlayerItem& a = *Party->Member(0);
    TQyrgPlayerItem& b = *Party->Member(1);
    // h = 50 + 200 of 300, s = 0 + 20 of 30: 100 - Trunc((5/6 * 2 + 2/3) * 100 / 3).
    a.HP = 50;
    a.SP = 0;
    EXPECT_EQ(Party->FatiguePercent(),
              100 - static_cast<int32_t>((250.0 / 300 * 2 + 20.0 / 30) * 100 / 3));
    // HP weighs twice as much as SP: (1.667 + 0.667) * 100 / 3 is 77.8, cut to 77, and 100 - 77 is
    // 23.
    EXPECT_EQ(Party->FatiguePercent(), 23);
    // A reading of 100 needs both shares at zero. SP is cleared by hand, and HP falls to zero with
    // condition 1.
    a.AddCondition(1);
    b.AddCondition(1);
    a.SP = b.SP = 0;
    EXPECT_EQ(Party->FatiguePercent(), 100);
    // Without any max SP a party at full HP reads 34.
    for (int32_t id : {1, 2})
        for (int32_t level = 1; level <= 99; level++)
            DbPlayer->ItemByID(id)->SetParameter(prMaxSP, level, 0);
    a.RemoveCondition(1);
    b.RemoveCondition(1);
    a.FullRecover();
    b.FullRecover();
    EXPECT_EQ(Party->FatiguePercent(), 34);
    // An empty party: averages 1, fatigue 0.
    Party->RemoveMember(1);
    Party->RemoveMember(2);
    EXPECT_EQ(Party->AverageAgility(), 1);
    EXPECT_EQ(Party->AverageLevel(), 1);
    EXPECT_EQ(Party->FatiguePercent(), 0);
}

// Points far outside their maximum (a member record that broke off before
// its limits were applied) fail the range check, at any size.
TEST_F(PartyInfoTest, FatigueOutsideItsRangeFailsTheCheck) {
    TQyrgPlayerItem& a = *Party->Member(0);
    TQyrgPlayerItem& b = *Party->Member(1);
    // Maximum HP 1 each: the share of INT_MAX points is far past any integer.
    a.ParamModifiers[prMaxHP] = b.ParamModifiers[prMaxHP] = INT_MIN;
    // Even 1000 points against a combined maximum of 2 give a share of at least 500, which puts
    // the result far below 0. The two extremes also go past what an integer can hold, and must
    // give the same error.
    for (int32_t hp : {INT_MAX, INT_MIN, 1000}) {
        a.HP = hp;
        EXPECT_TRUE(test::RaisesMessage([&] { (void)Party->FatiguePercent(); },
                                        "Assertion failure (QGD_PartyInfo, line 810)"))
            << hp;
    }
}

TEST_F(PartyInfoTest, CountersAndTheReset) {
    Party->CountBattle();
    Party->CountBattle();
    Party->CountVictory();
    Party->CountDefeat();
    Party->CountEscape();
    Party->CountStep();
    Party->GainItem(Potion, 3);
    Party->GainGold(10);
    Party->SetTimer(0, 3);
    Party->StartTimer(0, true, true);
    Party->AddMember(3);
    EXPECT_EQ(Party->BattleCount, 2);
    EXPECT_EQ(Party->StepCount, 1);
    // The reset also rebuilds the party from the database, so actor 3 is gone and the first two
    // are back.
    Data->ResetAll();
    EXPECT_EQ(Members(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(Party->EntryCount, 0);
    EXPECT_EQ(Party->Gold, 0);
    EXPECT_EQ(Party->Timer1Frames, 0);
    EXPECT_EQ(Party->Timer1Running, 0);
    // Adding the counters up checks them in one go, as none of them can be negative at this point.
    EXPECT_EQ(Party->BattleCount + Party->VictoryCount + Party->DefeatCount + Party->EscapeCount +
                  Party->StepCount + Party->BattleTurn,
              0);
}

// A saved counter at the largest number stays there; one below it counts on.
TEST_F(PartyInfoTest, CountersStopAtTheLargestNumber) {
    // The table holds references to the counters themselves. That is why the loop below can write
    // through a const case and set a start value before counting.
    TQyrgPartyInfo& p = *Party;
    struct TCase {
        const char* Name;
        int32_t& Counter;
        std::function<void()> Count;
    } cases[] = {
        {"battles", p.BattleCount, [&p] { p.CountBattle(); }},
        {"victories", p.VictoryCount, [&p] { p.CountVictory(); }},
        {"defeats", p.DefeatCount, [&p] { p.CountDefeat(); }},
        {"escapes", p.EscapeCount, [&p] { p.CountEscape(); }},
        {"turns", p.BattleTurn, [&p] { p.CountTurn(); }},
        {"steps", p.StepCount, [&p] { p.CountStep(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Negative starts count up like others, -1 to 0 for instance. The limit applies at
        // INT32_MAX alone.
        for (const int32_t start : {INT32_MAX - 1, INT32_MAX, INT32_MIN, -1}) {
            c.Counter = start;
            c.Count();
            // The largest number is handled apart because start + 1 would overflow there.
            EXPECT_EQ(c.Counter, start == INT32_MAX ? INT32_MAX : start + 1) << start;
        }
    }
}

// ---- record 109 ----

TEST_F(PartyInfoTest, RecordWritesAndReadsBackByteForByte) {
    // Taking actor 1 out and adding it again makes the order 2, 1, so a record that sorted its
    // members or fell back to the database list would show.
    Party->RemoveMember(1);
    Party->AddMember(1);
    Party->GainItem(7, 99);
    Party->GainItem(3, 5);
    // Item 3 was gained last but sorts first, so this use count belongs to item 3 and not to item
    // 7.
    Party->EntryUses[0] = 1;
    Party->Gold = 1234;
    Party->SetTimer(0, 5);
    Party->StartTimer(0, true, false);
    Party->Timer2Frames = 60;
    Party->Timer2InBattle = 1;
    Party->BattleCount = 3;
    Party->DefeatCount = 1;
    Party->VictoryCount = 2;
    Party->StepCount = 300;
    const Bytes bytes = test::SaveBytes(*Party);
    // Numbers are written seven bits at a time with the high bit on all but the last byte: 1234 is
    // 9 * 128 + 82, hence 89 52. The timer's 359 is 2 * 128 + 103, hence 82 67. Values still at
    // zero, such as the escape count, have no entry.
    EXPECT_EQ(test::ToHex(bytes),
              test::ToHex(Hex("01 01 02  02 04 02 00 01 00  0B 01 02  0C 04 03 00 07 00"
                              "  0D 02 05 63  0E 02 01 00  15 02 89 52  17 02 82 67"
                              "  18 01 01  19 01 01  1B 01 3C  1E 01 01  20 01 03  21 01 01"
                              "  23 01 02  2A 02 82 2C  00")));

    // The reset brings back the party 1, 2 with an empty inventory, so what is found after the
    // read must have come from the bytes.
    Data->ResetAll();
    DbPlayer->ItemByID(2)->CharsetName = "Leader";
    test::LoadBytes(*Party, bytes);
    EXPECT_EQ(Members(), (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(FaceIn(0), 3);
    // The walking party shows the loaded leader.
    EXPECT_EQ(GameParty->GraphicName, "Leader");
    EXPECT_EQ(Inventory(), (Entries{{3, 5}, {7, 99}}));
    EXPECT_EQ(Party->Timer1Seconds(), 5);
    EXPECT_EQ(test::SaveBytes(*Party), bytes);
}

TEST_F(PartyInfoTest, AnEmptyPartyIsSavedWithItsCounts) {
    Party->RemoveMember(1);
    Party->RemoveMember(2);
    const Bytes bytes = test::SaveBytes(*Party);
    // Members and items keep their counts and empty blocks in the record even with nothing in
    // them, unlike the plain numbers, which are left out at zero.
    EXPECT_EQ(test::ToHex(bytes), "01 01 00 02 00 0B 01 00 0C 00 0D 00 0E 00 00");
    test::LoadBytes(*Party, bytes);
    EXPECT_EQ(Party->MemberCount, 0);
}

TEST_F(PartyInfoTest, ADamagedRecordGivesTheReadError) {
    const Bytes bytes = test::SaveBytes(*Party);
    // The cuts fall after the first tag, after the second tag, and just before the end mark. Even
    // a record that lacks nothing but its end mark is refused.
    for (size_t cut : {size_t{1}, size_t{4}, bytes.size() - 1}) {
        const Bytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_THROW(test::LoadBytes(*Party, part), EReadError) << cut;
    }
    // A record that breaks off after a count of 7 and one member's block.
    EXPECT_THROW(test::LoadBytes(*Party, Hex("01 01 07  02 02 03 00  0B 01 05")), EReadError);
    EXPECT_EQ(Members(), (std::vector<int32_t>{3}));
    EXPECT_EQ(Party->MemberCount, 1);
    EXPECT_EQ(Party->EntryCount, 0);
    EXPECT_TRUE(Party->EntryItemIDs.empty());
}

TEST_F(PartyInfoTest, ARecordOutsideTheInvariantsIsBroughtBack) {
    // Six members with an unknown actor, 0 and a duplicate; an inventory out
    // of order with a duplicate, an ID 0, counts 0 and 150, a short count
    // block; gold and timers out of range.
    const Bytes bytes = Hex("01 01 07  02 0E 03 00 09 00 00 00 03 00 05 00 01 00 02 00"
                            "  0B 01 06  0C 0C 09 00 02 00 00 00 09 00 04 00 06 00"
                            "  0D 05 05 07 08 96 00  0E 06 01 02 03 04 05 06"
                            "  15 04 87 FF FF 7F  17 04 87 FF FF 7F  1B 05 8F FF FF FF 7F  00");
    test::LoadBytes(*Party, bytes);
    EXPECT_EQ(Members(), (std::vector<int32_t>{3, 5, 1, 2}));
    // Item 9 appears twice, and 5 + 150 is held to 99. Item 4 has a count of 0 and item 6 lies
    // past the end of the count block, so both are dropped along with ID 0.
    EXPECT_EQ(Inventory(), (Entries{{2, 7}, {9, 99}}));
    // The use counts follow their items through the sorting, and the merged item 9 keeps the 1 of
    // its first entry.
    EXPECT_EQ(Party->EntryUses, (std::vector<uint8_t>{2, 1}));
    EXPECT_EQ(Party->EntryCount, 2);
    EXPECT_EQ(Party->Gold, 999999);
    EXPECT_EQ(Party->Timer1Frames, 359999);
    // The five bytes for this timer read as -1, which becomes 0, while the first timer is held at
    // its upper limit.
    EXPECT_EQ(Party->Timer2Frames, 0);
    // A count above the block's length reads only the entries held.
    const Bytes shortBlock =
        Hex("01 01 03  02 02 04 00  0B 01 05  0C 02 06 00  0D 01 04  0E 00  00");
    test::LoadBytes(*Party, shortBlock);
    EXPECT_EQ(Members(), (std::vector<int32_t>{4}));
    EXPECT_EQ(Inventory(), (Entries{{6, 4}}));
    // The block of use counts is empty here, so the entry starts with 0 uses.
    EXPECT_EQ(Party->EntryUses, (std::vector<uint8_t>{0}));
}

// A saved member that the database no longer holds fails the read, after
// the rest of the party is in place without it.
TEST_F(PartyInfoTest, ASavedMemberTheDatabaseLacksFailsTheRead) {
    // The row and face exist, so the missing database entry alone makes the read fail.
    GamePlayer->FindOrAddItem(6)->FaceNameOverride = "Faces";
    EXPECT_TRUE(test::RaisesMessage(
        [&] { test::LoadBytes(*Party, Hex("01 01 02  02 04 06 00 03 00  00")); },
        "Event script referenced a hero that does not exist."));
    EXPECT_EQ(Members(), (std::vector<int32_t>{3}));
    // Actor 3 was second in the record but takes slot 0, and its face has to be in that slot too.
    EXPECT_EQ(FaceIn(0), 4);
}

// ---- the message pool ----

TEST(MessagePoolTest, FirstInFirstOut) {
    TQyrMessagePool pool;
    EXPECT_EQ(pool.Count(), 0);
    // Taking from an empty pool gives an empty string, the same as a stored empty message, so the
    // count is what tells the two apart.
    EXPECT_EQ(pool.Take(), "");
    pool.Add("one");
    pool.Add("");
    pool.Add("three");
    EXPECT_EQ(pool.Count(), 3);
    EXPECT_EQ(pool.Take(), "one");
    EXPECT_EQ(pool.Take(), "");
    EXPECT_EQ(pool.Count(), 1);
    pool.Clear();
    EXPECT_EQ(pool.Count(), 0);
    // The pool must work as before after Clear, with no old message coming out first.
    pool.Add("four");
    EXPECT_EQ(pool.Take(), "four");
}

} // namespace
} // namespace kivo
