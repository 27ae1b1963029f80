// Window events as the player sees them, and where they come from: the SDL
// window's event queue in the program, a script on the virtual clock in tests.
// Events are taken only on the main thread, inside the event pump.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

namespace kivo {

enum class TEventKind : uint8_t {
    KeyDown,      // VirtualKey went down (Repeat: held and repeating)
    KeyUp,        // VirtualKey went up
    CloseRequest, // the window is asked to close
    FocusGained,  // the application became active
    FocusLost,    // the application became inactive
    MouseMove,    // the mouse moved over the window (X, Y in screen coordinates)
    Expose,       // the window must be painted again
};

struct TPlatformEvent {
    TEventKind Kind = TEventKind::Expose;
    int VirtualKey = 0;
    bool Alt = false;
    bool Shift = false;
    bool Ctrl = false;
    bool Repeat = false;
    int X = 0, Y = 0;
};

class IEventSource {
public:
    virtual ~IEventSource() = default;
    // Main thread: takes the next pending event; false when none is pending.
    virtual bool Poll(TPlatformEvent& event) = 0;
    // Main thread: waits up to timeoutMs for an event without taking it;
    // true when one is pending.
    virtual bool Wait(int timeoutMs) = 0;
};

// Events a test schedules on the clock of Clock.h: an event becomes pending
// when the clock reaches its time. Waiting sleeps on that clock, so on the
// virtual clock a wait moves time to the next event.
class TScriptedEventSource : public IEventSource {
public:
    bool Poll(TPlatformEvent& event) override;
    bool Wait(int timeoutMs) override;

    // Schedules an event at atMs (clock time); events keep their order.
    void Post(int64_t atMs, const TPlatformEvent& event);
    void PostKey(int64_t atMs, int virtualKey, bool alt = false);
    bool Empty();

private:
    struct TTimed {
        int64_t AtMs;
        TPlatformEvent Event;
    };
    std::mutex FLock;
    std::deque<TTimed> FEvents;
};

} // namespace kivo
