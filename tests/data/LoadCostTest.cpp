// What crafted game files may cost: every file either loads or fails with
// the read error, and its heap use stays within max(64 MB, 64 x its bytes).
// The allocation meter measures the peak of the live heap, the bytes and the
// number of allocations (the work a load does is bounded through them, and
// its speed is measured in bench/, not here).
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/DataBaseObj.h"
#include "data/LoadBudget.h"
#include "data/QD_Animation.h"
#include "data/QD_Attrib.h"
#include "data/QD_BattleMyCharacter.h"
#include "data/QD_ChipSet.h"
#include "data/QD_CmnEvent.h"
#include "data/QD_Ground.h"
#include "data/QD_Item.h"
#include "data/QD_Job.h"
#include "data/QD_Map.h"
#include "data/QD_MapTree.h"
#include "data/QD_MonGroup.h"
#include "data/QD_Monster.h"
#include "data/QD_Player.h"
#include "data/QD_Skill.h"
#include "data/QD_Status.h"
#include "data/QD_Switch.h"
#include "data/QD_Variable.h"
#include "data/StreamUtils.h"
#include "support/AllocationMeter.h"
#include "support/Bytes.h"
#include "support/DatabaseBuilder.h"

namespace kivo {
namespace {

using test::Bytes;
using test::TAllocationMeter;

enum class TReader { rdDatabase, rdMapTree, rdMap };

enum class TOutcome {
    otLoads,       // must load
    otLoadsOrFails // may load or fail with the read error
};

struct TCostCase {
    const char* Name;
    TReader Reader;
    std::function<Bytes()> Make;
    TOutcome Outcome;
    // Checks of a successful load.
    std::function<void()> Check = [] {};
};

void PrintTo(const TCostCase& c, std::ostream* os) {
    *os << c.Name;
}

void Ber(Bytes& out, int32_t value) {
    const Bytes bytes = test::Written([&](TStream& s) { WriteBerInt(s, value); });
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// A table stream of rows that hold nothing (ID, then the end byte), IDs
// given in the order they are written.
Bytes EmptyRows(const std::vector<int32_t>& ids) {
    Bytes out;
    Ber(out, static_cast<int32_t>(ids.size()));
    for (const int32_t id : ids) {
        Ber(out, id);
        out.push_back(0);
    }
    return out;
}

std::vector<int32_t> Ascending(int32_t n) {
    std::vector<int32_t> ids(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        ids[static_cast<size_t>(i)] = i + 1;
    return ids;
}

std::vector<int32_t> Descending(int32_t n) {
    std::vector<int32_t> ids = Ascending(n);
    std::reverse(ids.begin(), ids.end());
    return ids;
}

// IDs 1..n after one large ID, the order that made loads quadratic.
std::vector<int32_t> AfterOneLargeID(int32_t n) {
    std::vector<int32_t> ids{1000000000};
    const std::vector<int32_t> rest = Ascending(n);
    ids.insert(ids.end(), rest.begin(), rest.end());
    return ids;
}

// About 223 KB of empty rows in one database table.
Bytes DatabaseOfEmptyRows(int32_t code) {
    return TDatabaseBuilder().AddRaw(code, EmptyRows(Ascending(74000))).Bytes();
}

Bytes MapTreeFile(const Bytes& table, const std::vector<int32_t>& order) {
    Bytes out = test::Written([](TStream& s) { WriteBerString(s, MapTreeSignature); });
    out.insert(out.end(), table.begin(), table.end());
    Ber(out, static_cast<int32_t>(order.size()));
    for (const int32_t id : order)
        Ber(out, id);
    Ber(out, 0);      // active node
    out.push_back(0); // start positions
    return out;
}

// A map record stream (no signature) of these chunks and the end byte.
Bytes MapRecord(const std::vector<std::pair<int32_t, Bytes>>& chunks) {
    Bytes out;
    for (const auto& [code, payload] : chunks) {
        Ber(out, code);
        Ber(out, static_cast<int32_t>(payload.size()));
        out.insert(out.end(), payload.begin(), payload.end());
    }
    out.push_back(0);
    return out;
}

Bytes Int(int32_t value) {
    return test::Written([&](TStream& s) { WriteBerInt(s, value); });
}

// Map chunks that resize both layers again and again: 2048 x 2048 cells,
// then one cell less, each time with a layer chunk of the wrong length.
Bytes ResizingMap() {
    std::vector<std::pair<int32_t, Bytes>> chunks{{3, Int(2048)}};
    for (int32_t k = 0; k < 4000; ++k) {
        chunks.push_back({2, Int(k % 2 == 0 ? 2048 : 2047)});
        chunks.push_back({71, {}});
        chunks.push_back({72, {}});
    }
    return MapRecord(chunks);
}

// One map event whose page script is n empty lines (four bytes each).
Bytes MapWithLongScript(int32_t lines) {
    Bytes script;
    for (int32_t i = 0; i < lines; ++i)
        script.insert(script.end(), {0x0A, 0, 0, 0});
    Bytes page;
    const Bytes size = Int(static_cast<int32_t>(script.size()));
    // Page chunks 51 (script size) and 52 (script block).
    page.push_back(51);
    Ber(page, static_cast<int32_t>(size.size()));
    page.insert(page.end(), size.begin(), size.end());
    page.push_back(52);
    Ber(page, static_cast<int32_t>(script.size()));
    page.insert(page.end(), script.begin(), script.end());
    page.push_back(0);
    Bytes pages{1, 1};
    pages.insert(pages.end(), page.begin(), page.end());
    Bytes event;
    event.push_back(5);
    Ber(event, static_cast<int32_t>(pages.size()));
    event.insert(event.end(), pages.begin(), pages.end());
    event.push_back(0);
    Bytes events{1, 1};
    events.insert(events.end(), event.begin(), event.end());
    return MapRecord({{81, events}});
}

const std::vector<TCostCase>& Cases() {
    static const std::vector<TCostCase> cases = [] {
        std::vector<TCostCase> list;
        // Rows out of order load at n log n and end in ID order.
        list.push_back(
            {"switches_descending", TReader::rdDatabase,
             [] { return TDatabaseBuilder().AddRaw(23, EmptyRows(Descending(160000))).Bytes(); },
             TOutcome::otLoads,
             [] {
                 ASSERT_EQ(DbSwitch->Count(), 160000);
                 EXPECT_EQ(DbSwitch->GetItem(0)->ID, 1);
                 EXPECT_EQ(DbSwitch->GetItem(159999)->ID, 160000);
                 EXPECT_EQ(DbSwitch->ItemByID(80000)->ID, 80000);
             }});
        list.push_back(
            {"variables_after_one_large_id", TReader::rdDatabase,
             [] {
                 return TDatabaseBuilder().AddRaw(24, EmptyRows(AfterOneLargeID(160000))).Bytes();
             },
             TOutcome::otLoads,
             [] {
                 ASSERT_EQ(DbVariable->Count(), 160001);
                 EXPECT_EQ(DbVariable->GetItem(160000)->ID, 1000000000);
                 EXPECT_EQ(DbVariable->GetItem(159999)->ID, 160000);
             }});
        list.push_back({"variables_one_id_repeated", TReader::rdDatabase,
                        [] {
                            return TDatabaseBuilder()
                                .AddRaw(24, EmptyRows(std::vector<int32_t>(100000, 7)))
                                .Bytes();
                        },
                        TOutcome::otLoads, [] { EXPECT_EQ(DbVariable->Count(), 1); }});
        list.push_back(
            {"map_tree_descending", TReader::rdMapTree,
             [] { return MapTreeFile(EmptyRows(Descending(200000)), Descending(200000)); },
             TOutcome::otLoads, [] {}});
        // Empty rows in every table: each builds a whole default row.
        static const std::pair<const char*, int32_t> tables[] = {
            {"actors", 11},     {"skills", 12},      {"items", 13},         {"enemies", 14},
            {"troops", 15},     {"terrain", 16},     {"attributes", 17},    {"conditions", 18},
            {"animations", 19}, {"tile_sets", 20},   {"vocabulary", 21},    {"system", 22},
            {"switches", 23},   {"variables", 24},   {"common_events", 25}, {"battle", 29},
            {"classes", 30},    {"battler_sets", 32}};
        for (const auto& [name, code] : tables) {
            const int32_t c = code;
            list.push_back({name, TReader::rdDatabase, [c] { return DatabaseOfEmptyRows(c); },
                            TOutcome::otLoadsOrFails});
        }
        list.push_back({"map_layers_resized", TReader::rdMap, [] { return ResizingMap(); },
                        TOutcome::otLoadsOrFails});
        list.push_back({"map_events_empty", TReader::rdMap,
                        [] {
                            return MapRecord({{81, EmptyRows(Ascending(70000))}});
                        },
                        TOutcome::otLoadsOrFails});
        list.push_back({"map_script_of_empty_lines", TReader::rdMap,
                        [] { return MapWithLongScript(60000); }, TOutcome::otLoadsOrFails});
        return list;
    }();
    return cases;
}

class LoadCostTest : public ::testing::TestWithParam<TCostCase> {};

TEST_P(LoadCostTest, LoadsOrFailsWithinItsBudget) {
    const TCostCase& c = GetParam();
    const Bytes bytes = c.Make();
    const int64_t limit = TLoadBudget::LimitFor(static_cast<int64_t>(bytes.size()));
    TQyrDataBase db;
    TQyrMapTree tree;
    TQyrMap map(1);
    bool loaded = false;
    TAllocationMeter meter;
    try {
        TMemoryStream stream(bytes);
        switch (c.Reader) {
        case TReader::rdDatabase:
            db.ReadFromStream(stream);
            break;
        case TReader::rdMapTree:
            tree.ReadFromStream(stream);
            break;
        case TReader::rdMap:
            map.LoadFromStream(stream);
            break;
        }
        loaded = true;
    } catch (const EReadError&) {
    }
    const int64_t peak = meter.PeakBytes();
    const int64_t allocated = meter.AllocatedBytes();
    const int64_t calls = meter.Allocations();
    if (c.Outcome == TOutcome::otLoads) {
        ASSERT_TRUE(loaded);
    }
    // The stream's own copy of the file is not part of the load.
    EXPECT_LE(peak, limit) << bytes.size() << " bytes";
    EXPECT_LE(allocated, 2 * limit + 8 * static_cast<int64_t>(bytes.size()));
    EXPECT_LE(calls, limit / 32);
    if (loaded) c.Check();
    if (c.Reader == TReader::rdMap && !loaded) {
        // A failed map is cleared, its default layers built outside the budget.
        EXPECT_EQ(map.Width, 20);
        EXPECT_EQ(map.LowerLayer.Width, 20);
        EXPECT_EQ(map.UpperLayer.Height, 15);
    }
    if (c.Reader == TReader::rdMapTree && loaded) {
        EXPECT_EQ(tree.Count(), 200000);
        EXPECT_EQ(tree.GetItem(0)->ID, 1);
        EXPECT_EQ(tree.OrderList.front()->ID, 200000);
    }
}

INSTANTIATE_TEST_SUITE_P(Crafted, LoadCostTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// Real games keep far below the bound: 5000 rows in every table, as the
// editor writes them, load.
TEST(LoadCost, AGameWith5000RowsInEveryTableLoads) {
    TQyrDataBase db;
    for (TCatalog* table : std::initializer_list<TCatalog*>{
             DbPlayer, DbSkill, DbItem, DbMonster, DbMonGroup, DbGround, DbAttrib, DbStatus,
             DbAnimation, DbChipSet, DbSwitch, DbVariable, DbCommonEvent, DbJob, DbAnimation2})
        table->SetItemCount(5000);
    TMemoryStream file;
    db.WriteToStream(file);
    const Bytes bytes = file.Bytes();
    db.Reset();
    TAllocationMeter meter;
    TMemoryStream stream(bytes);
    db.ReadFromStream(stream);
    EXPECT_LE(meter.PeakBytes(), TLoadBudget::LimitFor(static_cast<int64_t>(bytes.size())));
    EXPECT_EQ(DbAnimation2->Count(), 5000);
    EXPECT_EQ(DbPlayer->Count(), 5000);
    EXPECT_EQ(DbAnimation->ItemByID(5000)->GetFrameCount(), 20);
}

// Empty rows of a table that charge 60 % of the smallest budget: two such
// tables fit it alone but not together.
template <class Table>
int32_t RowsOfMostOfTheBudget() {
    constexpr int32_t kSample = 100;
    TLoadBudget budget(0);
    Table table;
    TMemoryStream stream(EmptyRows(Ascending(kSample)));
    table.LoadFromStream(stream);
    const int64_t perRow = budget.Used / kSample;
    return static_cast<int32_t>(TLoadBudget::FloorBytes * 6 / 10 / perRow);
}

// One budget covers the whole file, not each table in it.
TEST(LoadCost, TablesThatFitTheBudgetAloneFailTogether) {
    const std::pair<int32_t, int32_t> tables[] = {{32, RowsOfMostOfTheBudget<TQyrAnimation2>()},
                                                  {19, RowsOfMostOfTheBudget<TQyrAnimation>()}};
    TDatabaseBuilder both;
    for (const auto& [code, rows] : tables) {
        const Bytes table = EmptyRows(Ascending(rows));
        TQyrDataBase db;
        TMemoryStream alone(TDatabaseBuilder().AddRaw(code, table).Bytes());
        EXPECT_NO_THROW(db.ReadFromStream(alone)) << code;
        both.AddRaw(code, table);
    }
    const Bytes bytes = both.Bytes();
    ASSERT_EQ(TLoadBudget::LimitFor(static_cast<int64_t>(bytes.size())), TLoadBudget::FloorBytes);
    TQyrDataBase db;
    TMemoryStream stream(bytes);
    EXPECT_THROW(db.ReadFromStream(stream), EReadError);
}

// The budget itself: the floor, the factor, and the read error past it.
TEST(LoadCost, BudgetChargesUntilItsLimitAndThenRaises) {
    EXPECT_EQ(TLoadBudget::LimitFor(0), TLoadBudget::FloorBytes);
    EXPECT_EQ(TLoadBudget::LimitFor(2 << 20), 128 << 20);
    ChargeLoad(int64_t{1} << 40); // no budget open: nothing happens
    TLoadBudget outer(0);
    ChargeLoad(TLoadBudget::FloorBytes);
    {
        TLoadBudget inner(0); // a file read inside another has its own
        ChargeLoad(TLoadBudget::FloorBytes - 1);
        EXPECT_THROW(ChargeLoad(2), EReadError);
    }
    EXPECT_THROW(ChargeLoad(1), EReadError);
}

} // namespace
} // namespace kivo
