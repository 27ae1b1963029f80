// Test doubles of every platform service, installed for a test's lifetime:
// the virtual clock, a recording display, scripted events, a key table, a
// test joystick, recording message boxes and manual timers.
#pragma once

#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Events.h"
#include "platform/Joystick.h"
#include "platform/KeyState.h"
#include "platform/MessageBox.h"
#include "platform/PeriodicTimer.h"
#include "platform/Services.h"

namespace kivo {

class TTestPlatform {
public:
    // Installs the doubles; the application and the main-thread queue start afresh.
    TTestPlatform();
    // Restores the program's clock and services.
    ~TTestPlatform();
    TTestPlatform(const TTestPlatform&) = delete;
    TTestPlatform& operator=(const TTestPlatform&) = delete;

    TVirtualClock Clock{1000};
    TRecordingDisplay Display;
    TScriptedEventSource Events;
    TKeyStateTable Keys;
    TTestJoystick Joystick;
    TRecordingMessageBoxes MessageBoxes;
    TManualTimerService Timers;
    TServices Services;
};

} // namespace kivo
