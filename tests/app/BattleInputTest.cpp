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
    // Runs what is due from inside the drawing's frame waits, which lets a test act while a call
    // of the scene has not yet returned. It reports no platform event, so the keys come from the
    // actions alone. Without a GameDraw the frame counts as 0.
    bool Poll(TPlatformEvent&) override {
        const int64_t now = GameDraw ? GameDraw->FrameWaits : 0;
        // Looking at the front is enough because At keeps the list in frame order. An action whose
        // frame has already passed still runs, at the next poll.
        while (!Actions.empty() && Actions.front().first <= now) {
            // The action is moved out and its entry removed before it runs, since it may itself
            // call At; an insertion into the deque would invalidate a reference to the front
            // entry.
            auto action = std::move(Actions.front().second);
            Actions.pop_front();
            action();
        }
        return false;
    }
    // Lets the timeout pass on the clock and runs no action; those are left to Poll.
    bool Wait(int timeoutMs) override {
        GetClock().SleepMs(timeoutMs);
        return false;
    }
    // Inserts behind every entry of the same or an earlier frame, so actions for the same frame
    // run in the order they were given. The frame is absolute, counted as GameDraw->FrameWaits,
    // which is why the tests add their offsets to Now().
    void At(int64_t frame, std::function<void()> action) {
        auto at = Actions.begin();
        while (at != Actions.end() && at->first <= frame)
            ++at;
        Actions.insert(at, {frame, std::move(action)});
    }
    // Sorted by frame, earliest first; Poll stops at the first entry that is not yet due.
    std::deque<std::pair<int64_t, std::function<void()>>> Actions;
};

// Battle commands 1 attack, 2 skill, 3 defend, 4 item, 5 escape, 6 a skill
// subset, 7 an event command. Heroes 1..4 have attack, skill, defend, item,
// escape. Troop 1 is one Slime, troop 2 a Slime and a Bat.
class BattleInputTest : public test::BattleTest {
protected:
    // The base class comes first because the databases and GameSystem are used right after it. The
    // scene is created last, when the drawing and its event source are in place.
    void SetUp() override {
        test::BattleTest::SetUp();
        DbBattle->Commands.Clear();
        // The type for command id is types[id - 1], so the types do not run along with the IDs:
        // command 3 gets type 3, command 6 gets type 2 and command 7 type 6.
        const int32_t types[] = {0, 1, 3, 4, 5, 2, 6};
        for (int32_t id = 1; id <= 7; ++id) {
            TQyrBattleCMDItem& c = *DbBattle->Commands.FindOrAddItem(id);
            c.Name = "Cmd" + std::to_string(id);
            c.CommandType = types[id - 1];
        }
        // The two zeros end the list after five commands, and the row command follows them. That
        // puts defend on cursor 2, item on 3, escape on 4 and the row command on 5, the places the
        // tests below move to.
        for (int32_t id = 1; id <= 4; ++id)
            DbPlayer->ItemByID(id)->BattleCommands = {1, 2, 3, 4, 5, 0, 0};
        // Only a default: StartBattle sets the layout again from its argument.
        DbBattle->BattleLayout = 1;
        DbBattle->WindowSize = 0;
        DbVocabulary->SetTerm(vtFight, "Fight");
        DbVocabulary->SetTerm(vtAuto, "Auto");
        DbVocabulary->SetTerm(vtEscape, "Escape");
        DbVocabulary->SetTerm(vtEscapeFailed, "No way out");
        DbVocabulary->SetTerm(vtBattleStart, "");
        DbVocabulary->SetTerm(vtBattleInitiative, "");
        // The agility of 60 is part of every gauge figure below: an enemy's divisor is (sum x 100)
        // div (60 + 1).
        for (int32_t id = 1; id <= 2; ++id) {
            DbMonster->ItemByID(id)->Agility = 60;
            DbMonster->ItemByID(id)->MaxHP = 9999;
        }
        Troop(1, {{1, 100, 100}});
        Troop(2, {{1, 100, 100}, {2, 160, 100}});
        // The files hold nothing but the letters RIFF. What the tests look at is the file name,
        // which the listener below records for each play call.
        for (const char* name : {"Decision", "Cancel", "Buzzer", "Escape"})
            Folder.Write(std::string("Sound/") + name + ".wav", std::string("RIFF"));
        SetSound(&TQyrgSystem::SetDecisionSound, "Decision");
        SetSound(&TQyrgSystem::SetCancelSound, "Cancel");
        SetSound(&TQyrgSystem::SetBuzzerSound, "Buzzer");
        SetSound(&TQyrgSystem::SetEscapeSound, "Escape");
        // Keeps the play calls and drops all others. The listener captures this, so TearDown has
        // to take it away before the test object is gone.
        SetSonveraListener([this](const TSonveraCall& call) {
            if (call.Name != "SonveraPlaySound") return;
            const std::string& path = call.Text;
            const size_t slash = path.find_last_of('/');
            // Cuts the path down to the bare sound name. For "Sound/Cancel.wav" the slash is at 5,
            // the rest "Cancel.wav" has 10 characters, and dropping the last 4 leaves "Cancel". A
            // path without a slash is taken from its start.
            std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
            if (name.size() > 4) name.resize(name.size() - 4);
            Sounds.push_back(name);
        });

        // Has to be set before the drawing is built from these services, or the scripted actions
        // would not be reached from its frame waits.
        Platform.Services.Events = &Frames;
        Draw = std::make_unique<TNimbraDraw>(&Form, Platform.Services);
        Draw->SetScreenMode(smWindow);
        Draw->SetFrameRate(60);
        Draw->Initialize();
        // GameDraw, BattleScene and BattleSceneLink only borrow the objects; Draw and Scene own
        // them.
        GameDraw = Draw.get();
        Scene = std::make_unique<TQyrBattleScene>();
        BattleScene = Scene.get();
        BattleSceneLink = Scene.get();
    }
    // Takes things down in the reverse order. The global pointers are cleared before their objects
    // are destroyed, the scene goes before the drawing, and the base class comes last, as it came
    // first in SetUp.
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

    // Takes the setter as a member pointer, so one helper serves the decision, cancel, buzzer and
    // escape sounds.
    static void SetSound(void (TQyrgSystem::*set)(const TQyrSound&), const std::string& name) {
        TQyrSound sound;
        sound.FileName = name;
        (GameSystem->*set)(sound);
    }

    // The parts of a battle start that the gauges and the queue need: the
    // troop, the party's places, no turn counted yet.
    void Begin(int32_t troopID, std::initializer_list<int32_t> party) {
        // No frame of the scene runs here, unlike in StartBattle. Tests that use Begin therefore
        // put the scene's state in by hand and call the windows or scene methods directly.
        Party(party);
        GameMonster->SetupTroop(troopID);
        GamePlayer->SetupBattlers();
        GamePartyInfo->ResetTurns();
        Scene->TroopID = troopID;
    }
    // Writes the value for all 99 levels, so the figures do not depend on the level at which the
    // hero joins. Call it before Begin, so that the party is set up with it.
    void Agility(int32_t actorID, int32_t value) {
        for (int32_t level = 1; level <= 99; level++)
            DbPlayer->ItemByID(actorID)->SetParameter(prAgility, level, value);
    }

    // A key that the next latch of the input sees as newly pressed (and held
    // for that frame, so that it also repeats).
    void Tap(TInputButton button) {
        // The bits are added to those already set, so two keys can be tapped for the same frame.
        Input.NewlyPressed.fetch_or(ButtonBit(button));
        Input.Current.fetch_or(ButtonBit(button));
    }
    // Lets go of all held keys at once, not of a single one. A press that has not been latched yet
    // stays in NewlyPressed.
    void Release() { Input.Current.store(0); }
    // The same from inside the frame waits of frame n, released a frame later.
    void TapAt(int64_t frame, TInputButton button) {
        // Needed for choices that run their own frame waits inside one Scene->Update(): Press does
        // not return until the choice is over, so the keys for it must be planned beforehand.
        Frames.At(frame, [this, button] { Tap(button); });
        Frames.At(frame + 1, [this] { Release(); });
    }
    // Counts frame waits and not calls of Frame, which may contain many of them.
    int64_t Now() const { return GameDraw->FrameWaits; }

