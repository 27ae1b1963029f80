/*
 * Checks how a troop's event pages start and run in battle. A test writes pages into troop 1 with
 * Page, sets the state their conditions read, and lets RunPages start pages at one timing and
 * update the interpreter until no more start; the log then shows which pages ran. A started page
 * is marked done and stays out until ClearPageFlags or Clear, so tests that reuse a page call one
 * of them first. Other tests call StartTroopPage and Update by hand to look at single frames:
 * waits, key input, dead enemies and the lines of the message pool.
 */
#include <gtest/gtest.h>

#include <functional>

#include "game/BattleFixture.h"
#include "game/MessagePool.h"
#include "support/ExpectMessage.h"

namespace kivo::test {
namespace {

class TTestBattleMessageLink : public TQyrBattleMessageLink {
public:
    explicit TTestBattleMessageLink(TTestMessageLink& window) : Window(window) {}
    void SetupBattle() override { ++Setups; }
    int32_t LineCount() const override { return static_cast<int32_t>(Lines.size()); }
    void AddLine(const std::string& text) override {
        Lines.push_back(text);
        // A line opens the shared test window, which the interpreter then waits for. Nothing here
        // closes it again; the test does that by setting Stage and Visible itself.
        Window.Visible = true;
    }
    TTestMessageLink& Window;
    std::vector<std::string> Lines;
    int32_t Setups = 0;
};

// Troop 1 of enemies 1 and 2; its pages log their number.
class BattleScripterTest : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        MessagePool = &Pool;
        // The rows must be written before SetupTroop, which builds the live enemies from them:
        // Foe(0) is enemy 1 and Foe(1) is enemy 2.
        Troop(1, {{1}, {2}});
        GameMonster->SetupTroop(1);
        GameBattleScripter->Commands = &Table;
    }
    void TearDown() override {
        // Both globals point at objects that end with the test, the pool in this fixture and a box
        // local to a test body, so they are cleared before the base tears down.
        MessagePool = nullptr;
        BattleMessageLink = nullptr;
        BattleTest::TearDown();
    }
    TQyrMessagePool Pool;
    // Writes the script and the condition bits of one page and returns its condition, so the
    // caller can fill in the parameters of the bits. A page that exists already is reused with its
    // old parameters, and only script and flags are replaced.
    TQyrBattleEventTrigger& Page(int32_t number,
                                 std::initializer_list<TQyrBattlePageCondition> bits,
                                 TQyrEventScriptList script = {}) {
        TQyrMonGroupItem& troop = *DbMonGroup->ItemByID(1);
        TQyrBattleEventPageItem& page = *troop.Pages.FindOrAddItem(number);
        // Without a script of its own the page logs its number and ends, which is what RunPages
        // reports.
        if (script.GetCount() == 0) script = MakeScript({{kLog, 0, {number}}, {ecEnd}});
        page.Script.Assign(script);
        page.Condition.Flags = 0;
        // The enum values are bit positions: each condition sets 1 << bit, and an empty list
        // leaves the flags at 0.
        for (TQyrBattlePageCondition bit : bits)
            page.Condition.Flags |= 1u << bit;
        return page.Condition;
    }
    // Starts and runs pages as the battle scene does: each started page to
    // its end, then the next start, until none starts; the page numbers run.
    std::vector<int32_t> RunPages(int32_t timing, const TQyrgUnitItem* battler) {
        Log.clear();
        // Caps the number of starts, so pages that kept starting again would end the loop with a
        // long log instead of hanging it. The largest troop here has 150 pages, well under 300.
        for (int32_t guard = 0; guard < 300; ++guard) {
            if (!GameBattleScripter->StartTroopPage(1, timing, battler)) break;
            while (GameBattleScripter->IsRunning())
                GameBattleScripter->Update();
        }
        return Logged();
    }
    using TPages = std::vector<int32_t>;
};

