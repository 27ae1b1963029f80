/*
 * Runs client code on a dedicated thread at multiples of one period, counted from FStart. Both
 * constructors end in Start, and Run then loops: sleep until the wanted period, call FPeriods,
 * take its answer as the next one. EveryPeriod wraps a plain tick so that it fits the same loop.
 * FLock guards the stop and wake flags and the thread's id; client code is called without it.
 */
#include "platform/MmTimer.h"

#include <chrono>

#include "platform/ProgramEnd.h"

namespace kivo {

namespace {

// A tick for every period, missed ones back to back.
std::function<long(long)> EveryPeriod(std::function<void()> tick, std::atomic<long>& ticks) {
    // With done at 2 and passed at 5 the tick runs three times and the answer is 6. A tick that
    // raises still counts as done.
    return [tick = std::move(tick), &ticks, done = 0L](long passed) mutable {
        for (; done < passed; ++done) {
            try {
                if (tick) tick();
            } catch (...) {
                // Nothing may leave the timer's thread.
            }
            ++ticks;
        }
        return passed + 1;
    };
}

} // namespace

TMultimediaTimer::TMultimediaTimer(int periodMs, std::function<void()> tick)
    : FPeriodMs(periodMs < 1 ? 1 : periodMs), FPeriods(EveryPeriod(std::move(tick), FTicks)),
      FCountsItself(true), FStart(std::chrono::steady_clock::now()) {
    Start();
}

TMultimediaTimer::TMultimediaTimer(int periodMs, std::function<long(long)> periods,
                                   std::function<void()> release)
    : FPeriodMs(periodMs < 1 ? 1 : periodMs), FPeriods(std::move(periods)),
      FRelease(std::move(release)), FStart(std::chrono::steady_clock::now()) {
    Start();
}

TMultimediaTimer::~TMultimediaTimer() {
    Stop();
}

void TMultimediaTimer::Start() {
    FThread = StartStoppedAtProgramEnd(
        this, [this] { Halt(); }, [this] { Run(); });
}

void TMultimediaTimer::Stop() {
    // Skipped on the timer's own thread: the program's end may be inside Halt, joining this
    // thread, and waiting here for that to finish would deadlock.
    if (!OnTimerThread()) TakeBackProgramEndStop(this);
    Halt();
}

void TMultimediaTimer::Halt() {
    {
        std::lock_guard<std::mutex> guard(FLock);
        FStopping = true;
    }
    FWake.notify_all();
    // A thread cannot join itself; Run returns when it next reaches its wait.
    if (OnTimerThread()) return;
    if (FRelease) FRelease();
    if (FThread.joinable()) FThread.join();
}

bool TMultimediaTimer::OnTimerThread() {
    std::lock_guard<std::mutex> guard(FLock);
    return FThreadId == std::this_thread::get_id();
}

void TMultimediaTimer::Wake() {
    {
        std::lock_guard<std::mutex> guard(FLock);
        FWoken = true;
    }
    FWake.notify_all();
}

long TMultimediaTimer::PeriodsPassed() const {
    const auto elapsed = std::chrono::steady_clock::now() - FStart;
    return static_cast<long>(elapsed / std::chrono::milliseconds(FPeriodMs));
}

void TMultimediaTimer::Run() {
    const auto period = std::chrono::milliseconds(FPeriodMs);
    long next = 1;
    {
        std::lock_guard<std::mutex> guard(FLock);
        FThreadId = std::this_thread::get_id();
    }
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(FLock);
            // A Wake during the last call is seen here and overrides its answer. With a period of
            // 10 ms and 25 ms gone, next becomes 3, due at 30 ms.
            if (FWoken) {
                // At the next period boundary.
                FWoken = false;
                next = PeriodsPassed() + 1;
            }
            if (FWake.wait_until(guard, FStart + next * period,
                                 [this] { return FStopping || FWoken; })) {
                if (FStopping) return;
                continue;
            }
        }
        const long passed = PeriodsPassed();
        long wanted = passed + 1;
        try {
            if (FPeriods) wanted = FPeriods(passed);
        } catch (...) {
            // Nothing may leave the timer's thread.
        }
        if (!FCountsItself) ++FTicks;
        // An answer that is not ahead is raised, so the loop cannot spin: 4 at passed 7 gives 8.
        next = wanted > passed ? wanted : passed + 1;
    }
}

} // namespace kivo