    // One frame of the main loop: latch the input, the scene's update, the
    // frame wait.
    void Frame() {
        // The latch must come before the release, otherwise the key would no longer count as held
        // in this frame. Releasing before the scene's update keeps the key from being latched as
        // held again by a choice that the update opens. The update may itself wait many frames, so
        // one call can take far more than one frame wait.
        Input.Update();
        Release();
        Scene->Update();
        GameDraw->WaitFrame();
    }

    // A whole battle from its first frame (the start with its show
    // transition, the party command) on a seeded random source.
    void StartBattle(int32_t layout, int32_t troopID, std::initializer_list<int32_t> party,
                     bool firstStrike = false) {
        // Replaces the scripted draws that the Begin tests use: a whole battle draws more numbers
        // than a test could sensibly list.
        SetRandom(&Seeded);
        DbBattle->BattleLayout = layout;
        Party(party);
        Scene->TroopID = troopID;
        Scene->CanEscape = true;
        Scene->FirstStrike = firstStrike;
        Scene->Condition = bcNormal;
        // This first frame includes the whole start of the battle, so every value it depends on is
        // set above it.
        Frame();
        // A failed ASSERT in a helper only leaves the helper. The calling test goes on, and its
        // own checks will then fail as well.
        ASSERT_TRUE(Scene->Started);
    }
    // Fight in the party command, with the enemies held and every hero's
    // gauge full on the next frame.
    void FightWithHeroesReady() {
        // Decides on the first entry, where the cursor stands at the start. The gauges are filled
        // only afterwards, because the press also runs the frames in which the windows slide.
        Press(ibDecide);
        Scene->EnemiesMayAct = false;
        HeroesReady();
    }
    // A frame for the heroes to queue, then the decision on the first:
    // whether its command window took over.
    bool ChooseFirstHero() {
        // The frame is needed before the key: a hero with a full gauge joins the ready queue and
        // gets the cursor during an update, and only then can a decision choose it.
        Frame();
        Press(ibDecide);
        return Scene->State == TQyrBattleScene::stHeroCommand;
    }
    // Frames until the test holds (at most limit); false when it never did.
    bool RunUntil(const std::function<bool()>& test, int32_t limit = 400) {
        // The test is checked before each frame, so a condition that already holds costs none.
        // With the limit used up it is checked once more after the last frame.
        for (int32_t i = 0; i < limit; ++i) {
            if (test()) return true;
            Frame();
        }
        return test();
    }
    // Every hero's gauge full on the next frame, the enemies' empty.
    void HeroesReady() {
        // A hero counts as ready at exactly GaugeMax, while an enemy has to be above it before it
        // queues.
        for (int32_t i = 0; i < GamePartyInfo->MemberCount; ++i)
            Member(i).TimeGauge = GaugeMax;
        for (int32_t i = 0; i < GameMonster->Count(); ++i)
            Foe(i).TimeGauge = 0;
    }
    // A key for the next frame of the main loop.
    void Press(TInputButton button) {
        Tap(button);
        Frame();
    }

    // Copies all five places into a vector, so that a failed comparison prints them. An empty
    // place is -1, the others are member indexes from 0, not actor IDs.
    std::vector<int32_t> Queue() const {
        return {Scene->ReadyQueue[0], Scene->ReadyQueue[1], Scene->ReadyQueue[2],
                Scene->ReadyQueue[3], Scene->ReadyQueue[4]};
    }

    // The constant seed gives each run the same battle.
    TRandomGenerator Seeded{7};
    // Declared before Draw and so destroyed after it; the drawing uses it as its event source.
    TFrameActions Frames;
    TForm Form;
    std::unique_ptr<TNimbraDraw> Draw;
    std::unique_ptr<TQyrBattleScene> Scene;
    // The sounds in the order they were played, also those of the battle's start. Tests that look
    // at exact lists after StartBattle clear it first.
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
    // Both divisions drop their remainder: 15000 div 61 is 245, and 300000 div 245 is 1224, where
    // an exact division would give 1220.
    EXPECT_EQ(slime.TimeGauge, 1224);
    Scene->PartyStatusWindow.FillEnemyGauges(150);
    // The rounding happens per frame, so two frames give exactly twice 1224.
    EXPECT_EQ(slime.TimeGauge, 2448);
}

TEST_F(BattleInputTest, NoAgilitySumDividesByZero) {
    Begin(1, {1});
    TQyrgMonsterItem& slime = Foe(0);
    Scene->State = TQyrBattleScene::stHeroChoice;
    // S = 0: the divisor (0 x 100) div 61 comes out as 0 and counts as 1.
    slime.TimeGauge = 0;
    Scene->PartyStatusWindow.FillEnemyGauges(0);
    // A divisor of 1 gives the whole gauge in one frame. It ends at GaugeMax and not above it, so
    // the slime is not queued and its gauge is not emptied.
    EXPECT_EQ(slime.TimeGauge, GaugeMax);
    // A sum below the agility: (10 x 100) div 61 = 16.
    slime.TimeGauge = 0;
    Scene->PartyStatusWindow.FillEnemyGauges(10);
    EXPECT_EQ(slime.TimeGauge, GaugeMax / 16);
}

// The party command holds the enemies in both modes, the hero choice in neither. The wait mode
// only makes a difference while a hero's command is being entered.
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
        // Starts each case at the same value, far enough below GaugeMax that one gain of 1224
        // cannot queue the slime and empty its gauge.
        slime.TimeGauge = 1000;
        Scene->PartyStatusWindow.FillEnemyGauges(150);
        EXPECT_EQ(slime.TimeGauge != 1000, c.Moves)
            << "state " << int(c.State) << " wait " << c.Wait;
    }
    // A queued enemy waits for its turn; a side animation stops them all.
    Scene->State = TQyrBattleScene::stHeroChoice;
    GameSystem->BattleWaitMode = 0;
    // The gauge still holds 1000 here only because the last case of the table does not move it. A
    // new case at the end that does move it would need the gauge to be set again.
    slime.QueueState = 1;
    Scene->PartyStatusWindow.FillEnemyGauges(150);
    EXPECT_EQ(slime.TimeGauge, 1000);
    // Cleared again, so that the animation alone is what stops the gauge in the next check.
    slime.QueueState = 0;
    GameMonster->AnimationActive = 1;
    Scene->PartyStatusWindow.FillEnemyGauges(150);
    EXPECT_EQ(slime.TimeGauge, 1000);
}

// An enemy that queues ends the pass for that frame, so the enemies behind it neither gain nor
// queue until the next call.
TEST_F(BattleInputTest, OneEnemyQueuesPerFrameInIndexOrder) {
    Begin(2, {1});
    Scene->State = TQyrBattleScene::stHeroChoice;
    Foe(0).TimeGauge = GaugeMax + 1;
    Foe(1).TimeGauge = GaugeMax + 5;
    // Any value but -1 will do: queuing an enemy has to reset it, which is checked below.
    Scene->LastHeroID = 1;
    Scene->PartyStatusWindow.FillEnemyGauges(150);
    ASSERT_EQ(Scene->Actions.size(), 1u);
    EXPECT_EQ(Scene->Actions[0], &Foe(0));
    EXPECT_EQ(Foe(0).TimeGauge, 0);
    EXPECT_EQ(Foe(0).QueueState, 1);
    EXPECT_EQ(Foe(0).TurnCounter, 1);
    EXPECT_EQ(Scene->LastHeroID, -1);
    // One counter for both sides: it goes up by one for each enemy and each hero whose turn comes.
    EXPECT_EQ(GamePartyInfo->BattleTurn, 1);
    // The Bat neither queued nor gained.
    EXPECT_EQ(Foe(1).TimeGauge, GaugeMax + 5);
    EXPECT_EQ(Foe(1).QueueState, 0);
    // The slime's action is still waiting, so this pass goes by it and reaches the Bat, whose
    // gauge is still over the limit.
    Scene->PartyStatusWindow.FillEnemyGauges(150);
    ASSERT_EQ(Scene->Actions.size(), 2u);
    EXPECT_EQ(Scene->Actions[1], &Foe(1));
    EXPECT_EQ(GamePartyInfo->BattleTurn, 2);
    // A gauge of exactly GaugeMax is not yet over it.
    Foe(0).QueueState = 0;
    Foe(0).TimeGauge = GaugeMax;
    // No gauge grows in the party command, so the slime's stays at exactly GaugeMax during the
    // call instead of being lifted over it.
    Scene->State = TQyrBattleScene::stPartyCommand;
    Scene->PartyStatusWindow.FillEnemyGauges(150);
    EXPECT_EQ(Scene->Actions.size(), 2u);
}

