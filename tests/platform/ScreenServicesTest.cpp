/*
 * Checks the layer between the operating system and the game: virtual keys, the event pump and
 * message queue, error reporting and periodic timers. Tests that build a TTestPlatform run on its
 * scripted events and its own clock, which moves on when something waits, so elapsed times can be
 * compared to the millisecond. The application and the main queue are reached through global
 * functions, so those tests create the platform object before they touch either. The thread timer
 * tests use real threads and real sleeps instead, and so count ticks rather than measure time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/KeyState.h"
#include "platform/MainQueue.h"
#include "platform/MessageBox.h"
#include "platform/PeriodicTimer.h"
#include "support/TestPlatform.h"
#include "support/TickCount.h"

namespace kivo {
namespace {

TEST(KeyMapping, ScancodesToVirtualKeys) {
    // Count is the number of virtual keys one scancode yields. The modifier rows yield two, the
    // key of that side first and the common one second: 225 gives vkLShift, then vkShift.
    struct TCase {
        const char* Name;
        int Scancode;
        bool NumLock;
        int Count, First, Second;
    };
    // Scancodes are USB usage numbers.
    const TCase cases[] = {
        {"A", 4, false, 1, 'A', 0},
        {"Z", 29, false, 1, 'Z', 0},
        {"1", 30, false, 1, '1', 0},
        {"0", 39, false, 1, '0', 0},
        {"Enter", 40, false, 1, vkReturn, 0},
        {"keypad Enter is Enter too", 88, true, 1, vkReturn, 0},
        {"Escape", 41, false, 1, vkEscape, 0},
        {"Space", 44, false, 1, vkSpace, 0},
        {"F4", 61, false, 1, vkF4, 0},
        {"F12", 69, false, 1, vkF12, 0},
        {"Insert", 73, false, 1, vkInsert, 0},
        {"cursor down", 81, false, 1, vkDown, 0},
        {"cursor up", 82, false, 1, vkUp, 0},
        {"keypad 2 with NumLock", 90, true, 1, vkNumpad0 + 2, 0},
        {"keypad 2 without NumLock", 90, false, 1, vkDown, 0},
        {"keypad 0 with NumLock", 98, true, 1, vkNumpad0, 0},
        {"keypad 0 without NumLock", 98, false, 1, vkInsert, 0},
        {"keypad 5 without NumLock", 93, false, 1, vkClear, 0},
        {"keypad point with NumLock", 99, true, 1, vkDecimal, 0},
        {"keypad point without NumLock", 99, false, 1, vkDelete, 0},
        {"keypad plus", 87, false, 1, vkAdd, 0},
        {"keypad minus", 86, true, 1, vkSubtract, 0},
        {"keypad times", 85, false, 1, vkMultiply, 0},
        {"keypad divide", 84, false, 1, vkDivide, 0},
        {"left Shift", 225, false, 2, vkLShift, vkShift},
        {"right Shift", 229, false, 2, vkRShift, vkShift},
        {"left Ctrl", 224, false, 2, vkLControl, vkControl},
        {"right Alt", 230, false, 2, vkRMenu, vkMenu},
        {"unknown", 0, false, 0, 0, 0},
        {"out of range", 9999, false, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        // Entries past the returned count are not compared, so the table says nothing about what
        // the function leaves in them.
        int keys[2] = {0, 0};
        ASSERT_EQ(VirtualKeysOfScancode(c.Scancode, c.NumLock, keys), c.Count) << c.Name;
        if (c.Count > 0) {
            EXPECT_EQ(keys[0], c.First) << c.Name;
        }
        if (c.Count > 1) {
            EXPECT_EQ(keys[1], c.Second) << c.Name;
        }
    }
}

// A key is down while its holders outnumber zero. The count here runs 1, 2, 1, 0, and the extra
// release must not make the key read as down.
TEST(KeyStateTable, CountsHoldersOfOneKey) {
    TKeyStateTable keys;
    EXPECT_FALSE(keys.IsKeyDown(vkShift));
    keys.Press(vkShift); // left Shift
    keys.Press(vkShift); // right Shift
    keys.Release(vkShift);
    EXPECT_TRUE(keys.IsKeyDown(vkShift)) << "the other Shift still holds it";
    keys.Release(vkShift);
    EXPECT_FALSE(keys.IsKeyDown(vkShift));
    keys.Release(vkShift); // an unmatched release stays at up
    EXPECT_FALSE(keys.IsKeyDown(vkShift));
    keys.Press('Z');
    keys.Clear();
    EXPECT_FALSE(keys.IsKeyDown('Z'));
    // Codes outside the one-byte range of virtual keys must be answered as up, not used to look
    // into the table.
    EXPECT_FALSE(keys.IsKeyDown(-1));
    EXPECT_FALSE(keys.IsKeyDown(300));
}

TEST(ScriptedEvents, EventsArriveAtTheirTimeAndWaitingMovesTheClock) {
    TTestPlatform p;
    const int64_t t0 = p.Clock.NowMs();
    // One PostKey queues both the press and the release, which is why two polls succeed below.
    // With the key due at t0 + 50, Wait(10) runs out at t0 + 10, and Wait(1000) stops at t0 + 50
    // instead of t0 + 1010.
    p.Events.PostKey(t0 + 50, vkF5);
    TPlatformEvent e;
    EXPECT_FALSE(p.Events.Poll(e));
    EXPECT_FALSE(p.Events.Wait(10));
    EXPECT_EQ(p.Clock.NowMs(), t0 + 10);
    EXPECT_TRUE(p.Events.Wait(1000));
    EXPECT_EQ(p.Clock.NowMs(), t0 + 50) << "a wait ends when the event is due";
    ASSERT_TRUE(p.Events.Poll(e));
    EXPECT_EQ(e.Kind, TEventKind::KeyDown);
    EXPECT_EQ(e.VirtualKey, vkF5);
    ASSERT_TRUE(p.Events.Poll(e));
    EXPECT_EQ(e.Kind, TEventKind::KeyUp);
    EXPECT_TRUE(p.Events.Empty());
}

TEST(ApplicationPump, HandlesEventsThenServesTheQueue) {
    TTestPlatform p;
    TForm form;
    std::vector<std::string> log;
    form.WindowProc = [&](const TPlatformEvent& e) { log.push_back(e.Kind == TEventKind::KeyDown ? "key" : "other"); };
    Application().MainForm = &form;
    // Posted before the key but expected last in the log: the pump hands all due events to the
    // form before it runs queued messages. The "other" entry is the key's release.
    MainQueue().Post([&] { log.push_back("message"); });
    p.Events.PostKey(p.Clock.NowMs(), 'A');
    Application().ProcessMessages();
    EXPECT_EQ(log, (std::vector<std::string>{"key", "other", "message"}));
}

TEST(ApplicationPump, FocusEventsSetActive) {
    TTestPlatform p;
    // Loss comes before gain so that the second check sees a real change back to active, not
    // merely a starting value.
    TPlatformEvent lost;
    lost.Kind = TEventKind::FocusLost;
    p.Events.Post(p.Clock.NowMs(), lost);
    Application().ProcessMessages();
    EXPECT_FALSE(Application().Active());
    TPlatformEvent gained;
    gained.Kind = TEventKind::FocusGained;
    p.Events.Post(p.Clock.NowMs(), gained);
    Application().ProcessMessages();
    EXPECT_TRUE(Application().Active());
}

// ProcessMessages lets the error through to its caller. Run, tested further down, is the level
// that turns it into a message box.
TEST(ApplicationPump, ExceptionsOfHandlersReachTheCaller) {
    TTestPlatform p;
    TForm form;
    form.WindowProc = [](const TPlatformEvent&) { throw Exception("from a handler"); };
    Application().MainForm = &form;
    p.Events.PostKey(p.Clock.NowMs(), 'A');
    EXPECT_THROW(Application().ProcessMessages(), Exception);
}

TEST(ApplicationPump, AMessageThatRaisesLeavesTheRestOfItsBatchQueued) {
    TTestPlatform p;
    std::vector<int> ran;
    MainQueue().Post([&] { ran.push_back(1); });
    MainQueue().Post([&] {
        ran.push_back(2);
        throw Exception("from a message");
    });
    MainQueue().Post([&] { ran.push_back(3); });
    MainQueue().Post([&] { ran.push_back(4); });
    // Message 2 has been taken off the queue when it raises, so it does not run again. Messages 3
    // and 4 stay ahead of 5, which is posted only afterwards.
    EXPECT_THROW(Application().ProcessMessages(), Exception)
        << "the error goes where any other goes";
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    MainQueue().Post([&] { ran.push_back(5); });
    Application().ProcessMessages();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4, 5})) << "the rest run next, in their order";
}

TEST(ApplicationPump, WaitMessageForEndsAtItsTimeOrAtATimer) {
    TTestPlatform p;
    const int64_t t0 = p.Clock.NowMs();
    Application().WaitMessageFor(12);
    EXPECT_EQ(p.Clock.NowMs(), t0 + 12);
    // Set at t0 + 12, so it is due at t0 + 17, before the 12 ms wait would end at t0 + 24.
    MainQueue().SetTimer(5, [] {});
    Application().WaitMessageFor(12);
    EXPECT_EQ(p.Clock.NowMs(), t0 + 17) << "the timer is due first";
    // Serves the timer that is now due. Left pending, it could end the next wait by itself and
    // hide whether the posted message did.
    Application().ProcessMessages();
    MainQueue().Post([] {});
    Application().WaitMessageFor(12);
    EXPECT_EQ(p.Clock.NowMs(), t0 + 17) << "a queued message: no wait";
}

TEST(ApplicationPump, WaitMessageWakesForTimers) {
    TTestPlatform p;
    int ticks = 0;
    MainQueue().SetTimer(50, [&] { ++ticks; });
    const int64_t t0 = p.Clock.NowMs();
    Application().WaitMessage();
    EXPECT_GE(p.Clock.NowMs(), t0 + 50);
    EXPECT_LE(p.Clock.NowMs(), t0 + 60);
    Application().ProcessMessages();
    EXPECT_EQ(ticks, 1);
}

TEST(ApplicationRun, UnhandledExceptionsAreShownWithoutAHook) {
    TTestPlatform p;
    Application().Title = "Title";
    int calls = 0;
    Application().OnIdle = [&](bool& done) {
        // The first call raises and the loop must survive it to make a second one, which ends Run
        // without raising. That is why exactly one box is expected.
        if (++calls == 2) {
            Application().Terminate();
            return;
        }
        done = false;
        throw Exception("idle failed");
    };
    Application().Run();
    ASSERT_EQ(p.MessageBoxes.Shown().size(), 1u);
    EXPECT_EQ(p.MessageBoxes.Shown()[0].Caption, "Title");
    EXPECT_EQ(p.MessageBoxes.Shown()[0].Text, "idle failed");
}

TEST(ApplicationRun, AnErrorShownWithoutAHookSetsAFailingExitCode) {
    TTestPlatform p;
    EXPECT_EQ(Application().ExitCode(), 0);
    Application().HandleException(std::make_exception_ptr(EFOpenError("Cannot open")));
    EXPECT_NE(Application().ExitCode(), 0);
    Application().Reset();
    EXPECT_EQ(Application().ExitCode(), 0);
}

TEST(ErrorReport, GoesToStandardErrorWithTheFileItConcerns) {
    ::testing::internal::CaptureStderr();
    ReportError("My Game", "Stream read error");
    // The carriage return becomes a line break, and the third argument adds an indented line for
    // the file. An empty title, as in the next call, drops the "title: " prefix as well.
    ReportError("My Game", "DirectDraw Error\r(X)", "/games/one/KIVO_RT.qdb");
    ReportError("", "No title yet");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "My Game: Stream read error\n"
                                                        "My Game: DirectDraw Error\n(X)\n"
                                                        "  file: /games/one/KIVO_RT.qdb\n"
                                                        "No title yet\n");
}

TEST(ErrorReport, ConcerningFileNamesTheFirstFileOnly) {
    try {
        // The error passes the inner call first, which sets the name. The outer call must then
        // leave a name that is already there.
        ConcerningFile("outer.qdb",
                       [] { ConcerningFile("inner.png", [] { throw EReadError(); }); });
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Stream read error") << "the text stays";
        EXPECT_EQ(e.FileName, "inner.png");
    }
    EXPECT_EQ(ConcerningFile("x", [] { return 7; }), 7);
}

TEST(MessageText, ShiftJisBecomesUtf8AndCarriageReturnsLineFeeds) {
    EXPECT_EQ(MessageTextForDisplay("DirectDraw Error\r(X)"), "DirectDraw Error\n(X)");
    EXPECT_EQ(MessageTextForDisplay("\x83\x65\x83\x58\x83\x67"), "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"); // "test" in katakana
    // 0x83 opens a two-byte Shift-JIS character, and here its second byte is missing.
    EXPECT_EQ(MessageTextForDisplay(std::string("\x83", 1)), std::string("\x83", 1)) << "a broken byte is kept";
}

TEST(ThreadTimers, TickOnTheirOwnThreadUntilDestroyed) {
    TThreadTimerService service;
    test::TTickCount ticks;
    // Atomic because the timer's thread writes it while this thread reads it.
    std::atomic<bool> otherThread{false};
    const auto main = std::this_thread::get_id();
    auto timer = service.StartPeriodic(2, [&] {
        if (std::this_thread::get_id() != main) otherThread = true;
        ticks.Tick();
    });
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(ticks.WaitFor(3));
    timer.reset();
    // Read only after the timer is destroyed, so a tick that finishes during the destruction is
    // still included. The sleep after it spans five periods of 2 ms.
    const int stopped = ticks.Count();
    EXPECT_TRUE(otherThread.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ticks.Count(), stopped) << "no tick after the timer is gone";
}

// A tick that says nothing would change lets its thread sleep until a wake;
// a wake during that tick keeps it going.
TEST(ThreadTimers, ARestingTimerSleepsUntilWokenAndAWakeDuringItsTickKeepsItGoing) {
    TThreadTimerService service;
    test::TTickCount ticks;
    std::atomic<int> restAfter{3};
    // The callback needs the timer, but StartResting returns it only after ticks may have begun.
    // The pointer is therefore filled in later, and read only once wakeInTick is set, which
    // happens after that.
    std::atomic<IPeriodicTimer*> self{nullptr};
    std::atomic<bool> wakeInTick{false};
    auto timer = service.StartResting(1, [&] {
        const int n = ticks.Tick();
        // The exchange clears the flag as it reads it, so a single tick wakes its own timer.
        if (wakeInTick.exchange(false)) self.load()->Wake();
        // True asks for another tick, false lets the timer rest. With restAfter at 3, ticks 1 and
        // 2 return true and tick 3 returns false.
        return n < restAfter.load();
    });
    ASSERT_NE(timer, nullptr);
    self = timer.get();
    // The count once it has reached n and then stood still for 40 periods
    // (a timer that does not rest ticks on meanwhile).
    auto reach = [&](int n) {
        EXPECT_TRUE(ticks.WaitFor(n)) << n;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        return ticks.Count();
    };
    EXPECT_EQ(reach(3), 3) << "it ticks until the tick says it may rest, then no more";
    // Must be raised before the wake. Otherwise tick 4 could still compare with 3 and rest at
    // once, and the count would never reach 6.
    restAfter = 6;
    timer->Wake();
    EXPECT_EQ(reach(6), 6);
    // Tick 7 wakes the timer and still returns false, since 7 < 0 does not hold. The wake wins, so
    // tick 8 runs, finds the flag cleared and rests.
    wakeInTick = true;
    restAfter = 0; // every tick from now on says it may rest
    timer->Wake();
    EXPECT_EQ(reach(8), 8) << "the tick that woke it went on once more";
    timer.reset(); // a resting timer stops at once
}

TEST(ManualTimers, RestUntilWokenAndCountAsRunning) {
    TManualTimerService service;
    int plain = 0, resting = 0;
    auto a = service.StartPeriodic(10, [&] { ++plain; });
    auto b = service.StartResting(10, [&] {
        ++resting;
        return false;
    });
    // Both timers tick the first time, then the second one rests and misses the next round, hence
    // 2 against 1. A resting timer still counts as running.
    service.Tick();
    service.Tick();
    EXPECT_EQ(plain, 2);
    EXPECT_EQ(resting, 1);
    EXPECT_EQ(service.RestingCount(), 1);
    EXPECT_EQ(service.RunningCount(), 2);
    b->Wake();
    a->Wake(); // a timer that never rests ignores it
    EXPECT_EQ(service.RestingCount(), 0);
    service.Tick();
    EXPECT_EQ(plain, 3);
    EXPECT_EQ(resting, 2);
    // This timer went back to rest in the third round, so destroying it must also take it out of
    // the resting count.
    b.reset();
    EXPECT_EQ(service.RestingCount(), 0);
}

TEST(ThreadTimers, ATickThatRaisesDoesNotStopTheTimer) {
    TThreadTimerService service;
    // Declared before the timer so that it is destroyed after it. The callback may use the counter
    // until the timer is gone.
    test::TTickCount ticks;
    auto timer = service.StartPeriodic(1, [&] {
        ticks.Tick();
        // Raised after the tick is counted, so reaching three ticks proves that the timer outlived
        // at least two errors.
        throw Exception("tick");
    });
    EXPECT_TRUE(ticks.WaitFor(3));
}

} // namespace
} // namespace kivo
