// One battle frame, the battle scene's tick and draw together, on the demo
// game's field backdrop: four heroes against eight enemies, a battle
// animation playing on every enemy and a damage popup over every battler;
// beside SDL's keyed blit of a full-screen picture.
#include <vector>

#include <benchmark/benchmark.h>

#include "DemoWorld.h"
#include "SdlBlit.h"
#include "app/QS_Battle.h"
#include "data/DataBaseObj.h"
#include "data/QD_MonGroup.h"
#include "data/QD_Player.h"
#include "game/QGD_Monster.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_System.h"

namespace kivo {
namespace {

struct TBattle {
    TBattle() {
        // An 8-bit sheet of animation cells (96 x 96 each).
        bench::WriteIndexedPng(
            World.Folder.File("Battle/Burst.png"), 480, 96, 3, [](int32_t x, int32_t y) {
                const int32_t dx = x % 96 - 48, dy = y - 48;
                return dx * dx + dy * dy < 1600 ? static_cast<uint8_t>(1 + (x + y) % 250)
                                                : uint8_t{0};
            });
        // A fourth hero like the third, and a troop of eight.
        DbPlayer->SetItemCount(4);
        {
            TQyrPlayerItem& fourth = *DbPlayer->ItemByID(4);
            const TQyrPlayerItem& third = *DbPlayer->ItemByID(3);
            fourth.Name = "Dax";
            fourth.Curves = third.Curves;
            fourth.BattlerSet = 3;
            fourth.BattleX = 262;
            fourth.BattleY = 200;
            fourth.FaceName = "Faces";
            fourth.FaceIndex = 7;
        }
        TQyrMonGroupItem& troop = *DbMonGroup->FindOrAddItem(3);
        troop.Members.Clear();
        for (int32_t k = 0; k < 8; ++k) {
            auto& m = *troop.Members.FindOrAddItem(k + 1);
            m.EnemyID = 1 + k % 3;
            m.X = 40 + 45 * (k % 4);
            m.Y = 60 + 70 * (k / 4);
        }
        // The animation plays on its target.
        bench::MakeBurstAnimation(0, 1, 60);

        World.StartDrawing();
        World.StartData();
        scene = std::make_unique<TQyrBattleScene>();
        BattleScene = scene.get();
        BattleSceneLink = scene.get();
        GameSystem->Scene = scBattle;
        for (int32_t id = 1; id <= 4; ++id)
            if (!GamePartyInfo->HasMember(id)) GamePartyInfo->AddMember(id);
        GameSystem->SetBattleStartShowTransition(trInstant);
        scene->TroopID = 3;
        scene->BackdropName = "Field";
        scene->Start();
        World.draw.Board()->Brightness = 100;
    }
    ~TBattle() {
        BattleSceneLink = nullptr;
        BattleScene = nullptr;
        scene.reset();
    }
    void Frame() {
        if (!GameMonster->AnimationActive) GameMonster->ShowAnimation(1, 0, -1);
        for (TQyrgUnitItem* battler : Battlers())
            if (battler->PopupTimer <= 0) {
                battler->ShowPopupNumber(1234, 0);
                battler->PopupTimer = 60;
            }
        scene->Tick();
        scene->Draw();
        benchmark::DoNotOptimize(World.draw.Board()->GetBits());
    }
    std::vector<TQyrgUnitItem*> Battlers() const {
        std::vector<TQyrgUnitItem*> all;
        for (int32_t k = 0; k < GamePartyInfo->MemberCount; ++k)
            all.push_back(GamePartyInfo->Member(k));
        for (int32_t i = 0; i < GameMonster->Count(); ++i)
            all.push_back(GameMonster->GetItem(i));
        return all;
    }

    bench::TDemoWorld World{7, 1};
    std::unique_ptr<TQyrBattleScene> scene;
};

void BM_BattleFrame(benchmark::State& state) {
    TBattle battle;
    if (GameMonster->Count() != 8 || GamePartyInfo->MemberCount != 4) {
        state.SkipWithError("the battle did not set up four heroes and eight enemies");
        return;
    }
    battle.Frame();
    if (!GameMonster->AnimationActive) {
        state.SkipWithError("the enemies' animation does not play");
        return;
    }
    for (auto _ : state)
        battle.Frame();
}
BENCHMARK(BM_BattleFrame)->Unit(benchmark::kMicrosecond);
// The yardstick, in the same run.
BENCHMARK(bench::BM_SdlKeyedBlit)->Name("BM_SdlKeyedBlit")->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kivo

BENCHMARK_MAIN();
