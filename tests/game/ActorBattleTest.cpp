#include <gtest/gtest.h>

#include <functional>

#include "data/QD_Animation.h"
#include "game/BattleFixture.h"
#include "game/QGD_Screen.h"

namespace kivo::test {
namespace {

// Actors 1..4 with attack 50 and no equipment; enemies of defence 10.
class ActorBattleTest : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        DbStatus->ItemByID(4)->RecoveryChance = 0;
        Troop(1, {{1, 60, 100}, {1, 100, 100}});
        GameMonster->SetupTroop(1);
    }
    TQyrSkillItem& Skill(int32_t id, uint8_t scope, int32_t power, int32_t cost) {
        TQyrSkillItem& s = *DbSkill->ItemByID(id);
        s.Scope = scope;
        s.Power = power;
        s.SPCost = cost;
        s.AttackRate = 0;
        s.SpiritRate = 0;
        s.Variance = 0;
        s.AffectsHP = 1;
        return s;
    }
};

TEST_F(ActorBattleTest, OwnPlacementRowsAndGauges) {
    Party({1, 2, 3});
    DbPlayer->ItemByID(1)->BattleX = 30; // front row: 6, raised to 24
    DbPlayer->ItemByID(1)->BattleY = 90;
    DbPlayer->ItemByID(2)->BattleX = 200;
    DbPlayer->ItemByID(3)->BattleX = 250;
    struct TCase {
        TQyrBattleCondition Condition;
        bool FirstStrike;
        int32_t HomeX[3];
        int32_t Gauge;
        int32_t Facing[3];
    } cases[] = {
        {bcNormal, false, {24, 200, 226}, GaugeMax / 2, {0, 0, 0}},
        {bcNormal, true, {24, 200, 226}, GaugeMax, {0, 0, 0}},
        {bcInitiative, false, {24, 200, 226}, GaugeMax, {0, 0, 0}},
        // 320 - (30 + 24), 320 - 200, 320 - (250 + 24).
        {bcBackAttack, false, {266, 120, 46}, 0, {0, 0, 0}},
        {bcSurround, false, {24, 200, 226}, GaugeMax, {0, 1, 0}},
        {bcPincer, false, {24, 200, 226}, 0, {0, 0, 0}},
    };
    for (const TCase& c : cases) {
        Member(0).Row = 0;
        Member(1).Row = 1;
        Member(2).Row = 0;
        BattleCondition = c.Condition;
        BattleFirstStrike = c.FirstStrike;
        GamePlayer->SetupBattlers();
        for (int32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(Member(k).HomeX, c.HomeX[k]) << c.Condition << " " << k;
            EXPECT_EQ(Member(k).X, c.HomeX[k]) << c.Condition << " " << k;
            EXPECT_EQ(Member(k).Y, k == 0 ? 90 : 120) << c.Condition << " " << k;
            EXPECT_EQ(Member(k).TimeGauge, c.Gauge) << c.Condition << " " << k;
            EXPECT_EQ(Member(k).Facing, c.Facing[k]) << c.Condition << " " << k;
            EXPECT_EQ(Member(k).Prepared, 1);
            EXPECT_EQ(Member(k).LastPose, 18);
        }
    }
}

TEST_F(ActorBattleTest, AutomaticPlacementAndTheFrontRowFallback) {
    Party({1, 2});
    DbBattle->AutoPlacement = 1;
    BattleFormation = 2;
    Member(0).Row = 1;
    Member(1).Row = 0;
    // The only front-row member cannot act and never recovers: everybody
    // moves to the front row for good.
    Member(1).SetConditionTurns(4, 1);
    Member(1).TimeGauge = 777;
    GamePlayer->SetupBattlers();
    EXPECT_EQ(Member(0).Row, 0);
    EXPECT_EQ(Member(1).Row, 0);
    for (int32_t k = 0; k < 2; ++k) {
        EXPECT_EQ(Member(k).HomeX, std::max(24, TQyrBattle::GetPartyX(bcNormal, 2, 24, k, 2, 0)));
        EXPECT_EQ(Member(k).HomeY, TQyrBattle::GetPartyY(bcNormal, 2, k, 2, 0) - 24);
    }
    EXPECT_EQ(Member(0).TimeGauge, GaugeMax / 2);
    EXPECT_EQ(Member(1).TimeGauge, 777);
    // A back row of capable members also moves forward.
    Member(1).SetConditionTurns(4, 0);
    Member(0).Row = 1;
    Member(1).Row = 1;
    GamePlayer->SetupBattlers();
    EXPECT_EQ(Member(0).Row, 0);
    EXPECT_EQ(Member(1).Row, 0);
}

