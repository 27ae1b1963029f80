// Map event definitions: page resets, conditions, the packed script and the
// event lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "data/QD_Event.h"
#include "data/StreamUtils.h"
#include "demo/ScriptBuilder.h"
#include "support/ExpectMessage.h"
#include "support/RecordBytes.h"

namespace kivo {
namespace {

using test::ChunkCodes;
using test::ChunkPayload;
using test::LoadBytes;
using test::SaveBytes;
using test::TBytes;

// Event pages, their conditions and whole event tables are checked by writing them to bytes in
// memory and reading those bytes into a second object. A round trip sets fields, calls SaveBytes
// and LoadBytes, compares fields and usually ends by saving the copy and comparing the bytes.
// Literal byte lists are hand-made records: chunk code, length, payload, then a 0 that ends the
// record. The script lives both as lines and as a packed block, and the two meet only through
// saving and loading.
TEST(EventPage, FreshPageHasTheOneLineScriptOfItsReset) {
    TQyrEventPageItem page(1);
    EXPECT_EQ(page.PackedSize, 4);
    EXPECT_EQ(page.Packed, TBytes(4, 0));
    ASSERT_EQ(page.Script.GetCount(), 1);
    const TQyrEventScriptLine* line = page.Script.GetLine(0);
    EXPECT_EQ(line->Code, ecEnd);
    EXPECT_EQ(line->Indent, 0);
    EXPECT_EQ(line->Text, "");
    EXPECT_EQ(line->ParamCount, 0);
    EXPECT_EQ(page.Direction, 2);
    EXPECT_EQ(page.Pattern, 1);
    EXPECT_EQ(page.MoveFrequency, 3);
    EXPECT_EQ(page.MoveSpeed, 3);
    EXPECT_EQ(page.Condition.Comparison, 1);
}

TEST(EventPage, PageReadWithoutScriptChunksKeepsTheResetScript) {
    TQyrEventPageItem page(1);
    // Empties the script first, so the single ecEnd line found later must come from the load and
    // not from the constructor.
    page.Script.Clear();
    LoadBytes(page, {22, 1, 7, 0}); // CharsetIndex 7 only
    EXPECT_EQ(page.CharsetIndex, 7);
    ASSERT_EQ(page.Script.GetCount(), 1);
    EXPECT_EQ(page.Script.GetLine(0)->Code, ecEnd);
}

TEST(EventPage, ScriptIsEncodedOnSaveAndDecodedOnLoad) {
    TQyrEventPageItem page(1);
    page.Script.Assign(ScriptLines({{ecShowMessage, {-3, 300}, "Hello\\n[1]", 1}}));
    const TBytes bytes = SaveBytes(page);
    // Packed and PackedSize are filled by the save, so they match the new script only after
    // SaveBytes has run.
    EXPECT_EQ(page.PackedSize, static_cast<int32_t>(page.Packed.size()));
    EXPECT_EQ(ChunkPayload(bytes, 52), page.Packed);

    TQyrEventPageItem copy(1);
    LoadBytes(copy, bytes);
    ASSERT_EQ(copy.Script.GetCount(), 1);
    EXPECT_EQ(copy.Script.GetLine(0)->Code, ecShowMessage);
    EXPECT_EQ(copy.Script.GetLine(0)->Text, "Hello\\n[1]");
    EXPECT_EQ(copy.Script.GetLine(0)->GetParam(0), -3);
    EXPECT_EQ(copy.Script.GetLine(0)->GetParam(1), 300);
    EXPECT_EQ(SaveBytes(copy), bytes);
}

TEST(EventPage, ScriptSizeAndBlockDisagreeingDecodeTheSmaller) {
    // Size chunk 4, block of 8 bytes holding two empty lines.
    TQyrEventPageItem page(1);
    // min(4, 8) = 4 bytes are decoded, and an empty line takes four bytes, so one line results.
    // The ninth 0 lies outside the block and ends the page.
    LoadBytes(page, {51, 1, 4, 52, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(page.Script.GetCount(), 1);
}

TEST(EventPage, DamagedScriptRaisesTheReadError) {
    // The block is 0, 0, 9, 'a': one text byte is there and eight are missing. The last 0 of the
    // record belongs to the page, not to the text.
    TQyrEventPageItem page(1);
    // A line whose text claims 9 bytes in a 4-byte block.
    EXPECT_THROW(LoadBytes(page, {51, 1, 4, 52, 4, 0, 0, 9, 'a', 0}), EReadError);
}

TEST(EventPage, MoveRouteAndByteFieldsRoundTrip) {
    TQyrEventPageItem page(3);
    page.CharsetName = "Hero1";
    page.Direction = 0;
    page.Transparent = 1;
    page.MoveType = 6;
    page.Trigger = 4;
    page.Layer = 2;
    page.BlockEvents = 1;
    page.AnimationType = 5;
    page.MoveSpeed = 6;
    page.Condition.Flags = ecSwitchA | ecTimer2;
    page.MoveRoute.Repeating = 0;
    auto command = std::make_unique<TQyrMoveRouteItem>();
    command->Code = mvSwitchOn;
    command->SwitchID = 12;
    // The route takes over the command and the local pointer is null afterwards, so later access
    // goes through GetCommand.
    page.MoveRoute.AddCommand(std::move(command));
    const TBytes bytes = SaveBytes(page);
    TQyrEventPageItem copy(3);
    LoadBytes(copy, bytes);
    EXPECT_EQ(copy.CharsetName, "Hero1");
    EXPECT_EQ(copy.Direction, 0);
    EXPECT_EQ(copy.Layer, 2);
    EXPECT_EQ(copy.AnimationType, 5);
    EXPECT_EQ(copy.Condition.Flags, ecSwitchA | ecTimer2);
    ASSERT_EQ(copy.MoveRoute.GetCount(), 1);
    EXPECT_EQ(copy.MoveRoute.GetCommand(0)->SwitchID, 12);
    EXPECT_EQ(SaveBytes(copy), bytes);
}

TEST(EventPage, OneByteFieldsAreAlwaysWritten) {
    TQyrEventPageItem page(1);
    const std::vector<int32_t> codes = ChunkCodes(SaveBytes(page));
    // The page is untouched, so these seven codes must appear even when their fields hold reset
    // values.
    for (int32_t code : {23, 25, 31, 33, 34, 35, 36})
        EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
}

TEST(EventCondition, ResetValuesAndTheirChunks) {
    TQyrEventCondition condition;
    // Only the flags byte is written at the reset.
    EXPECT_EQ(SaveBytes(condition), (TBytes{1, 1, 0, 0}));
    // The reset value is 1, so a 0 has to be written. If it were left out, loading would bring
    // back 1.
    condition.ActorID = 0;
    EXPECT_EQ(ChunkPayload(SaveBytes(condition), 7), TBytes{0});
    TQyrEventCondition read;
    // A lone 0 is a record without chunks, which leaves each field at its reset value.
    LoadBytes(read, {0});
    EXPECT_EQ(read.ActorID, 1);
    EXPECT_EQ(read.Comparison, 1);
    EXPECT_EQ(read.SwitchA, 1);
    EXPECT_EQ(read.VariableValue, 0);
}

// The flags do not decide which other fields are stored: with Flags at 0, the changed values still
// survive the round trip.
TEST(EventCondition, ZeroFlagsKeepTheOtherFields) {
    TQyrEventCondition condition;
    condition.SwitchA = 5;
    condition.VariableID = 7;
    condition.VariableValue = -20;
    condition.Comparison = 5;
    const TBytes bytes = SaveBytes(condition);
    TQyrEventCondition read;
    LoadBytes(read, bytes);
    EXPECT_EQ(read.Flags, 0);
    EXPECT_EQ(read.SwitchA, 5);
    EXPECT_EQ(read.VariableID, 7);
    EXPECT_EQ(read.VariableValue, -20);
    EXPECT_EQ(read.Comparison, 5);
}

TEST(EventItem, RowWithoutPagesChunkStillHasPageOne) {
    TQyrEventItem event(4);
    // Starts with three pages, so the count of one afterwards shows that loading replaces the old
    // list.
    event.Pages.SetItemCount(3);
    LoadBytes(event, {1, 3, 'E', 'V', '1', 2, 1, 9, 0});
    EXPECT_EQ(event.Name, "EV1");
    EXPECT_EQ(event.X, 9);
    ASSERT_EQ(event.Pages.Count(), 1);
    EXPECT_EQ(event.Pages.ItemByIndex(0)->ID, 1);
}

TEST(EventItem, LookupsRaiseForMissingPagesAndEvents) {
    TQyrEvent events;
    events.SetItemCount(2);
    EXPECT_EQ(events.ItemByID(2)->ID, 2);
    // Indexes start at 0 and IDs at 1, so index 1 is the event with ID 2.
    EXPECT_EQ(events.ItemByIndex(1)->ID, 2);
    TQyrEventItem* event = events.ItemByID(1);
    EXPECT_EQ(event->Pages.ItemByID(1)->ID, 1);
    struct Case {
        // Holds the lookup back until RaisesMessage runs it, where the exception can be checked.
        std::function<void()> Lookup;
        const char* Message;
    };
    const char* pageText = "Event script referenced an event page that does not exist.";
    const char* eventText = "Event script referenced an event that does not exist.";
    // With one page and two events, each case is just outside the range: page ID 2, event ID 3,
    // index equal to the count, and -1.
    const Case cases[] = {
        {[&] { event->Pages.ItemByID(2); }, pageText},
        {[&] { event->Pages.ItemByIndex(1); }, pageText},
        {[&] { event->Pages.ItemByIndex(-1); }, pageText},
        {[&] { events.ItemByID(3); }, eventText},
        {[&] { events.ItemByIndex(2); }, eventText},
        {[&] { events.ItemByIndex(-1); }, eventText},
    };
    for (const Case& c : cases) EXPECT_TRUE(test::RaisesMessage(c.Lookup, c.Message));
}

TEST(EventItem, EventTableRoundTrips) {
    TQyrEvent events;
    events.SetItemCount(2);
    events.ItemByID(2)->Pages.SetItemCount(2);
    // Changes the second page of the second event, so the value returns only if nested rows keep
    // their place in both tables.
    events.ItemByID(2)->Pages.ItemByID(2)->Trigger = 3;
    events.ItemByID(2)->Y = 14;
    const TBytes bytes = SaveBytes(events);
    TQyrEvent copy;
    LoadBytes(copy, bytes);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.ItemByID(2)->Pages.ItemByID(2)->Trigger, 3);
    EXPECT_EQ(SaveBytes(copy), bytes);
}

} // namespace
} // namespace kivo
