// The application object and the main form: the event pump, the idle loop,
// the close query and the last-resort exception handler. Window events are
// handled only inside ProcessMessages, on the main thread, so a handler may
// raise and the exception unwinds whatever frame loop called the pump; the
// main-thread queue (MainQueue.h) is served by the same pump.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/Events.h"

namespace kivo {

class TForm {
public:
    std::string Caption;
    // Asked when the window is to close; clearing canClose refuses.
    std::function<void(bool& canClose)> OnCloseQuery;
    // The window's handler of every other event.
    std::function<void(const TPlatformEvent& event)> WindowProc;
};

class TApplication {
public:
    // The caption of error boxes.
    std::string Title;
    TForm* MainForm = nullptr;
    // Called whenever no event is pending; leaving done true waits for one.
    std::function<void(bool& done)> OnIdle;
    // Exceptions that reach the loop; without a handler they are shown.
    std::function<void(const std::exception_ptr& error)> OnException;

    // Thread-safe: whether the application has the input focus.
    bool Active() const { return FActive.load(); }
    void SetActive(bool active);
    // Thread-safe: the listener is called, on the thread that made the
    // change, after each change of Active; one listener an owner, and an
    // empty one removes the owner's.
    void SetActivityListener(const void* owner, std::function<void()> listener);
    bool Terminated() const { return FTerminated.load(); }
    // Ends the loop (the window is not asked).
    void Terminate() { FTerminated.store(true); }

    // Handles every pending event, then serves the main-thread queue.
    // Exceptions of the handlers pass to the caller.
    void ProcessMessages();
    // Blocks until an event is pending or a queued message or timer is due.
    void WaitMessage();
    // The same, for at most timeoutMs.
    void WaitMessageFor(int64_t timeoutMs);
    // The message loop: events, idle calls and waits until Terminated.
    void Run();
    // Passes an exception to OnException or shows it.
    void HandleException(const std::exception_ptr& error);
    // A close request: runs the main form's close query and terminates unless refused.
    void Close();
    // Back to the start state (active, not terminated, no handlers, exit
    // code 0); for tests.
    void Reset();

    // The process's exit code once the loop has ended: 0 for a normal end,
    // non-zero after a fatal error.
    int ExitCode() const { return FExitCode.load(); }
    void SetExitCode(int code) { FExitCode.store(code); }

private:
    std::atomic<int> FExitCode{0};
    std::atomic<bool> FActive{true};
    std::atomic<bool> FTerminated{false};
    std::mutex FListenerLock;
    std::vector<std::pair<const void*, std::function<void()>>> FActivityListeners;
};

TApplication& Application();

} // namespace kivo
