/*
 * Checks how a TMultiInput gathers input in two stages: a periodic poll reads keys and joystick
 * into shared atomic sets, and Update turns what the polls collected into the pressed, triggered
 * and repeated state of one frame. Most tests drive both stages by hand through simulated timers,
 * keys and joystick, so a frame is exactly one tick followed by one Update and the expected counts
 * are exact. A later group swaps in an SDL virtual joystick, and the last test runs the poll on a
 * real timer thread. The order of tick, key change and Update is the point of nearly every test,
 * as moving one changes which poll sees the input.
 */
#include "media/MultiInput.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/SdlPlatform.h"
#include "support/TestPlatform.h"
#include "support/TickCount.h"

namespace kivo {
namespace {

// Gives each test a fresh simulated platform and one TMultiInput whose poll timer is already
// running, so timer counts start at one and not at zero.
class MultiInputTest : public ::testing::Test {
protected:
    // One frame: a poll (the 10 ms timer), then the frame's Update.
    void Frame() {
        // The tick has to come first: Update works on what polls have already gathered, so the
        // other order would show each key one frame late.
        P.Timers.Tick();
        Input.Update();
    }
    void Hold(int vk) { P.Keys.Press(vk); }
    void Lift(int vk) { P.Keys.Release(vk); }

    // Declared before Input because Input is built from P.Services, and because members are
    // destroyed in reverse order, which lets Input stop its timer while the platform still exists.
    TTestPlatform P;
    TMultiInput Input{P.Services};
};

TEST_F(MultiInputTest, StartsThePollTimerAndStopsItWhenDestroyed) {
    EXPECT_EQ(P.Timers.RunningCount(), 1);
    {
        // Each instance starts a timer of its own, so the count goes from 1 to 2 and falls back
        // when this scope ends.
        TMultiInput second(P.Services);
        EXPECT_EQ(P.Timers.RunningCount(), 2);
    }
    EXPECT_EQ(P.Timers.RunningCount(), 1);
    EXPECT_EQ(Input.RepeatInterval, 4);
    EXPECT_EQ(Input.JoystickID, 0u);
    EXPECT_EQ(Input.NoJoystick.load(), 1);
}

TEST_F(MultiInputTest, NoTimerRaisesOutOfResources) {
    // The fixture's Input got its timer before this point, so the refusal only meets the instance
    // built below.
    P.Timers.SetRefuse(true);
    try {
        TMultiInput input(P.Services);
        FAIL() << "no exception";
    } catch (const EOutOfResources& e) {
        EXPECT_EQ(e.Message, "Timer could not be found.");
    }
}

TEST_F(MultiInputTest, DefaultKeyMap) {
    const auto& m = Input.KeyMap;
    EXPECT_EQ(m[ibDown][0], uint32_t(vkDown));
    EXPECT_EQ(m[ibDown][1], uint32_t(vkNumpad0 + 2));
    EXPECT_EQ(m[ibDown][2], uint32_t('J'));
    EXPECT_EQ(m[ibDown][3], 0u);
    EXPECT_EQ(m[ibUp][2], uint32_t('K'));
    // The zero in the third slot is a gap and not an end marker: 'Z' sits behind it and still
    // works, as the tests that press 'Z' for ibDecide show.
    const std::array<uint32_t, 8> decide{vkSpace, vkReturn, 0, 'Z', 0, 0, 0, 0};
    EXPECT_EQ(m[ibDecide], decide);
    // vkNumpad0 is listed here and also stands for digit 0, so one key can set two buttons.
    const std::array<uint32_t, 8> cancel{vkEscape, vkNumpad0, vkInsert, 'X', 'C', 'V', 'B', 'N'};
    EXPECT_EQ(m[ibCancel], cancel);
    EXPECT_EQ(m[ibDigit0 + 7][0], uint32_t(vkNumpad0 + 7));
    EXPECT_EQ(m[ibDigit0 + 7][1], uint32_t('7'));
    EXPECT_EQ(m[ibDecimal][0], uint32_t(vkDecimal));
    // These four have no keys in the map, yet later tests press Shift, Ctrl and the mouse buttons
    // and see them, so their state does not depend on KeyMap.
    for (int b : {ibMouseLeft, ibMouseRight, ibShift, ibCtrl})
        for (uint32_t key : m[b]) EXPECT_EQ(key, 0u) << b;
    Input.ClearKeyMap();
    for (const auto& slots : Input.KeyMap)
        for (uint32_t key : slots) EXPECT_EQ(key, 0u);
}

TEST_F(MultiInputTest, PressShorterThanAFrameIsTriggeredOnceAndNeverPressed) {
    P.Timers.Tick();
    Hold('Z');
    // Three polls run before one Update: the key is up, down, then up again. The press must be
    // remembered from the middle poll, while Pressed follows the last one, hence triggered but not
    // pressed.
    P.Timers.Tick();
    Lift('Z');
    P.Timers.Tick();
    Input.Update();
    EXPECT_TRUE(Input.IsTriggered(ibDecide));
    EXPECT_FALSE(Input.IsPressed(ibDecide));
    EXPECT_TRUE(Input.IsRepeated(ibDecide) == false);
    // A second Update with no new press has to clear Triggered, or one press would act in two
    // frames.
    Frame();
    EXPECT_FALSE(Input.IsTriggered(ibDecide));
    EXPECT_FALSE(Input.IsPressed(ibDecide));
}

TEST_F(MultiInputTest, EveryTapBetweenTwoPollsTriggersOnce) {
    // The window's events are taken in one go: the key is down and up again
    // before the poll looks, twenty times over.
    int triggered = 0, pressed = 0;
    for (int tap = 0; tap < 20; ++tap) {
        Hold(vkReturn);
        Lift(vkReturn);
        Frame();
        triggered += Input.IsTriggered(ibDecide);
        pressed += Input.IsPressed(ibDecide);
        // The second frame's poll finds the key up. Its triggers are added to the same total, so a
        // tap reported twice would give more than 20.
        Frame();
        triggered += Input.IsTriggered(ibDecide);
    }
    EXPECT_EQ(triggered, 20);
    EXPECT_EQ(pressed, 20) << "held for the one poll that saw the tap";
    Frame();
    EXPECT_FALSE(Input.IsPressed(ibDecide));

    // A key mapped to two buttons counts for both; Shift tapped counts too.
    Hold(vkNumpad0);
    Lift(vkNumpad0);
    Hold(vkShift);
    Lift(vkShift);
    Frame();
    EXPECT_TRUE(Input.IsTriggered(ibCancel));
    EXPECT_TRUE(Input.IsTriggered(ibDigit0));
    EXPECT_TRUE(Input.IsTriggered(ibShift));
}

TEST_F(MultiInputTest, TapsBeforeTheFocusWentDoNotCarryOver) {
    Hold('Z');
    Lift('Z');
    // Clearing the keys before any poll must also discard the remembered tap, not just the keys
    // that are down.
    P.Keys.Clear(); // the focus went
    Frame();
    EXPECT_FALSE(Input.IsTriggered(ibDecide));
    Hold('Z');
    Lift('Z');
    // The tap is made while active, but the only poll that could pick it up runs while inactive.
    // The frame after reactivation then shows that it was thrown away and not merely delayed.
    Application().SetActive(false);
    Frame();
    Application().SetActive(true);
    Frame();
    EXPECT_FALSE(Input.IsTriggered(ibDecide)) << "a tap while inactive is dropped";
}

TEST_F(MultiInputTest, HeldKeyRepeatsAtCounts1_24_28_32) {
    Hold(vkSpace);
    std::vector<int> pulses;
    // With one poll and one Update per frame, the frame number equals the hold count. The first
    // pulse comes with the press, the next at 24, and then one every RepeatInterval of 4: 28, 32,
    // 36, 40.
    for (int frame = 1; frame <= 40; ++frame) {
        Frame();
        EXPECT_TRUE(Input.IsPressed(ibDecide));
        EXPECT_EQ(Input.IsTriggered(ibDecide), frame == 1);
        // The raw set is compared and not just IsRepeated, so a pulse that carried a second button
        // would fail too.
        if (Input.Repeated.load() != 0) {
            EXPECT_EQ(Input.Repeated.load(), ButtonBit(ibDecide));
            pulses.push_back(frame);
        }
    }
    EXPECT_EQ(pulses, (std::vector<int>{1, 24, 28, 32, 36, 40}));
    Lift(vkSpace);
    Frame();
    EXPECT_EQ(Input.Repeated.load(), 0u);
}

// Both keys go down before the same poll, so both buttons are new in one frame, but a single
// button is chosen to repeat: ibCancel, not ibDown.
TEST_F(MultiInputTest, RepeatFollowsTheHighestTriggeredButton) {
    Hold(vkDown);
    Hold('X');
    Frame();
    EXPECT_EQ(Input.RepeatButton, ibCancel);
    EXPECT_EQ(Input.Repeated.load(), ButtonBit(ibCancel));
}

// Directions are numbered as on a numeric keypad: 2 down, 4 left, 6 right, 8 up and 0 for none.
// When two axes are held the newer press wins, and opposite keys cancel to 0.
TEST_F(MultiInputTest, Directions) {
    struct TCase {
        const char* Name;
        std::vector<int> First, Then;
        int Direction;
    };
    const TCase cases[] = {
        {"down", {vkDown}, {}, 2},
        {"left", {vkLeft}, {}, 4},
        {"right", {vkRight}, {}, 6},
        {"up", {vkUp}, {}, 8},
        {"up then right", {vkUp}, {vkRight}, 6},
        {"right then up", {vkRight}, {vkUp}, 8},
        {"left then down", {vkLeft}, {vkDown}, 2},
        {"down then left", {vkDown}, {vkLeft}, 4},
        {"left with right", {vkLeft, vkRight}, {}, 0},
        {"up with down", {vkUp, vkDown}, {}, 0},
        {"nothing", {}, {}, 0},
    };
    for (const TCase& c : cases) {
        for (int vk : c.First) Hold(vk);
        // This frame separates First from Then. Without it both keys would arrive in one poll and
        // there would be no newer press to prefer.
        Frame();
        for (int vk : c.Then) Hold(vk);
        Frame();
        EXPECT_EQ(Input.Direction.load(), c.Direction) << c.Name;
        for (int vk : c.First) Lift(vk);
        for (int vk : c.Then) Lift(vk);
        // Releasing everything and running a frame returns the direction to 0, so no case inherits
        // keys or press order from the one before.
        Frame();
        EXPECT_EQ(Input.Direction.load(), 0) << c.Name;
    }
}

TEST_F(MultiInputTest, AltBlocksOnlyTheMappedKeys) {
    Hold(vkMenu);
    Hold('Z');
    Hold(vkUp);
    Hold(vkShift);
    Hold(vkControl);
    Hold(vkLButton);
    Hold(vkRButton);
    Frame();
    // The whole set is compared: 'Z' and vkUp go through KeyMap and are held back by Alt, while
    // Shift, Ctrl and the mouse buttons are not.
    EXPECT_EQ(Input.Pressed.load(),
              ButtonBit(ibShift) | ButtonBit(ibCtrl) | ButtonBit(ibMouseLeft) | ButtonBit(ibMouseRight));
    // The blocked keys are still down, so once Alt is up the next poll sees them as new presses
    // and they trigger.
    Lift(vkMenu);
    Frame();
    EXPECT_TRUE(Input.IsPressed(ibDecide));
    EXPECT_TRUE(Input.IsTriggered(ibDecide));
    EXPECT_TRUE(Input.IsPressed(ibUp));
}

TEST_F(MultiInputTest, LosingTheFocusEmptiesEverySet) {
    Hold('Z');
    Frame();
    P.Timers.Tick(); // a new press waiting in NewlyPressed
    ASSERT_NE(Input.Pressed.load(), 0u);
    Application().SetActive(false);
    // Only a poll runs here, with no Update, so the poll itself has to empty Pressed, Triggered
    // and Repeated along with its own two sets.
    P.Timers.Tick();
    EXPECT_EQ(Input.Current.load(), 0u);
    EXPECT_EQ(Input.NewlyPressed.load(), 0u);
    EXPECT_EQ(Input.Pressed.load(), 0u);
    EXPECT_EQ(Input.Triggered.load(), 0u);
    EXPECT_EQ(Input.Repeated.load(), 0u);
    Application().SetActive(true);
    // 'Z' was never released. Because Current was emptied, the first active poll takes it for a
    // new press.
    Frame();
    EXPECT_TRUE(Input.IsTriggered(ibDecide)) << "held again after the focus returns";
}

// With nothing it reads changing, the poll's timer rests; each change wakes
// it, and the presses made meanwhile are seen on its next beat as before.
TEST_F(MultiInputTest, ThePollRestsUntilAKeyTheKeyMapOrTheFocusChanges) {
    P.Timers.Tick();
    EXPECT_EQ(P.Timers.RestingCount(), 1) << "nothing held, nothing tapped";
    Hold('Z');
    EXPECT_EQ(P.Timers.RestingCount(), 0) << "a press wakes it";
    Lift('Z');
    Frame();
    EXPECT_TRUE(Input.IsTriggered(ibDecide)) << "a tap made while it rested";
    EXPECT_EQ(P.Timers.RestingCount(), 0) << "the tap's button goes up on the next poll";
    Frame();
    EXPECT_EQ(Input.Pressed.load(), 0u);
    EXPECT_EQ(P.Timers.RestingCount(), 0) << "the poll that found it up";
    // The timer rests only after a poll that finds nothing different from the one before. The tap
    // therefore takes three polls: one sees it, one sees it gone, and this one sees no change.
    P.Timers.Tick();
    EXPECT_EQ(P.Timers.RestingCount(), 1);
    Hold(vkLeft);
    Frame();
    Frame();
    EXPECT_EQ(P.Timers.RestingCount(), 1) << "a key held still";
    // The poll is already resting at this point, so Pressed and Direction must keep their values
    // without a fresh read.
    Frame();
    EXPECT_TRUE(Input.IsPressed(ibLeft));
    EXPECT_EQ(Input.Direction.load(), 4);

    struct TCase {
        const char* Change;
        std::function<void()> Make;
        bool Wakes;
    };
    // The rows run in order on shared state: the release needs vkLeft held from above, the default
    // keys follow the emptied map, and the second loss of focus is no change because the first is
    // still in force.
    const TCase cases[] = {
        {"release", [&] { Lift(vkLeft); }, true},
        {"press of a key no button has", [&] { Hold('Q'); }, true},
        {"key map emptied", [&] { Input.ClearKeyMap(); }, true},
        {"default keys", [&] { Input.SetDefaultKeys(); }, true},
        {"focus lost", [&] { Application().SetActive(false); }, true},
        {"focus lost again", [&] { Application().SetActive(false); }, false},
        {"focus back", [&] { Application().SetActive(true); }, true},
        {"an update", [&] { Input.Update(); }, false},
    };
    for (const TCase& c : cases) {
        // A change needs one poll to be seen and another to find things steady, so three are
        // enough to bring the timer to rest before each case.
        for (int i = 0; i < 3; ++i) P.Timers.Tick();
        // Stops the test if the timer is still running, since waking could not be told from never
        // having rested.
        ASSERT_EQ(P.Timers.RestingCount(), 1) << c.Change;
        c.Make();
        EXPECT_EQ(P.Timers.RestingCount(), c.Wakes ? 0 : 1) << c.Change;
    }
    Lift('Q');
    Hold('X');
    Frame();
    EXPECT_TRUE(Input.IsTriggered(ibCancel)) << "the default keys are back";
}

TEST_F(MultiInputTest, FlushDropsEarlierPresses) {
    Hold('X');
    P.Timers.Tick();
    // The poll has already noted 'X' as a new press. Flush drops that press but leaves the held
    // key in Pressed, with no Update called in between.
    Input.Flush();
    EXPECT_FALSE(Input.IsTriggered(ibCancel));
    EXPECT_TRUE(Input.IsPressed(ibCancel));
}

TEST_F(MultiInputTest, KeypadAndDigitsAndSigns) {
    // The keypad's 3 and the top row's 5 land in the same run of digit buttons, each at ibDigit0
    // plus its value.
    Hold(vkNumpad0 + 3);
    Hold('5');
    Hold(vkAdd);
    Hold(vkDecimal);
    Frame();
    EXPECT_EQ(Input.Pressed.load(),
              ButtonBit(ibDigit0 + 3) | ButtonBit(ibDigit0 + 5) | ButtonBit(ibPlus) | ButtonBit(ibDecimal));
}

TEST(MultiInputJoystick, AxesAndButtons) {
    TTestPlatform p;
    // Must be set before the TMultiInput is built, because the constructor decides whether there
    // is a joystick to read.
    p.Joystick.SetPresent(true);
    TMultiInput input(p.Services);
    ASSERT_EQ(input.NoJoystick.load(), 0);
    // The dead zone reaches 8191 to each side of the centre 32767, from 24576 to 40958, and both
    // ends still count as centred.
    EXPECT_EQ(input.JoyXLow, 32767u - 8191u);
    EXPECT_EQ(input.JoyXHigh, 32767u + 8191u);
    struct TCase {
        uint32_t X, Y, Buttons;
        TInputButtons Expected;
    };
    // Button bits 0 and 2 both give ibDecide, bit 1 gives ibCancel, bits 3 to 5 give ibShift and
    // bit 6 gives nothing.
    const TCase cases[] = {
        {32767, 32767, 0, 0},
        {0, 32767, 0, ButtonBit(ibLeft)},
        {65535, 32767, 0, ButtonBit(ibRight)},
        {32767, 0, 0, ButtonBit(ibUp)},
        {32767, 65535, 0, ButtonBit(ibDown)},
        {input.JoyXLow, input.JoyYHigh, 0, 0}, // on the thresholds: still centred
        {32767, 32767, 0x01, ButtonBit(ibDecide)},
        {32767, 32767, 0x02, ButtonBit(ibCancel)},
        {32767, 32767, 0x04, ButtonBit(ibDecide)},
        {32767, 32767, 0x08, ButtonBit(ibShift)},
        {32767, 32767, 0x10, ButtonBit(ibShift)},
        {32767, 32767, 0x20, ButtonBit(ibShift)},
        {32767, 32767, 0x40, 0},
    };
    // Nothing is released between cases: each poll must replace the previous joystick state, or
    // bits from earlier rows would show up in the exact comparison.
    for (const TCase& c : cases) {
        p.Joystick.SetPosition({c.X, c.Y, c.Buttons});
        p.Timers.Tick();
        input.Update();
        EXPECT_EQ(input.Pressed.load(), c.Expected) << c.X << "," << c.Y << " " << c.Buttons;
    }
    // A read that fails later is skipped for that poll.
    p.Joystick.SetPosition({0, 32767, 0});
    // The position set just before is fully left, so a poll that used it despite the failed read
    // would report ibLeft.
    p.Joystick.SetReadable(false);
    p.Timers.Tick();
    input.Update();
    EXPECT_EQ(input.Pressed.load(), 0u);
}

// The program's own joystick (SDL's virtual one here) under the poll.
TEST(MultiInputJoystick, SdlJoystickTapsTriggerOnceAndAHeldAxisWalks) {
    TTestPlatform p;
    TServices services = p.Services;
    // Only the joystick is exchanged. Timers and keys stay simulated, so each poll still happens
    // exactly when the test ticks.
    services.Joystick = SdlServices().Joystick;
    if (services.Joystick->DeviceCount() > 0) GTEST_SKIP() << "a joystick is connected";
    ASSERT_TRUE(SdlAttachVirtualJoystick());
    {
        TMultiInput input(services);
        ASSERT_EQ(input.NoJoystick.load(), 0);
        auto frame = [&] {
            p.Timers.Tick();
            input.Update();
        };
        int triggered = 0, pressed = 0;
        for (int tap = 0; tap < 20; ++tap) {
            // The button is down and up again before the poll looks, as with the key taps, so the
            // joystick side must also remember a tap for one poll.
            SdlTapVirtualJoystickButton(0);
            frame();
            triggered += input.IsTriggered(ibDecide);
            pressed += input.IsPressed(ibDecide);
            frame();
            triggered += input.IsTriggered(ibDecide);
        }
        EXPECT_EQ(triggered, 20);
        EXPECT_EQ(pressed, 20) << "held for the one poll that saw the tap";

        // SDL's axes are signed with 0 at the centre, so -32768 is fully left and gives direction
        // 4. The three frames check that a held axis keeps its direction.
        SdlSetVirtualJoystickAxis(0, -32768);
        for (int f = 0; f < 3; ++f) {
            frame();
            EXPECT_EQ(input.Direction.load(), 4) << f;
        }
        // Axis 0 is centred before axis 1 moves, so 2 comes from the down direction alone.
        SdlSetVirtualJoystickAxis(0, 0);
        SdlSetVirtualJoystickAxis(1, 32767);
        frame();
        EXPECT_EQ(input.Direction.load(), 2);
        SdlSetVirtualJoystickAxis(1, 0);
        frame();
        EXPECT_EQ(input.Direction.load(), 0);

        // A tap while the application is inactive is dropped.
        SdlTapVirtualJoystickButton(1);
        Application().SetActive(false);
        frame();
        Application().SetActive(true);
        frame();
        EXPECT_FALSE(input.IsTriggered(ibCancel));

        // Unplugged, the joystick's reads fail and are skipped.
        SdlSetVirtualJoystickButton(0, true);
        frame();
        EXPECT_TRUE(input.IsPressed(ibDecide));
        // Button 0 is still held when the device goes, so an empty Pressed shows that a failed
        // read does not leave the last state stuck.
        SdlDetachVirtualJoystick();
        frame();
        EXPECT_EQ(input.Pressed.load(), 0u);
    }
    SdlDetachVirtualJoystick();
}

// A joystick's state is learnt by reading it, so the poll has to keep running even when nothing
// changes or the application is inactive. Three ticks would have put a keyboard-only poll to rest.
TEST(MultiInputJoystick, APollThatReadsAJoystickNeverRests) {
    TTestPlatform p;
    p.Joystick.SetPresent(true);
    TMultiInput input(p.Services);
    ASSERT_EQ(input.NoJoystick.load(), 0);
    for (bool active : {true, false}) {
        Application().SetActive(active);
        for (int i = 0; i < 3; ++i) p.Timers.Tick();
        EXPECT_EQ(p.Timers.RestingCount(), 0) << active;
    }
}

TEST(MultiInputJoystick, UnreadableAtStartIsNeverReadAgain) {
    TTestPlatform p;
    p.Joystick.SetPresent(true);
    p.Joystick.SetReadable(false);
    TMultiInput input(p.Services);
    EXPECT_EQ(input.NoJoystick.load(), 1);
    // The joystick now works and reports left plus button bit 0, which would give two buttons if
    // it were read. The failure at construction has settled the matter for this instance.
    p.Joystick.SetReadable(true);
    p.Joystick.SetPosition({0, 32767, 1});
    p.Timers.Tick();
    input.Update();
    EXPECT_EQ(input.Pressed.load(), 0u);
}

// The program's timers on threads of their own, each tick counted once it
// has run.
class TCountedThreadTimers : public ITimerService {
public:
    void GetPeriodRange(int& minMs, int& maxMs) override { FThreads.GetPeriodRange(minMs, maxMs); }
    std::unique_ptr<IPeriodicTimer> StartPeriodic(int periodMs, std::function<void()> tick) override {
        // The count is raised after the wrapped tick returns, so whoever waits on Ticks finds that
        // tick's results already stored.
        return FThreads.StartPeriodic(periodMs, [this, tick = std::move(tick)] {
            tick();
            Ticks.Tick();
        });
    }
    std::unique_ptr<IPeriodicTimer> StartResting(int periodMs, std::function<bool()> tick) override {
        return FThreads.StartResting(periodMs, [this, tick = std::move(tick)] {
            // The result is kept across the counting and returned unchanged, because it tells the
            // resting timer whether to go on.
            const bool goOn = tick();
            Ticks.Tick();
            return goOn;
        });
    }
    test::TTickCount Ticks;

private:
    // The callbacks started here use Ticks, which is declared first and therefore outlives this
    // member.
    TThreadTimerService FThreads;
};

TEST(MultiInputThreads, RealPollThreadFeedsTheMainThread) {
    TTestPlatform p;
    TCountedThreadTimers threads;
    TServices services = p.Services;
    // A plain pointer is stored, so threads is declared before input and is destroyed after it,
    // once input's timer is gone.
    services.Timers = &threads;
    TMultiInput input(services);
    p.Keys.Press('Z');
    // Until a poll on the timer's thread has seen the key.
    ASSERT_TRUE(threads.Ticks.WaitUntil([&] { return input.Current.load() != 0; }));
    // Safe to expect results only after the wait above: an Update that ran before the timer
    // thread's first poll of 'Z' would find nothing to trigger.
    input.Update();
    EXPECT_TRUE(input.IsPressed(ibDecide));
    EXPECT_TRUE(input.IsTriggered(ibDecide));
}

} // namespace
} // namespace kivo
