// A periodic timer on a thread of its own, for the MIDI sequencer's tick. It
// keeps absolute deadlines (start + n x period on the steady clock): a tick
// that comes late does not push the later ones back, and ticks that were
// missed run back to back until the timer has caught up.
//
// A client that knows when it next has something to do takes the periods
// itself: it is called with the number of periods passed since the start
// and answers the period it wants to be called at next; the thread sleeps
// until then, or until Wake.
//
// The timer's thread ends at the latest when the program ends
// (platform/ProgramEnd.h).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kivo {

class TMultimediaTimer {
public:
    // The finest period the timer offers, in ms.
    static int FinestPeriod() { return 1; }

    // Starts calling tick every periodMs on the timer's thread. An exception
    // out of tick is swallowed there.
    TMultimediaTimer(int periodMs, std::function<void()> tick);
    // Calls periods(n) at period n, n the periods passed since the start,
    // until the period it answers (at least n + 1), or earlier after a Wake.
    // A client whose periods may wait for another thread gives release: a
    // stop calls it, on the stopping thread, before it waits for a running
    // call, so that the call stops waiting.
    TMultimediaTimer(int periodMs, std::function<long(long)> periods,
                     std::function<void()> release = {});
    // Stops the timer and waits for a running tick to finish.
    ~TMultimediaTimer();
    TMultimediaTimer(const TMultimediaTimer&) = delete;
    TMultimediaTimer& operator=(const TMultimediaTimer&) = delete;

    // On the timer's own thread, only asks the thread to end.
    void Stop();
    // Has the thread call at the next period, whatever was answered.
    void Wake();
    // Whole periods passed since the start.
    long PeriodsPassed() const;
    // Ticks run so far (calls, for a client that takes the periods itself).
    long TickCount() const { return FTicks.load(); }

private:
    void Start();
    // Ends the thread (the program's end calls it too).
    void Halt();
    bool OnTimerThread();
    void Run();
    std::atomic<long> FTicks{0};
    const int FPeriodMs;
    std::function<long(long)> FPeriods;
    std::function<void()> FRelease;
    const bool FCountsItself = false; // a tick a period: the ticks count themselves
    std::chrono::steady_clock::time_point FStart;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FStopping = false;
    bool FWoken = false;
    std::thread::id FThreadId; // set by the thread before its first tick
    std::thread FThread;
};

} // namespace kivo
