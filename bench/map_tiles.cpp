// Maps: one screen of tiles drawn from the tile-set graphic (both layers,
// water, ground and plain chips), a map file read from memory, and one
// dungeon generated per mode.
#include <benchmark/benchmark.h>

#include "data/QD_ChipSet.h"
#include "data/QD_Map.h"
#include "media/GR_ChipSet.h"
#include "support/MapBuilder.h"

namespace {

using namespace kivo;

void BM_DrawScreenOfTiles(benchmark::State& state) {
    TQyrChipSetItem row(1);
    TQyrChipSetGraphic graphic;
    for (int32_t y = 0; y < graphic.Sheet().Height(); ++y)
        for (int32_t x = 0; x < graphic.Sheet().Width(); ++x)
            graphic.Sheet().ScanLine(y)[x] = static_cast<uint8_t>(1 + (x * 7 + y * 3) % 255);
    graphic.ChipSet = &row;
    graphic.SetSheetFlag(true);
    TNimbraBoard board(320, 240);
    // 22 x 17 cells as the field scene draws them, lower and upper layer.
    std::vector<int32_t> lower, upper;
    for (int32_t i = 0; i < 22 * 17; ++i) {
        const int32_t pick = i % 4;
        // i % 4 fixes the kind of tile. As 4 and 47 share no factor, the 94 cells of each of the
        // first two kinds still take all 47 values; in the last kind i % 16 is 3, 7, 11 or 15,
        // which gives 1150, 1350, 1550 and 1750.
        lower.push_back(pick == 0 ? i % 47 : pick == 1 ? 4000 + i % 47 : pick == 2 ? 5000 + i % 144 : 1000 + 50 * (i % 16));
        upper.push_back(10000 + i % 144);
    }
    int32_t counter = 0;
    for (auto _ : state) {
        // x runs from -8 to 328 and y from -8 to 248, so edge cells hang over the 320 x 240 board
        // and the last column and row fall wholly outside it.
        for (const auto* layer : {&lower, &upper})
            for (int32_t i = 0; i < 22 * 17; ++i)
                graphic.DrawTile(board, (i % 22) * 16 - 8, (i / 22) * 16 - 8, 16, (*layer)[static_cast<size_t>(i)], counter);
        ++counter;
        benchmark::DoNotOptimize(board.GetBits());
    }
}
BENCHMARK(BM_DrawScreenOfTiles);

void BM_ReadMapFile(benchmark::State& state) {
    TQyrMap map(1);
    map.Clear();
    test::FillMap(map, 100, 100, 60, 3);
    TMemoryStream bytes;
    map.SaveToStream(bytes);
    TQyrMap target(1);
    for (auto _ : state) {
        // Without the rewind the first load would start where SaveToStream stopped writing.
        bytes.SetPosition(0);
        target.LoadFromStream(bytes);
        benchmark::DoNotOptimize(target.LowerLayer.Tiles.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes.GetSize());
}
BENCHMARK(BM_ReadMapFile);

void BM_GenerateDungeon(benchmark::State& state) {
    TQyrMap map(1);
    map.Clear();
    map.Width = map.Height = 50;
    map.LowerLayer.Resize(50, 50);
    for (size_t i = 0; i < 6; ++i) map.GenTiles[i] = static_cast<uint16_t>(i == 0 ? 4000 : 5000 + i);
    // Seeded once per run, so each mode starts from the same seed, while the iterations within a
    // run draw on along one random sequence.
    TRandomGenerator generator(1);
    SetRandom(&generator);
    TQyrGeneratorTiles tiles{};
    std::copy_n(map.GenTiles.begin(), 6, tiles.begin());
    for (auto _ : state) {
        map.LowerLayer.Generate(false, static_cast<int32_t>(state.range(0)), 25, 25, map.Events, nullptr, tiles);
        benchmark::DoNotOptimize(map.LowerLayer.Tiles.data());
    }
    // The generator is a local, so the global pointer to it must be dropped before it dies.
    SetRandom(nullptr);
}
BENCHMARK(BM_GenerateDungeon)->DenseRange(0, 3);

} // namespace

BENCHMARK_MAIN();
