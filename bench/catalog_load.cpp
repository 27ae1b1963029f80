// Load and save of a large synthetic table, beside a plain copy of its bytes;
// and loads of 160,000 empty rows whose IDs come in order, in reverse, and
// after one large ID.
#include <benchmark/benchmark.h>

#include <cstring>

#include "data/Catalog.h"
#include "data/StreamUtils.h"

namespace kivo {
namespace {

// Times the catalog's stream format with two row types made for the purpose: a small row of two
// integers, and a large one with a name, numbers, a flag and a nested catalog of small rows. The
// rows name their fields by code in DefineChunk, and the catalog does the loading and saving. The
// large table is built and saved once, and its bytes then serve the load, the save and the plain
// copy, so their rates can be compared. The row order benchmark makes its own bytes by hand.
class SubRow : public TCatalogItem {
public:
    explicit SubRow(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& d, bool) override {
        if (code == 1) d.DefineInteger(&A, 0);
        if (code == 2) d.DefineInteger(&B, 0);
    }
    void Clear() override { A = B = 0; }
    int32_t A = 0, B = 0;
};

class BigRow : public TCatalogItem {
public:
    // A virtual call inside a constructor reaches this class's own Clear, so a new row starts out
    // with the same values as a cleared one.
    explicit BigRow(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& d, bool) override {
        switch (code) {
        case 1: d.DefineString(&Name, true); break;
        case 2: d.DefineInteger(&V[0], 0); break;
        case 3: d.DefineInteger(&V[1], 0); break;
        case 4: d.DefineInteger(&V[2], 0); break;
        case 5: d.DefineInteger(&V[3], 0); break;
        case 6: d.DefineBoolean(&Flag, 0); break;
        // The nested catalog is a field like the others, so loading a large row also loads its
        // small rows.
        case 10: d.Define(&Subs); break;
        default: break;
        }
    }
    void Clear() override {
        Name.clear();
        for (int32_t& v : V) v = 0;
        Flag = 0;
        Subs.Clear();
    }
    int32_t V[4] = {};
    uint8_t Flag = 0;
    TCatalogOf<SubRow> Subs;
};

std::vector<uint8_t> MakeTableBytes() {
    TCatalogOf<BigRow> t;
    t.SetItemCount(10000);
    for (int32_t i = 0; i < t.Count(); ++i) {
        BigRow* r = t.GetItem(i);
        r->Name = "Row number " + std::to_string(i);
        // Row 3 holds 3, 111, -3 and 100003. Apart from the first row, none of these numbers is 0,
        // the value Clear sets.
        r->V[0] = i;
        r->V[1] = i * 37;
        r->V[2] = -i;
        r->V[3] = 100000 + i;
        r->Flag = 1;
        r->Subs.SetItemCount(4);
        for (int32_t k = 0; k < 4; ++k) {
            r->Subs.GetItem(k)->A = k + i;
            r->Subs.GetItem(k)->B = 99;
        }
    }
    TMemoryStream s;
    t.SaveToStream(s);
    return s.Bytes();
}

const std::vector<uint8_t>& TableBytes() {
    static const std::vector<uint8_t> bytes = MakeTableBytes();
    return bytes;
}

void BM_TableLoad(benchmark::State& state) {
    const auto& bytes = TableBytes();
    // The table outlives the passes, so from the second one on each load goes into a table that
    // still holds the previous rows.
    TCatalogOf<BigRow> t;
    for (auto _ : state) {
        TMemoryStream s(bytes);
        t.LoadFromStream(s);
        benchmark::DoNotOptimize(t.Count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_TableLoad)->Unit(benchmark::kMillisecond);

void BM_TableSave(benchmark::State& state) {
    const auto& bytes = TableBytes();
    TCatalogOf<BigRow> t;
    TMemoryStream in(bytes);
    // The rows are loaded once, outside the loop, so only saving is timed.
    t.LoadFromStream(in);
    for (auto _ : state) {
        // Each pass writes to a new stream, so growing its buffer is part of the cost.
        TMemoryStream s;
        t.SaveToStream(s);
        benchmark::DoNotOptimize(s.GetSize());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_TableSave)->Unit(benchmark::kMillisecond);

void BM_PlainCopy(benchmark::State& state) {
    const auto& bytes = TableBytes();
    std::vector<uint8_t> dst(bytes.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), bytes.data(), bytes.size());
        // Nothing reads the destination, so this makes the compiler treat the written memory as
        // used and keep the copy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMicrosecond);

// 160,000 empty rows (ID, end byte): ascending (0), descending (1), and
// ascending after one large ID (2).
std::vector<uint8_t> OrderBytes(int64_t order) {
    constexpr int32_t n = 160000;
    std::vector<int32_t> ids;
    if (order == 2) ids.push_back(1000000000);
    // For order 1 the IDs run from 160000 down to 1.
    for (int32_t i = 1; i <= n; ++i) ids.push_back(order == 1 ? n + 1 - i : i);
    TMemoryStream s;
    // The count comes from the list and not from n, since order 2 has one row more, 160001.
    WriteBerInt(s, static_cast<int32_t>(ids.size()));
    for (const int32_t id : ids) {
        WriteBerInt(s, id);
        // The end byte follows the ID at once, so a row has no fields to parse and the time goes
        // mainly into making and placing rows.
        s.WriteByte(0);
    }
    return s.Bytes();
}

void BM_RowOrderLoad(benchmark::State& state) {
    const std::vector<uint8_t> bytes = OrderBytes(state.range(0));
    for (auto _ : state) {
        // The table must be new on each pass: in a kept one the IDs would already be present, and
        // their order would no longer be what is measured.
        TCatalogOf<SubRow> t;
        TMemoryStream s(bytes);
        t.LoadFromStream(s);
        benchmark::DoNotOptimize(t.Count());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_RowOrderLoad)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kivo

BENCHMARK_MAIN();
