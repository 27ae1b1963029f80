// The battle's command input and time gauges on a battle set up by hand:
// the gauges frame by frame, the ready queue, the enemies' turns, the party
// command, the hero command with its choices (keys scripted by frame) and
// the escape rules.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/QS_Battle.h"
#include "data/QD_Battle.h"
#include "data/QD_Item.h"
#include "data/QD_Skill.h"
#include "data/QD_Vocabulary.h"
#include "game/BattleFixture.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"
#include "media/Sonvera.h"
#include "platform/Application.h"
#include "platform/Clock.h"

namespace kivo {
namespace {

// Runs test actions in the frame waits: an action for frame n runs in the
// first wait once GameDraw has done n frame waits.
class TFrameActions : public IEventSource {
public:
    bool Poll(TPlatformEvent&) override {
        const int64_t now = GameDraw ? GameDraw->FrameWaits : 0;
        while (!Actions.empty() && Actions.front().first <= now) {
            auto action = std::move(Actions.front().second);
            Actions.pop_front();
            action();
        }
        return false;
    }
    bool Wait(int timeoutMs) override {
        GetClock().SleepMs(timeoutMs);
        return false;
    }
    void At(int64_t frame, std::function<void()> action) {
        auto at = Actions.begin();
        while (at != Actions.end() && at->first <= frame) ++at;
        Actions.insert(at, {frame, std::move(action)});
    }
    std::deque<std::pair<int64_t, std::function<void()>>> Actions;
};

// Battle commands 1 attack, 2 skill, 3 defend, 4 item, 5 escape, 6 a skill
// subset, 7 an event command. Heroes 1..4 have attack, skill, defend, item,
// escape. Troop 1 is one Slime, troop 2 a Slime and a Bat.
class BattleInputTest : public test::BattleTest {
protected:
    void SetUp() override {
        test::BattleTest::SetUp();
        DbBattle->Commands.Clear();
        const int32_t types[] = {0, 1, 3, 4, 5, 2, 6};
        for (int32_t id = 1; id <= 7; ++id) {
            TQyrBattleCMDItem& c = *DbBattle->Commands.FindOrAddItem(id);
            c.Name = "Cmd" + std::to_string(id);
            c.CommandType = types[id - 1];
        }
        for (int32_t id = 1; id <= 4; ++id)
            DbPlayer->ItemByID(id)->BattleCommands = {1, 2, 3, 4, 5, 0, 0};
        DbBattle->BattleLayout = 1;
        DbBattle->WindowSize = 0;
        DbVocabulary->SetTerm(vtFight, "Fight");
        DbVocabulary->SetTerm(vtAuto, "Auto");
        DbVocabulary->SetTerm(vtEscape, "Escape");
        DbVocabulary->SetTerm(vtEscapeFailed, "No way out");
        DbMonster->ItemByID(1)->Agility = 60;
        DbMonster->ItemByID(2)->Agility = 60;
        Troop(1, {{1, 100, 100}});
        Troop(2, {{1, 100, 100}, {2, 160, 100}});
        for (const char* name : {"Decision", "Cancel", "Buzzer", "Escape"})
            Folder.Write(std::string("Sound/") + name + ".wav", std::string("RIFF"));
        SetSound(&TQyrgSystem::SetDecisionSound, "Decision");
        SetSound(&TQyrgSystem::SetCancelSound, "Cancel");
        SetSound(&TQyrgSystem::SetBuzzerSound, "Buzzer");
        SetSound(&TQyrgSystem::SetEscapeSound, "Escape");
        SetSonveraListener([this](const TSonveraCall& call) {
            if (call.Name != "SonveraPlaySound") return;
            const std::string& path = call.Text;
            const size_t slash = path.find_last_of('/');
            std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
            if (name.size() > 4) name.resize(name.size() - 4);
            Sounds.push_back(name);
        });

        Platform.Services.Events = &Frames;
        Draw = std::make_unique<TNimbraDraw>(&Form, Platform.Services);
        Draw->SetScreenMode(smWindow);
        Draw->SetFrameRate(60);
        Draw->Initialize();
        GameDraw = Draw.get();
        Scene = std::make_unique<TQyrBattleScene>();
        BattleScene = Scene.get();
        BattleSceneLink = Scene.get();
    }
    void TearDown() override {
        SetSonveraListener(nullptr);
        BattleSceneLink = nullptr;
        BattleScene = nullptr;
        Scene.reset();
        GameDraw = nullptr;
        Draw.reset();
        BattleAutoOption = false;
        test::BattleTest::TearDown();
    }

