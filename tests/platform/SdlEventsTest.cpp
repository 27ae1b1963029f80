// The real event path: SDL's queue through the SDL event source into events
// and the key table.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Events.h"
#include "platform/Joystick.h"
#include "platform/KeyState.h"
#include "platform/MainQueue.h"
#include "platform/SdlPlatform.h"
#include "platform/SdlWindowWait.h"
#include "platform/Services.h"
#include "support/ScratchFolder.h"

namespace kivo {
namespace {

std::vector<TPlatformEvent> Drain() {
    std::vector<TPlatformEvent> events;
    TPlatformEvent e;
    while (SdlServices().Events->Poll(e))
        events.push_back(e);
    return events;
}

constexpr int kReturn = 40, kKpEnter = 88, kKp2 = 90, kLShift = 225, kF4 = 61, kZ = 29;

TEST(SdlEvents, BothEnterKeysHoldOneVirtualKey) {
    IKeyState& keys = *SdlServices().Keys;
    SdlPushKey(kReturn, true, false, false);
    SdlPushKey(kKpEnter, true, true, false);
    SdlPushKey(kReturn, false, false, false);
    auto events = Drain();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].Kind, TEventKind::KeyDown);
    EXPECT_EQ(events[0].VirtualKey, vkReturn);
    EXPECT_EQ(events[1].VirtualKey, vkReturn);
    EXPECT_EQ(events[2].Kind, TEventKind::KeyUp);
    EXPECT_TRUE(keys.IsKeyDown(vkReturn)) << "the keypad Enter still holds it";
    SdlPushKey(kKpEnter, false, true, false);
    Drain();
    EXPECT_FALSE(keys.IsKeyDown(vkReturn));
}

TEST(SdlEvents, KeypadFollowsNumLockAndReleasesWhatItPressed) {
    IKeyState& keys = *SdlServices().Keys;
    SdlPushKey(kKp2, true, true, false);
    Drain();
    EXPECT_TRUE(keys.IsKeyDown(vkNumpad0 + 2));
    EXPECT_FALSE(keys.IsKeyDown(vkDown));
    SdlPushKey(kKp2, false, false, false); // NumLock went off meanwhile
    Drain();
    EXPECT_FALSE(keys.IsKeyDown(vkNumpad0 + 2));
    SdlPushKey(kKp2, true, false, false);
    Drain();
    EXPECT_TRUE(keys.IsKeyDown(vkDown));
    SdlPushKey(kKp2, false, false, false);
    Drain();
    EXPECT_FALSE(keys.IsKeyDown(vkDown));
}

TEST(SdlEvents, ShiftHoldsBothItsVirtualKeysAndRepeatsDoNotCount) {
    IKeyState& keys = *SdlServices().Keys;
    SdlPushKey(kLShift, true, false, false);
    SdlPushKey(kLShift, true, false, false, true);
    auto events = Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].VirtualKey, vkShift);
    EXPECT_TRUE(events[1].Repeat);
    EXPECT_TRUE(keys.IsKeyDown(vkShift));
    EXPECT_TRUE(keys.IsKeyDown(vkLShift));
    SdlPushKey(kLShift, false, false, false);
    Drain();
    EXPECT_FALSE(keys.IsKeyDown(vkShift)) << "one release undoes one press, whatever repeated";
    EXPECT_FALSE(keys.IsKeyDown(vkLShift));
}

TEST(SdlEvents, AltF4AsksToCloseAndF4AloneIsAKey) {
    SdlPushKey(kF4, true, false, true);
    SdlPushKey(kF4, false, false, true);
    SdlPushKey(kF4, true, false, false);
    SdlPushQuit();
    auto events = Drain();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].Kind, TEventKind::CloseRequest);
    EXPECT_EQ(events[1].Kind, TEventKind::KeyUp);
    EXPECT_EQ(events[2].Kind, TEventKind::KeyDown);
    EXPECT_EQ(events[2].VirtualKey, vkF4);
    EXPECT_FALSE(events[2].Alt);
    EXPECT_EQ(events[3].Kind, TEventKind::CloseRequest);
    SdlPushKey(kF4, false, false, false);
    Drain();
}

TEST(SdlEvents, AKeyDownAndUpInOneBatchIsReportedAsPressed) {
    IKeyState& keys = *SdlServices().Keys;
    keys.TakePressed();
    SdlPushKey(kZ, true, false, false);
    SdlPushKey(kZ, false, false, false);
    Drain();
    EXPECT_FALSE(keys.IsKeyDown('Z'));
    const TKeySet pressed = keys.TakePressed();
    EXPECT_TRUE(pressed['Z']);
    EXPECT_EQ(pressed.count(), 1u);
    EXPECT_FALSE(keys.TakePressed()['Z']) << "each press is reported once";
    SdlPushKey(kLShift, true, false, false, true); // a repeat is no new press
    Drain();
    EXPECT_TRUE(keys.TakePressed().none());
}

