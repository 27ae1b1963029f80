#include "platform/MmTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace kivo {
namespace {

TEST(MultimediaTimer, CatchesUpOnMissedTicksBackToBack) {
    using clock = std::chrono::steady_clock;
    std::atomic<int> ticks{0};
    const auto start = clock::now();
    TMultimediaTimer timer(1, [&] {
        // The first tick takes 60 periods; the later ones must make up for it.
        if (ticks.fetch_add(1) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(60));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    timer.Stop();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
    // Absolute deadlines: one tick per elapsed millisecond, give or take.
    EXPECT_GE(ticks.load(), elapsed - 25);
    EXPECT_LE(ticks.load(), elapsed + 1);
    EXPECT_EQ(timer.TickCount(), ticks.load());
}

TEST(MultimediaTimer, StopsPromptlyAndSwallowsExceptions) {
    std::atomic<int> ticks{0};
    {
        TMultimediaTimer timer(1000, [&] { ++ticks; });
    }
    EXPECT_EQ(ticks.load(), 0);
    TMultimediaTimer raising(1, [&] {
        ++ticks;
        throw std::runtime_error("tick");
    });
    while (ticks.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    raising.Stop();
    const int after = ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ticks.load(), after);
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
        return calls.size() == 1 ? 30L : 1000000L; // then far off: only a wake calls again
    });
    auto waitFor = [&](size_t count) {
        std::unique_lock<std::mutex> guard(lock);
        return called.wait_for(guard, std::chrono::seconds(10), [&] { return calls.size() >= count; });
    };
    ASSERT_TRUE(waitFor(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const long before = timer.PeriodsPassed();
    {
        std::lock_guard<std::mutex> guard(lock);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_GE(calls[0], 1);
        EXPECT_GE(calls[1], 30) << "not before the period answered";
    }
    timer.Wake();
    ASSERT_TRUE(waitFor(3));
    timer.Stop();
    EXPECT_GE(calls[2], before);
    EXPECT_LT(calls[2], 1000000);
    EXPECT_EQ(timer.TickCount(), static_cast<long>(calls.size()));
}

} // namespace
} // namespace kivo