TEST_F(BattleInputTest, EnemiesHoldTheirTurnWhileTheyMayNotAct) {
    Begin(1, {1});
    Scene->State = TQyrBattleScene::stHeroChoice;
    // The hold concerns the queuing alone; filling goes on. Other tests use it to keep an enemy's
    // turn out of what they check.
    Scene->EnemiesMayAct = false;
    Foe(0).TimeGauge = GaugeMax + 1;
    Scene->PartyStatusWindow.FillEnemyGauges(150);
    // The expected gain is the same 1224 as above, written out. A hero's gauge would be cut back
    // to GaugeMax at this point.
    EXPECT_TRUE(Scene->Actions.empty());
    // Its gauge is past full and not clamped: it keeps growing.
    EXPECT_EQ(Foe(0).TimeGauge, GaugeMax + 1 + 300000 / (15000 / 61));
}

TEST_F(BattleInputTest, AnAbsentEnemyCountsItsTurnButNobodyChoosesForIt) {
    Begin(2, {1, 2});
    TQyrgPlayerItem& hero = Member(0);
    hero.Action.Kind = akBasic;
    hero.Action.BasicAction = baDefend;
    // Puts a hero at the end of the list on purpose. If the choice for an enemy were made for the
    // last entry without that enemy having been added, it would overwrite this hero's decision.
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
    // The slime was given the kind akBasic beforehand, so that akNone afterwards shows that a
    // choice was made and found nothing.
    Scene->QueueEnemyAction(0);
    ASSERT_EQ(Scene->Actions.size(), 2u);
    EXPECT_EQ(Scene->Actions[1], &Foe(0));
    EXPECT_EQ(Foe(0).Action.Kind, akNone);
}

// ---- the ready queue and the queuing of heroes ----

TEST_F(BattleInputTest, AQueuedHeroLeavesTheReadyQueueWithAnEmptyGauge) {
    Begin(1, {1, 2, 3});
    // Member 0 stands in the middle, to show that the hero is looked up by its index and not
    // simply taken from the front. The entries behind it move up: {2, 0, 1} becomes {2, 1}.
    Scene->ReadyQueue = {2, 0, 1, -1, -1};
    TQyrgPlayerItem& hero = Member(0);
    hero.TimeGauge = GaugeMax;
    hero.Action.Kind = akBasic;
    hero.Action.BasicAction = baDefend;
    // With no target the action is queued only because of its basic kind, here defend; the next
    // test lists which kinds qualify.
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

// An action with a target side is queued whatever its kind. Without one it must be akBasic with
// attack, defend, escape, nothing or change row. A refused action leaves the hero in the queue
// with its full gauge.
TEST_F(BattleInputTest, OnlyActionsWithATargetOrOfTheQueuedKindsAreQueued) {
    Begin(1, {1, 2});
    struct TCase {
        uint8_t Kind;
        uint8_t Basic;
        uint8_t Side;
        bool Queued;
    };
    const TCase cases[] = {
        {akBasic, baAttack, tsNone, true},        {akBasic, baDefend, tsNone, true},
        {akBasic, baEscape, tsNone, true},        {akBasic, baNothing, tsNone, true},
        {akBasic, baChangeRow, tsNone, true},     {akBasic, baObserve, tsNone, false},
        {akBasic, baDoubleAttack, tsNone, false}, {akBasic, baChargeUp, tsOneEnemy, true},
        {akSkill, baObserve, tsAllEnemies, true}, {akItem, baChargeUp, tsNone, false},
    };
    for (const TCase& c : cases) {
        // List, queue, gauge and queue state are all set anew, since a case that was queued has
        // changed each of them.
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
        // Member 1 starts in front of member 0. Once queued it is gone and 0 moves up; refused, it
        // is still first.
        EXPECT_EQ(Queue()[0], c.Queued ? 0 : 1);
        EXPECT_EQ(hero.TimeGauge, c.Queued ? 0 : GaugeMax);
    }
}

TEST_F(BattleInputTest, TheFirstAutomaticHeroIsTakenInQueueOrder) {
    Begin(1, {1, 2, 3});
    Member(2).ActsAutomatically = 1;
    Scene->ReadyQueue = {0, 2, 1, -1, -1};
    TQyrBattleStatusWindow& w = Scene->PartyStatusWindow;
    // The result is the member index 2, not the hero's position in the queue, which is 1. Member 0
    // comes earlier but decides for itself and is passed over.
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
    // Member 1 has lost its conditions and member 2 is dead, so nobody in the queue is left who
    // would act alone.
    EXPECT_EQ(w.FirstAutoHero(), -1);
    Scene->ReadyQueue = {-1, -1, -1, -1, -1};
    EXPECT_EQ(w.FirstAutoHero(), -1);
}

TEST_F(BattleInputTest, TheCursorSkipsHeroesWhoseGaugeIsNotFull) {
    Begin(1, {1, 2, 3, 4});
    TQyrBattleStatusWindow& w = Scene->PartyStatusWindow;
    // Set by hand because the window has not been laid out in this test, and the cursor needs the
    // number of rows to wrap around.
    w.ItemCount = 4;
    Member(0).TimeGauge = GaugeMax;
    Member(2).TimeGauge = GaugeMax;
    Member(3).TimeGauge = GaugeMax - 1;
    // Writes the repeated keys directly, without the latch, and clears them after each move so
    // that the calls do not affect one another.
    auto move = [&](int32_t from, TInputButton key) {
        w.Cursor = from;
        Input.Repeated.store(ButtonBit(key));
        w.MoveCursorCustom();
        Input.Repeated.store(0);
        return w.Cursor;
    };
    EXPECT_EQ(move(0, ibDown), 2);
    // From row 2 the cursor passes row 3, which is one point short of full, and wraps around to
    // row 0. Upwards from row 0 it wraps the other way and passes row 3 again.
    EXPECT_EQ(move(2, ibDown), 0);
    EXPECT_EQ(move(0, ibUp), 2);
    EXPECT_EQ(move(1, ibUp), 0);
    Member(0).TimeGauge = 0;
    Member(2).TimeGauge = 0;
    // With no full gauge anywhere the search ends where it began and the cursor stays.
    EXPECT_EQ(move(1, ibDown), 1);
    EXPECT_EQ(move(3, ibUp), 3);
}

// The accessors reach entries 0 to 3 only. Writes to the fifth entry or outside the array are
// ignored and such reads give -1. No battle is set up, as the array belongs to the scene itself.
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
    // Auto makes every hero act alone, whatever its own setting. Fight gives each hero back its
    // AutoBattle value, so member 1 goes on acting automatically.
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

// Once the party is escaping, a later SetState from a window or a finished turn must not bring it
// back into the battle. The tests set State directly where they need to go round this rule.
TEST_F(BattleInputTest, SetStateNeverLeavesTheEscape) {
    Scene->State = TQyrBattleScene::stHeroChoice;
    Scene->SetState(TQyrBattleScene::stHeroCommand);
    EXPECT_EQ(Scene->State, TQyrBattleScene::stHeroCommand);
    Scene->SetState(TQyrBattleScene::stEscaping);
    Scene->SetState(TQyrBattleScene::stPartyCommand);
    EXPECT_EQ(Scene->State, TQyrBattleScene::stEscaping);
}

// The party's escape needs CanEscape, no counted turn, and first strike, initiative or a surround.
// The hero's escape command asks only for CanEscape and that the battle is no pincer, so it stays
// open after turns have been counted.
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
        {true, 0, true, bcNormal, true, true},        {true, 0, false, bcNormal, false, true},
        {true, 0, false, bcInitiative, true, true},   {true, 0, false, bcSurround, true, true},
        {true, 0, false, bcBackAttack, false, true},  {true, 0, false, bcPincer, false, false},
        {true, 1, true, bcNormal, false, true},       {true, 1, false, bcInitiative, false, true},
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
    // A value different from the running pose 16, so that it shows if this hero's pose were
    // touched.
    Member(2).Pose = 9;
    for (int32_t i = 0; i < 3; ++i)
        Member(i).Action.Kind = akBasic;
    Scene->EscapeChance = 40;
    Scene->State = TQyrBattleScene::stHeroCommand;
    // The draw must be below the chance: 39 against 40 is the highest that still succeeds.
    Draws.Values = {39};
    EXPECT_TRUE(Scene->TryEscape());
    EXPECT_EQ(Scene->State, TQyrBattleScene::stEscaping);
    EXPECT_EQ(Member(0).Pose, 16);
    EXPECT_EQ(Member(1).Pose, 16);
    EXPECT_EQ(Member(2).Pose, 9); // unable to act for good: stays down
    // The decisions are dropped for every hero, also for the one that stays down.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Member(i).Action.Kind, akNone);
    EXPECT_EQ(Sounds, (std::vector<std::string>{"Escape"}));
    EXPECT_EQ(Draws.Asked, (std::vector<int32_t>{100}));
}