    static void SetSound(void (TQyrgSystem::*set)(const TQyrSound&), const std::string& name) {
        TQyrSound sound;
        sound.FileName = name;
        (GameSystem->*set)(sound);
    }

    // The parts of a battle start that the gauges and the queue need: the
    // troop, the party's places, no turn counted yet.
    void Begin(int32_t troopID, std::initializer_list<int32_t> party) {
        Party(party);
        GameMonster->SetupTroop(troopID);
        GamePlayer->SetupBattlers();
        GamePartyInfo->ResetTurns();
        Scene->TroopID = troopID;
    }
    void Agility(int32_t actorID, int32_t value) {
        for (int32_t level = 1; level <= 99; level++)
            DbPlayer->ItemByID(actorID)->SetParameter(prAgility, level, value);
    }

    // A key that the next latch of the input sees as newly pressed (and held
    // for that frame, so that it also repeats).
    void Tap(TInputButton button) {
        Input.NewlyPressed.fetch_or(ButtonBit(button));
        Input.Current.fetch_or(ButtonBit(button));
    }
    void Release() { Input.Current.store(0); }
    // The same from inside the frame waits of frame n, released a frame later.
    void TapAt(int64_t frame, TInputButton button) {
        Frames.At(frame, [this, button] { Tap(button); });
        Frames.At(frame + 1, [this] { Release(); });
    }
    int64_t Now() const { return GameDraw->FrameWaits; }

    // One frame of the main loop: latch the input, the scene's update, the
    // frame wait.
    void Frame() {
        Input.Update();
        Release();
        Scene->Update();
        GameDraw->WaitFrame();
    }

    std::vector<int32_t> Queue() const {
        return {Scene->ReadyQueue[0], Scene->ReadyQueue[1], Scene->ReadyQueue[2],
                Scene->ReadyQueue[3], Scene->ReadyQueue[4]};
    }

