// The script commands that change switches, variables, timers, gold, items,
// the party and the actors: each family as a table of command lines with
// the state before and after.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/DataBaseObj.h"
#include "data/QD_Battle.h"
#include "data/QD_Item.h"
#include "data/QD_Job.h"
#include "data/QD_Player.h"
#include "data/QD_Skill.h"
#include "data/QD_Status.h"
#include "data/QD_System.h"
#include "game/FieldSceneLink.h"
#include "game/MessagePool.h"
#include "game/QGD_Character.h"
#include "game/QGD_Party.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_ScriptCommands1.h"
#include "game/QGD_Ship.h"
#include "game/QGD_System.h"
#include "game/ScripterFixture.h"
#include "support/ExpectMessage.h"
#include "support/MapBuilder.h"
#include "support/RecordBytes.h"

namespace kivo {
namespace {

using test::MakeScript;
using test::TLine;

// Items of the test database.
enum : int32_t {
    Sword = 1,  // weapon
    Dagger = 2, // weapon
    Axe = 3,    // two-handed weapon
    Shield = 4,
    Mail = 5,
    Helm = 6,
    Ring = 7,
    Potion = 8,
    // Equals the highest item ID, since IDs start at 1. SetUp sizes the item table by it, so a new
    // item has to raise it.
    ItemCount = 8,
};

// Conditions: 1 death, 2 poison.
enum : int32_t { Death = 1, Poison = 2 };

using TVars = std::map<int32_t, int32_t>;

// The field scene as the commands see it: it counts the game-over checks.
class TCountingField : public TQyrFieldSceneLink {
public:
    // The field calls other than CheckGameOver have empty or constant bodies, so a command can
    // make them without a real scene and without any effect on a test.
    void RequestTransfer(int32_t, int32_t, int32_t, int32_t) override {}
    void DoTransfer() override {}
    void RefreshEvents() override {}
    void StartBattle() override {}
    void Inn() override {}
    void CheckGameOver() override { ++Checks; }
    bool ScreenDark() const override { return false; }
    void EraseScreen(uint8_t) override {}
    void ShowScreen(uint8_t) override {}
    void FadeOut(uint8_t, double) override {}
    void HideMessage() override {}
    bool PrepareSaveScene() override { return false; }
    int32_t Checks = 0;
};

// Fills a small database, with three heroes, two classes, four skills, two conditions and eight
// items, and runs single commands against it. Expected numbers in the tables below come from the
// curves set here, so changing a curve changes those tables.
class ScriptDataTest : public test::ScripterTest {
protected:
    void SetUp() override {
        DbPlayer->SetItemCount(3);
        for (int32_t id = 1; id <= 3; ++id) {
            TQyrPlayerItem& a = *DbPlayer->ItemByID(id);
            a.Name = "Hero" + std::to_string(id);
            // Parameter 0 is maximum HP and grows by 10 a level; the others are 10 + level +
            // index. At level 5 that gives 150 maximum HP, 16 for parameter 1 and 18 for parameter
            // 3, the numbers expected in VariablesReadTheGameState.
            for (int32_t p = 0; p < 6; ++p)
                for (int32_t level = 1; level <= 99; ++level)
                    a.SetParameter(p, level, p == 0 ? 100 + 10 * level : 10 + level + p);
        }
        // Hero 2 alone may hold two weapons; EquipmentCommands compares this hero with hero 1, who
        // may not.
        DbPlayer->ItemByID(2)->TwoWeapons = 1;
        // Two commands, and -1 in the free places. The rows that add and remove a battle command
        // count on this start.
        DbPlayer->ItemByID(2)->BattleCommands = {1, 2, -1, -1, -1, -1, -1};
        DbJob->SetItemCount(2);
        // Class 2 lies far above the heroes' own curves: 501 at level 1 against 110 for maximum
        // HP. A class change therefore shows at once.
        for (int32_t p = 0; p < 6; ++p)
            for (int32_t level = 1; level <= 99; ++level)
                DbJob->ItemByID(2)->SetParameter(p, level, 500 + level);
        DbSkill->SetItemCount(4);
        DbStatus->SetItemCount(2);
        DbStatus->ItemByID(Poison)->Persistence = 1;
        DbItem->SetItemCount(ItemCount);
        Item(Sword, itWeapon);
        Item(Dagger, itWeapon);
        Item(Axe, itWeapon).TwoHanded = 1;
        Item(Shield, itShield);
        // These 10 points are the last term of the expected defence 18 + 5 + 10 further down.
        Item(Mail, itArmor).Defense = 10;
        Item(Helm, itHelmet);
        Item(Ring, itAccessory);
        Item(Potion, itMedicine);
        DbBattle->Commands.SetItemCount(5);
        DbSystem->PartyMembers.Clear();
        // Runs after the database is filled and the starting party emptied, so whatever the base
        // class sets up from them sees three heroes and no members.
        test::ScripterTest::SetUp();
        Pool = std::make_unique<TQyrMessagePool>();
        MessagePool = Pool.get();
        FieldSceneLink = &Field;
    }
    void TearDown() override {
        // The globals point into this fixture, so they are cleared before its members are
        // destroyed.
        FieldSceneLink = nullptr;
        MessagePool = nullptr;
        test::ScripterTest::TearDown();
    }

    // Sets the type and hands back the entry, so that SetUp can set one more field in the same
    // statement.
    static TQyrItemItem& Item(int32_t id, uint8_t type) {
        TQyrItemItem& item = *DbItem->ItemByID(id);
        item.Type = type;
        return item;
    }
    static TQyrgPlayerItem& Actor(int32_t id) { return *GamePlayer->ItemByID(id); }

    // Runs one command line (at indent 0) to the end of its script.
    // (Texts that it leaves in the message pool go to the box first.)
    void Run(int32_t code, std::vector<int32_t> params) {
        TQyrEventScriptList script = MakeScript({{code, 0, params}, {ecEnd}});
        GameScripter->Start(0, script);
        // Four frames are enough for a command that leaves messages, and the limit keeps a script
        // that never ends from hanging the test.
        for (int32_t frame = 0; frame < 4 && GameScripter->IsRunning(); ++frame)
            FieldFrame();
        // ASSERT leaves only this helper. The calling test goes on after such a failure, and its
        // later checks may then fail as well.
        ASSERT_FALSE(GameScripter->IsRunning());
    }
    void SetVars(const TVars& vars) {
        for (const auto& [n, value] : vars)
            GameSystem->SetVariable(n, value);
    }

