/*
 * Pumps window events and the main-thread queue, runs the idle loop and routes exceptions. Run
 * repeats ProcessMessages, an idle call and a wait until the terminated flag is set, which Close
 * does once the form's query agrees. The active state and its listeners may be touched from other
 * threads, so the flag is atomic and the list has a lock.
 */
#include "platform/Application.h"

#include "platform/Exceptions.h"
#include "platform/MainQueue.h"
#include "platform/MessageBox.h"
#include "platform/Services.h"

namespace kivo {

void TApplication::ProcessMessages() {
    IEventSource& events = *Services().Events;
    TPlatformEvent event;
    while (!Terminated() && events.Poll(event)) {
        switch (event.Kind) {
        case TEventKind::FocusGained: SetActive(true); break;
        case TEventKind::FocusLost: SetActive(false); break;
        // A close request ends here and does not reach WindowProc; focus changes go on to it.
        case TEventKind::CloseRequest: Close(); continue;
        default: break;
        }
        if (MainForm && MainForm->WindowProc) MainForm->WindowProc(event);
    }
    MainQueue().Serve();
}

void TApplication::WaitMessage() {
    IEventSource& events = *Services().Events;
    // Short waits let the loop notice a queue entry that becomes pending without an event.
    while (!Terminated() && !MainQueue().HasPending())
        if (events.Wait(10)) return;
}

void TApplication::WaitMessageFor(int64_t timeoutMs) {
    TMainQueue& queue = MainQueue();
    // A message posted from now on wakes the event source's wait.
    queue.SetWaiting(true);
    const int64_t wait = queue.HasPending() ? 0 : queue.MsUntilTimerDue(timeoutMs);
    if (wait > 0 && !Terminated()) Services().Events->Wait(static_cast<int>(wait));
    queue.SetWaiting(false);
}

void TApplication::Run() {
    while (!Terminated()) {
        try {
            ProcessMessages();
            if (Terminated()) break;
            bool done = true;
            if (OnIdle) OnIdle(done);
            if (done && !Terminated()) WaitMessage();
        } catch (...) {
            try {
                HandleException(std::current_exception());
            } catch (...) {
                // What the handler passes on has nowhere further to go.
            }
        }
    }
}

void TApplication::HandleException(const std::exception_ptr& error) {
    if (OnException) {
        OnException(error);
        return;
    }
    // The loop goes on after the box; only the exit code records the failure.
    SetExitCode(1);
    const TFailureText failure = DescribeFailure(error);
    Services().MessageBoxes->ShowError(Title, failure.Text, failure.FileName);
}

void TApplication::Close() {
    bool canClose = true;
    if (MainForm && MainForm->OnCloseQuery) MainForm->OnCloseQuery(canClose);
    if (canClose) Terminate();
}

void TApplication::SetActive(bool active) {
    if (FActive.exchange(active) == active) return;
    std::lock_guard<std::mutex> guard(FListenerLock);
    // Listeners run under the lock, so one that calls SetActivityListener would deadlock; in
    // return, a removed listener is no longer running when SetActivityListener returns.
    for (auto& [owner, listener] : FActivityListeners) listener();
}

void TApplication::SetActivityListener(const void* owner, std::function<void()> listener) {
    std::lock_guard<std::mutex> guard(FListenerLock);
    std::erase_if(FActivityListeners, [owner](const auto& entry) { return entry.first == owner; });
    if (listener) FActivityListeners.emplace_back(owner, std::move(listener));
}

void TApplication::Reset() {
    // Runs the listeners if the application was inactive; Reset keeps them registered.
    SetActive(true);
    FTerminated.store(false);
    FExitCode.store(0);
    Title.clear();
    MainForm = nullptr;
    OnIdle = nullptr;
    OnException = nullptr;
}

TApplication& Application() {
    static TApplication instance;
    return instance;
}

} // namespace kivo
