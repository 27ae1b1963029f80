// The end of a battle on a battle set up by hand: the outcome check, the
// victory's rewards and messages, the defeat, the message pool shown one
// line a window, and the troop's battle events at their moments. Windows
// that the messages open are recorded frame by frame, and the decision key
// answers every one that waits for it.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/GameWindows.h"
#include "app/QS_Battle.h"
#include "data/QD_Battle.h"
#include "data/QD_Item.h"
#include "data/QD_MonGroup.h"
#include "data/QD_Vocabulary.h"
#include "game/BattleFixture.h"
#include "game/FieldSceneLink.h"
#include "game/MessagePool.h"
#include "game/QGD_ScriptCommands2.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"
#include "platform/Application.h"
#include "platform/Clock.h"

namespace kivo {
namespace {

using test::MakeScript;

// Runs in every frame wait: records each message window that opens (its
// lines) and presses the decision key for a window that waits for it (or
// that has typed its text).
class TMessageWatch : public IEventSource {
public:
    explicit TMessageWatch(TMultiInput& input) : Input(input) {}
    bool Poll(TPlatformEvent&) override {
        Input.Current.store(0);
        if (!MessageWindow || !MessageWindow->IsVisible()) {
            Open = false;
            return false;
        }
        if (!Open || MessageWindow->Lines != Windows.back()) {
            Windows.push_back(MessageWindow->Lines);
            Open = true;
        }
        const bool typed = MessageWindow->Line >= MessageWindow->LineCount();
        if (Answer && (MessageWindow->WaitingForKey || typed)) {
            Input.NewlyPressed.fetch_or(ButtonBit(ibDecide));
            Input.Current.fetch_or(ButtonBit(ibDecide));
        }
        return false;
    }
    bool Wait(int timeoutMs) override {
        GetClock().SleepMs(timeoutMs);
        return false;
    }
    TMultiInput& Input;
    bool Open = false;
    bool Answer = true;
    std::vector<std::vector<std::string>> Windows;
};

// Heroes 1 and 2 against troop 1: a Slime worth 10 experience and 5 gold and
// a Bat worth 15 experience and no gold that drops item 3 ("Herb") at
// chance 0.
// The field scene's side of the commands a battle page runs (the game over
// fades the battle out through it).
class TQuietFieldLink : public TQyrFieldSceneLink {
public:
    void RequestTransfer(int32_t, int32_t, int32_t, int32_t) override {}
    void DoTransfer() override {}
    void RefreshEvents() override {}
    void StartBattle() override {}
    void Inn() override {}
    void CheckGameOver() override {}
    bool ScreenDark() const override { return false; }
    void EraseScreen(uint8_t) override {}
    void ShowScreen(uint8_t) override {}
    void FadeOut(uint8_t, double) override {}
    void HideMessage() override {}
    bool PrepareSaveScene() override { return false; }
};

class BattleOutcomeTest : public test::BattleTest {
protected:
    void SetUp() override {
        test::BattleTest::SetUp();
        DbBattle->BattleLayout = 1;
        DbItem->SetItemCount(3);
        DbItem->ItemByID(3)->Name = "Herb";
        DbMonster->ItemByID(1)->Exp = 10;
        DbMonster->ItemByID(1)->Gold = 5;
        DbMonster->ItemByID(2)->Exp = 15;
        DbMonster->ItemByID(2)->Gold = 0;
        DbMonster->ItemByID(2)->DropItem = 3;
        DbMonster->ItemByID(2)->DropChance = 0;
        DbVocabulary->SetTerm(vtVictory, "Won!");
        DbVocabulary->SetTerm(vtDefeat, "Lost...");
        DbVocabulary->SetTerm(vtExpGained, "EXP");
        DbVocabulary->SetTerm(vtGoldBefore, "Found");
        DbVocabulary->SetTerm(vtGoldAfter, "!");
        DbVocabulary->SetTerm(vtCurrency, "G");
        DbVocabulary->SetTerm(vtItemFound, " found");
        DbVocabulary->SetTerm(vtLevel, "Lv");
        DbVocabulary->SetTerm(vtLevelUp, "up");
        Troop(1, {{1, 100, 100}, {2, 160, 100}});

        MessagePool = &Pool;
        Application().Reset();
        Platform.Services.Events = &Watch;
        Draw = std::make_unique<TNimbraDraw>(&Form, Platform.Services);
        Draw->SetScreenMode(smWindow);
        Draw->SetFrameRate(60);
        Draw->Initialize();
        GameDraw = Draw.get();
        Window = std::make_unique<TQyrMessageWindow>();
        MessageWindow = Window.get();
        Scene = std::make_unique<TQyrBattleScene>();
        BattleScene = Scene.get();
        BattleSceneLink = Scene.get();
        BattleMessageLink = nullptr;
        MessageLink = std::make_unique<TQyrMessageWindowLink>(*Window);
        ScriptLinks.Message = MessageLink.get();
        FieldSceneLink = &Field;
        CommonEvent(1, 5, MakeScript({{ecEnd}}));
        Begin({1, 2});
    }
    void TearDown() override {
        FieldSceneLink = nullptr;
        ScriptLinks.Message = nullptr;
        MessageLink.reset();
        BattleSceneLink = nullptr;
        BattleScene = nullptr;
        Scene.reset();
        MessageWindow = nullptr;
        Window.reset();
        GameDraw = nullptr;
        Draw.reset();
        MessagePool = nullptr;
        Application().Reset();
        test::BattleTest::TearDown();
    }

