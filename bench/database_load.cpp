// Loading a large database (every table with 500 rows, every field off its
// default) from its file, beside reading the same file's bytes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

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

// Writes the database file once and returns its path.
const std::string& DatabaseFile() {
    static const std::string path = [] {
        const std::string folder = std::filesystem::temp_directory_path().string() + "/kivo-bench";
        std::filesystem::create_directories(folder);
        const std::string file = folder + "/KIVO_RT.qdb";
        TQyrDataBase db;
        FillDatabase(kRows);
        TDatabaseBuilder().AddDatabase().SaveToFile(file);
        return file;
    }();
    return path;
}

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

// The bytes of one table of the large database (global is the table's
// pointer while a database is open).
template <class Table>
const std::vector<uint8_t>& TableBytes(Table*& global) {
    static const std::vector<uint8_t> bytes = [&] {
        TQyrDataBase db;
        FillDatabase(kRows);
        TMemoryStream stream;
        global->SaveToStream(stream);
        return stream.Bytes();
    }();
    return bytes;
}

// One table's load, as the database load reads it: charged to a budget.
// Freeing it is left out.
template <class Table>
void LoadOneTable(benchmark::State& state, Table*& global) {
    const std::vector<uint8_t>& bytes = TableBytes(global);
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

void BM_LoadAnimations(benchmark::State& state) { LoadOneTable(state, DbAnimation); }
void BM_LoadBattlerSets(benchmark::State& state) { LoadOneTable(state, DbAnimation2); }
void BM_LoadCommonEvents(benchmark::State& state) { LoadOneTable(state, DbCommonEvent); }

BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAnimations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBattlerSets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCommonEvents)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kivo

BENCHMARK_MAIN();