TEST_F(BattleInputTest, WithFirstStrikeEveryEscapeSucceeds) {
    Begin(1, {1});
    Scene->EscapeChance = 0;
    Scene->FirstStrike = true;
    // The worst possible draw against a chance of 0, so only first strike can explain the success.
    // The chance is not raised either, since no attempt failed.
    Draws.Values = {99};
    EXPECT_TRUE(Scene->TryEscape());
    EXPECT_EQ(Scene->State, TQyrBattleScene::stEscaping);
    EXPECT_EQ(Scene->EscapeChance, 0);
}

// ---- the heroes' gauges in the party status window ----

TEST_F(BattleInputTest, HeroGaugesFillByTheirShareAndTheHeroJoinsTheQueue) {
    // The agilities are set before Begin. With the slime's 60 they make the sum 50 + 40 + 60 =
    // 150.
    Agility(1, 50);
    Agility(2, 40);
    Begin(1, {1, 2});
    Scene->PartyStatusWindow.Layout();
    Scene->State = TQyrBattleScene::stHeroChoice;
    // At 1224 a frame the slime would pass GaugeMax on frame 246, well before the hero does on
    // frame 295, and its turn would come in between.
    Scene->EnemiesMayAct = false;
    Member(0).TimeGauge = 0;
    Member(1).TimeGauge = 0;
    Foe(0).TimeGauge = 0;
    // One update fills both sides, so the enemies' gauges run from the party's window too. 15000
    // div 51 is 294 and gives 1020; 15000 div 41 is 365 and gives 821.
    Scene->PartyStatusWindow.Update();
    // S = 150: 300000 div (15000 div 51), div (15000 div 41), div (15000 div 61).
    EXPECT_EQ(Member(0).TimeGauge, 1020);
    EXPECT_EQ(Member(1).TimeGauge, 821);
    EXPECT_EQ(Foe(0).TimeGauge, 1224);
    // The first hero is over the full gauge on its 295th frame.
    for (int32_t frame = 2; frame <= 294; ++frame)
        Scene->PartyStatusWindow.Update();
    // 294 x 1020 = 299880 is still short of full. The next step would make 300900 and is cut back
    // to GaugeMax.
    EXPECT_EQ(Member(0).TimeGauge, 294 * 1020);
    EXPECT_EQ(Queue()[0], -1);
    Scene->PartyStatusWindow.Update();
    EXPECT_EQ(Member(0).TimeGauge, GaugeMax);
    EXPECT_EQ(Queue(), (std::vector<int32_t>{0, -1, -1, -1, -1}));
    // Full heroes stay full and queue once.
    Scene->PartyStatusWindow.Update();
    EXPECT_EQ(Member(0).TimeGauge, GaugeMax);
    EXPECT_EQ(Queue(), (std::vector<int32_t>{0, -1, -1, -1, -1}));
}

// The same rules as for the enemies' gauges, but through the window's Update, so that heroes and
// enemies are seen to stop and go together.
TEST_F(BattleInputTest, TheStateAndTheWaitModeHoldTheHeroGauges) {
    Begin(1, {1, 2});
    Scene->PartyStatusWindow.Layout();
    Scene->EnemiesMayAct = false;
    struct TCase {
        uint8_t State;
        bool Wait;
        bool Moves;
    };
    const TCase cases[] = {
        {TQyrBattleScene::stPartyCommand, false, false},
        {TQyrBattleScene::stHeroChoice, true, true},
        {TQyrBattleScene::stHeroCommand, false, true},
        {TQyrBattleScene::stHeroCommand, true, false},
    };
    for (const TCase& c : cases) {
        Scene->State = c.State;
        GameSystem->BattleWaitMode = c.Wait ? 1 : 0;
        Member(1).TimeGauge = 1000;
        Foe(0).TimeGauge = 1000;
        Scene->PartyStatusWindow.Update();
        EXPECT_EQ(Member(1).TimeGauge != 1000, c.Moves) << int(c.State) << c.Wait;
        EXPECT_EQ(Foe(0).TimeGauge != 1000, c.Moves) << int(c.State) << c.Wait;
    }
    // A hero that cannot act and a hero whose action waits stand still; a
    // party-side animation stops everybody.
    GameSystem->BattleWaitMode = 0;
    Scene->State = TQyrBattleScene::stHeroChoice;
    Member(0).TimeGauge = 1000;
    // Condition 4 takes away a hero's ability to act; other tests use it for the same purpose.
    Member(0).AddCondition(4);
    Member(1).TimeGauge = 1000;
    Member(1).QueueState = 1;
    Scene->PartyStatusWindow.Update();
    EXPECT_EQ(Member(0).TimeGauge, 1000);
    EXPECT_EQ(Member(1).TimeGauge, 1000);
    // Member 1 is freed from its waiting action, so that only the animation can hold its gauge.
    // The slime is set back because it gained in the update before.
    Member(1).QueueState = 0;
    Foe(0).TimeGauge = 1000;
    GamePlayer->AnimationActive = 1;
    Scene->PartyStatusWindow.Update();
    EXPECT_EQ(Member(1).TimeGauge, 1000);
    EXPECT_EQ(Foe(0).TimeGauge, 1000);
}

TEST_F(BattleInputTest, TheAllyTargetRowsDoNotRunTheGaugesASecondTime) {
    Begin(1, {1, 2});
    // In this state the party status window moves the gauges in active mode. The target rows are
    // updated besides it, so if they filled the gauges as well, each frame would count twice.
    Scene->State = TQyrBattleScene::stHeroCommand;
    Scene->AllyTargetWindow.Layout();
    Member(0).TimeGauge = 1000;
    Foe(0).TimeGauge = 1000;
    Scene->AllyTargetWindow.Update();
    EXPECT_EQ(Member(0).TimeGauge, 1000);
    EXPECT_EQ(Foe(0).TimeGauge, 1000);
}

// One update removes at most one hero, the first in queue order who cannot act. Member 1 goes
// first, then member 0 from behind member 2. Their gauges are full, yet they do not join again.
TEST_F(BattleInputTest, HeroesWhoCannotActLeaveTheQueueOnePerFrame) {
    Begin(1, {1, 2, 3});
    Scene->PartyStatusWindow.Layout();
    Scene->State = TQyrBattleScene::stHeroChoice;
    Scene->EnemiesMayAct = false;
    for (int32_t i = 0; i < 3; ++i)
        Member(i).TimeGauge = GaugeMax;
    Scene->ReadyQueue = {1, 2, 0, -1, -1};
    Member(1).AddCondition(4);
    Member(0).AddCondition(4);
    Scene->PartyStatusWindow.Update();
    EXPECT_EQ(Queue(), (std::vector<int32_t>{2, 0, -1, -1, -1}));
    Scene->PartyStatusWindow.Update();
    EXPECT_EQ(Queue(), (std::vector<int32_t>{2, -1, -1, -1, -1}));
    // Only in the hero choice.
    Member(2).AddCondition(4);
    // While a command is being entered the queue is left alone, although member 2 cannot act
    // either.
    Scene->State = TQyrBattleScene::stHeroCommand;
    Scene->PartyStatusWindow.Update();
    EXPECT_EQ(Queue(), (std::vector<int32_t>{2, -1, -1, -1, -1}));
}

