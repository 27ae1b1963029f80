#include "platform/MmTimer.h"

#include <gtest/gtest.h>

#include <chrono>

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

} // namespace
} // namespace kivo
