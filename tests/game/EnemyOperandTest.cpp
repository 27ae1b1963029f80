// The variable command's enemy operand: the values of the enemy at a
// 0-based position of the battle being fought.
#include <gtest/gtest.h>

#include "game/BattleFixture.h"
#include "support/ExpectMessage.h"

namespace kivo::test {
namespace {

class EnemyOperandTest : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        TQyrMonsterItem& bat = *DbMonster->ItemByID(2);
        bat.MaxHP = 140;
        bat.MaxSP = 35;
        bat.Attack = 41;
        bat.Defense = 42;
        bat.Spirit = 43;
        bat.Agility = 44;
        Troop(1, {{1}, {2}});
        GameMonster->SetupTroop(1);
    }
    // Variable 1 := the operand (enemy p5, value p6), run on the map's
    // interpreter (which runs in the field scene; the operand is the same
    // on every interpreter).
    int32_t Read(int32_t index, int32_t which) {
        GameSystem->Scene = scField;
        GameSystem->SetVariable(1, -1);
        GameScripter->Start(
            0, MakeScript({{ecControlVariables, 0, {0, 1, 0, 0, 8, index, which}}, {ecEnd}}));
        FieldFrame();
        EXPECT_FALSE(GameScripter->IsRunning());
        return GameSystem->GetVariable(1);
    }
};

TEST_F(EnemyOperandTest, EachValueOfTheEnemyAtAPosition) {
    TQyrgMonsterItem& bat = Foe(1);
    bat.HP = 77;
    bat.SP = 12;
    // The effective values: a battle change of the attack counts.
    bat.BattleModifiers[0] = 9;
    struct TCase {
        int32_t Index, Which, Expected;
    };
    const TCase cases[] = {
        {1, 0, 77},  {1, 1, 12}, {1, 2, 140}, {1, 3, 35}, {1, 4, 50},
        {1, 5, 42},  {1, 6, 43}, {1, 7, 44},  {1, 8, 0},  {1, -1, 0},
        {0, 0, 100}, {0, 2, 100}, {0, 3, 50},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "enemy " << c.Index << " value " << c.Which);
        EXPECT_EQ(Read(c.Index, c.Which), c.Expected);
    }
    EXPECT_EQ(bat.GetAttack(), 50);
}

TEST_F(EnemyOperandTest, APositionWithoutAnEnemyRaisesTheMonsterLookupError) {
    for (const int32_t index : {2, -1}) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(RaisesMessage([&] { Read(index, 0); },
                                  "Event script referenced a monster that does not exist."));
        GameScripter->Clear();
    }
    // Outside a battle there are no enemies.
    GameMonster->Clear();
    EXPECT_TRUE(RaisesMessage([&] { Read(0, 0); },
                              "Event script referenced a monster that does not exist."));
}

} // namespace
} // namespace kivo::test
