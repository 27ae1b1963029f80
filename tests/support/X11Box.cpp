#include "support/X11Box.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kivo::test {

namespace {

// Ends the processes this one has started: SDL's box is shown in one.
void EndChildProcesses() {
    DIR* proc = opendir("/proc");
    if (!proc) return;
    const pid_t self = getpid();
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (name) state ppid ...: the name may hold spaces and brackets.
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        long parent = 0;
        if (rest >> state >> parent && parent == self) kill(pid, SIGKILL);
    }
    closedir(proc);
}

} // namespace

TX11BoxCloser::TX11BoxCloser(unsigned long owner, const std::string& caption,
                             std::chrono::seconds bound) {
    std::vector<unsigned long> earlier;
    if (!owner) earlier = ShownX11Windows();
    FThread = std::thread([this, owner, caption, earlier, bound] {
        FStarted = true;
        Watch(owner, caption, earlier, bound);
    });
    // SDL forks the process that shows the box: the thread has started by then.
    while (!FStarted)
        std::this_thread::yield();
}

TX11BoxCloser::~TX11BoxCloser() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
}

TX11BoxOutcome TX11BoxCloser::Outcome() {
    if (FThread.joinable()) FThread.join();
    return FOutcome;
}

void TX11BoxCloser::Watch(unsigned long owner, const std::string& caption,
                          const std::vector<unsigned long>& earlier, std::chrono::seconds bound) {
    using namespace std::chrono;
    const auto find = [&] {
        return owner ? FindX11WindowOf(owner) : FindX11Window(caption, earlier);
    };
    const auto nap = [] { std::this_thread::sleep_for(milliseconds(20)); };
    auto until = steady_clock::now() + bound;
    std::optional<TX11Window> box;
    while (!box && !FStop && steady_clock::now() < until) {
        box = find();
        if (!box) nap();
    }
    FOutcome.Box = box;
    if (!box) return;
    const unsigned long id = box->Id;
    const auto open = [&] {
        if (FStop) return false;
        const auto now = find();
        return now && now->Id == id;
    };
    // The box takes the keyboard by itself, late on a busy machine.
    while (open() && X11InputFocus() != id && steady_clock::now() < until)
        nap();
    FOutcome.Focused = X11InputFocus() == id;
    if (FOutcome.Focused) {
        // Return as the keyboard sends it to the window with the focus
        // (again each second, while the box has the focus and stays).
        until = steady_clock::now() + bound;
        auto press = steady_clock::now();
        while (open() && steady_clock::now() < until) {
            if (steady_clock::now() >= press && X11InputFocus() == id) {
                SendX11Key(id);
                press = steady_clock::now() + seconds(1);
            }
            nap();
        }
        FOutcome.ClosedByReturn = !open();
        if (FOutcome.ClosedByReturn) return;
    }
    if (!open()) return;
    std::fprintf(stderr, "the box did not close with Return: its process is ended\n");
    EndChildProcesses();
    until = steady_clock::now() + bound;
    while (open() && steady_clock::now() < until)
        nap();
}

} // namespace kivo::test
