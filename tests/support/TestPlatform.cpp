/*
 * Points the global clock and services at this object's own members; both resets run while these
 * are installed, so on destruction they come before detaching.
 */
#include "support/TestPlatform.h"

#include "platform/Application.h"
#include "platform/MainQueue.h"

namespace kivo {

TTestPlatform::TTestPlatform()
    : Services{&Display, &Events, &Keys, &Joystick, &MessageBoxes, &Timers} {
    Joystick.SetPresent(false);
    SetClock(&Clock);
    SetServices(&Services);
    Application().Reset();
    MainQueue().Reset();
}

TTestPlatform::~TTestPlatform() {
    Application().Reset();
    MainQueue().Reset();
    SetServices(nullptr);
    SetClock(nullptr);
}

} // namespace kivo