TEST(SdlEvents, ABatchAsksTheWindowSystemOnceAndNotRightAfterAWait) {
    IEventSource& events = *SdlServices().Events;
    Drain();
    int64_t looks = SdlWindowSystemLooks();
    Drain();
    EXPECT_EQ(SdlWindowSystemLooks(), looks + 1) << "an empty batch asks once";
    looks = SdlWindowSystemLooks();
    SdlPushKey(kZ, true, false, false);
    SdlPushKey(kZ, false, false, false);
    SdlPushQuit();
    EXPECT_EQ(Drain().size(), 3u) << "what is queued is handed out in full";
    EXPECT_EQ(SdlWindowSystemLooks(), looks + 1) << "and the batch asks once, when it is used up";

    looks = SdlWindowSystemLooks();
    EXPECT_FALSE(events.Wait(1));
    TPlatformEvent e;
    EXPECT_FALSE(events.Poll(e));
    EXPECT_EQ(SdlWindowSystemLooks(), looks + 1) << "the wait asked; the poll after it does not";
    EXPECT_FALSE(events.Poll(e));
    EXPECT_EQ(SdlWindowSystemLooks(), looks + 2) << "the next batch asks again";

    // An event queued during the wait is taken by the poll after it.
    looks = SdlWindowSystemLooks();
    SdlPushKey(kZ, true, false, false);
    EXPECT_TRUE(events.Wait(1000));
    ASSERT_TRUE(events.Poll(e));
    EXPECT_EQ(e.Kind, TEventKind::KeyDown);
    EXPECT_FALSE(events.Poll(e));
    EXPECT_EQ(SdlWindowSystemLooks(), looks + 1);
    SdlPushKey(kZ, false, false, false);
    Drain();
}

TEST(SdlEvents, AMessagePostedFromAnotherThreadEndsTheWait) {
    IEventSource& events = *SdlServices().Events;
    TPlatformEvent e;
    events.Wait(0);
    while (events.Poll(e)) {
    }
    MainQueue().SetWaiting(true);
    std::thread poster([] { MainQueue().Post([] {}); });
    // Only the post can end the wait before its time (which no slow machine
    // reaches): the wait then tells that something came.
    EXPECT_TRUE(events.Wait(60000));
    poster.join();
    MainQueue().SetWaiting(false);
    MainQueue().Reset();
    EXPECT_FALSE(events.Poll(e)) << "the wake-up is no event of the player's";
}

// Opens a 320 x 240 window on X and lets its first events (mapping,
// exposure, focus) come and go: for half a second, and then until a wait of
// a tenth of a second finds nothing (a busy X server may answer late).
bool OpenSettledX11Window(IDisplay& display, const char* title) {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (display.Open(title) != kDisplayOk || display.SetWindowed(320, 240) != kDisplayOk) return false;
    using Clock = std::chrono::steady_clock;
    for (const auto until = Clock::now() + std::chrono::milliseconds(500); Clock::now() < until;) {
        SdlServices().Events->Wait(20);
        Drain();
    }
    for (int i = 0; i < 100 && SdlServices().Events->Wait(100); ++i)
        Drain();
    Drain();
    return true;
}

// The program's clock replaced by a virtual one for a test's lifetime.
class TVirtualClockInUse {
public:
    TVirtualClockInUse() { SetClock(&Clock); }
    ~TVirtualClockInUse() { SetClock(nullptr); }
    TVirtualClockInUse(const TVirtualClockInUse&) = delete;
    TVirtualClockInUse& operator=(const TVirtualClockInUse&) = delete;
    TVirtualClock Clock{100000};
};