// ---- the command window ----

TEST_F(BattleInputTest, TheCommandWindowListsTheLeadingCommandsAndTheRowCommand) {
    Begin(1, {1, 2});
    // Makes the hero use its own list instead of the one from the database; the second hero below
    // still has the five commands of SetUp.
    Member(0).CustomBattleCommands = 1;
    Member(0).BattleCommands = {1, 2, 3, 4, 5, 6, 0};
    Scene->BuildCommandWindow(1, 244, 160);
    // Six commands and the row command behind them.
    EXPECT_EQ(Scene->HeroCommandWindow.ItemCount, 7);
    EXPECT_EQ(Scene->HeroCommandWindow.ActorID, 1);
    EXPECT_EQ(Scene->HeroCommandWindow.X, 244);
    EXPECT_EQ(Scene->HeroCommandWindow.Y, 160);
    EXPECT_EQ(Scene->HeroCommandWindow.Height, 80);
    EXPECT_EQ(Member(0).GetBattleCommand(6), -1); // the 7th line: the row command
    // A gap ends the list.
    Member(0).BattleCommands = {1, 2, 0, 3, 0, 0, 0};
    Scene->BuildCommandWindow(1, 0, 80);
    // The list stops at the first 0, so command 3 after the gap is not shown: two commands and the
    // row command.
    EXPECT_EQ(Scene->HeroCommandWindow.ItemCount, 3);
    DbBattle->WindowSize = 1;
    Scene->BuildCommandWindow(2, 16, 160);
    EXPECT_EQ(Scene->HeroCommandWindow.ItemCount, 6);
    // With the small size the window is 12 pixels lower and 12 pixels less high, so its bottom
    // edge stays at 240: 160 + 80 and 172 + 68.
    EXPECT_EQ(Scene->HeroCommandWindow.Y, 172);
    EXPECT_EQ(Scene->HeroCommandWindow.Height, 68);
}

TEST_F(BattleInputTest, SkillAndItemTargetsFollowTheirScope) {
    Begin(1, {1, 2});
    // The hero and its index belong together and both have to be set: the target for "the user" is
    // taken from the acting hero.
    Scene->ActingHero = &Member(1);
    Scene->ActingHeroIndex = 1;
    TQyrgUnitActItem& action = Member(1).Action;
    DbSkill->ItemByID(1)->Scope = 1;
    DbSkill->ItemByID(2)->Scope = 2;
    DbSkill->ItemByID(3)->Scope = 4;
    DbSkill->ItemByID(4)->Scope = 7;
    EXPECT_TRUE(Scene->ChooseSkillTarget(1));
    EXPECT_EQ(action.TargetSide, tsAllEnemies);
    EXPECT_TRUE(Scene->ChooseSkillTarget(2));
    EXPECT_EQ(action.TargetSide, tsOneActor);
    EXPECT_EQ(action.TargetIndex, 1);
    EXPECT_TRUE(Scene->ChooseSkillTarget(3));
    EXPECT_EQ(action.TargetSide, tsAllActors);
    // A scope the method does not know gives false, so no target has been settled for the action.
    EXPECT_FALSE(Scene->ChooseSkillTarget(4));
    // Teleport, escape and switch skills need no target, whatever the scope.
    DbSkill->ItemByID(4)->Kind = skEscape;
    EXPECT_TRUE(Scene->ChooseSkillTarget(4));
    EXPECT_EQ(action.TargetSide, tsNone);

    DbItem->SetItemCount(3);
    DbItem->ItemByID(1)->Type = itMedicine;
    DbItem->ItemByID(1)->Scope = 1;
    DbItem->ItemByID(2)->Type = itSkillItem;
    DbItem->ItemByID(2)->SkillID = 1;
    DbItem->ItemByID(3)->Type = itPlain;
    EXPECT_TRUE(Scene->ChooseItemTarget(1));
    // Scope 1 of a medicine means all allies, whereas scope 1 of a skill means all enemies. The
    // two numberings must not be mixed up.
    EXPECT_EQ(action.TargetSide, tsAllActors);
    EXPECT_TRUE(Scene->ChooseItemTarget(2));
    // An item that carries a skill takes the scope of that skill, here skill 1 with all enemies.
    EXPECT_EQ(action.TargetSide, tsAllEnemies);
    action.TargetSide = tsOneEnemy;
    EXPECT_TRUE(Scene->ChooseItemTarget(3));
    // A plain item is accepted but leaves the target side as it was, which is why it was given a
    // known value just before.
    EXPECT_EQ(action.TargetSide, tsOneEnemy);
}

TEST_F(BattleInputTest, EachFailedEscapeRaisesTheChanceByTen) {
    Begin(1, {1});
    Scene->EscapeChance = 95;
    // A draw equal to the chance fails, because it has to be below it. The chance then goes from
    // 95 to 105 and is not capped at 100.
    Draws.Values = {95};
    EXPECT_FALSE(Scene->TryEscape());
    EXPECT_EQ(Scene->EscapeChance, 105);
    EXPECT_FALSE(Scene->BattleMessageWindow.IsVisible());
    EXPECT_EQ(Scene->State, TQyrBattleScene::stPartyCommand);
    // Past 100 every draw succeeds.
    Draws.Values = {99};
    // 99 is the highest draw out of 100 and lies below 105.
    EXPECT_TRUE(Scene->TryEscape());
    EXPECT_EQ(Scene->State, TQyrBattleScene::stEscaping);
}

// ---- whole battles: the states by scripted keys ----

