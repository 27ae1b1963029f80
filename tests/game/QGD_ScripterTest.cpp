/*
 * Runs short event scripts through the interpreter and checks which lines ran, in what order and
 * in which frame. The fixture supplies the commands that log, call, wait or answer, and the
 * message box, map and party that decide whether a script may go on. FieldFrame plays a game
 * frame, parallel scripts before the foreground GameScripter; UpdateField, Update and
 * ExecuteCommand take smaller steps. The stack of frames is the shared state: calls push copies of
 * scripts and ends pop them. The last tests save that stack in the middle of a script and load it
 * again.
 */
#include "game/QGD_Scripter.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "data/QD_Map.h"
#include "game/MessagePool.h"
#include "game/ScripterFixture.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/KeyState.h"
#include "support/Bytes.h"
#include "support/ExpectMessage.h"

namespace kivo {
namespace {

using test::kAnswer;
using test::kBranch;
using test::kCall;
using test::kKeyInput;
using test::kLog;
using test::kTransfer;
using test::kWait;
using test::kWaitAnyKey;
using test::kWaitMoves;
using test::MakeScript;
using test::TLogEntry;
using Fixture = test::ScripterTest;

using ScripterTest = Fixture;

TEST_F(ScripterTest, CallsPushFramesAndEndsPopThem) {
    CommonEvent(2, 5, MakeScript({{kLog, 0, {20}}, {kCall, 0, {3}}, {kLog, 0, {21}}, {ecEnd}}));
    CommonEvent(3, 5, MakeScript({{kLog, 0, {30}}, {ecEnd}}));
    std::vector<int32_t> depths;
    // This replaces the logging command with one that also notes the stack depth. A call takes
    // effect at once, so the depth goes 1, 2, 3 and back to 2, 1 within a single game frame.
    Table.Set(kLog, [&](TQyrgBaseScripter& s, TQyrgScriptData&, const TQyrEventScriptLine& l) {
        Log.emplace_back(FrameNumber, l.GetParam(0));
        depths.push_back(s.Frames.Count());
    });
    GameScripter->Start(0,
                        MakeScript({{kLog, 0, {10}}, {kCall, 0, {2}}, {kLog, 0, {11}}, {ecEnd}}));
    FieldFrame();
    EXPECT_EQ(Logged(), (std::vector<int32_t>{10, 20, 30, 21, 11}));
    EXPECT_EQ(depths, (std::vector<int32_t>{1, 2, 3, 2, 1}));
    EXPECT_FALSE(GameScripter->IsRunning());
    // A frame is a copy: changing the database's script later changes nothing.
    GameScripter->PushCommonEvent(3);
    DbCommonEvent->ItemByID(3)->Script.Clear();
    EXPECT_EQ(GameScripter->TopFrame().Lines.GetCount(), 2);
    EXPECT_EQ(GameScripter->TopFrame().ID, 1);
}

TEST_F(ScripterTest, CallStackHoldsAtMostOneThousandAndOneFrames) {
    CommonEvent(2, 5, MakeScript({{ecEnd}}));
    GameScripter->Start(0, MakeScript({{ecEnd}}));
    // The started script is the first frame, so 1000 pushes make 1001. Both ways to push are
    // refused at that depth, and a refused push leaves the stack as it was.
    for (int32_t i = 0; i < 1000; ++i)
        GameScripter->PushCommonEvent(2);
    EXPECT_EQ(GameScripter->Frames.Count(), 1001);
    EXPECT_TRUE(test::RaisesMessage([] { GameScripter->PushCommonEvent(2); },
                                    "Event call stack overflow."));
    EXPECT_TRUE(test::RaisesMessage([] { GameScripter->PushScript(0, TQyrEventScriptList()); },
                                    "Event call stack overflow."));
    EXPECT_EQ(GameScripter->Frames.Count(), 1001);
    GameScripter->Clear();
    EXPECT_TRUE(test::RaisesMessage([] { GameScripter->PushCommonEvent(99); },
                                    "Event script referenced a common event that does not exist."));
    EXPECT_TRUE(test::RaisesMessage([] { GameScripter->TopFrame(); },
                                    "Event script referenced an event that does not exist."));
}

TEST_F(ScripterTest, WaitOfOneTenthRunsTheNextLineSixFramesLater) {
    GameScripter->Start(0, MakeScript({{kLog, 0, {1}}, {kWait, 0, {1}}, {kLog, 0, {2}}, {ecEnd}}));
    // One tenth of a second is six frames: the wait is met in frame 0 and the next line runs in
    // frame 6. The frames after that show that nothing runs twice.
    for (int32_t i = 0; i < 10; ++i)
        FieldFrame();
    EXPECT_EQ(Log, (std::vector<TLogEntry>{{0, 1}, {6, 2}}));
    EXPECT_FALSE(GameScripter->IsRunning());
}

TEST_F(ScripterTest, ForegroundHoldsWhileTheMessageBoxIsOpenOrTheVehicleChanges) {
    ScriptLinks.Party = &Party;
    GameScripter->Start(0, MakeScript({{kLog, 0, {1}}, {kLog, 0, {2}}, {ecEnd}}));
    Message.Visible = true;
    FieldFrame();
    EXPECT_TRUE(Log.empty());
    // A box that began to close lets the script go on.
    Message.Stage = 1;
    // Each frame tests one hold: in frame 0 the open box, in frame 1 the vehicle change alone,
    // since stage 1 already lets the script pass. In frame 2 nothing holds, so both lines run
    // there.
    Party.Changing = true;
    FieldFrame();
    EXPECT_TRUE(Log.empty());
    Party.Changing = false;
    FieldFrame();
    EXPECT_EQ(Log, (std::vector<TLogEntry>{{2, 1}, {2, 2}}));
}

// The message gates of one line, by the state of the message box.
TEST_F(ScripterTest, MessageGatesHoldTheirLines) {
    struct Case {
        int32_t Code;
        bool Visible;
        int32_t Stage;
        bool Shown;
        bool Runs;
    };
    // A message line may follow a box that has just begun to close (stage 1), but not one at stage
    // 2, even if that no longer counts as shown. A transfer waits until the box is gone
    // altogether, so stage 1 holds it too. The log line has no gate of its own: ordinary lines are
    // held by the field update, which a direct ExecuteCommand goes round. A held line keeps its
    // position and is tried again.
    const Case cases[] = {
        {ecShowMessage, false, 0, false, true},
        {ecShowMessage, true, 0, true, false},
        {ecShowMessage, true, 1, true, true},
        {ecShowMessage, true, 2, false, false},
        {ecInputNumber, true, 3, true, true},
        {ecTransferPlayer, true, 1, true, false},
        {ecTransferPlayer, false, 0, false, true},
        {ecReturnToTitle, true, 2, false, false},
        {kLog, true, 0, false, true},
    };
    for (const Case& c : cases) {
        TQyrgRegularScripter scripter;
        scripter.Commands = &Table;
        scripter.Start(0, MakeScript({{c.Code}, {ecEnd}}));
        Message.Visible = c.Visible;
        Message.Stage = c.Stage;
        Message.StillShown = c.Shown;
        EXPECT_EQ(scripter.ExecuteCommand(), c.Runs) << c.Code << " " << c.Stage;
        EXPECT_EQ(scripter.TopFrame().Position, c.Runs ? 1 : 0) << c.Code;
    }
}

// Pooled lines come in pages of up to four, an empty line ending a page
// early; each page waits for the box, and the script waits for the pool.
TEST_F(ScripterTest, MessagePoolFeedsTheBoxPageByPageBeforeTheScriptRuns) {
    TQyrMessagePool pool;
    MessagePool = &pool;
    // The leading empty line is dropped, A and B make the first page, and the empty line after
    // them closes it. That takes four of the eleven lines and leaves seven. The next page takes C
    // to F, the full four; the third takes G and one empty line.
    for (const char* line : {"", "A", "B", "", "C", "D", "E", "F", "G", "", ""})
        pool.Add(line);
    GameSystem->FaceShown = 1;
    GameScripter->Start(0, MakeScript({{kLog, 0, {1}}, {ecEnd}}));
    FieldFrame();
    EXPECT_EQ(Message.Lines, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(GameSystem->FaceShown, 0);
    EXPECT_EQ(GameScripter->MessageWait, 1);
    EXPECT_EQ(pool.Count(), 7);
    // Open, or closing past its first frame: the next page waits.
    Message.Visible = true;
    for (int32_t stage : {0, 2}) {
        Message.Stage = stage;
        FieldFrame();
        EXPECT_EQ(Message.Starts, 1) << stage;
    }
    // In the frame it began to close the next page starts at once.
    Message.Stage = 1;
    FieldFrame();
    EXPECT_EQ(Message.Lines, (std::vector<std::string>{"C", "D", "E", "F"}));
    Message.Visible = false;
    Message.Stage = 0;
    FieldFrame();
    EXPECT_EQ(Message.Lines, (std::vector<std::string>{"G"}));
    EXPECT_TRUE(Log.empty());
    // Only an empty line is left: a box opens and closes again.
    EXPECT_EQ(pool.Count(), 1);
    FieldFrame();
    EXPECT_EQ(Message.Starts, 4);
    EXPECT_EQ(Message.Closes, 1);
    EXPECT_TRUE(Log.empty());
    FieldFrame();
    EXPECT_EQ(Logged(), (std::vector<int32_t>{1}));
    // The pool lives on this test's stack, so the global pointer to it has to be cleared before
    // the test returns.
    MessagePool = nullptr;
}

TEST_F(ScripterTest, ParallelMessageWaitHoldsUntilTheBoxCloses) {
    auto parallel = Parallel(0, MakeScript({{kLog, 0, {1}}, {ecEnd}}));
    parallel->MessageWait = 1;
    Message.Visible = true;
    // Stage 1 would let the foreground go on, but a parallel script waits until the box is no
    // longer visible at all.
    Message.Stage = 1;
    parallel->Update();
    EXPECT_TRUE(Log.empty());
    Message.Visible = false;
    parallel->Update();
    EXPECT_EQ(Logged(), (std::vector<int32_t>{1}));
    EXPECT_EQ(parallel->MessageWait, 0);
}

TEST_F(ScripterTest, WaitForAllMovesReleasesOnTheFrameTheMovesEnd) {
    GameScripter->Start(0, MakeScript({{kWaitMoves}, {kLog, 0, {1}}, {ecEnd}}));
    Map.Moving = true;
    FieldFrame();
    FieldFrame();
    EXPECT_TRUE(Log.empty());
    EXPECT_EQ(GameScripter->WaitAllMoves, 1);
    // The wait is looked at before the lines of a frame run, so the next line follows in the very
    // frame that finds the moves over.
    Map.Moving = false;
    FieldFrame();
    EXPECT_EQ(Log, (std::vector<TLogEntry>{{2, 1}}));
}

TEST_F(ScripterTest, KeyInputWaitsForACountedKeyAndCountsTheTime) {
    GameScripter->Start(0, MakeScript({{kKeyInput, 0, {4, 1, 5}}, {kLog, 0, {1}}, {ecEnd}}));
    for (int32_t i = 0; i < 14; ++i) {
        // A key that does not count (cancel) leaves the variable 0.
        Keys(i == 5 ? ButtonBit(ibCancel) : 0);
        FieldFrame();
        EXPECT_EQ(GameSystem->GetVariable(4), 0);
    }
    EXPECT_TRUE(Log.empty());
    EXPECT_GE(Map.Refreshes, 13);
    // Right is direction 6, halved to 3. Frames 0 to 14 make fifteen; at six frames to a tenth of
    // a second that is 2.5, stored as 2.
    Keys(ButtonBit(ibRight));
    FieldFrame();
    EXPECT_EQ(GameSystem->GetVariable(4), 3);
    // Fifteen frames counted: 2 tenths of a second.
    EXPECT_EQ(GameSystem->GetVariable(5), 2);
    EXPECT_EQ(Log, (std::vector<TLogEntry>{{14, 1}}));
}

TEST_F(ScripterTest, WaitForAnyKeyEndsOnTheDecisionKey) {
    GameScripter->Start(0, MakeScript({{kWaitAnyKey}, {kLog, 0, {1}}, {ecEnd}}));
    FieldFrame();
    Keys(ButtonBit(ibUp));
    FieldFrame();
    EXPECT_TRUE(Log.empty());
    Keys(ButtonBit(ibDecide));
    // The key is down, but the visible box still holds the script. Keys is not called again, so
    // the decision key still counts in frame 3, when the box has gone.
    Message.Visible = true;
    Message.Stage = 1;
    FieldFrame();
    EXPECT_TRUE(Log.empty());
    Message.Visible = false;
    FieldFrame();
    EXPECT_EQ(Log, (std::vector<TLogEntry>{{3, 1}}));
}

TEST_F(ScripterTest, ReadKeyLetsTheLastMatchWin) {
    TQyrgRegularScripter s;
    // With no group switched on no key counts. Groups are tried in a set order and a later match
    // replaces an earlier one: of down and up, up gives 4; of the digits, 7 gives 10 + 7 = 17; the
    // separate switch for down comes later still and gives 1. The order decides, not the size of
    // the number.
    Keys(ButtonBit(ibDown) | ButtonBit(ibUp) | ButtonBit(ibDigit0 + 3) | ButtonBit(ibDigit0 + 7));
    EXPECT_EQ(s.ReadKey(true), 0);
    s.KeyDirections = 1;
    EXPECT_EQ(s.ReadKey(true), 4);
    s.KeyDigits = 1;
    EXPECT_EQ(s.ReadKey(true), 17);
    s.KeyDown = 1;
    EXPECT_EQ(s.ReadKey(true), 1);
    Keys(ButtonBit(ibShift) | ButtonBit(ibPlus) | ButtonBit(ibDecimal));
    s.KeyOperators = 1;
    EXPECT_EQ(s.ReadKey(true), 24);
    s.KeyShift = 1;
    EXPECT_EQ(s.ReadKey(true), 7);
    // Held keys: the direction of the input, halved.
    Keys(0);
    Input.Direction.store(6);
    EXPECT_EQ(s.ReadKey(false), 3);
}

// A choice at indent 2 answered with each value: only that branch's body
// runs, and every later branch of the command skips.
TEST_F(ScripterTest, BranchesSkipByIndent) {
    for (int32_t answer = 0; answer <= 4; ++answer) {
        Log.clear();
        // A branch that matches uses up the stored answer, so the second branch on the same value
        // does not log 99. A body takes in deeper indents as well: answer 1 logs 1, 11 and then
        // 100.
        GameScripter->Start(0, MakeScript({
                                   {kAnswer, 2, {answer}},
                                   {kBranch, 2, {0}},
                                   {kLog, 3, {0}},
                                   {kBranch, 2, {1}},
                                   {kLog, 3, {1}},
                                   {kLog, 4, {11}},
                                   {kBranch, 2, {2}},
                                   {kLog, 3, {2}},
                                   {kBranch, 2, {3}},
                                   {kLog, 3, {3}},
                                   {kBranch, 2, {4}},
                                   {kLog, 3, {4}},
                                   {kBranch, 2, {answer}},
                                   {kLog, 3, {99}},
                                   {20141, 2},
                                   {kLog, 2, {100}},
                                   {ecEnd},
                               }));
        FieldFrame();
        std::vector<int32_t> expected{answer};
        if (answer == 1) expected.push_back(11);
        expected.push_back(100);
        EXPECT_EQ(Logged(), expected) << answer;
    }
}

TEST_F(ScripterTest, SkipPastTheEndOfAScriptStopsOnItsLastLine) {
    // No answer was stored at indent 1, so the branch does not match 0. The skip finds no further
    // line at that indent and rests on the last line, whose end command then closes the script.
    GameScripter->Start(0, MakeScript({{kBranch, 1, {0}}, {kLog, 2, {1}}, {ecEnd, 0}}));
    FieldFrame();
    EXPECT_TRUE(Log.empty());
    EXPECT_FALSE(GameScripter->IsRunning());
    // A frame whose line is gone is an internal failure.
    GameScripter->Start(0, MakeScript({{kLog, 0, {1}}}));
    GameScripter->TopFrame().Position = 1;
    EXPECT_TRUE(test::RaisesMessage([] { GameScripter->ExecuteCommand(); },
                                    "Assertion failure (QGD_Scripter, line 3293)"));
}

TEST_F(ScripterTest, LabelsAndLoops) {
    // Jump to a label present twice: after the first. A missing label: on.
    GameScripter->Start(0, MakeScript({
                               {ecJumpToLabel, 0, {7}},
                               {kLog, 0, {1}},
                               {ecLabel, 0, {7}},
                               {kLog, 0, {2}},
                               {ecLabel, 0, {7}},
                               {kLog, 0, {3}},
                               {ecJumpToLabel, 0, {8}},
                               {kLog, 0, {4}},
                               {ecEnd},
                           }));
    FieldFrame();
    EXPECT_EQ(Logged(), (std::vector<int32_t>{2, 3, 4}));
    // A break inside an inner loop leaves the inner loop only; the outer
    // loop ends by a jump out.
    Log.clear();
    GameScripter->Start(0, MakeScript({
                               {ecLoop, 0},
                               {kLog, 1, {1}},
                               {ecLoop, 1},
                               {kLog, 2, {2}},
                               {ecBreakLoop, 2},
                               {kLog, 2, {3}},
                               {ecEndLoop, 1},
                               {kLog, 1, {4}},
                               {ecJumpToLabel, 1, {5}},
                               {ecEndLoop, 0},
                               {ecLabel, 0, {5}},
                               {kLog, 0, {6}},
                               {ecEnd},
                           }));
    FieldFrame();
    EXPECT_EQ(Logged(), (std::vector<int32_t>{1, 2, 4, 6}));
    // A loop without a break runs until the frame's budget is spent.
    Log.clear();
    GameScripter->Start(0, MakeScript({{ecLoop, 0}, {kLog, 1, {1}}, {ecEndLoop, 0}, {ecEnd}}));
    FieldFrame();
    EXPECT_EQ(GameScripter->IsRunning(), true);
    // Each round is one logged line and one loop end, so 5000 entries mean about 10000 lines.
    // Spending the budget is no error: the script stays on the stack and can go on in the next
    // frame.
    EXPECT_EQ(Log.size(), size_t{5000});
}

TEST_F(ScripterTest, UnknownCodesArePassedOver) {
    GameScripter->Start(0, MakeScript({{1, 0, {0, 0, 5}}, {20000}, {kLog, 0, {1}}, {ecEnd}}));
    FieldFrame();
    EXPECT_EQ(Logged(), (std::vector<int32_t>{1}));
    // These are looked up in ScriptCommands(), not in the fixture's own Table. The control codes
    // need an entry there, while 1 and 20000 have none and count as lines that do nothing.
    for (int32_t code : {ecEnd, ecLabel, ecJumpToLabel, ecLoop, ecBreakLoop, ecEndLoop})
        EXPECT_TRUE(ScriptCommands().Contains(code)) << code;
    EXPECT_FALSE(ScriptCommands().Contains(1));
    EXPECT_FALSE(ScriptCommands().Contains(20000));
}

TEST_F(ScripterTest, ParallelScriptsRunOncePerFrameBesideTheForeground) {
    CommonEvent(1, 4, MakeScript({{kLog, 0, {100}}, {ecEnd}}));
    // The event is kept by reference while another is added below; the map holds its events
    // through pointers, so the reference stays good. Event 8 has to be on the map before the first
    // frame, since a parallel script of an unknown event raises an error.
    test::TTestEventLink& event = Map.Add(7);
    event.Page = MakeScript({{kLog, 0, {70}}, {kWait, 0, {1}}, {kLog, 0, {71}}, {ecEnd}});
    event.Request = true;
    auto parallel = Parallel(8, MakeScript({{kLog, 0, {80}}, {ecEnd}}));
    Map.Add(8);
    for (int32_t i = 0; i < 8; ++i)
        FieldFrame({parallel.get()});
    std::vector<TLogEntry> expected;
    // In each frame the parallel common event comes first, then the map's parallel script, then
    // the foreground. The wait of one tenth moves the event's second line from frame 0 to frame 6.
    for (int32_t frame = 0; frame < 8; ++frame) {
        expected.push_back({frame, 100});
        expected.push_back({frame, 80});
        if (frame == 0) expected.push_back({frame, 70});
        if (frame == 6) expected.push_back({frame, 71});
    }
    EXPECT_EQ(Log, expected);
    // The foreground's event frame ended: the event turned back and unlocked.
    EXPECT_FALSE(GameScripter->IsRunning());
    EXPECT_EQ(event.FacingUpdates, 1);
    EXPECT_EQ(event.Unlocks, 1);
    // The parallel frames rewound and never ended.
    EXPECT_EQ(parallel->Frames.Count(), 1);
    EXPECT_EQ(parallel->TopFrame().Position, 0);
}

TEST_F(ScripterTest, ParallelEventStopsWhenItIsErased) {
    test::TTestEventLink& event = Map.Add(3);
    auto parallel = Parallel(3, MakeScript({{kLog, 0, {1}}, {kLog, 0, {2}}, {ecEnd}}));
    // The event is inactive before the script starts, yet the first line runs: the check comes
    // after a line and stops the second.
    event.Active = false;
    parallel->Update();
    EXPECT_EQ(Logged(), (std::vector<int32_t>{1}));
    // A frame of an event the map does not hold raises.
    auto orphan = Parallel(4, MakeScript({{kLog, 0, {1}}, {ecEnd}}));
    EXPECT_TRUE(test::RaisesMessage([&] { orphan->Update(); },
                                    "Event script referenced an event that does not exist."));
}

TEST_F(ScripterTest, EventsStartInListOrderAfterTheAutoStartCommonEvent) {
    CommonEvent(1, 3, MakeScript({{kLog, 0, {100}}, {ecEnd}}), 5);
    test::TTestEventLink& first = Map.Add(2);
    test::TTestEventLink& second = Map.Add(3);
    test::TTestEventLink& third = Map.Add(4);
    first.Request = true;
    first.Active = false;
    second.Request = true;
    second.ByKey = true;
    second.Page = MakeScript({{kLog, 0, {3}}, {ecEnd}});
    third.Request = true;
    third.Page = MakeScript({{kLog, 0, {4}}, {ecEnd}});
    GameSystem->FaceName = "Hero";
    GameSystem->SetSwitch(5, 1);
    GameScripter->UpdateField();
    // Both started; the map event's frame is on top and runs first; the
    // inactive one only lost its request. Once the stack is empty the next
    // event and the auto-start common event start again, until the frame's
    // budget of lines is spent (each run is one logged line and the end).
    const std::vector<int32_t> logged = Logged();
    ASSERT_EQ(logged.size(), size_t{5000});
    EXPECT_EQ(std::vector<int32_t>(logged.begin(), logged.begin() + 5),
              (std::vector<int32_t>{3, 100, 4, 100, 100}));
    EXPECT_FALSE(first.Request);
    EXPECT_FALSE(third.Request);
    EXPECT_TRUE(GameSystem->FaceName.empty());
    // With the switch off the auto-start common event waits.
    Log.clear();
    GameScripter->Clear();
    GameSystem->SetSwitch(5, 0);
    GameScripter->UpdateField();
    EXPECT_TRUE(Log.empty());
    third.Request = true;
    GameScripter->UpdateField();
    EXPECT_EQ(Logged(), (std::vector<int32_t>{4}));
    EXPECT_FALSE(GameScripter->IsRunning());
}

TEST_F(ScripterTest, StartedByKeyIsKeptInTheFrame) {
    test::TTestEventLink& event = Map.Add(2);
    event.Request = true;
    event.ByKey = true;
    event.Page = MakeScript({{kWait, 0, {1}}, {ecEnd}});
    GameScripter->UpdateField();
    ASSERT_TRUE(GameScripter->IsRunning());
    EXPECT_EQ(GameScripter->TopFrame().StartedByKey, 1);
    EXPECT_EQ(GameScripter->TopFrame().EventID, 2);
}

TEST_F(ScripterTest, TransferFromAParallelScriptIsRequestedAndStopsItsFrame) {
    auto parallel = Parallel(
        0, MakeScript({{kLog, 0, {1}}, {kTransfer}, {kLog, 0, {2}}, {kWait, 0, {1}}, {ecEnd}}));
    Map.Add(5).Page = MakeScript({{kLog, 0, {50}}, {kTransfer}, {kLog, 0, {51}}, {ecEnd}});
    Map.Events.back()->Request = true;
    FieldFrame({parallel.get()});
    // The parallel script stopped after its request; the foreground one
    // transferred and went on with its next line in the same frame, its
    // frames no longer tied to the old map's event.
    EXPECT_EQ(Log, (std::vector<TLogEntry>{{0, 1}, {0, 50}, {0, 51}}));
    EXPECT_EQ(TransfersRequested, 1);
    EXPECT_EQ(TransfersDone, 1);
    EXPECT_EQ(Map.Events.back()->FacingUpdates, 0);
    FieldFrame({parallel.get()});
    EXPECT_EQ(Log.back(), (TLogEntry{1, 2}));
}

TEST_F(ScripterTest, ResultReferenceSurvivesAGrowingBlockAndRefusesAnEndedFrame) {
    CommonEvent(2, 5, MakeScript({{kAnswer, 6, {9}}, {ecEnd}}));
    GameScripter->Start(0, MakeScript({{kAnswer, 1, {3}}, {ecEnd}}));
    // This reference is used again after the stack has grown, so a push must not move the frames
    // below it.
    TQyrgScriptData& bottom = GameScripter->TopFrame();
    // Asking for indent 1 makes the block two bytes long, both BranchNone. The reference has to
    // find its byte afresh each time rather than keep an address, because growing the block to
    // reach indent 40 may move it.
    const TQyrBranchResultRef ref = GameScripter->BranchResultRef(bottom, 1);
    EXPECT_EQ(bottom.BranchResults, (TDynBlock{BranchNone, BranchNone}));
    // The block grows and the stack grows: the reference still finds its byte.
    GameScripter->BranchResultRef(bottom, 40);
    GameScripter->PushCommonEvent(2);
    GameScripter->ExecuteCommand();
    EXPECT_EQ(GameScripter->TopFrame().BranchResults[6], 9);
    EXPECT_TRUE(ref.Write(2));
    EXPECT_EQ(bottom.BranchResults[1], 2);
    EXPECT_EQ(bottom.BranchResults[40], BranchNone);
    EXPECT_EQ(ref.Read(), 2);
    // The called frame ends and another takes its depth: its reference fails.
    const TQyrBranchResultRef called = LastRef;
    EXPECT_TRUE(called.IsValid());
    GameScripter->EndFrame();
    EXPECT_FALSE(called.Write(1));
    GameScripter->PushCommonEvent(2);
    // The new frame stands at the same depth and is given a byte at indent 6, so the old reference
    // could find one there. It fails only because this is another frame.
    GameScripter->TopFrame().GrowBranchResults(6);
    EXPECT_FALSE(called.IsValid());
    EXPECT_EQ(called.Read(), BranchNone);
    EXPECT_EQ(GameScripter->TopFrame().BranchResults[6], BranchNone);
    // Indents outside the block's range give no byte.
    EXPECT_FALSE(GameScripter->BranchResultRef(bottom, -1).IsValid());
    EXPECT_FALSE(GameScripter->BranchResultRef(bottom, MaxBranchIndent).IsValid());
    // An interpreter that is gone is never written.
    TQyrBranchResultRef gone;
    {
        TQyrgRegularScripter scripter;
        scripter.Start(0, MakeScript({{ecEnd}}));
        gone = scripter.BranchResultRef(scripter.TopFrame(), 0);
        EXPECT_TRUE(gone.Write(1));
    }
    EXPECT_FALSE(gone.Write(1));
    EXPECT_FALSE(TQyrBranchResultRef().IsValid());
}

TEST_F(ScripterTest, EscapeEndsTheFrameWhenTheBattleResultSaysSo) {
    // With EndOnEscape set, a stored result of 1 ends the frame before its first line, and 0 lets
    // the line run. EndOnEscape is cleared either way, so it acts once.
    for (uint8_t result : {uint8_t{0}, uint8_t{1}}) {
        Log.clear();
        GameScripter->Start(0, MakeScript({{kLog, 0, {1}}, {ecEnd}}));
        GameScripter->BattleResult = GameScripter->BranchResultRef(GameScripter->TopFrame(), 0);
        GameScripter->BattleResult.Write(result);
        GameScripter->EndOnEscape = 1;
        GameScripter->UpdateField();
        EXPECT_EQ(GameScripter->EndOnEscape, 0);
        EXPECT_EQ(Log.empty(), result == 1) << int{result};
    }
}

TEST_F(ScripterTest, CharacterReferences) {
    Map.Add(12);
    // Event 12 is reached in two ways: through crThisEvent, which takes the event of the frame,
    // and by its own number. A number the map does not hold raises an error, and so does
    // crThisEvent in a frame started with 0, which belongs to no event.
    GameScripter->Start(12, MakeScript({{ecEnd}}));
    const TQyrgScriptData& frame = GameScripter->TopFrame();
    using K = TQyrCharacterTarget;
    EXPECT_EQ(GameScripter->ResolveCharacter(crParty, frame).Kind, K::Party);
    EXPECT_EQ(GameScripter->ResolveCharacter(crShip1, frame).Kind, K::Ship1);
    EXPECT_EQ(GameScripter->ResolveCharacter(crShip2, frame).Kind, K::Ship2);
    EXPECT_EQ(GameScripter->ResolveCharacter(crShip3, frame).Kind, K::Ship3);
    EXPECT_EQ(GameScripter->ResolveCharacter(crThisEvent, frame).EventID, 12);
    EXPECT_EQ(GameScripter->ResolveCharacter(12, frame).Kind, K::Event);
    EXPECT_TRUE(test::RaisesMessage([&] { GameScripter->ResolveCharacter(13, frame); },
                                    "Event script referenced an event that does not exist."));
    GameScripter->Start(0, MakeScript({{ecEnd}}));
    EXPECT_TRUE(test::RaisesMessage(
        [] { GameScripter->ResolveCharacter(crThisEvent, GameScripter->TopFrame()); },
        "Event script referenced an event that does not exist."));
}

TEST_F(ScripterTest, HoldingF10InTestPlayEndsTheRunningEvents) {
    ScriptLinks.Party = &Party;
    CommonEvent(2, 5, MakeScript({{kLog, 0, {20}}, {ecEnd}}));
    test::TTestEventLink& event = Map.Add(3);
    GameScripter->Start(3, MakeScript({{kLog, 0, {30}}, {ecEnd}}));
    GameScripter->PushCommonEvent(2);
    Platform.Keys.Press(vkF10);
    // Outside test play the key means nothing.
    GameScripter->UpdateField();
    EXPECT_EQ(Logged(), (std::vector<int32_t>{20, 30}));
    Log.clear();
    GameScripter->TestPlay = true;
    GameScripter->Start(3, MakeScript({{kLog, 0, {30}}, {ecEnd}}));
    GameScripter->PushCommonEvent(2);
    // With the key held each update ends just one frame, so two frames need two updates, and no
    // line runs. Each ended frame also closes the message box and cancels the party's route. The
    // event's FacingUpdates of 2 include its ordinary end above.
    GameScripter->UpdateField();
    EXPECT_EQ(GameScripter->Frames.Count(), 1);
    GameScripter->UpdateField();
    EXPECT_FALSE(GameScripter->IsRunning());
    EXPECT_EQ(event.FacingUpdates, 2);
    EXPECT_EQ(Message.Closes, 2);
    EXPECT_EQ(Party.RouteCancels, 2);
    // While it is held nothing starts.
    event.Request = true;
    event.Page = MakeScript({{kLog, 0, {31}}, {ecEnd}});
    GameScripter->UpdateField();
    EXPECT_TRUE(Log.empty());
    // The request made while the key was held is not lost: the same one starts the event after the
    // release.
    Platform.Keys.Release(vkF10);
    GameScripter->UpdateField();
    EXPECT_EQ(Logged(), (std::vector<int32_t>{31}));
}

// ---- the record ----

TEST_F(ScripterTest, InterpreterSavedInTheMiddleGoesOnAtTheSameLine) {
    PartyOnMap(1);
    GameScripter->Start(
        0,
        MakeScript({{kLog, 0, {1}}, {kAnswer, 2, {3}}, {kWait, 0, {1}}, {kLog, 0, {2}}, {ecEnd}}));
    // Frame 0 runs up to the wait and frame 1 is the first to be waited out, which leaves
    // WaitFrames at 4. After the load frames 2 to 5 use those up, and the next line runs in frame
    // 6, as it would without the save.
    FieldFrame();
    FieldFrame();
    GameScripter->KeyVariable = 300;
    GameScripter->KeyDigits = 1;
    GameScripter->KeyTimeVariable = 9;
    // Both saves must carry the same time, or the two files could not be equal byte for byte.
    SetFixedDateTime(46000.5);
    Data->SaveSlot(1);
    const test::Bytes first = test::ReadFileBytes(Folder.Path() + "Save01.qsd");
    Data->ResetAll();
    EXPECT_FALSE(GameScripter->IsRunning());
    ASSERT_TRUE(Data->LoadSlot(1));
    EXPECT_EQ(GameScripter->WaitFrames, 4);
    EXPECT_EQ(GameScripter->KeyVariable, 300);
    EXPECT_EQ(GameScripter->KeyDigits, 1);
    EXPECT_EQ(GameScripter->TopFrame().Position, 3);
    EXPECT_EQ(GameScripter->TopFrame().BranchResults, (TDynBlock{BranchNone, BranchNone, 3}));
    Data->SaveSlot(2);
    EXPECT_EQ(test::ReadFileBytes(Folder.Path() + "Save02.qsd"), first);
    SetFixedDateTime(std::nullopt);
    for (int32_t i = 0; i < 5; ++i)
        FieldFrame();
    EXPECT_EQ(Log, (std::vector<TLogEntry>{{0, 1}, {6, 2}}));
}

TEST_F(ScripterTest, RecordBytesAndTheKeyVariableOfOlderSaves) {
    TQyrgScripter s;
    s.Start(5, MakeScript({{kLog, 1, {-2}}, {ecEnd}}));
    s.TopFrame().Position = 1;
    s.TopFrame().StartedByKey = 1;
    // 258 does not fit in a byte: chunk 22 gets 258 & 255 = 2, and chunk 33 the full value,
    // written as 82 02, which is 2 * 128 + 2.
    s.KeyVariable = 258;
    s.WaitFrames = 3;
    s.KeyUp = 1;
    TMemoryStream out;
    s.SaveToStream(out);
    // Frames (one frame: script, position, event, key flag, one empty
    // result block), the key byte 258 & 255, the wait, the full key
    // variable, the up key.
    const test::Bytes script = {0xC6, 0x29, 0x01, 0x00, 0x01, 0x8F, 0xFF,
                                0xFF, 0xFF, 0x7E, 0x00, 0x00, 0x00, 0x00};
    // The script is 14 bytes (0x0E) long: chunk 1 gives that size and chunk 2 holds the lines. In
    // it C6 29 is the code of kLog, 70 * 128 + 41 = 9001, then come indent 1, an empty text, one
    // parameter and -2 in the five bytes 8F FF FF FF 7E. The end line is four zeros.
    test::Bytes frame = {0x01, 0x01, 0x0E, 0x02, 0x0E};
    frame.insert(frame.end(), script.begin(), script.end());
    const test::Bytes tail = {0x0B, 0x01, 0x01, 0x0C, 0x01, 0x05,
                              0x0D, 0x01, 0x01, 0x16, 0x00, 0x00};
    frame.insert(frame.end(), tail.begin(), tail.end());
    test::Bytes table = {0x01, 0x01};
    table.insert(table.end(), frame.begin(), frame.end());
    // The table comes to 2 + 19 + 12 = 33 bytes. Its size can be written as one plain byte only
    // while it is below 128; from there on the number takes two.
    test::Bytes expected = {0x01, static_cast<uint8_t>(table.size())};
    expected.insert(expected.end(), table.begin(), table.end());
    const test::Bytes rest = {0x16, 0x01, 0x02, 0x1F, 0x01, 0x03, 0x21,
                              0x02, 0x82, 0x02, 0x26, 0x01, 0x01, 0x00};
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(out.Bytes(), expected);

    // Read back: the full value; without chunk 33 (an older save) the byte.
    TMemoryStream in(test::Bytes(out.Bytes()));
    TQyrgScripter back;
    back.LoadFromStream(in);
    EXPECT_EQ(back.KeyVariable, 258);
    EXPECT_EQ(back.TopFrame().EventID, 5);
    EXPECT_EQ(back.TopFrame().Lines.GetLine(0)->GetParam(0), -2);
    // The last 8 bytes are chunk 33 (four bytes), the up key's chunk (three) and the end mark. The
    // same object held KeyVariable 258 and KeyUp 1 from the load before, so the checks below also
    // show that a load does not keep old values.
    test::Bytes old(expected.begin(), expected.end() - 8);
    old.push_back(0x00);
    TMemoryStream oldIn(std::move(old));
    back.LoadFromStream(oldIn);
    EXPECT_EQ(back.KeyVariable, 2);
    EXPECT_EQ(back.WaitFrames, 3);
    EXPECT_EQ(back.KeyUp, 0);
}

TEST_F(ScripterTest, InterpreterIsDroppedWhenTheMapFileChanged) {
    ScriptLinks.Party = &Party;
    TQyrMap& map = PartyOnMap(1);
    map.SaveCounter = 4;
    test::WriteMapFile(map, Folder.Path());
    // The save is made while the party's counter and the map file's are both 4, so the first load
    // keeps the script. Once the file says 5, a load drops the frames and the wait along with
    // them.
    Party.MapCounter = 4;
    GameScripter->Start(0, MakeScript({{kWait, 0, {1}}, {ecEnd}}));
    FieldFrame();
    Data->SaveSlot(1);
    ASSERT_TRUE(Data->LoadSlot(1));
    EXPECT_TRUE(GameScripter->IsRunning());
    map.SaveCounter = 5;
    test::WriteMapFile(map, Folder.Path());
    ASSERT_TRUE(Data->LoadSlot(1));
    EXPECT_FALSE(GameScripter->IsRunning());
    EXPECT_EQ(GameScripter->WaitFrames, 0);
}

TEST_F(ScripterTest, DamagedFrameRecordGivesTheReadError) {
    GameScripter->Start(0, MakeScript({{kLog, 0, {1}}, {ecEnd}}));
    TMemoryStream out;
    GameScripter->SaveToStream(out);
    test::Bytes bytes = out.Bytes();
    // Cutting nine bytes off the end leaves the sizes at the front promising more than the record
    // holds, so the read runs out. This has to surface as EReadError, not as a shorter script.
    bytes.resize(bytes.size() - 9);
    TMemoryStream in(std::move(bytes));
    EXPECT_THROW(GameScripter->LoadFromStream(in), EReadError);
}

} // namespace
} // namespace kivo
