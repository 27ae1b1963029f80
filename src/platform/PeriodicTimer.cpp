#include "platform/PeriodicTimer.h"

#include <chrono>
#include <system_error>

namespace kivo {

namespace {

class TThreadTimer : public IPeriodicTimer {
public:
    TThreadTimer(int periodMs, std::function<void()> tick) : FPeriod(periodMs), FTick(std::move(tick)) {
        FThread = std::thread([this] { Run(); });
    }
    ~TThreadTimer() override {
        {
            std::lock_guard<std::mutex> guard(FLock);
            FStop = true;
        }
        FWake.notify_all();
        FThread.join();
    }

private:
    void Run() {
        using clock = std::chrono::steady_clock;
        auto next = clock::now() + std::chrono::milliseconds(FPeriod);
        std::unique_lock<std::mutex> guard(FLock);
        while (!FStop) {
            if (FWake.wait_until(guard, next, [this] { return FStop; })) break;
            guard.unlock();
            try {
                FTick();
            } catch (...) {
                // Nothing may leave the timer thread.
            }
            guard.lock();
            next += std::chrono::milliseconds(FPeriod);
            const auto now = clock::now();
            if (next < now) next = now; // late: no burst of ticks to catch up
        }
    }

    int FPeriod;
    std::function<void()> FTick;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FStop = false;
    std::thread FThread;
};

} // namespace

void TThreadTimerService::GetPeriodRange(int& minMs, int& maxMs) {
    minMs = 1;
    maxMs = 1000000;
}

std::unique_ptr<IPeriodicTimer> TThreadTimerService::StartPeriodic(int periodMs, std::function<void()> tick) {
    if (periodMs < 1) periodMs = 1;
    try {
        return std::make_unique<TThreadTimer>(periodMs, std::move(tick));
    } catch (const std::system_error&) {
        return nullptr;
    }
}

class TManualTimerService::TManualTimer : public IPeriodicTimer {
public:
    TManualTimer(TManualTimerService& owner, int id) : FOwner(owner), FId(id) {}
    ~TManualTimer() override {
        std::lock_guard<std::mutex> guard(FOwner.FLock);
        FOwner.FTicks.erase(FId);
    }

private:
    TManualTimerService& FOwner;
    int FId;
};

void TManualTimerService::GetPeriodRange(int& minMs, int& maxMs) {
    minMs = 1;
    maxMs = 1000000;
}

std::unique_ptr<IPeriodicTimer> TManualTimerService::StartPeriodic(int, std::function<void()> tick) {
    std::lock_guard<std::mutex> guard(FLock);
    if (FRefuse) return nullptr;
    const int id = FNextId++;
    FTicks[id] = std::move(tick);
    return std::make_unique<TManualTimer>(*this, id);
}

void TManualTimerService::Tick() {
    std::map<int, std::function<void()>> ticks;
    {
        std::lock_guard<std::mutex> guard(FLock);
        ticks = FTicks;
    }
    for (auto& [id, tick] : ticks) tick();
}

int TManualTimerService::RunningCount() {
    std::lock_guard<std::mutex> guard(FLock);
    return static_cast<int>(FTicks.size());
}

} // namespace kivo
