// The program's own threads end before the program does. An owner of a
// thread (the timers of platform/MmTimer.h and platform/PeriodicTimer.h)
// registers here how its thread is stopped; when the program ends, by a
// return from main or by exit(), every registered stop runs and waits for its
// thread. The stops run ahead of the destructors of every static object made
// before the first registration (the platform's services, the sound device,
// the libraries loaded by then), so a thread may use what was made before it
// started until it is stopped. A thread that owners stop themselves (their
// destructors) is taken back before it is stopped.
#pragma once

#include <functional>
#include <thread>

namespace kivo {

// Registers stop as the way to end owner's thread at the program's end. The
// stop runs on the thread that ends the program; it must not raise, and it
// must not register or take back a stop.
void StopAtProgramEnd(const void* owner, std::function<void()> stop);
// The owner stops its thread itself: its stop will not run. When the stop is
// running right now (the program is ending), waits until it has finished.
// Not on the thread the stop waits for.
void TakeBackProgramEndStop(const void* owner);
// Starts run on a new thread of owner's, with stop registered as above
// (before the thread starts; taken back when it cannot start).
std::thread StartStoppedAtProgramEnd(const void* owner, std::function<void()> stop,
                                     std::function<void()> run);
// Runs every registered stop of this process and forgets it (the program's
// end calls this; a forked child runs none of its parent's).
void RunProgramEndStops();

} // namespace kivo
