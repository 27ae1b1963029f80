// Field frames on the demo game's meadow, the field scene's update and draw
// together (and each alone): a typical one (both tile layers, 50 wandering events, the
// panorama under the cliff's sky, no weather) and a heavy one (the same with
// the strongest snow, 20 pictures of 64 x 64, half of them half transparent,
// and a battle animation over the map).
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/GameWindows.h"
#include "app/QS_Field.h"
#include "data/DataBaseObj.h"
#include "data/QD_Animation.h"
#include "data/QD_Event.h"
#include "data/QD_Map.h"
#include "data/QD_MapTree.h"
#include "demo/DemoGame.h"
#include "game/QGD_Map.h"
#include "game/QGD_Picture.h"
#include "game/QGD_Screen.h"
#include "game/QGD_System.h"
#include "game/SaveData.h"
#include "media/GR_ChipSet.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"
#include "media/NimbraPng.h"
#include "platform/Bitmap.h"
#include "platform/Random.h"
#include "support/ScratchGameFolder.h"
#include "support/TestPlatform.h"

namespace kivo {
namespace {

// An 8-bit picture of rings, saved as a PNG.
void WriteRings(const std::string& path, int32_t width, int32_t height) {
    TNimbraPng png;
    png.SetPixelFormat(TPixelFormat::pf8bit);
    png.SetSize(width, height);
    for (int k = 0; k < 256; ++k)
        png.Palette()[static_cast<size_t>(k)] = {uint8_t(k), uint8_t(255 - k), uint8_t(k * 5), 0};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            png.ScanLine(y)[x] = static_cast<uint8_t>(
                ((x % 96 - 48) * (x % 96 - 48) + (y % 96 - 48) * (y % 96 - 48)) / 20 % 256);
    png.SaveToFile(path);
}

struct TField {
    TField() {
        RandSeed(3);
        MakeDemoGame(Folder.Path());
        database = std::make_unique<TQyrDataBase>();
        database->Load(GameFolder);
        // The meadow with 50 events that wander, the party on its path.
        {
            TQyrMap meadow(2);
            meadow.LoadFromFile(Folder.Path() + MapFileName(2));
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
            meadow.SaveToFile(Folder.Path() + MapFileName(2));
            TQyrMapTree tree;
            tree.LoadFromFile(Folder.Path() + MapTreeFileName);
            tree.StartPositions.Positions[0] = {2, 12, 10};
            tree.SaveToFile(Folder.Path() + MapTreeFileName);
        }
        WriteRings(Folder.File("Picture/Rings.png"), 64, 64);
        WriteRings(Folder.File("Battle/Burst.png"), 480, 96);

        draw.SetFrameRate(60);
        draw.SetMaxLag(20);
        draw.SetScreenMode(smWindow);
        draw.Initialize();
        GameDraw = &draw;
        GameInput = &input;
        CurrentMap = &map;
        AttachMapGraphics(map);
        tree.Load(GameFolder);
        MapTree = &tree;
        // A battle animation of 20 frames of four cells each.
        auto& burst = *DbAnimation->FindOrAddItem(1);
        burst.Graphic = "Burst";
        burst.Scope = 1;
        burst.Frames.SetItemCount(0);
        for (int32_t f = 1; f <= 20; ++f) {
            auto& frame = *burst.Frames.FindOrAddItem(f);
            for (int32_t c = 1; c <= 4; ++c) {
                auto& cell = *frame.Cells.FindOrAddItem(c);
                cell.CellIndex = (f + c) % 5;
                cell.X = -60 + 40 * c;
                cell.Y = -20 + 10 * c;
                cell.Zoom = 100 + 10 * c;
            }
        }
        data = std::make_unique<TQyrgSaveData>();
        data->ResetAll();
        window = std::make_unique<TQyrMessageWindow>();
        MessageWindow = window.get();
        field = std::make_unique<TQyrFieldScene>();
        FieldScene = field.get();
        GameSystem->SetTeleportEraseTransition(trInstant);
        GameSystem->SetTeleportShowTransition(trInstant);
        data->NewGame();
        field->Started = 1;
        draw.Board()->Brightness = 100;
    }
    ~TField() {
        field.reset();
        MessageWindow = nullptr;
        window.reset();
        data.reset();
        database.reset();
        MapTree = nullptr;
        CurrentMap = nullptr;
        GameInput = nullptr;
        GameDraw = nullptr;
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
        benchmark::DoNotOptimize(draw.Board()->GetBits());
    }

    TTestPlatform platform;
    test::TScratchGameFolder Folder;
    TForm form;
    TNimbraDraw draw{&form};
    TMultiInput input;
    TQyrMap map{0};
    TQyrMapTree tree;
    // Made after the demo game, whose writer uses a database of its own.
    std::unique_ptr<TQyrDataBase> database;
    std::unique_ptr<TQyrgSaveData> data;
    std::unique_ptr<TQyrMessageWindow> window;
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
        benchmark::DoNotOptimize(field.draw.Board()->GetBits());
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