TEST_F(BattleScripterTest, SwitchPageRunsAfterActionsOrAtTheCommandOnceUntilFlagsClear) {
    Page(1, {tcSwitchA}).SwitchA = 3;
    EXPECT_EQ(RunPages(ptAfterAction, nullptr), TPages{});
    GameSystem->SetSwitch(3, 1);
    // The switch is on by now, yet the page stays out: switch conditions are not looked at before
    // an action.
    EXPECT_EQ(RunPages(ptBeforeAction, nullptr), TPages{});
    EXPECT_EQ(RunPages(ptAfterAction, nullptr), TPages{1});
    // The run after the action marked the page as done, and the mark holds for every timing, not
    // just the one it ran at.
    EXPECT_EQ(RunPages(ptPartyCommand, nullptr), TPages{});
    EXPECT_EQ(RunPages(ptAfterAction, nullptr), TPages{});
    GameBattleScripter->ClearPageFlags();
    EXPECT_EQ(RunPages(ptPartyCommand, nullptr), TPages{1});
    // Clear drops the done marks as well, so the page that ran a moment ago can start again.
    GameBattleScripter->Clear();
    EXPECT_EQ(RunPages(ptAfterAction, nullptr), TPages{1});
}

TEST_F(BattleScripterTest, PagesRunInOrderOnceEachAndNeverWithoutConditions) {
    // With no condition bit set a page never starts, so 1 is missing from the log although nothing
    // speaks against it.
    Page(1, {});
    Page(2, {tcSwitchA}).SwitchA = 1;
    Page(3, {tcSwitchB}).SwitchB = 1;
    GameSystem->SetSwitch(1, 1);
    EXPECT_EQ(RunPages(ptPartyCommand, nullptr), (TPages{2, 3}));
    GameBattleScripter->ClearPageFlags();
    // One page per start.
    Log.clear();
    EXPECT_TRUE(GameBattleScripter->StartTroopPage(1, ptPartyCommand, nullptr));
    EXPECT_EQ(GameBattleScripter->Frames.Count(), 1);
    EXPECT_EQ(GameBattleScripter->TopFrame().EventID, 0);
    // PageDone is indexed by page number. Page 2 is marked as soon as it starts, before any
    // Update, while page 3 waits for the next start.
    EXPECT_EQ(GameBattleScripter->PageDone[2], 1);
    EXPECT_EQ(GameBattleScripter->PageDone[3], 0);
}

