// Damage of 10,000 normal attacks and of 10,000 skill uses between the four
// actors of a party, with 20 conditions (three active on each actor), 10
// attributes and weapons that carry two of them.
#include <benchmark/benchmark.h>

#include <memory>

#include "data/DataBaseObj.h"
#include "data/QD_Attrib.h"
#include "data/QD_Item.h"
#include "data/QD_Player.h"
#include "data/QD_Skill.h"
#include "data/QD_Status.h"
#include "data/QD_System.h"
#include "game/QGD_Player.h"
#include "game/QGD_System.h"
#include "game/QGD_Unit.h"
#include "game/SaveData.h"
#include "platform/Random.h"

namespace kivo {
namespace {

// Times the damage formulas on a party built in memory, with no database file read. Each benchmark
// makes a TBattleParty, whose database and save data stand behind the global tables and actors
// that the loops use. The loops walk all sixteen pairings of the four actors, each actor against
// itself included, and sum the damage so that the calls cannot be optimised away.
constexpr int32_t Attacks = 10000;

struct TBattleParty {
    TBattleParty() {
        DbStatus->SetItemCount(20);
        // Condition 1 keeps its defaults. Of the rest, 9 affects attack and defence and 12 defence
        // and spirit; none affects both attack and spirit, which need an odd ID and a multiple of
        // four.
        for (int32_t id = 2; id <= 20; ++id) {
            TQyrStatusItem& c = *DbStatus->ItemByID(id);
            c.AffectsAttack = id % 2;
            c.AffectsDefense = id % 3 == 0;
            c.AffectsSpirit = id % 4 == 0;
            c.ParameterEffect = id % 2;
        }
        DbAttrib->SetItemCount(10);
        for (int32_t id = 6; id <= 10; ++id)
            DbAttrib->ItemByID(id)->AttributeType = 1;
        DbItem->SetItemCount(2);
        TQyrItemItem& sword = *DbItem->ItemByID(1);
        sword.Type = itWeapon;
        sword.Attack = 30;
        sword.AttributeFlags.SetEntries({1, 0, 1});
        DbSkill->SetItemCount(1);
        TQyrSkillItem& fire = *DbSkill->ItemByID(1);
        fire.Power = 40;
        fire.AttackRate = 5;
        fire.SpiritRate = 4;
        fire.Variance = 4;
        // The sixth and eighth flags are set, where the sword has the first and third, so skills
        // and weapon attacks bring in different attributes.
        fire.AttributeFlags.SetEntries({0, 0, 0, 0, 0, 1, 0, 1});
        DbPlayer->SetItemCount(4);
        for (int32_t id = 1; id <= 4; ++id) {
            TQyrPlayerItem& a = *DbPlayer->ItemByID(id);
            for (int32_t level = 1; level <= 99; ++level)
                for (int32_t p = 0; p < 6; ++p)
                    a.SetParameter(p, level, 50 + 10 * p + level + id);
        }
        Data = std::make_unique<TQyrgSaveData>();
        GameSystem->Scene = scBattle;
        for (int32_t id = 1; id <= 4; ++id) {
            TQyrgPlayerItem& actor = *GamePlayer->ItemByID(id);
            actor.SetEquipmentRaw(esWeapon, 1);
            actor.Row = id % 2;
            // The actors get conditions 5 to 7, 8 to 10, 11 to 13 and 14 to 16, so no two share
            // one and condition 1 is never used.
            for (int32_t c = 0; c < 3; ++c)
                actor.AddCondition(2 + (id * 3 + c) % 19);
        }
        // Seeding comes last, so random numbers drawn during the set-up cannot shift the sequence
        // the benchmark starts from.
        RandSeed(12345);
    }
    // The save data goes before the database it was made over; the order of the members below
    // would give the same.
    ~TBattleParty() { Data.reset(); }

    TQyrDataBase Database;
    std::unique_ptr<TQyrgSaveData> Data;
};

void BM_NormalAttacks(benchmark::State& state) {
    TBattleParty party;
    for (auto _ : state) {
        int64_t total = 0;
        for (int32_t i = 0; i < Attacks; ++i) {
            // Five conditions against sixteen pairings repeat after 80 attacks, so 10,000 attacks
            // hold each combination 125 times. Attack 6 has condition 1, actor 3 attacking and
            // actor 2 as target.
            BattleCondition = i % 5;
            const TQyrgUnitItem& attacker = *GamePlayer->ItemByID(1 + i % 4);
            const TQyrgUnitItem& target = *GamePlayer->ItemByID(1 + (i / 4) % 4);
            total += attacker.AttackDamage(target);
        }
        benchmark::DoNotOptimize(total);
    }
    // The condition is a global that outlives the party, so it is put back for whatever runs next.
    BattleCondition = bcNormal;
    state.SetItemsProcessed(state.iterations() * Attacks);
}
BENCHMARK(BM_NormalAttacks);

void BM_SkillDamage(benchmark::State& state) {
    TBattleParty party;
    for (auto _ : state) {
        int64_t total = 0;
        for (int32_t i = 0; i < Attacks; ++i) {
            const TQyrgUnitItem& user = *GamePlayer->ItemByID(1 + i % 4);
            const TQyrgUnitItem& target = *GamePlayer->ItemByID(1 + (i / 4) % 4);
            total += user.SkillDamage(1, target);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * Attacks);
}
BENCHMARK(BM_SkillDamage);

} // namespace
} // namespace kivo

BENCHMARK_MAIN();
