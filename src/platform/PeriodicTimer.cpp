/*
 * Two timer services behind one interface: one gives each timer a thread paced by the steady
 * clock, the other keeps its ticks in a map and runs them when Tick is called. In both, a tick
 * that returns false puts its timer to rest until Wake, unless a Wake came while that tick ran. A
 * plain periodic tick is wrapped to return true and so shares the same path. Flags are read and
 * written under a lock that is released while a tick runs, so a tick may call Wake itself.
 */
#include "platform/PeriodicTimer.h"

#include <chrono>
#include <system_error>

#include "platform/ProgramEnd.h"

namespace kivo {

namespace {

class TThreadTimer : public IPeriodicTimer {
public:
    TThreadTimer(int periodMs, std::function<bool()> tick) : FPeriod(periodMs), FTick(std::move(tick)) {
        FThread = StartStoppedAtProgramEnd(
            this, [this] { Halt(); }, [this] { Run(); });
    }
    ~TThreadTimer() override {
        // Must come first: it waits for a stop that the program's end is running on this object
        // and prevents a later one, so the members outlive its use of them.
        TakeBackProgramEndStop(this);
        Halt();
    }

    void Wake() override {
        bool resting;
        {
            std::lock_guard<std::mutex> guard(FLock);
            FWoken = true;
            resting = FResting;
        }
        // Only the resting wait tests FWoken. Before a beat a notification would change nothing,
        // and after a tick Run reads the flag itself.
        if (resting) FWake.notify_all();
    }

private:
    // Ends the thread (the program's end calls it too); on the thread
    // itself, when the program ends from a tick, only asks it to.
    void Halt() {
        bool own;
        {
            std::lock_guard<std::mutex> guard(FLock);
            FStop = true;
            own = FThreadId == std::this_thread::get_id();
        }
        FWake.notify_all();
        if (!own && FThread.joinable()) FThread.join();
    }

    void Run() {
        using clock = std::chrono::steady_clock;
        const auto period = std::chrono::milliseconds(FPeriod);
        auto next = clock::now() + period;
        std::unique_lock<std::mutex> guard(FLock);
        FThreadId = std::this_thread::get_id();
        while (!FStop) {
            if (FWake.wait_until(guard, next, [this] { return FStop; })) break;
            // Cleared before the lock is released, so a Wake at any moment of the tick is still
            // set when Run decides about resting.
            FWoken = false;
            guard.unlock();
            // Stays true when the tick raises, so an exception does not put the timer to rest.
            bool goOn = true;
            try {
                goOn = FTick();
            } catch (...) {
                // Nothing may leave the timer thread.
            }
            guard.lock();
            next += period;
            if (!goOn && !FWoken) {
                FResting = true;
                FWake.wait(guard, [this] { return FStop || FWoken; });
                FResting = false;
                if (FStop) break;
                // Back on the beat: the first one from now.
                const auto now = clock::now();
                // Whole periods are added, which keeps the old phase: with a period of 10, next at
                // 100 and now at 125, 30 is added and the tick falls at 130.
                if (next < now) next += ((now - next) / period + 1) * period;
            }
            const auto now = clock::now();
            // With next at 100 and now at 135, one tick runs at once and the later beats count
            // from 135.
            if (next < now) next = now; // late: no burst of ticks to catch up
        }
    }

    int FPeriod;
    std::function<bool()> FTick;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FStop = false;
    bool FWoken = false;   // since the tick began
    bool FResting = false; // asleep until woken
    std::thread::id FThreadId; // set by the thread before its first tick
    std::thread FThread;
};

std::unique_ptr<IPeriodicTimer> StartThreadTimer(int periodMs, std::function<bool()> tick) {
    // Run divides by the period, so zero must not get through.
    if (periodMs < 1) periodMs = 1;
    try {
        return std::make_unique<TThreadTimer>(periodMs, std::move(tick));
    } catch (const std::system_error&) {
        // Thrown by std::thread when no thread can be started; the caller gets null instead.
        return nullptr;
    }
}

} // namespace

void TThreadTimerService::GetPeriodRange(int& minMs, int& maxMs) {
    minMs = 1;
    maxMs = 1000000;
}

std::unique_ptr<IPeriodicTimer> TThreadTimerService::StartPeriodic(int periodMs, std::function<void()> tick) {
    return StartThreadTimer(periodMs, [tick = std::move(tick)] {
        tick();
        return true;
    });
}

std::unique_ptr<IPeriodicTimer> TThreadTimerService::StartResting(int periodMs, std::function<bool()> tick) {
    return StartThreadTimer(periodMs, std::move(tick));
}

// A handle to one entry of the service's map: destroying it removes the entry. It holds a
// reference, so the service must outlive it.
class TManualTimerService::TManualTimer : public IPeriodicTimer {
public:
    TManualTimer(TManualTimerService& owner, int id) : FOwner(owner), FId(id) {}
    ~TManualTimer() override {
        std::lock_guard<std::mutex> guard(FOwner.FLock);
        FOwner.FTicks.erase(FId);
    }
    void Wake() override { FOwner.WakeTimer(FId); }

private:
    TManualTimerService& FOwner;
    int FId;
};

void TManualTimerService::GetPeriodRange(int& minMs, int& maxMs) {
    minMs = 1;
    maxMs = 1000000;
}

std::unique_ptr<IPeriodicTimer> TManualTimerService::StartPeriodic(int periodMs, std::function<void()> tick) {
    return StartResting(periodMs, [tick = std::move(tick)] {
        tick();
        return true;
    });
}

// The period is ignored, since the caller of Tick sets the pace.
std::unique_ptr<IPeriodicTimer> TManualTimerService::StartResting(int, std::function<bool()> tick) {
    std::lock_guard<std::mutex> guard(FLock);
    if (FRefuse) return nullptr;
    const int id = FNextId++;
    FTicks[id].Tick = std::move(tick);
    return std::make_unique<TManualTimer>(*this, id);
}

void TManualTimerService::Tick() {
    // Copied under the lock and run without it, because a tick that starts, wakes or destroys a
    // timer takes FLock itself. A timer started by a tick waits for the next call.
    std::map<int, std::function<bool()>> ticks;
    {
        std::lock_guard<std::mutex> guard(FLock);
        for (auto& [id, entry] : FTicks)
            if (!entry.Resting) {
                entry.Woken = false;
                ticks[id] = entry.Tick;
            }
    }
    for (auto& [id, tick] : ticks) {
        const bool goOn = tick();
        std::lock_guard<std::mutex> guard(FLock);
        // Looked up again, since the tick may have destroyed its own timer.
        const auto found = FTicks.find(id);
        if (found != FTicks.end() && !goOn && !found->second.Woken) found->second.Resting = true;
    }
}

void TManualTimerService::WakeTimer(int id) {
    std::lock_guard<std::mutex> guard(FLock);
    const auto found = FTicks.find(id);
    if (found == FTicks.end()) return;
    // Both flags are needed: the first ends a rest, the second keeps a tick in progress from
    // starting one.
    found->second.Resting = false;
    found->second.Woken = true;
}

// Resting timers count too, as their entries stay in the map.
int TManualTimerService::RunningCount() {
    std::lock_guard<std::mutex> guard(FLock);
    return static_cast<int>(FTicks.size());
}

int TManualTimerService::RestingCount() {
    std::lock_guard<std::mutex> guard(FLock);
    int resting = 0;
    for (const auto& [id, entry] : FTicks) resting += entry.Resting ? 1 : 0;
    return resting;
}

} // namespace kivo