// Each condition alone, checked at the timing it belongs to (with a battler
// when it needs one); holds and fails by hand.
TEST_F(BattleScripterTest, EachConditionKind) {
    struct TCase {
        const char* Name;
        TQyrBattlePageCondition Bit;
        // 1 is before an action, 2 after one and 3 at the party command.
        int32_t Timing;
        std::function<void(TQyrBattleEventTrigger&)> Arrange;
        int32_t Battler; // 0 none, 1..4 party slot + 1, -1/-2 enemy 0/1
        bool Runs;
    } cases[] = {
        {"switch B off", tcSwitchB, 2, [](auto& c) { c.SwitchB = 4; }, 0, false},
        {"switch B on", tcSwitchB, 2,
         [](auto& c) {
             c.SwitchB = 4;
             GameSystem->SetSwitch(4, 1);
         },
         0, true},
        {"variable 5 >= 5", tcVariable, 2,
         [](auto& c) {
             c.VariableID = 2;
             c.VariableValue = 5;
             GameSystem->SetVariable(2, 5);
         },
         0, true},
        {"variable 4 < 5", tcVariable, 2,
         [](auto& c) {
             c.VariableID = 2;
             c.VariableValue = 5;
             GameSystem->SetVariable(2, 4);
         },
         0, false},
        {"turn 2 is 2", tcTurn, 1,
         [](auto& c) {
             c.TurnFrom = 2;
             GamePartyInfo->BattleTurn = 2;
         },
         0, true},
        {"turn 3 is not 2", tcTurn, 1,
         [](auto& c) {
             c.TurnFrom = 2;
             GamePartyInfo->BattleTurn = 3;
         },
         0, false},
        {"turn 7 every 3 from 1", tcTurn, 3,
         [](auto& c) {
             // Due from turn 1 on in steps of 3, so on 1, 4, 7: (7 - 1) is a multiple of 3.
             c.TurnEvery = 3;
             c.TurnFrom = 1;
             GamePartyInfo->BattleTurn = 7;
         },
         0, true},
        {"fatigue 0 in 0..10", tcExhaustion, 2, [](auto& c) { c.ExhaustionMax = 10; }, 0, true},
        {"fatigue 0 in 1..10", tcExhaustion, 2,
         [](auto& c) {
             // A minimum of 1 shuts out fatigue 0; the case above leaves the minimum as Clear sets
             // it and holds.
             c.ExhaustionMin = 1;
             c.ExhaustionMax = 10;
         },
         0, false},
        {"enemy 1 at 30% in 0..30", tcEnemyHP, 2,
         [this](auto& c) {
             c.EnemyIndex = 1;
             c.EnemyHPMax = 30;
             // Out of 100 maximum HP this is exactly 30%, and the upper bound counts as inside; 31
             // in the next case is outside. The battler passed is an actor, so it need not be the
             // enemy that is measured.
             Foe(1).HP = 30;
         },
         1, true},
        {"enemy 1 at 31% in 0..30", tcEnemyHP, 2,
         [this](auto& c) {
             c.EnemyIndex = 1;
             c.EnemyHPMax = 30;
             Foe(1).HP = 31;
         },
         1, false},
        {"enemy HP without battler", tcEnemyHP, 2, [](auto& c) { c.EnemyHPMax = 100; }, 0, false},
        {"enemy of max HP 0 counts 0%", tcEnemyHP, 2,
         [this](auto& c) {
             // A percentage of a maximum of 0 would divide by zero; such an enemy counts as 0% and
             // so fits the range 0..0. The loop below puts the row back to 100.
             DbMonster->ItemByID(1)->MaxHP = 0;
             Foe(0).HP = 0;
             c.EnemyHPMin = 0;
             c.EnemyHPMax = 0;
         },
         -1, true},
        {"actor 2 at 50% in 50..60", tcActorHP, 2,
         [this](auto& c) {
             c.ActorID = 2;
             // The lower bound is inside the range too: 50 of 100 HP passes a minimum of 50.
             c.ActorHPMin = 50;
             c.ActorHPMax = 60;
             Member(1).HP = 50;
         },
         1, true},
        {"actor HP at the command without battler", tcActorHP, 3, [](auto& c) { c.ActorID = 2; }, 0,
         false},
        {"actor 3 not in the party", tcActorHP, 2, [](auto& c) { c.ActorID = 3; }, 1, false},
        {"enemy 1's turn 2, enemy 1 acting", tcEnemyTurn, 1,
         [this](auto& c) {
             // While a battler acts, an enemy's turn condition holds only if that battler is the
             // enemy named, so the same counter fails in the next case with enemy 0 acting. With
             // nobody acting the counter alone decides.
             c.TurnEnemyIndex = 1;
             c.EnemyTurnFrom = 2;
             Foe(1).TurnCounter = 2;
         },
         -2, true},
        {"enemy 1's turn 2, enemy 0 acting", tcEnemyTurn, 1,
         [this](auto& c) {
             c.TurnEnemyIndex = 1;
             c.EnemyTurnFrom = 2;
             Foe(1).TurnCounter = 2;
         },
         -1, false},
        {"enemy 1's turn 2, nobody acting", tcEnemyTurn, 3,
         [this](auto& c) {
             c.TurnEnemyIndex = 1;
             c.EnemyTurnFrom = 2;
             Foe(1).TurnCounter = 2;
         },
         0, true},
        {"enemy 1's turn 1 is not 2", tcEnemyTurn, 3,
         [this](auto& c) {
             c.TurnEnemyIndex = 1;
             c.EnemyTurnFrom = 2;
             Foe(1).TurnCounter = 1;
         },
         0, false},
        {"actor 1's turn, actor 1 acting", tcActorTurn, 1,
         [this](auto& c) {
             c.TurnActorID = 1;
             c.ActorTurnFrom = 1;
             Member(0).TurnCounter = 1;
         },
         1, true},
        {"actor 1's turn, actor 2 acting", tcActorTurn, 1,
         [this](auto& c) {
             c.TurnActorID = 1;
             c.ActorTurnFrom = 1;
             Member(0).TurnCounter = 1;
         },
         2, false},
        {"actor 2 chose command 3", tcActorCommand, 1,
         [this](auto& c) {
             c.CommandActorID = 2;
             c.CommandID = 3;
             Member(1).ChosenCommand = 3;
         },
         2, true},
        {"actor 2 chose command 2", tcActorCommand, 1,
         [this](auto& c) {
             c.CommandActorID = 2;
             c.CommandID = 3;
             Member(1).ChosenCommand = 2;
         },
         2, false},
        {"command without battler", tcActorCommand, 3,
         [this](auto& c) {
             // Unlike the turn conditions, a chosen command is never met without a battler, even
             // though the actor did choose command 3.
             c.CommandActorID = 2;
             c.CommandID = 3;
             Member(1).ChosenCommand = 3;
         },
         0, false},
        {"switch page before an action", tcSwitchA, 1,
         [](auto& c) {
             // The switch is on, so it is the timing alone that keeps this page out.
             c.SwitchA = 4;
             GameSystem->SetSwitch(4, 1);
         },
         0, false},
        {"turn page after an action", tcTurn, 2, [](auto&) {}, 0, false},
    };
    for (const TCase& c : cases) {
        // Each case starts from cleared done marks, fresh enemies, turn 0 and switches 1 to 4 off.
        // Party members are not reset: HP, turn counters and chosen commands carry over, so a case
        // must set the ones it depends on.
        GameBattleScripter->Clear();
        // Has to come before SetupTroop, so that the enemies are built with 100 maximum HP after
        // the case that sets it to 0.
        DbMonster->ItemByID(1)->MaxHP = 100;
        GameMonster->SetupTroop(1);
        GamePartyInfo->BattleTurn = 0;
        for (int32_t n = 1; n <= 4; ++n)
            GameSystem->SetSwitch(n, 0);
        TQyrBattleEventTrigger& t = Page(1, {c.Bit});
        // Page keeps the parameters of the case before, so they are wiped here and the flag is
        // written again afterwards.
        t.Clear();
        t.Flags = static_cast<uint16_t>(1u << c.Bit);
        c.Arrange(t);
        const TQyrgUnitItem* battler = nullptr;
        if (c.Battler > 0) battler = &Member(c.Battler - 1);
        // Negative numbers count enemies from -1: -1 gives Foe(0) and -2 gives Foe(1).
        if (c.Battler < 0) battler = &Foe(-c.Battler - 1);
        EXPECT_EQ(RunPages(c.Timing, battler), c.Runs ? TPages{1} : TPages{}) << c.Name;
    }
}

