// A count of what another thread does (a timer's ticks), for a test's thread
// to wait on: the waits end at the event, never after a guessed sleep, and
// their patience is long enough for any machine, however busy: only a fault
// lets one run out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace kivo::test {

constexpr std::chrono::seconds kThreadPatience{60};

class TTickCount {
public:
    // Counts one; returns the count with it. Any thread.
    int Tick() {
        std::lock_guard<std::mutex> guard(FLock);
        const int n = ++FTicks;
        FTicked.notify_all();
        return n;
    }
    // Waits until the count has reached n; false when the patience ran out.
    bool WaitFor(int n) { return WaitUntil([&] { return FTicks >= n; }); }
    // Waits until done() holds, asked after every tick; false when the
    // patience ran out.
    bool WaitUntil(const std::function<bool()>& done) {
        std::unique_lock<std::mutex> guard(FLock);
        return FTicked.wait_for(guard, kThreadPatience, done);
    }
    int Count() {
        std::lock_guard<std::mutex> guard(FLock);
        return FTicks;
    }

private:
    std::mutex FLock;
    std::condition_variable FTicked;
    int FTicks = 0;
};

} // namespace kivo::test
