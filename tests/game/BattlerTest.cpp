/*
 * Checks the rules that actors and enemies share in battle: HP and SP, parameters, attribute
 * ranks, damage, skill use, conditions, and the flash, shake and popup. TTestBattler supplies the
 * values a battler is asked for, so each expected number can be worked out by hand, while the
 * tests change the database rows of conditions, attributes and skills themselves. Conditions tie
 * the parts together, since adding or removing one can alter HP, the chosen action, parameters and
 * the skills that can be used. The scene and the battle condition are globals that change results,
 * so the fixture sets both before each test.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <set>

#include "data/DataBaseObj.h"
#include "data/QD_Attrib.h"
#include "data/QD_Skill.h"
#include "data/QD_Status.h"
#include "data/QD_System.h"
#include "data/QD_Vocabulary.h"
#include "game/QGD_Party.h"
#include "game/QGD_System.h"
#include "game/QGD_Teleport.h"
#include "game/QGD_Unit.h"
#include "game/SaveData.h"
#include "media/NimbraSheet.h"
#include "support/MapBuilder.h"

namespace kivo {
namespace {

// A battler whose own values the test sets.
class TTestBattler : public TQyrgUnitItem {
public:
    // Clear leaves HP at 0 without the death condition, so a test that needs a living battler sets
    // HP first.
    explicit TTestBattler(bool actor = false, int32_t id = 1) : TQyrgUnitItem(id), Actor(actor) {
        Clear();
    }
    std::string GetName() const override { return "Tester"; }
    int32_t GetMaxHP() const override { return MaxHP; }
    int32_t GetMaxSP() const override { return MaxSP; }
    int32_t GetBaseAttack() const override { return Attack; }
    int32_t GetBaseDefense() const override { return Defense; }
    int32_t GetBaseSpirit() const override { return Spirit; }
    int32_t GetBaseAgility() const override { return Agility; }
    // An attribute without an entry has rank 2, the middle of 0 to 4, at which damage stays at
    // 100% unless a test changes the rate.
    int32_t GetAttributeRankBase(int32_t attribute) const override {
        const auto it = Ranks.find(attribute);
        return it == Ranks.end() ? 2 : it->second;
    }
    int32_t GetConditionRank(int32_t) const override { return 2; }
    bool AttackHasAttribute(int32_t attribute) const override {
        return Weapon.count(attribute) > 0;
    }
    double GetCriticalRate() const override { return 0.0; }
    int32_t GetHitRate() const override { return 90; }
    bool HalvesSPCost() const override { return Halves; }
    bool IsSameKind(const TQyrgUnitItem& other) const override { return other.IsActor() == Actor; }
    bool IsActor() const override { return Actor; }
    bool IsEnemy() const override { return !Actor; }
    // Only counts the calls, so a test can see whether a condition made the battler choose anew;
    // Action stays as the test set it.
    void ChooseAction() override { Choices++; }

    bool Actor;
    int32_t MaxHP = 100, MaxSP = 50;
    int32_t Attack = 100, Defense = 40, Spirit = 30, Agility = 20;
    std::map<int32_t, int32_t> Ranks;
    std::set<int32_t> Weapon;
    bool Halves = false;
    int32_t Choices = 0;
};

// The database with six conditions (2..6 of priority 50, no restriction,
// lasting 0) and four attributes (1, 2 physical; 3, 4 magical), and the
// game state for the scene.
class BattlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        DbStatus->SetItemCount(6);
        DbAttrib->SetItemCount(4);
        DbAttrib->ItemByID(3)->AttributeType = 1;
        DbAttrib->ItemByID(4)->AttributeType = 1;
        DbSkill->SetItemCount(3);
        // The tables get their sizes before the save data is made, and GameSystem is used only
        // after it.
        Data = std::make_unique<TQyrgSaveData>();
        GameSystem->Scene = scField;
        BattleCondition = bcNormal;
    }
    void TearDown() override {
        Data.reset();
        BattleCondition = bcNormal;
    }
    TQyrStatusItem& Condition(int32_t id) { return *DbStatus->ItemByID(id); }
    TQyrSkillItem& Skill(int32_t id) { return *DbSkill->ItemByID(id); }

    // Declared before Data, so it is destroyed after it and the game state never outlives the
    // database.
    TQyrDataBase Database;
    std::unique_ptr<TQyrgSaveData> Data;
};

// ---- HP and SP ----

enum class THpOp { Recover, Damage, DamageByEvent, DamageNoKill };

struct THpCase {
    const char* Name;
    int32_t StartHP;
    THpOp Op;
    int32_t Amount;
    bool CanKill;
    int32_t HP;
    // The amount that really took effect, not the one asked for: 70 damage at 50 HP gives 50, or
    // 49 if the battler must live. DamageHPByEvent returns nothing, so its rows hold 0.
    int32_t Result; // of the operations that return one
    // The popup timer after the call. Healing and damage short of the limit start it at 131;
    // damage that reaches 0 HP or the 1 HP floor starts it at 127, as does event damage. A call
    // that changes nothing leaves it at 0.
    int32_t Timer;
    bool Dead;
};

TEST_F(BattlerTest, HPOperationsKeepTheBoundsAndTheDeathRule) {
    // The INT_MAX rows guard the arithmetic: 50 + INT_MAX does not fit in 32 bits, so the amount
    // has to be limited before it is added. The dead neither heal nor take damage, and get no
    // popup.
    const THpCase cases[] = {
        {"recover", 50, THpOp::Recover, 30, false, 80, 30, 131, false},
        {"recover to max", 50, THpOp::Recover, 80, false, 100, 50, 131, false},
        {"recover huge", 50, THpOp::Recover, INT_MAX, false, 100, 50, 131, false},
        {"recover the dead", 0, THpOp::Recover, 30, false, 0, 0, 0, true},
        {"damage", 50, THpOp::Damage, 20, true, 30, 20, 131, false},
        {"damage kills", 50, THpOp::Damage, 70, true, 0, 50, 127, true},
        {"damage without kill", 50, THpOp::Damage, 70, false, 1, 49, 127, false},
        {"damage huge", 50, THpOp::Damage, INT_MAX, true, 0, 50, 127, true},
        {"damage the dead", 0, THpOp::Damage, 20, true, 0, 0, 0, true},
        {"no-kill damage", 50, THpOp::DamageNoKill, 70, false, 1, 49, 127, false},
        {"no-kill at 1 HP", 1, THpOp::DamageNoKill, 5, false, 1, 0, 0, false},
        {"no-kill of 0", 50, THpOp::DamageNoKill, 0, false, 50, 0, 0, false},
        {"event damage kills", 50, THpOp::DamageByEvent, 70, true, 0, 0, 127, true},
        {"event damage spares", 50, THpOp::DamageByEvent, 70, false, 1, 0, 127, false},
        {"event damage of 0", 50, THpOp::DamageByEvent, 0, true, 50, 0, 0, false},
    };
    for (const THpCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTestBattler b;
        // HP is 0 from the start, but it is condition 1 that makes the battler dead, so the dead
        // cases go through AddCondition.
        if (c.StartHP == 0)
            b.AddCondition(1);
        else
            b.HP = c.StartHP;
        int32_t result = 0;
        switch (c.Op) {
        case THpOp::Recover:
            result = b.RecoverHP(c.Amount);
            break;
        case THpOp::Damage:
            result = b.DamageHP(c.Amount, c.CanKill);
            break;
        case THpOp::DamageByEvent:
            b.DamageHPByEvent(c.Amount, c.CanKill);
            break;
        case THpOp::DamageNoKill:
            result = b.DamageHPNoKill(c.Amount);
            break;
        }
        EXPECT_EQ(b.HP, c.HP);
        EXPECT_EQ(result, c.Result);
        EXPECT_EQ(b.PopupTimer, c.Timer);
        EXPECT_EQ(b.HasCondition(1), c.Dead);
    }
}

TEST_F(BattlerTest, SPStaysWithinZeroAndMax) {
    TTestBattler b;
    b.SP = 20;
    // Like the HP operations these return the real change: from 20 only 30 fits below the maximum
    // of 50. SP changes start no popup, as the last check shows.
    EXPECT_EQ(b.RecoverSP(100), 30);
    EXPECT_EQ(b.SP, 50);
    EXPECT_EQ(b.LoseSP(INT_MAX), 50);
    EXPECT_EQ(b.SP, 0);
    EXPECT_EQ(b.RecoverSP(INT_MAX), 50);
    EXPECT_EQ(b.PopupTimer, 0);
}

TEST_F(BattlerTest, FullRecoverClearsConditionsAndFills) {
    TTestBattler b;
    b.AddCondition(1);
    b.AddCondition(3);
    b.SP = 5;
    b.FullRecover();
    EXPECT_EQ(b.HP, 100);
    EXPECT_EQ(b.SP, 50);
    EXPECT_FALSE(b.HasCondition(1));
    EXPECT_FALSE(b.HasCondition(3));
}

TEST_F(BattlerTest, HPAndSPColors) {
    TTestBattler b;
    b.MaxSP = 0;
    // Color 5 marks HP 0 and 4 a quarter of the maximum or less: 25 of 100 is still 4, 26 is 0.
    EXPECT_EQ(b.HPColor(), 5);
    // With a maximum of 0, SP 0 would pass the quarter test as well; a battler that has no SP at
    // all keeps the plain color.
    EXPECT_EQ(b.SPColor(), 0);
    b.HP = 25;
    EXPECT_EQ(b.HPColor(), 4);
    b.HP = 26;
    EXPECT_EQ(b.HPColor(), 0);
    b.MaxSP = 40;
    b.SP = 10;
    EXPECT_EQ(b.SPColor(), 4);
    b.SP = 11;
    EXPECT_EQ(b.SPColor(), 0);
}

// ---- battle parameters ----

TEST_F(BattlerTest, BattleModifiersStayBetweenMinusHalfAndTheBase) {
    TTestBattler b;
    b.Attack = 51;
    b.Defense = 20;
    // The lower limit is half the base, 51 / 2 = 25 rounded down, which leaves 51 - 25 = 26. The
    // return value is the change made.
    EXPECT_EQ(b.ChangeBattleParam(prAttack, -1000), -25);
    EXPECT_EQ(b.GetBattleModifier(prAttack), -25);
    EXPECT_EQ(b.GetAttack(), 26);
    // The upper limit is the base itself, so the modifier goes from -25 to 51, a change of 76, and
    // attack ends at 2 x 51 = 102.
    EXPECT_EQ(b.ChangeBattleParam(prAttack, 1000), 76);
    EXPECT_EQ(b.GetAttack(), 102);
    // The Neg variant takes the amount to lower by and returns how much was lowered: 10 reaches
    // the limit of half of 20, and the second call can do nothing more.
    EXPECT_EQ(b.ChangeBattleParamNeg(prDefense, 10), 10);
    EXPECT_EQ(b.ChangeBattleParamNeg(prDefense, 10), 0);
    EXPECT_EQ(b.GetBattleModifier(prDefense), -10);
    // INT_MIN has no positive counterpart in 32 bits, so plain negation would overflow. Lowering
    // by it must come out as the largest raise, 30, reported as -30.
    EXPECT_EQ(b.ChangeBattleParamNeg(prSpirit, INT_MIN), -30);
    EXPECT_EQ(b.GetBattleModifier(prSpirit), 30);
    // Maximum HP and numbers past the four battle parameters have no modifier; nothing changes and
    // 0 comes back.
    EXPECT_EQ(b.ChangeBattleParam(prMaxHP, 5), 0);
    EXPECT_EQ(b.ChangeBattleParam(6, 5), 0);
    b.ResetBattle();
    EXPECT_EQ(b.GetBattleModifier(prAttack), 0);
    EXPECT_EQ(b.GetBattleModifier(prSpirit), 0);
}

TEST_F(BattlerTest, ConditionEffectsOnParameters) {
    // 2 has another effect, 3 halves attack and spirit, 4 doubles them.
    for (int32_t id : {2, 3, 4}) {
        Condition(id).AffectsAttack = 1;
        Condition(id).AffectsSpirit = 1;
    }
    Condition(2).ParameterEffect = 2;
    Condition(3).ParameterEffect = 0;
    Condition(4).ParameterEffect = 1;
    struct TCase {
        std::vector<int32_t> Active;
        int32_t Attack, Spirit;
    };
    // Attack combines every condition; spirit takes the lowest ID only.
    const TCase cases[] = {
        {{}, 41, 41},     {{3}, 20, 20}, {{4}, 82, 82},    {{3, 4}, 41, 20},
        {{4, 3}, 41, 20}, {{2}, 41, 41}, {{2, 3}, 20, 41}, {{2, 4}, 82, 41},
    };
    // Halving 41 gives 20 and doubling that would give 40, yet {3, 4} leaves 41: both effects
    // together cancel out instead of being applied in turn. The order in which conditions are
    // added does not matter.
    for (const TCase& c : cases) {
        TTestBattler b;
        b.Attack = 41;
        b.Spirit = 41;
        for (int32_t id : c.Active)
            b.AddCondition(id);
        EXPECT_EQ(b.GetAttack(), c.Attack) << ::testing::PrintToString(c.Active);
        EXPECT_EQ(b.GetSpirit(), c.Spirit) << ::testing::PrintToString(c.Active);
    }
    TTestBattler low;
    low.Attack = 1;
    low.AddCondition(3);
    // Half of 1 rounds down to 0, but a parameter never falls below 1.
    EXPECT_EQ(low.GetAttack(), 1);
    TTestBattler high;
    high.Attack = 20000;
    high.AddCondition(4);
    // The result is twice 9999, not twice 20000: the limit of 9999 takes hold before the doubling.
    EXPECT_EQ(high.GetAttack(), 19998);
    TTestBattler none;
    none.Attack = 0;
    none.Defense = -5;
    EXPECT_EQ(none.GetAttack(), 1);
    EXPECT_EQ(none.GetDefense(), 1);
}

TEST_F(BattlerTest, AttributeRanksMoveOneStepAtMost) {
    TTestBattler b;
    b.Ranks = {{1, 0}, {2, 2}, {3, 4}};
    // Lowering means a smaller rank number, and rank 0 is the end of the scale. The shift is
    // limited as well, to one step either way from the base rank: attribute 2 can go from 2 to 1
    // or 3 and no further.
    EXPECT_FALSE(b.LowerAttributeRank(1));
    EXPECT_TRUE(b.LowerAttributeRank(2));
    EXPECT_EQ(b.GetAttributeRank(2), 1);
    EXPECT_FALSE(b.LowerAttributeRank(2));
    EXPECT_TRUE(b.RaiseAttributeRank(2));
    EXPECT_TRUE(b.RaiseAttributeRank(2));
    EXPECT_EQ(b.GetAttributeRank(2), 3);
    EXPECT_FALSE(b.RaiseAttributeRank(2));
    EXPECT_FALSE(b.RaiseAttributeRank(3));
    EXPECT_TRUE(b.LowerAttributeRank(3));
    EXPECT_EQ(b.GetAttributeRank(3), 3);
    // Attribute 9 lies outside the table of four: it is refused and its shift reads 0, without an
    // error.
    EXPECT_FALSE(b.RaiseAttributeRank(9));
    EXPECT_EQ(b.GetAttributeShift(9), 0);
    b.ResetBattle();
    EXPECT_EQ(b.GetAttributeRank(2), 2);
    // The shifts are stored unsigned with 1 added, so 1 means none, while GetAttributeShift gives
    // -1, 0 or 1.
    EXPECT_EQ(b.AttributeShifts, std::vector<uint16_t>(4, 1));
}

// ---- damage ----

TEST_F(BattlerTest, AttributeRatesCombinePhysicalAndMagical) {
    DbAttrib->ItemByID(4)->RankRates[2] = -100;
    TTestBattler target;
    target.Ranks = {{1, 0}, {2, 3}, {3, 3}, {4, 2}};
    struct TCase {
        std::vector<int32_t> Attributes;
        int32_t Value;
    };
    // Ranks give the rates 1: 300, 2: 50, 3: 50, 4: -100.
    const TCase cases[] = {
        {{}, 35},     {{1}, 105},  {{2}, 17},     {{1, 2}, 105}, {{3}, 17},
        {{1, 3}, 52}, {{2, 3}, 8}, {{1, 4}, -35}, {{3, 4}, 17},  {{9}, 35},
    };
    // Within a kind the highest rate counts: {1, 2} uses 300 and not 50. The two kinds multiply,
    // rounding down after each: 35 x 300% = 105, then 50% gives 52. If one kind is negative, the
    // lower rate is used alone, so {1, 4} gives -35 and not -105. Attribute 9 is not in the table
    // and counts for nothing.
    for (const TCase& c : cases)
        EXPECT_EQ(ApplyAttributeRates(c.Attributes, target, 35), c.Value)
            << ::testing::PrintToString(c.Attributes);
}

TEST_F(BattlerTest, NormalAttackByRowAndBattleCondition) {
    struct TCase {
        bool ActorAttacker;
        int32_t AttackerRow;
        bool ActorTarget;
        int32_t TargetRow;
        int32_t Condition;
        int32_t Damage;
    };
    // Attack 100 against defence 40: 50 - 10 = 40 before rows.
    const TCase cases[] = {
        {false, 0, false, 0, bcNormal, 40},    {true, 0, false, 0, bcNormal, 50},
        {true, 1, false, 0, bcNormal, 40},     {true, 0, false, 0, bcInitiative, 50},
        {true, 0, false, 0, bcBackAttack, 40}, {true, 1, false, 0, bcBackAttack, 50},
        {true, 1, false, 0, bcSurround, 50},   {true, 0, false, 0, bcPincer, 40},
        {false, 0, true, 1, bcNormal, 30},     {false, 0, true, 0, bcNormal, 40},
        {false, 0, true, 0, bcBackAttack, 30}, {false, 0, true, 1, bcBackAttack, 40},
        {false, 0, true, 0, bcSurround, 30},   {false, 0, true, 1, bcPincer, 40},
        {true, 0, true, 0, bcSurround, 37},    {true, 1, true, 1, bcInitiative, 30},
    };
    for (const TCase& c : cases) {
        // An actor attacking from row 0 deals 125%, and an actor hit in row 1 takes 75%. A back
        // attack swaps the rows for both rules. Surrounded, an attacker in row 1 gets the bonus
        // too and a target in row 0 the cut: 40, 50, then 37. In a pincer the rows bring neither.
        // Enemies get no bonus and no cut.
        BattleCondition = c.Condition;
        TTestBattler attacker(c.ActorAttacker), target(c.ActorTarget);
        attacker.Row = c.AttackerRow;
        target.Row = c.TargetRow;
        EXPECT_EQ(attacker.AttackDamage(target), c.Damage)
            << c.ActorAttacker << c.AttackerRow << c.ActorTarget << c.TargetRow << c.Condition;
    }
    BattleCondition = bcNormal;
    TTestBattler attacker(true), armoured;
    // 100 / 2 - 300 / 4 is below zero; damage stops at 0 and does not turn into healing.
    armoured.Defense = 300;
    EXPECT_EQ(attacker.AttackDamage(armoured), 0);
    // Row 1 takes the bonus away, so the weapon's attribute is all that changes the 40: rank 1
    // doubles it to 80.
    attacker.Row = 1;
    attacker.Weapon = {1};
    TTestBattler weak;
    weak.Ranks = {{1, 1}};
    EXPECT_EQ(attacker.AttackDamage(weak), 80);
}

TEST_F(BattlerTest, SkillValueWithDefenceAttributesAndSpread) {
    TQyrSkillItem& s = Skill(2);
    s.Power = 10;
    s.AttackRate = 10;
    s.SpiritRate = 3;
    s.Variance = 4;
    s.Scope = 0;
    TTestBattler user;
    user.Attack = 50;
    user.Spirit = 30;
    TTestBattler target;
    target.Defense = 20;
    target.Spirit = 10;
    // 10 + 25 + 2 - 5 - 0 = 32; spread h = 12, so 32 + r - 6.
    for (auto [draw, value] : {std::pair{5, 31}, {0, 26}, {12, 38}}) {
        test::TScriptedRandom random({draw});
        test::TScopedRandom scope(random);
        EXPECT_EQ(user.SkillDamage(2, target), value);
        EXPECT_EQ(random.Ranges, std::vector<int32_t>{13});
    }
    // On an ally the defence does not count: 37, h = 14.
    s.Scope = 3;
    {
        test::TScriptedRandom random({0});
        test::TScopedRandom scope(random);
        // With draw 0 the result is the low end, 37 - 14 / 2 = 30.
        EXPECT_EQ(user.SkillDamage(2, target), 30);
    }
    s.Scope = 1;
    s.IgnoreDefense = 1;
    // Without variance there must be no draw at all, as an extra one would shift every later
    // random result in a battle.
    s.Variance = 0;
    {
        test::TScriptedRandom random;
        test::TScopedRandom scope(random);
        EXPECT_EQ(user.SkillDamage(2, target), 37);
        EXPECT_TRUE(random.Ranges.empty());
    }
    // A magical attribute against rank A: 300 %.
    s.SetAttributeCount(3);
    s.AttributeFlags.Set(3, 1);
    target.Ranks = {{3, 0}};
    EXPECT_EQ(user.SkillDamage(2, target), 111);
}

TEST_F(BattlerTest, SkillValueEdges) {
    TQyrSkillItem& s = Skill(2);
    s.Power = 0;
    s.AttackRate = 0;
    s.SpiritRate = 0;
    s.Variance = 4;
    TTestBattler user, target;
    {
        test::TScriptedRandom random;
        test::TScopedRandom scope(random);
        // A value of 0 is left alone: no draw is made, although the variance is set.
        EXPECT_EQ(user.SkillDamage(2, target), 0);
        EXPECT_TRUE(random.Ranges.empty());
    }
    s.Power = 1;
    // 1 x 4 / 10 rounds to 0, but a spread is at least 1, so Random(2) is drawn. Half of 1 is 0,
    // so nothing is taken off and the result is 1 or 2.
    for (auto [draw, value] : {std::pair{0, 1}, {1, 2}}) {
        test::TScriptedRandom random({draw});
        test::TScopedRandom scope(random);
        EXPECT_EQ(user.SkillDamage(2, target), value);
        EXPECT_EQ(random.Ranges, std::vector<int32_t>{2});
    }
    s.Power = 0;
    s.AttackRate = 1;
    target.Defense = 9999;
    // The attack brings 100 / 20 = 5 and the defence takes 9999 / 40 = 249; the value stops at 0.
    EXPECT_EQ(user.SkillDamage(2, target), 0);
}

TEST_F(BattlerTest, SkillCostsAndWhereSkillsCanBeUsed) {
    TQyrSkillItem& percent = Skill(2);
    percent.SPCostPercent = 1;
    percent.SPPercent = 30;
    TQyrSkillItem& fixed = Skill(3);
    fixed.SPCost = 7;
    TTestBattler b;
    // 30% of the 50 maximum SP. The maximum counts and not what is left, since SP is still 0 here.
    EXPECT_EQ(b.SkillSPCost(2), 15);
    EXPECT_EQ(b.SkillSPCost(3), 7);
    b.Halves = true;
    // Halving rounds differently for the two kinds of cost: 15 becomes 7, rounded down, while the
    // fixed 7 becomes 4, rounded up.
    EXPECT_EQ(b.SkillSPCost(2), 7);
    EXPECT_EQ(b.SkillSPCost(3), 4);

    GameSystem->Scene = scBattle;
    // Chosen to lie between the costs: 6 SP pays the halved 4 of skill 3 but not the 7 of skill 2.
    // Skill 0 is not in the table and is refused.
    b.SP = 6;
    EXPECT_FALSE(b.CanUseSkill(0));
    EXPECT_FALSE(b.CanUseSkill(2));
    EXPECT_TRUE(b.CanUseSkill(3));
    b.Halves = false;
    EXPECT_FALSE(b.CanUseSkill(3));
    b.SP = 50;

    // Sealing by attack influence: a limit of 5 refuses influence 5 and up.
    fixed.AttackRate = 5;
    Condition(2).SealByAttack = 1;
    Condition(2).AttackSealLimit = 5;
    b.AddCondition(2);
    EXPECT_FALSE(b.CanUseSkill(3));
    fixed.AttackRate = 4;
    EXPECT_TRUE(b.CanUseSkill(3));
    b.RemoveCondition(2);

    // An actor needs the skill's physical attributes on its weapon.
    TTestBattler actor(true);
    actor.SP = 50;
    // Attribute 1 is physical and 3 magical, so only 1 is asked of the weapon. The enemy b has no
    // weapon attributes either, yet may use the skill.
    fixed.SetAttributeCount(3);
    fixed.AttributeFlags.Set(1, 1);
    fixed.AttributeFlags.Set(3, 1);
    EXPECT_FALSE(actor.CanUseSkill(3));
    EXPECT_TRUE(b.CanUseSkill(3));
    actor.Weapon = {1};
    EXPECT_TRUE(actor.CanUseSkill(3));
    actor.Weapon.clear();
    // A skill that shifts attributes names them as its effect and not as its kind of attack, so it
    // needs nothing on the weapon.
    fixed.ShiftsAttributes = 1;
    EXPECT_TRUE(actor.CanUseSkill(3));

    // Switch skills in battle need the battle flag.
    fixed.Kind = skSwitch;
    fixed.BattleUsable = 0;
    EXPECT_FALSE(b.CanUseSkill(3));
    fixed.BattleUsable = 1;
    EXPECT_TRUE(b.CanUseSkill(3));

    // The menu: switch skills by the field flag, normal skills on allies
    // that heal or cure a lasting condition.
    GameSystem->Scene = scMenu;
    fixed.FieldUsable = 1;
    EXPECT_TRUE(b.CanUseSkill(3));
    fixed.FieldUsable = 0;
    EXPECT_FALSE(b.CanUseSkill(3));
    fixed.Kind = skNormal;
    // Being aimed at the party's side is not enough: the skill must also restore something, so it
    // is refused until AffectsHP is set, and again once the scope points at enemies.
    fixed.Scope = 2;
    EXPECT_FALSE(b.CanUseSkill(3));
    fixed.AffectsHP = 1;
    EXPECT_TRUE(b.CanUseSkill(3));
    fixed.Scope = 0;
    EXPECT_FALSE(b.CanUseSkill(3));
    fixed.Scope = 4;
    fixed.AffectsHP = 0;
    fixed.SetStateCount(4);
    fixed.StateFlags.Set(4, 1);
    EXPECT_FALSE(b.CanUseSkill(3));
    // A condition that ends with the battle cannot be present in the menu, so only curing a
    // lasting one makes the skill usable there.
    Condition(4).Persistence = 1;
    EXPECT_TRUE(b.CanUseSkill(3));

    // Teleport needs a target besides the escape row, escape an escape
    // point; both the permission and the party on foot.
    fixed.Kind = skTeleport;
    EXPECT_FALSE(b.CanUseSkill(3));
    GameTeleport->SetTarget(2, 1, 1, false, 0);
    EXPECT_TRUE(b.CanUseSkill(3));
    GameSystem->CanTeleport = 0;
    EXPECT_FALSE(b.CanUseSkill(3));
    GameSystem->CanTeleport = 1;
    GameParty->Aboard = 1;
    EXPECT_FALSE(b.CanUseSkill(3));
    GameParty->Aboard = 0;
    fixed.Kind = skEscape;
    EXPECT_FALSE(b.CanUseSkill(3));
    GameTeleport->EscapePosition().MapID = 2;
    EXPECT_TRUE(b.CanUseSkill(3));
    GameSystem->CanEscape = 0;
    EXPECT_FALSE(b.CanUseSkill(3));
    GameSystem->CanEscape = 1;
    fixed.Kind = skNormal;

    // The menu accepts this very skill, which cures lasting condition 4. On the field itself it is
    // refused.
    GameSystem->Scene = scField;
    EXPECT_FALSE(b.CanUseSkill(3));
}

TEST_F(BattlerTest, SkillAffects) {
    TQyrSkillItem& s = Skill(2);
    TTestBattler b;
    b.HP = 10;
    s.Scope = 2;
    // HP is low, but the skill has no effect switched on. With agility switched on it counts as
    // having an effect, while a cure counts only if the battler has the condition.
    EXPECT_FALSE(b.SkillAffects(2));
    s.AffectsAgility = 1;
    EXPECT_TRUE(b.SkillAffects(2));
    s.AffectsAgility = 0;
    s.SetStateCount(3);
    s.StateFlags.Set(3, 1);
    EXPECT_FALSE(b.SkillAffects(2));
    b.AddCondition(3);
    EXPECT_TRUE(b.SkillAffects(2));
    b.AddCondition(1);
    // Dying removed condition 3, and on the dead only a skill that cures condition 1 has any
    // effect.
    EXPECT_FALSE(b.SkillAffects(2));
    s.StateFlags.Set(1, 1);
    EXPECT_TRUE(b.SkillAffects(2));
    s.Scope = 1;
    EXPECT_FALSE(b.SkillAffects(2));
    s.Kind = skTeleport;
    EXPECT_FALSE(b.SkillAffects(2));
    s.Kind = skSwitch;
    // A switch skill does not depend on the battler, so it counts even for a dead one.
    EXPECT_TRUE(b.SkillAffects(2));
    s.Kind = skNormal;
    s.Scope = 3;
    TTestBattler alive;
    alive.HP = 5;
    s.SetStateCount(0);
    s.ShiftsAttributes = 1;
    // Shifting attributes has an effect only once the skill marks at least one attribute.
    EXPECT_FALSE(alive.SkillAffects(2));
    s.SetAttributeCount(2);
    s.AttributeFlags.Set(2, 1);
    EXPECT_TRUE(alive.SkillAffects(2));
}

// ---- conditions ----

TEST_F(BattlerTest, InflictingRemovesConditionsTenBelowTheWorst) {
    Condition(2).Priority = 60;
    Condition(3).Priority = 40;
    Condition(4).Priority = 55;
    Condition(5).Priority = 70;
    TTestBattler b;
    b.HP = 10;
    b.AddCondition(2);
    b.AddCondition(3);
    EXPECT_EQ(b.GetConditionTurns(2), 1);
    // Priority 40 is twenty below the 60 already there, so the new condition itself is the one
    // that does not stay.
    EXPECT_EQ(b.GetConditionTurns(3), 0);
    b.AddCondition(4);
    // 55 is only five below 60, so both remain. Then 70 arrives, and 60, exactly ten below, goes
    // as well as 55.
    EXPECT_TRUE(b.HasCondition(2));
    EXPECT_TRUE(b.HasCondition(4));
    b.AddCondition(5);
    EXPECT_FALSE(b.HasCondition(2));
    EXPECT_FALSE(b.HasCondition(4));
    EXPECT_TRUE(b.HasCondition(5));
    // Death (priority 100) takes everything of 90 and below with it.
    b.AddCondition(1);
    EXPECT_EQ(b.HP, 0);
    EXPECT_FALSE(b.HasCondition(5));
    b.RemoveCondition(1);
    // Lifting death leaves the battler with 1 HP; with 0 it would be alive by its conditions and
    // dead by its HP.
    EXPECT_EQ(b.HP, 1);
}

TEST_F(BattlerTest, ConditionIDsOutsideTheTableAreIgnored) {
    TTestBattler b;
    b.HP = 10;
    b.AddCondition(0);
    b.AddCondition(7);
    b.SetConditionTurns(-1, 3);
    b.RemoveCondition(99);
    EXPECT_EQ(b.GetConditionTurns(7), 0);
    // One counter for each of the six conditions and all of them 0: none of the IDs above wrote
    // into the table or past its end.
    EXPECT_EQ(b.ConditionTurns, std::vector<uint16_t>(6, 0));
    EXPECT_EQ(b.HP, 10);
    b.SetConditionTurns(4, 3);
    EXPECT_EQ(b.GetConditionTurns(4), 3);
    b.SetConditionTurns(4, 70000);
    // The counters have 16 bits. 70000 is held at the top of the range, where a plain conversion
    // would wrap it to 4464; negative turns become 0.
    EXPECT_EQ(b.GetConditionTurns(4), 65535);
    b.SetConditionTurns(4, -2);
    EXPECT_EQ(b.GetConditionTurns(4), 0);
}

TEST_F(BattlerTest, WorstConditionOrderAndHitRate) {
    DbVocabulary->SetTerm(vtNormalCondition, "Fine");
    // The four priorities used here, 61, 65, 70 and 70, lie less than ten apart, so no condition
    // pushes out another and all can be compared.
    Condition(2).Priority = 61;
    TTestBattler b;
    b.HP = 10;
    EXPECT_EQ(b.GetWorstCondition(), 0);
    EXPECT_EQ(b.GetConditionName(), "Fine");
    EXPECT_EQ(b.GetConditionColor(), 0);
    EXPECT_EQ(b.GetConditionHitRate(), 100);
    Condition(3).Priority = 70;
    Condition(3).Name = "Sleep";
    Condition(3).Color = 8;
    Condition(3).HitRate = 60;
    Condition(5).Priority = 70;
    Condition(5).Name = "Blind";
    Condition(5).Color = 9;
    Condition(5).HitRate = 80;
    Condition(4).Priority = 65;
    for (int32_t id : {2, 3, 4, 5})
        b.AddCondition(id);
    // Conditions 3 and 5 share priority 70, and the higher ID wins the tie. Name and color come
    // from that one.
    EXPECT_EQ(b.GetWorstCondition(), 5);
    EXPECT_EQ(b.GetConditionName(), "Blind");
    EXPECT_EQ(b.GetConditionColor(), 9);
    // The lowest rate of all active conditions, here from condition 3, and not that of the worst
    // one.
    EXPECT_EQ(b.GetConditionHitRate(), 60);
    b.SortConditions();
    // Highest priority first and the higher ID first among equals; places that are not used hold
    // 0.
    EXPECT_EQ(std::vector<int32_t>(b.ShownConditions, b.ShownConditions + 5),
              (std::vector<int32_t>{5, 3, 4, 2, 0}));
}

TEST_F(BattlerTest, RestrictionsAndFlags) {
    Condition(2).Restriction = 1;
    Condition(2).RecoveryChance = 20;
    Condition(3).Restriction = 2;
    Condition(4).Restriction = 3;
    Condition(5).Evasion = 1;
    Condition(5).Reflect = 1;
    Condition(6).EquipLock = 1;
    TTestBattler b;
    b.HP = 10;
    EXPECT_TRUE(b.CanAct());
    EXPECT_TRUE(b.CanCommand());
    b.AddCondition(3);
    EXPECT_TRUE(b.IsBerserk());
    // Restrictions 2 and 3 take away the choice of a command but not the turn; only restriction 1
    // stops the battler from acting.
    EXPECT_TRUE(b.CanAct());
    EXPECT_FALSE(b.CanCommand());
    b.RemoveCondition(3);
    b.AddCondition(4);
    EXPECT_TRUE(b.IsConfused());
    EXPECT_FALSE(b.CanCommand());
    b.AddCondition(2);
    EXPECT_FALSE(b.CanAct());
    // With a 20% chance to recover the battler may still get a turn, so it counts as incapacitated
    // only when the chance is 0.
    EXPECT_FALSE(b.IsIncapacitated());
    Condition(2).RecoveryChance = 0;
    EXPECT_TRUE(b.IsIncapacitated());
    EXPECT_FALSE(b.HasEvadeCondition());
    b.AddCondition(5);
    b.AddCondition(6);
    EXPECT_TRUE(b.HasEvadeCondition());
    EXPECT_TRUE(b.HasReflectCondition());
    EXPECT_TRUE(b.HasEquipLockCondition());
    // Death has restriction 1 and no recovery: the dead cannot act.
    TTestBattler dead;
    dead.AddCondition(1);
    EXPECT_FALSE(dead.CanAct());
    EXPECT_TRUE(dead.IsIncapacitated());
    EXPECT_FALSE(dead.IsAlive());
}

TEST_F(BattlerTest, InflictingInBattleCancelsWhatCanNoLongerBeDone) {
    Condition(2).Restriction = 1;
    Condition(3).Restriction = 2;
    Condition(4).SealBySpirit = 1;
    Condition(4).SpiritSealLimit = 0;
    GameSystem->Scene = scBattle;

    TTestBattler enemy;
    enemy.HP = 10;
    enemy.Charged = 1;
    enemy.Action.Kind = akBasic;
    enemy.AddCondition(3);
    // An enemy that goes berserk loses its charge and chooses again at once, because the action it
    // had may no longer fit.
    EXPECT_EQ(enemy.Choices, 1);
    EXPECT_EQ(enemy.Charged, 0);
    EXPECT_EQ(enemy.Pose, 9);
    enemy.Action.Kind = akAuto;
    enemy.AddCondition(5);
    // Still 1: a battler set to act automatically is not made to choose again when another
    // condition arrives.
    EXPECT_EQ(enemy.Choices, 1);
    enemy.Action.Kind = akBasic;
    enemy.RemoveCondition(3);
    // Once the restriction is gone, the action chosen under it is dropped as well.
    EXPECT_EQ(enemy.Action.Kind, akNone);

    TTestBattler actor(true);
    actor.HP = 10;
    actor.Action.Kind = akSkill;
    actor.Action.SkillID = 2;
    // The seal limit of 0 refuses skills of spirit influence 0 and up, so skill 2 can no longer be
    // used and the action is cancelled.
    actor.AddCondition(4);
    EXPECT_EQ(actor.Action.Kind, akNone);
    actor.Action.Kind = akBasic;
    actor.Charged = 1;
    actor.AddCondition(2);
    EXPECT_EQ(actor.Action.Kind, akNone);
    EXPECT_EQ(actor.Charged, 0);
    // An actor's action is only cancelled; in neither case does it choose a new one by itself, as
    // the enemy did.
    EXPECT_EQ(actor.Choices, 0);

    TTestBattler victim;
    victim.HP = 10;
    victim.TimeGauge = 5000;
    victim.ChangeBattleParam(prAttack, 10);
    victim.LowerAttributeRank(2);
    victim.AddCondition(1);
    EXPECT_EQ(victim.Pose, 7);
    EXPECT_EQ(victim.TimeGauge, 0);
    // Death also ends what the battle had changed: the gauge, the modifiers and the attribute
    // shifts are back at 0, so a revived battler does not get them back.
    EXPECT_EQ(victim.GetBattleModifier(prAttack), 0);
    EXPECT_EQ(victim.GetAttributeShift(2), 0);
}

TEST_F(BattlerTest, BattleEndRemovesShortAndRecoverableConditions) {
    Condition(3).Persistence = 1;
    Condition(4).Persistence = 1;
    Condition(4).RecoveryChance = 10;
    TTestBattler b(true);
    b.HP = 10;
    for (int32_t id : {2, 3, 4})
        b.AddCondition(id);
    b.Charged = 1;
    b.QueueState = 1;
    b.Action.Kind = akBasic;
    b.ResetBattle();
    // Condition 2 ends with the battle. 3 and 4 both last beyond it, but 4 has a chance to recover
    // and is taken as cured, so only 3 is left.
    EXPECT_FALSE(b.HasCondition(2));
    EXPECT_TRUE(b.HasCondition(3));
    EXPECT_FALSE(b.HasCondition(4));
    EXPECT_EQ(b.Charged, 0);
    EXPECT_EQ(b.QueueState, 0);
    EXPECT_EQ(b.Action.Kind, akNone);
}

TEST_F(BattlerTest, ClearAndTheChosenAction) {
    TTestBattler b;
    b.Present = 0;
    b.HP = 5;
    b.Row = b.DesiredRow = 1;
    b.ClassOverride = 3;
    b.Action.Kind = akItem;
    b.Action.ItemID = 7;
    b.Action.TargetSide = tsAllEnemies;
    b.AddCondition(2);
    b.Clear();
    EXPECT_EQ(b.Present, 1);
    EXPECT_EQ(b.HP, 0);
    EXPECT_EQ(b.Row, 0);
    EXPECT_EQ(b.DesiredRow, 0);
    // -1 stands for no override, which keeps 0 free as a value.
    EXPECT_EQ(b.ClassOverride, -1);
    EXPECT_EQ(b.Action.Kind, akNone);
    EXPECT_EQ(b.Action.ItemID, 0);
    EXPECT_EQ(b.Action.TargetSide, tsNone);
    // Empty rather than filled with zeros; reading a condition from it gives 0 all the same.
    EXPECT_TRUE(b.ConditionTurns.empty());
}

TEST_F(BattlerTest, TurnsMirrorAndAbstractOperations) {
    TTestBattler b;
    for (auto [turn, every, from, due] : {std::tuple{3, 0, 3, true},
                                          {4, 0, 3, false},
                                          {1, 2, 3, false},
                                          {3, 2, 3, true},
                                          {4, 2, 3, false},
                                          {5, 2, 3, true},
                                          {0, -1, INT_MIN, true},
                                          {7, -3, 1, true},
                                          {6, -3, 1, false},
                                          {0, INT_MIN, INT_MIN, true},
                                          {0, INT_MAX, INT_MIN, false}}) {
        // With every = 0 the turn must equal from. Otherwise it must have reached from and lie a
        // multiple of every beyond it: 5 with every 2 from 3 is due, 1 is too early. The sign of
        // every does not matter, as (7 - 1) fits -3. With INT_MIN the distance is 2147483648,
        // which needs more than 32 bits.
        b.TurnCounter = turn;
        EXPECT_EQ(b.IsTurnDue(every, from), due) << turn << every << from;
    }
    b.Facing = 1;
    EXPECT_EQ(b.GetMirror(false), 0);
    // Facing alone mirrors nothing; the system setting has to be on as well, and passing true
    // turns the result round.
    DbSystem->MirrorAnimations = 1;
    EXPECT_EQ(b.GetMirror(false), 1);
    EXPECT_EQ(b.GetMirror(true), 0);
    // The test battler does not override this method, so the call reaches the base class, which
    // throws.
    EXPECT_THROW(b.GetAgilityWithWeapon(), Exception);
}

// ---- flash, shake and popups ----

// Flash frames below 0 fade the flash at once; a shake of the largest
// strength and speed stays within the numbers.
TEST_F(BattlerTest, FlashAndShakeTakeAnyNumbers) {
    TTestBattler b;
    b.StartFlash(31, 0, 0, 31.0, -1);
    b.StartShake(INT_MAX, INT_MAX, INT_MAX);
    b.UpdateFlashAndShake();
    EXPECT_EQ(b.FlashLevel, 0.0);
    // The frame count still goes down by one as usual, and no product of the huge strength and
    // speed may overflow on the way.
    EXPECT_EQ(b.ShakeFrames, INT_MAX - 1);
    b.StartFlash(31, 0, 0, 31.0, INT_MIN);
    b.StartShake(INT_MIN, INT_MIN, 1);
    b.UpdateFlashAndShake();
    EXPECT_EQ(b.FlashLevel, 0.0);
    EXPECT_EQ(b.ShakeOffsetY, 0);
}

TEST_F(BattlerTest, FlashFadesAndShakeFollowsTheSine) {
    TTestBattler b;
    b.StartFlash(31, 0, 0, 31.0, 3);
    b.StartShake(2, 4, 3);
    // Each frame takes off the level divided by the frames left: 31 loses a third, then half of
    // the rest, then all of it, so the fade is even and ends at exactly 0.
    const double levels[] = {31.0 - 31.0 / 3, 31.0 - 31.0 / 3 - (31.0 - 31.0 / 3) / 2, 0.0};
    const int32_t offsets[] = {3, 4, 2};
    for (int i = 0; i < 3; i++) {
        b.UpdateFlashAndShake();
        EXPECT_NEAR(b.FlashLevel, levels[i], 1e-9) << i;
        EXPECT_EQ(b.ShakeOffsetX, offsets[i]) << i;
        EXPECT_EQ(b.ShakeOffsetY, 0);
    }
    EXPECT_EQ(b.FlashFrames, 0);
    // The third frame still shows an offset although it is the last one; it takes one more update
    // to bring the battler back to its place.
    b.UpdateFlashAndShake();
    EXPECT_EQ(b.ShakeOffsetX, 0);
}

TEST_F(BattlerTest, PopupRisesWhileItsTimerRunsDown) {
    TTestBattler b;
    TNimbraSheet& sheet = b.PopupSheet();
    ASSERT_EQ(sheet.Width(), 64);
    ASSERT_EQ(sheet.Height(), 16);
    sheet.FillRect(sheet.GetBoundsRect(), 0);
    sheet.SetPaletteEntry(1, 255, 255, 255);
    // The palette entry is set first, then the color table is rebuilt from it, before anything is
    // drawn with index 1.
    sheet.UpdateColorTable();
    sheet.Pixels()[0] = 1;  // (0, 0): inside the drawn part
    sheet.Pixels()[50] = 1; // (50, 0): right of the drawn 48 columns
    b.X = 60;
    b.Y = 50;
    struct TCase {
        int32_t Timer;
        int32_t Y; // where (0, 0) lands, or -1 for nothing drawn
    };
    // The rise is Trunc(8 sin(timer pi / 128)).
    for (const TCase c :
         {TCase{64, 32}, {127, 40}, {1, 40}, {32, 35}, {0, -1}, {128, -1}, {131, -1}}) {
        TNimbraBoard board(320, 240);
        // Only timers from 1 to 127 draw. A popup started at 131 therefore stays hidden until it
        // has counted down to 127, while one started at 127 shows at once.
        b.PopupTimer = c.Timer;
        // With the offsets the foot of the rise is at y = 50 - 10 = 40. At timer 64 the sine is 1
        // and the pixel lands 8 higher, at 32; at timer 32 it is 0.707, 5 after truncation, so 35.
        b.DrawPopup(board, 10, -10);
        int32_t found = -1, count = 0;
        for (int32_t y = 0; y < 240; y++)
            for (int32_t x = 0; x < 320; x++)
                if (board.ScanLine(y)[x] != 0) {
                    count++;
                    if (x == 52) found = y;
                }
        EXPECT_EQ(found, c.Y) << c.Timer;
        // Exactly one pixel means that the one in column 50 was cut off, so the sheet's right part
        // never reaches the board.
        EXPECT_EQ(count, c.Y < 0 ? 0 : 1) << c.Timer;
    }
}

} // namespace
} // namespace kivo