    TFrameActions Frames;
    TForm Form;
    std::unique_ptr<TNimbraDraw> Draw;
    std::unique_ptr<TQyrBattleScene> Scene;
    std::vector<std::string> Sounds;
};

// ---- the enemies' gauges, their turns and the ready queue ----

TEST_F(BattleInputTest, AnEnemyGainsItsShareOfTheAgilitiesEachFrame) {
    Begin(1, {1, 2});
    TQyrgMonsterItem& slime = Foe(0);
    slime.TimeGauge = 0;
    Scene->State = TQyrBattleScene::stHeroChoice;
    // Party 50 + 40, enemy 60: S = 150; 300000 div (15000 div 61) = 1224.
    Scene->PartyStatusWindow.FillEnemyGauges(150);
    EXPECT_EQ(slime.TimeGauge, 1224);
    Scene->PartyStatusWindow.FillEnemyGauges(150);
    EXPECT_EQ(slime.TimeGauge, 2448);
}

TEST_F(BattleInputTest, NoAgilitySumDividesByZero) {
    Begin(1, {1});
    TQyrgMonsterItem& slime = Foe(0);
    Scene->State = TQyrBattleScene::stHeroChoice;
    // S = 0: the divisor (0 x 100) div 61 comes out as 0 and counts as 1.
    slime.TimeGauge = 0;
    Scene->PartyStatusWindow.FillEnemyGauges(0);
    EXPECT_EQ(slime.TimeGauge, GaugeMax);
    // A sum below the agility: (10 x 100) div 61 = 16.
    slime.TimeGauge = 0;
    Scene->PartyStatusWindow.FillEnemyGauges(10);
    EXPECT_EQ(slime.TimeGauge, GaugeMax / 16);
}

TEST_F(BattleInputTest, EnemyGaugesFollowTheStateAndTheWaitMode) {
    Begin(1, {1});
    TQyrgMonsterItem& slime = Foe(0);
    struct TCase {
        uint8_t State;
        bool Wait;
        bool Moves;
    };
    const TCase cases[] = {
        {TQyrBattleScene::stPartyCommand, false, false},
        {TQyrBattleScene::stPartyCommand, true, false},
        {TQyrBattleScene::stHeroChoice, false, true},
        {TQyrBattleScene::stHeroChoice, true, true},
        {TQyrBattleScene::stHeroCommand, false, true},
        {TQyrBattleScene::stHeroCommand, true, false},
    };
    for (const TCase& c : cases) {
        Scene->State = c.State;
        GameSystem->BattleWaitMode = c.Wait ? 1 : 0;
        slime.TimeGauge = 1000;
        Scene->PartyStatusWindow.FillEnemyGauges(150);
        EXPECT_EQ(slime.TimeGauge != 1000, c.Moves)
            << "state " << int(c.State) << " wait " << c.Wait;
    }
    // A queued enemy waits for its turn; a side animation stops them all.
    Scene->State = TQyrBattleScene::stHeroChoice;
    GameSystem->BattleWaitMode = 0;
    slime.QueueState = 1;
    Scene->PartyStatusWindow.FillEnemyGauges(150);
    EXPECT_EQ(slime.TimeGauge, 1000);
    slime.QueueState = 0;
    GameMonster->AnimationActive = 1;
    Scene->PartyStatusWindow.FillEnemyGauges(150);
    EXPECT_EQ(slime.TimeGauge, 1000);
}

TEST_F(BattleInputTest, OneEnemyQueuesPerFrameInIndexOrder) {
    Begin(2, {1});
    Scene->State = TQyrBattleScene::stHeroChoice;
    Foe(0).TimeGauge = GaugeMax + 1;
    Foe(1).TimeGauge = GaugeMax + 5;
    Scene->LastHeroID = 1;
    Scene->PartyStatusWindow.FillEnemyGauges(150);
    ASSERT_EQ(Scene->Actions.size(), 1u);
    EXPECT_EQ(Scene->Actions[0], &Foe(0));
    EXPECT_EQ(Foe(0).TimeGauge, 0);
    EXPECT_EQ(Foe(0).QueueState, 1);
    EXPECT_EQ(Foe(0).TurnCounter, 1);
    EXPECT_EQ(Scene->LastHeroID, -1);
    EXPECT_EQ(GamePartyInfo->BattleTurn, 1);
    // The Bat neither queued nor gained.
    EXPECT_EQ(Foe(1).TimeGauge, GaugeMax + 5);
    EXPECT_EQ(Foe(1).QueueState, 0);
    Scene->PartyStatusWindow.FillEnemyGauges(150);
    ASSERT_EQ(Scene->Actions.size(), 2u);
    EXPECT_EQ(Scene->Actions[1], &Foe(1));
    EXPECT_EQ(GamePartyInfo->BattleTurn, 2);
    // A gauge of exactly GaugeMax is not yet over it.
    Foe(0).QueueState = 0;
    Foe(0).TimeGauge = GaugeMax;
    Scene->State = TQyrBattleScene::stPartyCommand;
    Scene->PartyStatusWindow.FillEnemyGauges(150);
    EXPECT_EQ(Scene->Actions.size(), 2u);
}

TEST_F(BattleInputTest, EnemiesHoldTheirTurnWhileTheyMayNotAct) {
    Begin(1, {1});
    Scene->State = TQyrBattleScene::stHeroChoice;
    Scene->EnemiesMayAct = false;
    Foe(0).TimeGauge = GaugeMax + 1;
    Scene->PartyStatusWindow.FillEnemyGauges(150);
    EXPECT_TRUE(Scene->Actions.empty());
    // Its gauge is past full and not clamped: it keeps growing.
    EXPECT_EQ(Foe(0).TimeGauge, GaugeMax + 1 + 300000 / (15000 / 61));
}

TEST_F(BattleInputTest, AnAbsentEnemyCountsItsTurnButNobodyChoosesForIt) {
    Begin(2, {1, 2});
    TQyrgPlayerItem& hero = Member(0);
    hero.Action.Kind = akBasic;
    hero.Action.BasicAction = baDefend;
    Scene->Actions.push_back(&hero);
    Foe(1).Present = 0;
    Scene->QueueEnemyAction(1);
    EXPECT_EQ(Foe(1).TurnCounter, 1);
    EXPECT_EQ(GamePartyInfo->BattleTurn, 1);
    ASSERT_EQ(Scene->Actions.size(), 1u);
    // The hero at the end of the list kept its own decision.
    EXPECT_EQ(hero.Action.Kind, akBasic);
    EXPECT_EQ(hero.Action.BasicAction, baDefend);
    // A present enemy without patterns joins the list and chooses (nothing).
    Foe(0).Action.Kind = akBasic;
    Scene->QueueEnemyAction(0);
    ASSERT_EQ(Scene->Actions.size(), 2u);
    EXPECT_EQ(Scene->Actions[1], &Foe(0));
    EXPECT_EQ(Foe(0).Action.Kind, akNone);
}

// ---- the ready queue and the queuing of heroes ----

TEST_F(BattleInputTest, AQueuedHeroLeavesTheReadyQueueWithAnEmptyGauge) {
    Begin(1, {1, 2, 3});
    Scene->ReadyQueue = {2, 0, 1, -1, -1};
    TQyrgPlayerItem& hero = Member(0);
    hero.TimeGauge = GaugeMax;
    hero.Action.Kind = akBasic;
    hero.Action.BasicAction = baDefend;
    hero.Action.TargetSide = tsNone;
    Scene->QueueHeroAction(0);
    EXPECT_EQ(Queue(), (std::vector<int32_t>{2, 1, -1, -1, -1}));
    EXPECT_EQ(hero.TimeGauge, 0);
    EXPECT_EQ(hero.QueueState, 1);
    EXPECT_EQ(hero.TurnCounter, 1);
    EXPECT_EQ(GamePartyInfo->BattleTurn, 1);
    ASSERT_EQ(Scene->Actions.size(), 1u);
    EXPECT_EQ(Scene->Actions[0], &hero);
}

TEST_F(BattleInputTest, OnlyActionsWithATargetOrOfTheQueuedKindsAreQueued) {
    Begin(1, {1, 2});
    struct TCase {
        uint8_t Kind;
        uint8_t Basic;
        uint8_t Side;
        bool Queued;
    };
    const TCase cases[] = {
        {akBasic, baAttack, tsNone, true},       {akBasic, baDefend, tsNone, true},
        {akBasic, baEscape, tsNone, true},       {akBasic, baNothing, tsNone, true},
        {akBasic, baChangeRow, tsNone, true},    {akBasic, baObserve, tsNone, false},
        {akBasic, baDoubleAttack, tsNone, false}, {akBasic, baChargeUp, tsOneEnemy, true},
        {akSkill, baObserve, tsAllEnemies, true}, {akItem, baChargeUp, tsNone, false},
    };
    for (const TCase& c : cases) {
        Scene->Actions.clear();
        Scene->ReadyQueue = {1, 0, -1, -1, -1};
        TQyrgPlayerItem& hero = Member(1);
        hero.TimeGauge = GaugeMax;
        hero.QueueState = 0;
        hero.Action.Kind = c.Kind;
        hero.Action.BasicAction = c.Basic;
        hero.Action.TargetSide = c.Side;
        Scene->QueueHeroAction(1);
        EXPECT_EQ(Scene->Actions.size(), c.Queued ? 1u : 0u)
            << int(c.Kind) << "/" << int(c.Basic) << "/" << int(c.Side);
        EXPECT_EQ(Queue()[0], c.Queued ? 0 : 1);
        EXPECT_EQ(hero.TimeGauge, c.Queued ? 0 : GaugeMax);
    }
}

TEST_F(BattleInputTest, TheFirstAutomaticHeroIsTakenInQueueOrder) {
    Begin(1, {1, 2, 3});
    Member(2).ActsAutomatically = 1;
    Scene->ReadyQueue = {0, 2, 1, -1, -1};
    TQyrBattleStatusWindow& w = Scene->PartyStatusWindow;
    EXPECT_EQ(w.FirstAutoHero(), 2);
    // A berserk hero before it wins; a confused one too.
    Member(1).AddCondition(2);
    Scene->ReadyQueue = {1, 2, -1, -1, -1};
    EXPECT_EQ(w.FirstAutoHero(), 1);
    Member(1).RemoveCondition(2);
    Member(1).AddCondition(3);
    EXPECT_EQ(w.FirstAutoHero(), 1);
    Member(1).RemoveCondition(3);
    // A dead hero on auto does not count.
    Kill(Member(2));
    EXPECT_EQ(w.FirstAutoHero(), -1);
    Scene->ReadyQueue = {-1, -1, -1, -1, -1};
    EXPECT_EQ(w.FirstAutoHero(), -1);
}

TEST_F(BattleInputTest, TheCursorSkipsHeroesWhoseGaugeIsNotFull) {
    Begin(1, {1, 2, 3, 4});
    TQyrBattleStatusWindow& w = Scene->PartyStatusWindow;
    w.ItemCount = 4;
    Member(0).TimeGauge = GaugeMax;
    Member(2).TimeGauge = GaugeMax;
    Member(3).TimeGauge = GaugeMax - 1;
    auto move = [&](int32_t from, TInputButton key) {
        w.Cursor = from;
        Input.Repeated.store(ButtonBit(key));
        w.MoveCursorCustom();
        Input.Repeated.store(0);
        return w.Cursor;
    };
    EXPECT_EQ(move(0, ibDown), 2);
    EXPECT_EQ(move(2, ibDown), 0);
    EXPECT_EQ(move(0, ibUp), 2);
    EXPECT_EQ(move(1, ibUp), 0);
    Member(0).TimeGauge = 0;
    Member(2).TimeGauge = 0;
    EXPECT_EQ(move(1, ibDown), 1);
    EXPECT_EQ(move(3, ibUp), 3);
}

TEST_F(BattleInputTest, TheReadyQueueAccessorsKeepToTheirEntries) {
    Scene->SetReadyHero(0, 2);
    Scene->SetReadyHero(3, 1);
    Scene->SetReadyHero(4, 3);
    Scene->SetReadyHero(-1, 3);
    Scene->SetReadyHero(9, 3);
    EXPECT_EQ(Queue(), (std::vector<int32_t>{2, -1, -1, 1, -1}));
    EXPECT_EQ(Scene->ReadyHero(0), 2);
    EXPECT_EQ(Scene->ReadyHero(3), 1);
    EXPECT_EQ(Scene->ReadyHero(4), -1);
    EXPECT_EQ(Scene->ReadyHero(-1), -1);
    EXPECT_EQ(Scene->ReadyHero(5), -1);
}

// ---- the party command's choices and the escape rules ----

TEST_F(BattleInputTest, FightAndAutoSetTheHeroesOwnWay) {
    Begin(1, {1, 2});
    Member(1).AutoBattle = 1;
    Scene->ChooseAuto();
    EXPECT_TRUE(Scene->AutoBattle);
    EXPECT_EQ(Member(0).ActsAutomatically, 1);
    EXPECT_EQ(Member(1).ActsAutomatically, 1);
    Scene->ChooseFight();
    EXPECT_FALSE(Scene->AutoBattle);
    EXPECT_EQ(Member(0).ActsAutomatically, 0);
    EXPECT_EQ(Member(1).ActsAutomatically, 1);
}

TEST_F(BattleInputTest, SetStateNeverLeavesTheEscape) {
    Scene->State = TQyrBattleScene::stHeroChoice;
    Scene->SetState(TQyrBattleScene::stHeroCommand);
    EXPECT_EQ(Scene->State, TQyrBattleScene::stHeroCommand);
    Scene->SetState(TQyrBattleScene::stEscaping);
    Scene->SetState(TQyrBattleScene::stPartyCommand);
    EXPECT_EQ(Scene->State, TQyrBattleScene::stEscaping);
}

TEST_F(BattleInputTest, ThePartyMayEscapeOnlyBeforeAnyTurnWithTheUpperHand) {
    Begin(1, {1});
    struct TCase {
        bool CanEscape;
        int32_t Turns;
        bool FirstStrike;
        int32_t Condition;
        bool Party;
        bool Command;
    };
    const TCase cases[] = {
        {true, 0, true, bcNormal, true, true},
        {true, 0, false, bcNormal, false, true},
        {true, 0, false, bcInitiative, true, true},
        {true, 0, false, bcSurround, true, true},
        {true, 0, false, bcBackAttack, false, true},
        {true, 0, false, bcPincer, false, false},
        {true, 1, true, bcNormal, false, true},
        {true, 1, false, bcInitiative, false, true},
        {false, 0, true, bcInitiative, false, false},
    };
    for (const TCase& c : cases) {
        Scene->CanEscape = c.CanEscape;
        GamePartyInfo->BattleTurn = c.Turns;
        Scene->FirstStrike = c.FirstStrike;
        Scene->Condition = c.Condition;
        EXPECT_EQ(Scene->CanEscapeParty(), c.Party)
            << c.CanEscape << c.Turns << c.FirstStrike << c.Condition;
        EXPECT_EQ(Scene->CanEscapeCommand(), c.Command)
            << c.CanEscape << c.Turns << c.FirstStrike << c.Condition;
    }
}

TEST_F(BattleInputTest, AnEscapeThatSucceedsSetsThePartyRunning) {
    Begin(1, {1, 2, 3});
    Member(2).AddCondition(4);
    Member(2).Pose = 9;
    for (int32_t i = 0; i < 3; ++i)
        Member(i).Action.Kind = akBasic;
    Scene->EscapeChance = 40;
    Scene->State = TQyrBattleScene::stHeroCommand;
    Draws.Values = {39};
    EXPECT_TRUE(Scene->TryEscape());
    EXPECT_EQ(Scene->State, TQyrBattleScene::stEscaping);
    EXPECT_EQ(Member(0).Pose, 16);
    EXPECT_EQ(Member(1).Pose, 16);
    EXPECT_EQ(Member(2).Pose, 9); // unable to act for good: stays down
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Member(i).Action.Kind, akNone);
    EXPECT_EQ(Sounds, (std::vector<std::string>{"Escape"}));
    EXPECT_EQ(Draws.Asked, (std::vector<int32_t>{100}));
}

TEST_F(BattleInputTest, WithFirstStrikeEveryEscapeSucceeds) {
    Begin(1, {1});
    Scene->EscapeChance = 0;
    Scene->FirstStrike = true;
    Draws.Values = {99};
    EXPECT_TRUE(Scene->TryEscape());
    EXPECT_EQ(Scene->State, TQyrBattleScene::stEscaping);
    EXPECT_EQ(Scene->EscapeChance, 0);
}

} // namespace
} // namespace kivo
