// Field frames on the demo game's meadow, the field scene's update and draw
// together (and each alone): a typical one (both tile layers, 50 wandering
// events, the panorama under the cliff's sky, no weather); frames with 10 to
// 5,000 wandering events on screen, or off screen on the meadow grown to
// 500 x 500 tiles; the heaviest frame a game can ask for (500 wandering
// events, 50 full-screen pictures, half of them translucent, some rotating
// and some waving, the strongest sandstorm, a battle animation over the
// map, a tint and a shake), alone and with opaque pictures on top; and 500
// events in the sandstorm under an opaque backdrop low or high in the
// picture slots; beside SDL's keyed blit of a full-screen picture.
#include <benchmark/benchmark.h>

#include "DemoWorld.h"
#include "SdlBlit.h"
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

// The meadow is 30 x 20 tiles; with the party on its path at (2, 12) the
// view shows columns 0..19 and rows 5..19, and its ground starts at row 6.
constexpr int32_t FarSize = 500;

// Where the wandering events start: over the meadow, in the view, or out of
// view on the meadow grown to FarSize x FarSize grass.
enum class TSpread { Meadow, OnScreen, OffScreen };

struct TField {
    // wanderers events wander (the first three of the meadow's own events
    // stay).
    explicit TField(int32_t wanderers = 47, TSpread spread = TSpread::Meadow) {
        const bool offScreen = spread == TSpread::OffScreen;
        const std::string& folder = World.Folder.Path();
        // The meadow with the events that wander, the party on its path.
        {
            TQyrMap meadow(2);
            meadow.LoadFromFile(folder + MapFileName(2));
            if (offScreen) {
                const int32_t grass = meadow.LowerLayer.GetTile(2, 12);
                const int32_t open = meadow.UpperLayer.GetTile(2, 12);
                meadow.Width = meadow.Height = FarSize;
                meadow.LowerLayer.Resize(FarSize, FarSize);
                meadow.UpperLayer.Resize(FarSize, FarSize);
                for (int32_t y = 0; y < FarSize; ++y)
                    for (int32_t x = 0; x < FarSize; ++x)
                        if (x >= 30 || y >= 20) {
                            meadow.LowerLayer.SetTile(x, y, grass);
                            meadow.UpperLayer.SetTile(x, y, open);
                        }
            }
            for (int32_t id = 4; id < 4 + wanderers; ++id) {
                auto& event = *meadow.Events.FindOrAddItem(id);
                if (spread == TSpread::Meadow) {
                    event.X = 2 + (id * 7) % 26;
                    event.Y = 4 + (id * 5) % 14;
                } else if (spread == TSpread::OnScreen) {
                    event.X = (id * 7) % 20;
                    event.Y = 6 + (id * 5 + id / 20) % 14;
                } else {
                    event.X = 40 + (id * 7) % (FarSize - 40);
                    event.Y = 40 + (id * 5 + id / (FarSize - 40)) % (FarSize - 40);
                }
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
        WriteRings(World.Folder.File("Picture/Screen.png"), 320, 240);
        WriteRings(World.Folder.File("Picture/Half.png"), 160, 240);
        WriteRings(World.Folder.File("Picture/Icon.png"), 48, 48);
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
    // Fifty full-screen pictures: the odd ones half transparent (the lower
    // half more than the upper), every fifth rotating, every fifth but one
    // waving, each tinted a little; the strongest sandstorm, a tint with less
    // saturation and a shake that never ends.
    void MakeHeavy() {
        GameScreen->SetWeather(wkSandstorm, 2);
        for (int32_t n = 1; n <= 50; ++n) {
            const int32_t effect = n % 5 == 0 ? peRotation : n % 5 == 1 ? peWaver : peNone;
            GamePicture->ItemByNumber(n)->Show("Screen", 160 + n % 7, 120 - n % 5, n % 3 == 0, 100,
                                               n % 2 ? 40 : 0, n % 2 ? 60 : 0, true, 90 + n % 20,
                                               100, 110 - n % 20, 100, effect,
                                               effect == peNone ? 0 : 5 + n % 4);
        }
        GameScreen->SetTint(120, 90, 80, 70, 0);
        GameScreen->Shake(5, 6, 2, 60);
    }
    // A plain opaque picture (no transparent colour) at (x, y).
    static void ShowOpaque(int32_t n, const char* name, double x, double y) {
        GamePicture->ItemByNumber(n)->Show(name, x, y, false, 100, 0, 0, false, 100, 100, 100,
                                           100, peNone, 0);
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

// The yardstick, in the same run.
BENCHMARK(bench::BM_SdlKeyedBlit)->Name("BM_SdlKeyedBlit")->Unit(benchmark::kMicrosecond);

void BM_FieldFrameTypical(benchmark::State& state) {
    TField field;
    for (auto _ : state)
        field.Frame(false);
}
BENCHMARK(BM_FieldFrameTypical)->Unit(benchmark::kMicrosecond);

// Arguments: the number of wandering events, and 1 when they wander off
// screen.
void BM_FieldFrameMoving(benchmark::State& state) {
    TField field(static_cast<int32_t>(state.range(0)),
                 state.range(1) != 0 ? TSpread::OffScreen : TSpread::OnScreen);
    // The events spread out of their first steps.
    for (int32_t n = 0; n < 60; ++n)
        field.Frame(false);
    for (auto _ : state)
        field.Frame(false);
}
BENCHMARK(BM_FieldFrameMoving)
    ->ArgsProduct({{10, 100, 1000, 5000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The frames that pictures make heavy are measured over the same stretch
// of frames after the same start, whatever their speed, so that stackings
// of the same frame compare alike.
constexpr int32_t SettleFrames = 60;
constexpr int32_t MeasuredFrames = 300;

// The heaviest frame, and the same with more pictures on top of its fifty:
// argument 0 none, 1 a 48 x 48 opaque picture, 2 two opaque pictures that
// each cover half the screen.
void BM_FieldFrameHeavy(benchmark::State& state) {
    TField field(500, TSpread::OnScreen);
    field.MakeHeavy();
    if (state.range(0) == 1) TField::ShowOpaque(51, "Icon", 60, 50);
    if (state.range(0) == 2) {
        TField::ShowOpaque(51, "Half", 80, 120);
        TField::ShowOpaque(52, "Half", 240, 120);
    }
    for (int32_t n = 0; n < SettleFrames; ++n)
        field.Frame(true);
    for (auto _ : state)
        field.Frame(true);
}
BENCHMARK(BM_FieldFrameHeavy)
    ->ArgName("ontop")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(MeasuredFrames)
    ->Unit(benchmark::kMicrosecond);

// 500 wandering events and the strongest sandstorm under one full-screen
// opaque backdrop in the picture slot of the argument.
void BM_FieldFrameBackdrop(benchmark::State& state) {
    TField field(500, TSpread::OnScreen);
    GameScreen->SetWeather(wkSandstorm, 2);
    TField::ShowOpaque(static_cast<int32_t>(state.range(0)), "Screen", 160, 120);
    for (int32_t n = 0; n < SettleFrames; ++n)
        field.Frame(false);
    for (auto _ : state)
        field.Frame(false);
}
BENCHMARK(BM_FieldFrameBackdrop)
    ->ArgName("slot")
    ->Arg(1)
    ->Arg(2)
    ->Iterations(MeasuredFrames)
    ->Unit(benchmark::kMicrosecond);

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
