// A periodic timer on a thread of its own, for the MIDI sequencer's tick. It
// keeps absolute deadlines (start + n x period on the steady clock): a tick
// that comes late does not push the later ones back, and ticks that were
// missed run back to back until the timer has caught up.
#pragma once

#include <atomic>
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
    // Stops the timer and waits for a running tick to finish.
    ~TMultimediaTimer();
    TMultimediaTimer(const TMultimediaTimer&) = delete;
    TMultimediaTimer& operator=(const TMultimediaTimer&) = delete;

    void Stop();
    // Ticks run so far.
    long TickCount() const { return FTicks.load(); }

private:
    void Run();
    const int FPeriodMs;
    std::function<void()> FTick;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FStopping = false;
    std::atomic<long> FTicks{0};
    std::thread FThread;
};

} // namespace kivo