// The display's start failure says what took the window away, and names
// only what is so: with no display named, that none is; with one named,
// SDL's own reason why it did not start there; SDL_VIDEODRIVER only when it
// is set. When SDL's video does not start at all on the drivers that
// SDL_VIDEODRIVER asks for, the failure names them, the displays they need
// as they are set, and why they did not start.
TEST(SdlDisplay, TheNoDisplayMessageNamesWhatTookTheWindowAway) {
    using TField = std::pair<std::string TDisplayStart::*, std::string>;
    struct TCase {
        std::vector<TField> Start;
        const char* Message;
    };
    const auto VideoDriver = &TDisplayStart::VideoDriver, XDisplay = &TDisplayStart::XDisplay,
               WaylandDisplay = &TDisplayStart::WaylandDisplay,
               X11Reason = &TDisplayStart::X11Reason,
               WaylandReason = &TDisplayStart::WaylandReason, Fallback = &TDisplayStart::Fallback,
               SdlReason = &TDisplayStart::SdlReason;
    const char* const noRuntime =
        "XDG_RUNTIME_DIR is not set, so the display's socket cannot be found";
    const TCase cases[] = {
        {{{Fallback, "offscreen"}},
         "no display: DISPLAY and WAYLAND_DISPLAY are not set, so there is no screen to open a "
         "window on"},
        {{{XDisplay, ":99"},
          {X11Reason, "x11 not available: Connection reset by peer"},
          {Fallback, "offscreen"}},
         "no display: SDL's x11 video driver does not start on DISPLAY=:99 (x11 not available: "
         "Connection reset by peer), and the video driver \"offscreen\" it falls back to shows "
         "nothing"},
        {{{XDisplay, ":5"}, {Fallback, "dummy"}},
         "no display: SDL's x11 video driver does not start on DISPLAY=:5 (no reason given), and "
         "the video driver \"dummy\" it falls back to shows nothing"},
        {{{WaylandDisplay, "wayland-1"}, {Fallback, "offscreen"}},
         "no display: SDL's video does not start on WAYLAND_DISPLAY=wayland-1, and the video "
         "driver \"offscreen\" it falls back to shows nothing"},
        {{{WaylandDisplay, "wayland-1"}, {WaylandReason, noRuntime}, {Fallback, "offscreen"}},
         "no display: SDL's video does not start on WAYLAND_DISPLAY=wayland-1 (XDG_RUNTIME_DIR is "
         "not set, so the display's socket cannot be found), and the video driver \"offscreen\" "
         "it falls back to shows nothing"},
        {{{VideoDriver, "kmsdrm,evdev"}, {Fallback, "evdev"}},
         "no display: DISPLAY and WAYLAND_DISPLAY are not set, so there is no screen to open a "
         "window on (SDL_VIDEODRIVER=kmsdrm,evdev)"},
        {{{VideoDriver, "x11"}, {SdlReason, "x11 not available"}},
         "no display: SDL_VIDEODRIVER=x11 asks for SDL's x11 video driver, which does not start "
         "with DISPLAY not set (x11 not available)"},
        {{{VideoDriver, "x11"},
          {XDisplay, ":9973"},
          {X11Reason, "x11 not available: Connection refused"},
          {SdlReason, "x11 not available"}},
         "no display: SDL_VIDEODRIVER=x11 asks for SDL's x11 video driver, which does not start "
         "with DISPLAY=:9973 (x11 not available: Connection refused)"},
        {{{VideoDriver, "wayland"}, {WaylandDisplay, "wayland-77"}, {WaylandReason, noRuntime}},
         "no display: SDL_VIDEODRIVER=wayland asks for SDL's wayland video driver, which does not "
         "start with WAYLAND_DISPLAY=wayland-77 (XDG_RUNTIME_DIR is not set, so the display's "
         "socket cannot be found)"},
        {{{VideoDriver, "wayland,x11"},
          {WaylandDisplay, "wayland-77"},
          {WaylandReason, noRuntime},
          {SdlReason, "x11 not available"}},
         "no display: SDL_VIDEODRIVER=wayland,x11 asks for SDL's video drivers wayland, x11, which "
         "do not start with WAYLAND_DISPLAY=wayland-77 and DISPLAY not set (XDG_RUNTIME_DIR is "
         "not set, so the display's socket cannot be found; x11 not available)"},
        {{{VideoDriver, "kmsdrm"}, {SdlReason, "kmsdrm not available"}},
         "no display: SDL_VIDEODRIVER=kmsdrm asks for SDL's kmsdrm video driver, which does not "
         "start (kmsdrm not available)"},
    };
    for (const TCase& c : cases) {
        TDisplayStart start;
        for (const auto& [field, value] : c.Start)
            start.*field = value;
        EXPECT_EQ(NoDisplayMessage(start), c.Message)
            << start.VideoDriver << " " << start.XDisplay << " " << start.WaylandDisplay;
    }
}

