/*
 * Tracks which virtual keys are held and which went down since the last look, and translates USB
 * scancodes to virtual keys. Press and Release count holders in FHeld; Press also sets a bit in
 * FPressed, which TakePressed collects and clears, so a tap shorter than one poll is not lost.
 * Both arrays are atomics used without a lock, while the listeners have a mutex and are called
 * after the state has changed. The translation touches none of this state.
 */
#include "platform/KeyState.h"

namespace kivo {

bool TKeyStateTable::IsKeyDown(int virtualKey) {
    // Numbers outside the table read as up. Key 0 is allowed here, but Press refuses it, so it is
    // up as well.
    if (virtualKey < 0 || virtualKey > 255) return false;
    return FHeld[virtualKey].load() > 0;
}

TKeySet TKeyStateTable::TakePressed() {
    TKeySet keys;
    for (size_t word = 0; word < FPressed.size(); ++word) {
        // Reading and zeroing in one step means a press arriving meanwhile is either in this
        // result or left for the next call.
        const uint64_t bits = FPressed[word].exchange(0);
        // Bit 1 of word 1 is key 65, which is vkA.
        for (size_t bit = 0; bit < 64; ++bit)
            if (bits & (uint64_t{1} << bit)) keys.set(word * 64 + bit);
    }
    return keys;
}

bool TKeyStateTable::SetChangeListener(const void* owner, std::function<void()> listener) {
    std::lock_guard<std::mutex> guard(FListenerLock);
    // The old entry goes first, so an owner has at most one. The owner pointer is only compared,
    // never followed.
    std::erase_if(FListeners, [owner](const auto& entry) { return entry.first == owner; });
    if (listener) FListeners.emplace_back(owner, std::move(listener));
    return true;
}

void TKeyStateTable::Changed() {
    // Held while the listeners run, so removing one waits for a call in progress to end. A
    // listener must not call SetChangeListener itself, as this mutex is not recursive.
    std::lock_guard<std::mutex> guard(FListenerLock);
    for (auto& [owner, listener] : FListeners) listener();
}

void TKeyStateTable::Press(int virtualKey) {
    if (virtualKey <= 0 || virtualKey > 255) return;
    // Stopping at 255 keeps the 8-bit count from wrapping to 0. Load and add are separate steps,
    // which relies on there being a single writing thread.
    if (FHeld[virtualKey].load() < 255) FHeld[virtualKey].fetch_add(1);
    // Set before Changed, so a listener that wakes the reader has the press already in place.
    FPressed[static_cast<size_t>(virtualKey) / 64].fetch_or(uint64_t{1} << (virtualKey % 64));
    Changed();
}

void TKeyStateTable::Release(int virtualKey) {
    if (virtualKey <= 0 || virtualKey > 255) return;
    // A release without a press leaves 0 instead of wrapping to 255. This happens after Clear,
    // when a key that was still down is let go.
    if (FHeld[virtualKey].load() > 0) FHeld[virtualKey].fetch_sub(1);
    Changed();
}

void TKeyStateTable::Clear() {
    for (auto& held : FHeld) held.store(0);
    for (auto& pressed : FPressed)
        pressed.store(0);
    Changed();
}

namespace {

// USB usage numbers of the keyboard page (the values of SDL's scancodes).
enum : int {
    usA = 4,
    usZ = 29,
    us1 = 30,
    // The digit row runs from 1 to 9 and then 0, so 0 has the highest number; the keypad has the
    // same order.
    us0 = 39,
    usReturn = 40,
    usEscape = 41,
    usBackspace = 42,
    usTab = 43,
    usSpace = 44,
    usMinus = 45,
    usEquals = 46,
    usLeftBracket = 47,
    usRightBracket = 48,
    usBackslash = 49,
    usNonUsHash = 50,
    usSemicolon = 51,
    usApostrophe = 52,
    usGrave = 53,
    usComma = 54,
    usPeriod = 55,
    usSlash = 56,
    usCapsLock = 57,
    usF1 = 58,
    usF12 = 69,
    usPrintScreen = 70,
    usScrollLock = 71,
    usPause = 72,
    usInsert = 73,
    usHome = 74,
    usPageUp = 75,
    usDelete = 76,
    usEnd = 77,
    usPageDown = 78,
    usRight = 79,
    usLeft = 80,
    usDown = 81,
    usUp = 82,
    usNumLock = 83,
    usKpDivide = 84,
    usKpMultiply = 85,
    usKpMinus = 86,
    usKpPlus = 87,
    usKpEnter = 88,
    usKp1 = 89,
    usKp0 = 98,
    usKpPeriod = 99,
    usNonUsBackslash = 100,
    usApplication = 101,
    usF13 = 104,
    usF24 = 115,
    usLCtrl = 224,
    usLShift = 225,
    usLAlt = 226,
    usLGui = 227,
    usRCtrl = 228,
    usRShift = 229,
    usRAlt = 230,
    usRGui = 231,
};

// Fills only the first entry; the second keeps what it held, so a caller has to go by the returned
// count.
int One(int (&keys)[2], int key) {
    keys[0] = key;
    return 1;
}

int Two(int (&keys)[2], int sided, int plain) {
    keys[0] = sided;
    keys[1] = plain;
    return 2;
}

} // namespace

int VirtualKeysOfScancode(int sc, bool numLock, int (&keys)[2]) {
    if (sc >= usA && sc <= usZ) return One(keys, vkA + (sc - usA));
    // Usage 32, the key 3, gives 0x30 + 1 + 2 = 0x33. Zero is picked out because it comes first
    // among the virtual keys.
    if (sc >= us1 && sc <= us0) return One(keys, sc == us0 ? vk0 : vk0 + 1 + (sc - us1));
    if (sc >= usF1 && sc <= usF12) return One(keys, vkF1 + (sc - usF1));
    // The usages jump from 69 to 104 after F12, but the virtual keys go on without a gap: 104
    // gives 0x70 + 12 = 0x7C.
    if (sc >= usF13 && sc <= usF24) return One(keys, vkF1 + 12 + (sc - usF13));
    if (sc >= usKp1 && sc <= usKp0) {
        const int digit = sc == usKp0 ? 0 : 1 + (sc - usKp1);
        // The answer depends on NumLock at the time of the call: keypad 7 is 0x67 with it on and
        // vkHome with it off.
        if (numLock) return One(keys, vkNumpad0 + digit);
        // Indexed by the digit on the key, so entry 7 is Home and entry 5, the middle key, is
        // Clear.
        static const int kCursor[10] = {vkInsert, vkEnd,  vkDown, vkNext, vkLeft,
                                        vkClear,  vkRight, vkHome, vkUp,   vkPrior};
        return One(keys, kCursor[digit]);
    }
    switch (sc) {
    case usReturn:
    case usKpEnter: return One(keys, vkReturn);
    case usEscape: return One(keys, vkEscape);
    case usBackspace: return One(keys, vkBack);
    case usTab: return One(keys, vkTab);
    case usSpace: return One(keys, vkSpace);
    case usMinus: return One(keys, vkOemMinus);
    case usEquals: return One(keys, vkOemPlus);
    case usLeftBracket: return One(keys, vkOemOpenBracket);
    case usRightBracket: return One(keys, vkOemCloseBracket);
    case usBackslash:
    case usNonUsHash: return One(keys, vkOemBackslash);
    case usSemicolon: return One(keys, vkOemSemicolon);
    case usApostrophe: return One(keys, vkOemQuote);
    case usGrave: return One(keys, vkOemTilde);
    case usComma: return One(keys, vkOemComma);
    case usPeriod: return One(keys, vkOemPeriod);
    case usSlash: return One(keys, vkOemSlash);
    case usCapsLock: return One(keys, vkCapital);
    case usPrintScreen: return One(keys, vkSnapshot);
    case usScrollLock: return One(keys, vkScroll);
    case usPause: return One(keys, vkPause);
    case usInsert: return One(keys, vkInsert);
    case usHome: return One(keys, vkHome);
    case usPageUp: return One(keys, vkPrior);
    case usDelete: return One(keys, vkDelete);
    case usEnd: return One(keys, vkEnd);
    case usPageDown: return One(keys, vkNext);
    case usRight: return One(keys, vkRight);
    case usLeft: return One(keys, vkLeft);
    case usDown: return One(keys, vkDown);
    case usUp: return One(keys, vkUp);
    case usNumLock: return One(keys, vkNumLock);
    case usKpDivide: return One(keys, vkDivide);
    case usKpMultiply: return One(keys, vkMultiply);
    case usKpMinus: return One(keys, vkSubtract);
    case usKpPlus: return One(keys, vkAdd);
    // The period follows NumLock as the keypad digits do.
    case usKpPeriod: return One(keys, numLock ? vkDecimal : vkDelete);
    case usNonUsBackslash: return One(keys, vkOem102);
    case usApplication: return One(keys, vkApps);
    // The sided key comes first, then the plain one, so left Control gives 0xA2 and 0x11 and a
    // test for either number finds it.
    case usLCtrl: return Two(keys, vkLControl, vkControl);
    case usRCtrl: return Two(keys, vkRControl, vkControl);
    case usLShift: return Two(keys, vkLShift, vkShift);
    case usRShift: return Two(keys, vkRShift, vkShift);
    case usLAlt: return Two(keys, vkLMenu, vkMenu);
    case usRAlt: return Two(keys, vkRMenu, vkMenu);
    case usLGui: return One(keys, vkLWin);
    case usRGui: return One(keys, vkRWin);
    // An unlisted scancode holds no virtual key, and the array is left untouched.
    default: return 0;
    }
}

} // namespace kivo
