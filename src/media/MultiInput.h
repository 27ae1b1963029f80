// The game's buttons, read from the keyboard, the first joystick and the
// mouse. A poll every 10 ms on a timer thread of its own collects the held
// buttons and the new presses; once per frame the main thread latches them
// (Update) into the pressed, triggered and repeated sets and the direction.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/Services.h"

namespace kivo {

class IPeriodicTimer;

enum TInputButton : uint8_t {
    ibDown = 0,
    ibLeft = 1,
    ibRight = 2,
    ibUp = 3,
    ibDecide = 4,
    ibCancel = 5,
    ibMouseLeft = 6,
    ibMouseRight = 7,
    ibShift = 8,
    ibCtrl = 9,
    ibDigit0 = 10, // ibDigit0 + n for digit n
    ibDigit9 = 19,
    ibPlus = 20,
    ibMinus = 21,
    ibMultiply = 22,
    ibDivide = 23,
    ibDecimal = 24,
};
constexpr int kInputButtonCount = 25;
constexpr int kKeySlots = 8;

// A set of buttons: bit n for button n.
using TInputButtons = uint32_t;
constexpr TInputButtons ButtonBit(int button) { return TInputButtons{1} << button; }

class TMultiInput {
public:
    struct TTimerPeriod {
        int Min = 0, Max = 0;
    };

    // Starts the 10 ms poll; raises EOutOfResources "Timer could not be
    // found." when no timer can be had. The services default to those in use.
    explicit TMultiInput(const TServices& services = Services());
    // Stops the poll.
    ~TMultiInput();
    TMultiInput(const TMultiInput&) = delete;
    TMultiInput& operator=(const TMultiInput&) = delete;

    void ClearKeyMap();
    void SetDefaultKeys();
    void InitJoystick();
    // One sample of the devices (the timer thread calls it every 10 ms).
    // False when the polls after it would change nothing until a key, the
    // key map or the application's activity changes.
    bool Poll();
    // Once per frame, main thread: latches the sets, the repeat and the direction.
    void Update();
    // Update twice: presses made before the call no longer count as triggered.
    void Flush();

    bool IsPressed(TInputButton b) const { return (Pressed.load() & ButtonBit(b)) != 0; }
    bool IsTriggered(TInputButton b) const { return (Triggered.load() & ButtonBit(b)) != 0; }
    bool IsRepeated(TInputButton b) const { return (Repeated.load() & ButtonBit(b)) != 0; }

    uint32_t JoystickID = 0;
    int32_t RepeatInterval = 4;
    // The virtual keys of each button; 0 is an empty slot. Main thread; the
    // poll reads it under the lock and may rest until it changes, so change
    // it only through the operations above (KeyMapLock() is for reading it
    // beside the poll).
    std::array<std::array<uint32_t, kKeySlots>, kInputButtonCount> KeyMap{};
    TTimerPeriod TimerPeriod;

    // Written by the poll thread, read by the main thread.
    std::atomic<TInputButtons> Current{0};
    std::atomic<TInputButtons> NewlyPressed{0};
    // Written by Update (and emptied by the poll while the application is inactive).
    std::atomic<TInputButtons> Pressed{0};
    std::atomic<TInputButtons> Triggered{0};
    std::atomic<TInputButtons> Repeated{0};

    // Written by InitJoystick under the lock the poll holds.
    uint32_t JoyXLow = 0, JoyXHigh = 0, JoyYLow = 0, JoyYHigh = 0;
    uint8_t RepeatButton = 0;
    int32_t RepeatCount = 0;
    uint8_t LastAxis = 0;
    std::atomic<int32_t> Direction{0};
    std::atomic<uint8_t> NoJoystick{1};

    std::mutex& KeyMapLock() { return FLock; }

private:
    void UpdateRepeat();
    void UpdateDirection();
    void WakePoll();
    void StopListening();

    TServices FServices;
    // Serialises Poll with Update and with key-map changes.
    std::mutex FLock;
    std::unique_ptr<IPeriodicTimer> FTimer;
    std::atomic<IPeriodicTimer*> FWakeTarget{nullptr};
};

// The program's input; the main form creates it and sets this.
extern TMultiInput* GameInput;

} // namespace kivo
