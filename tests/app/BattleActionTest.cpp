// The execution of battle actions on a battle set up by hand: the troop and
// the party placed, the scene's operations called directly, every random
// draw listed. The expected numbers are worked out from the battle rules:
//
//   miss chance m = (100 - hit rate x condition hit rate div 100)
//                   x ((agility(target) / agility(attacker) - 1) x 0.5 + 1)
//                   + 25 for a back-row actor (normal battle); a miss when
//                   m x 100 > Random(10000);
//   damage spread d + Random(h + 1) - h div 2 with h = max(1, 4 d div 10).
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/GameWindows.h"
#include "app/QS_Battle.h"
#include "data/QD_Animation.h"
#include "data/QD_Item.h"
#include "data/QD_Vocabulary.h"
#include "game/BattleFixture.h"
#include "game/MessagePool.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Screen.h"
#include "media/NimbraDraw.h"
#include "platform/Application.h"

namespace kivo::test {
namespace {

// Heroes 1 and 2 (attack 50, defence 20, agility 20, 100 HP, 40 SP) against
// a troop of two slimes (attack 10, defence 10, agility 10, 100 HP).
// Conditions: 5 is a poison, 6 evades physical attacks, 7 reflects skills.
class BattleActionTest : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        DbStatus->SetItemCount(7);
        DbStatus->ItemByID(4)->Restriction = 1;
        DbStatus->ItemByID(6)->Evasion = 1;
        DbStatus->ItemByID(7)->Reflect = 1;
        DbAnimation->SetItemCount(2);
        DbItem->SetItemCount(4);
        DbVocabulary->SetTerm(vtMiss, "Miss");
        Scene = std::make_unique<TQyrBattleScene>();
        Party({1, 2});
        Troop(1, {{1, 60, 100}, {1, 100, 100}});
        GameMonster->SetupTroop(1);
        GamePlayer->SetupBattlers();
    }
    void TearDown() override {
        Scene.reset();
        BattleTest::TearDown();
    }

    void Listed(std::initializer_list<int32_t> values) {
        Draws.Values.assign(values.begin(), values.end());
        Draws.Asked.clear();
    }
    // Every listed draw was asked for.
    void ExpectAllDrawn() { EXPECT_TRUE(Draws.Values.empty()) << Draws.Values.size() << " left"; }

    TQyrSkillItem& Skill(int32_t id, uint8_t scope, int32_t power) {
        TQyrSkillItem& s = *DbSkill->ItemByID(id);
        s.Scope = scope;
        s.Power = power;
        s.AttackRate = 0;
        s.SpiritRate = 0;
        s.Variance = 0;
        s.SPCost = 0;
        s.AffectsHP = 1;
        s.Animation = 1;
        return s;
    }

    std::unique_ptr<TQyrBattleScene> Scene;
};

// ---- the normal attack: hit and miss ----

