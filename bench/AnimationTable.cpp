// Loading the battle-animation table: a first load parses every row; a load
// of unchanged bytes into the loaded table only compares each row's stored
// bytes. Beside them, copying the same bytes.
#include <benchmark/benchmark.h>

#include "data/QD_Animation.h"

namespace {

using namespace kivo;

// 500 animations of 20 frames with 8 cells each and 10 timing rows.
const std::vector<uint8_t>& TableBytes() {
    static const std::vector<uint8_t> bytes = [] {
        TQyrAnimation table;
        table.SetItemCount(500);
        for (auto& row : table.Items) {
            auto& a = static_cast<TQyrAnimationItem&>(*row);
            a.Name = "Animation " + std::to_string(a.ID);
            a.Graphic = "Sheet";
            for (int32_t t = 0; t < 10; ++t) {
                TQyrAnimationTimingItem* timing = a.Timings.AddItem();
                timing->Frame = t * 2 + 1;
                timing->Sound.FileName = "Hit";
                timing->FlashScope = 1;
            }
            for (auto& frame : a.Frames.Items) {
                auto& cells = static_cast<TQyrAnimationPatternItem&>(*frame).Cells;
                for (int32_t c = 0; c < 8; ++c) {
                    TQyrAnimationCellItem* cell = cells.AddItem();
                    cell->CellIndex = c;
                    cell->X = c * 10 - 40;
                    cell->Y = -c * 3;
                    cell->Zoom = 80 + c;
                    cell->Transparency = c;
                }
            }
        }
        TMemoryStream stream;
        table.SaveToStream(stream);
        return stream.Bytes();
    }();
    return bytes;
}

void BM_AnimationFirstLoad(benchmark::State& state) {
    const auto& bytes = TableBytes();
    for (auto _ : state) {
        TQyrAnimation table;
        TMemoryStream stream(bytes);
        table.LoadFromStream(stream);
        benchmark::DoNotOptimize(table.Count());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_AnimationFirstLoad)->Unit(benchmark::kMillisecond);

void BM_AnimationReloadUnchanged(benchmark::State& state) {
    const auto& bytes = TableBytes();
    TQyrAnimation table;
    {
        TMemoryStream stream(bytes);
        table.LoadFromStream(stream);
    }
    for (auto _ : state) {
        TMemoryStream stream(bytes);
        table.LoadFromStream(stream);
        benchmark::DoNotOptimize(table.Count());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_AnimationReloadUnchanged)->Unit(benchmark::kMillisecond);

void BM_CopyBytes(benchmark::State& state) {
    const auto& bytes = TableBytes();
    for (auto _ : state) {
        TMemoryStream stream(bytes);
        std::vector<uint8_t> copy(bytes.size());
        stream.ReadBuffer(copy.data(), static_cast<int64_t>(copy.size()));
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_CopyBytes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
