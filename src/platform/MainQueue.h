// The main thread's message queue and timers. Other threads (the MIDI tick,
// the audio callback, the input poll) post messages here; the timers (the
// audio players' 50 ms fades) are set on the main thread. Both are served only
// on the main thread, inside the event pump, so a message runs with the same
// freedom as any other main-thread code (it may raise).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

namespace kivo {

class TMainQueue {
public:
    using TMessage = std::function<void()>;

    // Thread-safe: queues a message for the main thread.
    void Post(TMessage message);
    // Main thread: a periodic timer of intervalMs on the clock of Clock.h;
    // returns its non-zero id.
    int SetTimer(int intervalMs, TMessage tick);
    void KillTimer(int id);
    // Main thread: runs every queued message and every due timer once.
    // Returns true when anything ran. A message that raises passes its
    // exception on; the messages queued behind it stay queued, in order, for
    // the next call.
    bool Serve();
    // True when a message is queued or a timer is due.
    bool HasPending();
    // Main thread: milliseconds (at most limitMs, at least 0) until the next
    // timer is due.
    int64_t MsUntilTimerDue(int64_t limitMs);

    // The main thread is about to block in the event source (Waiting true)
    // or is back (false). A message posted while it blocks calls the waker,
    // which must make the event source's wait return; it is set once by the
    // event source and called on any thread.
    void SetWaiting(bool waiting) { FWaiting.store(waiting); }
    void SetWaker(void (*waker)()) { FWaker.store(waker); }
    // Blocks up to timeoutMs of real time for a posted message.
    void WaitForPost(int timeoutMs);
    // Drops every message and timer.
    void Reset();

private:
    struct TTimer {
        int IntervalMs;
        int64_t NextDue;
        TMessage Tick;
    };
    std::mutex FLock;
    std::condition_variable FPosted;
    std::deque<TMessage> FMessages;
    std::map<int, TTimer> FTimers; // main thread only
    int FNextTimerId = 1;
    std::atomic<bool> FWaiting{false};
    std::atomic<void (*)()> FWaker{nullptr};
};

// The program's one queue; it lasts until the process is gone, so a post
// is safe at any time.
TMainQueue& MainQueue();

} // namespace kivo