TEST_F(BattleActionTest, MissChanceOfAnEnemyAttack) {
    // The slime hits for 60 div 2 - 20 div 4 = 25 (a front-row target takes
    // it whole); a listed spread of 5 keeps 25 (h = 10).
    DbMonster->ItemByID(1)->Attack = 60;
    struct TCase {
        const char* Name;
        int32_t EnemyAgility;
        int32_t Row;
        int32_t Condition;
        int32_t Threshold; // m x 100: a draw below it misses
    } cases[] = {
        {"hit rate 90, equal agility", 20, 0, bcNormal, 1000},
        {"target twice as agile", 10, 0, bcNormal, 1500},
        {"twice as agile in the back row", 10, 1, bcNormal, 4000},
        {"back row under a back attack", 20, 1, bcBackAttack, 1000},
        {"front row under a back attack", 20, 0, bcBackAttack, 3500},
        {"surrounded, front row", 20, 0, bcSurround, 3500},
        {"pincer, back row", 20, 1, bcPincer, 1000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        DbMonster->ItemByID(1)->Agility = c.EnemyAgility;
        BattleCondition = c.Condition;
        TQyrgMonsterItem& slime = Foe(0);
        TQyrgPlayerItem& hero = Member(0);
        hero.Row = c.Row;

        hero.HP = 100;
        Listed({c.Threshold - 1});
        Scene->Strike(slime, hero);
        EXPECT_EQ(hero.HP, 100);
        EXPECT_EQ(hero.PopupTimer, 223); // the miss text
        ExpectAllDrawn();

        // The target takes 75 % in the row that the condition shields (the
        // back row, the front row in a back attack, any row surrounded): 18,
        // kept by a spread of 3 (h = 7).
        const bool reduced = (c.Condition == bcNormal && c.Row == 1) ||
                             (c.Condition == bcBackAttack && c.Row == 0) ||
                             c.Condition == bcSurround;
        // hit roll, critical roll, spread, rate roll, release roll.
        Listed({c.Threshold, 0, reduced ? 3 : 5, 0, 9});
        Scene->Strike(slime, hero);
        EXPECT_EQ(hero.HP, reduced ? 82 : 75);
        ExpectAllDrawn();
    }
}

TEST_F(BattleActionTest, ATargetThatCannotActIsAlwaysHitAndAnEvaderAlwaysMissed) {
    DbMonster->ItemByID(1)->Attack = 60;
    TQyrgPlayerItem& hero = Member(0);
    hero.SetConditionTurns(4, 1); // cannot act: m = 0, and 0 > Random(10000) never holds
    // ... and the release roll tries condition 4 (no chance by damage).
    Listed({0, 0, 5, 0, 9, 0});
    Scene->Strike(Foe(0), hero);
    EXPECT_EQ(hero.HP, 75);
    ExpectAllDrawn();

    TQyrgPlayerItem& other = Member(1);
    other.SetConditionTurns(6, 1);
    Listed({});
    Scene->Strike(Foe(0), other);
    EXPECT_EQ(other.HP, 100);
    EXPECT_EQ(other.PopupTimer, 223);
    EXPECT_TRUE(Draws.Asked.empty());
}

// A hit rate far beyond 100 (a condition of the attacker's) makes the miss
// chance negative: the strike always hits, with no number overflowing on
// the way; the smallest rate always misses.
TEST_F(BattleActionTest, HitRatesAtTheEdgesOfTheirRange) {
    DbMonster->ItemByID(1)->Attack = 60;
    DbStatus->ItemByID(5)->HitRate = INT32_MAX;
    TQyrgMonsterItem& slime = Foe(0);
    slime.SetConditionTurns(5, 1);
    TQyrgPlayerItem& hero = Member(0);
    Listed({0, 0, 5, 0, 9});
    Scene->Strike(slime, hero);
    EXPECT_EQ(hero.HP, 75);
    ExpectAllDrawn();

    DbStatus->ItemByID(5)->HitRate = INT32_MIN;
    hero.HP = 100;
    Listed({9999});
    Scene->Strike(slime, hero);
    EXPECT_EQ(hero.HP, 100);
    EXPECT_EQ(hero.PopupTimer, 223);
    ExpectAllDrawn();
}

// Damage, healing, condition turns and chances from database values at the
// ends of the 32-bit range: every sum and product is taken wide and stops
// where its field does.
TEST_F(BattleActionTest, EffectsOfValuesAtTheEdgesOfTheirRange) {
    TQyrStatusItem& condition = *DbStatus->ItemByID(5);
    TQyrItemItem& potion = *DbItem->ItemByID(1);
    potion.Type = itMedicine;
    TQyrItemItem& armour = *DbItem->ItemByID(3);
    armour.Type = itArmor;
    armour.SetStateCount(5);
    armour.StateFlags.Set(5, 1);
    DbPlayer->ItemByID(2)->SetStateRankCount(5);
    DbPlayer->ItemByID(2)->StateRanks.Set(5, 2);
    struct TCase {
        const char* Name;
        std::function<void(TQyrBattleScene&, TQyrgPlayerItem& hero, TQyrgMonsterItem& foe)> Act;
        int32_t HeroHP, FoeHP;
    } cases[] = {
        {"a poison of the largest points and rate leaves 1 HP",
         [&](TQyrBattleScene& scene, TQyrgPlayerItem& hero, TQyrgMonsterItem&) {
             condition.HPEffect = 0;
             condition.BattleHPPoints = INT32_MAX;
             condition.BattleHPRate = INT32_MAX;
             condition.HoldTurns = INT32_MAX;
             hero.SetConditionTurns(5, 1);
             scene.ApplyTurnConditions(hero);
         },
         1, 100},
        {"a regeneration of the smallest points and rate gives nothing back",
         [&](TQyrBattleScene& scene, TQyrgPlayerItem& hero, TQyrgMonsterItem&) {
             condition.HPEffect = 1;
             condition.BattleHPPoints = INT32_MIN;
             condition.BattleHPRate = INT32_MIN;
             condition.HoldTurns = INT32_MAX;
             hero.HP = 40;
             hero.SetConditionTurns(5, 1);
             scene.ApplyTurnConditions(hero);
         },
         1, 100},
        {"a medicine of the largest points and rate fills the HP",
         [&](TQyrBattleScene& scene, TQyrgPlayerItem& hero, TQyrgMonsterItem&) {
             potion.HPPoints = INT32_MAX;
             potion.HPRate = INT32_MAX;
             hero.HP = 20;
             hero.Action.ItemID = 1;
             scene.UseMedicineOn(hero, hero);
         },
         100, 100},
        {"damage of the smallest number heals",
         [&](TQyrBattleScene& scene, TQyrgPlayerItem& hero, TQyrgMonsterItem&) {
             hero.HP = 20;
             scene.DamageHP(hero, INT32_MIN, 128, 0, 100);
         },
         100, 100},
        {"a critical strike of the largest damage defeats",
         [&](TQyrBattleScene& scene, TQyrgPlayerItem& hero, TQyrgMonsterItem& foe) {
             DbPlayer->ItemByID(1)->CriticalEnabled = 1;
             DbPlayer->ItemByID(1)->CriticalChance = 1;
             Listed({9999, 0, 0, 0, 0, 0}); // a hit, and a critical at any draw
             scene.LandStrike(hero, foe, true, 0.0, [] { return INT32_MAX; });
         },
         100, 0},
        {"the largest chance against the largest resistance does not take hold",
         [&](TQyrBattleScene& scene, TQyrgPlayerItem&, TQyrgMonsterItem&) {
             condition.RankChances[2] = INT32_MAX;
             armour.ConditionChance = INT32_MAX;
             TQyrgPlayerItem& other = Member(1);
             other.SetEquipmentRaw(esArmor, 3);
             EXPECT_FALSE(scene.TryInflictCondition(other, 5, INT32_MAX));
             EXPECT_FALSE(other.HasCondition(5));
         },
         100, 100},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TQyrgPlayerItem& hero = Member(0);
        TQyrgMonsterItem& foe = Foe(0);
        hero.HP = 100;
        foe.HP = 100;
        Listed({0, 0, 0, 0, 0, 0, 0, 0});
        c.Act(*Scene, hero, foe);
        EXPECT_EQ(hero.HP, c.HeroHP);
        EXPECT_EQ(foe.HP, c.FoeHP);
        hero.RemoveCondition(5);
    }
}

// ---- critical, charged and the spread ----

TEST_F(BattleActionTest, CriticalTriplesChargedDoublesAndTheyDoNotStack) {
    // Hero 1 without a weapon: 50 div 2 - 10 div 4 = 23, x 125 % in the front
    // row = 28. A critical rate of 100 / 4 = 25 % criticals below 2500.
    // Miss chance against the slower slime: 10 x ((10 / 20 - 1) x 0.5 + 1) =
    // 7.5, so a draw of 750 hits.
    DbPlayer->ItemByID(1)->CriticalEnabled = 1;
    DbPlayer->ItemByID(1)->CriticalChance = 4;
    struct TCase {
        const char* Name;
        bool Charged;
        int32_t CriticalDraw;
        int32_t Spread;   // listed Random(h + 1) that keeps the value
        int32_t SpreadOf; // h + 1
        int32_t Damage;
        bool Flash;
    } cases[] = {
        {"plain", false, 2500, 5, 12, 28, false},
        {"charged", true, 2500, 11, 23, 56, false},
        {"critical", false, 2499, 16, 34, 84, true},
        {"critical and charged", true, 2499, 16, 34, 84, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TQyrgPlayerItem& hero = Member(0);
        TQyrgMonsterItem& slime = Foe(0);
        slime.HP = 100;
        hero.Charged = c.Charged ? 1 : 0;
        GameScreen->StopFlash();
        GameScreen->FlashRed = 0;
        Listed({750, c.CriticalDraw, c.Spread, 0, 9});
        Scene->StrikeWithHand(hero, slime);
        EXPECT_EQ(slime.HP, 100 - c.Damage);
        EXPECT_EQ(hero.Charged, 0);
        EXPECT_EQ(Draws.Asked.size(), 5u);
        if (Draws.Asked.size() == 5) {
            EXPECT_EQ(Draws.Asked[2], c.SpreadOf);
        }
        EXPECT_EQ(GameScreen->FlashRed, c.Flash ? 28 : 0);
        EXPECT_EQ(slime.BlinkTimer, 20);
        ExpectAllDrawn();
    }
}

TEST_F(BattleActionTest, SpreadOfOneAndNoneOfZero) {
    // An attack of 12 against defence 20: 6 - 5 = 1; h = max(1, 0) = 1, so
    // 1 + Random(2) - 0 is 1 or 2.
    DbMonster->ItemByID(1)->Attack = 12;
    DbMonster->ItemByID(1)->Agility = 20;
    for (int32_t draw : {0, 1}) {
        Member(0).HP = 100;
        Listed({1000, 0, draw, 0, 9});
        Scene->Strike(Foe(0), Member(0));
        EXPECT_EQ(Member(0).HP, 100 - 1 - draw);
        ASSERT_EQ(Draws.Asked.size(), 5u);
        EXPECT_EQ(Draws.Asked[2], 2);
    }
    // An attack of 10: 5 - 5 = 0, no spread drawn.
    DbMonster->ItemByID(1)->Attack = 10;
    Member(0).HP = 100;
    Listed({1000, 0, 0, 9});
    Scene->Strike(Foe(0), Member(0));
    EXPECT_EQ(Member(0).HP, 100);
    EXPECT_EQ(Draws.Asked, (std::vector<int32_t>{10000, 10000, 100, 10}));
}

// ---- damage and the defend action ----

TEST_F(BattleActionTest, DefendHalvesAndTheStrongGuardQuarters) {
    TQyrgPlayerItem& hero = Member(0);
    struct TCase {
        bool Defends;
        bool StrongGuard;
        int32_t Amount;
        int32_t Taken;
    } cases[] = {
        {false, false, 25, 25}, {true, false, 25, 12}, {true, true, 25, 6},
        {false, true, 25, 25},  {true, true, 3, 0},
    };
    for (const TCase& c : cases) {
        hero.HP = 100;
        hero.Pose = 10;
        hero.Action.Kind = c.Defends ? akBasic : akNone;
        hero.Action.BasicAction = baDefend;
        hero.StrongGuard = c.StrongGuard ? 1 : 0;
        Listed({0, 9});
        EXPECT_TRUE(Scene->DamageHP(hero, c.Amount, 128, 10, 100));
        EXPECT_EQ(hero.HP, 100 - c.Taken) << c.Amount << " " << c.Defends << c.StrongGuard;
        EXPECT_EQ(hero.PopupTimer, 128);
        // A hit that hurts takes the hit pose and remembers the pose before.
        EXPECT_EQ(hero.Pose, c.Taken > 0 ? 8 : 10);
        if (c.Taken > 0) {
            EXPECT_EQ(hero.PendingPose, 10);
        }
        ExpectAllDrawn();
    }
}

TEST_F(BattleActionTest, DamageRollsItsRateCapsAtTheMaximumAndDefeats) {
    TQyrgMonsterItem& slime = Foe(0);
    Listed({50});
    EXPECT_FALSE(Scene->DamageHP(slime, 30, 128, 10, 50));
    EXPECT_EQ(slime.HP, 100);

    Listed({49, 9});
    EXPECT_TRUE(Scene->DamageHP(slime, 30, 128, 10, 50));
    EXPECT_EQ(slime.HP, 70);

    // A fatal blow: no release roll, the 36-frame fade of a defeated enemy.
    Listed({0});
    EXPECT_TRUE(Scene->DamageHP(slime, 20000, 128, 10, 100));
    EXPECT_EQ(slime.HP, 0);
    EXPECT_TRUE(slime.HasCondition(1));
    EXPECT_EQ(slime.VanishTimer, 36);
    ExpectAllDrawn();
}

TEST_F(BattleActionTest, DamageMayReleaseConditions) {
    // Condition 5 wears off by damage at 40 %; release chance 3 tenths.
    DbStatus->ItemByID(5)->DamageRecoveryChance = 40;
    TQyrgMonsterItem& slime = Foe(0);
    slime.SetConditionTurns(5, 1);
    Listed({0, 3}); // Random(10) = 3 is not below 3: nothing released
    Scene->DamageHP(slime, 1, 128, 3, 100);
    EXPECT_TRUE(slime.HasCondition(5));
    Listed({0, 2, 40}); // released by the roll, but 40 is not below 40
    Scene->DamageHP(slime, 1, 128, 3, 100);
    EXPECT_TRUE(slime.HasCondition(5));
    Listed({0, 2, 39});
    Scene->DamageHP(slime, 1, 128, 3, 100);
    EXPECT_FALSE(slime.HasCondition(5));
    ExpectAllDrawn();
}

// ---- conditions ----

TEST_F(BattleActionTest, InflictionTakesTheRankChanceAndTheEquipmentResistance) {
    // Hero 2 is of rank C for condition 5 (60 %) and wears armour that
    // resists it by 50 %: (100 x 60 div 100) x (100 - 50) div 100 = 30 %.
    DbPlayer->ItemByID(2)->SetStateRankCount(5);
    DbPlayer->ItemByID(2)->StateRanks.Set(5, 2);
    TQyrItemItem& armour = *DbItem->ItemByID(3);
    armour.Type = itArmor;
    armour.SetStateCount(5);
    armour.StateFlags.Set(5, 1);
    armour.ConditionChance = 50;
    TQyrgPlayerItem& hero = Member(1);
    hero.SetEquipmentRaw(esArmor, 3);
    ASSERT_EQ(hero.GetConditionRank(5), 2);
    ASSERT_EQ(hero.EquipmentConditionResist(5), 50);

    Listed({30});
    EXPECT_FALSE(Scene->TryInflictCondition(hero, 5, 100));
    EXPECT_FALSE(hero.HasCondition(5));
    Listed({29});
    EXPECT_TRUE(Scene->TryInflictCondition(hero, 5, 100));
    EXPECT_TRUE(hero.HasCondition(5));
    // Already affected: true without a roll.
    Listed({});
    EXPECT_TRUE(Scene->TryInflictCondition(hero, 5, 100));
    EXPECT_TRUE(Draws.Asked.empty());

    // A rate of 50 halves the chance once more: 15 %.
    hero.RemoveCondition(5);
    Listed({15});
    EXPECT_FALSE(Scene->TryInflictCondition(hero, 5, 50));
    Listed({14});
    EXPECT_TRUE(Scene->TryInflictCondition(hero, 5, 50));
    ExpectAllDrawn();
}

TEST_F(BattleActionTest, ConditionsCountOneTurnForEveryActionOfAnyBattler) {
    // Condition 5: a poison that takes 5 + 10 % of max HP (15) a turn and
    // lasts at least 10 turns.
    TQyrStatusItem& poison = *DbStatus->ItemByID(5);
    poison.HPEffect = 0;
    poison.BattleHPPoints = 5;
    poison.BattleHPRate = 10;
    poison.SPEffect = 2;
    poison.HoldTurns = 10;
    poison.RecoveryChance = 100;
    TQyrgPlayerItem& poisoned = Member(1);
    poisoned.SetConditionTurns(5, 1);

    // Hero 1 defends; the slimes observe: three actions, three ticks.
    Member(0).Action.Kind = akBasic;
    Member(0).Action.BasicAction = baDefend;
    Member(0).QueueState = 1;
    Listed({});
    EXPECT_TRUE(Scene->ExecuteAction(Member(0)));
    EXPECT_EQ(Member(0).Pose, 10);
    EXPECT_EQ(Member(0).QueueState, 2);
    EXPECT_EQ(poisoned.HP, 85);
    EXPECT_EQ(poisoned.GetConditionTurns(5), 2);
    Member(0).QueueState = 0;

    Foe(0).Action.Kind = akNone;
    EXPECT_TRUE(Scene->ExecuteAction(Foe(0)));
    Foe(1).Action.Kind = akNone;
    EXPECT_TRUE(Scene->ExecuteAction(Foe(1)));
    EXPECT_EQ(poisoned.HP, 55);
    EXPECT_EQ(poisoned.GetConditionTurns(5), 4);

    // A poison never kills.
    poisoned.HP = 3;
    Scene->ApplyTurnConditions(poisoned);
    EXPECT_EQ(poisoned.HP, 1);
    EXPECT_TRUE(Draws.Asked.empty());

    // After its 10 turns it wears off by the roll.
    poisoned.SetConditionTurns(5, 11);
    poison.RecoveryChance = 30;
    Listed({30});
    Scene->ApplyTurnConditions(poisoned);
    EXPECT_EQ(poisoned.GetConditionTurns(5), 12);
    Listed({29});
    Scene->ApplyTurnConditions(poisoned);
    EXPECT_FALSE(poisoned.HasCondition(5));
    ExpectAllDrawn();
}

// ---- the checks before an action ----

TEST_F(BattleActionTest, ActionsThatCannotBeCarriedOutAreDropped) {
    TQyrgPlayerItem& hero = Member(0);
    // A single-actor target beyond the party: the hero waits for a new
    // command (false), its queue state cleared.
    hero.Action.Kind = akBasic;
    hero.Action.BasicAction = baAttack;
    hero.Action.TargetSide = tsOneActor;
    hero.Action.TargetIndex = 2;
    hero.QueueState = 1;
    Scene->EventsEnabled = false;
    EXPECT_FALSE(Scene->ExecuteAction(hero));
    EXPECT_EQ(hero.QueueState, 0);
    EXPECT_TRUE(Scene->EventsEnabled);

    // A skill the enemy can no longer pay for is dropped (true).
    Skill(1, 1, 10).SPCost = 99;
    TQyrgMonsterItem& slime = Foe(0);
    slime.Action.Kind = akSkill;
    slime.Action.SkillID = 1;
    slime.Action.TargetSide = tsAllActors;
    slime.QueueState = 1;
    EXPECT_TRUE(Scene->ExecuteAction(slime));
    EXPECT_EQ(slime.QueueState, 0);

    // Enemies lose their actions while the party strikes first.
    Scene->FirstStrike = true;
    slime.Action.Kind = akNone;
    EXPECT_TRUE(Scene->ExecuteAction(slime));
    EXPECT_TRUE(Scene->FirstStrike);

    // Any battle animation makes the head of the queue wait.
    Scene->FirstStrike = false;
    GamePlayer->AnimationActive = 1;
    EXPECT_FALSE(Scene->ExecuteAction(slime));
    GamePlayer->AnimationActive = 0;
    // So does an actor whose poses still run.
    Member(1).QueueState = 2;
    EXPECT_FALSE(Scene->ExecuteAction(slime));
    EXPECT_FALSE(Scene->ExecuteAction(hero));
    EXPECT_TRUE(Draws.Asked.empty());
}

TEST_F(BattleActionTest, ADeadTargetMovesToTheLowestLivingOne) {
    TQyrgPlayerItem& hero = Member(0);
    hero.Action.TargetSide = tsOneEnemy;
    hero.Action.TargetIndex = 0;
    Kill(Foe(0));
    EXPECT_TRUE(Scene->RetargetIfDead(hero));
    EXPECT_EQ(hero.Action.TargetIndex, 1);
    Kill(Foe(1));
    EXPECT_FALSE(Scene->RetargetIfDead(hero));

    TQyrgMonsterItem& slime = Foe(0);
    slime.Action.TargetSide = tsOneActor;
    slime.Action.TargetIndex = 1;
    EXPECT_TRUE(Scene->RetargetIfDead(slime));
    EXPECT_EQ(slime.Action.TargetIndex, 1);
    Kill(Member(1));
    EXPECT_TRUE(Scene->RetargetIfDead(slime));
    EXPECT_EQ(slime.Action.TargetIndex, 0);
    slime.Action.TargetSide = tsAllActors;
    Kill(Member(0));
    EXPECT_TRUE(Scene->RetargetIfDead(slime));
}

// ---- skills ----

TEST_F(BattleActionTest, AHeroSkillOnAllEnemiesReflectedByOneHitsTheParty) {
    // Skill 2: power 30 on all enemies. The second slime reflects, so the
    // whole skill comes back at the party (every member takes 30).
    Skill(2, 1, 30);
    TQyrgPlayerItem& hero = Member(0);
    hero.Action.Kind = akSkill;
    hero.Action.SkillID = 2;
    hero.Action.TargetSide = tsAllEnemies;
    Foe(1).SetConditionTurns(7, 1);

    Scene->StartSkillAnimation(hero);
    EXPECT_EQ(GameMonster->AnimationActive, 1);
    EXPECT_EQ(GameMonster->AnimationTarget, -1);
    EXPECT_TRUE(Scene->ReflectPending);
    EXPECT_TRUE(Scene->StartReflectAnimation(hero));
    EXPECT_FALSE(Scene->ReflectPending);
    EXPECT_EQ(Scene->Reflector, &hero);
    EXPECT_EQ(Scene->ReflectSide, tsAllActors);
    EXPECT_EQ(GamePlayer->AnimationActive, 1);
    EXPECT_EQ(GamePlayer->AnimationTarget, -1);
    // Only once per cast.
    EXPECT_FALSE(Scene->StartReflectAnimation(hero));

    Listed({0, 9, 0, 9}); // each member: rate roll, release roll
    Scene->ApplySkillEffects(hero);
    EXPECT_EQ(Member(0).HP, 70);
    EXPECT_EQ(Member(1).HP, 70);
    EXPECT_EQ(Foe(0).HP, 100);
    EXPECT_EQ(Foe(1).HP, 100);
    ExpectAllDrawn();

    // Without a reflecting enemy every slime takes it.
    Foe(1).RemoveCondition(7);
    Scene->StartSkillAnimation(hero);
    EXPECT_FALSE(Scene->StartReflectAnimation(hero));
    Listed({0, 9, 0, 9});
    Scene->ApplySkillEffects(hero);
    EXPECT_EQ(Foe(0).HP, 70);
    EXPECT_EQ(Foe(1).HP, 70);
    ExpectAllDrawn();
}

TEST_F(BattleActionTest, AnEvadableSkillTakesTheUsersAgilityRatio) {
    // Skill 3 fails as evaded (kind 3) with hit rate 90: against a slime of
    // half the caster's agility x = 10 x 0.75 = 7.5 and r = 100 - 7 = 93;
    // cast by the slime on a hero twice as agile x = 10 x 1.5 = 15, r = 85.
    TQyrSkillItem& s = Skill(3, 0, 20);
    s.FailureMessage = 3;
    s.SuccessRate = 90;
    TQyrgPlayerItem& hero = Member(0);
    hero.Action.SkillID = 3;
    Listed({93});
    Scene->ApplySkillTo(hero, Foe(0));
    EXPECT_EQ(Foe(0).HP, 100);
    EXPECT_EQ(Foe(0).PopupTimer, 223);
    Listed({92, 9});
    Scene->ApplySkillTo(hero, Foe(0));
    EXPECT_EQ(Foe(0).HP, 80);

    TQyrgMonsterItem& slime = Foe(1);
    slime.Action.SkillID = 3;
    Listed({85});
    Scene->ApplySkillTo(slime, hero);
    EXPECT_EQ(hero.HP, 100);
    Listed({84, 9});
    Scene->ApplySkillTo(slime, hero);
    EXPECT_EQ(hero.HP, 80);

    // A target that cannot act never evades: r = 100.
    hero.SetConditionTurns(4, 1);
    Listed({99, 9});
    Scene->ApplySkillTo(slime, hero);
    EXPECT_EQ(hero.HP, 60);
    ExpectAllDrawn();
}

TEST_F(BattleActionTest, HealingAndRevival) {
    // Skill 4 heals 30 on one ally.
    TQyrSkillItem& heal = Skill(4, 3, 30);
    TQyrgPlayerItem& healer = Member(0);
    TQyrgPlayerItem& ally = Member(1);
    healer.Action.SkillID = 4;

    ally.HP = 50;
    Listed({0});
    Scene->ApplySkillTo(healer, ally);
    EXPECT_EQ(ally.HP, 80);

    // A fallen ally: a healing skill without revival does nothing at all.
    Kill(ally);
    Listed({});
    Scene->ApplySkillTo(healer, ally);
    EXPECT_EQ(ally.HP, 0);
    EXPECT_TRUE(Draws.Asked.empty());

    // With the cure of condition 1: the heal finds 0 HP, the cure leaves 1,
    // then 30 - 1 more.
    heal.SetStateCount(1);
    heal.StateFlags.Set(1, 1);
    Listed({0, 0});
    Scene->ApplySkillTo(healer, ally);
    EXPECT_EQ(ally.HP, 30);
    EXPECT_FALSE(ally.HasCondition(1));

    // A revival skill without HP restores a x max HP div 100 - 1 on top.
    heal.AffectsHP = 0;
    heal.Power = 50;
    Kill(ally);
    Listed({0});
    Scene->ApplySkillTo(healer, ally);
    EXPECT_EQ(ally.HP, 50);
    ExpectAllDrawn();
}

TEST_F(BattleActionTest, ASkillThatChangesNothingShowsTheMissText) {
    TQyrSkillItem& s = Skill(2, 0, 0);
    s.AffectsHP = 0;
    s.AffectsAttack = 1;
    s.Power = 10;
    TQyrgPlayerItem& hero = Member(0);
    hero.Action.SkillID = 2;
    // The slime's attack 10 may sink to 5: 5 of the 10 are taken.
    Listed({0});
    Scene->ApplySkillTo(hero, Foe(0));
    EXPECT_EQ(Foe(0).GetAttack(), 5);
    EXPECT_NE(Foe(0).PopupTimer, 223);
    Listed({0});
    Scene->ApplySkillTo(hero, Foe(0));
    EXPECT_EQ(Foe(0).PopupTimer, 223);
    ExpectAllDrawn();
}

TEST_F(BattleActionTest, AConditionThatTakesHoldCountsAsAnEffect) {
    // Skill 2 only inflicts condition 5; a slime's rank B gives 80 %.
    TQyrSkillItem& s = Skill(2, 0, 0);
    s.AffectsHP = 0;
    s.SetStateCount(5);
    s.StateFlags.Set(5, 1);
    TQyrgPlayerItem& hero = Member(0);
    hero.Action.SkillID = 2;
    Listed({80});
    Scene->ApplySkillTo(hero, Foe(0));
    EXPECT_FALSE(Foe(0).HasCondition(5));
    EXPECT_EQ(Foe(0).PopupTimer, 223);
    Listed({79});
    Scene->ApplySkillTo(hero, Foe(1));
    EXPECT_TRUE(Foe(1).HasCondition(5));
    EXPECT_NE(Foe(1).PopupTimer, 223);
    ExpectAllDrawn();
}

// ---- items ----

TEST_F(BattleActionTest, AMedicineOnAFallenAlly) {
    // Item 1 heals 50 and cures condition 1.
    TQyrItemItem& potion = *DbItem->ItemByID(1);
    potion.Type = itMedicine;
    potion.HPPoints = 50;
    potion.SetStateCount(1);
    potion.StateFlags.Set(1, 1);
    TQyrgPlayerItem& user = Member(0);
    TQyrgPlayerItem& ally = Member(1);
    user.Action.ItemID = 1;

    Kill(ally);
    Listed({0, 0}); // the heal's roll (no effect at 0 HP), the cure's roll
    Scene->UseMedicineOn(user, ally);
    EXPECT_EQ(ally.HP, 50);
    EXPECT_FALSE(ally.HasCondition(1));

    // On a living ally it only heals.
    ally.HP = 20;
    Listed({0, 0});
    Scene->UseMedicineOn(user, ally);
    EXPECT_EQ(ally.HP, 70);

    // Only for the fallen: nothing on the living.
    potion.DeadOnly = 1;
    Listed({});
    Scene->UseMedicineOn(user, ally);
    EXPECT_EQ(ally.HP, 70);

    // A member the item is not for is left alone.
    potion.DeadOnly = 0;
    potion.ActorFlags.SetCount(2, 1);
    potion.ActorFlags.Set(2, 0);
    Scene->UseMedicineOn(user, ally);
    EXPECT_EQ(ally.HP, 70);
    EXPECT_TRUE(Draws.Asked.empty());
}

// ---- the basic actions that do not speak ----

TEST_F(BattleActionTest, BasicActionsOfTheHeroes) {
    TQyrgPlayerItem& hero = Member(0);
    hero.Action.Kind = akBasic;

    hero.Action.BasicAction = baDefend;
    Scene->ExecuteBasic(hero);
    EXPECT_EQ(hero.Pose, 10);

    hero.Action.BasicAction = baNothing;
    Scene->ExecuteBasic(hero);
    EXPECT_EQ(hero.Pose, 17);

    hero.Action.BasicAction = baChangeRow;
    hero.DesiredRow = 0;
    Scene->ExecuteBasic(hero);
    EXPECT_EQ(hero.Pose, 11);
    EXPECT_EQ(hero.DesiredRow, 1);
    Scene->ExecuteBasic(hero);
    EXPECT_EQ(hero.DesiredRow, 0);

    hero.Action.BasicAction = baChargeUp;
    Scene->ExecuteBasic(hero);
    EXPECT_EQ(hero.Charged, 1);

    // An attack only prepares the poses (which strike later).
    hero.Action.BasicAction = baAttack;
    hero.Action.TargetSide = tsOneEnemy;
    hero.Action.TargetIndex = 0;
    Scene->ExecuteBasic(hero);
    EXPECT_EQ(hero.Pose, 12);
    EXPECT_EQ(hero.PoseFrameCounter, 0);
    EXPECT_EQ(Foe(0).HP, 100);
    EXPECT_TRUE(Draws.Asked.empty());
}

TEST_F(BattleActionTest, AttackMovesOfAHeroWithAWeapon) {
    // Item 2 is a weapon whose battle settings for hero 1 run up to the
    // target (movement 3) with after-images; the slime stands at x 60 with
    // a 40-pixel image (half width 20), y 100.
    TQyrItemItem& sword = *DbItem->ItemByID(2);
    sword.Type = itWeapon;
    TQyrCBADataItem& move = *sword.WeaponAnimations.FindItem(1);
    move.AfterImage = 1;
    TQyrgPlayerItem& hero = Member(0);
    hero.SetEquipmentRaw(esWeapon, 2);
    hero.Action.Kind = akBasic;
    hero.Action.BasicAction = baAttack;
    hero.Action.TargetSide = tsOneEnemy;
    hero.Action.TargetIndex = 0;
    Foe(0).X = 60;
    Foe(0).Y = 100;
    struct TCase {
        int32_t Movement;
        uint8_t Side;
        int32_t Facing, HomeX;
        int32_t WantFacing, WantMovement, StepX, StepY;
    } cases[] = {
        {3, tsOneEnemy, 0, 200, 0, 3, 80, 100},  // facing left, target on the left
        {3, tsOneEnemy, 1, 200, 0, 3, 80, 100},  // facing right: turns round
        {3, tsOneEnemy, 1, 20, 1, 3, 40, 100},   // facing right, target on the right
        {3, tsOneEnemy, 0, 20, 1, 3, 40, 100},   // facing left: turns round
        {1, tsOneEnemy, 0, 200, 0, 1, 176, 120}, // a step forward
        {2, tsOneEnemy, 1, 20, 1, 2, 44, 120},   // a jump forward
        {3, tsAllEnemies, 0, 200, 0, 0, -1, -1}, // no run at every enemy
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Movement * 10 + c.Facing);
        move.Movement = c.Movement;
        hero.Action.TargetSide = c.Side;
        hero.Facing = c.Facing;
        hero.HomeX = c.HomeX;
        hero.HomeY = 120;
        hero.StepX = hero.StepY = -1;
        Scene->PrepareAttackMove(hero);
        EXPECT_EQ(hero.Pose, 12);
        EXPECT_EQ(hero.Facing, c.WantFacing);
        EXPECT_EQ(hero.MovementStyle, c.WantMovement);
        EXPECT_EQ(hero.Afterimages, 1);
        if (c.StepX >= 0) {
            EXPECT_EQ(hero.StepX, c.StepX);
            EXPECT_EQ(hero.StepY, c.StepY);
        }
        EXPECT_EQ(hero.Trail[2][0], c.HomeX);
        EXPECT_EQ(hero.Trail[2][1], 120);
    }
}

TEST_F(BattleActionTest, AnEnemyEscapesOrBlowsItselfUp) {
    TQyrgMonsterItem& slime = Foe(0);
    Scene->EscapeAction(slime);
    EXPECT_EQ(slime.Present, 0);
    EXPECT_EQ(slime.VanishTimer, 36);
    EXPECT_FALSE(slime.IsAlive());

    // Self-destruction: attack 60 against defence 20: 60 - 10 = 50 to every
    // living member (h = 20, a listed 10 keeps 50).
    TQyrgMonsterItem& bomb = Foe(1);
    DbMonster->ItemByID(1)->Attack = 60;
    Kill(Member(1));
    Listed({10, 0, 9});
    Scene->SelfDestruct(bomb);
    EXPECT_EQ(bomb.Present, 0);
    EXPECT_EQ(bomb.BurstTimer, 20);
    EXPECT_EQ(Member(0).HP, 50);
    EXPECT_EQ(Member(1).HP, 0);
    ExpectAllDrawn();
}

TEST_F(BattleActionTest, AnEnemyAttackOnEveryMember) {
    // The slime (attack 60, agility 20) attacks the whole party: animation 1
    // over every member, then one strike each.
    DbMonster->ItemByID(1)->Attack = 60;
    DbMonster->ItemByID(1)->Agility = 20;
    TQyrgMonsterItem& slime = Foe(0);
    slime.Action.Kind = akBasic;
    slime.Action.BasicAction = baAttack;
    slime.Action.TargetSide = tsAllActors;
    Listed({1000, 0, 5, 0, 9, 999});
    Scene->BasicAttack(slime);
    EXPECT_EQ(GamePlayer->AnimationActive, 1);
    EXPECT_EQ(GamePlayer->AnimationID, 1);
    EXPECT_EQ(GamePlayer->AnimationTarget, -1);
    EXPECT_EQ(Member(0).HP, 75);
    EXPECT_EQ(Member(1).HP, 100);
    ExpectAllDrawn();
}

// ---- whole actions with their waits (battle frames on a drawing object) ----

class BattleActionFlowTest : public BattleActionTest {
protected:
    void SetUp() override {
        BattleActionTest::SetUp();
        Draw = std::make_unique<TNimbraDraw>(&Form, Platform.Services);
        Draw->SetScreenMode(smWindow);
        Draw->Initialize();
        GameDraw = Draw.get();
        Pool = std::make_unique<TQyrMessagePool>();
        MessagePool = Pool.get();
        Window = std::make_unique<TQyrMessageWindow>();
        MessageWindow = Window.get();
        Scene->TroopID = 1;
        BattleSceneLink = Scene.get();
    }
    void TearDown() override {
        BattleSceneLink = nullptr;
        MessageWindow = nullptr;
        MessagePool = nullptr;
        Window.reset();
        Pool.reset();
        GameDraw = nullptr;
        Draw.reset();
        BattleActionTest::TearDown();
    }
    // Queues the battler and runs the head of the queue once.
    void Run(TQyrgUnitItem& battler) {
        battler.QueueState = 1;
        Scene->Actions = {&battler};
        Scene->ExecuteNext();
    }

    TForm Form;
    std::unique_ptr<TNimbraDraw> Draw;
    std::unique_ptr<TQyrMessagePool> Pool;
    std::unique_ptr<TQyrMessageWindow> Window;
};

TEST_F(BattleActionFlowTest, AnEnemySkillOnThePartyReflectedByAHeroHitsEveryEnemy) {
    // The slime casts skill 2 (power 30, 5 SP) on the whole party; hero 2
    // reflects, so both slimes take 30 and the party nothing.
    TQyrSkillItem& s = Skill(2, 1, 30);
    s.SPCost = 5;
    TQyrgMonsterItem& caster = Foe(0);
    caster.Action.Kind = akSkill;
    caster.Action.SkillID = 2;
    caster.Action.TargetSide = tsAllActors;
    Member(1).SetConditionTurns(7, 1);
    // The reflection counts a turn (its wear-off roll never succeeds); then
    // each slime: rate roll, release roll.
    Listed({99, 0, 9, 0, 9});
    Run(caster);
    EXPECT_EQ(caster.SP, 45);
    EXPECT_EQ(Foe(0).HP, 70);
    EXPECT_EQ(Foe(1).HP, 70);
    EXPECT_EQ(Member(0).HP, 100);
    EXPECT_EQ(Member(1).HP, 100);
    EXPECT_EQ(Scene->Reflector, &caster);
    EXPECT_EQ(Scene->ReflectSide, tsAllEnemies);
    EXPECT_TRUE(Scene->Actions.empty());
    EXPECT_EQ(caster.Action.Kind, akNone);
    EXPECT_EQ(caster.QueueState, 0);
    ExpectAllDrawn();

    // Unreflected, it hurts the party.
    Member(1).RemoveCondition(7);
    caster.Action.Kind = akSkill;
    Listed({0, 9, 0, 9});
    Run(caster);
    EXPECT_EQ(Member(0).HP, 70);
    EXPECT_EQ(Member(1).HP, 70);
    EXPECT_EQ(Scene->Reflector, nullptr);
    ExpectAllDrawn();
}

TEST_F(BattleActionFlowTest, ADefendingEnemyKeepsItsDefenceUntilItsNextDecision) {
    TQyrgMonsterItem& slime = Foe(0);
    slime.Action.Kind = akBasic;
    slime.Action.BasicAction = baDefend;
    Listed({});
    Run(slime);
    EXPECT_EQ(Scene->BattleMessageWindow.Lines[0], "Defend");
    EXPECT_EQ(slime.Action.Kind, akBasic);
    EXPECT_EQ(slime.Action.BasicAction, baDefend);
    Listed({0, 9});
    Scene->DamageHP(slime, 25, 128, 10, 100);
    EXPECT_EQ(slime.HP, 88);
    ExpectAllDrawn();
}

TEST_F(BattleActionFlowTest, AnEnemyEscapesUnlessSurrounded) {
    TQyrgMonsterItem& slime = Foe(0);
    BattleCondition = bcSurround;
    slime.Action.Kind = akBasic;
    slime.Action.BasicAction = baEscape;
    Run(slime);
    EXPECT_EQ(Scene->BattleMessageWindow.Lines[0], "Escape");
    EXPECT_EQ(slime.Present, 1);
    EXPECT_EQ(slime.Action.BasicAction, baNothing);

    BattleCondition = bcNormal;
    slime.Action.Kind = akBasic;
    slime.Action.BasicAction = baEscape;
    Run(slime);
    EXPECT_EQ(slime.Present, 0);
    EXPECT_EQ(slime.VanishTimer, 36);
}

TEST_F(BattleActionFlowTest, AHeroThatFailsToEscapeDoesNothing) {
    TQyrgPlayerItem& hero = Member(0);
    hero.Action.Kind = akBasic;
    hero.Action.BasicAction = baEscape;
    hero.QueueState = 1;
    Scene->EscapeChance = 30;
    Listed({30});
    EXPECT_TRUE(Scene->ExecuteAction(hero));
    EXPECT_EQ(hero.Action.BasicAction, baNothing);
    EXPECT_EQ(hero.Pose, 15);
    EXPECT_EQ(Scene->EscapeChance, 40);
    EXPECT_NE(Scene->State, TQyrBattleScene::stEscaping);

    hero.Action.Kind = akBasic;
    hero.Action.BasicAction = baEscape;
    Listed({39});
    EXPECT_TRUE(Scene->ExecuteAction(hero));
    EXPECT_EQ(Scene->State, TQyrBattleScene::stEscaping);
    ExpectAllDrawn();
}

TEST_F(BattleActionFlowTest, AHeroUsesAnItemOnAFallenAlly) {
    TQyrItemItem& potion = *DbItem->ItemByID(1);
    potion.Name = "Elixir";
    potion.Type = itMedicine;
    potion.HPPoints = 40;
    potion.SetStateCount(1);
    potion.StateFlags.Set(1, 1);
    GamePartyInfo->GainItem(1, 2);
    TQyrgPlayerItem& hero = Member(0);
    Kill(Member(1));
    hero.Action.Kind = akItem;
    hero.Action.ItemID = 1;
    hero.Action.TargetSide = tsOneActor;
    hero.Action.TargetIndex = 1;
    hero.QueueState = 1;
    // The fallen ally's death counts a turn too (its wear-off roll never
    // succeeds); then the heal's roll (nothing at 0 HP) and the cure's.
    Listed({99, 0, 0});
    EXPECT_TRUE(Scene->ExecuteAction(hero));
    EXPECT_EQ(Member(1).HP, 40);
    EXPECT_FALSE(Member(1).HasCondition(1));
    EXPECT_EQ(GamePartyInfo->ItemCount(1), 1);
    EXPECT_EQ(hero.ActingKind, 2);
    // The item pose (6) ran out during the 40 frames of the item's name,
    // which freed the hero's place in the queue.
    EXPECT_EQ(hero.QueueState, 0);
    ExpectAllDrawn();
}

TEST_F(BattleActionFlowTest, AnEnemyAttacksTwiceWithADoubleAttack) {
    // Two strikes of 25 on hero 1 (equal agility: a miss below 1000).
    DbMonster->ItemByID(1)->Attack = 60;
    DbMonster->ItemByID(1)->Agility = 20;
    TQyrgMonsterItem& slime = Foe(0);
    slime.Action.Kind = akBasic;
    slime.Action.BasicAction = baDoubleAttack;
    slime.Action.TargetSide = tsOneActor;
    slime.Action.TargetIndex = 0;
    Listed({1000, 0, 5, 0, 9, 1000, 0, 5, 0, 9});
    Run(slime);
    EXPECT_EQ(Scene->BattleMessageWindow.Lines[0], "Double Attack");
    EXPECT_EQ(Member(0).HP, 50);
    ExpectAllDrawn();
}

TEST_F(BattleActionFlowTest, AHeroAttackStrikesWhenItsPosesReachTheHit) {
    // Hero 1 strikes slime 1 for 28 (see the critical test): the miss chance
    // 7.5 needs a draw below 750, the critical chance 100 / 30 % one up to 333.
    TQyrgPlayerItem& hero = Member(0);
    hero.Action.Kind = akBasic;
    hero.Action.BasicAction = baAttack;
    hero.Action.TargetSide = tsOneEnemy;
    hero.Action.TargetIndex = 0;
    Listed({750, 334, 5, 0, 9});
    Run(hero);
    EXPECT_TRUE(Scene->Actions.empty());
    EXPECT_EQ(hero.Pose, 12);
    EXPECT_EQ(hero.QueueState, 2);
    EXPECT_EQ(Foe(0).HP, 100);
    for (int32_t frame = 0; frame < 600 && hero.QueueState != 0; ++frame)
        Scene->Tick();
    EXPECT_EQ(hero.QueueState, 0);
    EXPECT_EQ(Foe(0).HP, 72);
    ExpectAllDrawn();
}

} // namespace
} // namespace kivo::test