TEST_F(ActorBattleTest, FacingAndResetPositions) {
    Party({1, 2});
    GamePlayer->SetupBattlers();
    // Enemies at 60 and 100 (the one at 60 hidden below).
    Member(0).X = 80;
    Member(1).X = 50;
    struct TCase {
        TQyrBattleCondition Condition;
        bool FirstHidden;
        int32_t Facing[2];
    } cases[] = {
        {bcNormal, false, {0, 1}},     // an enemy at or left of 80; none left of 50
        {bcNormal, true, {1, 1}},      // only the enemy at 100 counts
        {bcBackAttack, false, {1, 1}}, // an enemy at or right of each
        {bcSurround, false, {0, 1}},   {bcPincer, false, {0, 1}},
    };
    for (const TCase& c : cases) {
        Foe(0).Present = c.FirstHidden ? 0 : 1;
        BattleCondition = c.Condition;
        GamePlayer->UpdateFacing();
        EXPECT_EQ(Member(0).Facing, c.Facing[0]) << c.Condition;
        EXPECT_EQ(Member(1).Facing, c.Facing[1]) << c.Condition;
    }
    // A member joins: homes again without the lower limit, gauges kept, the
    // new member prepared.
    Foe(0).Present = 1;
    BattleCondition = bcNormal;
    DbPlayer->ItemByID(3)->BattleX = 30;
    Member(0).TimeGauge = 5;
    GamePartyInfo->AddMember(3);
    Member(2).Prepared = 0;
    Member(2).QueueState = 3;
    GamePlayer->ResetPositions();
    EXPECT_EQ(Member(2).HomeX, 6);
    EXPECT_EQ(Member(2).X, 6);
    EXPECT_EQ(Member(2).Facing, 1);
    EXPECT_EQ(Member(2).Prepared, 1);
    EXPECT_EQ(Member(2).QueueState, 0);
    EXPECT_EQ(Member(0).X, 196);
    EXPECT_EQ(Member(0).TimeGauge, 5);
}

TEST_F(ActorBattleTest, AttackRatings) {
    Party({1, 2});
    GamePlayer->SetupBattlers();
    TQyrgPlayerItem& hero = Member(0);
    // Damage: (50 div 2 - 10 div 4) x 125 % (front row) = 28.
    ASSERT_EQ(hero.AttackDamage(Foe(0)), 28);
    // First living enemy: r = 0.28 x 1.5 + 0.5 = 0.92; 0.37 + 0.92 x 1.5.
    Draws.Values = {37, 5};
    EXPECT_DOUBLE_EQ(hero.RateAttackOn(Foe(0)), 0.37 + 0.92 * 1.5);
    // Another enemy: 0.05 + 0.28 x 1.5.
    EXPECT_DOUBLE_EQ(hero.RateAttackOn(Foe(1)), 0.05 + 0.28 * 1.5);
    // A strike that kills the first living enemy outright.
    Foe(0).HP = 20;
    Draws.Values = {10};
    EXPECT_DOUBLE_EQ(hero.RateAttackOn(Foe(0)), 0.10 + (1.5 * 1.5 + 0.5) * 1.5);
    // The dead give 0 and draw nothing; the next one becomes the first.
    Kill(Foe(0));
    Draws.Asked.clear();
    Draws.Values = {0};
    EXPECT_EQ(hero.RateAttackOn(Foe(0)), 0.0);
    EXPECT_DOUBLE_EQ(hero.RateAttackOn(Foe(1)), 0.92 * 1.5);
    EXPECT_EQ(Draws.Asked, std::vector<int32_t>{100});
}

