/*
 * Checks the actor rows of a running game, from the values a reset draws out of the database to
 * the bytes a save holds. The PlayerTest fixture fills the database tables first and then builds
 * GamePlayer, GamePartyInfo and MessagePool on top of them, so the rows start from known numbers.
 * Tests change a row either through its methods, which move items through GamePartyInfo and queue
 * text in MessagePool, or by writing its fields directly, which sets up a state without those
 * effects. PlayerSaveTest at the end goes through TQyrgSaveData instead, which brings its own game
 * objects, so it does not use the fixture. The tables and game objects are reached through
 * globals, so a test that sets one outside the fixture has to put it back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/DataBaseObj.h"
#include "data/QD_Battle.h"
#include "data/QD_Item.h"
#include "data/QD_Job.h"
#include "data/QD_Map.h"
#include "data/QD_Player.h"
#include "data/QD_Skill.h"
#include "data/QD_Status.h"
#include "data/QD_System.h"
#include "data/QD_Vocabulary.h"
#include "game/MessagePool.h"
#include "game/QGD_Party.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_Screen.h"
#include "game/QGD_System.h"
#include "game/SaveData.h"
#include "media/RuntimeData.h"
#include "platform/Exceptions.h"
#include "support/Bytes.h"
#include "support/ExpectMessage.h"
#include "support/MapBuilder.h"
#include "support/ScratchFolder.h"

namespace kivo {
namespace {

// Items of the test database.
enum : int32_t {
    Sword = 1,    // weapon: attack 10, agility 2, hit 80, critical +5, attribute 1
    Axe = 2,      // two-handed weapon: attack 30
    Cursed = 3,   // cursed two-handed weapon: attack 40
    Shield = 4,   // shield: attack 1, defence 5, agility 1
    Mail = 5,     // armour: defence 10
    Helm = 6,     // helmet imposing lasting condition Poison
    Charm = 7,    // accessory: agility 4, prevents critical hits
    Potion = 8,   // medicine
    SlowRing = 9, // accessory imposing non-lasting condition Slow
    Dagger = 10,  // weapon: attack 5, hit rate -1, usable when worn
    // Equal to the last item ID, since IDs run from 1. ItemCount + 1 is therefore the first ID
    // without a row, which the CanEquip cases rely on.
    ItemCount = 10,
};

// Conditions: 1 death, then these.
enum : int32_t { Poison = 2, Slow = 3, Weak = 4 };

// Actor 1 curves: max HP 100 + 10 L, max SP 5 L, attack 20 + L, defence
// 15 + L, spirit 10 + L, agility 12 + L.
int32_t ActorCurve(int32_t p, int32_t level) {
    switch (p) {
    case 0:
        return 100 + 10 * level;
    case 1:
        return 5 * level;
    default:
        // Indices 2 to 4 step down by 5: 20 + L, 15 + L, 10 + L. Index 5 would come to 5 + L, and
        // the added 7 makes it 12 + L, so level 1 gives agility 13.
        return 20 - 5 * (p - 2) + level + (p == 5 ? 7 : 0);
    }
}

// Class 1 curves: max HP 200 + 20 L, max SP 10 L, the others 50 + 2 L.
int32_t ClassCurve(int32_t p, int32_t level) {
    if (p == 0) return 200 + 20 * level;
    if (p == 1) return 10 * level;
    // Level 1 gives 52, level 5 gives 60 and level 10 gives 70. The values lie far from the
    // actor's own curve, so a test can tell which of the two was read.
    return 50 + 2 * level;
}

// Appends one learning row. It is a template so that it serves both the actors' and the classes'
// skill tables; it needs only an AddItem that returns a row with Level and SkillID.
template <class Table> void AddLearning(Table& rows, int32_t level, int32_t skill) {
    auto* row = rows.AddItem();
    row->Level = level;
    row->SkillID = skill;
}

class PlayerTest : public ::testing::Test {
protected:
    // The order matters: the database rows come first and the game objects last, because the actor
    // rows take their starting level, HP, SP and skills from the database when they are built.
    // Tests that change the database afterwards call Reset to see the change in those starting
    // values.
    void SetUp() override {
        DbPlayer->SetItemCount(3);
        for (int32_t id = 1; id <= 3; ++id) {
            TQyrPlayerItem& a = *DbPlayer->ItemByID(id);
            a.Name = "Hero" + std::to_string(id);
            a.Title = "Title" + std::to_string(id);
            // Fills levels 1 to 99 for all six parameters. Level 0 stays outside the curve, and a
            // test below expects it to read as 0.
            for (int32_t p = 0; p < 6; ++p)
                for (int32_t level = 1; level <= 99; ++level)
                    a.SetParameter(p, level, ActorCurve(p, level));
        }
        TQyrPlayerItem& alan = *DbPlayer->ItemByID(1);
        // Level 5 fixes the starting figures many tests count on: max HP 100 + 50 = 150, max SP
        // 25, attack 25, defence 20, spirit 15, agility 17.
        alan.InitialLevel = 5;
        alan.CharsetName = "Walker";
        alan.CharsetIndex = 2;
        alan.FaceName = "Faces";
        alan.FaceIndex = 3;
        alan.BattlerSet = 4;
        alan.UnarmedAnimation = 9;
        // The learning levels lie on both sides of the starting level 5: skills 1 and 2 are known
        // from the start, 3 and 4 come at levels 6 and 7.
        AddLearning(alan.Skills, 1, 1);
        AddLearning(alan.Skills, 5, 2);
        AddLearning(alan.Skills, 6, 3);
        AddLearning(alan.Skills, 7, 4);
        // A -1 entry is empty. The row has seven entries, while the tests read only the first six
        // positions of an actor's list.
        alan.BattleCommands = {1, 2, -1, -1, -1, -1, -1};
        // Actor 2 holds a weapon in each hand: slot 1 takes weapons and refuses shields. The
        // two-hand tests use this actor.
        DbPlayer->ItemByID(2)->TwoWeapons = 1;

        DbJob->SetItemCount(2);
        TQyrJobItem& knight = *DbJob->ItemByID(1);
        knight.Name = "Knight";
        for (int32_t p = 0; p < 6; ++p)
            for (int32_t level = 1; level <= 99; ++level)
                knight.SetParameter(p, level, ClassCurve(p, level));
        // A curve cheaper than the actor's own, so the experience shows which one applies: level 5
        // needs 4 x 100 + 100 x 10 = 1400 here against 4200 on the actor's.
        knight.ExpBase = 100;
        knight.ExpExtra = 100;
        knight.TwoWeapons = 1;
        knight.StrongGuard = 1;
        knight.BattlerSet = 7;
        knight.BattleCommands = {3, 4, 5, -1, -1, -1, -1};
        // At level 5 both class skills are due, at level 1 only skill 5. The class change tests
        // use this to tell apart a kept level and a level set back to 1.
        AddLearning(knight.Skills, 1, 5);
        AddLearning(knight.Skills, 3, 6);

        DbSkill->SetItemCount(6);
        const char* const skillNames[] = {"S1", "S2", "S3", "S4", "S5", "S6"};
        for (int32_t id = 1; id <= 6; ++id) DbSkill->ItemByID(id)->Name = skillNames[id - 1];

        DbStatus->SetItemCount(4);
        TQyrStatusItem& poison = *DbStatus->ItemByID(Poison);
        // Persistence 1 marks a condition that lasts outside battle. Armour imposes such a
        // condition on the field at once, while one with 0, like Slow below, is imposed at
        // equipping only in battle.
        poison.Persistence = 1;
        // Takes 5 HP on every tenth step of the party, not on each step.
        poison.FieldHPSteps = 10;
        poison.FieldHPPoints = 5;
        DbStatus->ItemByID(Slow)->Persistence = 0;
        TQyrStatusItem& weak = *DbStatus->ItemByID(Weak);
        weak.Persistence = 1;
        // With ParameterEffect 0 the condition halves the attack, so a strike of 32 becomes 16.
        weak.AffectsAttack = 1;
        weak.ParameterEffect = 0;

        DbItem->SetItemCount(ItemCount);
        // Item writes the type on every call, so the calls for one ID must all pass the same type;
        // the last one would win.
        Item(Sword, itWeapon).Attack = 10;
        Item(Sword, itWeapon).Agility = 2;
        Item(Sword, itWeapon).HitRate = 80;
        Item(Sword, itWeapon).CriticalBonus = 5;
        Item(Sword, itWeapon).Animation = 11;
        Item(Sword, itWeapon).AttributeFlags.SetEntries({1});
        Item(Axe, itWeapon).TwoHanded = 1;
        Item(Axe, itWeapon).Attack = 30;
        Item(Axe, itWeapon).Animation = 12;
        Item(Cursed, itWeapon).TwoHanded = 1;
        Item(Cursed, itWeapon).Cursed = 1;
        Item(Cursed, itWeapon).Attack = 40;
        Item(Shield, itShield).Defense = 5;
        Item(Shield, itShield).Attack = 1;
        Item(Shield, itShield).Agility = 1;
        Item(Mail, itArmor).Defense = 10;
        Item(Helm, itHelmet).Defense = 3;
        Item(Helm, itHelmet).ConditionEffect = 1;
        // Entry k of the flags stands for condition k + 1: {0, 1} names condition 2, Poison, and
        // {0, 0, 1} further down names condition 3, Slow.
        Item(Helm, itHelmet).StateFlags.SetEntries({0, 1});
        Item(Charm, itAccessory).Agility = 4;
        Item(Charm, itAccessory).PreventsCritical = 1;
        Item(Potion, itMedicine);
        Item(SlowRing, itAccessory).ConditionEffect = 1;
        Item(SlowRing, itAccessory).StateFlags.SetEntries({0, 0, 1});
        Item(Dagger, itWeapon).Attack = 5;
        // A rate of -1 means the weapon sets none, and the actor keeps the 90 of bare hands.
        Item(Dagger, itWeapon).HitRate = -1;
        Item(Dagger, itWeapon).UsableAsSkill = 1;

        // The three terms are the pieces from which level and skill messages are built, so the
        // expected texts below depend on their exact spelling and blanks.
        DbVocabulary->SetTerm(vtLevel, "Lv");
        DbVocabulary->SetTerm(vtLevelUp, "up!");
        DbVocabulary->SetTerm(vtSkillLearned, " learned");
        // Commands 1 to 5 exist. A test adds command 6 to show that an ID past this table is
        // refused.
        DbBattle->Commands.SetItemCount(5);
        // Emptied before GamePartyInfo is built, so that these tests do not lean on a party from
        // the database.
        DbSystem->PartyMembers.Clear();

        GamePlayer = new TQyrgPlayer();
        GamePartyInfo = new TQyrgPartyInfo();
        MessagePool = new TQyrMessagePool();
    }
    // The game objects go while the Database member still exists, since members of the fixture are
    // destroyed only after TearDown. The globals are set to null so that no later test can reach a
    // deleted object.
    void TearDown() override {
        delete MessagePool;
        MessagePool = nullptr;
        delete GamePartyInfo;
        GamePartyInfo = nullptr;
        delete GamePlayer;
        GamePlayer = nullptr;
    }

    // Sets the type as a side effect of the lookup and returns the row for one more field to be
    // set. A test that only wants to read a row, or to change it whatever its type, asks DbItem
    // directly.
    static TQyrItemItem& Item(int32_t id, uint8_t type) {
        TQyrItemItem& item = *DbItem->ItemByID(id);
        item.Type = type;
        return item;
    }
    // Looks the row up on each call. Tests ask again after a Reset or a load instead of using a
    // reference taken before it.
    TQyrgPlayerItem& Actor(int32_t id = 1) { return *GamePlayer->ItemByID(id); }
    // Takes the messages out while collecting them, so a second call returns only what was queued
    // in between. One test calls it merely to drop old messages.
    std::vector<std::string> Pool() {
        std::vector<std::string> lines;
        while (MessagePool->Count() > 0)
            lines.push_back(MessagePool->Take());
        return lines;
    }
    std::vector<int32_t> SkillsOf(const TQyrgPlayerItem& a) {
        std::vector<int32_t> skills;
        for (int32_t i = 0; i < a.SkillCount(); ++i)
            skills.push_back(a.SkillByIndex(i));
        return skills;
    }
    std::vector<int32_t> EquipmentOf(const TQyrgPlayerItem& a) {
        std::vector<int32_t> slots;
        for (int32_t s = 0; s < 5; ++s)
            slots.push_back(a.GetEquipment(s));
        return slots;
    }
    // Reads all six positions, including those past the end of the list, so an expected vector has
    // six entries padded with -1.
    std::vector<int32_t> CommandsOf(const TQyrgPlayerItem& a) {
        std::vector<int32_t> commands;
        for (int32_t p = 0; p < 6; ++p)
            commands.push_back(a.GetBattleCommand(p));
        return commands;
    }

    // Built before SetUp runs and destroyed after TearDown, so the database tables outlive the
    // game objects made from them.
    TQyrDataBase Database;
};

// ---- the table and the reset ----

TEST_F(PlayerTest, TableHoldsOneClearedRowPerDatabaseActor) {
    ASSERT_EQ(GamePlayer->Count(), 3);
    EXPECT_EQ(GamePlayer->ItemByIndex(2)->ID, 3);
    // IDs start at 1 and indices at 0, so with three actors ID 4 and index 3 are the first ones
    // outside. Both lookups raise the same message rather than return null.
    EXPECT_TRUE(test::RaisesMessage([] { GamePlayer->ItemByID(4); },
                                    "Event script referenced a hero that does not exist."));
    EXPECT_TRUE(test::RaisesMessage([] { GamePlayer->ItemByIndex(3); },
                                    "Event script referenced a hero that does not exist."));
    EXPECT_TRUE(test::RaisesMessage([] { GamePlayer->ItemByIndex(-1); },
                                    "Event script referenced a hero that does not exist."));

    TQyrgPlayerItem& a = Actor();
    EXPECT_EQ(a.GetLevel(), 5);
    // Level 5 on the default curve: 4 x 300 + 300 x 4 x 5 / 2.
    EXPECT_EQ(a.GetExp(), 4200);
    // Starting HP and SP are the maxima of level 5: 100 + 10 x 5 and 5 x 5.
    EXPECT_EQ(a.HP, 150);
    EXPECT_EQ(a.SP, 25);
    EXPECT_EQ(SkillsOf(a), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(CommandsOf(a), (std::vector<int32_t>{1, 2, -1, -1, -1, -1}));
    EXPECT_EQ(a.ClassOverride, -1);

    // Written past the methods, so the experience does not follow. Reset has to bring back the
    // level and the learned skills from the database alone.
    a.Level = 40;
    a.LearnSkill(6);
    GamePlayer->Reset();
    EXPECT_EQ(Actor().GetLevel(), 5);
    EXPECT_EQ(SkillsOf(Actor()), (std::vector<int32_t>{1, 2}));
}

TEST_F(PlayerTest, InitialEquipmentIsCheckedAndImposesLastingConditions) {
    TQyrPlayerItem& db = *DbPlayer->ItemByID(1);
    // A two-handed weapon empties the shield entry; an unfit item is not worn.
    db.InitialEquipment = {Axe, Shield, Helm, Mail, SlowRing};
    // The entries are weapon, shield, armour, helmet and accessory in that order. Helm stands in
    // the armour entry and Mail in the helmet entry, so both are dropped, while SlowRing fits its
    // own.
    GamePlayer->Reset();
    EXPECT_EQ(EquipmentOf(Actor()), (std::vector<int32_t>{Axe, 0, 0, 0, SlowRing}));
    EXPECT_FALSE(Actor().HasCondition(Slow)); // not lasting, no battle

    db.InitialEquipment = {Sword, Shield, Mail, Helm, 0};
    GamePlayer->Reset();
    EXPECT_EQ(EquipmentOf(Actor()), (std::vector<int32_t>{Sword, Shield, Mail, Helm, 0}));
    // Poison is a lasting condition, so the helmet imposes it outside battle as well.
    EXPECT_TRUE(Actor().HasCondition(Poison));
    EXPECT_EQ(GamePartyInfo->ItemCount(Sword), 0); // nothing taken from the inventory
}

TEST_F(PlayerTest, ClearedHPStaysWithinItsBounds) {
    TQyrPlayerItem& db = *DbPlayer->ItemByID(3);
    // Parameter 0 is max HP and 1 is max SP, here for level 1, where actor 3 starts. A curve of 0
    // still gives 1 HP, because 0 HP is the state of a dead actor, whereas SP may be 0.
    db.SetParameter(0, 1, 0);
    db.SetParameter(1, 1, 0);
    GamePlayer->Reset();
    EXPECT_EQ(Actor(3).GetMaxHP(), 1);
    EXPECT_EQ(Actor(3).HP, 1);
    EXPECT_EQ(Actor(3).GetMaxSP(), 0);
    db.SetParameter(0, 1, 20000);
    GamePlayer->Reset();
    EXPECT_EQ(Actor(3).HP, 9999);
}

// ---- name, title and graphics ----

TEST_F(PlayerTest, OverridesEqualToTheDatabaseFollowIt) {
    TQyrgPlayerItem& a = Actor();
    a.SetName("Zed");
    a.SetTitle("Title1");
    EXPECT_EQ(a.GetName(), "Zed");
    // A title equal to the database's is stored as the single byte 1, not as text. The getter then
    // reads the database, which is why the renaming below shows through at once.
    EXPECT_EQ(a.TitleOverride, "\x01");
    a.SetName("Hero1");
    EXPECT_EQ(a.NameOverride, "\x01");
    DbPlayer->ItemByID(1)->Name = "Renamed";
    EXPECT_EQ(a.GetName(), "Renamed");

    EXPECT_EQ(a.GetCharsetName(), "Walker");
    a.SetCharset("Other", 5, true);
    EXPECT_EQ(a.GetCharsetName(), "Other");
    EXPECT_EQ(a.GetCharsetIndex(), 5);
    // The true passed to SetCharset reads back as transparency 3, not 1.
    EXPECT_EQ(a.GetCharsetTransparency(), 3);
    a.SetCharset("Walker", 2, false);
    // Name and index both match the database again, so the override is cleared to an empty name
    // and index 0 and the getters fall back to the database.
    EXPECT_EQ(a.CharsetNameOverride, "");
    EXPECT_EQ(a.CharsetIndexOverride, 0);
    DbPlayer->ItemByID(1)->CharsetTransparent = 1;
    // With the override gone, the database's own flag decides, and it gives the same 3.
    EXPECT_EQ(a.GetCharsetTransparency(), 3);

    // The same face name with another index is still an override; it is dropped only when both
    // match, as the next call shows.
    a.SetFace("Faces", 1);
    EXPECT_EQ(a.GetFaceIndex(), 1);
    a.SetFace("Faces", 3);
    EXPECT_EQ(a.FaceNameOverride, "");
    EXPECT_EQ(a.GetFaceName(), "Faces");

    EXPECT_EQ(a.GetBattlerGraphic(), 4);
    a.SetBattlerGraphic(8);
    EXPECT_EQ(a.GetBattlerGraphic(), 8);
}

// ---- parameters ----

TEST_F(PlayerTest, ParametersByLevelModifiersAndEquipment) {
    struct Case {
        int32_t level;
        std::array<int32_t, 6> mods;
        std::array<uint16_t, 5> equipment;
        std::array<int32_t, 6> expected; // max HP, max SP, attack, defence, spirit, agility
    };
    // In the row with equipment, level 10 gives attack 30 + 10 + 1 = 41, defence 25 + 5 + 10 = 40
    // and agility 22 + 2 + 1 = 25. The rows with large modifiers show the bounds: HP 1 to 9999, SP
    // 0 to 999, the others 1 to 999.
    const Case cases[] = {
        {1, {}, {}, {110, 5, 21, 16, 11, 13}},
        {50, {}, {}, {600, 250, 70, 65, 60, 62}},
        {99, {}, {}, {1090, 495, 119, 114, 109, 111}},
        // Sword + shield + mail: attack +11, defence +15, agility +3.
        {10, {}, {Sword, Shield, Mail, 0, 0}, {200, 50, 41, 40, 20, 25}},
        {10, {-9999, -999, -999, -999, -999, -999}, {}, {1, 0, 1, 1, 1, 1}},
        {10, {9999, 999, 999, 0, 0, 0}, {}, {9999, 999, 999, 25, 20, 22}},
        // Outside the curve's levels the curve reads 0.
        {0, {}, {}, {1, 0, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        TQyrgPlayerItem& a = Actor();
        // The three fields are replaced whole in each round, so one case leaves nothing behind for
        // the next although they share an actor.
        a.Level = c.level;
        a.ParamModifiers = c.mods;
        a.Equipment = c.equipment;
        const std::array<int32_t, 6> got = {a.GetMaxHP(),      a.GetMaxSP(),
                                            a.GetBaseAttack(), a.GetBaseDefense(),
                                            a.GetBaseSpirit(), a.GetBaseAgility()};
        EXPECT_EQ(got, c.expected) << "level " << c.level;
    }
}

TEST_F(PlayerTest, ParametersComeFromTheClassWhenItHasOne) {
    TQyrgPlayerItem& a = Actor();
    a.Level = 10;
    // An override of 0 says the actor has no class, while -1 says there is no override at all.
    // Here both lead to the actor's own curves, 100 + 10 x 10 = 200.
    a.ClassOverride = 0;
    EXPECT_EQ(a.GetMaxHP(), 200);
    a.ClassOverride = 1;
    EXPECT_EQ(a.GetMaxHP(), 400);
    EXPECT_EQ(a.GetMaxSP(), 100);
    EXPECT_EQ(a.GetBaseAttack(), 70);
    EXPECT_EQ(a.GetClassID(), 1);
    a.ClassOverride = -1;
    // The database class is reported as the class ID but does not switch the curves; only an
    // override with a class does.
    DbPlayer->ItemByID(1)->ClassID = 2;
    EXPECT_EQ(a.GetClassID(), 2);
    EXPECT_EQ(a.GetMaxHP(), 200); // the override -1 keeps the actor's own curves
}

TEST_F(PlayerTest, AttackBonusesPastTheLimitStopAt999) {
    TQyrPlayerItem& db = *DbPlayer->ItemByID(1);
    // The curve gives 500 at level 5 and the sword 900, together 1400. The base value is cut to
    // 999, and the strike works from the uncut parts.
    db.SetParameter(2, 5, 500);
    Item(Sword, itWeapon).Attack = 900;
    Actor().Equipment = {Sword, 0, 0, 0, 0};
    EXPECT_EQ(Actor().GetBaseAttack(), 999);
    // The strike of one hand is not limited to 999 first.
    EXPECT_EQ(Actor().GetAttackWithWeapon(), 1400);
}

TEST_F(PlayerTest, ChangeParamModifierClampsAndCapsHPAndSP) {
    TQyrgPlayerItem& a = Actor(); // level 5: max HP 150, max SP 25
    a.ChangeParamModifier(0, 20000);
    EXPECT_EQ(a.ParamModifiers[0], 9999);
    a.ChangeParamModifier(2, -5000);
    EXPECT_EQ(a.ParamModifiers[2], -999);
    // The Neg variant subtracts its amount, so 40 becomes -40.
    a.ChangeParamModifierNeg(3, 40);
    EXPECT_EQ(a.ParamModifiers[3], -40);
    // A direct write does not touch HP or SP, which makes it possible to leave them above their
    // maxima and see the next call bring them down.
    a.ParamModifiers[0] = -100; // max HP now 50, SP max 25
    a.HP = 150;
    a.SP = 25;
    a.ParamModifiers[1] = -20;
    // Index 6 is past the six parameters, yet the call still caps HP to 150 - 100 = 50 and SP to
    // 25 - 20 = 5.
    a.ChangeParamModifier(6, 1);
    EXPECT_EQ(a.HP, 50);
    EXPECT_EQ(a.SP, 5);
    EXPECT_EQ(a.ParamModifiers[0], -100);
}

TEST_F(PlayerTest, RanksComeFromTheClassAndTheArmour) {
    TQyrPlayerItem& db = *DbPlayer->ItemByID(1);
    // Entry k is the rank of condition k + 1, so condition 2 has rank 4. Condition 0 and condition
    // 3 lie outside the list and read as rank 2.
    db.StateRanks.SetEntries({1, 4});
    db.AttributeRanks.SetEntries({3, 4});
    DbJob->ItemByID(1)->StateRanks.SetEntries({0});
    TQyrgPlayerItem& a = Actor();
    EXPECT_EQ(a.GetConditionRank(0), 2);
    EXPECT_EQ(a.GetConditionRank(2), 4);
    EXPECT_EQ(a.GetConditionRank(3), 2);
    EXPECT_EQ(a.GetAttributeRankBase(1), 3);
    // Armour listing the attribute raises the rank; a weapon does not.
    Item(Mail, itArmor).AttributeFlags.SetEntries({1, 1});
    a.Equipment = {Sword, 0, Mail, 0, 0};
    EXPECT_EQ(a.GetAttributeRankBase(1), 4);
    EXPECT_EQ(a.GetAttributeRankBase(2), 4); // 4 + 1 stops at 4
    EXPECT_EQ(a.GetAttributeRankBase(3), 2); // past the list, not listed
    // With a class the ranks come from its list alone: condition 1 has rank 0, and condition 2,
    // past that list, has the default 2 instead of the actor's 4.
    a.ClassOverride = 1;
    EXPECT_EQ(a.GetConditionRank(1), 0);
    EXPECT_EQ(a.GetConditionRank(2), 2);
}

// ---- equipment ----

TEST_F(PlayerTest, CanEquipBySlotTypeAndPermission) {
    struct Case {
        int32_t actor;
        int32_t slot;
        int32_t item;
        bool fits;
    };
    // Item 0 is the empty hand and fits. An item ID without a row, above or below the table, is
    // simply unfit, unlike a bad slot, which is tested after the loop.
    const Case cases[] = {
        {1, 0, 0, true},       {1, 0, Sword, true},   {1, 0, Shield, false},
        {1, 1, Shield, true},  {1, 1, Sword, false},  {2, 1, Sword, true},
        {2, 1, Shield, false}, {1, 2, Mail, true},    {1, 3, Helm, true},
        {1, 4, Charm, true},   {1, 4, Mail, false},   {1, 0, ItemCount + 1, false},
        {1, 0, -3, false},     {1, 4, Potion, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Actor(c.actor).CanEquip(c.slot, c.item), c.fits)
            << "actor " << c.actor << " slot " << c.slot << " item " << c.item;
    // A slot outside 0 to 4 is a mistake of the caller and raises an assertion instead of
    // answering false.
    EXPECT_THROW(Actor().CanEquip(5, 0), EAssertionFailed);
    EXPECT_THROW(Actor().CanEquip(-1, 0), EAssertionFailed);
    EXPECT_THROW(Actor().SetEquipmentRaw(5, 0), EAssertionFailed);
    const std::string text = test::ErrorText<EAssertionFailed>([&] { Actor().CanEquip(9, 0); });
    // A find that may match only at position 0 is a test for the beginning of the text, so the
    // line number that follows stays free to change.
    EXPECT_EQ(text.rfind("Assertion failure (QGD_Player, line ", 0), 0u) << text;
}

TEST_F(PlayerTest, PermissionByActorOrByClass) {
    TQyrItemItem& sword = *DbItem->ItemByID(Sword);
    // Actor 1 is barred, actor 2 allowed, and actor 3 has no entry, which counts as allowed.
    sword.ActorFlags.SetEntries({0, 1});
    EXPECT_FALSE(Actor(1).CanEquip(0, Sword));
    EXPECT_TRUE(Actor(2).CanEquip(0, Sword));
    EXPECT_TRUE(Actor(3).CanEquip(0, Sword)); // past the list: allowed
    // From here on the actor flags no longer count. The class list is shifted by one against class
    // IDs because its first entry is for actors without a class.
    DbSystem->EquipByClass = 1;
    // Entry 1 is no class, entry 2 class 1.
    sword.ClassFlags.SetEntries({1, 0});
    EXPECT_TRUE(Actor(1).CanEquip(0, Sword));
    Actor(1).ClassOverride = 1;
    EXPECT_FALSE(Actor(1).CanEquip(0, Sword));
    // Using a weapon needs the same permission as wearing it.
    EXPECT_FALSE(Actor(1).CanUseItem(Sword));
    // Medicine needs no permission; whether it is usable now is the party's rule.
    DbItem->ItemByID(Potion)->ClassFlags.SetEntries({0, 0});
    GamePartyInfo->GainItem(Potion, 1);
    // Compared with the party's own answer and not with a fixed value, since that answer depends
    // on the state of the game and not on the actor.
    EXPECT_EQ(Actor(1).CanUseItem(Potion), GamePartyInfo->ItemUsableNow(Potion));
    EXPECT_FALSE(Actor(1).CanUseItem(0));
}

TEST_F(PlayerTest, EquipGoesThroughTheInventory) {
    TQyrgPlayerItem& a = Actor();
    GamePartyInfo->GainItem(Sword, 2);
    GamePartyInfo->GainItem(Shield, 1);
    GamePartyInfo->GainItem(Axe, 1);
    // Equip takes one piece out of the inventory, so of two swords one is left.
    a.Equip(0, Sword);
    a.Equip(1, Shield);
    EXPECT_EQ(EquipmentOf(a), (std::vector<int32_t>{Sword, Shield, 0, 0, 0}));
    EXPECT_EQ(GamePartyInfo->ItemCount(Sword), 1);
    EXPECT_EQ(GamePartyInfo->ItemCount(Shield), 0);
    // A two-handed weapon sends the old weapon and the shield back.
    a.Equip(0, Axe);
    EXPECT_EQ(EquipmentOf(a), (std::vector<int32_t>{Axe, 0, 0, 0, 0}));
    EXPECT_EQ(GamePartyInfo->ItemCount(Sword), 2);
    EXPECT_EQ(GamePartyInfo->ItemCount(Shield), 1);
    EXPECT_EQ(GamePartyInfo->ItemCount(Axe), 0);
    // A shield beside a two-handed weapon takes the weapon off.
    a.Equip(1, Shield);
    EXPECT_EQ(EquipmentOf(a), (std::vector<int32_t>{0, Shield, 0, 0, 0}));
    EXPECT_EQ(GamePartyInfo->ItemCount(Axe), 1);
    // Unfit items and bad slots change nothing.
    a.Equip(2, Sword);
    // Equip and Unequip ignore a slot that does not exist, where CanEquip and SetEquipmentRaw
    // raise an assertion. GetEquipment reads such a slot as 0.
    a.Equip(7, Sword);
    a.Unequip(-1);
    EXPECT_EQ(EquipmentOf(a), (std::vector<int32_t>{0, Shield, 0, 0, 0}));
    EXPECT_EQ(GamePartyInfo->ItemCount(Sword), 2);
    a.Unequip(1);
    EXPECT_EQ(GamePartyInfo->ItemCount(Shield), 1);
    EXPECT_EQ(a.GetEquipment(9), 0);
}

TEST_F(PlayerTest, AnItemReturnedToAFullStackIsLost) {
    TQyrgPlayerItem& a = Actor();
    a.Equipment = {Sword, 0, 0, 0, 0};
    GamePartyInfo->GainItem(Sword, 99);
    GamePartyInfo->GainItem(Dagger, 1);
    // The sword coming off would be the hundredth. A stack holds 99, so the count does not move
    // and the exchange still goes through.
    a.Equip(0, Dagger);
    EXPECT_EQ(GamePartyInfo->ItemCount(Sword), 99);
}

TEST_F(PlayerTest, CursedTwoHandedWeaponHoldsTheOtherHand) {
    TQyrgPlayerItem& a = Actor();
    GamePartyInfo->GainItem(Cursed, 1);
    GamePartyInfo->GainItem(Shield, 2);
    a.Equip(0, Cursed);
    // Unlike the Axe above, a cursed two-handed weapon is not sent off by a shield. The shield is
    // refused before it leaves the inventory, so both are still there.
    a.Equip(1, Shield);
    EXPECT_EQ(EquipmentOf(a), (std::vector<int32_t>{Cursed, 0, 0, 0, 0}));
    EXPECT_EQ(GamePartyInfo->ItemCount(Shield), 2);
    // Taking the cursed weapon off itself is the equipment screen's decision.
    a.Unequip(0);
    EXPECT_EQ(EquipmentOf(a), (std::vector<int32_t>{0, 0, 0, 0, 0}));
    // Putting it on beside a shield takes the shield off.
    a.Equip(1, Shield);
    a.Equip(0, Cursed);
    EXPECT_EQ(EquipmentOf(a), (std::vector<int32_t>{Cursed, 0, 0, 0, 0}));
    // The shield that was worn has come back, which brings the count from 1 to 2 again.
    EXPECT_EQ(GamePartyInfo->ItemCount(Shield), 2);
}

TEST_F(PlayerTest, SetEquipmentRawTouchesNothingElse) {
    TQyrgPlayerItem& a = Actor();
    a.SetEquipmentRaw(1, Shield);
    a.SetEquipmentRaw(3, Helm);
    // The helmet would impose Poison through Equip. The raw setter leaves conditions as they are.
    EXPECT_FALSE(a.HasCondition(Poison));
    // One rule does hold for the raw setter: a two-handed weapon and a shield exclude each other.
    // The Axe empties slot 1, and the shield set next empties slot 0.
    a.SetEquipmentRaw(0, Axe);
    EXPECT_EQ(EquipmentOf(a), (std::vector<int32_t>{Axe, 0, 0, Helm, 0}));
    a.SetEquipmentRaw(1, Shield);
    EXPECT_EQ(EquipmentOf(a), (std::vector<int32_t>{0, Shield, 0, Helm, 0}));
    a.SetEquipmentRaw(2, Potion); // no test of the type
    EXPECT_EQ(a.GetEquipment(2), Potion);
    // Neither the displaced shield nor the displaced Axe went into the inventory.
    EXPECT_EQ(GamePartyInfo->EntryCount, 0);
    EXPECT_TRUE(a.IsEquipped(Helm));
    EXPECT_FALSE(a.IsEquipped(Mail));
}

TEST_F(PlayerTest, ArmourConditions) {
    TQyrgPlayerItem& a = Actor();
    GamePartyInfo->GainItem(Helm, 1);
    GamePartyInfo->GainItem(SlowRing, 1);
    a.Equip(3, Helm);
    EXPECT_TRUE(a.HasCondition(Poison));
    // Curing is refused while the helmet imposes it.
    a.RemoveCondition(Poison);
    EXPECT_TRUE(a.HasCondition(Poison));
    a.Equip(4, SlowRing); // not lasting: nothing on the field
    EXPECT_FALSE(a.HasCondition(Slow));
    // Imposes every condition of the worn armour, including Slow, which equipping the ring on the
    // field had passed over.
    a.ReapplyEquipmentConditions(); // anywhere
    EXPECT_TRUE(a.HasCondition(Slow));
    // Taking off the item that imposes a condition also removes the condition.
    a.Unequip(3);
    EXPECT_FALSE(a.HasCondition(Poison));
    a.Unequip(4);
    EXPECT_FALSE(a.HasCondition(Slow));
}

TEST_F(PlayerTest, ArmourConditionsThatDoNotLastHoldInBattle) {
    test::TScratchFolder folder;
    GameFolder = folder.Path();
    GameSystem = new TQyrgSystem();
    // Being in battle is what makes a ring with a condition that does not last impose it at once,
    // and what makes the cure below fail.
    GameSystem->Scene = scBattle;
    TQyrgPlayerItem& a = Actor();
    GamePartyInfo->GainItem(SlowRing, 1);
    a.Equip(4, SlowRing);
    EXPECT_TRUE(a.HasCondition(Slow));
    a.RemoveCondition(Slow);
    EXPECT_TRUE(a.HasCondition(Slow));
    a.Unequip(4);
    EXPECT_FALSE(a.HasCondition(Slow));
    // GameSystem is not one of the fixture's objects, so the test deletes it itself. The checks
    // above are EXPECTs, which do not return early, so a failed check does not skip this.
    delete GameSystem;
    GameSystem = nullptr;
    GameFolder.clear();
}

TEST_F(PlayerTest, FullRecoverImposesTheArmourConditionsAgain) {
    TQyrgPlayerItem& a = Actor();
    // Written directly, so neither condition is there until FullRecover runs.
    a.Equipment = {0, 0, 0, Helm, SlowRing};
    a.HP = 3;
    a.FullRecover();
    EXPECT_EQ(a.HP, a.GetMaxHP());
    EXPECT_TRUE(a.HasCondition(Poison));
    EXPECT_TRUE(a.HasCondition(Slow));
}

TEST_F(PlayerTest, EquippableListsFollowTheInventory) {
    TQyrgPlayerItem& a = Actor();
    // The list ends with an entry 0, which stands for wearing nothing, so even an empty inventory
    // gives a count of 1.
    EXPECT_EQ(a.CountEquippable(0), 1);
    EXPECT_EQ(a.EquippableByIndex(0, 0), 0);
    GamePartyInfo->GainItem(Sword, 3);
    GamePartyInfo->GainItem(Shield, 1);
    GamePartyInfo->GainItem(Dagger, 1);
    GamePartyInfo->GainItem(Potion, 4);
    // Sword, Dagger and the closing 0. Three swords are one entry, and the potion fits no slot.
    EXPECT_EQ(a.CountEquippable(0), 3);
    EXPECT_EQ(a.EquippableByIndex(0, 0), Sword);
    EXPECT_EQ(a.EquippableByIndex(0, 1), Dagger);
    EXPECT_EQ(a.EquippableByIndex(0, 2), 0);
    EXPECT_EQ(a.CountEquippable(1), 2);
    EXPECT_EQ(Actor(2).CountEquippable(1), 3); // two weapons: weapons in slot 1
    EXPECT_EQ(Actor(2).EquippableByIndex(1, 1), Dagger);
    EXPECT_EQ(a.CountEquippable(4), 1);
}

TEST_F(PlayerTest, BattleItemList) {
    TQyrgPlayerItem& a = Actor();
    GamePartyInfo->GainItem(Potion, 5);
    // Dagger is in the inventory at the full 99 and also worn. The worn piece must not raise the
    // listed count to 100.
    GamePartyInfo->GainItem(Dagger, 99);
    GamePartyInfo->GainItem(Sword, 1);
    a.Equipment = {Dagger, 0, 0, 0, 0};
    Item(Mail, itArmor).UsableAsSkill = 1;
    // Mail is worn but not in the inventory. Because it can be used when worn, it is listed all
    // the same, with a count of 1.
    a.Equipment[2] = Mail;
    a.BuildItemList();
    // The entries come in ascending item ID: 1, 5, 8, 10. Positions outside the list read as ID 0
    // and count 0.
    ASSERT_EQ(a.ItemListSize(), 4);
    EXPECT_EQ(a.ItemListID(0), Sword);
    EXPECT_EQ(a.ItemListID(1), Mail);
    EXPECT_EQ(a.ItemListCount(1), 1);
    EXPECT_EQ(a.ItemListID(2), Potion);
    EXPECT_EQ(a.ItemListCount(2), 5);
    EXPECT_EQ(a.ItemListID(3), Dagger);
    EXPECT_EQ(a.ItemListCount(3), 99);
    EXPECT_EQ(a.ItemListID(4), 0);
    EXPECT_EQ(a.ItemListCount(-1), 0);
}

// ---- weapon properties ----

TEST_F(PlayerTest, CriticalAndHitRates) {
    TQyrgPlayerItem& a = Actor();
    // The chance is stored as one in so many and returned in percent, so 30 becomes 3.33.
    EXPECT_DOUBLE_EQ(a.GetCriticalRate(), 100.0 / 30.0);
    EXPECT_EQ(a.GetHitRate(), 90);
    a.Equipment = {Sword, 0, 0, 0, 0};
    EXPECT_DOUBLE_EQ(a.GetCriticalRate(), 100.0 / 30.0 + 5);
    EXPECT_EQ(a.GetHitRate(), 80);
    TQyrPlayerItem& db = *DbPlayer->ItemByID(1);
    // A chance of 0 gives no base rate instead of a division by zero; the sword's bonus of 5
    // remains.
    db.CriticalChance = 0;
    EXPECT_DOUBLE_EQ(a.GetCriticalRate(), 5.0);
    db.CriticalChance = 30;
    db.CriticalEnabled = 0;
    a.Equipment = {Dagger, 0, 0, 0, 0};
    EXPECT_DOUBLE_EQ(a.GetCriticalRate(), 0.0);
    EXPECT_EQ(a.GetHitRate(), 90); // rate -1
    // The attacking hand picks the weapon; a shield there is none.
    a.Equipment = {Sword, Shield, 0, 0, 0};
    // Hand 1 is equipment slot 1. It holds a shield, so the hit rate is that of bare hands.
    // ActiveHandHasAttribute looks only at this hand, while AttackHasAttribute also finds the
    // sword in the other.
    a.AttackingHand = 1;
    EXPECT_EQ(a.GetHitRate(), 90);
    EXPECT_FALSE(a.ActiveHandHasAttribute(1));
    EXPECT_TRUE(a.AttackHasAttribute(1));
}

TEST_F(PlayerTest, FlagsOfWeaponsAndArmour) {
    TQyrgPlayerItem& a = Actor(2);
    Item(Sword, itWeapon).FirstStrike = 1;
    Item(Dagger, itWeapon).AttacksTwice = 1;
    Item(Dagger, itWeapon).AttacksAll = 1;
    Item(Dagger, itWeapon).AttackSPCost = 3;
    Item(Dagger, itWeapon).StateFlags.SetEntries({0, 0, 0, 1});
    Item(Dagger, itWeapon).ConditionChance = 40;
    Item(Charm, itAccessory).StateFlags.SetEntries({0, 1});
    Item(Charm, itAccessory).ConditionChance = 70;
    a.Equipment = {Sword, Dagger, 0, 0, Charm};
    // With hand 0 striking, the dagger in hand 1 tells the two kinds of question apart. AttacksAll
    // and AttackConditionChance count both weapons, while AttacksTwice, WeaponSPCost and
    // WeaponInflictChance look at the striking hand only.
    a.AttackingHand = 0;
    EXPECT_TRUE(a.HasFirstStrike());
    EXPECT_TRUE(a.AttacksAll());
    EXPECT_FALSE(a.AttacksTwice());
    EXPECT_EQ(a.WeaponSPCost(), 0);
    EXPECT_EQ(a.AttackConditionChance(Weak), 40);
    EXPECT_EQ(a.WeaponInflictChance(Weak), 0);
    // On an accessory the same flags and chance that make a weapon inflict a condition are read as
    // resistance to it.
    EXPECT_EQ(a.EquipmentConditionResist(Poison), 70);
    EXPECT_TRUE(a.PreventsCritical());
    EXPECT_FALSE(a.RaisesEvasion());
    a.AttackingHand = 1;
    EXPECT_TRUE(a.AttacksTwice());
    EXPECT_EQ(a.WeaponSPCost(), 3);
    EXPECT_EQ(a.WeaponInflictChance(Weak), 40);
    // The two animation getters do not depend on the attacking hand, which is still 1 here.
    EXPECT_EQ(a.WeaponAnimation(), 11);
    EXPECT_EQ(a.SecondWeaponAnimation(), DbItem->ItemByID(Dagger)->Animation);
    // With a weapon only in the second hand, its animation counts as the first one, and the second
    // reads 0, so the same weapon is not reported twice.
    a.Equipment = {0, Dagger, 0, 0, 0};
    EXPECT_EQ(a.WeaponAnimation(), DbItem->ItemByID(Dagger)->Animation);
    EXPECT_EQ(a.SecondWeaponAnimation(), 0);
    a.Equipment = {0, 0, 0, 0, 0};
    EXPECT_EQ(a.WeaponAnimation(), DbPlayer->ItemByID(2)->UnarmedAnimation);
    EXPECT_EQ(Actor(1).WeaponAnimation(), 9);
}

TEST_F(PlayerTest, AttackAndAgilityOfTheStrikingHand) {
    TQyrgPlayerItem& a = Actor(2); // level 1: attack curve 21, agility 13
    a.Equipment = {Sword, Dagger, Mail, 0, Charm};
    a.BattleModifiers[0] = 4;
    a.ParamModifiers[2] = 3;
    a.AttackingHand = 0;
    // The battle modifier, the lasting modifier and the weapon of the striking hand are added to
    // the curve, 38 in all; the dagger's 5 is left out.
    EXPECT_EQ(a.GetAttackWithWeapon(), 21 + 4 + 3 + 10);
    // The charm's 4 counts with either hand, the sword's 2 only while hand 0 strikes. That is why
    // hand 1 has 17 here and not 19.
    EXPECT_EQ(a.GetAgilityWithWeapon(), 13 + 2 + 4);
    a.AttackingHand = 1;
    EXPECT_EQ(a.GetAttackWithWeapon(), 21 + 4 + 3 + 5);
    EXPECT_EQ(a.GetAgilityWithWeapon(), 13 + 4);
    // A shield in the other hand counts for both.
    Actor(1).Equipment = {Sword, Shield, 0, 0, 0};
    Actor(1).Level = 1;
    EXPECT_EQ(Actor(1).GetAttackWithWeapon(), 21 + 1 + 10);
    EXPECT_EQ(Actor(1).GetAgilityWithWeapon(), 13 + 1 + 2);
    // A halving condition halves the strike.
    Actor(1).AddCondition(Weak);
    // The whole sum is halved, weapon included: 21 + 1 + 10 = 32 becomes 16.
    EXPECT_EQ(Actor(1).GetAttackWithWeapon(), 16);
}

TEST_F(PlayerTest, HandAttackDamageUsesTheStrikingHand) {
    TQyrgPlayerItem& a = Actor(1);
    TQyrgPlayerItem& t = Actor(3); // level 1: defence 16
    a.Level = 1;
    a.Equipment = {Sword, 0, 0, 0, 0};
    // 31 div 2 - 16 div 4 = 11; row 0 in a normal battle: 125 %.
    BattleCondition = bcNormal;
    // Every division drops the remainder: 15 - 4 = 11, and 11 x 125 div 100 = 13. The order of the
    // steps therefore affects the result.
    EXPECT_EQ(a.HandAttackDamage(t), 13);
    t.Row = 1; // 13 x 75 div 100
    EXPECT_EQ(a.HandAttackDamage(t), 9);
    // In this kind of battle neither row factor applies, and the plain 11 is left although the
    // target stands in row 1.
    BattleCondition = bcPincer;
    EXPECT_EQ(a.HandAttackDamage(t), 11);
    // BattleCondition is a global that the fixture does not reset, so it is put back for the tests
    // that follow.
    BattleCondition = bcNormal;
}

// ---- experience and levels ----

TEST_F(PlayerTest, ExperienceForLevelByCurve) {
    struct Case {
        int32_t base, extra, correction, level, expected;
    };
    // The experience for level L is (L - 1) x (base + correction) + extra x L x (L - 1) / 2. Level
    // 10 with 300 and 300 gives 9 x 300 + 300 x 45 = 16200. Levels 0 and 1 need nothing. The
    // result itself is not cut to the experience limit, as the two rows reaching 10000000 show.
    const Case cases[] = {
        {300, 300, 0, 1, 0},          {300, 300, 0, 0, 0},
        {300, 300, 0, 2, 600},        {300, 300, 0, 3, 1500},
        {300, 300, 0, 10, 16200},     {300, 300, 0, 99, 300 * 98 + 300 * 98 * 99 / 2},
        {10, 20, 5, 2, 35},          // 1 x 15 + 20
        {10, 20, 5, 5, 260},         // 4 x 15 + 20 x 10
        {1000, 50, 200, 50, 120050}, // 49 x 1200 + 50 x 1225
        {5000000, 0, 0, 2, 5000000},  {5000000, 0, 0, 3, 10000000},
        {9999999, 0, 1, 2, 10000000}, {0, 0, 0, 99, 0},
    };
    TQyrPlayerItem& db = *DbPlayer->ItemByID(3);
    for (const Case& c : cases) {
        db.ExpBase = c.base;
        db.ExpExtra = c.extra;
        db.ExpCorrection = c.correction;
        EXPECT_EQ(Actor(3).GetExpForLevel(c.level), c.expected)
            << c.base << "/" << c.extra << "/" << c.correction << " level " << c.level;
    }
    // The class's curve while the actor has one.
    Actor(3).ClassOverride = 1;
    // The last case left the actor's own curve at all zeros, so reading the wrong curve would give
    // 0 instead of 500.
    EXPECT_EQ(Actor(3).GetExpForLevel(3), 2 * 100 + 100 * 3);
}

TEST_F(PlayerTest, MaxLevelStopsBeforeTheCurvePassesTheLimit) {
    TQyrPlayerItem& db = *DbPlayer->ItemByID(3);
    EXPECT_EQ(Actor(3).GetMaxLevel(), 99);
    db.FinalLevel = 40;
    EXPECT_EQ(Actor(3).GetMaxLevel(), 40);
    db.ExpBase = 4000000;
    db.ExpExtra = 0;
    // Level 3 needs 8000000, level 4 12000000.
    EXPECT_EQ(Actor(3).GetMaxLevel(), 3);
    // 9999999 lies between the needs of levels 3 and 4, so the actor reaches level 3 and keeps all
    // the experience up to the limit. Adding more changes nothing.
    Actor(3).AddExp(9999999, false);
    EXPECT_EQ(Actor(3).GetLevel(), 3);
    EXPECT_EQ(Actor(3).GetExp(), 9999999);
    Actor(3).AddExp(5, false);
    EXPECT_EQ(Actor(3).GetExp(), 9999999);
}

// Level changes by the largest and smallest numbers on curves at the ends of
// the range: the experience they move by is taken wide, and the level and
// the experience stay within their bounds.
TEST_F(PlayerTest, LevelChangesOnCurvesAtTheEdgesOfTheRange) {
    TQyrPlayerItem& db = *DbPlayer->ItemByID(3);
    TQyrgPlayerItem& a = Actor(3);
    for (const int32_t edge : {INT32_MIN, INT32_MAX}) {
        // All three numbers sit at the same end of the range, so already the sum of base and
        // correction does not fit into 32 bits.
        db.ExpBase = db.ExpExtra = db.ExpCorrection = edge;
        // INT32_MIN is among the steps because its negation does not fit into 32 bits either. The
        // actor is not reset between rounds, so each starts from wherever the last one ended.
        for (const int32_t n : {INT32_MAX, INT32_MIN, 1, -1}) {
            SCOPED_TRACE(testing::Message() << "curve " << edge << ", by " << n);
            a.LevelUp(n, false);
            EXPECT_GE(a.GetLevel(), 1);
            EXPECT_LE(a.GetLevel(), TQyrgPlayerItem::MaxLevel);
            EXPECT_GE(a.GetExp(), 0);
            EXPECT_LE(a.GetExp(), TQyrgPlayerItem::MaxExp);
            a.LevelDown(n);
            EXPECT_GE(a.GetLevel(), 1);
            EXPECT_LE(a.GetLevel(), TQyrgPlayerItem::MaxLevel);
            EXPECT_GE(a.GetExp(), 0);
            EXPECT_LE(a.GetExp(), TQyrgPlayerItem::MaxExp);
        }
    }
}

TEST_F(PlayerTest, LevelUpAnnouncesTheLevelAndTheSkills) {
    TQyrgPlayerItem& a = Actor(); // level 5
    a.LevelUp(1, true);
    EXPECT_EQ(a.GetLevel(), 6);
    EXPECT_EQ(a.GetExp(), 300 * 5 + 300 * 15);
    // The level line is the name, two blanks, the level term, the number between two bytes of
    // value 1, and the level-up term. One line per new skill follows, and an empty line closes the
    // group. The literal is split because "\x01" directly before the 6 would be read as one longer
    // hex escape.
    EXPECT_EQ(Pool(), (std::vector<std::string>{"Hero1  Lv\x01"
                                                "6\x01up!",
                                                "S3 learned", ""}));
    // Without messages the skills are still learned: the way to level 9 passes level 7, which
    // brings skill 4.
    a.LevelUp(3, false);
    EXPECT_EQ(a.GetLevel(), 9);
    EXPECT_EQ(Pool(), (std::vector<std::string>{}));
    EXPECT_EQ(SkillsOf(a), (std::vector<int32_t>{1, 2, 3, 4}));
    // Experience short of the next level raises nothing.
    a.AddExp(a.GetNextLevelExp() - a.GetExp() - 1, true);
    // The amount added was one point less than the next level needs.
    EXPECT_EQ(a.GetLevel(), 9);
    EXPECT_EQ(MessagePool->Count(), 0);
}

TEST_F(PlayerTest, AddExpOfNothingRaisesALevelThatIsDue) {
    TQyrgPlayerItem& a = Actor();
    // Written directly, so the level is still 5 while the experience already suffices for 7.
    // AddExp compares the two even when it adds 0.
    a.Exp = a.GetExpForLevel(7);
    a.AddExp(0, true);
    EXPECT_EQ(a.GetLevel(), 7);
    EXPECT_EQ(SkillsOf(a), (std::vector<int32_t>{1, 2, 3, 4}));
    // One line for the whole rise of two levels, one each for skills 3 and 4, and the closing
    // empty line.
    EXPECT_EQ(Pool().size(), 4u);
}

TEST_F(PlayerTest, RemoveExpLowersTheLevelAndKeepsTheSkills) {
    TQyrgPlayerItem& a = Actor();
    a.LevelUp(4, false); // level 9
    a.HP = a.GetMaxHP();
    // Leaves the experience one point below what level 6 needs, so the level drops from 9 to 5.
    a.RemoveExp(a.GetExp() - a.GetExpForLevel(6) + 1);
    EXPECT_EQ(a.GetLevel(), 5);
    EXPECT_EQ(SkillsOf(a), (std::vector<int32_t>{1, 2, 3, 4}));
    // HP was 190 at level 9 and is cut to the new maximum of level 5.
    EXPECT_EQ(a.HP, 150);
    // Far more levels than the actor has: the fall stops at level 1 with no experience.
    a.LevelDown(98);
    EXPECT_EQ(a.GetLevel(), 1);
    EXPECT_EQ(a.GetExp(), 0);
    a.RemoveExp(100);
    EXPECT_EQ(a.GetExp(), 0);
}

// ---- skills ----

TEST_F(PlayerTest, SkillListStaysAscendingAndUnique) {
    TQyrgPlayerItem& a = Actor(3);
    // Skill 2 comes twice and is stored once. Skills 7 and 9 have no database row, and the list
    // takes them anyway.
    for (int32_t skill : {5, 2, 9, 2, 7})
        a.LearnSkill(skill);
    EXPECT_EQ(SkillsOf(a), (std::vector<int32_t>{2, 5, 7, 9}));
    EXPECT_TRUE(a.KnowsSkill(7));
    a.ForgetSkill(5);
    // Skill 4 was never learned, so this call changes nothing.
    a.ForgetSkill(4);
    EXPECT_EQ(SkillsOf(a), (std::vector<int32_t>{2, 7, 9}));
    EXPECT_FALSE(a.KnowsSkill(5));
    EXPECT_EQ(a.SkillByIndex(3), 0);
    EXPECT_EQ(a.SkillByIndex(-1), 0);
}

// ---- class change ----

TEST_F(PlayerTest, ChangeToTheSameClassRebuildsTheLevel) {
    TQyrgPlayerItem& a = Actor();
    a.Equipment = {Sword, 0, 0, 0, 0};
    a.AddExp(100, false);
    // The arguments after the class are the level rule, the skill rule, the parameter rule and
    // whether messages are shown. With no override set, -1 is no change of class: the 100 extra
    // points go, since the level is built anew at 4200, but the equipment stays on and nothing is
    // announced.
    a.ChangeClass(-1, 0, 1, 3, true);
    EXPECT_EQ(a.GetLevel(), 5);
    EXPECT_EQ(a.GetExp(), 4200);
    EXPECT_EQ(SkillsOf(a), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(a.GetEquipment(0), Sword);
    EXPECT_EQ(MessagePool->Count(), 0);
    EXPECT_EQ(a.ClassChanged, 0);
}

TEST_F(PlayerTest, ChangeClassTakesTheNewCurvesSkillsAndCommands) {
    TQyrgPlayerItem& a = Actor();
    a.Equipment = {Sword, 0, Mail, 0, 0};
    a.ChangeClass(1, 0, 1, 3, true);
    EXPECT_EQ(a.ClassOverride, 1);
    EXPECT_EQ(a.GetLevel(), 5);
    // Level 5 on the class curve: 4 x 100 + 100 x 10.
    EXPECT_EQ(a.GetExp(), 1400);
    // Skill rule 1 replaces the list: 1 and 2 are gone, and the class's skills up to level 5 take
    // their place.
    EXPECT_EQ(SkillsOf(a), (std::vector<int32_t>{5, 6}));
    // A real change of class takes everything off and returns it to the inventory, even though
    // these pieces had been written in directly.
    EXPECT_EQ(EquipmentOf(a), (std::vector<int32_t>{0, 0, 0, 0, 0}));
    EXPECT_EQ(GamePartyInfo->ItemCount(Sword), 1);
    EXPECT_EQ(GamePartyInfo->ItemCount(Mail), 1);
    EXPECT_EQ(CommandsOf(a), (std::vector<int32_t>{3, 4, 5, -1, -1, -1}));
    EXPECT_EQ(a.TwoWeapons, 1);
    EXPECT_TRUE(a.HasStrongGuard());
    EXPECT_EQ(a.GetBattlerGraphic(), 7);
    EXPECT_EQ(Pool(), (std::vector<std::string>{"Hero1  Lv\x01"
                                                "5\x01up!",
                                                "S5 learned", "S6 learned", ""}));
    // HP 150 kept within the new maximum (300 at level 5).
    EXPECT_EQ(a.HP, 150);

    // Back to no class: the actor's own flags and commands, kept as custom.
    a.ChangeClass(0, 0, 0, 3, false);
    EXPECT_EQ(a.TwoWeapons, 0);
    // Going back to no class still marks the commands as custom, although they equal the actor's
    // database list.
    EXPECT_EQ(a.CustomBattleCommands, 1);
    EXPECT_EQ(CommandsOf(a), (std::vector<int32_t>{1, 2, -1, -1, -1, -1}));
    EXPECT_EQ(a.GetBattlerGraphic(), 4);
    EXPECT_EQ(SkillsOf(a), (std::vector<int32_t>{5, 6})); // skill rule 0: the old list
}

TEST_F(PlayerTest, ClassChangeSkillRules) {
    struct Case {
        int32_t levelRule, skillRule;
        std::vector<int32_t> skills;
        int32_t level;
    };
    // Level rule 0 keeps the level and 1 sets it to 1. Skill rule 0 keeps the old list, 1 replaces
    // it and 2 joins both. At level 1 the class offers only skill 5, since skill 6 needs level 3.
    const Case cases[] = {
        {0, 0, {1, 2}, 5}, {0, 1, {5, 6}, 5},    {0, 2, {1, 2, 5, 6}, 5},
        {1, 1, {5}, 1},    {1, 2, {1, 2, 5}, 1}, {1, 0, {1, 2}, 1},
    };
    for (const Case& c : cases) {
        // Brings back level 5 and skills 1 and 2, from which every case is reckoned.
        GamePlayer->Reset();
        Actor().ChangeClass(1, c.levelRule, c.skillRule, 3, true);
        EXPECT_EQ(SkillsOf(Actor()), c.skills) << c.levelRule << "/" << c.skillRule;
        EXPECT_EQ(Actor().GetLevel(), c.level);
    }
    // Level rule 1 announces only the skills.
    GamePlayer->Reset();
    // The loop ran with messages on, so its lines are taken out before the next check.
    Pool();
    Actor().ChangeClass(1, 1, 1, 3, true);
    EXPECT_EQ(Pool(), (std::vector<std::string>{"S5 learned"}));
    // Skill rule 0 shows nothing even with messages.
    GamePlayer->Reset();
    Actor().ChangeClass(1, 0, 0, 3, true);
    EXPECT_EQ(Pool(), (std::vector<std::string>{}));
}

TEST_F(PlayerTest, ClassChangeParameterRules) {
    // Before: level 5, max HP 150, max SP 25, attack 25, defence 20,
    // spirit 15, agility 17. After (class, level 5): 300, 50, 60 each.
    struct Case {
        int32_t rule;
        std::array<int32_t, 6> values;
    };
    // Rule 0 keeps the old values, rule 1 halves them, rule 2 takes the class at level 1 and rule
    // 3 the class at the current level. Halves are rounded down: 25 gives 12, 15 gives 7 and 17
    // gives 8.
    const Case cases[] = {
        {0, {150, 25, 25, 20, 15, 17}},
        {1, {75, 12, 12, 10, 7, 8}},
        {2, {220, 10, 52, 52, 52, 52}}, // the class's level-1 values
        {3, {300, 50, 60, 60, 60, 60}},
    };
    for (const Case& c : cases) {
        GamePlayer->Reset();
        TQyrgPlayerItem& a = Actor();
        a.ChangeClass(1, 0, 1, c.rule, false);
        const std::array<int32_t, 6> got = {a.GetMaxHP(),   a.GetMaxSP(),  a.GetAttack(),
                                            a.GetDefense(), a.GetSpirit(), a.GetAgility()};
        EXPECT_EQ(got, c.values) << "rule " << c.rule;
    }
    // HP and SP are kept within the new maxima, HP at least 1.
    GamePlayer->Reset();
    Actor().HP = 150;
    Actor().ChangeClass(1, 0, 1, 1, false);
    // The halved maximum caps HP at 75, and SP likewise falls from 25 to 12.
    EXPECT_EQ(Actor().HP, 75);
    EXPECT_EQ(Actor().SP, 12);
}

TEST_F(PlayerTest, ADeadActorStaysDeadThroughAClassChange) {
    TQyrgPlayerItem& a = Actor();
    // Condition 1 is death, and adding it sets HP to 0.
    a.AddCondition(1);
    ASSERT_EQ(a.HP, 0);
    a.ChangeClass(1, 0, 1, 3, false);
    EXPECT_TRUE(a.HasCondition(1));
    // The minimum of 1 HP after a class change does not apply to a dead actor. Only the removal of
    // the condition below gives the 1 HP.
    EXPECT_EQ(a.HP, 0);
    a.RemoveCondition(1);
    EXPECT_EQ(a.HP, 1);
}

TEST_F(PlayerTest, ChangeToAMissingClassChangesNothing) {
    TQyrgPlayerItem& a = Actor();
    EXPECT_TRUE(test::RaisesMessage([&] { a.ChangeClass(7, 0, 1, 3, true); },
                                    "Event script referenced a job class that does not exist."));
    // The message comes before anything is changed, so a wrong class ID does not leave the actor
    // half converted.
    EXPECT_EQ(a.ClassOverride, -1);
    EXPECT_EQ(a.GetLevel(), 5);
    EXPECT_EQ(SkillsOf(a), (std::vector<int32_t>{1, 2}));
}

// ---- battle commands ----

TEST_F(PlayerTest, BattleCommandsAddAndRemove) {
    TQyrgPlayerItem& a = Actor(); // database list 1, 2, -1
    EXPECT_EQ(a.GetBattleCommand(6), -1);
    EXPECT_EQ(a.GetBattleCommand(-1), -1);
    // A command is added behind the others and the list then closes with a 0, which keeps its
    // place after the last command when more are added or removed.
    a.SetBattleCommand(3, true);
    EXPECT_EQ(CommandsOf(a), (std::vector<int32_t>{1, 2, 3, 0, -1, -1}));
    // A command already in the list is not added twice.
    a.SetBattleCommand(3, true);
    EXPECT_EQ(CommandsOf(a), (std::vector<int32_t>{1, 2, 3, 0, -1, -1}));
    a.SetBattleCommand(2, false);
    EXPECT_EQ(CommandsOf(a), (std::vector<int32_t>{1, 3, 0, -1, -1, -1}));
    a.SetBattleCommand(6, true); // past the command table
    EXPECT_EQ(CommandsOf(a), (std::vector<int32_t>{1, 3, 0, -1, -1, -1}));
    // Removing 0 empties the whole list and leaves just the closing 0.
    a.SetBattleCommand(0, false);
    EXPECT_EQ(CommandsOf(a), (std::vector<int32_t>{0, -1, -1, -1, -1, -1}));
    for (int32_t id : {1, 2, 3, 4, 5})
        a.SetBattleCommand(id, true);
    // The raw setter checks neither duplicates nor the closing 0, so position 5 now holds a second
    // 2. Position 6 does not exist and is ignored.
    a.SetBattleCommandRaw(5, 2);
    a.SetBattleCommandRaw(6, 9);
    a.SetBattleCommand(4, true);
    EXPECT_EQ(CommandsOf(a), (std::vector<int32_t>{1, 2, 3, 4, 5, 2}));
    a.SetBattleCommand(0, true); // full list of six
    EXPECT_EQ(CommandsOf(a), (std::vector<int32_t>{1, 2, 3, 4, 5, 2}));
}

// ---- the walking party ----

TEST_F(PlayerTest, StepEffectsOfConditions) {
    TQyrgPlayerItem& a = Actor(); // HP 150
    a.AddCondition(Poison);
    // The effect is applied on every step but acts only when the step count is a multiple of 10,
    // so ten steps cost 5 HP once.
    for (int32_t step = 1; step <= 10; ++step) {
        GamePartyInfo->CountStep();
        a.ApplyStepConditionEffects();
    }
    EXPECT_EQ(a.HP, 145);
    a.HP = 3;
    for (int32_t step = 1; step <= 10; ++step) {
        GamePartyInfo->CountStep();
        a.ApplyStepConditionEffects();
    }
    // A loss of 5 from 3 HP stops at 1: walking does not kill an actor.
    EXPECT_EQ(a.HP, 1);
    EXPECT_FALSE(a.HasCondition(1));

    // Weak is turned into a condition that gives HP (effect 1) every 4 steps and takes SP (effect
    // 0) every 2 steps.
    TQyrStatusItem& regen = *DbStatus->ItemByID(Weak);
    regen.HPEffect = 1;
    regen.FieldHPSteps = 4;
    regen.FieldHPPoints = 20;
    regen.SPEffect = 0;
    regen.FieldSPSteps = 2;
    regen.FieldSPPoints = 7;
    a.RemoveCondition(Poison);
    a.AddCondition(Weak);
    a.SP = 20;
    // 24 is a multiple of both 4 and 2, so HP goes from 1 to 21 and SP from 20 to 13. The 25 used
    // next is a multiple of neither.
    GamePartyInfo->StepCount = 24;
    a.ApplyStepConditionEffects();
    EXPECT_EQ(a.HP, 21);
    EXPECT_EQ(a.SP, 13);
    GamePartyInfo->StepCount = 25;
    a.ApplyStepConditionEffects();
    EXPECT_EQ(a.HP, 21);
}

TEST_F(PlayerTest, StepDamageFlashesTheScreenRed) {
    TQyrgScreen screen;
    // The global points at a local object, so it has to be null again before the test ends.
    GameScreen = &screen;
    TQyrgPlayerItem& a = Actor();
    TQyrStatusItem& regen = *DbStatus->ItemByID(Weak);
    regen.HPEffect = 1;
    regen.FieldHPSteps = 1;
    regen.FieldHPPoints = 5;
    regen.SPEffect = 1;
    regen.FieldSPSteps = 1;
    regen.FieldSPPoints = 5;
    a.AddCondition(Weak);
    GamePartyInfo->StepCount = 1;
    a.ApplyStepConditionEffects(); // recovery: no flash
    EXPECT_EQ(screen.FlashLevel, 0.0);
    a.RemoveCondition(Weak);
    a.AddCondition(Poison);
    // Poison acts on multiples of 10, so the count is set to its first one.
    GamePartyInfo->StepCount = 10;
    a.ApplyStepConditionEffects();
    EXPECT_EQ(screen.FlashRed, 31);
    EXPECT_EQ(screen.FlashGreen, 10);
    EXPECT_EQ(screen.FlashBlue, 10);
    EXPECT_EQ(screen.FlashLevel, 20.0);
    EXPECT_EQ(screen.FlashFrames, 6);
    GameScreen = nullptr;
}

// ---- the save record ----

std::vector<uint8_t> SavedTable() {
    // Writes the whole actor table and returns the bytes, so two states can be compared as
    // complete images.
    TMemoryStream s;
    GamePlayer->SaveToStream(s);
    return s.Bytes();
}

TEST_F(PlayerTest, RecordReadsBackByteForByte) {
    TQyrgPlayerItem& a = Actor();
    a.SetName("Zed");
    a.SetCharset("Other", 5, true);
    a.SetFace("Mug", 2);
    a.LevelUp(3, false);
    a.ChangeParamModifier(0, -20);
    a.ChangeParamModifier(4, 7);
    a.LearnSkill(6);
    a.SetBattleCommand(4, true);
    a.ChangeClass(1, 0, 2, 0, false);
    // Set after ChangeClass, which would have sent the pieces back to the inventory.
    a.Equipment = {Sword, Shield, Mail, Helm, Charm};
    a.AddCondition(Poison);
    a.Row = 1;
    a.SetBattlerGraphic(3);
    a.LockEquipment = 1;
    a.AutoBattle = 1;
    Actor(2).SetTitle("Boss");
    const std::vector<uint8_t> first = SavedTable();

    // Wipes the changes first, so that whatever is found afterwards must have come from the
    // stream.
    GamePlayer->Reset();
    TMemoryStream in(first);
    GamePlayer->LoadFromStream(in);
    EXPECT_EQ(SavedTable(), first);
    EXPECT_EQ(Actor().GetName(), "Zed");
    // Level 5 raised by 3; the class change with level rule 0 kept it.
    EXPECT_EQ(Actor().GetLevel(), 8);
    EXPECT_TRUE(Actor().HasCondition(Poison));
    EXPECT_EQ(Actor().ClassOverride, 1);
    EXPECT_EQ(Actor(2).GetTitle(), "Boss");
}

TEST_F(PlayerTest, RecordLayoutOfAClearedActor) {
    // A name set equal to the database's is the one byte 1.
    Actor(3).SetName("Hero3");
    TMemoryStream s;
    Actor(3).SaveToStream(s);
    // Only the start of the record is compared. The title was never set and is stored as the byte
    // 1 too, and code 1F (31) follows at once with nothing in between.
    const test::Bytes bytes = s.Bytes();
    // Code 1, length 1, byte 1; code 2, length 1, byte 1; then level 1.
    EXPECT_EQ(test::Bytes(bytes.begin(), bytes.begin() + 9),
              test::Hex("01 01 01 02 01 01 1F 01 01"));
}

TEST_F(PlayerTest, SaveWithoutAnActorLeavesItCleared) {
    Actor(3).LevelUp(10, false);
    // Shrinks the database and rebuilds the rows, so that the saved table has no row for actor 3.
    DbPlayer->SetItemCount(2);
    GamePlayer->Clear();
    GamePlayer->Reset();
    Actor(1).LevelUp(2, false);
    const std::vector<uint8_t> saved = SavedTable();
    DbPlayer->SetItemCount(3);
    // Gives the returning actor a recognisable value. HP 7 after the load shows that the row
    // without saved data was cleared from the database as it is now.
    for (int32_t p = 0; p < 6; ++p)
        DbPlayer->ItemByID(3)->SetParameter(p, 1, 7);
    TMemoryStream in(saved);
    GamePlayer->LoadFromStream(in);
    ASSERT_EQ(GamePlayer->Count(), 3);
    EXPECT_EQ(Actor(1).GetLevel(), 3); // a fresh database actor starts at 1
    EXPECT_EQ(Actor(3).GetLevel(), 1);
    EXPECT_EQ(Actor(3).HP, 7);
}

TEST_F(PlayerTest, DamagedRecordRaisesTheReadErrorAndKeepsEveryActor) {
    const std::vector<uint8_t> saved = SavedTable();
    // Cuts off the last byte, the second half, and all but three bytes, so that reading breaks off
    // at different depths of the record.
    for (size_t cut : {saved.size() - 1, saved.size() / 2, size_t{3}}) {
        TMemoryStream in(std::vector<uint8_t>(saved.begin(), saved.begin() + cut));
        EXPECT_THROW(GamePlayer->LoadFromStream(in), EReadError) << cut;
        EXPECT_EQ(GamePlayer->Count(), 3);
        // The saved state equals the present one, so level 5 is right whether this row had been
        // read before the break or not.
        EXPECT_EQ(Actor().GetLevel(), 5);
    }
}

TEST_F(PlayerTest, LoadedValuesAreBroughtWithinTheirBounds) {
    TQyrgPlayerItem& a = Actor();
    // Written directly, because the methods would not let such values arise. Saving writes them as
    // they are, and loading corrects them.
    a.Level = 500;
    a.Exp = -4;
    a.Skills.SetEntries({9, 3, 3, 0, 1});
    const std::vector<uint8_t> saved = SavedTable();
    TMemoryStream in(saved);
    GamePlayer->LoadFromStream(in);
    EXPECT_EQ(Actor().GetLevel(), 99);
    EXPECT_EQ(Actor().GetExp(), 0);
    // The list is sorted, the second 3 is dropped, and so is the 0, which is no skill.
    EXPECT_EQ(SkillsOf(Actor()), (std::vector<int32_t>{1, 3, 9}));
}

TEST(PlayerSaveTest, ActorsTravelInRecord108OfASaveFile) {
    test::TScratchFolder folder;
    GameFolder = folder.Path();
    TQyrDataBase database;
    DbPlayer->SetItemCount(2);
    DbPlayer->ItemByID(2)->Name = "Bea";
    TQyrMap file(1), inPlay(0);
    // Map 1 is written to the folder because the party of the save stands on it and the load needs
    // its file.
    test::WritePartyMap(file, folder.Path());
    CurrentMap = &inPlay;
    {
        // Lives in an inner block, so that its destructor has run before the check on GamePlayer
        // below.
        TQyrgSaveData data;
        GameParty->MapID = 1;
        GamePlayer->ItemByID(2)->LevelUp(4, false);
        GamePlayer->ItemByID(2)->SetTitle("Captain");
        TMemoryStream image;
        data.SaveToStream(image);
        data.ResetAll();
        EXPECT_EQ(GamePlayer->ItemByID(2)->GetLevel(), 1);
        // Saving left the position at the end of the stream, where a load would find nothing to
        // read.
        image.SetPosition(0);
        data.LoadFromStream(image);
        EXPECT_EQ(GamePlayer->ItemByID(2)->GetLevel(), 5);
        EXPECT_EQ(GamePlayer->ItemByID(2)->GetTitle(), "Captain");
        TMemoryStream again;
        data.SaveToStream(again);
        // Only the save time may differ between the two images.
        EXPECT_EQ(again.Size(), image.Size());
    }
    // The save data object made the actor table, and on its way out it removed the table and
    // cleared the global.
    EXPECT_EQ(GamePlayer, nullptr);
    // Points at a local map, so it is cleared before that map goes.
    CurrentMap = nullptr;
    GameFolder.clear();
}

} // namespace
} // namespace kivo