// The display opened in a fresh process of this test program (SDL's video
// starts there for the first time), on the X display given, with SDL free
// to choose its video driver: the result of the open and its error.
struct TOpened {
    int Status = -1;
    std::string Said;
    std::string Printed;  // what the process wrote to standard error
};
// environment: the arguments of env(1) that set the child's environment.
TOpened OpenInAFreshProcessWith(const std::string& environment) {
    test::TScratchFolder folder;
    const std::string said = folder.File("said.txt");
    const std::string printed = folder.File("printed.txt");
    std::string command = "env " + environment + " ASAN_OPTIONS=detect_leaks=0 ";
    command += "KIVO_TEST_OPEN_DISPLAY=" + said + " ";
    command += "/proc/" + std::to_string(getpid()) +
               "/exe --gtest_filter=SdlDisplay.OpensTheDisplayItIsGiven >/dev/null 2>" + printed;
    TOpened opened;
    opened.Status = std::system(command.c_str());
    std::ifstream in(said);
    std::getline(in, opened.Said);
    std::ifstream err(printed);
    opened.Printed.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return opened;
}
// display empty: with DISPLAY unset too.
TOpened OpenInAFreshProcess(const std::string& display, const std::string& authority = "") {
    std::string environment = "-u SDL_VIDEODRIVER -u WAYLAND_DISPLAY ";
    environment += display.empty() ? std::string("-u DISPLAY") : "DISPLAY=" + display;
    if (!authority.empty()) environment += " XAUTHORITY=" + authority;
    return OpenInAFreshProcessWith(environment);
}

// The child of the tests that open a display in a fresh process (skipped on
// its own): "ok", or the open's error.
TEST(SdlDisplay, OpensTheDisplayItIsGiven) {
    const char* said = std::getenv("KIVO_TEST_OPEN_DISPLAY");
    if (!said) GTEST_SKIP() << "run by the tests that open a display in a fresh process";
    IDisplay& display = *SdlServices().Display;
    const int result = display.Open("opened in a fresh process");
    std::ofstream(said) << (result == kDisplayOk ? std::string("ok") : display.ErrorName()) << "\n";
    display.Close();
}

// With no display named and SDL free to choose its driver, the failure
// says so, and nothing else is printed: no probe runs for a display that
// nothing names.
TEST(SdlDisplay, NoDisplayNamedSaysSoAndNothingElse) {
    const TOpened opened = OpenInAFreshProcess("");
    EXPECT_EQ(opened.Said, "no display: DISPLAY and WAYLAND_DISPLAY are not set, so there is no "
                           "screen to open a window on");
    EXPECT_EQ(opened.Printed, "");
}

// A driver or a display asked for that is not there: the failure says what
// was asked for and why it did not start, and it is the only word of it (no
// library prints a line of its own).
TEST(SdlDisplay, WhatWasAskedForAndIsNotThereIsNamedAndNothingElse) {
    test::TScratchFolder runtime;
    const std::string noRuntime = "XDG_RUNTIME_DIR is not set, so the display's socket cannot be "
                                  "found";
    struct TCase {
        std::string Environment, Said;
    };
    const TCase cases[] = {
        {"-u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11",
         "no display: SDL_VIDEODRIVER=x11 asks for SDL's x11 video driver, which does not start "
         "with DISPLAY not set (x11 not available)"},
        {"-u DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR WAYLAND_DISPLAY=kivo-none",
         "no display: SDL's video does not start on WAYLAND_DISPLAY=kivo-none (" + noRuntime +
             "), and the video driver \"offscreen\" it falls back to shows nothing"},
        {"-u DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR=" + runtime.Path() +
             " WAYLAND_DISPLAY=kivo-none",
         "no display: SDL's video does not start on WAYLAND_DISPLAY=kivo-none (no socket " +
             runtime.Path() +
             "kivo-none: No such file or directory), and the video driver \"offscreen\" it falls "
             "back to shows nothing"},
        {"-u DISPLAY -u XDG_RUNTIME_DIR SDL_VIDEODRIVER=wayland WAYLAND_DISPLAY=kivo-none",
         "no display: SDL_VIDEODRIVER=wayland asks for SDL's wayland video driver, which does not "
         "start with WAYLAND_DISPLAY=kivo-none (" + noRuntime + ")"},
    };
    std::vector<TCase> all(std::begin(cases), std::end(cases));
    // With an X display as well, the window opens there without a word.
    if (const char* x = std::getenv("DISPLAY"); x && *x)
        all.push_back({"-u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR WAYLAND_DISPLAY=kivo-none", "ok"});
    for (const TCase& c : all) {
        const TOpened opened = OpenInAFreshProcessWith("-u WAYLAND_SOCKET " + c.Environment);
        EXPECT_EQ(opened.Said, c.Said) << c.Environment;
        EXPECT_EQ(opened.Printed, "") << c.Environment;
    }
}

