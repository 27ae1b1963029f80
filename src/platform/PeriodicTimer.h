// Periodic timers that tick on a thread of their own (the input poll). The
// program's timers run on real time; a test's timers tick when it says so.
// A timer's thread ends at the latest when the program ends
// (platform/ProgramEnd.h).
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace kivo {

// A running timer; destroying it stops it and waits for a tick in progress.
class IPeriodicTimer {
public:
    virtual ~IPeriodicTimer() = default;
    // Thread-safe: a timer that rests ticks again on its next beat; a tick in
    // progress does not let it rest.
    virtual void Wake() {}
};

class ITimerService {
public:
    virtual ~ITimerService() = default;
    // The finest and the coarsest period in ms.
    virtual void GetPeriodRange(int& minMs, int& maxMs) = 0;
    // Starts calling tick every periodMs; nullptr when no timer can be had.
    // The tick must not raise (it runs outside any handler).
    virtual std::unique_ptr<IPeriodicTimer> StartPeriodic(int periodMs, std::function<void()> tick) = 0;
    // The same, for a tick that can tell when the ticks after it would change
    // nothing: it returns false then, and the timer rests (its thread sleeps)
    // until Wake is called.
    virtual std::unique_ptr<IPeriodicTimer> StartResting(int periodMs, std::function<bool()> tick) = 0;
};

// Timers on threads of their own, paced by the steady clock.
class TThreadTimerService : public ITimerService {
public:
    void GetPeriodRange(int& minMs, int& maxMs) override;
    std::unique_ptr<IPeriodicTimer> StartPeriodic(int periodMs, std::function<void()> tick) override;
    std::unique_ptr<IPeriodicTimer> StartResting(int periodMs, std::function<bool()> tick) override;
};

// Timers that tick only when the test calls Tick.
class TManualTimerService : public ITimerService {
public:
    void GetPeriodRange(int& minMs, int& maxMs) override;
    std::unique_ptr<IPeriodicTimer> StartPeriodic(int periodMs, std::function<void()> tick) override;
    std::unique_ptr<IPeriodicTimer> StartResting(int periodMs, std::function<bool()> tick) override;
    // Runs the tick of every running timer that does not rest, once.
    void Tick();
    int RunningCount();
    // How many running timers rest.
    int RestingCount();
    // The next StartPeriodic fails (no timer to be had).
    void SetRefuse(bool refuse) { FRefuse = refuse; }

private:
    class TManualTimer;
    struct TEntry {
        std::function<bool()> Tick;
        bool Resting = false;
        bool Woken = false; // during the tick
    };
    void WakeTimer(int id);
    std::mutex FLock;
    std::map<int, TEntry> FTicks;
    int FNextId = 1;
    bool FRefuse = false;
};

} // namespace kivo
