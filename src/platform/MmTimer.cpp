#include "platform/MmTimer.h"

#include <chrono>

namespace kivo {

TMultimediaTimer::TMultimediaTimer(int periodMs, std::function<void()> tick)
    : FPeriodMs(periodMs < 1 ? 1 : periodMs), FTick(std::move(tick)) {
    FThread = std::thread([this] { Run(); });
}

TMultimediaTimer::~TMultimediaTimer() { Stop(); }

void TMultimediaTimer::Stop() {
    {
        std::lock_guard<std::mutex> guard(FLock);
        FStopping = true;
    }
    FWake.notify_all();
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TMultimediaTimer::Run() {
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::milliseconds(FPeriodMs);
    auto deadline = clock::now() + period;
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(FLock);
            if (FWake.wait_until(guard, deadline, [this] { return FStopping; })) return;
        }
        try {
            if (FTick) FTick();
        } catch (...) {
            // Nothing may leave the timer's thread.
        }
        ++FTicks;
        deadline += period;
    }
}

} // namespace kivo