TEST_F(BattleInputTest, LayoutOneFightChooseAHeroCancelBackToThePartyCommand) {
    StartBattle(1, 1, {1, 2});
    EXPECT_EQ(Scene->State, TQyrBattleScene::stPartyCommand);
    EXPECT_TRUE(Scene->PartyCommandWindow.Active);
    EXPECT_EQ(Scene->PartyCommandWindow.X, 0);
    EXPECT_EQ(Scene->PartyCommandWindow.Y, 160);
    EXPECT_EQ(Scene->PartyCommandWindow.ItemCount, 3);
    EXPECT_EQ(Scene->PartyStatusWindow.X, 76);
    // The party command freezes every gauge.
    const int32_t hero = Member(0).TimeGauge, foe = Foe(0).TimeGauge;
    for (int32_t i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(Member(0).TimeGauge, hero);
    EXPECT_EQ(Foe(0).TimeGauge, foe);

    // Fight: the windows slide out 8 pixels a frame over 9 frames.
    const int64_t before = Now();
    Sounds.clear();
    Press(ibDecide);
    // One frame wait belongs to Frame itself, the nine others to the slide inside the scene's
    // update.
    EXPECT_EQ(Now() - before, 1 + 9);
    EXPECT_EQ(Sounds, (std::vector<std::string>{"Decision"}));
    EXPECT_EQ(Scene->State, TQyrBattleScene::stHeroChoice);
    // Nine steps of 8 pixels make only 72. The windows still end exactly 76 pixels from where they
    // began.
    EXPECT_EQ(Scene->PartyCommandWindow.X, -76);
    EXPECT_EQ(Scene->PartyStatusWindow.X, 0);
    EXPECT_FALSE(Scene->PartyCommandWindow.Active);
    EXPECT_EQ(Scene->ActingHeroIndex, -1);
    // Layout 1 shows the first member's commands at once, without a cursor.
    EXPECT_EQ(Scene->HeroCommandWindow.ActorID, 1);
    EXPECT_EQ(Scene->HeroCommandWindow.X, 244);
    EXPECT_FALSE(Scene->HeroCommandWindow.CursorVisible);

    // The second hero is ready: the status window takes the cursor to it.
    Scene->EnemiesMayAct = false;
    Member(1).TimeGauge = GaugeMax;
    // In this one frame the second hero joins the queue, the status window becomes active and the
    // preview changes to this hero's commands.
    Frame();
    EXPECT_EQ(Queue()[0], 1);
    EXPECT_TRUE(Scene->PartyStatusWindow.Active);
    EXPECT_EQ(Scene->PartyStatusWindow.Cursor, 1);
    EXPECT_EQ(Scene->HeroCommandWindow.ActorID, 2);
    // Choose it: its command window opens.
    Sounds.clear();
    Press(ibDecide);
    EXPECT_EQ(Sounds, (std::vector<std::string>{"Decision"}));
    EXPECT_EQ(Scene->State, TQyrBattleScene::stHeroCommand);
    EXPECT_EQ(Scene->ActingHeroIndex, 1);
    EXPECT_EQ(Scene->ActingHero, &Member(1));
    EXPECT_TRUE(Scene->HeroCommandWindow.Active);
    EXPECT_FALSE(Scene->PartyStatusWindow.Active);
    // Cancel: the command window lets the hero go (back to the hero
    // choice), and in the same frame the status window sees the cancel of
    // the hero choice: back to the party command, sliding in over 9 frames.
    Sounds.clear();
    const int64_t sliding = Now();
    Press(ibCancel);
    EXPECT_EQ(Now() - sliding, 1 + 9);
    EXPECT_EQ(Sounds, (std::vector<std::string>{"Cancel", "Cancel"}));
    EXPECT_EQ(Scene->State, TQyrBattleScene::stPartyCommand);
    EXPECT_FALSE(Scene->HeroCommandWindow.CursorVisible);
    EXPECT_TRUE(Scene->HeroCommandWindow.IsVisible());
    EXPECT_EQ(Scene->PartyStatusWindow.CancelRequest, 0);
    EXPECT_TRUE(Scene->PartyCommandWindow.Active);
    EXPECT_EQ(Scene->PartyCommandWindow.X, 0);
    EXPECT_EQ(Scene->PartyStatusWindow.X, 76);
    // The command window has moved along by the same 76 pixels, from 244 to 320.
    EXPECT_EQ(Scene->HeroCommandWindow.X, 320);
    EXPECT_FALSE(Scene->PartyStatusWindow.CursorVisible);
    // Fight again, and a cancel in the hero choice itself.
    Press(ibDecide);
    ASSERT_EQ(Scene->State, TQyrBattleScene::stHeroChoice);
    // The second hero is still ready from before, so one frame is enough for the status window to
    // take the cursor again.
    Frame();
    ASSERT_TRUE(Scene->PartyStatusWindow.Active);
    Sounds.clear();
    Press(ibCancel);
    EXPECT_EQ(Sounds, (std::vector<std::string>{"Cancel"}));
    EXPECT_EQ(Scene->State, TQyrBattleScene::stPartyCommand);
    EXPECT_EQ(Scene->PartyCommandWindow.X, 0);
    EXPECT_FALSE(Scene->PartyStatusWindow.CursorVisible);
}

TEST_F(BattleInputTest, LayoutTwoHidesTheCommandWindowOnCancel) {
    StartBattle(2, 1, {1, 2});
    Press(ibDecide);
    ASSERT_EQ(Scene->State, TQyrBattleScene::stHeroChoice);
    Scene->EnemiesMayAct = false;
    Member(0).TimeGauge = GaugeMax;
    Member(1).TimeGauge = 0;
    Frame();
    // Layout 2 previews the commands at the left, above the rows.
    EXPECT_EQ(Scene->HeroCommandWindow.X, 0);
    EXPECT_EQ(Scene->HeroCommandWindow.Y, 80);
    Press(ibDecide);
    ASSERT_EQ(Scene->State, TQyrBattleScene::stHeroCommand);
    EXPECT_TRUE(Scene->HeroCommandWindow.Active);
    Press(ibCancel);
    EXPECT_EQ(Scene->State, TQyrBattleScene::stPartyCommand);
    // In layout 1 the window stays visible after a cancel and only loses its cursor; here it is
    // hidden.
    EXPECT_FALSE(Scene->HeroCommandWindow.IsVisible());
    EXPECT_TRUE(Scene->PartyCommandWindow.Active);
}

TEST_F(BattleInputTest, DefendIsQueuedAndTheNextHeroIsChosen) {
    StartBattle(1, 1, {1, 2});
    FightWithHeroesReady();
    Frame();
    ASSERT_EQ(Queue(), (std::vector<int32_t>{0, 1, -1, -1, -1}));
    // The press goes to the status window, whose cursor stands on the first hero of the queue.
    Press(ibDecide); // hero 1
    ASSERT_EQ(Scene->State, TQyrBattleScene::stHeroCommand);
    // Down twice to the third command (defend), then decide.
    Press(ibDown);
    Press(ibDown);
    EXPECT_EQ(Scene->HeroCommandWindow.Cursor, 2);
    Sounds.clear();
    Press(ibDecide);
    // Only the first sound is checked, as the queued action may already make sounds of its own.
    EXPECT_EQ(Sounds.front(), "Decision");
    EXPECT_EQ(Member(0).Action.Kind, akBasic);
    EXPECT_EQ(Member(0).Action.BasicAction, baDefend);
    EXPECT_EQ(Member(0).ChosenCommand, 3);
    EXPECT_EQ(Member(0).TimeGauge, 0);
    EXPECT_NE(Member(0).QueueState, 0);
    // An actor ID, not a member index: member 0 is actor 1.
    EXPECT_EQ(Scene->LastHeroID, 1);
    EXPECT_EQ(GamePartyInfo->BattleTurn, 1);
    EXPECT_EQ(Queue(), (std::vector<int32_t>{1, -1, -1, -1, -1}));
    EXPECT_EQ(Scene->State, TQyrBattleScene::stHeroChoice);
    // Once a turn is counted, the party's Escape is greyed and refused.
    EXPECT_FALSE(Scene->CanEscapeParty());
}

TEST_F(BattleInputTest, AnAttackTakesItsTargetInOneChoice) {
    StartBattle(1, 2, {1, 2});
    FightWithHeroesReady();
    ASSERT_TRUE(ChooseFirstHero());
    // Attack; in the enemy choice the cursor goes to the second enemy and
    // the decision takes it.
    Sounds.clear();
    // The target choice runs inside the press further down, so its keys are planned from this
    // frame on. They lie three frames apart, which leaves time for each key to be released before
    // the next.
    const int64_t now = Now();
    TapAt(now + 3, ibDown);
    TapAt(now + 6, ibDecide);
    bool commandWindowTookKeys = false;
    // Looks in while the target choice is open: the command window must be inactive, or the same
    // keys would move its cursor too.
    Frames.At(now + 5, [&] { commandWindowTookKeys |= Scene->HeroCommandWindow.Active != 0; });
    Press(ibDecide);
    EXPECT_FALSE(commandWindowTookKeys);
    EXPECT_FALSE(Scene->ChoosingTarget);
    ASSERT_GE(Sounds.size(), 2u);
    EXPECT_EQ(Sounds[0], "Decision");
    EXPECT_EQ(Sounds[1], "Decision");
    EXPECT_EQ(Member(0).ChosenCommand, 1);
    EXPECT_EQ(Member(0).TurnCounter, 1);
    // Read from the scene's record of the last target, as the action itself may already have been
    // carried out when the press returns.
    EXPECT_EQ(Scene->LastTargetSide, tsOneEnemy);
    EXPECT_EQ(Scene->LastTargetIndex, 1);
    EXPECT_EQ(Queue()[0], 1);
    EXPECT_EQ(Scene->State, TQyrBattleScene::stHeroChoice);
    EXPECT_FALSE(Scene->EnemyTargetWindow.IsVisible());
}

TEST_F(BattleInputTest, ACancelledTargetChoiceReturnsToTheCommands) {
    StartBattle(1, 1, {1, 2});
    FightWithHeroesReady();
    ASSERT_TRUE(ChooseFirstHero());
    TapAt(Now() + 3, ibCancel);
    Sounds.clear();
    Press(ibDecide);
    EXPECT_EQ(Sounds, (std::vector<std::string>{"Decision", "Cancel"}));
    EXPECT_EQ(Scene->State, TQyrBattleScene::stHeroCommand);
    EXPECT_TRUE(Scene->HeroCommandWindow.Active);
    EXPECT_TRUE(Scene->Actions.empty());
    // Nothing was queued, so the hero keeps its place at the front and can choose another command.
    EXPECT_EQ(Queue()[0], 0);
}

TEST_F(BattleInputTest, TheLastHeroInFrontMayNotStepBack) {
    StartBattle(1, 1, {1, 2});
    FightWithHeroesReady();
    // The second hero stands behind (the row the battler keeps moving to).
    Member(0).Row = Member(0).DesiredRow = Member(0).Facing;
    // A hero whose Row equals its Facing stands in front, and 1 - Facing is the row behind.
    // DesiredRow is set too, so that the battler does not move back.
    Member(1).Row = Member(1).DesiredRow = 1 - Member(1).Facing;
    ASSERT_TRUE(ChooseFirstHero());
    Scene->HeroCommandWindow.SetCursor(5); // the row command
    Sounds.clear();
    Press(ibDecide);
    // Stepping back would leave nobody in front. The refusal keeps the command window open, so the
    // next decision below works without choosing the hero again.
    EXPECT_EQ(Sounds, (std::vector<std::string>{"Buzzer"}));
    EXPECT_EQ(Scene->State, TQyrBattleScene::stHeroCommand);
    EXPECT_TRUE(Scene->Actions.empty());
    // With both in front the row changes.
    Member(1).Row = Member(1).DesiredRow = Member(1).Facing;
    Sounds.clear();
    Press(ibDecide);
    EXPECT_EQ(Sounds.front(), "Decision");
    EXPECT_EQ(Member(0).Action.BasicAction, baChangeRow);
    EXPECT_EQ(Scene->State, TQyrBattleScene::stHeroChoice);
}

TEST_F(BattleInputTest, TheEscapeCommandIsRefusedInAPincer) {
    StartBattle(1, 1, {1, 2});
    FightWithHeroesReady();
    ASSERT_TRUE(ChooseFirstHero());
    Scene->HeroCommandWindow.SetCursor(4);
    // Set only now because StartBattle puts the condition to normal.
    Scene->Condition = bcPincer;
    Sounds.clear();
    Press(ibDecide);
    EXPECT_EQ(Sounds, (std::vector<std::string>{"Buzzer"}));
    EXPECT_EQ(Scene->State, TQyrBattleScene::stHeroCommand);
    EXPECT_TRUE(Scene->HeroCommandWindow.Active);
    Scene->Condition = bcNormal;
    Sounds.clear();
    Press(ibDecide);
    ASSERT_FALSE(Sounds.empty());
    EXPECT_EQ(Sounds[0], "Decision");
    EXPECT_EQ(Member(0).ChosenCommand, 5);
    // The command passed its check and the hero's turn was counted. Unlike the party's escape it
    // is a queued action of this hero.
    EXPECT_EQ(Member(0).TurnCounter, 1);
}

TEST_F(BattleInputTest, ThePartyEscapeIsRefusedWithoutTheUpperHand) {
    StartBattle(1, 1, {1});
    Press(ibDown);
    Press(ibDown);
    // The third entry is the escape. The battle is normal and without first strike, so the rule of
    // CanEscapeParty refuses it.
    ASSERT_EQ(Scene->PartyCommandWindow.Cursor, 2);
    Sounds.clear();
    Press(ibDecide);
    EXPECT_EQ(Sounds, (std::vector<std::string>{"Buzzer"}));
    EXPECT_EQ(Scene->State, TQyrBattleScene::stPartyCommand);
}

TEST_F(BattleInputTest, ThePartyEscapeWithFirstStrikeLeavesTheBattle) {
    StartBattle(1, 1, {1, 2}, true);
    ASSERT_TRUE(Scene->CanEscapeParty());
    Press(ibDown);
    Press(ibDown);
    Sounds.clear();
    Press(ibDecide);
    EXPECT_EQ(Scene->State, TQyrBattleScene::stEscaping);
    EXPECT_EQ(Member(0).Pose, 16);
    // The escape decision only sets the party running; a further frame leads back to the field.
    // The sounds are checked after it and cover both frames.
    Frame();
    EXPECT_EQ(Sounds, (std::vector<std::string>{"Decision", "Escape", "Escape"}));
    EXPECT_EQ(GameSystem->Scene, scField);
}

TEST_F(BattleInputTest, LayoutZeroGoesStraightToTheHeroesInTheOrderTheyFill) {
    StartBattle(0, 1, {1, 2});
    // No party command: the hero choice begins on the first frame.
    EXPECT_EQ(Scene->State, TQyrBattleScene::stHeroChoice);
    EXPECT_FALSE(Scene->PartyCommandWindow.IsVisible());
    EXPECT_EQ(Scene->PartyStatusWindow.X, 104);
    Scene->EnemiesMayAct = false;
    // The second hero is filled first, to show that the order of filling counts and not the order
    // in the party.
    Member(0).TimeGauge = 0;
    Member(1).TimeGauge = GaugeMax;
    Frame();
    // The first ready hero is taken without a key.
    EXPECT_EQ(Scene->State, TQyrBattleScene::stHeroCommand);
    EXPECT_EQ(Scene->ActingHeroIndex, 1);
    EXPECT_EQ(Scene->HeroCommandWindow.ActorID, 2);
    EXPECT_EQ(Scene->HeroCommandWindow.X, 28);
    EXPECT_TRUE(Scene->HeroCommandWindow.Active);
    EXPECT_TRUE(Scene->PartyStatusWindow.CursorVisible);
    EXPECT_EQ(Scene->PartyStatusWindow.Cursor, 1);
    // Cancel does nothing here.
    Press(ibCancel);
    EXPECT_EQ(Scene->State, TQyrBattleScene::stHeroCommand);
    EXPECT_TRUE(Scene->HeroCommandWindow.Active);
    EXPECT_FALSE(Scene->PartyCommandWindow.IsVisible());
    // Defend; the other hero is next once full.
    Scene->HeroCommandWindow.SetCursor(2);
    Press(ibDecide);
    EXPECT_EQ(Member(1).Action.BasicAction, baDefend);
    EXPECT_EQ(Scene->State, TQyrBattleScene::stHeroChoice);
    Member(0).TimeGauge = GaugeMax;
    Frame();
    EXPECT_EQ(Scene->State, TQyrBattleScene::stHeroCommand);
    EXPECT_EQ(Scene->ActingHeroIndex, 0);
    EXPECT_FALSE(Scene->PartyCommandWindow.IsVisible());
}

TEST_F(BattleInputTest, FourHeroesOnAutoDecideWithoutTheCommandWindow) {
    StartBattle(1, 1, {1, 2, 3, 4});
    Press(ibDown);
    Sounds.clear();
    Press(ibDecide); // Auto
    ASSERT_TRUE(Scene->AutoBattle);
    ASSERT_EQ(Scene->State, TQyrBattleScene::stHeroChoice);
    Scene->EnemiesMayAct = false;
    HeroesReady();
    // Replaces the hero gauges that HeroesReady has just set by values above full. The call is
    // still needed for the enemies' gauges, which it empties.
    for (int32_t i = 0; i < 4; ++i)
        Member(i).TimeGauge = GaugeMax + 1;
    // The condition is a turn counted for each of the four heroes. The low limit of 12 frames
    // shows that no hero waits for a key.
    ASSERT_TRUE(RunUntil(
        [&] {
            for (int32_t i = 0; i < 4; ++i)
                if (Member(i).TurnCounter == 0) return false;
            return true;
        },
        12));
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Member(i).ActsAutomatically, 1);
        EXPECT_NE(Member(i).Action.Kind, akAuto) << i; // chosen as it was queued
    }
    EXPECT_EQ(Queue()[0], -1);
    // Nobody was asked: no decision but the party's own.
    EXPECT_EQ(Sounds, (std::vector<std::string>{"Decision"}));
}

