// One battle frame, the battle scene's tick and draw together, on the demo
// game's field backdrop: four heroes against eight enemies, a battle
// animation playing on every enemy and a damage popup over every battler.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/GameWindows.h"
#include "app/QS_Battle.h"
#include "data/DataBaseObj.h"
#include "data/QD_Animation.h"
#include "data/QD_MonGroup.h"
#include "data/QD_Player.h"
#include "demo/DemoGame.h"
#include "game/QGD_Monster.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_System.h"
#include "game/SaveData.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"
#include "media/NimbraPng.h"
#include "platform/Bitmap.h"
#include "platform/Random.h"
#include "support/ScratchGameFolder.h"
#include "support/TestPlatform.h"

namespace kivo {
namespace {

// An 8-bit sheet of animation cells (96 x 96 each), saved as a PNG.
void WriteCells(const std::string& path) {
    TNimbraPng png;
    png.SetPixelFormat(TPixelFormat::pf8bit);
    png.SetSize(480, 96);
    for (int k = 0; k < 256; ++k)
        png.Palette()[static_cast<size_t>(k)] = {uint8_t(k), uint8_t(255 - k), uint8_t(k * 3), 0};
    for (int32_t y = 0; y < 96; ++y)
        for (int32_t x = 0; x < 480; ++x) {
            const int32_t dx = x % 96 - 48, dy = y - 48;
            png.ScanLine(y)[x] =
                dx * dx + dy * dy < 1600 ? static_cast<uint8_t>(1 + (x + y) % 250) : 0;
        }
    png.SaveToFile(path);
}

struct TBattle {
    TBattle() {
        RandSeed(7);
        MakeDemoGame(Folder.Path(), 1);
        WriteCells(Folder.File("Battle/Burst.png"));
        database = std::make_unique<TQyrDataBase>();
        database->Load(GameFolder);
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
        // A 20-frame animation of four cells on its target.
        auto& burst = *DbAnimation->FindOrAddItem(1);
        burst.Graphic = "Burst";
        burst.Scope = 0;
        burst.Frames.SetItemCount(0);
        for (int32_t f = 1; f <= 20; ++f) {
            auto& frame = *burst.Frames.FindOrAddItem(f);
            for (int32_t c = 1; c <= 4; ++c) {
                auto& cell = *frame.Cells.FindOrAddItem(c);
                cell.CellIndex = (f + c) % 5;
                cell.X = -30 + 20 * c;
                cell.Y = -10 + 5 * c;
                cell.Zoom = 60 + 10 * c;
            }
        }

        draw.SetFrameRate(60);
        draw.SetMaxLag(20);
        draw.SetScreenMode(smWindow);
        draw.Initialize();
        GameDraw = &draw;
        GameInput = &input;
        data = std::make_unique<TQyrgSaveData>();
        data->ResetAll();
        window = std::make_unique<TQyrMessageWindow>();
        MessageWindow = window.get();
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
        draw.Board()->Brightness = 100;
    }
    ~TBattle() {
        BattleSceneLink = nullptr;
        BattleScene = nullptr;
        scene.reset();
        MessageWindow = nullptr;
        window.reset();
        data.reset();
        database.reset();
        GameInput = nullptr;
        GameDraw = nullptr;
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
        benchmark::DoNotOptimize(draw.Board()->GetBits());
    }
    std::vector<TQyrgUnitItem*> Battlers() const {
        std::vector<TQyrgUnitItem*> all;
        for (int32_t k = 0; k < GamePartyInfo->MemberCount; ++k)
            all.push_back(GamePartyInfo->Member(k));
        for (int32_t i = 0; i < GameMonster->Count(); ++i)
            all.push_back(GameMonster->GetItem(i));
        return all;
    }

    TTestPlatform platform;
    test::TScratchGameFolder Folder;
    TForm form;
    TNimbraDraw draw{&form};
    TMultiInput input;
    // Made after the demo game, whose writer uses a database of its own.
    std::unique_ptr<TQyrDataBase> database;
    std::unique_ptr<TQyrgSaveData> data;
    std::unique_ptr<TQyrMessageWindow> window;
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

} // namespace
} // namespace kivo

BENCHMARK_MAIN();