    std::unique_ptr<TQyrMessagePool> Pool;
    TCountingField Field;
    // A short name for the counter inside Field. Field has to be declared before it, as members
    // are initialised in order of declaration.
    const int32_t& GameOverChecks = Field.Checks;
};

// ---- switches ----

TEST_F(ScriptDataTest, ControlSwitchesTable) {
    struct TCase {
        const char* Name;
        TVars Vars;
        std::vector<int32_t> On;
        // Range kind (0 one switch, 1 first to last, 2 the switch whose number is in a variable),
        // first, last, and operation (0 on, 1 off, 2 toggle).
        std::vector<int32_t> Params;
        std::vector<int32_t> After; // switches 1..6
    };
    // The later rows are the edges. A range of 4 to 2 touches nothing, -3 to 2 is cut to switches
    // 1 and 2, and a variable holding 0 names no switch. Operation 3 is unknown and leaves switch
    // 1 on, where an off or a toggle would have cleared it.
    const TCase cases[] = {
        {"one on", {}, {}, {0, 3, 0, 0}, {0, 0, 1, 0, 0, 0}},
        {"range on", {}, {}, {1, 2, 4, 0}, {0, 1, 1, 1, 0, 0}},
        {"range off", {}, {1, 2, 3}, {1, 2, 3, 1}, {1, 0, 0, 0, 0, 0}},
        {"toggle", {}, {2}, {1, 1, 3, 2}, {1, 0, 1, 0, 0, 0}},
        {"by variable", {{1, 5}}, {}, {2, 1, 0, 0}, {0, 0, 0, 0, 1, 0}},
        {"empty range", {}, {}, {1, 4, 2, 0}, {0, 0, 0, 0, 0, 0}},
        {"unknown operation", {}, {1}, {1, 1, 6, 3}, {1, 0, 0, 0, 0, 0}},
        {"range from below 1", {}, {}, {1, -3, 2, 0}, {1, 1, 0, 0, 0, 0}},
        {"variable names 0", {{1, 0}}, {}, {2, 1, 0, 0}, {0, 0, 0, 0, 0, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        GameSystem->Clear();
        SetVars(c.Vars);
        for (int32_t n : c.On)
            GameSystem->SetSwitch(n, 1);
        // The counter runs on through all rows, so each row compares with its value just before
        // the command.
        const int32_t refreshes = Map.Refreshes;
        Run(ecControlSwitches, c.Params);
        std::vector<int32_t> after;
        for (int32_t n = 1; n <= 6; ++n)
            after.push_back(GameSystem->GetSwitch(n));
        EXPECT_EQ(after, c.After);
        // Pages are chosen again after every switch command, also an empty one.
        EXPECT_EQ(Map.Refreshes, refreshes + 1);
    }
}

TEST_F(ScriptDataTest, SwitchRangesStopAtTheHighestSwitch) {
    // Only the last two switches may be set. Without a cut at the top, the range would run through
    // some two billion numbers and its end could not be passed by a 32-bit counter.
    Run(ecControlSwitches, {1, TQyrgSystem::MaxSwitchID - 1, INT32_MAX, 0});
    EXPECT_EQ(GameSystem->SwitchCount, TQyrgSystem::MaxSwitchID);
    EXPECT_EQ(GameSystem->GetSwitch(TQyrgSystem::MaxSwitchID), 1);
    GameSystem->SetVariable(1, INT32_MAX);
    // Here the number comes from a variable and lies above the highest switch; the command must
    // ignore it and not grow the store.
    Run(ecControlSwitches, {2, 1, 0, 0});
    EXPECT_EQ(GameSystem->SwitchCount, TQyrgSystem::MaxSwitchID);
}

// ---- variables ----

TEST_F(ScriptDataTest, ControlVariablesTable) {
    struct TCase {
        const char* Name;
        TVars Before;
        std::vector<int32_t> Params; // range kind, first, last, operation, operand kind, p5, p6
        TVars After;
    };
    // Operations are 0 set, 1 add, 2 subtract, 3 multiply, 4 divide and 5 remainder; operand kinds
    // are 0 constant, 1 variable and 2 variable named by a variable. Results are held within
    // -9999999 and 9999999. Dividing by 0 keeps the old value, while a remainder by 0 gives 0.
    // When a range adds variable 1 to itself, variable 1 becomes 10 + 10 = 20 and variable 2 then
    // becomes 0 + 20 = 20.
    const TCase cases[] = {
        {"set a constant", {}, {0, 1, 0, 0, 0, 42}, {{1, 42}, {2, 0}}},
        {"set a range", {}, {1, 2, 4, 0, 0, -5}, {{1, 0}, {2, -5}, {3, -5}, {4, -5}, {5, 0}}},
        // The operand is read again for each variable, after the earlier ones changed.
        {"add a variable to a range holding it",
         {{1, 10}, {2, 0}},
         {1, 1, 2, 1, 1, 1},
         {{1, 20}, {2, 20}}},
        {"subtract", {{1, 10}}, {0, 1, 0, 2, 0, 25}, {{1, -15}}},
        {"multiply", {{1, -6}}, {0, 1, 0, 3, 0, 7}, {{1, -42}}},
        {"divide truncates toward zero", {{1, -7}}, {0, 1, 0, 4, 0, 2}, {{1, -3}}},
        {"divide by a variable holding 0", {{1, 7}, {2, 0}}, {0, 1, 0, 4, 1, 2}, {{1, 7}}},
        {"remainder takes the sign of x", {{1, -7}}, {0, 1, 0, 5, 0, 3}, {{1, -1}}},
        {"remainder by 0", {{1, 7}}, {0, 1, 0, 5, 0, 0}, {{1, 0}}},
        {"sum stays at the top", {{1, 9999999}}, {0, 1, 0, 1, 0, 1}, {{1, 9999999}}},
        {"difference stays at the bottom", {{1, -9999999}}, {0, 1, 0, 2, 0, 5}, {{1, -9999999}}},
        {"product in 64 bits", {{1, 5000000}, {2, 5000000}}, {0, 1, 0, 3, 1, 2}, {{1, 9999999}}},
        {"negative product in 64 bits", {{1, INT32_MIN}}, {0, 1, 0, 3, 0, 3}, {{1, -9999999}}},
        {"quotient in 64 bits", {{1, INT32_MIN}}, {0, 1, 0, 4, 0, -1}, {{1, 9999999}}},
        {"unknown operation still clamps", {{1, 20000000}}, {0, 1, 0, 9, 0, 3}, {{1, 9999999}}},
        {"variable through a variable", {{1, 3}, {3, 77}}, {0, 2, 0, 0, 2, 1}, {{2, 77}}},
        {"range start in a variable", {{1, 3}}, {2, 1, 0, 0, 0, 8}, {{1, 3}, {3, 8}}},
        {"empty range", {{4, 1}}, {1, 5, 4, 0, 0, 8}, {{4, 1}, {5, 0}}},
        {"range cut below 1", {}, {1, -2, 1, 0, 0, 8}, {{1, 8}}},
        {"unknown operand kind", {{1, 5}}, {0, 1, 0, 1, 99, 8}, {{1, 5}}},
        {"unknown range kind is a single variable", {}, {7, 2, 3, 0, 0, 8}, {{2, 8}, {3, 0}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        GameSystem->Clear();
        SetVars(c.Before);
        const int32_t refreshes = Map.Refreshes;
        Run(ecControlVariables, c.Params);
        // Only the variables listed in a row are checked, which is why range rows also list a
        // neighbour: {5, 0} shows that a range of 2 to 4 did not run over.
        for (const auto& [n, value] : c.After)
            EXPECT_EQ(GameSystem->GetVariable(n), value) << "variable " << n;
        // One refresh for each command, however many variables it wrote and also when its range
        // was empty.
        EXPECT_EQ(Map.Refreshes, refreshes + 1);
    }
}

TEST_F(ScriptDataTest, RandomOperandsAreDrawnPerVariable) {
    // The draws are handed out in this order. For 1 to 6, the draws 0, 3 and 5 give 1, 4 and 6;
    // for 10 and -10, the draw 2 gives -10 + 2 = -8; for 7 and 7, the draw 0 gives 7.
    test::TScriptedRandom random({0, 3, 5, 2, 0});
    test::TScopedRandom scoped(random);
    Run(ecControlVariables, {1, 1, 3, 0, 3, 1, 6});
    EXPECT_EQ(GameSystem->GetVariable(1), 1);
    EXPECT_EQ(GameSystem->GetVariable(2), 4);
    EXPECT_EQ(GameSystem->GetVariable(3), 6);
    // Bounds in either order; equal bounds give the bound.
    Run(ecControlVariables, {0, 4, 0, 0, 3, 10, -10});
    EXPECT_EQ(GameSystem->GetVariable(4), -8);
    Run(ecControlVariables, {0, 5, 0, 0, 3, 7, 7});
    EXPECT_EQ(GameSystem->GetVariable(5), 7);
    // The requested ranges prove one draw for each variable of the range. They also show that
    // equal bounds still use up a draw, with a range of 1, so skipping it would shift the numbers
    // that follow.
    EXPECT_EQ(random.Ranges, (std::vector<int32_t>{6, 6, 6, 21, 1}));
}

TEST_F(ScriptDataTest, VariablesReadTheGameState) {
    GamePartyInfo->AddMember(1);
    GamePartyInfo->AddMember(2);
    // Items are gained before they are worn, since equipping takes them from the party's stock:
    // three swords less one worn leave 2, two mails less two worn leave 0.
    GamePartyInfo->GainItem(Sword, 3);
    GamePartyInfo->GainItem(Mail, 2);
    Actor(1).Equip(esArmor, Mail);
    Actor(2).Equip(esArmor, Mail);
    Actor(2).Equip(esWeapon, Sword);
    GamePartyInfo->GainGold(1234);
    GamePartyInfo->SetTimer(0, 75);
    GamePartyInfo->SetTimer(1, 3);
    GamePartyInfo->BattleCount = 9;
    GamePartyInfo->DefeatCount = 2;
    GamePartyInfo->EscapeCount = 3;
    GamePartyInfo->VictoryCount = 4;
    GameSystem->SavesMade = 6;
    // Four levels up from level 1 make level 5. HP and SP are set afterwards, so nothing the level
    // change does to them can alter the expected 33 and 7.
    Actor(2).LevelUp(4, false);
    Actor(2).HP = 33;
    Actor(2).SP = 7;
    Actor(2).ChangeParamModifier(prDefense, 5);

    struct TCase {
        int32_t Kind, P5, P6, Expected;
    };
    // Kind 4 counts an item, with P6 as 0 for the stock and 1 for those worn. Kind 5 reads hero
    // P5, and P6 picks the value. Kind 7 reads the party's gold, timers and counters by P5. A
    // selector outside the known ones gives 0, as in the rows {4, Mail, 2} and {7, 10, 0}.
    const TCase cases[] = {
        {4, Sword, 0, 2},
        {4, Sword, 1, 1},
        {4, Mail, 0, 0},
        {4, Mail, 1, 2},
        {4, Mail, 2, 0},
        {5, 2, 0, 5},
        {5, 2, 1, Actor(2).GetExp()},
        {5, 2, 2, 33},
        {5, 2, 3, 7},
        {5, 2, 4, 150},
        {5, 2, 5, 16},
        {5, 2, 6, Actor(2).GetAttack()},
        {5, 2, 7, 18 + 5 + 10},
        {5, 2, 8, 19},
        {5, 2, 9, 20},
        {5, 2, 10, Sword},
        {5, 2, 11, 0},
        {5, 2, 12, Mail},
        {5, 2, 15, 0},
        {7, 0, 0, 1234},
        {7, 1, 0, 75},
        {7, 2, 0, 2},
        {7, 3, 0, 6},
        {7, 4, 0, 9},
        {7, 5, 0, 2},
        {7, 6, 0, 3},
        {7, 7, 0, 4},
        {7, 9, 0, 3},
        {7, 10, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.Kind << " " << c.P5 << "/" << c.P6);
        // Starting from -1 makes an expected 0 meaningful: the command must have written it.
        GameSystem->SetVariable(1, -1);
        Run(ecControlVariables, {0, 1, 0, 0, c.Kind, c.P5, c.P6});
        EXPECT_EQ(GameSystem->GetVariable(1), c.Expected);
    }
    // The database has three heroes, so asking for number 9 raises instead of reading as 0.
    EXPECT_TRUE(test::RaisesMessage(
        [this] {
            Run(ecControlVariables, {0, 1, 0, 0, 5, 9, 0});
        },
        "Event script referenced a hero that does not exist."));
}

TEST_F(ScriptDataTest, VariablesReadTheMapCharacters) {
    ASSERT_NE(GameParty, nullptr);
    // Different numbers for map, column and row, so that a mix-up between them cannot pass.
    GameParty->MapID = 4;
    GameParty->X = 12;
    GameParty->Y = 7;
    GameShip2->X = 30;
    struct TCase {
        int32_t Reference, Which, Facing, Expected;
    };
    // Which is 0 for the map, 1 for X, 2 for Y and 3 for the facing; 6 is unknown and gives 0. The
    // facing is reported as on a number pad: down 2, left 4, right 6, up 8, with the diagonals on
    // the corners, so up-right is 9. It is not the value of the dr constant itself.
    const TCase cases[] = {
        {crParty, 0, drDown, 4},     {crParty, 1, drDown, 12},   {crParty, 2, drDown, 7},
        {crParty, 3, drUp, 8},       {crParty, 3, drRight, 6},   {crParty, 3, drDown, 2},
        {crParty, 3, drLeft, 4},     {crParty, 3, drUpRight, 9}, {crParty, 3, drDownRight, 3},
        {crParty, 3, drDownLeft, 1}, {crParty, 3, drUpLeft, 7},  {crParty, 6, drDown, 0},
        {crShip2, 1, drDown, 30},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Reference << " " << c.Which << " " << c.Facing);
        GameParty->Facing = static_cast<uint8_t>(c.Facing);
        GameSystem->SetVariable(1, -1);
        Run(ecControlVariables, {0, 1, 0, 0, 6, c.Reference, c.Which});
        EXPECT_EQ(GameSystem->GetVariable(1), c.Expected);
    }
    // The script is started with 0 and not from an event of the map, so "this event" finds nothing
    // and the command raises.
    EXPECT_TRUE(test::RaisesMessage(
        [this] {
            Run(ecControlVariables, {0, 1, 0, 0, 6, crThisEvent, 1});
        },
        "Event script referenced an event that does not exist."));
}

TEST_F(ScriptDataTest, VariableRangesStopAtTheHighestVariable) {
    // The range begins at the highest variable and is cut there, so a single variable is written.
    Run(ecControlVariables, {1, TQyrgSystem::MaxVariableID, INT32_MAX, 0, 0, 5});
    EXPECT_EQ(GameSystem->VariableCount, TQyrgSystem::MaxVariableID);
    EXPECT_EQ(GameSystem->GetVariable(TQyrgSystem::MaxVariableID), 5);
    // One past the end is ignored: the count must stay, not grow to make room.
    Run(ecControlVariables, {0, TQyrgSystem::MaxVariableID + 1, 0, 0, 0, 5});
    EXPECT_EQ(GameSystem->VariableCount, TQyrgSystem::MaxVariableID);
}

TEST_F(ScriptDataTest, ASavedCountAboveTheHighestNumberIsCut) {
    GameSystem->SetSwitch(TQyrgSystem::MaxSwitchID, 1);
    GameSystem->SetVariable(TQyrgSystem::MaxVariableID, 9);
    // A save made by another program, with more numbers than this one keeps.
    GameSystem->Switches.resize(TQyrgSystem::MaxSwitchID + 5, 1);
    GameSystem->SwitchCount = TQyrgSystem::MaxSwitchID + 5;
    // Variables keeps four elements for each variable, hence the factor 4. The array and the count
    // are raised together so that the saved record agrees with itself.
    GameSystem->Variables.resize((TQyrgSystem::MaxVariableID + 2) * 4, 0);
    GameSystem->VariableCount = TQyrgSystem::MaxVariableID + 2;
    const test::TBytes bytes = test::SaveBytes(*GameSystem);
    TQyrgSystem loaded;
    test::LoadBytes(loaded, bytes);
    EXPECT_EQ(loaded.SwitchCount, TQyrgSystem::MaxSwitchID);
    // The array has to shrink along with the count, and the two checks on the highest numbers show
    // that the cut drops the surplus and not the last valid entry.
    EXPECT_EQ(loaded.Switches.size(), static_cast<size_t>(TQyrgSystem::MaxSwitchID));
    EXPECT_EQ(loaded.GetSwitch(TQyrgSystem::MaxSwitchID), 1);
    EXPECT_EQ(loaded.VariableCount, TQyrgSystem::MaxVariableID);
    EXPECT_EQ(loaded.GetVariable(TQyrgSystem::MaxVariableID), 9);
}

// ---- timers, gold, items, party ----

TEST_F(ScriptDataTest, TimerGoldAndItemCommandsTable) {
    // Before prepares the state and After checks it. Refreshes is the number of map refreshes the
    // command itself should cause.
    struct TCase {
        const char* Name;
        std::function<void()> Before;
        int32_t Code;
        std::vector<int32_t> Params;
        std::function<void()> After;
        int32_t Refreshes;
    };
    // The functions in the table hold this reference. Clear empties the party but keeps the
    // object, so it stays valid through all rows.
    TQyrgPartyInfo& party = *GamePartyInfo;
    // Timer parameters are operation (0 set, 1 start, 2 stop), source kind, value, shown, in
    // battle, and timer. Timer 0 is the first, and 7 picks the second just as 1 does. Seconds
    // become frames as 90 * 60 + 59, so the display holds 90 for a full second. Gold takes
    // operation, source kind and amount; items take operation, then kind and value for the item
    // and again for the amount. Gold commands cause no map refresh, the others cause one.
    const TCase cases[] = {
        {"set timer 1",
         [] {},
         ecTimerOperation,
         {0, 0, 90, 0, 0, 0},
         [&] { EXPECT_EQ(party.Timer1Frames, 90 * 60 + 59); },
         1},
        {"set timer 2 from a variable",
         [] { GameSystem->SetVariable(3, 2); },
         ecTimerOperation,
         {0, 1, 3, 0, 0, 7},
         [&] { EXPECT_EQ(party.Timer2Frames, 2 * 60 + 59); },
         1},
        {"set from an unknown source",
         [&] { party.SetTimer(0, 5); },
         ecTimerOperation,
         {0, 2, 90, 0, 0, 0},
         [&] { EXPECT_EQ(party.Timer1Frames, 5 * 60 + 59); },
         1},
        {"start timer 2 shown, in battle",
         [] {},
         ecTimerOperation,
         {1, 0, 0, 1, 1, 1},
         [&] {
             EXPECT_EQ(party.Timer2Running, 1);
             EXPECT_EQ(party.Timer2Visible, 1);
             EXPECT_EQ(party.Timer2InBattle, 1);
             // Starting the second timer must leave the first one alone.
             EXPECT_EQ(party.Timer1Running, 0);
         },
         1},
        {"stop timer 1",
         [&] { party.StartTimer(0, true, false); },
         ecTimerOperation,
         {2, 0, 0, 0, 0, 0},
         [&] {
             EXPECT_EQ(party.Timer1Running, 0);
             // Stopping a timer also hides it; Before started it shown so that this can be seen.
             EXPECT_EQ(party.Timer1Visible, 0);
         },
         1},
        {"gain gold", [] {}, ecChangeGold, {0, 0, 500}, [&] { EXPECT_EQ(party.Gold, 500); }, 0},
        {"gold is capped",
         [&] { party.GainGold(999000); },
         ecChangeGold,
         {0, 0, 5000},
         [&] { EXPECT_EQ(party.Gold, 999999); },
         0},
        {"lose gold from a variable",
         [&] {
             party.GainGold(100);
             GameSystem->SetVariable(2, 30);
         },
         ecChangeGold,
         {1, 1, 2},
         [&] { EXPECT_EQ(party.Gold, 70); },
         0},
        {"gold floors at 0",
         [&] { party.GainGold(10); },
         ecChangeGold,
         {1, 0, 50},
         [&] { EXPECT_EQ(party.Gold, 0); },
         0},
        {"unknown gold operand",
         [&] { party.GainGold(10); },
         ecChangeGold,
         {0, 5, 50},
         [&] { EXPECT_EQ(party.Gold, 10); },
         0},
        {"gain items",
         [] {},
         ecChangeItems,
         {0, 0, Potion, 0, 3},
         [&] { EXPECT_EQ(party.ItemCount(Potion), 3); },
         1},
        {"items by variables",
         [] {
             // Variable 1 names the item and variable 2 the amount, as both source kinds in the
             // parameters are 1.
             GameSystem->SetVariable(1, Ring);
             GameSystem->SetVariable(2, 4);
         },
         ecChangeItems,
         {0, 1, 1, 1, 2},
         [&] { EXPECT_EQ(party.ItemCount(Ring), 4); },
         1},
        {"lose items",
         [&] { party.GainItem(Potion, 5); },
         ecChangeItems,
         {1, 0, Potion, 0, 2},
         [&] { EXPECT_EQ(party.ItemCount(Potion), 3); },
         1},
        {"lose more than held",
         [&] { party.GainItem(Potion, 5); },
         ecChangeItems,
         {1, 0, Potion, 0, 9},
         [&] { EXPECT_FALSE(party.HasItem(Potion)); },
         1},
        {"items cap at 99",
         [&] { party.GainItem(Potion, 98); },
         ecChangeItems,
         {0, 0, Potion, 0, 9},
         [&] { EXPECT_EQ(party.ItemCount(Potion), 99); },
         1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        party.Clear();
        GameSystem->Clear();
        c.Before();
        // Read after Before, so that refreshes caused by the preparation are not counted for the
        // command.
        const int32_t refreshes = Map.Refreshes;
        Run(c.Code, c.Params);
        c.After();
        EXPECT_EQ(Map.Refreshes, refreshes + c.Refreshes);
    }
    party.Clear();
    EXPECT_TRUE(test::RaisesMessage(
        [this] {
            Run(ecChangeItems, {0, 0, 99, 0, 1});
        },
        "Event script referenced an item that does not exist."));
    // The missing item raises before anything is added, so no empty entry stays behind.
    EXPECT_EQ(party.EntryCount, 0);
}

TEST_F(ScriptDataTest, PartyMemberCommands) {
    TQyrgPartyInfo& party = *GamePartyInfo;
    // Parameters are operation (0 add, 1 remove), source kind and hero. The second call takes hero
    // 1 from variable 4.
    Run(ecChangePartyMembers, {0, 0, 2});
    GameSystem->SetVariable(4, 1);
    Run(ecChangePartyMembers, {0, 1, 4});
    Run(ecChangePartyMembers, {0, 0, 2}); // already present
    // Members keep the order in which they joined, and adding hero 2 again neither doubles nor
    // moves the entry.
    EXPECT_EQ(party.MemberIDs, (std::vector<uint16_t>{2, 1}));
    // The third call changed nothing and still counts: the refresh and the game-over check follow
    // the command, not a change in the party.
    EXPECT_EQ(Map.Refreshes, 3);
    EXPECT_EQ(GameOverChecks, 3);
    Run(ecChangePartyMembers, {1, 0, 2});
    EXPECT_EQ(party.MemberIDs, (std::vector<uint16_t>{1}));
    Run(ecChangePartyMembers, {1, 0, 3}); // not a member
    Run(ecChangePartyMembers, {2, 0, 3}); // neither adds nor removes
    EXPECT_EQ(party.MemberIDs, (std::vector<uint16_t>{1}));
    EXPECT_TRUE(test::RaisesMessage(
        [this] {
            Run(ecChangePartyMembers, {0, 0, 7});
        },
        "Event script referenced a hero that does not exist."));
    // Away from the map there is no game-over check.
    GameSystem->Scene = scMenu;
    const int32_t checks = GameOverChecks;
    // Stepped by hand, since Run plays frames of the field and the scene is now the menu.
    GameScripter->Start(0, MakeScript({{ecChangePartyMembers, 0, {1, 0, 1}}, {ecEnd}}));
    GameScripter->ExecuteCommand();
    EXPECT_EQ(GameOverChecks, checks);
    // The removal itself still works in the menu; it is the check that is left out.
    EXPECT_EQ(party.MemberCount, 0);
}

// ---- actors ----

TEST_F(ScriptDataTest, ActorCommandsFindTheirTargets) {
    // An empty party and "the whole party": nothing, and no game-over check.
    Run(ecChangeHP, {0, 0, 1, 0, 50, 1});
    EXPECT_EQ(GameOverChecks, 0);
    GamePartyInfo->AddMember(3);
    GamePartyInfo->AddMember(1);
    std::vector<int32_t> expected;
    struct TCase {
        // Target kind (0 the party, 1 a fixed hero, 2 the hero in a variable), target, operation
        // (1 takes away), amount kind, amount, and whether the loss may kill.
        std::vector<int32_t> Params;
        std::vector<int32_t> Lost; // HP lost by actors 1..3
    };
    // Serves two rows: as the target it names hero 2, as the amount it takes 2 HP from hero 3.
    GameSystem->SetVariable(9, 2);
    const TCase cases[] = {
        {{0, 0, 1, 0, 5, 0}, {5, 0, 5}}, // the party
        {{1, 2, 1, 0, 5, 0}, {0, 5, 0}}, // actor 2, not in the party
        {{2, 9, 1, 0, 5, 0}, {0, 5, 0}}, // actor in variable 9
        {{1, 3, 1, 1, 9, 0}, {0, 0, 2}}, // amount from variable 9
        {{1, 3, 7, 0, 5, 0}, {0, 0, 0}}, // unknown operation
    };
    int32_t checks = GameOverChecks;
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Params[0] << " " << c.Params[1]);
        std::vector<int32_t> before;
        for (int32_t id = 1; id <= 3; ++id) {
            // All three heroes start each row at full HP, so losses from earlier rows do not add
            // up.
            Actor(id).FullRecover();
            before.push_back(Actor(id).HP);
        }
        Run(ecChangeHP, c.Params);
        std::vector<int32_t> lost;
        for (int32_t id = 1; id <= 3; ++id)
            lost.push_back(before[id - 1] - Actor(id).HP);
        EXPECT_EQ(lost, c.Lost);
        // One check for each command, even when the operation is unknown and no HP changed.
        EXPECT_EQ(GameOverChecks, ++checks);
    }
    EXPECT_TRUE(test::RaisesMessage(
        [this] {
            Run(ecFullRecovery, {1, 4});
        },
        "Event script referenced a hero that does not exist."));
}

TEST_F(ScriptDataTest, ActorCommandsTable) {
    struct TCase {
        const char* Name;
        std::function<void(TQyrgPlayerItem&)> Before;
        int32_t Code;
        std::vector<int32_t> Params; // on actor 2
        std::function<void(TQyrgPlayerItem&)> After;
    };
    auto none = [](TQyrgPlayerItem&) {};
    // The leading 1, 2 means the fixed hero 2. Where an operation follows, 0 adds and 1 takes
    // away, but ChangeBattleCommands ends with 1 to add and 0 to remove. Heroes start at level 1,
    // which explains the results: 110 + 40 = 150 maximum HP, and level 1 + 9 - 3 = 7 in the
    // level-down row.
    const TCase cases[] = {
        {"gain experience",
         none,
         ecChangeExp,
         {1, 2, 0, 0, 2000, 0},
         [](TQyrgPlayerItem& a) {
             EXPECT_EQ(a.GetExp(), 2000);
             EXPECT_GT(a.GetLevel(), 1);
         }},
        {"gain experience with messages",
         none,
         ecChangeExp,
         {1, 2, 0, 0, 2000, 1},
         [this](TQyrgPlayerItem&) { EXPECT_FALSE(Message.Lines.empty()); }},
        {"lose experience",
         [](TQyrgPlayerItem& a) { a.AddExp(5000, false); },
         ecChangeExp,
         {1, 2, 1, 0, 4000, 0},
         [](TQyrgPlayerItem& a) { EXPECT_EQ(a.GetExp(), 1000); }},
        {"level up",
         none,
         ecChangeLevel,
         {1, 2, 0, 0, 4, 0},
         [this](TQyrgPlayerItem& a) {
             EXPECT_EQ(a.GetLevel(), 5);
             // With the message flag at 0, the level still rises but no text may be left in the
             // pool.
             EXPECT_EQ(Pool->Count(), 0);
         }},
        {"level down",
         [](TQyrgPlayerItem& a) { a.LevelUp(9, false); },
         ecChangeLevel,
         {1, 2, 1, 0, 3, 0},
         [](TQyrgPlayerItem& a) { EXPECT_EQ(a.GetLevel(), 7); }},
        {"raise max HP",
         none,
         ecChangeParameters,
         {1, 2, 0, 0, 0, 40},
         [](TQyrgPlayerItem& a) { EXPECT_EQ(a.GetMaxHP(), 150); }},
        {"lower agility",
         none,
         ecChangeParameters,
         {1, 2, 1, 5, 0, 3},
         [](TQyrgPlayerItem& a) { EXPECT_EQ(a.ParamModifiers[prAgility], -3); }},
        {"parameter from a variable",
         [](TQyrgPlayerItem&) { GameSystem->SetVariable(1, 6); },
         ecChangeParameters,
         {1, 2, 0, 2, 1, 1},
         [](TQyrgPlayerItem& a) { EXPECT_EQ(a.ParamModifiers[prAttack], 6); }},
        {"learn a skill",
         none,
         ecChangeSkills,
         {1, 2, 0, 0, 3},
         [](TQyrgPlayerItem& a) { EXPECT_TRUE(a.KnowsSkill(3)); }},
        {"forget a skill",
         [](TQyrgPlayerItem& a) { a.LearnSkill(4); },
         ecChangeSkills,
         {1, 2, 1, 0, 4},
         [](TQyrgPlayerItem& a) { EXPECT_FALSE(a.KnowsSkill(4)); }},
        {"recover HP",
         [](TQyrgPlayerItem& a) { a.HP = 10; },
         ecChangeHP,
         {1, 2, 0, 0, 25},
         [](TQyrgPlayerItem& a) { EXPECT_EQ(a.HP, 35); }},
        {"damage that may not kill",
         none,
         ecChangeHP,
         {1, 2, 1, 0, 999, 0},
         [](TQyrgPlayerItem& a) {
             // With 0 as the last parameter, a loss larger than the HP stops at 1 and the hero
             // does not die. The next row differs only in that flag and goes down to 0 with the
             // death condition.
             EXPECT_EQ(a.HP, 1);
             EXPECT_FALSE(a.HasCondition(Death));
         }},
        {"damage that kills",
         none,
         ecChangeHP,
         {1, 2, 1, 0, 999, 1},
         [](TQyrgPlayerItem& a) {
             EXPECT_EQ(a.HP, 0);
             EXPECT_TRUE(a.HasCondition(Death));
         }},
        {"lose SP",
         none,
         ecChangeSP,
         {1, 2, 1, 0, 4},
         [](TQyrgPlayerItem& a) { EXPECT_EQ(a.SP, a.GetMaxSP() - 4); }},
        {"recover SP",
         [](TQyrgPlayerItem& a) { a.SP = 0; },
         ecChangeSP,
         {1, 2, 0, 0, 4},
         [](TQyrgPlayerItem& a) { EXPECT_EQ(a.SP, 4); }},
        {"inflict a condition",
         none,
         ecChangeCondition,
         {1, 2, 0, Poison},
         [](TQyrgPlayerItem& a) { EXPECT_TRUE(a.HasCondition(Poison)); }},
        {"cure a condition",
         [](TQyrgPlayerItem& a) { a.AddCondition(Poison); },
         ecChangeCondition,
         {1, 2, 1, Poison},
         [](TQyrgPlayerItem& a) { EXPECT_FALSE(a.HasCondition(Poison)); }},
        {"full recovery",
         [](TQyrgPlayerItem& a) {
             a.AddCondition(Poison);
             a.HP = 3;
             a.SP = 0;
         },
         ecFullRecovery,
         {1, 2},
         [](TQyrgPlayerItem& a) {
             EXPECT_EQ(a.HP, a.GetMaxHP());
             EXPECT_EQ(a.SP, a.GetMaxSP());
             EXPECT_FALSE(a.HasCondition(Poison));
         }},
        {"change class",
         none,
         ecChangeClass,
         {1, 2, 2, 0, 0, 3, 0},
         [](TQyrgPlayerItem& a) {
             EXPECT_EQ(a.GetClassID(), 2);
             // 501 is class 2 at level 1, 500 + 1, so the hero's own curve no longer counts.
             EXPECT_EQ(a.GetMaxHP(), 501);
         }},
        {"add a battle command",
         none,
         ecChangeBattleCommands,
         {1, 2, 4, 1},
         [](TQyrgPlayerItem& a) { EXPECT_EQ(a.GetBattleCommand(2), 4); }},
        {"remove a battle command",
         none,
         ecChangeBattleCommands,
         {1, 2, 1, 0},
         [](TQyrgPlayerItem& a) {
             // The remaining command moves up to the front and the place it leaves becomes -1, so
             // no gap stays in the list.
             EXPECT_EQ(a.GetBattleCommand(0), 2);
             EXPECT_EQ(a.GetBattleCommand(1), -1);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each row starts from fresh heroes, variables and messages. The hero is fetched only
        // after the reset, and fetched again for After.
        GamePlayer->Reset();
        GameSystem->Clear();
        Pool->Clear();
        Message.Lines.clear();
        TQyrgPlayerItem& actor = Actor(2);
        c.Before(actor);
        Run(c.Code, c.Params);
        // Looks the hero up again, so the check reads what the game holds after the command.
        c.After(Actor(2));
        // The other actors stay as they were.
        EXPECT_EQ(Actor(1).GetExp(), 0);
        EXPECT_EQ(Actor(1).HP, Actor(1).GetMaxHP());
    }
    EXPECT_TRUE(test::RaisesMessage(
        [this] {
            Run(ecChangeSkills, {1, 2, 0, 0, 9});
        },
        "Event script referenced a skill that does not exist."));
}

TEST_F(ScriptDataTest, EquipmentCommands) {
    TQyrgPartyInfo& party = *GamePartyInfo;
    party.GainItem(Sword, 2);
    party.GainItem(Dagger, 1);
    party.GainItem(Axe, 1);
    party.GainItem(Mail, 1);
    party.GainItem(Ring, 1);
    // Reads all five slots at once: 0 and 1 are the hands, 2 is armour and 4 the accessory.
    // Comparing the whole list also shows slots that changed by mistake.
    auto slots = [](int32_t id) {
        std::vector<int32_t> s;
        for (int32_t slot = 0; slot < 5; ++slot)
            s.push_back(Actor(id).GetEquipment(slot));
        return s;
    };
    // Actor 1 holds one weapon: a second one replaces it.
    Run(ecChangeEquipment, {1, 1, 0, 0, Sword});
    // Equipping takes operation 0, a source kind and an item; taking off, further down, is
    // operation 1 with a slot.
    Run(ecChangeEquipment, {1, 1, 0, 0, Dagger});
    EXPECT_EQ(slots(1), (std::vector<int32_t>{Dagger, 0, 0, 0, 0}));
    // Both swords are back in stock, so the replaced weapon was returned and not lost.
    EXPECT_EQ(party.ItemCount(Sword), 2);
    // Actor 2 holds two: the second goes to the free hand.
    Run(ecChangeEquipment, {1, 2, 0, 0, Sword});
    Run(ecChangeEquipment, {1, 2, 0, 0, Sword});
    EXPECT_EQ(slots(2), (std::vector<int32_t>{Sword, Sword, 0, 0, 0}));
    EXPECT_EQ(party.ItemCount(Sword), 0);
    // ... but not a two-handed one, nor beside one.
    Run(ecChangeEquipment, {1, 2, 1, 1});
    // Slot 1 was just emptied and looks free, but the axe needs both hands. It therefore takes the
    // place of the sword in slot 0.
    Run(ecChangeEquipment, {1, 2, 0, 0, Axe});
    EXPECT_EQ(slots(2), (std::vector<int32_t>{Axe, 0, 0, 0, 0}));
    // The other way round: slot 1 is empty, yet the sword may not go beside the axe and replaces
    // it.
    Run(ecChangeEquipment, {1, 2, 0, 0, Sword});
    EXPECT_EQ(slots(2), (std::vector<int32_t>{Sword, 0, 0, 0, 0}));
    // Armour by a variable; unequip one slot, then all.
    GameSystem->SetVariable(1, Mail);
    // Source kind 1 reads the item from variable 1, set to Mail above.
    Run(ecChangeEquipment, {1, 2, 0, 1, 1});
    Run(ecChangeEquipment, {1, 2, 0, 0, Ring});
    EXPECT_EQ(slots(2), (std::vector<int32_t>{Sword, 0, Mail, 0, Ring}));
    Run(ecChangeEquipment, {1, 2, 1, 4});
    EXPECT_EQ(slots(2), (std::vector<int32_t>{Sword, 0, Mail, 0, 0}));
    // Slot 5 is one past the last slot and stands for all of them.
    Run(ecChangeEquipment, {1, 2, 1, 5});
    EXPECT_EQ(slots(2), (std::vector<int32_t>{0, 0, 0, 0, 0}));
    EXPECT_EQ(party.ItemCount(Mail), 1);
    // An item that is not equipment changes nothing; a missing one raises.
    party.GainItem(Potion, 1);
    // The potion is in stock, so it is its type that keeps it from being worn.
    Run(ecChangeEquipment, {1, 2, 0, 0, Potion});
    EXPECT_EQ(slots(2), (std::vector<int32_t>{0, 0, 0, 0, 0}));
    EXPECT_TRUE(test::RaisesMessage(
        [this] {
            Run(ecChangeEquipment, {1, 2, 0, 0, 42});
        },
        "Event script referenced an item that does not exist."));
}

TEST_F(ScriptDataTest, SimulatedAttack) {
    TQyrgPlayerItem& a = Actor(1);
    // Gives the hero enough HP to survive the ordinary rows, so that the HP lost equals the full
    // damage.
    a.ChangeParamModifier(prMaxHP, 9000);
    a.FullRecover();
    const int32_t defence = a.GetDefense();
    const int32_t spirit = a.GetSpirit();
    struct TCase {
        const char* Name;
        std::vector<int32_t> Params; // p2 power, p3, p4, p5 variance, p6 store, p7 variable
        std::vector<int32_t> Random;
        int32_t Damage;
        int32_t Stored;
    };
    // A factor of 400 takes off the whole defence and 800 the whole spirit. With variance 2, a
    // blow of 100 spreads by 10 either way, so the draw 7 gives 100 + 7 - 10 = 97. The store flag
    // 0x100 has a low byte of 0 and does not store. The last row makes the damage huge: HP can
    // fall only by what the hero has, while the variable stops at 9999999.
    const TCase cases[] = {
        {"plain power", {100, 0, 0, 0, 1, 3}, {}, 100, 100},
        {"defence and spirit",
         {100, 400, 800, 0, 1, 3},
         {},
         100 - defence - spirit,
         100 - defence - spirit},
        {"never below 0", {5, 4000, 0, 0, 1, 3}, {}, 0, 0},
        {"variance", {100, 0, 0, 2, 1, 3}, {7}, 100 + 7 - 10, 97},
        {"variance of a small blow", {1, 0, 0, 1, 1, 3}, {1}, 2, 2},
        {"not stored", {100, 0, 0, 0, 0x100, 3}, {}, 100, -1},
        {"large factors in 64 bits", {100, INT32_MIN, 0, 0, 1, 3}, {}, a.GetMaxHP(), 9999999},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        a.FullRecover();
        GameSystem->SetVariable(3, -1);
        test::TScriptedRandom random(c.Random);
        test::TScopedRandom scoped(random);
        // Puts the target in front, the fixed hero 1, so that the first value of a row is
        // parameter 2.
        std::vector<int32_t> params{1, 1};
        params.insert(params.end(), c.Params.begin(), c.Params.end());
        Run(ecSimulatedAttack, params);
        // FullRecover at the top of the row makes this difference the damage of this blow alone.
        EXPECT_EQ(a.GetMaxHP() - a.HP, c.Damage);
        EXPECT_EQ(GameSystem->GetVariable(3), c.Stored);
    }
    // The blow may kill.
    a.FullRecover();
    // The same command with no variance and no storing, strong enough to exceed the raised HP.
    Run(ecSimulatedAttack, {1, 1, 99999, 0, 0, 0, 0, 0});
    EXPECT_TRUE(a.HasCondition(Death));
}

// ---- messages, through a box that tests steer ----

test::TLine Text(int32_t code, int32_t indent, std::vector<int32_t> params = {}) {
    // Builds a line without its text. The tests pair it with a string, which Start then puts into
    // the line.
    return {code, indent, std::move(params)};
}

// A box that is visible and open from its start until the test closes it.
class TBoxLink : public test::TTestMessageLink {
public:
    void Start() override {
        // The base class notes the start first; the box is then forced open, whatever state that
        // call left.
        TTestMessageLink::Start();
        Visible = true;
        Stage = 0;
        StillShown = true;
    }
};

class ScriptMessageTest : public ScriptDataTest {
protected:
    void SetUp() override {
        ScriptDataTest::SetUp();
        // Set after the base SetUp, so that this box is the one in use whatever link was installed
        // there.
        ScriptLinks.Message = &Box;
    }
    TBoxLink Box;
    // A script whose lines carry texts: each entry's text is given apart.
    void Start(std::vector<std::pair<test::TLine, std::string>> lines) {
        // MakeScript takes no texts, so each line is built as a script of its own, given its text,
        // and moved into the full script.
        TQyrEventScriptList script;
        for (const auto& [l, text] : lines) {
            TQyrEventScriptList one = MakeScript({l});
            one.Lines[0]->Text = text;
            script.Add(std::move(one.Lines[0]));
        }
        GameScripter->Start(0, script);
    }
    // The box as the interpreter leaves it open after its frame.
    void Open() {
        Box.Visible = true;
        Box.Stage = 0;
    }
    // The box begins to close (and still counts as shown).
    void Closing() {
        // A stage other than 0 is what lets the waiting script go on, even though the box is still
        // on screen.
        Box.Stage = 1;
        Box.StillShown = true;
    }
    void Hidden() {
        // The state before a first message. Tests that loop over cases return to it so that no box
        // is left from the case before.
        Box.Visible = false;
        Box.Stage = 0;
        Box.StillShown = false;
    }
};

TEST_F(ScriptMessageTest, AMessageTakesItsLinesAndWaits) {
    Start({{{ecShowMessage, 0}, "Hello"},
           {{ecMessageLine, 0}, "there"},
           {{ecMessageLine, 0}, "friend"},
           {{test::kLog, 0, {1}}, ""},
           {{0}, ""}});
    FieldFrame();
    EXPECT_EQ(Box.Starts, 1);
    EXPECT_EQ(Box.Lines, (std::vector<std::string>{"Hello", "there", "friend"}));
    EXPECT_EQ(GameSystem->FaceShown, 1);
    EXPECT_EQ(GameScripter->MessageWait, 1);
    // The three text lines are used up, and the script stands at index 3, the log line.
    EXPECT_EQ(GameScripter->TopFrame().Position, 3);
    // The line after the message runs only once the box closes.
    Open();
    FieldFrame();
    // The box is still open, so a whole frame passes without the script moving.
    EXPECT_TRUE(Log.empty());
    Closing();
    FieldFrame();
    EXPECT_EQ(Logged(), (std::vector<int32_t>{1}));
}

TEST_F(ScriptMessageTest, ChoicesJoinTheMessageWhenTheyFit) {
    // Joined tells whether the choices are expected in the same box as the message, which holds
    // four lines.
    struct TCase {
        const char* Name;
        int32_t MessageLines;
        int32_t Choices;
        int32_t Cancel;
        bool Joined;
    };
    // The message lines and the choices together may be at most four: 2 + 2 fits, 3 + 2 does not.
    // A cancel branch adds no line, so 3 + 1 with one still fits. With no choices at all, a full
    // message of four lines also counts as joined.
    const TCase cases[] = {
        {"two and two", 2, 2, 0, true},
        {"three and two", 3, 2, 0, false},
        {"one and four", 1, 4, 0, false},
        {"two and two with a cancel branch", 2, 2, 5, true},
        {"three and one with a cancel branch", 3, 1, 5, true},
        {"three and two with a cancel branch", 3, 2, 5, false},
        {"four and none", 4, 0, 0, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Hidden();
        Box.Pages.clear();
        Box.Starts = 0;
        const char* const questions[] = {"Q1", "Q2", "Q3", "Q4"};
        const char* const answers[] = {"A0", "A1", "A2", "A3"};
        std::vector<std::pair<test::TLine, std::string>> lines;
        lines.push_back({Text(ecShowMessage, 0), questions[0]});
        for (int32_t i = 1; i < c.MessageLines; ++i)
            lines.push_back({Text(ecMessageLine, 0), questions[i]});
        lines.push_back({Text(ecShowChoices, 0, {c.Cancel}), ""});
        for (int32_t i = 0; i < c.Choices; ++i) {
            lines.push_back({Text(ecChoiceBranch, 0, {i}), answers[i]});
            lines.push_back({Text(test::kLog, 1, {i}), ""});
        }
        // Cancel value 5 goes with a branch of its own, number 4. It stands among the choice
        // branches in the script but must not be counted or shown as a choice.
        if (c.Cancel == 5) {
            lines.push_back({Text(ecChoiceBranch, 0, {4}), "cancel"});
            lines.push_back({Text(test::kLog, 1, {4}), ""});
        }
        lines.push_back({Text(20141, 0), ""});
        lines.push_back({Text(ecEnd, 0), ""});
        Start(lines);
        FieldFrame();
        const size_t shown = static_cast<size_t>(c.MessageLines + (c.Joined ? c.Choices : 0));
        EXPECT_EQ(Box.Lines.size(), shown);
        EXPECT_EQ(Box.Choices, c.Joined ? c.Choices : 0);
        // The place for the answer exists only once the choices are in the box.
        EXPECT_EQ(Box.Result.IsValid(), c.Joined);
        if (!c.Joined) {
            // The choices open their own box once the message closes.
            Open();
            FieldFrame();
            // While the message is open the choices have to wait, so there is no second start yet.
            EXPECT_EQ(Box.Starts, 1);
            Closing();
            FieldFrame();
            EXPECT_EQ(Box.Starts, 2);
            EXPECT_EQ(Box.Choices, c.Choices);
            EXPECT_EQ(Box.Lines.size(), static_cast<size_t>(c.Choices));
            EXPECT_TRUE(Box.Result.IsValid());
        }
        // Checked for both paths, as the cancel value has to reach the box whether the choices
        // joined the message or came later.
        EXPECT_EQ(Box.CancelChoice, c.Cancel);
        // The script still waits for an answer, so it is dropped before the next case starts its
        // own.
        GameScripter->Clear();
    }
}

TEST_F(ScriptMessageTest, TheAnswerPicksItsBranch) {
    struct TCase {
        int32_t Answer;
        std::vector<int32_t> Logged;
    };
    const TCase cases[] = {{0, {0, 9}}, {1, {1, 9}}, {4, {4, 9}}, {BranchNone, {9}}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Answer);
        Hidden();
        Log.clear();
        Start({{Text(ecShowChoices, 2, {5}), ""},
               {Text(ecChoiceBranch, 2, {0}), "Yes"},
               {Text(test::kLog, 3, {0}), ""},
               {Text(ecChoiceBranch, 2, {1}), "No"},
               {Text(test::kLog, 3, {1}), ""},
               {Text(ecChoiceBranch, 2, {4}), ""},
               {Text(test::kLog, 3, {4}), ""},
               {Text(20141, 2), ""},
               {Text(test::kLog, 0, {9}), ""},
               {Text(ecEnd, 0), ""}});
        FieldFrame();
        // The texts arrive with two spaces in front, and the cancel branch is not among them.
        EXPECT_EQ(Box.Lines, (std::vector<std::string>{"  Yes", "  No"}));
        ASSERT_TRUE(Box.Result.IsValid());
        // The test answers in place of the player. It writes before the box closes, since the
        // script reads the answer in the next frame.
        Box.Result.Write(static_cast<uint8_t>(c.Answer));
        Open();
        Closing();
        FieldFrame();
        EXPECT_EQ(Logged(), c.Logged);
    }
}

TEST_F(ScriptMessageTest, NumberInputJoinsAMessageOfFewerThanFourLines) {
    // The number takes one line: 3 + 1 still fits into the box, 4 + 1 does not.
    for (int32_t lines : {3, 4}) {
        SCOPED_TRACE(lines);
        Hidden();
        Box.Starts = 0;
        std::vector<std::pair<test::TLine, std::string>> script{
            {Text(ecShowMessage, 0), "How many?"}};
        for (int32_t i = 1; i < lines; ++i)
            script.push_back({Text(ecMessageLine, 0), "..."});
        script.push_back({Text(ecInputNumber, 0, {3, 12}), ""});
        script.push_back({Text(ecEnd, 0), ""});
        Start(script);
        FieldFrame();
        // With four lines the first box shows no number, and the second box, opened after the
        // message closes, gets the three digits.
        EXPECT_EQ(Box.Digits, lines < 4 ? 3 : 0);
        if (lines == 4) {
            Open();
            Closing();
            FieldFrame();
            EXPECT_EQ(Box.Starts, 2);
            EXPECT_EQ(Box.Digits, 3);
        }
        // Variable 12 has to be passed on in both cases.
        EXPECT_EQ(Box.NumberVariable, 12);
        GameScripter->Clear();
    }
}

TEST_F(ScriptMessageTest, OptionsAndFaceGoToTheSystemState) {
    // The options are transparent, position, avoid the hero and move during events; the face line
    // carries index, right side and mirror. Neither waits, so one frame reaches the face.
    Start({{Text(ecMessageOptions, 0, {1, 0, 0, 1}), ""},
           {Text(ecSelectFace, 0, {5, 1, 1}), "NoSuchFace"},
           {Text(ecEnd, 0), ""}});
    // A face that is not there raises when it is loaded.
    EXPECT_THROW(FieldFrame(), Exception);
    // The values are kept although the frame ended in an exception: the state is written before
    // the face is loaded, the name included.
    EXPECT_EQ(GameSystem->MessageTransparent, 1);
    EXPECT_EQ(GameSystem->MessagePosition, 0);
    EXPECT_EQ(GameSystem->MessageAvoidHero, 0);
    EXPECT_EQ(GameSystem->MoveDuringEvents, 1);
    EXPECT_EQ(GameSystem->FaceIndex, 5);
    EXPECT_EQ(GameSystem->FaceRight, 1);
    EXPECT_EQ(GameSystem->FaceMirror, 1);
    EXPECT_EQ(GameSystem->FaceName, "NoSuchFace");
    // Drops the script that the exception interrupted, so the next one starts from nothing.
    GameScripter->Clear();
    // An empty name removes the face.
    Start({{Text(ecSelectFace, 0, {0, 0, 0}), ""}, {Text(ecEnd, 0), ""}});
    // No exception here: with an empty name there is no picture to load.
    FieldFrame();
    EXPECT_TRUE(GameSystem->FaceName.empty());
    EXPECT_FALSE(GameSystem->FaceVisible());
}

} // namespace
} // namespace kivo
