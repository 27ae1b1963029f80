// A large database in memory has its tables read on several threads. Every
// file must give what a read in order gives: the same tables, the same
// errors, the same budget; a file the threads cannot read alike (a table
// that reads past its chunk) is read in order instead.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "data/DataBaseObj.h"
#include "data/LoadBudget.h"
#include "data/QD_Animation.h"
#include "data/QD_BattleMyCharacter.h"
#include "data/QD_Variable.h"
#include "data/StreamUtils.h"
#include "support/Bytes.h"
#include "support/DatabaseBuilder.h"

namespace kivo {
namespace {

using TBytes = test::Bytes;

// What the database holds; the animations are written from their fields,
// not from the bytes they were read from.
TBytes Held() {
    for (const auto& row : DbAnimation->Items)
        static_cast<TQyrAnimationItem&>(*row).Dirty = true;
    return TDatabaseBuilder().AddDatabase().Bytes();
}

struct TRead {
    bool Loaded = false;
    TBytes Held;
    int32_t Threads = 0;
};

TRead ReadWith(const TBytes& bytes, bool inOrder) {
    TQyrDataBase db;
    if (inOrder) db.MaxReadThreads = 1;
    TRead read;
    try {
        TMemoryStream stream(bytes);
        db.ReadFromStream(stream);
        read.Loaded = true;
    } catch (const EReadError&) {
    }
    read.Held = Held();
    read.Threads = db.ReadThreads;
    return read;
}

// A builder holding every table and record filled with 40 rows a table.
TDatabaseBuilder Filled() {
    TQyrDataBase db;
    FillDatabase(40);
    TDatabaseBuilder builder;
    builder.AddDatabase();
    return builder;
}

TBytes EmptyRows(int32_t n) {
    TBytes out = test::Written([n](TStream& s) {
        WriteBerInt(s, n);
        for (int32_t id = 1; id <= n; ++id) {
            WriteBerInt(s, id);
            s.WriteByte(0);
        }
    });
    return out;
}

// Empty rows of a table that charge 60 % of the smallest budget: two such
// tables fit it alone but not together.
template <class Table> int32_t RowsOfMostOfTheBudget() {
    constexpr int32_t kSample = 100;
    TLoadBudget budget(0);
    Table table;
    TMemoryStream stream(EmptyRows(kSample));
    table.LoadFromStream(stream);
    const int64_t perRow = budget.Used / kSample;
    return static_cast<int32_t>(TLoadBudget::FloorBytes * 6 / 10 / perRow);
}

// Bytes that make a file large enough to be read on several threads.
TDatabaseBuilder& Padded(TDatabaseBuilder& builder) {
    return builder.AddRaw(27, TBytes(static_cast<size_t>(TQyrDataBase::ParallelReadBytes), 0x5A));
}

enum class TExpect { exThreads, exInOrder, exFails };

struct TCase {
    const char* Name;
    TBytes (*Make)();
    TExpect Expect;
};

const TCase kCases[] = {
    {"filled", [] { return Filled().Bytes(); }, TExpect::exThreads},
    {"same_code_twice_and_unknown_codes",
     [] {
         TDatabaseBuilder builder = Filled();
         TQyrVariable variables;
         variables.SetItemCount(3);
         variables.ItemByID(3)->Name = "Later";
         builder.AddRaw(31, {1, 2, 3}).AddTable(24, variables).AddRaw(0, {});
         // A second, smaller animation table replaces the first.
         TQyrAnimation animations;
         animations.SetItemCount(2);
         animations.ItemByID(2)->Graphic = "Later";
         builder.AddTable(19, animations);
         return builder.Bytes();
     },
     TExpect::exThreads},
    {"a_table_that_reads_past_its_chunk",
     [] {
         // The variables' chunk claims two bytes less than their table
         // takes: the table reads on into them, and the loop reads them as
         // an unknown chunk (the last name's last digit, then length 0).
         TDatabaseBuilder builder = Filled();
         TQyrVariable variables;
         variables.SetItemCount(5);
         variables.ItemByID(5)->Name = "V5";
         const TBytes table = test::Written([&](TStream& s) { variables.SaveToStream(s); });
         TBytes bytes = builder.Bytes();
         const TBytes head = test::Written([&](TStream& s) {
             WriteBerInt(s, 24);
             WriteBerInt(s, static_cast<int32_t>(table.size()) - 2);
         });
         bytes.insert(bytes.end(), head.begin(), head.end());
         bytes.insert(bytes.end(), table.begin(), table.end());
         return bytes;
     },
     TExpect::exInOrder},
    {"a_table_cut_inside",
     [] {
         TDatabaseBuilder builder = Filled();
         for (auto& chunk : builder.Chunks)
             if (chunk.Code == 19) chunk.Payload.resize(chunk.Payload.size() / 2);
         return builder.Bytes();
     },
     TExpect::exFails},
    {"a_table_with_a_broken_row_among_sound_ones",
     [] {
         TDatabaseBuilder builder = Filled();
         // A later item table whose row's name claims 2^28 bytes.
         builder.AddRaw(13, {0x01, 0x01, 0x01, 0x81, 0x80, 0x80, 0x00, 'a'});
         return builder.Bytes();
     },
     TExpect::exFails},
    {"tables_that_fit_the_budget_alone_but_not_together",
     [] {
         // Empty rows build whole default rows: each table alone charges
         // most of the 64 MB, both together more.
         TDatabaseBuilder builder;
         Padded(builder)
             .AddRaw(32, EmptyRows(RowsOfMostOfTheBudget<TQyrAnimation2>()))
             .AddRaw(19, EmptyRows(RowsOfMostOfTheBudget<TQyrAnimation>()));
         return builder.Bytes();
     },
     TExpect::exFails},
};

class DataBaseThreads : public ::testing::TestWithParam<TCase> {};

TEST_P(DataBaseThreads, ReadLikeTheReadInOrder) {
    const TBytes bytes = GetParam().Make();
    ASSERT_GE(static_cast<int64_t>(bytes.size()), TQyrDataBase::ParallelReadBytes);
    const TRead inOrder = ReadWith(bytes, true);
    const TRead read = ReadWith(bytes, false);
    EXPECT_EQ(inOrder.Threads, GetParam().Expect == TExpect::exFails ? 0 : 1);
    EXPECT_EQ(read.Loaded, inOrder.Loaded);
    EXPECT_TRUE(read.Held == inOrder.Held);
    switch (GetParam().Expect) {
    case TExpect::exThreads:
        EXPECT_TRUE(read.Loaded);
        if (std::thread::hardware_concurrency() >= 2) {
            EXPECT_GE(read.Threads, 2);
            EXPECT_LE(read.Threads, TQyrDataBase::ParallelReadThreads);
        }
        break;
    case TExpect::exInOrder:
        EXPECT_TRUE(read.Loaded);
        EXPECT_EQ(read.Threads, 1);
        break;
    case TExpect::exFails:
        EXPECT_FALSE(read.Loaded);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, DataBaseThreads, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The player reads its database file the same way.
TEST(DataBaseThreadsFile, ALargeDatabaseFileIsReadOnSeveralThreads) {
    const TBytes bytes = Filled().Bytes();
    std::filesystem::create_directories(KIVO_TEST_OUTPUT_DIR);
    const std::string path = std::string(KIVO_TEST_OUTPUT_DIR) + "/threads.qdb";
    TMemoryStream(bytes).SaveToFile(path);
    TQyrDataBase db;
    db.LoadFromFile(path);
    if (std::thread::hardware_concurrency() >= 2) {
        EXPECT_GE(db.ReadThreads, 2);
    }
    EXPECT_EQ(db.FileSize, static_cast<int32_t>(bytes.size()));
    const TBytes held = Held(); // before another database replaces the globals
    EXPECT_TRUE(held == ReadWith(bytes, true).Held);
}

// The tables of the last case each load alone, so together they fail on
// the budget they share, not on their own.
TEST(DataBaseThreadsBudget, EachTableOfTheBudgetCaseLoadsAlone) {
    for (const auto& [code, rows] : {std::pair{32, RowsOfMostOfTheBudget<TQyrAnimation2>()},
                                     std::pair{19, RowsOfMostOfTheBudget<TQyrAnimation>()}}) {
        TDatabaseBuilder builder;
        Padded(builder).AddRaw(code, EmptyRows(rows));
        TQyrDataBase db;
        TMemoryStream stream(builder.Bytes());
        EXPECT_NO_THROW(db.ReadFromStream(stream)) << code;
    }
}

// Shares of one budget on several threads draw on its one limit.
TEST(LoadBudgetShares, SharesTogetherStayWithinTheWholeLimit) {
    constexpr int64_t kMB = int64_t{1} << 20;
    TLoadBudget whole(0);
    ASSERT_EQ(whole.Limit, 64 * kMB);
    // One share after another: what the first used is gone for the second.
    std::thread([&] {
        TLoadBudget share(whole);
        for (int k = 0; k < 40 * 1024; ++k)
            ChargeLoad(1024);
    }).join();
    bool failed = false;
    int64_t charged = 0;
    std::thread([&] {
        TLoadBudget share(whole);
        ChargeLoad(24 * kMB);
        charged = 24 * kMB;
        try {
            ChargeLoad(1);
        } catch (const EReadError&) {
            failed = true;
        }
    }).join();
    EXPECT_EQ(charged, 24 * kMB);
    EXPECT_TRUE(failed);
    whole.JoinShares();
    EXPECT_EQ(whole.Used, 64 * kMB + 1);

    // Four at once, each wanting 20 MB: the charges that pass sum to 64 MB
    // at most, and some fail.
    TLoadBudget second(0);
    std::atomic<int64_t> passed{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            TLoadBudget share(second);
            try {
                for (int k = 0; k < 20 * 16; ++k) {
                    ChargeLoad(64 * 1024);
                    passed += 64 * 1024;
                }
            } catch (const EReadError&) {
                ++failures;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_LE(passed.load(), 64 * kMB);
    EXPECT_GE(failures.load(), 1);
    // Nothing charged outside a share is lost to them.
    second.JoinShares();
    EXPECT_GE(second.Used, passed.load());
}

} // namespace
} // namespace kivo
