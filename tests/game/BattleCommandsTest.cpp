// The battle-only script commands run through the real command table on the
// battle interpreter, with a battle scene link that records what reaches the
// scene: forced flight, combos, the enemies' HP, SP, conditions and
// presence, background, animations, the battle branch, the end of the
// battle, and the battle steps of the party and equipment commands.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "data/QD_Animation.h"
#include "data/QD_Item.h"
#include "game/BattleFixture.h"
#include "platform/Exceptions.h"

namespace kivo::test {
namespace {

// The end of the battle leaves the interpreter the way the scene's does.
struct TBattleEnded {};

// Stands in for the battle scene. What commands send is stored in the public fields, and what they
// ask for is answered from the same fields, which a test fills in beforehand. The callbacks that
// these commands don't need do nothing or return a fixed answer.
class TRecordingBattle : public TQyrBattleSceneLink {
public:
    void RunBattleEvents(TQyrgUnitItem*, int32_t) override {}
    void StartSkillAnimation(TQyrgPlayerItem&) override {}
    bool RetargetIfDead(TQyrgUnitItem&) override { return true; }
    void StrikeIfValid(TQyrgPlayerItem&, TQyrgUnitItem&) override {}
    bool StartReflectAnimation(TQyrgPlayerItem&) override { return false; }
    void ApplySkillEffects(TQyrgPlayerItem&) override {}
    bool Escaping() const override { return false; }
    bool VictoryPhase() const override { return false; }

    bool EscapeAllowed() const override { return Escape; }
    void SetEscapeChance(int32_t percent) override { Chance = percent; }
    void SetEnemiesMayAct(bool value) override { EnemiesMayAct = value; }
    // Actors by ID, enemies by 100 + troop position.
    void ForceEscape(TQyrgUnitItem& battler) override {
        // An enemy's ID is its troop position plus 1, so Slime at position 0 gives 100 and Bat
        // gives 101. The offset keeps enemies apart from actor IDs in one list.
        Escapers.push_back(battler.IsActor() ? battler.ID : 100 + battler.ID - 1);
    }
    void ChangeBackground(const std::string& name) override { Backgrounds.push_back(name); }
    // Throwing means that control never returns to the command, so no later line of the script can
    // run.
    void EndBattle() override { throw TBattleEnded(); }
    uint8_t LastCommandSide() const override { return Side; }
    int32_t LastCommandTarget() const override { return Target; }
    int32_t LastCommandHero() const override { return Hero; }
    // The caller keeps i within the entries of Ready, 0 to 4.
    int32_t ReadyQueueEntry(int32_t i) const override { return Ready[static_cast<size_t>(i)]; }
    void SetReadyQueueEntry(int32_t i, int32_t partyIndex) override {
        Ready[static_cast<size_t>(i)] = partyIndex;
    }
    void PartyChanged() override { ++PartyChanges; }

