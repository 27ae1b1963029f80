// Field frames on the demo game's meadow, the field scene's update and draw
// together (and each alone): a typical one (both tile layers, 50 wandering events, the
// panorama under the cliff's sky, no weather) and a heavy one (the same with
// the strongest snow, 20 pictures of 64 x 64, half of them half transparent,
// and a battle animation over the map).
#include <benchmark/benchmark.h>

#include "DemoWorld.h"
#include "app/QS_Field.h"
#include "data/QD_Event.h"
#include "data/QD_Map.h"
#include "data/QD_MapTree.h"
#include "game/QGD_Map.h"
#include "game/QGD_Picture.h"
#include "game/QGD_Screen.h"
#include "game/QGD_System.h"
#include "media/GR_ChipSet.h"

namespace kivo {
namespace {

// An 8-bit picture of rings.
void WriteRings(const std::string& path, int32_t width, int32_t height) {
    bench::WriteIndexedPng(path, width, height, 5, [](int32_t x, int32_t y) {
        return static_cast<uint8_t>(
            ((x % 96 - 48) * (x % 96 - 48) + (y % 96 - 48) * (y % 96 - 48)) / 20 % 256);
    });
}

struct TField {
    TField() {
        const std::string& folder = World.Folder.Path();
        // The meadow with 50 events that wander, the party on its path.
        {
            TQyrMap meadow(2);
            meadow.LoadFromFile(folder + MapFileName(2));
            for (int32_t id = 4; id <= 50; ++id) {
                auto& event = *meadow.Events.FindOrAddItem(id);
                event.X = 2 + (id * 7) % 26;
                event.Y = 4 + (id * 5) % 14;
                auto& page = *event.Pages.FindOrAddItem(1);
                page.CharsetName = id % 2 ? "Heroes" : "Objects";
                page.CharsetIndex = id % 6;
                page.MoveType = 1;
                page.MoveFrequency = 6;
                page.Layer = 1;
            }
            meadow.SaveToFile(folder + MapFileName(2));
            TQyrMapTree tree;
            tree.LoadFromFile(folder + MapTreeFileName);
            tree.StartPositions.Positions[0] = {2, 12, 10};
            tree.SaveToFile(folder + MapTreeFileName);
        }
        WriteRings(World.Folder.File("Picture/Rings.png"), 64, 64);
        WriteRings(World.Folder.File("Battle/Burst.png"), 480, 96);

        World.StartDrawing();
        CurrentMap = &map;
        AttachMapGraphics(map);
        tree.Load(GameFolder);
        MapTree = &tree;
        // The animation plays over the whole screen.
        bench::MakeBurstAnimation(1, 2, 100);
        World.StartData();
        field = std::make_unique<TQyrFieldScene>();
        FieldScene = field.get();
        GameSystem->SetTeleportEraseTransition(trInstant);
        GameSystem->SetTeleportShowTransition(trInstant);
        World.data->NewGame();
        field->Started = 1;
        World.draw.Board()->Brightness = 100;
    }
    ~TField() {
        field.reset();
        // The world's data goes before the map and the tree it may point to.
        World.Stop();
        MapTree = nullptr;
        CurrentMap = nullptr;
    }
    void MakeHeavy() {
        GameScreen->SetWeather(wkSnow, 2);
        for (int32_t n = 1; n <= 20; ++n)
            GamePicture->ItemByNumber(n)->Show("Rings", 20 + 14 * n, 40 + 8 * n, n % 2 == 0, 100,
                                               n <= 10 ? 0 : 50, 0, true, 100, 100, 100, 100,
                                               peNone, 0);
    }
    void Frame(bool animate) {
        ++GameSystem->FrameCount;
        if (animate && !GameScreen->AnimationPlaying) GameScreen->ShowAnimation(1, 0, 0, true);
        field->Update();
        field->Draw();
        benchmark::DoNotOptimize(World.draw.Board()->GetBits());
    }

    bench::TDemoWorld World{3, 0};
    TQyrMap map{0};
    TQyrMapTree tree;
    std::unique_ptr<TQyrFieldScene> field;
};

void BM_FieldFrameTypical(benchmark::State& state) {
    TField field;
    for (auto _ : state)
        field.Frame(false);
}
BENCHMARK(BM_FieldFrameTypical)->Unit(benchmark::kMicrosecond);

void BM_FieldFrameHeavy(benchmark::State& state) {
    TField field;
    field.MakeHeavy();
    for (auto _ : state)
        field.Frame(true);
}
BENCHMARK(BM_FieldFrameHeavy)->Unit(benchmark::kMicrosecond);

void BM_FieldDrawOnly(benchmark::State& state) {
    TField field;
    for (auto _ : state) {
        field.field->Draw();
        benchmark::DoNotOptimize(field.World.draw.Board()->GetBits());
    }
}
BENCHMARK(BM_FieldDrawOnly)->Unit(benchmark::kMicrosecond);

void BM_FieldUpdateOnly(benchmark::State& state) {
    TField field;
    for (auto _ : state)
        field.field->Update();
}
BENCHMARK(BM_FieldUpdateOnly)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kivo

BENCHMARK_MAIN();