TEST_F(BattleScripterTest, MissingRowsRaiseAndMissingPagesAreSkipped) {
    // The troop has only enemies 0 and 1. A condition on an index outside it raises, whereas one
    // on an actor outside the party simply fails.
    Page(1, {tcEnemyHP}).EnemyIndex = 5;
    EXPECT_TRUE(RaisesMessage([this] { RunPages(ptAfterAction, &Foe(0)); },
                              "Event script referenced a monster that does not exist."));
    EXPECT_TRUE(
        RaisesMessage([] { GameBattleScripter->StartTroopPage(9, ptPartyCommand, nullptr); },
                      "Event script referenced a monster group that does not exist."));
    // Pages 1 and 3 only: the page count is 2, number 2 is missing.
    TQyrMonGroupItem& troop = *DbMonGroup->ItemByID(1);
    // The walk goes over numbers 1 to 2, the page count: number 2 is passed over without an error,
    // and page 3 is not reached although its switch is on.
    troop.Pages.Clear();
    Page(1, {tcSwitchA}).SwitchA = 1;
    Page(3, {tcSwitchA}).SwitchA = 1;
    GameSystem->SetSwitch(1, 1);
    EXPECT_EQ(RunPages(ptPartyCommand, nullptr), TPages{1});
}

TEST_F(BattleScripterTest, TroopsWithMoreThanAHundredPages) {
    // Page n waits for switch n, so turning on 101 and 150 picks two pages beyond the first
    // hundred. Their done marks must hold and clear like those of low numbers.
    for (int32_t n = 1; n <= 150; ++n)
        Page(n, {tcSwitchA}).SwitchA = n;
    GameSystem->SetSwitch(101, 1);
    GameSystem->SetSwitch(150, 1);
    EXPECT_EQ(RunPages(ptPartyCommand, nullptr), (TPages{101, 150}));
    EXPECT_EQ(RunPages(ptPartyCommand, nullptr), TPages{});
    GameBattleScripter->ClearPageFlags();
    EXPECT_EQ(RunPages(ptAfterAction, nullptr), (TPages{101, 150}));
}

