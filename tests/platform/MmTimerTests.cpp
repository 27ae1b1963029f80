#include "platform/MmTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "support/TickCount.h"

namespace kivo {
namespace {

using test::kThreadPatience;
using test::TTickCount;

// The deadlines are absolute: the periods a slow tick took are made up with
// ticks back to back, so that the ticks catch up with the periods passed;
// and no tick comes before its period.
TEST(MultimediaTimer, CatchesUpOnMissedTicksBackToBack) {
    TTickCount ticks;
    std::atomic<long> early{0}, caughtUp{0};
    TMultimediaTimer* self = nullptr;
    std::mutex started;
    std::unique_lock<std::mutex> starting(started);
    TMultimediaTimer timer(1, [&] {
        { std::lock_guard<std::mutex> wait(started); } // until self is set
        const int n = ticks.Tick();
        const long passed = self->PeriodsPassed();
        if (passed < n) ++early;
        // The first tick takes 60 periods; the later ones must make up for it.
        if (n == 1) std::this_thread::sleep_for(std::chrono::milliseconds(60));
        // Back to back, the ticks come within a few periods of the periods
        // passed, far nearer than the 60 the first one took.
        if (n > 1 && passed - n < 20) caughtUp = n;
    });
    self = &timer;
    starting.unlock();
    // The ticks run until they have caught up once after the slow one (the
    // 60 made up for at most, and more for the periods a busy machine kept
    // the thread waiting).
    for (int n = 2; caughtUp.load() == 0 && n < 5000; n += 10)
        ASSERT_TRUE(ticks.WaitFor(n));
    timer.Stop();
    EXPECT_NE(caughtUp.load(), 0) << "the ticks never caught up";
    EXPECT_EQ(early.load(), 0) << "a tick before its period";
    EXPECT_EQ(timer.TickCount(), ticks.Count());
}

TEST(MultimediaTimer, StopsPromptlyAndSwallowsExceptions) {
    TTickCount ticks;
    {
        // A period no run reaches: a stop that waited for it would tick.
        TMultimediaTimer timer(60000, [&] { ticks.Tick(); });
    }
    EXPECT_EQ(ticks.Count(), 0);
    TMultimediaTimer raising(1, [&] {
        ticks.Tick();
        throw std::runtime_error("tick");
    });
    ASSERT_TRUE(ticks.WaitFor(3)) << "a tick that raises stopped the timer";
    raising.Stop();
    const int after = ticks.Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ticks.Count(), after) << "no tick after the stop";
}

// A client that answers its next period is called then and not before,
// with the periods passed; a Wake calls it at the next period whatever it
// answered.
TEST(MultimediaTimer, CallsAtTheAnsweredPeriodOrAfterAWake) {
    std::mutex lock;
    std::condition_variable called;
    std::vector<long> calls;
    TMultimediaTimer timer(1, [&](long n) {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(n);
        called.notify_all();
        return calls.size() == 1 ? 30L : 100000000L; // then far off: only a wake calls again
    });
    auto waitFor = [&](size_t count) {
        std::unique_lock<std::mutex> guard(lock);
        return called.wait_for(guard, kThreadPatience, [&] { return calls.size() >= count; });
    };
    ASSERT_TRUE(waitFor(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const long before = timer.PeriodsPassed();
    {
        std::lock_guard<std::mutex> guard(lock);
        ASSERT_EQ(calls.size(), 2u) << "a call before the period answered";
        EXPECT_GE(calls[0], 1);
        EXPECT_GE(calls[1], 30) << "not before the period answered";
    }
    timer.Wake();
    ASSERT_TRUE(waitFor(3));
    timer.Stop();
    EXPECT_GE(calls[2], before);
    EXPECT_LT(calls[2], 100000000L);
    EXPECT_EQ(timer.TickCount(), static_cast<long>(calls.size()));
}

} // namespace
} // namespace kivo
