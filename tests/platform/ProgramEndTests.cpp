// The program's end stops the timers' threads: a running timer ticks no more
// once the end's stops have run, a tick that waits for another thread is
// released first, and the owner's own stop afterwards finds nothing to do.
#include "platform/ProgramEnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/MmTimer.h"
#include "platform/PeriodicTimer.h"
#include "support/TickCount.h"

namespace kivo {
namespace {

using test::kThreadPatience;
using test::TTickCount;

// The count of ticks after the end has stopped the timers stays as it was.
void ExpectNoTickAfter(TTickCount& ticks) {
    const int after = ticks.Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ticks.Count(), after) << "a tick after the program's end";
}

TEST(ProgramEnd, StopsAPeriodicTimerBeforeItsOwnerDoes) {
    TThreadTimerService service;
    TTickCount ticks;
    auto timer = service.StartPeriodic(1, [&] { ticks.Tick(); });
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(ticks.WaitFor(2));
    RunProgramEndStops();
    ExpectNoTickAfter(ticks);
    timer.reset();
}

// A tick that waits for the main thread (as the MIDI tick waits for a
// message it handed over) is let go by the timer's release: the end does
// not wait for a main thread that serves nothing any more.
TEST(ProgramEnd, ReleasesAMultimediaTickThatWaitsForAnotherThread) {
    std::mutex lock;
    std::condition_variable changed;
    bool released = false, waiting = false;
    TTickCount ticks;
    TMultimediaTimer timer(
        1,
        [&](long n) {
            ticks.Tick();
            std::unique_lock<std::mutex> guard(lock);
            waiting = true;
            changed.notify_all();
            changed.wait_for(guard, kThreadPatience, [&] { return released; });
            return n + 1;
        },
        [&] {
            std::lock_guard<std::mutex> guard(lock);
            released = true;
            changed.notify_all();
        });
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, kThreadPatience, [&] { return waiting; }));
    }
    const auto start = std::chrono::steady_clock::now();
    RunProgramEndStops();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kThreadPatience)
        << "the end waited for the tick's own patience";
    EXPECT_TRUE(released);
    ExpectNoTickAfter(ticks);
    timer.Stop();
}

} // namespace
} // namespace kivo