TEST_F(BattleScripterTest, NothingRunsWhileEveryEnemyIsDead) {
    Page(1, {tcSwitchA}, MakeScript({{kLog, 0, {1}}, {kLog, 0, {2}}, {ecEnd}})).SwitchA = 1;
    GameSystem->SetSwitch(1, 1);
    ASSERT_TRUE(GameBattleScripter->StartTroopPage(1, ptPartyCommand, nullptr));
    // The page has started but run nothing yet. Update then leaves it where it stands and still
    // returns true; reviving one enemy is enough for it to go on from its first command.
    Kill(Foe(0));
    Kill(Foe(1));
    Log.clear();
    EXPECT_TRUE(GameBattleScripter->Update());
    EXPECT_TRUE(Log.empty());
    EXPECT_TRUE(GameBattleScripter->IsRunning());
    Foe(1).FullRecover();
    GameBattleScripter->Update();
    EXPECT_EQ(Logged(), (TPages{1, 2}));
    EXPECT_FALSE(GameBattleScripter->IsRunning());
}

TEST_F(BattleScripterTest, WaitsStopTheFrameAndTheEndFlushesKeys) {
    Page(1, {tcSwitchA}, MakeScript({{kLog, 0, {1}}, {kWait, 0, {1}}, {kLog, 0, {2}}, {ecEnd}}))
        .SwitchA = 1;
    GameSystem->SetSwitch(1, 1);
    ASSERT_TRUE(GameBattleScripter->StartTroopPage(1, ptPartyCommand, nullptr));
    Log.clear();
    // The frame of the wait command counts as its first.
    EXPECT_TRUE(GameBattleScripter->Update());
    EXPECT_EQ(Logged(), TPages{1});
    // A wait of 1 lasts six frames: the frame of the command and five more. The fifth Update
    // brings the count to 0 without running on, and the one after it logs 2.
    EXPECT_EQ(GameBattleScripter->WaitFrames, 5);
    for (int32_t frame = 0; frame < 5; ++frame)
        GameBattleScripter->Update();
    EXPECT_EQ(Logged(), TPages{1});
    EXPECT_EQ(GameBattleScripter->WaitFrames, 0);
    // The key is pressed in the frame in which the page ends. The end flushes the input, so the
    // same press cannot also act on whatever reads keys next.
    Keys(ButtonBit(ibDecide));
    GameBattleScripter->Update();
    EXPECT_EQ(Logged(), (TPages{1, 2}));
    EXPECT_FALSE(GameBattleScripter->IsRunning());
    EXPECT_FALSE(Input.IsTriggered(ibDecide));

    // A command that waits for a key: ExecuteCommand stops and the scene is
    // told to clear its event-run flag.
    Page(1, {tcSwitchA}, MakeScript({{kWaitAnyKey, 0, {}}, {kLog, 0, {3}}, {ecEnd}})).SwitchA = 1;
    // Page 1 has run already, and rewriting its script does not remove the done mark.
    GameBattleScripter->Clear();
    ASSERT_TRUE(GameBattleScripter->StartTroopPage(1, ptPartyCommand, nullptr));
    Log.clear();
    EXPECT_FALSE(GameBattleScripter->Update());
    EXPECT_FALSE(GameBattleScripter->Update());
    Keys(ButtonBit(ibDecide));
    EXPECT_TRUE(GameBattleScripter->Update());
    EXPECT_EQ(Logged(), TPages{3});
}