// An X display that nobody serves: SDL falls back to a driver that shows
// nothing, the x11 driver is asked again by name, and the failure says why
// it did not start.
TEST(SdlDisplay, AnXDisplayThatDoesNotAnswerFailsWithTheX11DriversReason) {
    const TOpened opened = OpenInAFreshProcess(":9973");
    EXPECT_EQ(opened.Said.rfind("no display: SDL's x11 video driver does not start on "
                                "DISPLAY=:9973 (",
                                0),
              0u)
        << opened.Said;
    EXPECT_EQ(opened.Said.find("(no reason given)"), std::string::npos) << opened.Said;
}

// An X display of its own that drops its first connections, as a server
// that resets (its last client left) drops the ones that come in
// meanwhile, and passes the others on to the X server of the test run.
class TDroppingDisplay {
public:
    TDroppingDisplay(int drop, std::string server) : FDrop(drop), FServer(std::move(server)) {
        for (int number = 917; number < 960 && FNumber < 0; ++number) {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
            std::memcpy(a.sun_path + 1, name.data(), name.size()); // an abstract name
            const auto length =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            if (bind(fd, reinterpret_cast<sockaddr*>(&a), length) == 0 && listen(fd, 16) == 0) {
                FListener = fd;
                FNumber = number;
            } else {
                close(fd);
            }
        }
        if (FListener >= 0) FThread = std::thread([this] { Serve(); });
    }
    ~TDroppingDisplay() {
        if (FListener >= 0) shutdown(FListener, SHUT_RDWR);
        if (FThread.joinable()) FThread.join();
        for (const int fd : FOpen)
            shutdown(fd, SHUT_RDWR);
        for (std::thread& t : FPumps)
            t.join();
        for (const int fd : FOpen)
            close(fd);
        if (FListener >= 0) close(FListener);
    }
    int Number() const { return FNumber; }
    int Dropped() const { return FDropped.load(); }

private:
    void Serve() {
        for (;;) {
            const int client = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            if (FDropped.load() < FDrop) {
                ++FDropped;
                close(client);
                continue;
            }
            const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::strncpy(a.sun_path, FServer.c_str(), sizeof a.sun_path - 1);
            if (connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                close(server);
                close(client);
                continue;
            }
            FOpen.push_back(client);
            FOpen.push_back(server);
            FPumps.emplace_back([client, server] { Pump(client, server); });
            FPumps.emplace_back([client, server] { Pump(server, client); });
        }
    }
    static void Pump(int from, int to) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = read(from, buffer, sizeof buffer);
            if (n <= 0 || send(to, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
        }
        shutdown(to, SHUT_RDWR);
    }
    const int FDrop;
    const std::string FServer;
    int FListener = -1, FNumber = -1;
    std::atomic<int> FDropped{0};
    std::thread FThread;
    std::vector<int> FOpen;
    std::vector<std::thread> FPumps;
};

// The authorisation file of the test run's X server again, its cookie good
// for any display (a wildcard entry), so that the dropping display's
// clients are let in; empty when the run has none.
std::string AnyDisplayAuthority(const std::string& number, const std::string& path) {
    const char* file = std::getenv("XAUTHORITY");
    if (!file) return "";
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    const auto u16 = [&bytes, &at](size_t& value) {
        if (at + 2 > bytes.size()) return false;
        value = static_cast<size_t>(static_cast<uint8_t>(bytes[at]) << 8 |
                                    static_cast<uint8_t>(bytes[at + 1]));
        at += 2;
        return true;
    };
    const auto counted = [&](std::string& out) {
        size_t n = 0;
        if (!u16(n) || at + n > bytes.size()) return false;
        out = bytes.substr(at, n);
        at += n;
        return true;
    };
    const auto field = [](const std::string& text) {
        std::string out(2, '\0');
        out[0] = static_cast<char>(text.size() >> 8);
        out[1] = static_cast<char>(text.size() & 255);
        out.append(text);
        return out;
    };
    size_t family = 0;
    std::string address, entry, name, data;
    while (u16(family) && counted(address) && counted(entry) && counted(name) && counted(data))
        if (entry == number) {
            std::ofstream(path, std::ios::binary) << std::string("\xff\xff", 2) << field("")
                                                  << field("") << field(name) << field(data);
            return path;
        }
    return "";
}

// A fresh process of this test program, on an X display that drops its
// first connections: SDL's x11 driver is asked again and the window opens.
TEST(SdlDisplay, X11StartTurnedAwayByAResettingServerIsTriedAgain) {
    const char* x = std::getenv("DISPLAY");
    if (!x || x[0] != ':') GTEST_SKIP() << "no local X display";
    const std::string number = std::string(x + 1).substr(0, std::string(x + 1).find('.'));
    TDroppingDisplay dropping(2, "/tmp/.X11-unix/X" + number);
    ASSERT_GE(dropping.Number(), 0) << "no display number free";
    test::TScratchFolder folder;
    const std::string authority = AnyDisplayAuthority(number, folder.File("Xauthority"));
    std::string display = ":";
    display += std::to_string(dropping.Number());
    const TOpened opened = OpenInAFreshProcess(display, authority);
    EXPECT_EQ(opened.Said, "ok");
    EXPECT_EQ(opened.Status, 0);
    EXPECT_EQ(dropping.Dropped(), 2);
}