TEST_F(ActorBattleTest, SkillRatings) {
    Party({1, 2});
    GamePlayer->SetupBattlers();
    TQyrgPlayerItem& hero = Member(0);
    Skill(1, 0, 60, 10);
    // 60 / 100 = 0.6, less 10 / 40 x 0.25; first living: x 1.5 + 0.5.
    const double onFirst = (0.6 - 0.0625) * 1.5 + 0.5;
    EXPECT_DOUBLE_EQ(hero.RateSkillOn(1, Foe(0)), onFirst);
    EXPECT_DOUBLE_EQ(hero.RateSkillOn(1, Foe(1)), 0.6 - 0.0625);
    Draws.Values = {40};
    EXPECT_DOUBLE_EQ(hero.RateSkill(1), onFirst + 0.40);
    Skill(1, 1, 60, 10); // all enemies: the sum
    Draws.Values = {40};
    EXPECT_DOUBLE_EQ(hero.RateSkill(1), onFirst + (0.6 - 0.0625) + 0.40);
    // Percent cost: 40 x 50 div 100 = 20 of 40.
    DbSkill->ItemByID(1)->SPCostPercent = 1;
    DbSkill->ItemByID(1)->SPPercent = 50;
    EXPECT_DOUBLE_EQ(hero.RateSkillOn(1, Foe(1)), 0.6 - 0.125);

    // Healing 30 on a member missing 20 of 100: 20 / 100, less 8 / 40 x 0.125.
    Skill(2, 3, 30, 8);
    Member(1).HP = 80;
    EXPECT_DOUBLE_EQ(hero.RateSkillOn(2, Member(1)), 0.2 - 0.025);
    // At full HP it rates 0, so the rating draws nothing.
    EXPECT_EQ(hero.RateSkillOn(2, hero), 0.0);
    Draws.Values = {1};
    EXPECT_DOUBLE_EQ(hero.RateSkill(2), 0.2 - 0.025 + 0.01);
    Skill(2, 2, 30, 8); // the user, at full HP
    Draws.Asked.clear();
    EXPECT_EQ(hero.RateSkill(2), 0.0);
    EXPECT_TRUE(Draws.Asked.empty());
    // Reviving: power / 1000 + 1 on the dead when the skill lists death.
    TQyrSkillItem& revive = Skill(3, 3, 500, 0);
    revive.SetStateCount(1);
    revive.StateFlags.Set(1, 1);
    Kill(Member(1));
    EXPECT_DOUBLE_EQ(hero.RateSkillOn(3, Member(1)), 1.5);
    revive.StateFlags.Set(1, 0);
    EXPECT_EQ(hero.RateSkillOn(3, Member(1)), 0.0);
    // A skill beyond the SP rates 0.
    Skill(4, 0, 60, 41);
    EXPECT_EQ(hero.RateSkill(4), 0.0);
}

TEST_F(ActorBattleTest, AutomaticChoiceByControlKind) {
    Party({1, 2});
    GamePlayer->SetupBattlers();
    TQyrgPlayerItem& hero = Member(0);
    Skill(1, 0, 60, 10);
    hero.LearnSkill(1);
    struct TCase {
        const char* Name;
        std::function<void()> Arrange;
        std::vector<int32_t> Values, Asked;
        uint8_t Kind;
        uint8_t Side;
        int32_t Index;
    } cases[] = {
        // Skill 1.30625 + 0; attack 1.38 + 0 and 0.42 + 0: the attack; the
        // target drawn afresh: 1.38 + 0 against 0.42 + 0.99, the second.
        {"auto: attack, fresh target",
         [] {},
         {0, 0, 0, 0, 99},
         {100, 100, 100, 100, 100},
         akBasic,
         tsOneEnemy,
         1},
        // Power 100: 1.5 - 0.0625 on the first, x 1.5 + 0.5 = 2.65625: the
        // skill, at the enemy it rates highest (no draws for the target).
        {"auto: skill",
         [] { DbSkill->ItemByID(1)->Power = 100; },
         {0, 0, 0},
         {100, 100, 100},
         akSkill,
         tsOneEnemy,
         0},
        {"auto: skill, the first enemy dead",
         [this] {
             DbSkill->ItemByID(1)->Power = 100;
             Kill(Foe(0));
         },
         {0, 0},
         {100, 100},
         akSkill,
         tsOneEnemy,
         1},
        {"berserk",
         [this] { Member(0).SetConditionTurns(2, 1); },
         {1},
         {2},
         akBasic,
         tsOneEnemy,
         1},
        {"berserk at a dead enemy",
         [this] {
             Member(0).SetConditionTurns(2, 1);
             Kill(Foe(0));
         },
         {ecEnd},
         {2},
         akBasic,
         tsOneEnemy,
         0},
        {"confused",
         [this] { Member(0).SetConditionTurns(3, 1); },
         {1},
         {2},
         akBasic,
         tsOneActor,
         1},
        {"unable to act", [this] { Member(0).SetConditionTurns(4, 1); }, {}, {}, akNone, tsNone, 0},
    };
    for (const TCase& c : cases) {
        DbSkill->ItemByID(1)->Power = 60;
        GameMonster->SetupTroop(1);
        hero.FullRecover();
        c.Arrange();
        Draws.Asked.clear();
        Draws.Values.assign(c.Values.begin(), c.Values.end());
        hero.ChooseAction();
        EXPECT_EQ(Draws.Asked, c.Asked) << c.Name;
        EXPECT_EQ(hero.Action.Kind, c.Kind) << c.Name;
        EXPECT_EQ(hero.Action.TargetSide, c.Side) << c.Name;
        EXPECT_EQ(hero.Action.TargetIndex, c.Index) << c.Name;
        if (c.Kind == akSkill) {
            EXPECT_EQ(hero.Action.SkillID, 1) << c.Name;
        }
        if (c.Kind == akBasic) {
            EXPECT_EQ(hero.Action.BasicAction, baAttack) << c.Name;
        }
    }
}

