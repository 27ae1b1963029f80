/*
 * Plays a script of events back against the clock. Posting appends to one queue kept in time
 * order, and taking an event or waiting for one looks at the front alone. One mutex guards the
 * queue; a wait releases it while it sleeps, so another thread can post in the meantime.
 */
#include "platform/Events.h"

#include <algorithm>

#include "platform/Clock.h"

namespace kivo {

bool TScriptedEventSource::Poll(TPlatformEvent& event) {
    std::lock_guard<std::mutex> guard(FLock);
    if (FEvents.empty() || FEvents.front().AtMs > GetClock().NowMs()) return false;
    event = FEvents.front().Event;
    FEvents.pop_front();
    return true;
}

bool TScriptedEventSource::Wait(int timeoutMs) {
    int64_t wait = timeoutMs;
    {
        std::lock_guard<std::mutex> guard(FLock);
        const int64_t now = GetClock().NowMs();
        if (!FEvents.empty()) {
            if (FEvents.front().AtMs <= now) return true;
            wait = std::min<int64_t>(wait, FEvents.front().AtMs - now);
        }
    }
    if (wait > 0) GetClock().SleepMs(static_cast<int>(wait));
    std::lock_guard<std::mutex> guard(FLock);
    // The queue is looked at again because the sleep ran without the lock and may have ended at
    // timeoutMs, before the front event is due.
    return !FEvents.empty() && FEvents.front().AtMs <= GetClock().NowMs();
}

void TScriptedEventSource::Post(int64_t atMs, const TPlatformEvent& event) {
    std::lock_guard<std::mutex> guard(FLock);
    // A time before the last queued one is raised to it: after an event at 500, one posted for 300
    // is stored at 500. Poll and Wait need this order, as they test just the front.
    if (!FEvents.empty()) atMs = std::max(atMs, FEvents.back().AtMs);
    FEvents.push_back({atMs, event});
}

void TScriptedEventSource::PostKey(int64_t atMs, int virtualKey, bool alt) {
    TPlatformEvent down;
    down.Kind = TEventKind::KeyDown;
    down.VirtualKey = virtualKey;
    down.Alt = alt;
    Post(atMs, down);
    TPlatformEvent up = down;
    up.Kind = TEventKind::KeyUp;
    Post(atMs, up);
}

bool TScriptedEventSource::Empty() {
    std::lock_guard<std::mutex> guard(FLock);
    return FEvents.empty();
}

} // namespace kivo