// On X the wait sleeps until the connection has something, a message is
// posted or the time is up.
TEST(SdlEvents, X11WaitEndsForTheWindowSystemAndForPostsAndOtherwiseSleeps) {
    const char* x = std::getenv("DISPLAY");
    if (!x || !*x) GTEST_SKIP() << "no X display";
    IDisplay& display = *SdlServices().Display;
    ASSERT_TRUE(OpenSettledX11Window(display, "wait"));
    IEventSource& events = *SdlServices().Events;
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;

    // A wait that finds nothing sleeps its time out (one that something
    // woke, a late event of the window's, is tried again).
    bool slept = false;
    for (int i = 0; i < 20 && !slept; ++i) {
        const auto start = Clock::now();
        if (!events.Wait(60)) {
            slept = true;
            EXPECT_GE(Clock::now() - start, milliseconds(50)) << "nothing came: the wait sleeps it out";
        }
        Drain();
    }
    EXPECT_TRUE(slept);

    // Only what ends the wait before its time (which no slow machine
    // reaches) makes it tell that something came.
    MainQueue().SetWaiting(true);
    std::thread poster([] { MainQueue().Post([] {}); });
    EXPECT_TRUE(events.Wait(60000)) << "a posted message ends the wait";
    poster.join();
    MainQueue().SetWaiting(false);
    MainQueue().Reset();
    EXPECT_TRUE(Drain().empty()) << "the wake-up is no event of the player's";

    // A new title changes a property of the window: the X server tells the
    // connection, and the wait ends.
    display.SetTitle("wait, changed");
    EXPECT_TRUE(events.Wait(60000));
    Drain();
    display.Close();
}

// A wait on X that sleeps its time out with nothing queued anywhere shows
// the window system has nothing: the poll after it does not pump, but a pump
// still comes once 50 ms have passed since the last, and after every wait
// that something woke. The X library is asked again before a wait only when
// something may have changed for it: a pump, a woken wait, a request sent.
//
// The 50 ms are on the program's clock, a virtual one here that the test
// moves, so that what the event source decides does not hang on how late
// the test runs. The window system may still send something at any time (a
// busy X server answers late): a wait that it woke is expected to pump.
TEST(SdlEvents, X11WaitsThatFindNothingSpareThePumpButNotForLong) {
    const char* x = std::getenv("DISPLAY");
    if (!x || !*x) GTEST_SKIP() << "no X display";
    IDisplay& display = *SdlServices().Display;
    ASSERT_TRUE(OpenSettledX11Window(display, "pumps"));
    IEventSource& events = *SdlServices().Events;
    TVirtualClockInUse virtualClock;
    TVirtualClock& clock = virtualClock.Clock;

    // What the event source did last, as the test expects it.
    int64_t lastPump = 0;
    bool lookedEmpty = false; // the X library had nothing, and nothing changed since
    // A batch pumps unless the wait before it stood for a pump; the next
    // batch then does.
    auto pumpNow = [&] {
        const int64_t before = SdlWindowSystemLooks();
        Drain();
        if (SdlWindowSystemLooks() == before) Drain();
        lastPump = clock.NowMs();
        lookedEmpty = false;
    };
    struct TStep {
        bool Woken;
        int64_t Pumps, Checks;
    };
    // A wait (and the batch of polls after it when poll is set), checked
    // against what the source has to do: a pump before the wait once 50 ms
    // have passed since the last; a question to the X library unless it had
    // nothing and nothing changed since; a pump in the batch after a woken
    // wait, and only then.
    int quietWaits = 0;
    auto step = [&](int timeoutMs, bool poll, bool requestSent, const char* what) {
        const int64_t looks = SdlWindowSystemLooks(), checks = SdlConnectionReadyChecks();
        const bool woken = events.Wait(timeoutMs);
        if (poll) Drain();
        const TStep done{woken, SdlWindowSystemLooks() - looks, SdlConnectionReadyChecks() - checks};
        const bool due = clock.NowMs() - lastPump >= 50;
        EXPECT_EQ(done.Pumps, (due ? 1 : 0) + (woken && poll ? 1 : 0))
            << what << " at " << clock.NowMs() - lastPump << " ms" << (woken ? ", woken" : "");
        // (A woken wait may have ended before it asked: SDL had events queued.)
        if (!woken) {
            EXPECT_EQ(done.Checks, due || !lookedEmpty || requestSent ? 1 : 0)
                << what << " at " << clock.NowMs() - lastPump << " ms";
            ++quietWaits;
        }
        if (done.Pumps > 0) lastPump = clock.NowMs();
        lookedEmpty = !woken;
        return done;
    };

    // Frames of 16 ms: a pump every fourth frame.
    pumpNow();
    for (int frame = 0; frame < 60; ++frame) {
        clock.Advance(16);
        step(16, true, false, "a frame");
    }
    EXPECT_GE(quietWaits, 30) << "the window system kept sending";

    // Waits in a row with no poll between still pump: a Ctrl+C becomes SDL's
    // quit there and ends the wait.
    struct sigaction interrupt {};
    sigaction(SIGINT, nullptr, &interrupt);
    if (interrupt.sa_handler != SIG_DFL && interrupt.sa_handler != SIG_IGN) {
        pumpNow();
        raise(SIGINT);
        bool quit = false;
        for (int i = 0; i < 20 && !quit; ++i) {
            clock.Advance(10);
            if (step(10, false, false, "a wait with no poll after it").Woken) {
                for (const TPlatformEvent& e : Drain())
                    quit = quit || e.Kind == TEventKind::CloseRequest;
                lastPump = clock.NowMs(); // the batch after a woken wait pumps
                lookedEmpty = false;
            }
        }
        EXPECT_TRUE(quit);
    }

    // Woken by a posted message: the poll after it pumps.
    pumpNow();
    MainQueue().SetWaiting(true);
    std::thread poster([] { MainQueue().Post([] {}); });
    const bool posted = step(60000, true, false, "a wait for a post").Woken;
    poster.join();
    MainQueue().SetWaiting(false);
    MainQueue().Reset();
    EXPECT_TRUE(posted);

    // A request sent has the X library asked again: with nothing queued and
    // no pump due, the wait after it asks before anything else.
    pumpNow();
    for (int i = 0; i < 20 && !lookedEmpty; ++i)
        step(5, true, false, "a wait after a pump");
    ASSERT_TRUE(lookedEmpty);
    display.SetTitle("pumps, title");
    EXPECT_EQ(step(5, true, true, "a wait after a request").Checks, 1);

    // Woken by the connection (a new title comes back as a property change).
    pumpNow();
    display.SetTitle("pumps, changed");
    EXPECT_TRUE(step(60000, true, true, "a wait for the property change").Woken);
    Drain();
    display.Close();
}

