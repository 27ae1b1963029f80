// The millisecond clock and sleep that every timing of the player reads. The
// program uses the system's monotonic clock; tests install a virtual clock on
// which sleeping advances time, so a thousand frames run in no time.
#pragma once

#include <atomic>
#include <cstdint>

namespace kivo {

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds since an arbitrary start; never goes backwards.
    virtual int64_t NowMs() = 0;
    // Sleeps about ms milliseconds (ms <= 0 yields).
    virtual void SleepMs(int ms) = 0;
    // Sleeps until NowMs() reaches atMs (returns at once when it has).
    virtual void SleepUntilMs(int64_t atMs) {
        const int64_t left = atMs - NowMs();
        if (left > 0) SleepMs(static_cast<int>(left));
    }
};

class TSystemClock : public IClock {
public:
    int64_t NowMs() override;
    void SleepMs(int ms) override;
    void SleepUntilMs(int64_t atMs) override;
};

// A clock that moves only when told to or when somebody sleeps on it.
class TVirtualClock : public IClock {
public:
    explicit TVirtualClock(int64_t start = 0) : FNow(start) {}
    int64_t NowMs() override { return FNow.load(); }
    void SleepMs(int ms) override { FNow += ms > 0 ? ms : 1; }
    void SleepUntilMs(int64_t atMs) override {
        int64_t now = FNow.load();
        while (now < atMs && !FNow.compare_exchange_weak(now, atMs)) {
        }
    }
    void Advance(int64_t ms) { FNow += ms; }
    void Set(int64_t ms) { FNow = ms; }

private:
    std::atomic<int64_t> FNow;
};

// The clock in use: the system clock unless a test installed another.
IClock& GetClock();
// Installs a clock (nullptr restores the system clock). The caller keeps it alive.
void SetClock(IClock* clock);

} // namespace kivo
