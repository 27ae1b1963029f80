#include "platform/ProgramEnd.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include <unistd.h>

namespace kivo {

namespace {

struct TEndStops {
    struct TEntry {
        const void* Owner;
        pid_t Process; // a forked child has none of its parent's threads
        std::function<void()> Stop;
    };
    std::mutex Lock;
    std::condition_variable Finished;
    std::vector<TEntry> Entries;
    const void* Running = nullptr; // the owner whose stop runs
    bool Hooked = false;
};

// Never destroyed: owners take their stops back as late as the last static
// destructor.
TEndStops& EndStops() {
    static TEndStops* const stops = new TEndStops;
    return *stops;
}

void RunAtExit() {
    RunProgramEndStops();
}

} // namespace

void StopAtProgramEnd(const void* owner, std::function<void()> stop) {
    TEndStops& stops = EndStops();
    std::lock_guard<std::mutex> guard(stops.Lock);
    if (!stops.Hooked) {
        // Once: a forked child inherits the hook with the entries.
        stops.Hooked = true;
        std::atexit(RunAtExit);
    }
    stops.Entries.push_back({owner, getpid(), std::move(stop)});
}

std::thread StartStoppedAtProgramEnd(const void* owner, std::function<void()> stop,
                                     std::function<void()> run) {
    StopAtProgramEnd(owner, std::move(stop));
    try {
        return std::thread(std::move(run));
    } catch (...) {
        TakeBackProgramEndStop(owner);
        throw;
    }
}

void TakeBackProgramEndStop(const void* owner) {
    TEndStops& stops = EndStops();
    std::unique_lock<std::mutex> guard(stops.Lock);
    stops.Finished.wait(guard, [&] { return stops.Running != owner; });
    std::erase_if(stops.Entries,
                  [&](const TEndStops::TEntry& entry) { return entry.Owner == owner; });
}

void RunProgramEndStops() {
    TEndStops& stops = EndStops();
    const pid_t self = getpid();
    std::unique_lock<std::mutex> guard(stops.Lock);
    // The newest first; each without the lock, so that the thread it waits
    // for may start or stop other threads meanwhile.
    while (!stops.Entries.empty()) {
        TEndStops::TEntry entry = std::move(stops.Entries.back());
        stops.Entries.pop_back();
        if (entry.Process != self || !entry.Stop) continue;
        stops.Running = entry.Owner;
        guard.unlock();
        entry.Stop();
        guard.lock();
        stops.Running = nullptr;
        stops.Finished.notify_all();
    }
}

} // namespace kivo
