/*
 * Turns keyboard, mouse and joystick state into button sets that the game reads frame by frame.
 * Poll samples the devices on the timer's thread into Current and gathers fresh presses in
 * NewlyPressed; Update moves both into Pressed and Triggered, then derives Repeated and Direction
 * from them. FLock keeps a sample, a latch and a key-map change from overlapping. The poll may be
 * resting, so the methods here that change what it reads end with WakePoll.
 */
#include "media/MultiInput.h"

#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/Joystick.h"
#include "platform/KeyState.h"
#include "platform/PeriodicTimer.h"

namespace kivo {

namespace {
constexpr int kPollPeriodMs = 10;
} // namespace

TMultiInput* GameInput = nullptr;

TMultiInput::TMultiInput(const TServices& services) : FServices(services) {
    SetDefaultKeys();
    InitJoystick();
    FServices.Timers->GetPeriodRange(TimerPeriod.Min, TimerPeriod.Max);
    // Where the keys tell of their changes, the poll rests while nothing it
    // reads changes, and the keys and the application's activity wake it.
    const bool told = FServices.Keys->SetChangeListener(this, [this] { WakePoll(); });
    if (told) {
        Application().SetActivityListener(this, [this] { WakePoll(); });
        FTimer = FServices.Timers->StartResting(kPollPeriodMs, [this] { return Poll(); });
    } else {
        FTimer = FServices.Timers->StartPeriodic(kPollPeriodMs, [this] { Poll(); });
    }
    // No destructor runs for a constructor that throws, so the listeners holding this have to be
    // removed here first.
    if (!FTimer) {
        StopListening();
        throw EOutOfResources("Timer could not be found.");
    }
    FWakeTarget.store(FTimer.get());
}

TMultiInput::~TMultiInput() {
    // The order matters: with the target null new wakes do nothing, StopListening then waits out a
    // wake that had already loaded the pointer, and after that the timer can be destroyed.
    FWakeTarget.store(nullptr);
    StopListening();
    FTimer.reset();
}

void TMultiInput::StopListening() {
    // Each waits for a call in progress.
    FServices.Keys->SetChangeListener(this, nullptr);
    Application().SetActivityListener(this, nullptr);
}

void TMultiInput::WakePoll() {
    if (IPeriodicTimer* timer = FWakeTarget.load()) timer->Wake();
}

void TMultiInput::ClearKeyMap() {
    {
        std::lock_guard<std::mutex> guard(FLock);
        for (auto& slots : KeyMap) slots.fill(0);
    }
    WakePoll();
}

void TMultiInput::SetDefaultKeys() {
    // ClearKeyMap locks FLock itself and the mutex is not recursive, so it has to finish before
    // the lock is taken here.
    ClearKeyMap();
    std::unique_lock<std::mutex> guard(FLock);
    auto set = [this](int button, std::initializer_list<uint32_t> keys) {
        int slot = 0;
        // A list may hold at most kKeySlots keys; the cancel button uses all eight. A 0 in a list
        // leaves its slot empty, and Poll skips it.
        for (uint32_t key : keys) KeyMap[button][slot++] = key;
    };
    set(ibDown, {vkDown, vkNumpad0 + 2, vkA + ('J' - 'A')});
    set(ibLeft, {vkLeft, vkNumpad0 + 4, vkA + ('H' - 'A')});
    set(ibRight, {vkRight, vkNumpad0 + 6, vkA + ('L' - 'A')});
    set(ibUp, {vkUp, vkNumpad0 + 8, vkA + ('K' - 'A')});
    set(ibDecide, {vkSpace, vkReturn, 0, vkA + ('Z' - 'A')});
    set(ibCancel, {vkEscape, vkNumpad0, vkInsert, vkA + ('X' - 'A'), vkA + ('C' - 'A'), vkA + ('V' - 'A'),
                   vkA + ('B' - 'A'), vkA + ('N' - 'A')});
    for (int d = 0; d <= 9; ++d)
        set(ibDigit0 + d, {static_cast<uint32_t>(vkNumpad0 + d), static_cast<uint32_t>(vk0 + d)});
    set(ibPlus, {vkAdd});
    set(ibMinus, {vkSubtract});
    set(ibMultiply, {vkMultiply});
    set(ibDivide, {vkDivide});
    set(ibDecimal, {vkDecimal});
    guard.unlock();
    WakePoll();
}

void TMultiInput::InitJoystick() {
    IJoystick& joystick = *FServices.Joystick;
    TJoystickCaps caps;
    TJoystickPosition position;
    uint32_t xLow = 0, xHigh = 0, yLow = 0, yHigh = 0;
    bool usable = false;
    if (joystick.DeviceCount() > 0 && joystick.GetCaps(JoystickID, caps)) {
        auto thresholds = [](uint32_t min, uint32_t max, uint32_t& low, uint32_t& high) {
            const uint32_t centre = (min + max) / 2;
            // The dead zone is a quarter of the half range on each side of the centre. For 0 to
            // 65535 the centre is 32767 and the reach 8191, giving 24576 and 40958; Poll needs a
            // position beyond these to count a direction.
            const uint32_t reach = ((max - min) / 2) * 25 / 100;
            low = centre - reach;
            high = centre + reach;
        };
        thresholds(caps.XMin, caps.XMax, xLow, xHigh);
        thresholds(caps.YMin, caps.YMax, yLow, yHigh);
        usable = joystick.GetPosition(JoystickID, position);
    }
    // The poll reads these on its thread.
    std::unique_lock<std::mutex> guard(FLock);
    if (usable) {
        JoyXLow = xLow;
        JoyXHigh = xHigh;
        JoyYLow = yLow;
        JoyYHigh = yHigh;
    }
    NoJoystick.store(usable ? 0 : 1);
    guard.unlock();
    WakePoll();
}

bool TMultiInput::Poll() {
    std::lock_guard<std::mutex> guard(FLock);
    if (!Application().Active()) {
        Current.store(0);
        NewlyPressed.store(0);
        Pressed.store(0);
        Triggered.store(0);
        Repeated.store(0);
        // Presses made meanwhile do not carry over.
        FServices.Keys->TakePressed();
        TJoystickPosition ignored;
        if (NoJoystick.load()) return false; // the next polls would empty the same sets
        FServices.Joystick->GetPosition(JoystickID, ignored);
        return true;
    }
    const TInputButtons old = Current.load();
    TInputButtons now = 0;
    TJoystickPosition joy;
    if (!NoJoystick.load() && FServices.Joystick->GetPosition(JoystickID, joy)) {
        if (joy.X < JoyXLow) now |= ButtonBit(ibLeft);
        if (joy.X > JoyXHigh) now |= ButtonBit(ibRight);
        if (joy.Y < JoyYLow) now |= ButtonBit(ibUp);
        if (joy.Y > JoyYHigh) now |= ButtonBit(ibDown);
        if (joy.Buttons & 0x01) now |= ButtonBit(ibDecide);
        if (joy.Buttons & 0x02) now |= ButtonBit(ibCancel);
        if (joy.Buttons & 0x04) now |= ButtonBit(ibDecide);
        if (joy.Buttons & 0x38) now |= ButtonBit(ibShift);
    }
    IKeyState& keys = *FServices.Keys;
    // A key that went down since the last poll counts as held for this one,
    // so a tap between two polls is seen.
    const TKeySet tapped = keys.TakePressed();
    auto down = [&](uint32_t key) {
        return key < tapped.size() && (tapped[key] || keys.IsKeyDown(static_cast<int>(key)));
    };
    // While Alt is held the key map is passed over, so Alt+Return does not count as ibDecide;
    // mouse buttons, Shift and Ctrl below still register.
    if (!down(vkMenu))
        for (int button = 0; button < kInputButtonCount; ++button)
            for (uint32_t key : KeyMap[button])
                if (key != 0 && down(key)) {
                    now |= ButtonBit(button);
                    break;
                }
    if (down(vkLButton)) now |= ButtonBit(ibMouseLeft);
    if (down(vkRButton)) now |= ButtonBit(ibMouseRight);
    if (down(vkShift)) now |= ButtonBit(ibShift);
    if (down(vkControl)) now |= ButtonBit(ibCtrl);
    Current.store(now);
    // Bits that were clear in the previous sample are new presses. They are added rather than
    // stored because several polls may run before one Update, and the second would otherwise wipe
    // out a press seen by the first.
    NewlyPressed.fetch_or(now & ~old);
    // With no tap to drop and no joystick to read, the next polls would find
    // the same buttons until a key changes.
    return !NoJoystick.load() || tapped.any() || now != old;
}

void TMultiInput::Update() {
    {
        // The lock keeps a poll from running between the two reads, so both sets end at the same
        // sample.
        std::lock_guard<std::mutex> guard(FLock);
        Pressed.store(Current.load());
        Triggered.store(NewlyPressed.exchange(0));
    }
    UpdateRepeat();
    UpdateDirection();
}

void TMultiInput::Flush() {
    Update();
    Update();
}

void TMultiInput::UpdateRepeat() {
    const TInputButtons triggered = Triggered.load();
    if (triggered != 0) {
        RepeatCount = 1;
        // When several buttons trigger together, the highest-numbered one takes over the repeat.
        for (int b = kInputButtonCount - 1; b >= 0; --b)
            if (triggered & ButtonBit(b)) {
                RepeatButton = static_cast<uint8_t>(b);
                break;
            }
    }
    Repeated.store(0);
    if (RepeatCount <= 0 || !(Pressed.load() & ButtonBit(RepeatButton))) return;
    // Fires on the trigger's own frame, then from six intervals on at each interval. With
    // RepeatInterval 4 the counts are 1, 24, 28, 32 and so on; an interval of 0 or less gives the
    // first alone.
    if (RepeatCount == 1 || (RepeatCount >= 6 * RepeatInterval && RepeatInterval > 0 &&
                             RepeatCount % RepeatInterval == 0))
        Repeated.store(ButtonBit(RepeatButton));
    ++RepeatCount;
}

void TMultiInput::UpdateDirection() {
    const TInputButtons pressed = Pressed.load();
    auto held = [pressed](int b) { return (pressed & ButtonBit(b)) ? 1 : 0; };
    int dx = held(ibRight) - held(ibLeft);
    int dy = held(ibDown) - held(ibUp);
    if (dx != 0 && dy != 0) {
        // LastAxis remembers the axis last held alone, 1 for horizontal, and a diagonal goes to
        // the other one. Holding right and then adding down turns the direction from 6 to 2.
        if (LastAxis == 0)
            dy = 0;
        else
            dx = 0;
    } else if (dx != 0) {
        LastAxis = 1;
    } else if (dy != 0) {
        LastAxis = 0;
    }
    Direction.store(dy > 0 ? 2 : dx < 0 ? 4 : dx > 0 ? 6 : dy < 0 ? 8 : 0);
}

} // namespace kivo