    bool Escape = true;
    // The starting values serve as markers: 50 here and true below mean that the command has not
    // touched them.
    int32_t Chance = 50;
    bool EnemiesMayAct = true;
    std::vector<int32_t> Escapers;
    std::vector<std::string> Backgrounds;
    // Side, Target and Hero describe the last command chosen, and the battle branch reads them.
    // The defaults name no target and no hero.
    uint8_t Side = tsNone;
    int32_t Target = -1;
    int32_t Hero = 0;
    // The queue of heroes ready to act, held as party positions rather than actor IDs. -1 marks an
    // unused entry, and used entries come first.
    std::vector<int32_t> Ready{-1, -1, -1, -1, -1};
    int32_t PartyChanges = 0;
};

// A battle of heroes 1 and 2 against troop 1: Slime, Bat and a hidden Tall.
class BattleCommandsTest : public BattleTest {
protected:
    // The base fixture comes first, then the troop is defined and only then set up. The link
    // points at a member of this fixture, so TearDown must clear it before the fixture is
    // destroyed.
    void SetUp() override {
        BattleTest::SetUp();
        Troop(1, {{1}, {2}, {3, 0, 0, true}});
        GameMonster->SetupTroop(1);
        BattleSceneLink = &Battle;
        GameBattleScripter->Commands = &Table;
    }
    void TearDown() override {
        BattleSceneLink = nullptr;
        BattleTest::TearDown();
    }
    // Runs the lines (an end line is added) on the battle interpreter to
    // their end, or until a command waits; the frames it took.
    int32_t Run(std::initializer_list<TLine> lines) {
        TQyrEventScriptList script = MakeScript(lines);
        // The end line is taken out of a second script that holds nothing else, and moved onto the
        // first.
        script.Add(std::move(MakeScript({{ecEnd}}).Lines[0]));
        // An earlier Run may have left by an exception with its script unfinished, so the
        // interpreter is emptied first.
        GameBattleScripter->Clear();
        GameBattleScripter->PushScript(0, script);
        int32_t frames = 0;
        // The limit of 1000 keeps a script that never ends from hanging the test. A script without
        // a wait ends in its first frame and returns 1.
        while (GameBattleScripter->IsRunning() && frames < 1000) {
            GameBattleScripter->Update();
            ++frames;
        }
        return frames;
    }
    TRecordingBattle Battle;
};

// ---- forced flight ----

struct TFleeCase {
    const char* Name;
    // Who flees (0 the party, 1 every enemy, 2 one enemy), the enemy's troop position, and whether
    // the battle condition can prevent it. The last may be left out and then counts as 0.
    std::vector<int32_t> Params;
    int32_t Condition;
    bool EscapeAllowed;
    std::vector<int32_t> Escapers;
    int32_t Chance;
    bool EnemiesMayAct;
};

// With the last parameter set, a pincer stops the party and being surrounded stops the whole
// troop. A single enemy is stopped when surrounded even with 0. Only a party flight takes away the
// enemies' turn. "Every enemy" gives {100}, as Slime alone is both alive and present; a single
// dead enemy doesn't flee, yet the chance is still set to 100.
TEST_F(BattleCommandsTest, ForceFleeByWhoFleesAndTheCondition) {
    // Hero 2 is dead, Bat (position 1) is dead, Tall (position 2) is hidden.
    const std::vector<TFleeCase> cases = {
        {"party", {0, 0, 0}, bcNormal, true, {1}, 100, false},
        {"party, escape not allowed", {0, 0, 0}, bcNormal, false, {}, 50, true},
        {"party in a pincer, not when surrounded", {0, 0, 1}, bcPincer, true, {}, 50, true},
        {"party in a pincer, two parameters", {0, 0}, bcPincer, true, {1}, 100, false},
        {"party surrounded, not when surrounded", {0, 0, 1}, bcSurround, true, {1}, 100, false},
        {"every enemy", {1, 0, 0}, bcNormal, true, {100}, 100, true},
        {"every enemy surrounded, not when surrounded", {1, 0, 1}, bcSurround, true, {}, 50, true},
        {"every enemy surrounded", {1, 0, 0}, bcSurround, true, {100}, 100, true},
        {"every enemy in a pincer, not when surrounded",
         {1, 0, 1},
         bcPincer,
         true,
         {100},
         100,
         true},
        {"one enemy", {2, 0, 0}, bcNormal, true, {100}, 100, true},
        {"one dead enemy", {2, 1, 0}, bcNormal, true, {}, 100, true},
        {"one enemy surrounded", {2, 0, 0}, bcSurround, true, {}, 50, true},
        {"unknown who", {3, 0, 0}, bcNormal, true, {}, 50, true},
    };
    for (const TFleeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Party and deaths are set up again for each case, because a flight may have changed the
        // battlers.
        Party({1, 2});
        Kill(Member(1));
        Kill(Foe(1));
        // Assigning a fresh object clears the records but keeps the address, so BattleSceneLink
        // stays valid.
        Battle = TRecordingBattle();
        Battle.Escape = c.EscapeAllowed;
        BattleCondition = c.Condition;
        Run({{ecForceFlee, 0, c.Params}});
        EXPECT_EQ(Battle.Escapers, c.Escapers);
        EXPECT_EQ(Battle.Chance, c.Chance);
        EXPECT_EQ(Battle.EnemiesMayAct, c.EnemiesMayAct);
    }
}

TEST_F(BattleCommandsTest, ForceFleeOfAMissingEnemyRaises) {
    // Position 7 is beyond the troop of three. That is an error, unlike a dead enemy, which is
    // passed over.
    EXPECT_THROW(Run({{ecForceFlee, 0, {2, 7, 0}}}), Exception);
}

TEST_F(BattleCommandsTest, ComboCommandForAnActorUpToTheActorCount) {
    // The parameters are the actor, the battle command and the number of hits.
    Run({{ecEnableCombo, 0, {2, 3, 4}}});
    EXPECT_EQ(GamePlayer->ItemByID(2)->ComboCommand, 3);
    EXPECT_EQ(GamePlayer->ItemByID(2)->ComboHits, 4);
    Run({{ecEnableCombo, 0, {5, 3, 4}}}); // beyond the four actors: nothing
    // Actor 5 raises nothing, and the values must not land on another actor either.
    EXPECT_EQ(GamePlayer->ItemByID(1)->ComboCommand, 0);
}

// ---- the enemies ----

struct TEnemyHPCase {
    const char* Name;
    int32_t HPBefore;
    // Troop position, operation (0 recover, 1 damage), kind of amount (0 constant, 1 variable, 2
    // percent of current HP), the amount, and whether the damage may kill.
    std::vector<int32_t> Params;
    int32_t HPAfter;
    bool Vanishes;
};

TEST_F(BattleCommandsTest, ChangeEnemyHPByAmountKindAndTheDefeatedFade) {
    // 25 percent of 80 is 20, which leaves 60; 0 percent would take nothing but is raised to 1,
    // which leaves 79. Recovery stops at the maximum of 100. Damage of 50 to 20 HP leaves 1 when
    // it may not kill and 0 when it may.
    const std::vector<TEnemyHPCase> cases = {
        {"recover a constant", 40, {0, 0, 0, 25, 0}, 65, false},
        {"recover past the maximum", 90, {0, 0, 0, 25, 0}, 100, false},
        {"damage by a variable (7 holds 30)", 40, {0, 1, 1, 7, 0}, 10, false},
        {"damage a percent of the current HP", 80, {0, 1, 2, 25, 0}, 60, false},
        {"a percent takes at least 1", 80, {0, 1, 2, 0, 0}, 79, false},
        {"unknown amount kind", 80, {0, 1, 3, 25, 0}, 80, false},
        {"damage that may not kill", 20, {0, 1, 0, 50, 0}, 1, false},
        {"damage that kills", 20, {0, 1, 0, 50, 1}, 0, true},
        {"unknown operation", 20, {0, 2, 0, 50, 1}, 20, false},
    };
    for (const TEnemyHPCase& c : cases) {
        SCOPED_TRACE(c.Name);
        GameSystem->SetVariable(7, 30);
        TQyrgMonsterItem& slime = Foe(0);
        // One Slime serves all the cases, so condition 1, which goes with 0 HP, and the fade timer
        // are cleared. Otherwise a killing case would carry over into the next.
        slime.SetConditionTurns(1, 0);
        slime.HP = c.HPBefore;
        slime.VanishTimer = 0;
        Run({{ecChangeEnemyHP, 0, c.Params}});
        EXPECT_EQ(slime.HP, c.HPAfter);
        // The fade starts only when the line itself defeats the enemy, and condition 1 must be set
        // in exactly that case.
        EXPECT_EQ(slime.VanishTimer, c.Vanishes ? TQyrgMonsterItem::VanishFrames : 0);
        EXPECT_EQ(slime.HasCondition(1), c.HPAfter == 0);
    }
}

TEST_F(BattleCommandsTest, EnemySPConditionsAndTheHiddenEnemy) {
    // SP goes from 20 to 30 by the constant 10, then to 15 by variable 3, which holds 15.
    Foe(1).SP = 20;
    GameSystem->SetVariable(3, 15);
    Run({{ecChangeEnemySP, 0, {1, 0, 0, 10}}});
    EXPECT_EQ(Foe(1).SP, 30);
    Run({{ecChangeEnemySP, 0, {1, 1, 1, 3}}});
    EXPECT_EQ(Foe(1).SP, 15);
    // The middle parameter is 0 to add the condition and 1 to remove it.
    Run({{ecChangeEnemyCondition, 0, {1, 0, 5}}});
    EXPECT_TRUE(Foe(1).HasCondition(5));
    Run({{ecChangeEnemyCondition, 0, {1, 1, 5}}});
    EXPECT_FALSE(Foe(1).HasCondition(5));
    // A hidden enemy counts as not alive until it is shown, which is also why the flight of every
    // enemy passes it over.
    EXPECT_EQ(Foe(2).Present, 0);
    EXPECT_FALSE(Foe(2).IsAlive());
    Run({{ecShowHiddenEnemy, 0, {2}}});
    EXPECT_EQ(Foe(2).Present, 1);
    EXPECT_TRUE(Foe(2).IsAlive());
    // Positions run from 0 to 2 in this troop, so 3 is the first missing one.
    EXPECT_THROW(Run({{ecShowHiddenEnemy, 0, {3}}}), Exception);
}

// ---- background, animations, branch and end ----

TEST_F(BattleCommandsTest, BackgroundGoesToTheScene) {
    Run({{ecChangeBattleBackground, 0, {}, "Cave"}});
    EXPECT_EQ(Battle.Backgrounds, std::vector<std::string>{"Cave"});
}

TEST_F(BattleCommandsTest, BattleAnimationOnEitherSideAndItsWait) {
    DbAnimation->SetItemCount(2);
    // Seven frames make the wait easy to tell: 2 * 7 frames of waiting and one more to finish give
    // 15, against 1 without a wait.
    DbAnimation->ItemByID(2)->Frames.SetItemCount(7);
    Party({1, 2});
    // On an enemy, waiting twice the frames.
    EXPECT_EQ(Run({{ecShowBattleAnimation, 0, {2, 1, 1, 0, 0}}}), 2 * 7 + 1);
    // The parameters are the animation, the target, whether to wait, and whether the target is in
    // the party. A fifth must be present for the party flag to count. An enemy target is a troop
    // position and is stored as it is.
    EXPECT_EQ(GameMonster->AnimationID, 2);
    EXPECT_EQ(GameMonster->AnimationTarget, 1);
    // On actor 2, party position 1, without a wait.
    GameMonster->AnimationID = 0;
    // On the party side the target is an actor ID, which is turned into a party position: actor 2
    // is stored as 1.
    EXPECT_EQ(Run({{ecShowBattleAnimation, 0, {2, 2, 0, 1, 0}}}), 1);
    EXPECT_EQ(GamePlayer->AnimationID, 2);
    EXPECT_EQ(GamePlayer->AnimationTarget, 1);
    EXPECT_EQ(GameMonster->AnimationID, 0);
    // Every member.
    Run({{ecShowBattleAnimation, 0, {2, -1, 0, 1, 0}}});
    EXPECT_EQ(GamePlayer->AnimationTarget, -1);
    // An actor not in the party: nothing, not even the wait.
    GamePlayer->AnimationID = 0;
    // The wait flag is set, yet the run takes one frame, so an absent actor skips the wait as
    // well.
    EXPECT_EQ(Run({{ecShowBattleAnimation, 0, {2, 3, 1, 1, 0}}}), 1);
    EXPECT_EQ(GamePlayer->AnimationID, 0);
    // Four parameters: the party flag is not read.
    Run({{ecShowBattleAnimation, 0, {2, 0, 0, 1}}});
    EXPECT_EQ(GamePlayer->AnimationID, 0);
    EXPECT_EQ(GameMonster->AnimationTarget, 0);
    // Only two animations exist, so number 5 raises.
    EXPECT_THROW(Run({{ecShowBattleAnimation, 0, {5, 0, 0, 0, 0}}}), Exception);
}

struct TBranchCase {
    const char* Name;
    std::vector<int32_t> Params;
    bool Holds;
};

// The first parameter picks the kind of condition. Actors are named by ID and enemies by troop
// position. Comparison 0 is "equal" and 3 is "above", so 12 against 12 holds for the first and
// fails for the second; comparison 6 never holds.
TEST_F(BattleCommandsTest, BattleBranchOverEveryConditionKind) {
    Party({1, 2});
    GameSystem->SetSwitch(4, 1);
    GameSystem->SetVariable(5, 12);
    GameSystem->SetVariable(6, 12);
    Member(1).SetConditionTurns(4, 1); // cannot act
    Foe(0).SetConditionTurns(2, 1);    // berserk: acts, but not by command
    // The last command was hero 2's, aimed at enemy 1. ChosenCommand below is what the "uses
    // command" cases compare with, and they also require the actor to be that hero.
    Battle.Side = tsOneEnemy;
    Battle.Target = 1;
    Battle.Hero = 2;
    Member(1).ChosenCommand = 3;
    const std::vector<TBranchCase> cases = {
        {"switch on", {0, 4, 0}, true},
        {"switch off", {0, 4, 1}, false},
        {"variable equal to a variable", {1, 5, 1, 6, 0}, true},
        {"variable above a constant", {1, 5, 0, 12, 3}, false},
        {"variable, unknown comparison", {1, 5, 0, 12, 6}, false},
        {"actor 1 can act", {2, 1}, true},
        {"actor 2 cannot act", {2, 2}, false},
        {"berserk enemy", {3, 0}, false},
        {"enemy can act", {3, 1}, true},
        {"enemy 1 targeted", {4, 1}, true},
        {"enemy 0 not targeted", {4, 0}, false},
        {"actor 2 uses command 3", {5, 2, 3}, true},
        {"actor 2 does not use command 4", {5, 2, 4}, false},
        {"actor 1 is not acting", {5, 1, 0}, false},
        {"unknown kind", {6, 0, 0}, false},
    };
    for (const TBranchCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Log.clear();
        // The first two logs sit one level deeper, inside the two arms. The third is back at level
        // 0 and runs either way, so {1, 3} or {2, 3} proves that one arm ran and that the script
        // went on after it.
        Run({{ecBattleConditionalBranch, 0, c.Params},
             {kLog, 1, {1}},
             {ecBattleElseBranch, 0},
             {kLog, 1, {2}},
             {kClose, 0},
             {kLog, 0, {3}}});
        EXPECT_EQ(Logged(), (std::vector<int32_t>{c.Holds ? 1 : 2, 3}));
    }
    // Every enemy targeted counts; a party target does not.
    Battle.Side = tsAllEnemies;
    Log.clear();
    Run({{ecBattleConditionalBranch, 0, {4, 1}}, {kLog, 1, {1}}, {kClose, 0}});
    EXPECT_EQ(Logged(), std::vector<int32_t>{1});
    Battle.Side = tsOneActor;
    Log.clear();
    Run({{ecBattleConditionalBranch, 0, {4, 1}}, {kLog, 1, {1}}, {kClose, 0}});
    EXPECT_TRUE(Logged().empty());
    // A missing actor or enemy raises, whereas an unknown kind of condition simply doesn't hold.
    EXPECT_THROW(Run({{ecBattleConditionalBranch, 0, {2, 9}}}), Exception);
    EXPECT_THROW(Run({{ecBattleConditionalBranch, 0, {3, 9}}}), Exception);
}

TEST_F(BattleCommandsTest, EndBattleLeavesTheInterpreter) {
    Log.clear();
    // The empty log shows that the line after the end of the battle was not reached.
    EXPECT_THROW(Run({{ecEndBattle, 0}, {kLog, 0, {1}}}), TBattleEnded);
    EXPECT_TRUE(Logged().empty());
    // Without a battle scene nothing happens.
    BattleSceneLink = nullptr;
    Run({{ecEndBattle, 0}, {kLog, 0, {1}}});
    EXPECT_EQ(Logged(), std::vector<int32_t>{1});
}

// ---- the battle steps of the party and equipment commands ----

TEST_F(BattleCommandsTest, RemovingAMemberInBattleMovesTheReadyHeroesUp) {
    Party({1, 2, 3, 4});
    // Ready: hero 3 (position 2), hero 2 (position 1), hero 4 (position 3).
    Battle.Ready = {2, 1, 3, -1, -1};
    // Hero 2 was at position 1. That entry leaves the queue, larger positions drop by one (2
    // becomes 1, 3 becomes 2), and the gap closes with -1 at the end. Without the shift the
    // entries would name the wrong heroes.
    Run({{ecChangePartyMembers, 0, {1, 0, 2}}}); // hero 2 leaves
    EXPECT_EQ(GamePartyInfo->MemberCount, 3);
    // Hero 3 is now at position 1 and hero 4 at position 2.
    EXPECT_EQ(Battle.Ready, (std::vector<int32_t>{1, 2, -1, -1, -1}));
    EXPECT_EQ(Battle.PartyChanges, 1);
    // Adding a member keeps the queue.
    Run({{ecChangePartyMembers, 0, {0, 0, 2}}});
    EXPECT_EQ(Battle.Ready, (std::vector<int32_t>{1, 2, -1, -1, -1}));
    // The scene is told of an added member too, although hero 2 doesn't return to the ready queue.
    EXPECT_EQ(Battle.PartyChanges, 2);
    // A member that is not there: nothing removed, the queue stays.
    Run({{ecChangePartyMembers, 0, {1, 0, 9}}});
    EXPECT_EQ(Battle.Ready, (std::vector<int32_t>{1, 2, -1, -1, -1}));
}

TEST_F(BattleCommandsTest, PartyCommandOffTheBattleLeavesTheSceneAlone) {
    Party({1, 2});
    Battle.Ready = {1, 0, -1, -1, -1};
    // The scene link is still set, so it is the current scene that decides. In battle, removing
    // hero 1 from position 0 would have turned the queue {1, 0} into {0, -1}; here it stays as it
    // was and the scene is not told.
    GameSystem->Scene = scField;
    Run({{ecChangePartyMembers, 0, {1, 0, 1}}});
    EXPECT_EQ(GamePartyInfo->MemberCount, 1);
    EXPECT_EQ(Battle.Ready, (std::vector<int32_t>{1, 0, -1, -1, -1}));
    EXPECT_EQ(Battle.PartyChanges, 0);
}

} // namespace
} // namespace kivo::test
