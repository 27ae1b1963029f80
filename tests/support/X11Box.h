// Closes an error box of SDL's on the X display as a user at the keyboard
// would, with no window manager: on a thread of its own, it waits for the
// box to show, waits until the box has the keyboard focus and then presses
// Return in it. Every wait has its bound: a box that never has the focus,
// or that Return does not close, is closed by ending the process that
// shows it (SDL shows its box in a child process), so that the test goes on
// and fails instead of hanging.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/X11Windows.h"

namespace kivo::test {

struct TX11BoxOutcome {
    std::optional<TX11Window> Box; // none: it never showed
    bool Focused = false;          // the box had the keyboard
    bool ClosedByReturn = false;   // and Return closed it
};

class TX11BoxCloser {
public:
    // The box of the window owner; with no owner, the box whose title is
    // caption that belongs to no window and was not shown before. The
    // thread has started when the constructor returns.
    TX11BoxCloser(unsigned long owner, const std::string& caption,
                  std::chrono::seconds bound = std::chrono::seconds(60));
    // Ends the watch (at once when the box has not shown by then).
    ~TX11BoxCloser();
    TX11BoxCloser(const TX11BoxCloser&) = delete;
    TX11BoxCloser& operator=(const TX11BoxCloser&) = delete;

    // Waits until the box has closed or the watch ends; what happened.
    TX11BoxOutcome Outcome();
    // Ends the watch: the box's call has returned.
    void Stop() { FStop = true; }

private:
    void Watch(unsigned long owner, const std::string& caption,
               const std::vector<unsigned long>& earlier, std::chrono::seconds bound);

    std::atomic<bool> FStop{false}, FStarted{false};
    TX11BoxOutcome FOutcome;
    std::thread FThread;
};

} // namespace kivo::test
