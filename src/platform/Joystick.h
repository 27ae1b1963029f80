// The first joystick, read the way the input poll wants it: two axes in the
// range 0..65535 (centre 32767) and buttons 1..32 as bits 0..31.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace kivo {

struct TJoystickCaps {
    uint32_t XMin = 0, XMax = 65535;
    uint32_t YMin = 0, YMax = 65535;
};

struct TJoystickPosition {
    uint32_t X = 32767, Y = 32767;
    uint32_t Buttons = 0; // bit 0 is button 1
};

class IJoystick {
public:
    virtual ~IJoystick() = default;
    // Main thread: whether any joystick device exists.
    virtual int DeviceCount() = 0;
    // Main thread: opens joystick id and reads its ranges; false when it cannot.
    virtual bool GetCaps(uint32_t id, TJoystickCaps& caps) = 0;
    // One reader at a time (the input poll, on its thread): the position of
    // joystick id, its buttons those held now and those pressed since the
    // previous read; false when it cannot be read.
    virtual bool GetPosition(uint32_t id, TJoystickPosition& position) = 0;
};

// A joystick that a test moves by hand.
class TTestJoystick : public IJoystick {
public:
    int DeviceCount() override { return FPresent ? 1 : 0; }
    bool GetCaps(uint32_t id, TJoystickCaps& caps) override;
    bool GetPosition(uint32_t id, TJoystickPosition& position) override;

    void SetPresent(bool present) { FPresent = present; }
    void SetReadable(bool readable) { FReadable = readable; }
    void SetCaps(const TJoystickCaps& caps);
    void SetPosition(const TJoystickPosition& position);

private:
    std::atomic<bool> FPresent{true};
    std::atomic<bool> FReadable{true};
    std::mutex FLock;
    TJoystickCaps FCaps;
    TJoystickPosition FPosition;
};

} // namespace kivo