TEST_F(BattleInputTest, InWaitModeNothingMovesWhileACommandIsEntered) {
    StartBattle(1, 1, {1, 2});
    FightWithHeroesReady();
    // Emptied to leave room: a full gauge stands still anyway and would prove nothing.
    Member(1).TimeGauge = 0;
    ASSERT_TRUE(ChooseFirstHero());
    // Switched on only once the command window is open, so that the way there runs as in active
    // mode.
    GameSystem->BattleWaitMode = 1;
    const int32_t hero = Member(1).TimeGauge, foe = Foe(0).TimeGauge;
    for (int32_t i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(Member(1).TimeGauge, hero);
    EXPECT_EQ(Foe(0).TimeGauge, foe);
    // In active mode they go on.
    GameSystem->BattleWaitMode = 0;
    Frame();
    EXPECT_GT(Member(1).TimeGauge, hero);
    EXPECT_GT(Foe(0).TimeGauge, foe);
}

TEST_F(BattleInputTest, AHeroWhoCanNoLongerActLosesItsCommand) {
    StartBattle(1, 1, {1, 2});
    FightWithHeroesReady();
    ASSERT_TRUE(ChooseFirstHero());
    Member(0).AddCondition(4);
    // Two frames are needed. The first closes the command and goes back to the hero choice; the
    // second takes the hero out of the queue, which happens in that state only.
    Frame();
    EXPECT_EQ(Scene->State, TQyrBattleScene::stHeroChoice);
    EXPECT_FALSE(Scene->HeroCommandWindow.CursorVisible);
    Frame();
    EXPECT_EQ(Queue(), (std::vector<int32_t>{1, -1, -1, -1, -1}));
}

TEST_F(BattleInputTest, ASkillOnAllEnemiesIsChosenFromTheList) {
    DbAnimation->SetItemCount(1);
    TQyrSkillItem& fire = *DbSkill->ItemByID(2);
    fire.Scope = 1;
    fire.SPCost = 0;
    fire.BattleUsable = 1;
    StartBattle(1, 2, {1, 2});
    // The first skill is there so that the second stands one step to the right in the list.
    Member(0).LearnSkill(1);
    Member(0).LearnSkill(2);
    FightWithHeroesReady();
    ASSERT_TRUE(ChooseFirstHero());
    Scene->HeroCommandWindow.SetCursor(1); // the skill command
    // In the list: right to the second skill, decide.
    bool listOpen = false, gaugesHeld = true;
    const int32_t gauge = Member(1).TimeGauge;
    // Takes the full gauge down by 10000, since a gauge at its limit could not show whether it is
    // still running.
    Member(1).TimeGauge = gauge - 10000;
    const int64_t now = Now();
    Frames.At(now + 2, [&] { listOpen = Scene->SkillWindow.Active != 0; });
    TapAt(now + 3, ibRight);
    // Falls between the two keys, while the list is still open. The battle is not paused by a wait
    // mode set here; the hidden status window is what holds the gauge.
    Frames.At(now + 5, [&] { gaugesHeld = Member(1).TimeGauge == gauge - 10000; });
    TapAt(now + 6, ibDecide);
    Sounds.clear();
    Press(ibDecide);
    EXPECT_TRUE(listOpen);
    // The status window is hidden while the list is open: no gauge runs.
    EXPECT_TRUE(gaugesHeld);
    ASSERT_GE(Sounds.size(), 2u);
    EXPECT_EQ(Sounds[0], "Decision");
    EXPECT_EQ(Sounds[1], "Decision");
    EXPECT_EQ(Member(0).ChosenCommand, 2);
    EXPECT_EQ(Member(0).Action.SkillID, 2);
    EXPECT_EQ(Member(0).Action.SkillTopRow, 0);
    EXPECT_EQ(Scene->LastTargetSide, tsAllEnemies);
    EXPECT_FALSE(Scene->SkillWindow.IsVisible());
    EXPECT_EQ(Scene->State, TQyrBattleScene::stHeroChoice);
}

TEST_F(BattleInputTest, ASkillTheHeroCannotPayForIsRefused) {
    TQyrSkillItem& fire = *DbSkill->ItemByID(1);
    fire.Scope = 1;
    fire.SPCost = 999;
    StartBattle(1, 1, {1, 2});
    Member(0).LearnSkill(1);
    FightWithHeroesReady();
    ASSERT_TRUE(ChooseFirstHero());
    Scene->HeroCommandWindow.SetCursor(1);
    const int64_t now = Now();
    // The refused skill only buzzes and the list stays open, so a second key is needed to leave
    // it. Without the planned cancel the press below would not come back.
    TapAt(now + 3, ibDecide);
    TapAt(now + 6, ibCancel);
    Sounds.clear();
    Press(ibDecide);
    EXPECT_EQ(Sounds, (std::vector<std::string>{"Decision", "Buzzer", "Cancel"}));
    EXPECT_EQ(Scene->State, TQyrBattleScene::stHeroCommand);
    EXPECT_TRUE(Scene->HeroCommandWindow.Active);
    EXPECT_FALSE(Scene->SkillWindow.IsVisible());
    EXPECT_TRUE(Scene->Actions.empty());
}

TEST_F(BattleInputTest, AMedicineForOneAllyIsGivenToTheChosenHero) {
    DbItem->SetItemCount(1);
    TQyrItemItem& potion = *DbItem->ItemByID(1);
    potion.Type = itMedicine;
    // Scope 0 of a medicine is one ally, so a second choice opens after the item list; with scope
    // 1 there would be none.
    potion.Scope = 0;
    potion.Uses = 1;
    potion.HPPoints = 10;
    StartBattle(2, 1, {1, 2});
    GamePartyInfo->GainItem(1, 3);
    FightWithHeroesReady();
    ASSERT_TRUE(ChooseFirstHero());
    Scene->HeroCommandWindow.SetCursor(3); // the item command
    bool allyOpen = false;
    const int64_t now = Now();
    TapAt(now + 3, ibDecide); // the potion
    // Checked between the decision on the potion and the first key of the ally choice, when the
    // item list has handed over to the target rows.
    Frames.At(now + 6, [&] { allyOpen = Scene->AllyTargetWindow.Active != 0; });
    TapAt(now + 7, ibDown); // the second hero
    TapAt(now + 10, ibDecide);
    Sounds.clear();
    Press(ibDecide);
    EXPECT_TRUE(allyOpen);
    ASSERT_GE(Sounds.size(), 3u);
    EXPECT_EQ(Sounds[0], "Decision");
    EXPECT_EQ(Sounds[1], "Decision");
    EXPECT_EQ(Sounds[2], "Decision");
    EXPECT_EQ(Member(0).ChosenCommand, 4);
    EXPECT_EQ(Member(0).Action.ItemID, 1);
    EXPECT_EQ(Scene->LastTargetSide, tsOneActor);
    // A member index: the choice began on the first hero and went one row down.
    EXPECT_EQ(Scene->LastTargetIndex, 1);
    EXPECT_EQ(Scene->ItemCursor, 0);
    EXPECT_FALSE(Scene->ItemWindow.IsVisible());
    EXPECT_FALSE(Scene->AllyTargetWindow.IsVisible());
    EXPECT_EQ(Scene->State, TQyrBattleScene::stHeroChoice);
}

TEST_F(BattleInputTest, TheHeroUnderTheCursorFlashesWhenTheCursorMoves) {
    Begin(1, {1, 2});
    Scene->PartyStatusWindow.Layout();
    Scene->State = TQyrBattleScene::stHeroCommand;
    Scene->PartyStatusWindow.SetCursor(1);
    Scene->PartyStatusWindow.SetActive(true);
    // The cursor has moved to a row that was not flashed yet, so this update starts the flash and
    // remembers the row in FlashedCursor.
    Scene->PartyStatusWindow.Update();
    EXPECT_EQ(Member(1).FlashFrames, 16);
    EXPECT_EQ(Member(1).FlashRed, 31);
    EXPECT_EQ(Scene->PartyStatusWindow.FlashedCursor, 1);
    EXPECT_EQ(Member(0).FlashFrames, 0);
    // Hidden cursor: nobody is remembered.
    Scene->PartyStatusWindow.SetCursorVisible(false);
    Scene->PartyStatusWindow.Update();
    EXPECT_EQ(Scene->PartyStatusWindow.FlashedCursor, -1);
}

} // namespace
} // namespace kivo
