// Key state by the player's virtual-key numbers. The keyboard and mouse
// buttons are kept in one table that the main thread writes (from window
// events) and any thread reads (the input poll runs on its own thread).
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace kivo {

// The virtual-key numbers the key map and the screen keys use.
enum TVirtualKey : int {
    vkLButton = 0x01,
    vkRButton = 0x02,
    vkMButton = 0x04,
    vkBack = 0x08,
    vkTab = 0x09,
    vkClear = 0x0C,
    vkReturn = 0x0D,
    vkShift = 0x10,
    vkControl = 0x11,
    vkMenu = 0x12, // Alt
    vkPause = 0x13,
    vkCapital = 0x14,
    vkEscape = 0x1B,
    vkSpace = 0x20,
    vkPrior = 0x21,
    vkNext = 0x22,
    vkEnd = 0x23,
    vkHome = 0x24,
    vkLeft = 0x25,
    vkUp = 0x26,
    vkRight = 0x27,
    vkDown = 0x28,
    vkSnapshot = 0x2C,
    vkInsert = 0x2D,
    vkDelete = 0x2E,
    vk0 = 0x30, // '0'..'9' are 0x30..0x39
    vkA = 0x41, // 'A'..'Z' are 0x41..0x5A
    vkLWin = 0x5B,
    vkRWin = 0x5C,
    vkApps = 0x5D,
    vkNumpad0 = 0x60, // numeric pad 0..9 are 0x60..0x69
    vkMultiply = 0x6A,
    vkAdd = 0x6B,
    vkSubtract = 0x6D,
    vkDecimal = 0x6E,
    vkDivide = 0x6F,
    vkF1 = 0x70, // F1..F24 are 0x70..0x87
    vkF4 = 0x73,
    vkF5 = 0x74,
    vkF9 = 0x78,
    vkF10 = 0x79,
    vkF12 = 0x7B,
    vkNumLock = 0x90,
    vkScroll = 0x91,
    vkLShift = 0xA0,
    vkRShift = 0xA1,
    vkLControl = 0xA2,
    vkRControl = 0xA3,
    vkLMenu = 0xA4,
    vkRMenu = 0xA5,
    vkOemSemicolon = 0xBA,
    vkOemPlus = 0xBB,
    vkOemComma = 0xBC,
    vkOemMinus = 0xBD,
    vkOemPeriod = 0xBE,
    vkOemSlash = 0xBF,
    vkOemTilde = 0xC0,
    vkOemOpenBracket = 0xDB,
    vkOemBackslash = 0xDC,
    vkOemCloseBracket = 0xDD,
    vkOemQuote = 0xDE,
    vkOem102 = 0xE2,
};

// A set of virtual keys, bit n for key n.
using TKeySet = std::bitset<256>;

class IKeyState {
public:
    virtual ~IKeyState() = default;
    // Thread-safe: true while the key (or mouse button) is held.
    virtual bool IsKeyDown(int virtualKey) = 0;
    // Thread-safe, for one reader (the input poll): the keys that went down
    // since the previous call, also those that are up again by now; each
    // press is reported once.
    virtual TKeySet TakePressed() { return {}; }
    // Thread-safe: the listener is called, on the thread that made the
    // change, after each change of the held keys or of the presses to
    // report; one listener an owner, and an empty one removes the owner's.
    // False when these keys cannot tell of their changes (a reader must
    // then keep looking).
    virtual bool SetChangeListener(const void* owner, std::function<void()> listener) {
        (void)owner;
        (void)listener;
        return false;
    }
};

// The table of held keys. Several physical keys may hold one virtual key
// (both Enter keys, both Shift keys), so each key counts its holders.
// Press and Release come from one thread (the event pump, or a test script).
class TKeyStateTable : public IKeyState {
public:
    bool IsKeyDown(int virtualKey) override;
    TKeySet TakePressed() override;
    bool SetChangeListener(const void* owner, std::function<void()> listener) override;
    void Press(int virtualKey);
    void Release(int virtualKey);
    // Every key up, and no press left to report (focus lost).
    void Clear();

private:
    std::array<std::atomic<uint8_t>, 256> FHeld{};
    // Bit k of word k / 64: key k went down since the last TakePressed.
    std::array<std::atomic<uint64_t>, 4> FPressed{};
    void Changed();
    std::mutex FListenerLock;
    std::vector<std::pair<const void*, std::function<void()>>> FListeners;
};

// The virtual keys a physical key (a USB usage number, as SDL's scancodes are)
// holds: up to two (a sided Shift also holds the plain Shift). The keypad
// keys follow NumLock: digits with it on, cursor keys without. Returns the count.
int VirtualKeysOfScancode(int scancode, bool numLock, int (&keys)[2]);

} // namespace kivo