TEST(SdlEvents, LosingTheFocusReleasesEveryKey) {
    IKeyState& keys = *SdlServices().Keys;
    SdlPushKey(kZ, true, false, false);
    SdlPushFocus(false);
    auto events = Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].Kind, TEventKind::FocusLost);
    EXPECT_FALSE(keys.IsKeyDown('Z'));
    SdlPushKey(kZ, false, false, false); // the late release changes nothing
    SdlPushFocus(true);
    events = Drain();
    EXPECT_EQ(events.back().Kind, TEventKind::FocusGained);
    EXPECT_FALSE(keys.IsKeyDown('Z'));
}

// After a drained batch SDL's own end-of-pump mark may stay queued: it is no
// event of the player's, and a wait with nothing else queued still sleeps.
TEST(SdlEvents, AWaitAfterADrainedBatchSleeps) {
    IEventSource& events = *SdlServices().Events;
    SdlPushKey(kZ, true, false, false);
    SdlPushKey(kZ, false, false, false);
    EXPECT_EQ(Drain().size(), 2u);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(events.Wait(60));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    TPlatformEvent e;
    EXPECT_FALSE(events.Poll(e));
    EXPECT_FALSE(events.Wait(0));
}

// The real joystick path on SDL's virtual joystick: the reader (the input
// poll, on a thread of its own) updates the device; the main thread's event
// pump and wait leave it alone, so the wait can sleep.
class SdlJoystick : public ::testing::Test {
protected:
    void SetUp() override {
        if (Joystick.DeviceCount() > 0) GTEST_SKIP() << "a joystick is connected";
        ASSERT_TRUE(SdlAttachVirtualJoystick());
        ASSERT_EQ(Joystick.DeviceCount(), 1);
        TJoystickCaps caps;
        ASSERT_TRUE(Joystick.GetCaps(0, caps));
        EXPECT_EQ(caps.XMax, 65535u);
    }
    void TearDown() override {
        SdlDetachVirtualJoystick();
        TJoystickPosition position;
        Joystick.GetPosition(0, position);
    }
    // One read, on a thread of its own as the input poll does it.
    TJoystickPosition Read() {
        TJoystickPosition position;
        bool read = false;
        std::thread poll([&] { read = Joystick.GetPosition(0, position); });
        poll.join();
        EXPECT_TRUE(read);
        return position;
    }