    // The parts of a battle start the outcome needs: the troop and the
    // party placed, the scene reset and marked started.
    void Begin(std::initializer_list<int32_t> party) {
        Scene->Reset();
        Party(party);
        Scene->TroopID = 1;
        GameMonster->SetupTroop(1);
        GamePlayer->SetupBattlers();
        GamePartyInfo->ResetTurns();
        Scene->Started = true;
        GameSystem->Scene = scBattle;
    }
    void Listed(std::initializer_list<int32_t> values) {
        Draws.Values.assign(values.begin(), values.end());
        Draws.Asked.clear();
    }
    std::vector<std::string> PoolLines() {
        std::vector<std::string> lines;
        while (Pool.Count() > 0)
            lines.push_back(Pool.Take());
        return lines;
    }
    // Runs an operation that ends the battle; false when it returned.
    bool Ends(const std::function<void()>& operation) {
        try {
            operation();
        } catch (const EQyrBattleEnd&) {
            return true;
        }
        return false;
    }
    // The first line of each window shown.
    std::vector<std::string> Shown() const {
        std::vector<std::string> firsts;
        for (const auto& lines : Watch.Windows)
            firsts.push_back(lines.empty() ? std::string("<empty>") : lines[0]);
        return firsts;
    }
    // A troop page with the given condition bits and script.
    TQyrBattleEventTrigger& Page(int32_t number,
                                 std::initializer_list<TQyrBattlePageCondition> bits,
                                 TQyrEventScriptList script) {
        TQyrMonGroupItem& troop = *DbMonGroup->ItemByID(1);
        TQyrBattleEventPageItem& page = *troop.Pages.FindOrAddItem(number);
        page.Script.Assign(script);
        page.Condition.Flags = 0;
        for (TQyrBattlePageCondition bit : bits)
            page.Condition.Flags |= 1u << bit;
        return page.Condition;
    }