// One enemy of 56 HP: the attack rates (0.5 x 1.5 + 0.5) x 1.5 = 1.875 plus
// its draw; reviving a dead member with power 875 rates 0.875 + 1 plus its
// draw. Equal ratings leave the attack; power 876 wins.
TEST_F(ActorBattleTest, ASkillRatedLikeTheAttackIsNotChosen) {
    Troop(2, {{1}});
    DbMonster->ItemByID(1)->MaxHP = 56;
    GameMonster->SetupTroop(2);
    Party({1, 2});
    GamePlayer->SetupBattlers();
    TQyrgPlayerItem& hero = Member(0);
    TQyrSkillItem& revive = Skill(1, 3, 875, 0);
    revive.AffectsHP = 0;
    revive.SetStateCount(1);
    revive.StateFlags.Set(1, 1);
    hero.LearnSkill(1);
    Kill(Member(1));
    Draws.Values = {37, 37, 0};
    hero.ChooseAction();
    EXPECT_EQ(hero.Action.Kind, akBasic);
    EXPECT_EQ(hero.Action.TargetIndex, 0);
    revive.Power = 876;
    Draws.Values = {37, 37};
    hero.ChooseAction();
    EXPECT_EQ(hero.Action.Kind, akSkill);
    EXPECT_EQ(hero.Action.TargetSide, tsOneActor);
    EXPECT_EQ(hero.Action.TargetIndex, 1);
}

TEST_F(ActorBattleTest, PartySideAnimationAndFrozenBattlers) {
    Party({1, 2});
    GamePlayer->SetupBattlers();
    DbAnimation->SetItemCount(1);
    TQyrAnimationItem& anim = *DbAnimation->ItemByID(1);
    anim.Frames.SetItemCount(2);
    TQyrAnimationTimingItem& timing = *anim.Timings.AddItem();
    timing.Frame = 1;
    timing.FlashScope = 1;
    timing.FlashBlue = 9;
    timing.FlashStrength = 12; // 12 x 7 div 6 = 14 on its first frame
    timing.Shake = 2;
    GamePlayer->ShowAnimation(1, 1, -1);
    GamePlayer->UpdateBattle();
    for (int32_t k = 0; k < 2; ++k) {
        EXPECT_EQ(Member(k).FlashBlue, 9);
        EXPECT_EQ(Member(k).FlashLevel, 14.0);
        EXPECT_EQ(Member(k).PoseFrameCounter, 2);
    }
    EXPECT_EQ(GameScreen->ShakeFrames, 30);
    GamePlayer->UpdateBattle();
    GamePlayer->UpdateBattle();
    EXPECT_TRUE(GamePlayer->AnimationActive);
    GamePlayer->UpdateBattle();
    EXPECT_FALSE(GamePlayer->AnimationActive);
    // An ID of 0 has nothing to play.
    GamePlayer->ShowAnimation(0, 0, 0);
    GamePlayer->UpdateBattle();
    EXPECT_FALSE(GamePlayer->AnimationActive);
    // While a troop page runs, the battlers keep their counters.
    Member(0).PopupTimer = 10;
    GameBattleScripter->PushScript(0, MakeScript({{ecEnd}}));
    GamePlayer->UpdateBattle();
    EXPECT_EQ(Member(0).PoseFrameCounter, 10);
    EXPECT_EQ(Member(0).PopupTimer, 10);
    GameBattleScripter->Clear();
    GamePlayer->UpdateBattle();
    EXPECT_EQ(Member(0).PoseFrameCounter, 12);
    EXPECT_EQ(Member(0).PopupTimer, 6);
    Member(0).TurnCounter = 3;
    GamePlayer->ResetTurnCounters();
    EXPECT_EQ(Member(0).TurnCounter, 0);
    GamePlayer->ShowAnimation(1, 0, 0);
    GamePlayer->ClearAnimation();
    EXPECT_FALSE(GamePlayer->AnimationActive);
    EXPECT_EQ(GamePlayer->AnimationID, 0);
}

} // namespace
} // namespace kivo::test
