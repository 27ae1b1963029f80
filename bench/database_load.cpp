// Loading a large database (every table with 500 rows, every field off its
// default) from its file, beside reading the same file's bytes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/DataBaseObj.h"
#include "data/LoadBudget.h"
#include "data/QD_Animation.h"
#include "data/QD_BattleMyCharacter.h"
#include "data/QD_CmnEvent.h"
#include "support/AllocationMeter.h"
#include "support/DatabaseBuilder.h"

namespace kivo {
namespace {

constexpr int32_t kRows = 500;

// The large database, filled once a process: its file, and the bytes of
// the tables that are also loaded alone.
struct TLargeDatabase {
    std::string File;
    std::vector<uint8_t> Animations, BattlerSets, CommonEvents;
};

const TLargeDatabase& LargeDatabase() {
    static const TLargeDatabase made = [] {
        TLargeDatabase large;
        const std::string folder = std::filesystem::temp_directory_path().string() + "/kivo-bench";
        std::filesystem::create_directories(folder);
        large.File = folder + "/KIVO_RT.qdb";
        TQyrDataBase db;
        FillDatabase(kRows);
        TDatabaseBuilder().AddDatabase().SaveToFile(large.File);
        const auto bytes = [](TCatalog& table) {
            TMemoryStream stream;
            table.SaveToStream(stream);
            return stream.Bytes();
        };
        large.Animations = bytes(*DbAnimation);
        large.BattlerSets = bytes(*DbAnimation2);
        large.CommonEvents = bytes(*DbCommonEvent);
        return large;
    }();
    return made;
}

const std::string& DatabaseFile() { return LargeDatabase().File; }

void BM_ReadFileBytes(benchmark::State& state) {
    const std::string& path = DatabaseFile();
    int64_t size = 0;
    for (auto _ : state) {
        TMemoryStream stream;
        stream.LoadFromFile(path);
        size = stream.GetSize();
        benchmark::DoNotOptimize(stream.Memory());
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["file_MB"] = static_cast<double>(size) / 1e6;
}

// The player's load: at start-up it creates its database and loads the file
// into it once, on its one thread. Freeing the rows when the database goes
// is left out of the timing (it happens when the player quits).
void BM_LoadDatabase(benchmark::State& state) {
    const std::string& path = DatabaseFile();
    int32_t fileSize = 0;
    for (auto _ : state) {
        auto db = std::make_unique<TQyrDataBase>();
        db->LoadFromFile(path);
        fileSize = db->FileSize;
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
    state.counters["file_MB"] = static_cast<double>(fileSize) / 1e6;
    // The file's gigabytes read a second (shown as GB=.../s).
    state.counters["GB"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * fileSize / 1e9, benchmark::Counter::kIsRate);
    // The heap calls of one more creation and load, outside the timing.
    test::TAllocationMeter meter;
    TQyrDataBase db;
    db.LoadFromFile(path);
    state.counters["allocations"] = static_cast<double>(meter.Allocations());
}

// A reset and a load into a database that holds a load already: the player
// does not do this, but it shows what freeing the previous rows costs.
void BM_ReloadDatabase(benchmark::State& state) {
    const std::string& path = DatabaseFile();
    TQyrDataBase db;
    for (auto _ : state) {
        db.Reset(); // a fresh start: every row is parsed
        db.LoadFromFile(path);
    }
    state.SetBytesProcessed(state.iterations() * db.FileSize);
    state.counters["file_MB"] = static_cast<double>(db.FileSize) / 1e6;
}

// One table's load from its bytes in the large database, as the database
// load reads it: charged to a budget. Freeing it is left out.
template <class Table>
void LoadOneTable(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    for (auto _ : state) {
        auto table = std::make_unique<Table>();
        {
            TMemoryStream in(bytes);
            TLoadBudget budget(in.GetSize());
            table->LoadFromStream(in);
        }
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
    test::TAllocationMeter meter;
    {
        Table table;
        TMemoryStream in(bytes);
        TLoadBudget budget(in.GetSize());
        table.LoadFromStream(in);
    }
    state.counters["allocations"] = static_cast<double>(meter.Allocations());
}

void BM_LoadAnimations(benchmark::State& state) {
    LoadOneTable<TQyrAnimation>(state, LargeDatabase().Animations);
}
void BM_LoadBattlerSets(benchmark::State& state) {
    LoadOneTable<TQyrAnimation2>(state, LargeDatabase().BattlerSets);
}
void BM_LoadCommonEvents(benchmark::State& state) {
    LoadOneTable<TQyrCommonEvent>(state, LargeDatabase().CommonEvents);
}

BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAnimations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBattlerSets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCommonEvents)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kivo

BENCHMARK_MAIN();
