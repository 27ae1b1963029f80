// The platform services the media layer runs on. The program's are the SDL
// ones; a test installs its own (recording display, scripted events, key
// table, test joystick, recording message boxes, manual timers).
#pragma once

namespace kivo {

class IDisplay;
class IEventSource;
class IKeyState;
class IJoystick;
class IMessageBoxes;
class ITimerService;

struct TServices {
    IDisplay* Display = nullptr;
    IEventSource* Events = nullptr;
    IKeyState* Keys = nullptr;
    IJoystick* Joystick = nullptr;
    IMessageBoxes* MessageBoxes = nullptr;
    ITimerService* Timers = nullptr;
};

// The services in use: the SDL ones unless a test installed others.
const TServices& Services();
// Installs services (every field must be set); nullptr restores the SDL ones.
// The caller keeps them alive.
void SetServices(const TServices* services);

// The SDL services (created on first use, kept for the whole run).
const TServices& SdlServices();

} // namespace kivo
