/*
 * Answers time calls from the steady clock and holds the clock in use behind an atomic pointer, so
 * it can be swapped while other threads ask for it.
 */
#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace kivo {

namespace {
TSystemClock gSystemClock;
std::atomic<IClock*> gClock{&gSystemClock};
} // namespace

int64_t TSystemClock::NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TSystemClock::SleepMs(int ms) {
    if (ms <= 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void TSystemClock::SleepUntilMs(int64_t atMs) {
    using namespace std::chrono;
    // Waits for an absolute point on the epoch NowMs counts from, so delays before the call don't
    // lengthen the wait.
    std::this_thread::sleep_until(
        steady_clock::time_point(duration_cast<steady_clock::duration>(milliseconds(atMs))));
}

IClock& GetClock() { return *gClock.load(); }

void SetClock(IClock* clock) { gClock.store(clock ? clock : &gSystemClock); }

} // namespace kivo
