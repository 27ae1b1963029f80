#include "platform/MainQueue.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <vector>

#include "platform/Clock.h"

namespace kivo {

void TMainQueue::Post(TMessage message) {
    {
        std::lock_guard<std::mutex> guard(FLock);
        FMessages.push_back(std::move(message));
    }
    FPosted.notify_all();
    if (FWaiting.load())
        if (void (*waker)() = FWaker.load()) waker();
}

int TMainQueue::SetTimer(int intervalMs, TMessage tick) {
    if (intervalMs < 1) intervalMs = 1;
    const int id = FNextTimerId++;
    FTimers[id] = TTimer{intervalMs, GetClock().NowMs() + intervalMs, std::move(tick)};
    return id;
}

void TMainQueue::KillTimer(int id) { FTimers.erase(id); }

bool TMainQueue::Serve() {
    bool ran = false;
    // Most serves find nothing posted: they build no batch (an empty deque
    // allocates).
    bool posted;
    {
        std::lock_guard<std::mutex> guard(FLock);
        posted = !FMessages.empty();
    }
    if (posted) {
        std::deque<TMessage> messages;
        {
            std::lock_guard<std::mutex> guard(FLock);
            messages.swap(FMessages);
        }
        while (!messages.empty()) {
            TMessage m = std::move(messages.front());
            messages.pop_front();
            ran = true;
            try {
                if (m) m();
            } catch (...) {
                // The rest run at the next serve, ahead of what came meanwhile.
                std::lock_guard<std::mutex> guard(FLock);
                FMessages.insert(FMessages.begin(), std::make_move_iterator(messages.begin()),
                                 std::make_move_iterator(messages.end()));
                throw;
            }
        }
    }
    const int64_t now = GetClock().NowMs();
    std::vector<int> due;
    for (auto& [id, timer] : FTimers)
        if (timer.NextDue <= now) due.push_back(id);
    for (int id : due) {
        auto it = FTimers.find(id);
        if (it == FTimers.end()) continue; // killed by an earlier tick
        // Like a window timer: one tick however late, then the next interval.
        it->second.NextDue = now + it->second.IntervalMs;
        TMessage tick = it->second.Tick;
        ran = true;
        if (tick) tick();
    }
    return ran;
}

bool TMainQueue::HasPending() {
    {
        std::lock_guard<std::mutex> guard(FLock);
        if (!FMessages.empty()) return true;
    }
    const int64_t now = GetClock().NowMs();
    for (auto& [id, timer] : FTimers)
        if (timer.NextDue <= now) return true;
    return false;
}

int64_t TMainQueue::MsUntilTimerDue(int64_t limitMs) {
    const int64_t now = GetClock().NowMs();
    int64_t wait = limitMs;
    for (auto& [id, timer] : FTimers)
        wait = std::min(wait, timer.NextDue - now);
    return std::max<int64_t>(wait, 0);
}

void TMainQueue::WaitForPost(int timeoutMs) {
    std::unique_lock<std::mutex> guard(FLock);
    FPosted.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return !FMessages.empty(); });
}

void TMainQueue::Reset() {
    {
        std::lock_guard<std::mutex> guard(FLock);
        FMessages.clear();
    }
    FTimers.clear();
}

TMainQueue& MainQueue() {
    // Never destroyed: a thread the program does not own (the sound device's
    // audio thread) may post while the process ends, after every static
    // object's destructor.
    static TMainQueue* const instance = new TMainQueue;
    return *instance;
}

} // namespace kivo
