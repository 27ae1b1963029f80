/*
 * Puts the enemy side of a battle through its paces: troops are written into the database with
 * Troop, GameMonster->SetupTroop turns them into the foes reached through Foe(i), and the checks
 * then cover placement, facing, choice of action, transformation, timers, drawing and animations.
 * Chance is scripted. Draws.Values holds the results to hand out in order, and Draws.Asked logs
 * the bound of each draw, so a check on Asked shows which decisions used chance and among how many
 * candidates. The log grows until a test clears it. SetupTroop reads the global BattleCondition
 * and may replace it, so tests with a table of cases set it again before each setup.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include "data/QD_Animation.h"
#include "game/BattleFixture.h"
#include "game/QGD_Screen.h"
#include "media/GR_Animation.h"
#include "media/NimbraSheet.h"
#include "support/ExpectMessage.h"

namespace kivo::test {
namespace {

using MonsterTest = BattleTest;

TEST_F(MonsterTest, RandomAppearanceSparesTheFirstVisibleMemberAndSkipsHiddenOnes) {
    // Member 1 hidden, 2 the first visible (no draw), 3 and 4 drawn: 9 is
    // absent (not below 9), 8 present.
    TQyrMonGroupItem& troop =
        Troop(1, {{1, 50, 100, true}, {1, 100, 100}, {2, 150, 100}, {1, 200, 100}});
    // Troop returns the database entry itself, so a flag changed here is seen by the next
    // SetupTroop.
    troop.RandomAppearance = 1;
    Draws.Values = {9, 8};
    GameMonster->SetupTroop(1);
    // Two draws for four members: neither the hidden member nor the first visible one asks for
    // chance, so an encounter can't come up empty through bad luck.
    EXPECT_EQ(Draws.Asked, (std::vector<int32_t>{15, 15}));
    ASSERT_EQ(GameMonster->Count(), 4);
    EXPECT_EQ(GameMonster->TroopID, 1);
    // Absent members keep their slot. Count stays 4, and index i still holds ID i + 1 with full HP
    // and SP; only Present and AliveCount tell who takes part.
    const uint8_t present[] = {0, 1, 0, 1};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Foe(i).Present, present[i]) << i;
        EXPECT_EQ(Foe(i).ID, i + 1);
        EXPECT_EQ(Foe(i).HP, 100);
        EXPECT_EQ(Foe(i).SP, 50);
    }
    EXPECT_EQ(GameMonster->AliveCount(), 2);
    EXPECT_EQ(Foe(2).GetName(), "Bat");

    // Without the flag nobody is drawn.
    troop.RandomAppearance = 0;
    // The log was not cleared after the first setup, so a size still at 2 proves that this one
    // drew nothing. Three are alive: all four but the hidden member.
    GameMonster->SetupTroop(1);
    EXPECT_EQ(Draws.Asked.size(), 2u);
    EXPECT_EQ(GameMonster->AliveCount(), 3);
}

// Y is held between half the image height and 230 less that half: for Slime 5 becomes 15 and 229
// becomes 215. For Tall the bounds would be 150 and 80, and the lower bound wins. A back attack
// mirrors X as 320 - x, so 100 becomes 220 and 260 becomes 60.
TEST_F(MonsterTest, OwnPlacementClampsYAndMirrorsXInABackAttack) {
    // Slime is 40 x 30 (y within 15..215), Tall is 300 high: its range is
    // empty and it stands at 150.
    Troop(1, {{1, 100, 50}, {1, 30, 5}, {1, 260, 229}, {3, 70, 10}});
    // The gauge depends on the condition too: half full in a normal battle, empty when the party
    // strikes first or has the initiative, full in a back attack.
    struct TCase {
        TQyrBattleCondition Condition;
        bool FirstStrike;
        int32_t X[4];
        int32_t Gauge;
        int32_t Facing;
    } cases[] = {
        {bcNormal, false, {100, 30, 260, 70}, GaugeMax / 2, 0},
        {bcNormal, true, {100, 30, 260, 70}, 0, 0},
        {bcInitiative, false, {100, 30, 260, 70}, 0, 1},
        {bcBackAttack, false, {220, 290, 60, 250}, GaugeMax, 1},
    };
    for (const TCase& c : cases) {
        // Both globals must be in place before SetupTroop, which derives places, gauges and facing
        // from them in one go.
        BattleCondition = c.Condition;
        BattleFirstStrike = c.FirstStrike;
        GameMonster->SetupTroop(1);
        const int32_t y[] = {50, 15, 215, 150};
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(Foe(i).X, c.X[i]) << c.Condition << " " << i;
            EXPECT_EQ(Foe(i).Y, y[i]) << c.Condition << " " << i;
            EXPECT_EQ(Foe(i).TimeGauge, c.Gauge) << c.Condition << " " << i;
            EXPECT_EQ(Foe(i).Facing, c.Facing) << c.Condition << " " << i;
        }
    }
}

// A troop's place beyond a million pixels off the screen is taken as a
// million pixels off (2^20), in either direction and mirrored in a back
// attack, so that no sum of places overflows; the enemy is drawn nowhere
// either way.
TEST_F(MonsterTest, PlacesFarOffTheScreenStopAMillionPixelsOut) {
    // The third enemy stands exactly on the limit and must keep its place. In the mirrored case
    // the limit is applied before the subtraction: INT32_MIN becomes -(1 << 20) and then 320 + (1
    // << 20), whereas 320 - INT32_MIN would overflow.
    Troop(1, {{1, INT32_MIN, INT32_MAX}, {1, INT32_MAX, INT32_MIN}, {1, 1 << 20, 0}});
    for (auto [condition, x0, x1, x2] :
         {std::tuple{bcNormal, -(1 << 20), 1 << 20, 1 << 20},
          std::tuple{bcBackAttack, 320 + (1 << 20), 320 - (1 << 20), 320 - (1 << 20)}}) {
        BattleCondition = condition;
        GameMonster->SetupTroop(1);
        EXPECT_EQ(Foe(0).X, x0) << condition;
        EXPECT_EQ(Foe(1).X, x1) << condition;
        EXPECT_EQ(Foe(2).X, x2) << condition;
        // Y gets the usual Slime range after all, so the extremes end at 215 and 15 in both
        // conditions.
        EXPECT_EQ(Foe(0).Y, 215) << condition;
        EXPECT_EQ(Foe(1).Y, 15) << condition;
        // No pixels are checked here. The calls only have to get through with places this far out,
        // with the popup timer set as well.
        TNimbraBoard board(320, 240);
        for (int32_t i = 0; i < 3; ++i) {
            Foe(i).PopupTimer = 100;
            Foe(i).DrawBattler(board);
            Foe(i).DrawPopup(board, 0, 0);
        }
    }
}

// A surround needs automatic placement and at least two party members, or it falls back to the
// party's initiative. A pincer needs automatic placement and at least two visible enemies, or it
// falls back to a back attack. Troop 2 has two members but one is hidden, which is what makes its
// pincer fail.
TEST_F(MonsterTest, BattleConditionFallbacks) {
    Troop(1, {{1}, {1}});
    Troop(2, {{1}, {1, 0, 0, true}});
    struct TCase {
        TQyrBattleCondition Condition;
        bool Automatic;
        int32_t PartySize;
        int32_t TroopID;
        TQyrBattleCondition Result;
    } cases[] = {
        {bcSurround, true, 2, 1, bcSurround},    {bcSurround, true, 1, 1, bcInitiative},
        {bcSurround, false, 2, 1, bcInitiative}, {bcPincer, true, 1, 1, bcPincer},
        {bcPincer, true, 2, 2, bcBackAttack}, // one visible enemy
        {bcPincer, false, 2, 1, bcBackAttack},   {bcNormal, false, 1, 2, bcNormal},
    };
    for (const TCase& c : cases) {
        DbBattle->AutoPlacement = c.Automatic ? 1 : 0;
        // A bare braced list can't be an operand of the conditional operator, so both arms spell
        // out their type.
        Party(c.PartySize == 1 ? std::initializer_list<int32_t>{1}
                               : std::initializer_list<int32_t>{1, 2});
        // Set afresh for each case because SetupTroop writes the fallback into this same global.
        BattleCondition = c.Condition;
        GameMonster->SetupTroop(c.TroopID);
        EXPECT_EQ(BattleCondition, c.Result) << c.Condition << " " << c.PartySize;
    }
}

TEST_F(MonsterTest, AutomaticLayoutCountsOnlyThePresentEnemies) {
    // Present enemies take positions 0, 1 among 2; the hidden one position 1
    // (one present before it) among all 3 members.
    TQyrMonGroupItem& troop = Troop(1, {{1, 5, 5}, {2, 5, 5, true}, {1, 5, 5}});
    // With the flag on, the troop's own places (5, 5) are ignored. The expected values come from
    // the same TQyrBattle functions the layout uses, so the test pins down the arguments passed to
    // them (position, count, half size) and not the formula itself.
    troop.AutoLayout = 1;
    BattleFormation = 1;
    GameMonster->SetupTroop(1);
    // GetEnemyX takes the half width as an argument, while GetEnemyY knows nothing of the image,
    // so the half height is subtracted by the caller and the result clamped afterwards. Slime has
    // halves 20 and 15, the Bat 10 and 30. The second argument 1 matches BattleFormation above.
    auto x = [](int32_t half, int32_t k, int32_t n) {
        return TQyrBattle::GetEnemyX(bcNormal, 1, half, k, n, 0);
    };
    auto y = [](int32_t half, int32_t k, int32_t n) {
        return TQyrBattle::GetEnemyY(bcNormal, 1, k, n, 0) - half;
    };
    EXPECT_EQ(Foe(0).X, x(20, 0, 2));
    EXPECT_EQ(Foe(0).Y, std::clamp(y(15, 0, 2), 15, 215));
    EXPECT_EQ(Foe(1).X, x(10, 1, 3));
    EXPECT_EQ(Foe(1).Y, std::clamp(y(30, 1, 3), 30, 200));
    // The hidden enemy starts with an empty gauge, unlike the present one checked below, which
    // starts half full.
    EXPECT_EQ(Foe(1).TimeGauge, 0);
    EXPECT_EQ(Foe(2).X, x(20, 1, 2));
    EXPECT_EQ(Foe(2).Y, std::clamp(y(15, 1, 2), 15, 215));
    EXPECT_EQ(Foe(2).TimeGauge, GaugeMax / 2);
}

TEST_F(MonsterTest, FacingFollowsTheParty) {
    Troop(1, {{1, 100, 100}, {1, 200, 100}, {1, 300, 100, true}, {1, 300, 100}});
    GameMonster->SetupTroop(1);
    // The members stand at 150 and 250, one on each side of the enemy at 200. So the enemy at 100
    // has everybody to its right, the one at 200 has somebody on both sides, and those at 300 have
    // everybody to their left.
    Member(0).X = 150;
    Member(1).X = 250;
    struct TCase {
        TQyrBattleCondition Condition;
        int32_t Facing[4];
    } cases[] = {
        // Some member at or right of the enemy: 0.
        {bcNormal, {0, 0, 1, 1}},
        // Some member at or left of it: 1.
        {bcBackAttack, {0, 1, 1, 1}},
        // (present before + 1) mod 2: 1, 0, then 1 for the hidden one (two
        // before it) and 1 for the last (two before it).
        {bcSurround, {1, 0, 1, 1}},
    };
    for (const TCase& c : cases) {
        // Only UpdateFacing runs again, not SetupTroop, since a new setup in a back attack would
        // mirror the enemies' X and spoil the table.
        BattleCondition = c.Condition;
        GameMonster->UpdateFacing();
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(Foe(i).Facing, c.Facing[i]) << c.Condition << i;
    }
}

// Two patterns: the one under test (defend, rating 50) and an observe
// pattern rated 41 that always holds. With the tested condition true the
// weights are 10 and 1, else the observe pattern alone weighs 10.
TEST_F(MonsterTest, PatternConditions) {
    TQyrMonsterItem& enemy = *DbMonster->ItemByID(1);
    // A maximum of 0 lets the two SP cases check that the percentage then counts as 0 instead of
    // dividing by zero.
    enemy.MaxSP = 0;
    TQyrMonsterActItem& tested = *enemy.Actions.AddItem();
    tested.ActionKind = akBasic;
    tested.BasicAction = baDefend;
    TQyrMonsterActItem& other = *enemy.Actions.AddItem();
    other.ActionKind = akBasic;
    other.BasicAction = baObserve;
    // A weight is 10 less the distance from the best rating that holds, so 41 against 50 still
    // gives 1. At 40 the pattern would drop out and the sum could no longer tell the cases apart
    // so neatly.
    other.Rating = 41;
    Troop(1, {{1}, {1}, {1}});
    struct TCase {
        const char* Name;
        uint8_t Condition;
        // A and B go into ConditionMin and ConditionMax. For most conditions they are an inclusive
        // range, but for pcTurns A is the interval and B the first turn: with 2 and 1, turn 5
        // holds as 5 - 1 is a multiple of 2, and turn 4 does not. An interval of 0 means turn B
        // exactly.
        int32_t A, B;
        std::function<void()> Arrange;
        bool Holds;
    } cases[] = {
        {"always", pcAlways, 0, 0, [] {}, true},
        {"switch off", pcSwitch, 0, 0, [] {}, false},
        {"switch on", pcSwitch, 0, 0, [] { GameSystem->SetSwitch(7, 1); }, true},
        {"turn 3 exactly", pcTurns, 0, 3, [] { GamePartyInfo->BattleTurn = 3; }, true},
        {"turn 4 not 3", pcTurns, 0, 3, [] { GamePartyInfo->BattleTurn = 4; }, false},
        {"every 2 from 1 at 5", pcTurns, 2, 1, [] { GamePartyInfo->BattleTurn = 5; }, true},
        {"every 2 from 1 at 4", pcTurns, 2, 1, [] { GamePartyInfo->BattleTurn = 4; }, false},
        {"3 alive in 2..3", pcEnemyCount, 2, 3, [] {}, true},
        {"2 alive in 3..3", pcEnemyCount, 3, 3, [this] { Kill(Foe(2)); }, false},
        {"half HP in 0..50", pcHP, 0, 50, [this] { Foe(0).HP = 50; }, true},
        {"51 HP in 0..50", pcHP, 0, 50, [this] { Foe(0).HP = 51; }, false},
        {"SP of max 0 counts 0", pcSP, 0, 10, [] {}, true},
        {"SP of max 0 not in 1..100", pcSP, 1, 100, [] {}, false},
        {"party level 1 in 1..5", pcPartyLevel, 1, 5, [] {}, true},
        {"party level 1 in 2..5", pcPartyLevel, 2, 5, [] {}, false},
        {"half-tired party in 40..60", pcPartyExhaustion, 40, 60,
         [this] {
             Member(0).HP = 50;
             Member(1).HP = 50;
             Member(0).SP = 20;
             Member(1).SP = 20;
         },
         true},
        {"fresh party in 40..60", pcPartyExhaustion, 40, 60, [] {}, false},
    };
    for (const TCase& c : cases) {
        // Undoes what the previous case arranged: SetupTroop brings back a killed or wounded foe,
        // and the switch, the turn and the members are reset below.
        GameMonster->SetupTroop(1);
        GameSystem->SetSwitch(7, 0);
        GamePartyInfo->BattleTurn = 0;
        Member(0).FullRecover();
        Member(1).FullRecover();
        tested.ConditionType = c.Condition;
        tested.ConditionMin = c.A;
        tested.ConditionMax = c.B;
        tested.ConditionSwitch = 7;
        // Has to come after the resets, which would otherwise wipe out the state it arranges.
        c.Arrange();
        Draws.Asked.clear();
        // r = 0 picks the first weighted pattern; the party draw follows
        // neither pattern (defend and observe have no target).
        Draws.Values = {0};
        Foe(0).ChooseAction();
        // The bound gives away the weights: 10 + 1 = 11 when the tested pattern holds, 10 when
        // only the observe pattern is left. A single entry also shows that no target was drawn.
        EXPECT_EQ(Draws.Asked, std::vector<int32_t>{c.Holds ? 11 : 10}) << c.Name;
        EXPECT_EQ(Foe(0).Action.Kind, akBasic) << c.Name;
        EXPECT_EQ(Foe(0).Action.BasicAction, c.Holds ? baDefend : baObserve) << c.Name;
    }
}

// The draw is walked through the weights in pattern order. With weights 10, 5 and 1, results 0 to
// 9 pick the first pattern, 10 to 14 the second and 15 the third, so the draws 9, 10, 14 and 15
// sit right at the borders.
TEST_F(MonsterTest, WeightsKeepOnlyPatternsWithinNineOfTheBest) {
    TQyrMonsterItem& enemy = *DbMonster->ItemByID(1);
    const uint8_t actions[] = {baDefend, baObserve, baChargeUp};
    for (uint8_t a : actions) {
        TQyrMonsterActItem& p = *enemy.Actions.AddItem();
        p.ActionKind = akBasic;
        p.BasicAction = a;
    }
    Troop(1, {{1}});
    struct TCase {
        int32_t Ratings[3];
        // Sum is the bound the draw must ask for. For ratings 72, 80 and 78 the best is 80, which
        // gives 2 + 10 + 8 = 20; a draw of 2 is the first to pass over pattern one.
        int32_t Sum;
        int32_t Draw;
        uint8_t Chosen;
    } cases[] = {
        // Weights 10, 5, 1.
        {{10, 5, 1}, 16, 9, baDefend},
        {{10, 5, 1}, 16, 10, baObserve},
        {{10, 5, 1}, 16, 14, baObserve},
        {{10, 5, 1}, 16, 15, baChargeUp},
        // Weights 10, 5, 0.
        {{50, 45, 30}, 15, 14, baObserve},
        // Weights 2, 10, 8: the best need not come first.
        {{72, 80, 78}, 20, 2, baObserve},
        {{72, 80, 78}, 20, 12, baChargeUp},
    };
    for (const TCase& c : cases) {
        for (int32_t i = 0; i < 3; ++i)
            enemy.Actions.ItemByIndex(i)->Rating = c.Ratings[i];
        GameMonster->SetupTroop(1);
        Draws.Asked.clear();
        Draws.Values = {c.Draw};
        Foe(0).ChooseAction();
        EXPECT_EQ(Draws.Asked, std::vector<int32_t>{c.Sum});
        EXPECT_EQ(Foe(0).Action.BasicAction, c.Chosen) << c.Ratings[0] << " r " << c.Draw;
    }
    // Nothing holds: no action, no draw.
    for (int32_t i = 0; i < 3; ++i)
        enemy.Actions.ItemByIndex(i)->ConditionType = pcSwitch;
    // The foe is kept from the last case, as ChooseAction reads the patterns from the database at
    // the time of the call and so sees the new conditions.
    Draws.Asked.clear();
    Foe(0).ChooseAction();
    EXPECT_EQ(Foe(0).Action.Kind, akNone);
    EXPECT_TRUE(Draws.Asked.empty());
}

// The first bound is 10, the weight of the only pattern; a second bound of 2 is the choice among
// two members or two enemies. Patterns that hit a whole side or have no target stop after the
// first draw.
TEST_F(MonsterTest, TargetsAndSwitchesOfTheChosenPattern) {
    TQyrSkillItem& fire = *DbSkill->ItemByID(1); // one actor
    fire.Scope = 0;
    fire.AffectsHP = 1;
    TQyrSkillItem& cure = *DbSkill->ItemByID(2); // one ally, cures condition 5
    cure.Scope = 3;
    cure.SetStateCount(5);
    cure.StateFlags.Set(5, 1);
    // The cost of 99 is above the 50 SP a foe starts with, so the pattern is dropped before any
    // weighing: no draw at all and no action.
    TQyrSkillItem& costly = *DbSkill->ItemByID(3); // the user, beyond the SP
    costly.Scope = 2;
    costly.SPCost = 99;
    TQyrMonsterItem& enemy = *DbMonster->ItemByID(1);
    TQyrMonsterActItem& p = *enemy.Actions.AddItem();
    Troop(1, {{1}, {1}});
    struct TCase {
        const char* Name;
        uint8_t Kind, Basic;
        int32_t Skill;
        // Values are the results handed out and Asked the bounds expected for them, one for one.
        // In the cure case the results 0, 0, 1 mean: take the pattern, miss on enemy 0, find enemy
        // 1.
        std::vector<int32_t> Values, Asked;
        uint8_t ResultKind, Side;
        int32_t Index;
    } cases[] = {
        {"attack", akBasic, baAttack, 0, {0, 1}, {10, 2}, akBasic, tsOneActor, 1},
        {"double attack", akBasic, baDoubleAttack, 0, {0, 0}, {10, 2}, akBasic, tsOneActor, 0},
        {"self-destruct", akBasic, baSelfDestruct, 0, {0}, {10}, akBasic, tsAllActors, 0},
        {"defend", akBasic, baDefend, 0, {0}, {10}, akBasic, tsNone, 0},
        {"skill on an actor", akSkill, 0, 1, {0, 1}, {10, 2}, akSkill, tsOneActor, 1},
        // Only the second enemy has condition 5: the draw of 0 misses, 1 finds it.
        {"cure an ally", akSkill, 0, 2, {0, 0, 1}, {10, 2, 2}, akSkill, tsOneEnemy, 1},
        {"skill beyond the SP", akSkill, 0, 3, {}, {}, akNone, tsNone, 0},
        {"transform", akTransform, 0, 0, {0}, {10}, akTransform, tsNone, 0},
    };
    for (const TCase& c : cases) {
        GameMonster->SetupTroop(1);
        // SetupTroop builds the foes anew, so the condition must be given again for each case. The
        // acting foe itself stays without it.
        Foe(1).SetConditionTurns(5, 1);
        p.ActionKind = c.Kind;
        p.BasicAction = c.Basic;
        p.SkillID = c.Skill;
        // The transformation and switch numbers are filled in for all cases, which shows that the
        // switches are carried over into the action whatever its kind.
        p.TransformID = 2;
        p.SwitchOnAfter = 1;
        p.SwitchOnID = 5;
        p.SwitchOffAfter = 1;
        p.SwitchOffID = 6;
        Draws.Asked.clear();
        Draws.Values.assign(c.Values.begin(), c.Values.end());
        Foe(0).ChooseAction();
        const TQyrgUnitActItem& a = Foe(0).Action;
        EXPECT_EQ(Draws.Asked, c.Asked) << c.Name;
        EXPECT_EQ(a.Kind, c.ResultKind) << c.Name;
        EXPECT_EQ(a.TargetSide, c.Side) << c.Name;
        EXPECT_EQ(a.TargetIndex, c.Index) << c.Name;
        // A dropped pattern passes on no switches, so there is nothing more to compare.
        if (c.ResultKind == akNone) continue;
        EXPECT_EQ(a.SwitchOn, 5) << c.Name;
        EXPECT_EQ(a.SwitchOff, 6) << c.Name;
        if (c.Kind == akSkill) {
            EXPECT_EQ(a.SkillID, c.Skill);
        }
        if (c.Kind == akTransform) {
            EXPECT_EQ(a.TransformID, 2);
        }
    }
}

// A skill that would change nothing for its possible targets counts as a pattern that does not
// hold. That check comes before the weighing and keeps the redrawing of ally targets from going on
// forever, since at least one ally is then known to need the skill.
TEST_F(MonsterTest, SkillsThatWouldDoNothingAreDropped) {
    // Cures condition 5.
    TQyrSkillItem& heal = *DbSkill->ItemByID(2);
    heal.SetStateCount(5);
    heal.StateFlags.Set(5, 1);
    TQyrMonsterItem& enemy = *DbMonster->ItemByID(1);
    TQyrMonsterActItem& p = *enemy.Actions.AddItem();
    p.ActionKind = akSkill;
    p.SkillID = 2;
    Troop(1, {{1}, {1}});
    GameMonster->SetupTroop(1);
    // Scope 2 is the user alone. Without condition 5 the cure is useless to Foe(0); once it has
    // the condition, the same pattern is chosen and aimed at its own index.
    heal.Scope = 2;
    Foe(0).ChooseAction();
    EXPECT_EQ(Foe(0).Action.Kind, akNone);
    EXPECT_TRUE(Draws.Asked.empty());
    Foe(0).SetConditionTurns(5, 1);
    Draws.Values = {0};
    Foe(0).ChooseAction();
    EXPECT_EQ(Foe(0).Action.Kind, akSkill);
    EXPECT_EQ(Foe(0).Action.TargetSide, tsOneEnemy);
    EXPECT_EQ(Foe(0).Action.TargetIndex, 0);
    // An ally skill when only the first enemy has the condition: the draws
    // go on until one finds it.
    heal.Scope = 3;
    // The successful choice above has left its draw in the log.
    Draws.Asked.clear();
    // The 0 takes the pattern, both 1s land on Foe(1), which has nothing to cure, and the last 0
    // finds Foe(0).
    Draws.Values = {0, 1, 1, 0};
    Foe(1).ChooseAction();
    EXPECT_EQ(Draws.Asked, (std::vector<int32_t>{10, 2, 2, 2}));
    EXPECT_EQ(Foe(1).Action.TargetIndex, 0);
}

TEST_F(MonsterTest, BerserkChargedConfusedAndHelpless) {
    Troop(1, {{1}, {1}, {1}});
    GameMonster->SetupTroop(1);
    TQyrgMonsterItem& e = Foe(0);
    // A living target is drawn among the living members only.
    Kill(Member(0));
    // Condition 2 forces a plain attack and bypasses the patterns, so the only draw is the one for
    // the target.
    e.SetConditionTurns(2, 1);
    Draws.Values = {0};
    e.ChooseAction();
    EXPECT_EQ(Draws.Asked, std::vector<int32_t>{1});
    EXPECT_EQ(e.Action.Kind, akBasic);
    EXPECT_EQ(e.Action.BasicAction, baAttack);
    EXPECT_EQ(e.Action.TargetSide, tsOneActor);
    // The draw of 0 is a position among the living, here member 1 alone; the action stores the
    // index in the whole party.
    EXPECT_EQ(e.Action.TargetIndex, 1);
    // Nobody alive: no action, no waiting on chance.
    Kill(Member(1));
    // With nobody to hit, drawing until a living member turns up would never end, so the log has
    // to stay empty.
    Draws.Asked.clear();
    e.ChooseAction();
    EXPECT_EQ(e.Action.Kind, akNone);
    EXPECT_TRUE(Draws.Asked.empty());
    Member(0).FullRecover();
    Member(1).FullRecover();
    // Charged: the same attack.
    e.SetConditionTurns(2, 0);
    e.Charged = 1;
    // Both members are alive again, so 1 picks the second.
    Draws.Values = {1};
    e.ChooseAction();
    EXPECT_EQ(e.Action.TargetSide, tsOneActor);
    EXPECT_EQ(e.Action.TargetIndex, 1);
    // Confused: any enemy position, dead or alive.
    e.Charged = 0;
    e.SetConditionTurns(3, 1);
    Kill(Foe(2));
    Draws.Asked.clear();
    // The bound is 3 although Foe(2) is dead: a confused enemy may waste its attack on a fallen
    // one.
    Draws.Values = {2};
    e.ChooseAction();
    EXPECT_EQ(Draws.Asked, std::vector<int32_t>{3});
    EXPECT_EQ(e.Action.TargetSide, tsOneEnemy);
    EXPECT_EQ(e.Action.TargetIndex, 2);
    // Unable to act.
    e.SetConditionTurns(4, 1);
    // Condition 3 is still on, so this also shows that being unable to act takes precedence over
    // confusion.
    e.ChooseAction();
    EXPECT_EQ(e.Action.Kind, akNone);
}

// Transform lowers HP to the new maximum but never raises it, and raises SP to the new maximum but
// never lowers it. From 100 HP and 80 SP, enemy 2 (60 and 30) gives 60 and 80; enemy 3 with 120 SP
// then gives 120 while HP stays at 60.
TEST_F(MonsterTest, TransformKeepsHigherSPAndCapsHP) {
    DbMonster->ItemByID(2)->MaxHP = 60;
    DbMonster->ItemByID(2)->MaxSP = 30;
    DbMonster->ItemByID(3)->MaxSP = 120;
    Troop(1, {{1, 100, 100}});
    GameMonster->SetupTroop(1);
    TQyrgMonsterItem& e = Foe(0);
    e.SP = 80;
    e.SetConditionTurns(2, 1);
    // An arbitrary value, easy to recognise: the gauge, the conditions and the place must come
    // through the change untouched.
    e.TimeGauge = 1234;
    e.Transform(2);
    EXPECT_EQ(e.EnemyID, 2);
    EXPECT_EQ(e.HP, 60);
    EXPECT_EQ(e.SP, 80);
    EXPECT_EQ(e.ImageWidth(), 20);
    EXPECT_EQ(e.ImageHeight(), 60);
    EXPECT_EQ(e.FlashRed, 31);
    EXPECT_EQ(e.FlashLevel, 31.0);
    EXPECT_EQ(e.FlashFrames, 20);
    EXPECT_TRUE(e.HasCondition(2));
    EXPECT_EQ(e.TimeGauge, 1234);
    EXPECT_EQ(e.X, 100);
    e.Transform(3);
    EXPECT_EQ(e.SP, 120);
    EXPECT_EQ(e.HP, 60);
}

TEST_F(MonsterTest, ParametersRewardsAndLookups) {
    TQyrMonsterItem& db = *DbMonster->ItemByID(1);
    db.Attack = 11;
    db.Defense = 12;
    db.Spirit = 13;
    db.Agility = 14;
    db.Exp = 7;
    db.Gold = 8;
    db.DropItem = 3;
    db.DropChance = 25;
    // Brings the hit rate down to 70; the second enemy, without the flag, has 90.
    db.MissesOften = 1;
    db.CriticalEnabled = 1;
    db.CriticalChance = 4;
    DbMonster->ItemByID(2)->Agility = 21;
    Troop(1, {{1}, {2}});
    GameMonster->SetupTroop(1);
    TQyrgMonsterItem& e = Foe(0);
    EXPECT_EQ(e.GetBaseAttack(), 11);
    EXPECT_EQ(e.GetBaseDefense(), 12);
    EXPECT_EQ(e.GetBaseSpirit(), 13);
    EXPECT_EQ(e.GetAgility(), 14);
    EXPECT_EQ(e.GetExpReward(), 7);
    EXPECT_EQ(e.GetGoldReward(), 8);
    EXPECT_EQ(e.GetDropItem(), 3);
    EXPECT_EQ(e.GetDropChance(), 25);
    EXPECT_EQ(e.GetHitRate(), 70);
    // CriticalChance means one in so many: 100 / 4 = 25 percent. A chance of 0 or a cleared
    // CriticalEnabled gives 0.
    EXPECT_DOUBLE_EQ(e.GetCriticalRate(), 25.0);
    // Changed after the setup and seen at once, because the getter reads the database entry and
    // not a copy in the foe.
    db.CriticalChance = 0;
    EXPECT_DOUBLE_EQ(e.GetCriticalRate(), 0.0);
    db.CriticalEnabled = 0;
    db.CriticalChance = 4;
    EXPECT_DOUBLE_EQ(e.GetCriticalRate(), 0.0);
    EXPECT_EQ(Foe(1).GetHitRate(), 90);
    // Kind means the side in battle: two enemies with different database entries match, an enemy
    // and a party member do not.
    EXPECT_TRUE(e.IsSameKind(Foe(1)));
    EXPECT_FALSE(e.IsSameKind(Member(0)));
    // (14 + 21) div 2, the dead included.
    Kill(Foe(1));
    EXPECT_EQ(GameMonster->AverageAgility(), 17);
    EXPECT_EQ(GameMonster->AliveCount(), 1);
    Foe(1).TurnCounter = 4;
    GameMonster->ResetTurnCounters();
    EXPECT_EQ(Foe(1).TurnCounter, 0);
    // With two foes, 2 is the first index past the end. Both ends of the range must raise the
    // message.
    EXPECT_TRUE(RaisesMessage([] { GameMonster->ItemByIndex(2); },
                              "Event script referenced a monster that does not exist."));
    EXPECT_TRUE(RaisesMessage([] { GameMonster->ItemByIndex(-1); },
                              "Event script referenced a monster that does not exist."));
    GameMonster->Clear();
    EXPECT_EQ(GameMonster->Count(), 0);
    EXPECT_EQ(GameMonster->TroopID, 0);
    // An empty troop answers 1, not 0, and does not divide by its count of zero.
    EXPECT_EQ(GameMonster->AverageAgility(), 1);
}

// The draw order is the lower edge of the image, Y plus half its height: 100 + 0 without an image
// and 100 + 15 for Slime. A dying enemy gets 1000 on top and so sorts after the living.
TEST_F(MonsterTest, MissingImageIsNoErrorAndDrawOrder) {
    Troop(1, {{4, 100, 100}, {1, 100, 100}});
    GameMonster->SetupTroop(1);
    EXPECT_EQ(Foe(0).ImageHeight(), 0);
    EXPECT_EQ(Foe(0).GetDrawOrder(), 100);
    EXPECT_EQ(Foe(1).GetDrawOrder(), 115);
    Foe(1).StartDeathFade();
    EXPECT_EQ(Foe(1).GetDrawOrder(), 1115);
}

TEST_F(MonsterTest, TimersAndVisibility) {
    Troop(1, {{1, 100, 100}});
    GameMonster->SetupTroop(1);
    TQyrgMonsterItem& e = Foe(0);
    e.PopupTimer = 6;
    e.SetBlink(10);
    TNimbraBoard board;
    board.SetSize(320, 240);
    std::vector<int32_t> shown;
    for (int32_t frame = 0; frame < 10; ++frame) {
        // The update comes before the drawing, so the first picture already shows blink timer 9.
        // The board is wiped each time, or a pixel from an earlier frame would make a hidden enemy
        // look drawn.
        GameMonster->UpdateBattle();
        board.FillRect(TRect{0, 0, 320, 240}, 0);
        e.DrawBattler(board);
        shown.push_back(board.ScanLine(100)[100] != 0 ? 1 : 0);
    }
    // Timer 9..5 hidden, 4..0 shown.
    EXPECT_EQ(shown, (std::vector<int32_t>{0, 0, 0, 0, 0, 1, 1, 1, 1, 1}));
    // It started at 6 and ten frames have passed, so the timer stops at 0 and does not run below
    // it.
    EXPECT_EQ(e.PopupTimer, 0);
    EXPECT_EQ(e.PoseFrameCounter, 10);

    Kill(e);
    EXPECT_FALSE(e.IsVisible());
    // A dead enemy is normally not shown, but a running appearance or death fade makes it visible.
    // VanishTimer is zeroed in between so that the second check rests on the fade alone.
    e.StartAppear();
    EXPECT_TRUE(e.IsVisible());
    // Opacity is worked out while drawing, so each check of it needs a DrawBattler call first.
    e.DrawBattler(board);
    EXPECT_EQ(e.Image().Opacity, 252);
    e.VanishTimer = 0;
    e.StartDeathFade();
    EXPECT_TRUE(e.IsVisible());
    e.FullRecover();
    e.DrawBattler(board);
    EXPECT_EQ(e.Image().Opacity, 240);
    // Ends the burst by hand, leaving the Transparent flag as the only thing that lowers the
    // opacity; it applies to the mirrored image as well.
    e.BurstTimer = 0;
    DbMonster->ItemByID(1)->Transparent = 1;
    e.DrawBattler(board);
    EXPECT_EQ(e.Image().Opacity, 160);
    EXPECT_EQ(e.MirroredImage().Opacity, 160);
}

// A 4 x 2 enemy image of palette index 31 (bright red in the
// test palette) on a black board.
TEST_F(MonsterTest, DrawnCentredWithShakeFloatAndZoom) {
    Enemy(2, "Tiny", 4, 2);
    DbMonster->ItemByID(2)->Floating = 1;
    Troop(1, {{2, 50, 40}});
    GameMonster->SetupTroop(1);
    TQyrgMonsterItem& e = Foe(0);
    TNimbraBoard board;
    board.SetSize(100, 80);
    // Collects the lit cells row by row, so front is the top left corner of the drawn image and
    // back the bottom right.
    auto covered = [&board] {
        std::vector<std::pair<int32_t, int32_t>> at;
        for (int32_t y = 0; y < 80; ++y)
            for (int32_t x = 0; x < 100; ++x)
                if (board.ScanLine(y)[x] != 0) at.emplace_back(x, y);
        return at;
    };
    auto draw = [&] {
        board.FillRect(TRect{0, 0, 100, 80}, 0);
        e.DrawBattler(board);
        return covered();
    };
    // Frame counter 0: no float; cells x 48..51, y 39..40.
    auto at = draw();
    ASSERT_EQ(at.size(), 8u);
    EXPECT_EQ(at.front(), std::make_pair(48, 39));
    EXPECT_EQ(at.back(), std::make_pair(51, 40));
    // A quarter turn: float +4; the shake offset and the screen's shake add.
    e.PoseFrameCounter = 64;
    e.ShakeOffsetX = 2;
    GameScreen->ShakeX = -1;
    GameScreen->ShakeY = 3;
    at = draw();
    ASSERT_EQ(at.size(), 8u);
    EXPECT_EQ(at.front(), std::make_pair(49, 46));
    // Three quarters: -4.
    e.PoseFrameCounter = 192;
    // The shakes are taken out again so that only the float moves the image: 39 - 4 = 35.
    e.ShakeOffsetX = 0;
    GameScreen->ShakeX = 0;
    GameScreen->ShakeY = 0;
    at = draw();
    EXPECT_EQ(at.front(), std::make_pair(48, 35));
    // Halfway through the burst the zoom is 1.5: x 47..52 and, the half
    // height 1.5 rounded half to even from 38.5 and 41.5, y 38..41.
    e.PoseFrameCounter = 0;
    e.BurstTimer = 10;
    at = draw();
    // Six columns by four rows. The image is 3 high after the zoom, but the rounding of both edges
    // stretches it to 4.
    ASSERT_EQ(at.size(), 24u);
    EXPECT_EQ(at.front(), std::make_pair(47, 38));
    EXPECT_EQ(at.back(), std::make_pair(52, 41));
}

TEST_F(MonsterTest, EnemyAttackCueAndAnimationLength) {
    Troop(1, {{1}, {1}});
    GameMonster->SetupTroop(1);
    // Animation 0 stands for the cue of an enemy's attack, which has no frames of its own and
    // simply lasts 20 updates.
    GameMonster->ShowAnimation(0, 0, 0);
    for (int32_t frame = 1; frame <= 19; ++frame) {
        GameMonster->UpdateBattle();
        EXPECT_TRUE(GameMonster->AnimationActive) << frame;
    }
    GameMonster->UpdateBattle();
    EXPECT_FALSE(GameMonster->AnimationActive);

    // Three frames: counters 1..5 play (frames 0, 1, 1, 2, 2), 6 ends. A
    // target flash timed at frame 2 reaches only the target.
    DbAnimation->SetItemCount(1);
    TQyrAnimationItem& anim = *DbAnimation->ItemByID(1);
    anim.Frames.SetItemCount(3);
    TQyrAnimationTimingItem& timing = *anim.Timings.AddItem();
    // Counted from 1, so this is the frame with index 1, first reached at the second update. After
    // the first update the target must still be without a flash.
    timing.Frame = 2;
    timing.FlashScope = 1;
    timing.FlashRed = 10;
    timing.FlashStrength = 20;
    timing.Shake = 1;
    GameMonster->ShowAnimation(1, 0, 1);
    EXPECT_EQ(GameMonster->AnimationID, 1);
    EXPECT_EQ(GameMonster->AnimationTarget, 1);
    GameMonster->UpdateBattle();
    EXPECT_EQ(Foe(1).FlashLevel, 0.0);
    GameMonster->UpdateBattle();
    EXPECT_EQ(Foe(1).FlashRed, 10);
    // The player's first flash frame: strength 20 x 7 div 6.
    EXPECT_EQ(Foe(1).FlashLevel, 23.0);
    EXPECT_EQ(Foe(1).ShakeFrames, 30);
    EXPECT_EQ(Foe(0).FlashLevel, 0.0);
    for (int32_t counter = 3; counter <= 5; ++counter) {
        GameMonster->UpdateBattle();
        EXPECT_TRUE(GameMonster->AnimationActive) << counter;
    }
    GameMonster->UpdateBattle();
    EXPECT_FALSE(GameMonster->AnimationActive);
    // The counter stays where the animation ended and is not reset.
    EXPECT_EQ(GameMonster->AnimationCounter, 6);

    // The animation is already over here, so what Clear adds is that its ID goes back to 0.
    GameMonster->Clear();
    EXPECT_FALSE(GameMonster->AnimationActive);
    EXPECT_EQ(GameMonster->AnimationID, 0);
}

} // namespace
} // namespace kivo::test
