/*
 * Hands out ranges and a position that were set by hand, copying each whole under one lock so that
 * a reader on another thread never gets half of an update.
 */
#include "platform/Joystick.h"

namespace kivo {

bool TTestJoystick::GetCaps(uint32_t id, TJoystickCaps& caps) {
    // The flags are atomic and need no lock.
    if (id != 0 || !FPresent || !FReadable) return false;
    std::lock_guard<std::mutex> guard(FLock);
    caps = FCaps;
    return true;
}

bool TTestJoystick::GetPosition(uint32_t id, TJoystickPosition& position) {
    if (id != 0 || !FPresent || !FReadable) return false;
    std::lock_guard<std::mutex> guard(FLock);
    position = FPosition;
    return true;
}

void TTestJoystick::SetCaps(const TJoystickCaps& caps) {
    std::lock_guard<std::mutex> guard(FLock);
    FCaps = caps;
}

void TTestJoystick::SetPosition(const TJoystickPosition& position) {
    std::lock_guard<std::mutex> guard(FLock);
    FPosition = position;
}

} // namespace kivo