TEST_F(BattleScripterTest, PoolLinesAreShownOneABox) {
    TTestBattleMessageLink box(Message);
    BattleMessageLink = &box;
    Page(1, {tcSwitchA}).SwitchA = 1;
    GameSystem->SetSwitch(1, 1);
    GameSystem->FaceShown = 1;
    // An empty line is dropped without a box of its own: the first Update takes it together with
    // the line after it, which leaves 1 of 3 in the pool.
    MessagePool->Add("");
    MessagePool->Add("Hero1 grew to level 2!");
    MessagePool->Add("Hero1 learned Fire!");
    ASSERT_TRUE(GameBattleScripter->StartTroopPage(1, ptPartyCommand, nullptr));
    Log.clear();
    GameBattleScripter->Update();
    EXPECT_EQ(box.Lines, std::vector<std::string>{"Hero1 grew to level 2!"});
    EXPECT_EQ(GameSystem->FaceShown, 0);
    EXPECT_EQ(GameBattleScripter->MessageWait, 1);
    EXPECT_EQ(MessagePool->Count(), 1);
    // The open box holds the next line back.
    GameBattleScripter->Update();
    EXPECT_EQ(MessagePool->Count(), 1);
    // Once it begins to close, the next line gets a new box.
    box.Lines.clear();
    Message.Stage = 1;
    GameBattleScripter->Update();
    EXPECT_EQ(box.Lines, std::vector<std::string>{"Hero1 learned Fire!"});
    EXPECT_EQ(box.Setups, 2);
    // The interpreter waits for the box to go, then runs the page.
    Message.Stage = 0;
    GameBattleScripter->Update();
    EXPECT_TRUE(Log.empty());
    Message.Visible = false;
    GameBattleScripter->Update();
    EXPECT_EQ(Logged(), TPages{1});
    // A pool of empty lines only closes the box.
    box.Lines.clear();
    MessagePool->Add("");
    GameBattleScripter->Clear();
    ASSERT_TRUE(GameBattleScripter->StartTroopPage(1, ptPartyCommand, nullptr));
    // The window has been closed before in this test, so the count is compared with its value just
    // before the Update.
    const int32_t closes = Message.Closes;
    GameBattleScripter->Update();
    EXPECT_EQ(Message.Closes, closes + 1);
    EXPECT_EQ(MessagePool->Count(), 0);
    BattleMessageLink = nullptr;
}

TEST_F(BattleScripterTest, AGameResetClearsTheEnemiesAndTheBattleInterpreter) {
    Page(1, {tcSwitchA}).SwitchA = 1;
    GameSystem->SetSwitch(1, 1);
    ASSERT_TRUE(GameBattleScripter->StartTroopPage(1, ptPartyCommand, nullptr));
    GameMonster->ShowAnimation(0, 0, 0);
    SetRandom(nullptr); // the screen's noise draws its own
    Data->ResetAll();
    EXPECT_EQ(GameMonster->Count(), 0);
    EXPECT_EQ(GameMonster->TroopID, 0);
    EXPECT_FALSE(GameMonster->AnimationActive);
    EXPECT_FALSE(GameBattleScripter->IsRunning());
    // Set again so that only the done mark could stop the page; that it starts shows the reset
    // cleared the mark.
    GameSystem->SetSwitch(1, 1);
    EXPECT_TRUE(GameBattleScripter->StartTroopPage(1, ptPartyCommand, nullptr));
}

} // namespace
} // namespace kivo::test
