/*
 * Checks how common events are built, started, paused and carried through saves, and how the
 * teleport table keeps its rows. The common event tests set up database rows and scripts through
 * the fixture, run field frames, and read the global GameCommonEvent and a log of frame and value
 * pairs. Save tests write a slot, change the database or the live tables, and load the slot again
 * to see what survives. The teleport tests work mostly on local tables and compare whole records
 * byte for byte.
 */
#include "game/QGD_CmnEvent.h"

#include <gtest/gtest.h>

#include <vector>

#include "data/QD_Map.h"
#include "data/QD_System.h"
#include "data/StreamUtils.h"
#include "game/QGD_Teleport.h"
#include "game/ScripterFixture.h"
#include "platform/DateTime.h"
#include "support/Bytes.h"
#include "support/ExpectMessage.h"

namespace kivo {
namespace {

using test::kLog;
using test::kWait;
using test::MakeScript;
using test::TLogEntry;

using CommonEventTest = test::ScripterTest;

TEST_F(CommonEventTest, ResetMakesOneItemPerDatabaseCommonEvent) {
    DbCommonEvent->FindOrAddItem(2);
    DbCommonEvent->FindOrAddItem(3);
    GameCommonEvent->Reset();
    // Two rows were added and three items come out, so ID 1 was in the database before the test
    // began.
    ASSERT_EQ(GameCommonEvent->Count(), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(GameCommonEvent->ItemByIndex(i)->ID, i + 1);
    EXPECT_TRUE(test::RaisesMessage([] { GameCommonEvent->ItemByIndex(3); },
                                    "Event script referenced a common event that does not exist."));
    // A database whose IDs leave a gap: the item of the missing ID raises
    // when it is updated.
    DbCommonEvent->DeleteItem(3);
    // The database now has rows 1, 2 and 5. Reset goes by the number of rows and numbers its items
    // 1 to 3, so item 3 has no row behind it and row 5 gets no item.
    DbCommonEvent->FindOrAddItem(5);
    GameCommonEvent->Reset();
    ASSERT_EQ(GameCommonEvent->Count(), 3);
    EXPECT_TRUE(test::RaisesMessage([] { GameCommonEvent->UpdateParallel(); },
                                    "Event script referenced a common event that does not exist."));
}

TEST_F(CommonEventTest, AutoStartNeedsItsTriggerSwitchAndMoreThanTheEndLine) {
    struct Case {
        uint8_t Trigger;
        int32_t Switch;
        uint8_t SwitchOn;
        int32_t Lines;
        bool Ready;
    };
    // Switch 0 means no condition, so trigger 3 is ready without one; with switch 4 named, that
    // switch must be on. A script of one line is the end line alone and never makes the event
    // ready. Triggers 4 and 5 are not ready even with everything else in place.
    const Case cases[] = {
        {3, 0, 0, 2, true},  {3, 4, 1, 2, true},  {3, 4, 0, 2, false},
        {3, 0, 0, 1, false}, {4, 0, 0, 2, false}, {5, 0, 0, 2, false},
    };
    for (const Case& c : cases) {
        TQyrEventScriptList script =
            c.Lines == 1 ? MakeScript({{ecEnd}}) : MakeScript({{kLog, 0, {1}}, {ecEnd}});
        CommonEvent(1, c.Trigger, std::move(script), c.Switch);
        GameSystem->SetSwitch(4, c.SwitchOn);
        EXPECT_EQ(GameCommonEvent->ItemByIndex(0)->AutoStartReady(), c.Ready)
            << int{c.Trigger} << " " << c.Switch << " " << int{c.SwitchOn} << " " << c.Lines;
    }
}

TEST_F(CommonEventTest, ParallelCommonEventPausesWhileItsSwitchIsOff) {
    // Frame 0 logs 1 and enters the wait, which then has 5 frames left. Frames 1 to 10 pass with
    // switch 3 off and take nothing from it. Frames 11 to 15 use up the 5, and frame 16 logs 2.
    CommonEvent(1, 4, MakeScript({{kLog, 0, {1}}, {kWait, 0, {1}}, {kLog, 0, {2}}, {ecEnd}}), 3);
    GameSystem->SetSwitch(3, 1);
    FieldFrame();
    GameSystem->SetSwitch(3, 0);
    for (int32_t i = 0; i < 10; ++i)
        FieldFrame();
    TQyrgRegularScripter& interpreter = *GameCommonEvent->ItemByIndex(0)->Interpreter;
    EXPECT_EQ(interpreter.WaitFrames, 5);
    GameSystem->SetSwitch(3, 1);
    for (int32_t i = 0; i < 6; ++i)
        FieldFrame();
    EXPECT_EQ(Log, (std::vector<TLogEntry>{{0, 1}, {16, 2}}));
    // The script starts over at once after its end, once per frame.
    FieldFrame();
    EXPECT_EQ(Log.back(), (TLogEntry{17, 1}));
    // A trigger other than parallel does not run.
    Log.clear();
    // The trigger is changed on the database row after the script has started, so it must be
    // looked up there each frame. Ten frames outlast the wait begun in frame 17, so a script still
    // running would have logged 2.
    DbCommonEvent->ItemByID(1)->Trigger = 5;
    for (int32_t i = 0; i < 10; ++i)
        FieldFrame();
    EXPECT_TRUE(Log.empty());
}

TEST_F(CommonEventTest, RecordGoesOnAfterALoadAndDropsRowsThatTheDatabaseLacks) {
    PartyOnMap(1);
    CommonEvent(2, 4, MakeScript({{kLog, 0, {1}}, {kWait, 0, {1}}, {kLog, 0, {2}}, {ecEnd}}));
    FieldFrame();
    // The time is held still so that the two saves made below can be compared byte for byte.
    SetFixedDateTime(46000.5);
    Data->SaveSlot(1);
    const test::Bytes first = test::ReadFileBytes(Folder.Path() + "Save01.qsd");
    ASSERT_TRUE(Data->LoadSlot(1));
    // Needed after a load when script frames are to run, as here; the later loads in this test
    // only look at the items.
    UseTestTable();
    EXPECT_EQ(GameCommonEvent->ItemByIndex(1)->Interpreter->WaitFrames, 5);
    // Saving the loaded state to another slot must give the same file, so anything lost on the way
    // in or out shows up.
    Data->SaveSlot(2);
    EXPECT_EQ(test::ReadFileBytes(Folder.Path() + "Save02.qsd"), first);
    // The wait goes on where the save left it: frames 1 to 5 use up the 5 and frame 6 logs 2.
    for (int32_t i = 0; i < 6; ++i)
        FieldFrame();
    EXPECT_EQ(Log.back(), (TLogEntry{6, 2}));

    // The database lost common event 2 and gained nothing: its row goes.
    DbCommonEvent->DeleteItem(2);
    ASSERT_TRUE(Data->LoadSlot(1));
    EXPECT_EQ(GameCommonEvent->Count(), 1);
    // A database with more common events than the save: an item for each.
    CommonEvent(2, 4, MakeScript({{kLog, 0, {1}}, {kWait, 0, {1}}, {kLog, 0, {2}}, {ecEnd}}));
    DbCommonEvent->FindOrAddItem(3);
    // Item 2 finds its row in the save again and takes back its wait of 5; item 3 has none there
    // and stays idle.
    ASSERT_TRUE(Data->LoadSlot(1));
    ASSERT_EQ(GameCommonEvent->Count(), 3);
    EXPECT_EQ(GameCommonEvent->ItemByIndex(1)->Interpreter->WaitFrames, 5);
    EXPECT_FALSE(GameCommonEvent->ItemByIndex(2)->Interpreter->IsRunning());
    SetFixedDateTime(std::nullopt);
}

TEST_F(CommonEventTest, AnOlderDatabaseRestartsTheCommonEvents) {
    ScriptLinks.Party = &Party;
    PartyOnMap(1);
    CommonEvent(1, 4, MakeScript({{kLog, 0, {1}}, {kWait, 0, {1}}, {kLog, 0, {2}}, {ecEnd}}));
    FieldFrame();
    Data->SaveSlot(1);
    ASSERT_TRUE(Data->LoadSlot(1));
    EXPECT_TRUE(GameCommonEvent->ItemByIndex(0)->Interpreter->IsRunning());
    // The same file is loaded twice and only SaveCount changes in between, so this alone makes the
    // second load drop the running script.
    DbSystem->SaveCount = 8;
    ASSERT_TRUE(Data->LoadSlot(1));
    UseTestTable();
    ASSERT_EQ(GameCommonEvent->Count(), 1);
    EXPECT_FALSE(GameCommonEvent->ItemByIndex(0)->Interpreter->IsRunning());
    Log.clear();
    FieldFrame();
    // A kept script would still be waiting in this frame; 1 shows that it began at its first line.
    EXPECT_EQ(Logged(), (std::vector<int32_t>{1}));
}

// ---- teleport targets ----

TEST(TeleportTest, TargetsAreAddedReplacedAndRemoved) {
    TQyrgTeleport teleport;
    // A new table already holds the escape row, with ID 0.
    ASSERT_EQ(teleport.Count(), 1);
    EXPECT_EQ(teleport.EscapePosition().ID, 0);
    EXPECT_EQ(teleport.EscapePosition().MapID, 0);
    teleport.SetTarget(5, 1, 2, false, 0);
    teleport.SetTarget(3, 7, 8, true, 9);
    // Map 5 is set a second time: its row is overwritten, not doubled, so the count is the escape
    // row plus two.
    teleport.SetTarget(5, 10, 11, true, 12);
    ASSERT_EQ(teleport.Count(), 3);
    // Rows are ordered by map ID, not by when they were added: 3 comes before 5.
    EXPECT_EQ(teleport.ItemByIndex(1)->MapID, 3);
    const TQyrgTeleportItem& five = *teleport.ItemByID(5);
    EXPECT_EQ(five.MapID, 5);
    EXPECT_EQ(five.X, 10);
    EXPECT_EQ(five.Y, 11);
    EXPECT_EQ(five.SwitchOn, 1);
    EXPECT_EQ(five.SwitchID, 12);
    // Map IDs below 1 change nothing: the escape row stays first.
    teleport.SetTarget(0, 4, 4, false, 0);
    teleport.SetTarget(-2, 4, 4, false, 0);
    teleport.RemoveTarget(0);
    teleport.RemoveTarget(-1);
    ASSERT_EQ(teleport.Count(), 3);
    EXPECT_EQ(teleport.EscapePosition().X, 0);
    teleport.RemoveTarget(5);
    // Removing a target that is already gone does nothing.
    teleport.RemoveTarget(5);
    teleport.RemoveTarget(3);
    ASSERT_EQ(teleport.Count(), 1);
    EXPECT_EQ(teleport.ItemByIndex(0)->ID, 0);
    EXPECT_TRUE(test::RaisesMessage([&] { teleport.ItemByIndex(1); },
                                    "Assertion failure (QGD_Teleport, line 169)"));
    // Looking up an ID that is not there raises; it does not return null.
    EXPECT_TRUE(test::RaisesMessage([&] { teleport.ItemByID(3); },
                                    "Assertion failure (QGD_Teleport, line 176)"));
}

TEST(TeleportTest, RecordBytesAndTheEscapeRowAfterALoad) {
    TQyrgTeleport teleport;
    teleport.EscapePosition().MapID = 2;
    teleport.SetTarget(5, 3, 4, true, 7);
    TMemoryStream out;
    teleport.SaveToStream(out);
    const test::Bytes expected = test::Hex("02 00 01 01 02 00 05 01 01 05 02 01 03 03 01 04 "
                                           "04 01 01 05 01 07 00");
    EXPECT_EQ(out.Bytes(), expected);
    TQyrgTeleport back;
    TMemoryStream in{test::Bytes(expected)};
    back.LoadFromStream(in);
    TMemoryStream again;
    back.SaveToStream(again);
    EXPECT_EQ(again.Bytes(), expected);
    // A table without the escape row, and with a row below 0: the escape
    // row is made and stays first.
    TMemoryStream broken{test::Hex("02 8F FF FF FF 7F 00 05 01 01 05 00")};
    // The table still has rows from the load before, and they are replaced, not added to.
    back.LoadFromStream(broken);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.ItemByIndex(0)->ID, 0);
    EXPECT_EQ(back.ItemByIndex(1)->MapID, 5);
    // A damaged record gives the read error and leaves the escape row.
    TMemoryStream cut{test::Hex("02 00 01 01")};
    EXPECT_THROW(back.LoadFromStream(cut), EReadError);
    // Row 5 is gone too, so a load empties the table before it reads; a failed one does not bring
    // the old targets back.
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.EscapePosition().ID, 0);
}

TEST_F(CommonEventTest, SaveWithoutTeleportRecordKeepsTheEscapeRow) {
    GameTeleport->SetTarget(4, 1, 1, false, 0);
    GameTeleport->EscapePosition().MapID = 9;
    const std::string file = Folder.Path() + "Save03.qsd";
    // The file ends before any teleport record, yet the slot loads. The table must then be reset
    // and not keep the target and the escape map set above.
    test::WriteFileBytes(file, test::Hex("0B 51 79 72 53 61 76 65 44 61 74 61"));
    ASSERT_TRUE(Data->LoadSlot(3));
    ASSERT_EQ(GameTeleport->Count(), 1);
    EXPECT_EQ(GameTeleport->EscapePosition().ID, 0);
    EXPECT_EQ(GameTeleport->EscapePosition().MapID, 0);
}

} // namespace
} // namespace kivo
