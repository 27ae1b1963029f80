// Assign copies through the stream form and leaves its source as it was,
// byte for byte, for every record kind that packs a block while it saves:
// move routes, map event pages (with their route), common events, troop
// pages, and the map event and map that hold them.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/QD_CmnEvent.h"
#include "data/QD_Event.h"
#include "data/QD_Map.h"
#include "data/QD_MonGroup.h"
#include "data/QD_MoveRoute.h"
#include "support/RecordBytes.h"

namespace kivo {
namespace {

using test::TBytes;

// A script of two lines (code 10, then code 20 with one parameter 7), and
// the same script with a stale byte after it that the size chunk leaves out.
const TBytes kScript{10, 0, 0, 0, 20, 1, 0, 1, 7};
const TBytes kStaleScript{10, 0, 0, 0, 20, 1, 0, 1, 7, 99, 98};
// Move commands 1, 2 and 3, and a stale tail the size leaves out.
const TBytes kRoute{1, 2, 3};
const TBytes kStaleRoute{1, 2, 3, 4, 5};

// Raw record chunks: the size chunk sizeCode holding size, the block chunk
// blockCode holding block, then the end byte.
TBytes PackedRecord(int32_t sizeCode, int32_t blockCode, int32_t size, const TBytes& block) {
    TBytes out;
    out.reserve(block.size() + 6);
    for (const int32_t byte : {sizeCode, 1, size, blockCode, static_cast<int32_t>(block.size())})
        out.push_back(static_cast<uint8_t>(byte));
    for (const uint8_t byte : block)
        out.push_back(byte);
    out.push_back(0);
    return out;
}

// The packed fields of a record kind, read for comparison.
struct TPacked {
    int32_t Size;
    TBytes Block;
    bool operator==(const TPacked&) const = default;
};

template <class Record> TPacked PackedOf(const Record& record) {
    return {record.PackedSize, record.Packed};
}

struct TAssignCase {
    const char* Name;
    // Loads the source from bytes whose size chunk and block disagree, then
    // copies it into a fresh target; checks the target and the source.
    std::function<void()> Run;
};

void PrintTo(const TAssignCase& c, std::ostream* os) {
    *os << c.Name;
}

template <class Page> void CheckPage(int32_t sizeCode, int32_t blockCode) {
    Page source(1);
    test::LoadBytes(source, PackedRecord(sizeCode, blockCode, 9, kStaleScript));
    ASSERT_EQ(source.Script.GetCount(), 2);
    const TPacked before = PackedOf(source);
    Page target(1);
    target.Assign(source);
    EXPECT_EQ(PackedOf(source), before);
    EXPECT_EQ(source.Packed, kStaleScript);
    ASSERT_EQ(target.Script.GetCount(), 2);
    EXPECT_EQ(target.Script.GetLine(1)->GetParam(0), 7);
    EXPECT_EQ(target.Packed, kScript);
}

const TAssignCase kCases[] = {
    {"move_route",
     [] {
         TQyrMoveRoute source;
         test::LoadBytes(source, PackedRecord(11, 12, 3, kStaleRoute));
         ASSERT_EQ(source.GetCount(), 3);
         const TPacked before = PackedOf(source);
         TQyrMoveRoute target;
         target.Assign(source);
         EXPECT_EQ(PackedOf(source), before);
         EXPECT_EQ(source.Packed, kStaleRoute);
         EXPECT_TRUE(target.SameCommands(source));
         EXPECT_EQ(target.Packed, kRoute);
     }},
    {"map_event_page", [] { CheckPage<TQyrEventPageItem>(51, 52); }},
    {"common_event", [] { CheckPage<TQyrCommonEventItem>(21, 22); }},
    {"troop_page", [] { CheckPage<TQyrBattleEventPageItem>(11, 12); }},
    {"map_event_and_its_page_route",
     [] {
         // An event whose page holds a stale script and a stale route.
         TQyrEventItem source(3);
         TQyrEventPageItem& page = *source.Pages.GetItem(0);
         test::LoadBytes(page, PackedRecord(51, 52, 9, kStaleScript));
         test::LoadBytes(page.MoveRoute, PackedRecord(11, 12, 3, kStaleRoute));
         const TPacked script = PackedOf(page), route = PackedOf(page.MoveRoute);
         TQyrEventItem target(3);
         target.Assign(source);
         EXPECT_EQ(PackedOf(page), script);
         EXPECT_EQ(PackedOf(page.MoveRoute), route);
         EXPECT_EQ(target.Pages.GetItem(0)->Script.GetCount(), 2);
         EXPECT_EQ(target.Pages.GetItem(0)->MoveRoute.GetCount(), 3);
     }},
    {"map",
     [] {
         TQyrMap source(1);
         source.Clear();
         TQyrEventItem* event = source.Events.FindOrAddItem(5);
         TQyrEventPageItem& page = *event->Pages.GetItem(0);
         test::LoadBytes(page, PackedRecord(51, 52, 9, kStaleScript));
         const TPacked script = PackedOf(page);
         const int32_t counter = source.SaveCounter;
         TQyrMap target(1);
         target.Assign(source);
         EXPECT_EQ(target.Width, 20);
         EXPECT_EQ(PackedOf(page), script);
         EXPECT_EQ(source.SaveCounter, counter);
         EXPECT_EQ(target.Events.ItemByID(5)->Pages.GetItem(0)->Script.GetCount(), 2);
     }},
};

class AssignTest : public ::testing::TestWithParam<TAssignCase> {};

TEST_P(AssignTest, CopiesAndLeavesTheSourceAsItWas) {
    GetParam().Run();
}

INSTANTIATE_TEST_SUITE_P(PackingRecords, AssignTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace kivo
