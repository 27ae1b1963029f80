// Loading the battle-animation table the way the player does: a database
// file holding it, read by TQyrDataBase::LoadFromFile (a first load, and a
// load of the unchanged file, which parses every row again). Beside them,
// the table stream alone and a copy of its bytes.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "data/DataBaseObj.h"
#include "data/QD_Animation.h"
#include "support/DatabaseBuilder.h"

namespace {

using namespace kivo;

// 500 animations of 20 frames with 8 cells each and 10 timing rows.
const std::vector<uint8_t>& TableBytes() {
    // The lambda runs on the first call, and the static keeps its result, so every benchmark works
    // on the same bytes. Callers fetch them before their timing loops, which keeps the building
    // out of the figures.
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
            // No frames are added here: the loop fills those a new row already holds, so their
            // number comes from the row itself. Each gets cells running from X -40, Y 0, zoom 80
            // to X 30, Y -21, zoom 87.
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
        // A new table for each pass means no load meets rows from the pass before. Its
        // construction and destruction fall inside the timing.
        TQyrAnimation table;
        TMemoryStream stream(bytes);
        table.LoadFromStream(stream);
        benchmark::DoNotOptimize(table.Count());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_AnimationFirstLoad)->Unit(benchmark::kMillisecond);

// A database file whose only table is the animation table above.
const std::string& DatabaseFile() {
    static const std::string path = [] {
        const std::string folder = std::filesystem::temp_directory_path().string() + "/kivo-bench";
        std::filesystem::create_directories(folder);
        const std::string file = folder + "/animations.qdb";
        TDatabaseBuilder builder;
        // The file carries the same bytes that the stream benchmark reads, so the difference
        // between the two figures is what the database file adds.
        builder.AddRaw(19, TableBytes());
        builder.SaveToFile(file);
        return file;
    }();
    return path;
}

void BM_DatabaseFirstLoad(benchmark::State& state) {
    const std::string& path = DatabaseFile();
    TQyrDataBase db;
    for (auto _ : state) {
        // Reset drops the rows of the previous pass, so each load starts afresh. Its cost is part
        // of the timing.
        db.Reset();
        db.LoadFromFile(path);
        benchmark::DoNotOptimize(DbAnimation->Count());
    }
    state.SetBytesProcessed(state.iterations() * db.FileSize);
}
BENCHMARK(BM_DatabaseFirstLoad)->Unit(benchmark::kMillisecond);

void BM_DatabaseReloadUnchanged(benchmark::State& state) {
    const std::string& path = DatabaseFile();
    TQyrDataBase db;
    // This load stays outside the loop. Without it the first timed pass would be a first load and
    // not a reload.
    db.LoadFromFile(path);
    for (auto _ : state) {
        db.LoadFromFile(path);
        benchmark::DoNotOptimize(DbAnimation->Count());
    }
    state.SetBytesProcessed(state.iterations() * db.FileSize);
}
BENCHMARK(BM_DatabaseReloadUnchanged)->Unit(benchmark::kMillisecond);

void BM_CopyBytes(benchmark::State& state) {
    const auto& bytes = TableBytes();
    for (auto _ : state) {
        TMemoryStream stream(bytes);
        // The vector is allocated and zero-filled on every pass, so the figure covers that as well
        // as the copy itself.
        std::vector<uint8_t> copy(bytes.size());
        stream.ReadBuffer(copy.data(), static_cast<int64_t>(copy.size()));
        // The copy is never read, so without this the compiler could drop the work being timed.
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_CopyBytes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
