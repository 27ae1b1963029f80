// Writing and reading a save image in memory, and a whole slot file with its
// atomic replace, with a game state of 5000 switches and variables.
#include <benchmark/benchmark.h>

#include <memory>

#include "data/DataBaseObj.h"
#include "game/QGD_System.h"
#include "game/SaveData.h"
#include "media/RuntimeData.h"
#include "platform/DateTime.h"
#include "support/ScratchFolder.h"

namespace kivo {
namespace {

struct TSavedGame {
    TSavedGame() {
        GameFolder = Folder.Path();
        SetFixedDateTime(46000.0);
        for (int32_t n = 1; n <= 5000; ++n) {
            GameSystem->SetSwitch(n, static_cast<uint8_t>(n % 3 == 0));
            GameSystem->SetVariable(n, n * 37 - 9000);
        }
    }
    ~TSavedGame() {
        Data.reset();
        GameFolder.clear();
        SetFixedDateTime(std::nullopt);
    }
    test::TScratchFolder Folder;
    TQyrDataBase Database;
    std::unique_ptr<TQyrgSaveData> Data = std::make_unique<TQyrgSaveData>();
};

void BM_SaveImage(benchmark::State& state) {
    TSavedGame game;
    for (auto _ : state) {
        TMemoryStream image;
        game.Data->SaveToStream(image);
        benchmark::DoNotOptimize(image.Memory());
    }
}
BENCHMARK(BM_SaveImage);

void BM_LoadImage(benchmark::State& state) {
    TSavedGame game;
    TMemoryStream image;
    game.Data->SaveToStream(image);
    for (auto _ : state) {
        image.SetPosition(0);
        game.Data->LoadFromStream(image);
    }
    state.SetBytesProcessed(state.iterations() * image.Size());
}
BENCHMARK(BM_LoadImage);

void BM_SaveSlotFile(benchmark::State& state) {
    TSavedGame game;
    for (auto _ : state)
        game.Data->SaveSlot(1);
}
BENCHMARK(BM_SaveSlotFile);

void BM_HeaderScanOfFifteenSlots(benchmark::State& state) {
    TSavedGame game;
    for (int32_t slot = 1; slot <= 15; ++slot)
        game.Data->SaveSlot(slot);
    for (auto _ : state)
        for (int32_t slot = 1; slot <= 15; ++slot)
            benchmark::DoNotOptimize(game.Data->LoadSlotHeader(slot));
}
BENCHMARK(BM_HeaderScanOfFifteenSlots);

} // namespace
} // namespace kivo

BENCHMARK_MAIN();