    TQyrMessagePool Pool;
    TMessageWatch Watch{Input};
    TForm Form;
    std::unique_ptr<TNimbraDraw> Draw;
    std::unique_ptr<TQyrMessageWindow> Window;
    std::unique_ptr<TQyrMessageWindowLink> MessageLink;
    TQuietFieldLink Field;
    std::unique_ptr<TQyrBattleScene> Scene;
    using TLines = std::vector<std::string>;
};

// ---- the outcome check ----

TEST_F(BattleOutcomeTest, DefeatIsFoundBeforeVictory) {
    struct TCase {
        const char* Name;
        bool HeroesDown, EnemiesDown;
        bool Defeat, Victory;
    } cases[] = {
        {"fighting on", false, false, false, false},
        {"every enemy down", false, true, false, true},
        {"every hero down", true, false, true, false},
        {"both sides down after the same action", true, true, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Begin({1, 2});
        if (c.HeroesDown) Kill(Member(0)), Kill(Member(1));
        if (c.EnemiesDown) Kill(Foe(0)), Kill(Foe(1));
        Scene->CheckOutcome();
        EXPECT_EQ(Scene->DefeatPending, c.Defeat);
        EXPECT_EQ(Scene->VictoryPending, c.Victory);
        EXPECT_EQ(Scene->OutcomeDelay, c.Defeat || c.Victory ? 60 : 0);
        if (c.Victory) {
            EXPECT_EQ(Scene->EnemyTargetWindow.ItemCount, 0);
        }
    }
}

TEST_F(BattleOutcomeTest, HeroesThatCannotActForeverLoseButAFledEnemyIsNoLongerFought) {
    // Condition 4 forbids acting and never wears off: incapacitated.
    Member(0).SetConditionTurns(4, 1);
    Kill(Member(1));
    Scene->CheckOutcome();
    EXPECT_TRUE(Scene->DefeatPending);

    Member(0).SetConditionTurns(4, 0);
    Member(1).SetConditionTurns(1, 0);
    Member(1).HP = 100;
    Begin({1, 2});
    Foe(0).Present = 0; // fled
    Kill(Foe(1));
    Scene->CheckOutcome();
    EXPECT_TRUE(Scene->VictoryPending);
}

TEST_F(BattleOutcomeTest, APendingResultStandsAndItsDelayIsNotStartedAgain) {
    Kill(Foe(0));
    Kill(Foe(1));
    Scene->CheckOutcome();
    Scene->OutcomeDelay = 20;
    Kill(Member(0));
    Kill(Member(1));
    Scene->CheckOutcome();
    EXPECT_TRUE(Scene->VictoryPending);
    EXPECT_FALSE(Scene->DefeatPending);
    EXPECT_EQ(Scene->OutcomeDelay, 20);
}

TEST_F(BattleOutcomeTest, APartyWithNobodyPresentHasEscaped) {
    Member(0).Present = 0;
    Member(1).Present = 0;
    EXPECT_TRUE(Ends([&] { Scene->CheckOutcome(); }));
    EXPECT_EQ(GamePartyInfo->EscapeCount, 1);
    EXPECT_EQ(GameSystem->Scene, scField);
    // An empty party too.
    Begin({});
    EXPECT_TRUE(Ends([&] { Scene->CheckOutcome(); }));
    EXPECT_EQ(GamePartyInfo->EscapeCount, 2);
}

// ---- victory ----

TEST_F(BattleOutcomeTest, TheSpoilsOfTheTwoEnemies) {
    struct TCase {
        const char* Name;
        int32_t Chance;
        int32_t Draw;
        bool Drops;
    } cases[] = {
        {"chance 0 never drops, not even at a draw of 0", 0, 0, false},
        {"chance 30 drops below 30", 30, 29, true},
        {"chance 30 does not drop at 30", 30, 30, false},
        {"chance 100 always drops", 100, 99, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        DbMonster->ItemByID(2)->DropChance = c.Chance;
        Begin({1, 2});
        Listed({c.Draw}); // only the Bat has an item to drop
        const TQyrBattleScene::TSpoils spoils = Scene->CollectSpoils();
        EXPECT_TRUE(Draws.Values.empty());
        EXPECT_EQ(Draws.Asked, std::vector<int32_t>{100});
        EXPECT_EQ(spoils.Exp, 25);
        EXPECT_EQ(spoils.Gold, 5);
        EXPECT_EQ(spoils.Drops, c.Drops ? std::vector<int32_t>{3} : std::vector<int32_t>{});
        TQyrBattleScene::AnnounceSpoils(spoils);
        TLines expected = {"Won!\\|",
                           "25\x01"
                           "EXP\\.",
                           "Found\x01"
                           "5G!\\."};
        if (c.Drops) expected.push_back("Herb found\\.");
        EXPECT_EQ(PoolLines(), expected);
    }
}

// The sums of the enemies' rewards stop at the ends of the 32-bit range, and
// what the party gains of them stops at its own limits.
TEST_F(BattleOutcomeTest, TheSpoilsOfEnemiesAtTheEdgesOfTheirRange) {
    struct TCase {
        const char* Name;
        int32_t First, Second; // experience and gold of each enemy
        int32_t Sum;
    } cases[] = {
        {"two at the top stop at the top", INT32_MAX, INT32_MAX, INT32_MAX},
        {"two at the bottom stop at the bottom", INT32_MIN, INT32_MIN, INT32_MIN},
        {"the top and the bottom", INT32_MAX, INT32_MIN, -1},
        {"one short of the top", INT32_MAX - 1, 1, INT32_MAX},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (int32_t id : {1, 2}) {
            DbMonster->ItemByID(id)->Exp = id == 1 ? c.First : c.Second;
            DbMonster->ItemByID(id)->Gold = id == 1 ? c.First : c.Second;
        }
        Begin({1, 2});
        Listed({50});
        const TQyrBattleScene::TSpoils spoils = Scene->CollectSpoils();
        EXPECT_EQ(spoils.Exp, c.Sum);
        EXPECT_EQ(spoils.Gold, c.Sum);
        GamePartyInfo->Gold = 0;
        const int32_t exp = Member(0).GetExp();
        TQyrBattleScene::GrantSpoils(spoils);
        EXPECT_EQ(GamePartyInfo->Gold, c.Sum > 0 ? 999999 : 0);
        EXPECT_EQ(Member(0).GetExp(),
                  std::clamp<int64_t>(int64_t{exp} + c.Sum, 0, TQyrgPlayerItem::MaxExp));
    }
}

TEST_F(BattleOutcomeTest, NoExperienceAndNoGoldShowOnlyTheVictoryAndTheItems) {
    DbMonster->ItemByID(1)->Exp = 0;
    DbMonster->ItemByID(1)->Gold = 0;
    DbMonster->ItemByID(2)->Exp = 0;
    DbMonster->ItemByID(2)->DropChance = 100;
    Begin({1, 2});
    Foe(0).Present = 0; // enemies that fled give nothing, ...
    Listed({0});
    TQyrBattleScene::AnnounceSpoils(Scene->CollectSpoils());
    EXPECT_EQ(PoolLines(), (TLines{"Won!\\|", "Herb found\\."}));

    Begin({1, 2});
    Foe(1).Present = 0; // ... whatever they would have brought
    Listed({});
    const TQyrBattleScene::TSpoils spoils = Scene->CollectSpoils();
    TQyrBattleScene::AnnounceSpoils(spoils);
    EXPECT_EQ(PoolLines(), TLines{"Won!\\|"});
}

TEST_F(BattleOutcomeTest, VictoryRewardsTheLivingAndShowsEveryLineInItsOwnWindow) {
    Party({1, 2, 3});
    GameMonster->SetupTroop(1);
    GamePlayer->SetupBattlers();
    TQyrgPlayerItem& first = Member(0);
    TQyrgPlayerItem& second = Member(1);
    TQyrgPlayerItem& third = Member(2);
    // The first hero is 25 short of level 2, the second has fallen, the
    // third leaves the party during the battle.
    first.AddExp(first.GetExpForLevel(2) - 25 - first.GetExp(), false);
    const int32_t firstExp = first.GetExp();
    const int32_t secondExp = second.GetExp();
    const int32_t thirdExp = third.GetExp();
    Kill(second);
    GamePartyInfo->RemoveMember(third.ID);
    Kill(Foe(0));
    Kill(Foe(1));
    const int32_t gold = GamePartyInfo->Gold;
    DbMonster->ItemByID(2)->DropChance = 100;
    Listed({50});

    EXPECT_TRUE(Ends([&] { Scene->Victory(); }));

    EXPECT_EQ(first.GetExp(), firstExp + 25);
    EXPECT_EQ(first.GetLevel(), 2);
    EXPECT_EQ(second.GetExp(), secondExp);
    EXPECT_EQ(third.GetExp(), thirdExp);
    EXPECT_EQ(GamePartyInfo->Gold, gold + 5);
    EXPECT_EQ(GamePartyInfo->ItemCount(3), 1);
    EXPECT_EQ(GamePartyInfo->VictoryCount, 1);
    EXPECT_EQ(GameSystem->Scene, scField);
    // One window per line; the empty line after the level-up opens none.
    EXPECT_EQ(Shown(), (TLines{"Won!\\|",
                               "25\x01"
                               "EXP\\.",
                               "Found\x01"
                               "5G!\\.",
                               "Herb found\\.",
                               "Hero1  Lv\x01"
                               "2\x01"
                               "up"}));
    EXPECT_FALSE(MessageWindow->IsVisible());
}

// ---- the message pool ----

TEST_F(BattleOutcomeTest, EmptyPoolLinesOpenNoWindow) {
    Scene->OutcomePhase = 2;
    for (const char* line : {"", "one", "", "", "two", ""})
        Pool.Add(line);
    Scene->ShowMessages();
    EXPECT_EQ(Shown(), (TLines{"one", "two"}));
    EXPECT_EQ(Pool.Count(), 0);
    EXPECT_FALSE(MessageWindow->IsVisible());

    Watch.Windows.clear();
    Pool.Add("");
    Scene->ShowMessages();
    EXPECT_TRUE(Watch.Windows.empty());
    EXPECT_EQ(Pool.Count(), 0);
}

// ---- defeat ----

TEST_F(BattleOutcomeTest, DefeatEndsTheGameOrContinues) {
    struct TCase {
        const char* Name;
        bool EventBattle, Continues;
        int32_t Handler; // the battle settings' continue-after-defeat value
        uint8_t Scene;
    } cases[] = {
        {"encounter, no continue value", false, false, 0, scGameOver},
        {"encounter with a continue value", false, false, 1, scField},
        {"event battle", true, false, 1, scGameOver},
        {"event battle that continues", true, true, 0, scField},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Watch.Windows.clear();
        Begin({1, 2});
        Kill(Member(0));
        Kill(Member(1));
        Scene->EventBattle = c.EventBattle;
        Scene->DefeatContinues = c.Continues;
        DbBattle->DefeatHandler = c.Handler;
        DbBattle->DefeatCommonEvent = 1;
        const int32_t defeats = GamePartyInfo->DefeatCount;
        EXPECT_TRUE(Ends([&] { Scene->Defeat(); }));
        EXPECT_EQ(GameSystem->Scene, c.Scene);
        EXPECT_EQ(GamePartyInfo->DefeatCount, defeats + (c.Scene == scField ? 1 : 0));
        EXPECT_EQ(Shown(), TLines{"Lost..."});
        EXPECT_EQ(Scene->OutcomePhase, 3);
    }
    Scene->EventBattle = false;
    Scene->DefeatContinues = false;
}

// ---- battle events ----

TEST_F(BattleOutcomeTest, PagesRunAtTheirMomentsWithTheirBattler) {
    // Page 1 at the party command (a turn condition: turn 0), page 2 after
    // actions (a switch), page 3 before the action of actor 1.
    Page(1, {tcTurn}, MakeScript({{ecControlVariables, 0, {0, 1, 1, 1, 0, 1}}, {ecEnd}}));
    Page(2, {tcSwitchA}, MakeScript({{ecControlVariables, 0, {0, 2, 2, 1, 0, 1}}, {ecEnd}}))
        .SwitchA = 1;
    TQyrBattleEventTrigger& third =
        Page(3, {tcActorTurn}, MakeScript({{ecControlVariables, 0, {0, 3, 3, 1, 0, 1}}, {ecEnd}}));
    third.TurnActorID = 1;
    GameSystem->SetSwitch(1, 1);
    const auto counts = [] {
        return std::vector<int32_t>{GameSystem->GetVariable(1), GameSystem->GetVariable(2),
                                    GameSystem->GetVariable(3)};
    };
    Scene->RunBattleEvents(nullptr, ptPartyCommand);
    // At the party command every page whose conditions hold runs, once each.
    EXPECT_EQ(counts(), (std::vector<int32_t>{1, 1, 1}));
    Scene->RunBattleEvents(nullptr, ptPartyCommand);
    EXPECT_EQ(counts(), (std::vector<int32_t>{1, 1, 1}));

    // Before an action: the turn page, and the actor's page only for actor 1;
    // the switch page waits for the end of an action.
    GameBattleScripter->ClearPageFlags();
    Scene->RunBattleEvents(&Member(1), ptBeforeAction);
    EXPECT_EQ(counts(), (std::vector<int32_t>{2, 1, 1}));
    Scene->RunBattleEvents(&Member(0), ptBeforeAction);
    EXPECT_EQ(counts(), (std::vector<int32_t>{2, 1, 2}));

    // After an action, but not while the battle message window is open.
    Scene->BattleMessageWindow.Setup();
    Scene->RunBattleEvents(&Member(0), ptAfterAction);
    EXPECT_EQ(counts(), (std::vector<int32_t>{2, 1, 2}));
    Scene->BattleMessageWindow.Hide();
    Scene->RunBattleEvents(&Member(0), ptAfterAction);
    EXPECT_EQ(counts(), (std::vector<int32_t>{2, 2, 2}));
}

TEST_F(BattleOutcomeTest, APageStoppedByItsMessagesRunsToItsEnd) {
    Page(1, {tcTurn},
         MakeScript({{ecShowMessage, 0, {}, "First"},
                     {ecShowMessage, 0, {}, "Second"},
                     {ecControlVariables, 0, {0, 1, 1, 0, 0, 7}},
                     {ecEnd}}));
    Scene->RunBattleEvents(nullptr, ptPartyCommand);
    EXPECT_EQ(GameSystem->GetVariable(1), 7);
    EXPECT_EQ(Shown(), (TLines{"First", "Second"}));
    EXPECT_FALSE(GameBattleScripter->IsRunning());
}

TEST_F(BattleOutcomeTest, AnEventThatRemovesEveryMemberEndsTheBattleAsAnEscape) {
    Page(1, {tcTurn},
         MakeScript({{ecChangePartyMembers, 0, {1, 0, 1}},
                     {ecChangePartyMembers, 0, {1, 0, 2}},
                     {ecControlVariables, 0, {0, 1, 1, 0, 0, 1}},
                     {ecEnd}}));
    EXPECT_TRUE(Ends([&] { Scene->RunBattleEvents(nullptr, ptPartyCommand); }));
    EXPECT_EQ(GamePartyInfo->MemberCount, 0);
    EXPECT_EQ(GameSystem->GetVariable(1), 1);
    EXPECT_EQ(GamePartyInfo->EscapeCount, 1);
    EXPECT_EQ(GameSystem->Scene, scField);
}

TEST_F(BattleOutcomeTest, AnEventThatEndsTheGameLeavesAtOnce) {
    // The game over, a wait of a second, then a variable.
    Page(1, {tcTurn},
         MakeScript({{ecGameOver, 0},
                     {ecWait, 0, {10}},
                     {ecControlVariables, 0, {0, 1, 1, 0, 0, 1}},
                     {ecEnd}}));
    EXPECT_TRUE(Ends([&] { Scene->RunBattleEvents(nullptr, ptPartyCommand); }));
    EXPECT_EQ(GameSystem->Scene, scGameOver);
    EXPECT_EQ(GameSystem->GetVariable(1), 0) << "the page goes no further once the game is over";
    EXPECT_EQ(GamePartyInfo->BattleCount, 0) << "the battle is not left the usual way";
}

TEST_F(BattleOutcomeTest, APageThatDefeatsTheTroopLeadsToTheVictory) {
    Page(1, {tcTurn},
         MakeScript({{ecChangeEnemyHP, 0, {0, 1, 0, 999, 1}},
                     {ecChangeEnemyHP, 0, {1, 1, 0, 999, 1}},
                     {ecEnd}}));
    Listed({});
    DbMonster->ItemByID(2)->DropItem = 0;
    EXPECT_TRUE(Ends([&] { Scene->RunBattleEvents(nullptr, ptPartyCommand); }));
    EXPECT_EQ(GamePartyInfo->VictoryCount, 1);
    EXPECT_EQ(Shown().front(), "Won!\\|");
}

} // namespace
} // namespace kivo

namespace kivo {
namespace {

TEST_F(BattleOutcomeTest, ATroopForcedToFleeIsBeatenWithoutRewards) {
    Page(1, {tcTurn}, MakeScript({{ecForceFlee, 0, {1, 0, 0}}, {ecEnd}}));
    const int32_t gold = GamePartyInfo->Gold;
    Listed({});
    EXPECT_TRUE(Ends([&] { Scene->RunBattleEvents(nullptr, ptPartyCommand); }));
    // Enemies that fled bring neither experience nor gold.
    EXPECT_EQ(GamePartyInfo->VictoryCount, 1);
    EXPECT_EQ(GamePartyInfo->Gold, gold);
    EXPECT_EQ(Shown(), TLines{"Won!\\|"});
}

TEST_F(BattleOutcomeTest, APartyForcedToFleeRunsAndTheEnemiesStop) {
    Page(1, {tcTurn}, MakeScript({{ecForceFlee, 0, {0, 0, 0}}, {ecEnd}}));
    Scene->EscapeChance = 0;
    Listed({99, 99}); // each hero's try succeeds at the chance of 100
    Scene->RunBattleEvents(nullptr, ptPartyCommand);
    EXPECT_EQ(Scene->State, TQyrBattleScene::stEscaping);
    EXPECT_EQ(Scene->EscapeChance, 100);
    EXPECT_FALSE(Scene->EnemiesMayAct);
    EXPECT_TRUE(Draws.Values.empty());
}

} // namespace
} // namespace kivo
