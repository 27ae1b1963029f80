// One field frame of 100 characters walking at random on a 100 x 100 map
// (their updates with every passability and collision question), and one
// full-screen draw of the panorama in 16 x 16 cells.
#include <benchmark/benchmark.h>

#include <memory>

#include "data/DataBaseObj.h"
#include "data/QD_ChipSet.h"
#include "data/QD_Map.h"
#include "data/QD_MoveRoute.h"
#include "game/QGD_Character.h"
#include "game/QGD_Map.h"
#include "game/QGD_Panorama.h"
#include "game/SaveData.h"
#include "media/NimbraSheet.h"
#include "platform/Random.h"

namespace kivo {
namespace {

// A stopped walker takes its next step from its forced route; TField hands such a route to the
// events but none to Hero.
class TWalker : public TQyrgCharacter {
public:
    explicit TWalker(int32_t id) : TQyrgCharacter(id) {}
    void UpdateStopped() override { RunForcedRoute(); }
};

struct TField {
    TField() {
        RandSeed(7);
        CurrentMap = &Map;
        Map.Clear();
        Map.Width = Map.Height = 100;
        Map.LowerLayer.Resize(100, 100);
        Map.UpperLayer.Resize(100, 100);
        TQyrChipSetItem* chips = DbChipSet->FindOrAddItem(1);
        chips->LowerPass.fill(0x0F);
        chips->UpperPass.fill(0x1F);
        chips->LowerPass[19] = 0x00; // every seventh tile a wall
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 100; ++x) {
                // x * 7 drops out modulo 7, so y alone decides: rows 0, 7, 14 up to 98 are 5001
                // from edge to edge, the others 5000.
                Map.LowerLayer.SetTile(x, y, (x * 7 + y * 3) % 7 == 0 ? 5001 : 5000);
                Map.UpperLayer.SetTile(x, y, 10000);
            }
        GameMap->ChipSet = chips;
        // Must be set before the first FindOrAddItem below, whose result is cast to TWalker
        // without a check.
        GameMap->Events.ItemClass = &CreateCatalogItem<TWalker>;
        GameMap->Party = &Hero;
        Hero.SetPosition(1, 50, 50);
        TQyrMoveRoute route;
        auto random = std::make_unique<TQyrMoveRouteItem>();
        random->Code = mvRandom;
        route.AddCommand(std::move(random));
        route.Pack();
        for (int32_t id = 1; id <= 99; ++id) {
            auto* e = static_cast<TWalker*>(GameMap->Events.FindOrAddItem(id));
            // 37 and 53 share no factor with 100, so ids 1 to 99 get 99 different columns and rows
            // and no two events start on one tile; id 3 starts at (11, 59).
            e->SetPosition(1, (id * 37) % 100, (id * 53) % 100);
            e->Speed = 1 + id % 6;
            e->ForceMoveRoute(route.Packed.data(), static_cast<int32_t>(route.Packed.size()), 8,
                              true, true);
        }
    }
    ~TField() {
        // Members die in reverse order, so without this reset Data would outlive Hero while
        // GameMap->Party still points at it.
        Data.reset();
        CurrentMap = nullptr;
    }
    void Frame() {
        const int32_t count = GameMap->GetCharacterCount();
        // Marks are cleared in a pass of their own: in a single loop, a mark set on a later
        // character during an earlier one's Update would be wiped before its turn.
        for (int32_t i = 0; i < count; ++i)
            GameMap->GetCharacter(i)->UpdatedThisFrame = 0;
        for (int32_t i = 0; i < count; ++i)
            GameMap->GetCharacter(i)->Update();
    }

    TQyrDataBase Database;
    std::unique_ptr<TQyrgSaveData> Data = std::make_unique<TQyrgSaveData>();
    TQyrMap Map{1};
    TWalker Hero{0};
};

void BM_HundredCharactersFrame(benchmark::State& state) {
    // Built once, so each iteration moves on from where the last one left the walkers.
    TField field;
    for (auto _ : state)
        field.Frame();
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_HundredCharactersFrame);

void BM_PanoramaFullScreen(benchmark::State& state) {
    TQyrDataBase database;
    TQyrgPanorama panorama;
    panorama.Setup("", true, true, true, false, false, false, false, false, true, 0, 0, 20, 15);
    panorama.LoadImage(); // the blank image; the real size follows
    panorama.ImageWidth = 640;
    panorama.ImageHeight = 480;
    // One 16-pixel cell more than the image each way: a cell starting at column 639 ends at 654,
    // still inside the 656.
    panorama.Sheet.SetSize(656, 496);
    for (int32_t y = 0; y < 496; ++y)
        for (int32_t x = 0; x < 656; ++x)
            panorama.Sheet.ScanLine(y)[x] = static_cast<uint8_t>(1 + (x * 3 + y * 5) % 255);
    panorama.SetOffsetX(32 * 123 + 5);
    panorama.SetOffsetY(32 * 77);
    TNimbraBoard board(320, 240);
    for (auto _ : state) {
        // 20 x 15 cells, 300 DrawCell calls, cover the board exactly.
        for (int32_t y = 0; y < 240; y += 16)
            for (int32_t x = 0; x < 320; x += 16)
                panorama.DrawCell(board, x, y, 0, 0);
        benchmark::DoNotOptimize(board.GetBits());
    }
}
BENCHMARK(BM_PanoramaFullScreen);

} // namespace
} // namespace kivo

BENCHMARK_MAIN();
