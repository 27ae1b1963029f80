// Rows carved from blocks: each row is still freed on its own, a block goes
// back to the heap with its last row once its scope has closed, and a row
// used after its free is still caught under AddressSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "data/Catalog.h"
#include "data/DataBaseObj.h"
#include "data/QD_BattleMyCharacter.h"
#include "support/AllocationMeter.h"

#if defined(__SANITIZE_ADDRESS__)
#define KIVO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIVO_TEST_ASAN 1
#endif
#endif

namespace kivo {
namespace {

using test::TAllocationMeter;

class Row : public TCatalogItem {
public:
    explicit Row(int32_t id) : TCatalogItem(id) {}
    void DefineChunk(int32_t, TCatalogVarData&, bool) override {}
    int32_t Values[10] = {};
};

class LargeRow : public TCatalogItem {
public:
    explicit LargeRow(int32_t id) : TCatalogItem(id) {}
    void DefineChunk(int32_t, TCatalogVarData&, bool) override {}
    char Bytes[TRowBlocks::LargestCarved + 1] = {};
};

bool Aligned(const void* p) {
    return reinterpret_cast<uintptr_t>(p) % 16 == 0;
}

TEST(RowBlocks, RowsOfAScopeShareFewHeapCallsAndEveryByteGoesBack) {
    TAllocationMeter meter;
    std::vector<std::unique_ptr<TCatalogItem>> rows;
    {
        TRowBlocks blocks;
        for (int32_t id = 1; id <= 5000; ++id)
            rows.push_back(std::make_unique<Row>(id));
        rows.push_back(std::make_unique<LargeRow>(5001)); // too large: a call of its own
    }
    // The rows vector grows by doubling: a few dozen calls.
    const size_t blocksNeeded = 5000 * (sizeof(Row) + 8 + 15) / TRowBlocks::BlockBytes + 1;
    EXPECT_LE(meter.Allocations(), static_cast<int64_t>(blocksNeeded + 40));
    {
        std::vector<const void*> seen;
        for (const auto& row : rows) {
            EXPECT_TRUE(Aligned(row.get()));
            seen.push_back(row.get());
        }
        // No two rows overlap.
        std::sort(seen.begin(), seen.end());
        for (size_t i = 1; i < seen.size(); ++i)
            EXPECT_GE(static_cast<const char*>(seen[i]) - static_cast<const char*>(seen[i - 1]),
                      static_cast<std::ptrdiff_t>(sizeof(Row)));
    }
    // Rows outlive their scope and are freed one by one in any order.
    std::mt19937 random(7);
    std::shuffle(rows.begin(), rows.end(), random);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i]->ID = static_cast<int32_t>(i); // still usable
        rows[i].reset();
    }
    std::vector<std::unique_ptr<TCatalogItem>>().swap(rows);
    EXPECT_EQ(meter.LiveBytes(), 0);
}

TEST(RowBlocks, AnOpenScopeKeepsItsBlockAndANestedOneCarvesUntilItCloses) {
    TAllocationMeter meter;
    {
        TRowBlocks outer;
        auto a = std::make_unique<Row>(1);
        a.reset();
        // The block outlives its last row while its scope may still carve.
        EXPECT_GT(meter.LiveBytes(), 0);
        std::unique_ptr<TCatalogItem> inner;
        {
            TRowBlocks nested;
            inner = std::make_unique<Row>(2);
        }
        auto b = std::make_unique<Row>(3);
        EXPECT_TRUE(Aligned(b.get()) && Aligned(inner.get()));
        inner.reset();
    }
    EXPECT_EQ(meter.LiveBytes(), 0);
    // Without a scope a row is a heap call of its own.
    meter.Restart();
    auto alone = std::make_unique<Row>(4);
    EXPECT_EQ(meter.Allocations(), 1);
    EXPECT_TRUE(Aligned(alone.get()));
    alone.reset();
    EXPECT_EQ(meter.LiveBytes(), 0);
}

// Runs f on four threads at once.
template <class F> void OnFourThreads(F f) {
    std::vector<std::thread> threads;
    for (int32_t k = 0; k < 4; ++k)
        threads.emplace_back([&f, k] { f(k); });
    for (std::thread& thread : threads)
        thread.join();
}

TEST(RowBlocks, RowsCarvedOnOneThreadAreFreedOnOthers) {
    // What the first threads of the process keep is not the rows'.
    OnFourThreads([](int32_t) {});
    TAllocationMeter meter;
    std::vector<std::unique_ptr<TCatalogItem>> rows[4];
    {
        TRowBlocks blocks;
        for (int32_t id = 0; id < 20000; ++id)
            rows[id % 4].push_back(std::make_unique<Row>(id));
    }
    OnFourThreads([&rows](int32_t k) {
        for (auto& row : rows[k])
            row.reset();
        std::vector<std::unique_ptr<TCatalogItem>>().swap(rows[k]);
    });
    EXPECT_EQ(meter.LiveBytes(), 0);
}

// A database loaded in a scope of its own frees everything with the
// database, and its rows read as ever.
TEST(RowBlocks, ADatabaseLoadCarvesItsRowsAndFreesThemWithIt) {
    TMemoryStream file;
    {
        TQyrDataBase db;
        DbAnimation2->SetItemCount(40);
        DbAnimation2->GetItem(39)->Poses.GetItem(31)->SheetName = "last";
        db.WriteToStream(file);
        // The first load makes the field tables of the row classes.
        file.SetPosition(0);
        db.ReadFromStream(file);
    }
    TAllocationMeter meter;
    {
        TQyrDataBase db;
        const int64_t before = meter.Allocations();
        file.SetPosition(0);
        db.ReadFromStream(file);
        ASSERT_EQ(DbAnimation2->Count(), 40);
        EXPECT_EQ(DbAnimation2->GetItem(39)->Poses.GetItem(31)->SheetName, "last");
        EXPECT_EQ(DbAnimation2->GetItem(39)->Poses.GetItem(0)->Name, "Idle Stance");
        // 40 sets of 64 poses: a few blocks, and the poses' tables.
        EXPECT_LT(meter.Allocations() - before, 40 * 64 / 4);
    }
    EXPECT_EQ(meter.LiveBytes(), 0);
}

#if defined(KIVO_TEST_ASAN)
TEST(RowBlocksDeathTest, ARowUsedAfterItsFreeIsCaught) {
    const auto useAfterFree = [] {
        TRowBlocks blocks;
        auto keep = std::make_unique<Row>(1);
        auto row = std::make_unique<Row>(2);
        Row* stale = static_cast<Row*>(row.get());
        row.reset();
        volatile int32_t value = stale->Values[3];
        (void)value;
    };
    EXPECT_DEATH(useAfterFree(), "use-after-poison");
    const auto pastTheEnd = [] {
        TRowBlocks blocks;
        auto a = std::make_unique<Row>(1);
        auto b = std::make_unique<Row>(2);
        Row* first = static_cast<Row*>(a.get() < b.get() ? a.get() : b.get());
        volatile char byte = reinterpret_cast<volatile char*>(first)[sizeof(Row)];
        (void)byte;
    };
    EXPECT_DEATH(pastTheEnd(), "use-after-poison");
}
#endif

} // namespace
} // namespace kivo