    IJoystick& Joystick = *SdlServices().Joystick;
};

TEST_F(SdlJoystick, TheReaderTakesAxesAndButtonsAndTheEventPumpLeavesThemAlone) {
    TJoystickPosition position = Read();
    EXPECT_EQ(position.X, 32768u);
    EXPECT_EQ(position.Y, 32768u);
    EXPECT_EQ(position.Buttons, 0u);

    SdlSetVirtualJoystickAxis(0, -32768);
    SdlSetVirtualJoystickAxis(1, 32767);
    SdlSetVirtualJoystickButton(1, true);
    SdlSetVirtualJoystickButton(7, true);
    IEventSource& events = *SdlServices().Events;
    events.Wait(1);
    Drain();
    EXPECT_EQ(SdlVirtualJoystickAxisAsSdlHasIt(0), 0) << "the event pump read the joystick";
    EXPECT_FALSE(SdlJoystickEventsQueued());

    position = Read();
    EXPECT_EQ(position.X, 0u);
    EXPECT_EQ(position.Y, 65535u);
    EXPECT_EQ(position.Buttons, 0x82u);
    EXPECT_EQ(SdlVirtualJoystickAxisAsSdlHasIt(0), -32768);
    EXPECT_FALSE(SdlJoystickEventsQueued())
        << "the reader's update leaves nothing for the main thread";
    EXPECT_TRUE(Drain().empty());

    SdlSetVirtualJoystickButton(1, false);
    SdlSetVirtualJoystickButton(7, false);
    EXPECT_EQ(Read().Buttons, 0u);
}

TEST_F(SdlJoystick, APressAndReleaseBetweenTwoReadsIsHeldForTheReadAfterIt) {
    Read();
    SdlTapVirtualJoystickButton(0);
    EXPECT_EQ(Read().Buttons, 0x01u);
    EXPECT_EQ(Read().Buttons, 0u) << "each press is reported once";

    SdlSetVirtualJoystickButton(2, true);
    SdlTapVirtualJoystickButton(0);
    SdlTapVirtualJoystickButton(5);
    EXPECT_EQ(Read().Buttons, 0x25u);
    EXPECT_EQ(Read().Buttons, 0x04u) << "the held one stays";
    SdlSetVirtualJoystickButton(2, false);
    EXPECT_EQ(Read().Buttons, 0u);
    EXPECT_FALSE(SdlJoystickEventsQueued());
}

TEST_F(SdlJoystick, AnUnpluggedJoystickIsNoLongerRead) {
    Read();
    SdlTapVirtualJoystickButton(0);
    SdlDetachVirtualJoystick();
    TJoystickPosition position;
    EXPECT_FALSE(Joystick.GetPosition(0, position));
    EXPECT_FALSE(Joystick.GetPosition(0, position));
    EXPECT_EQ(Joystick.DeviceCount(), 0);
    EXPECT_FALSE(SdlJoystickSubsystemRunning()) << "nothing is left open";
}

TEST_F(SdlJoystick, AJoystickPluggedBackInIsReadAgain) {
    Read();
    SdlDetachVirtualJoystick();
    TJoystickPosition position;
    EXPECT_FALSE(Joystick.GetPosition(0, position));
    EXPECT_FALSE(Joystick.GetPosition(0, position)) << "still unplugged";
    ASSERT_TRUE(SdlAttachVirtualJoystick());
    SdlSetVirtualJoystickButton(0, true);
    position = Read();
    EXPECT_EQ(position.Buttons, 1u);
    SdlSetVirtualJoystickButton(0, false);
    SdlTapVirtualJoystickButton(1);
    EXPECT_EQ(Read().Buttons, 2u) << "a tap after the return is seen";
}

// With no joystick the subsystem does not stay on to be asked at every pump;
// a later count asks again.
TEST(SdlEvents, NoJoystickLeavesTheJoystickSubsystemOff) {
    IJoystick& joystick = *SdlServices().Joystick;
    if (joystick.DeviceCount() > 0) GTEST_SKIP() << "a joystick is connected";
    EXPECT_FALSE(SdlJoystickSubsystemRunning());
    EXPECT_EQ(joystick.DeviceCount(), 0);
    EXPECT_FALSE(SdlJoystickSubsystemRunning());
    TJoystickCaps caps;
    EXPECT_FALSE(joystick.GetCaps(0, caps));
}

} // namespace
} // namespace kivo
