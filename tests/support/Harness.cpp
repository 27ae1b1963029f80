/*
 * Runs the real program on the test platform and collects what it does. The count of frame waits
 * is the common measure: posted input and actions lie in one queue ordered by frame, and the event
 * source hands them out when the program polls, ticking the timers up to the clock as it goes.
 * Presented boards are stamped with the same count, so a test can match a picture with the input
 * before it. The constructor must have installed the services before Run, and the events are
 * queued before Run as well.
 */
#include "support/Harness.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "data/DataBaseObj.h"
#include "data/QD_MapTree.h"
#include "media/NimbraDraw.h"
#include "platform/Application.h"
#include "platform/MainQueue.h"
#include "support/BoardCheck.h"
#include "support/DatabaseBuilder.h"
#include "support/MapBuilder.h"

namespace kivo::test {

namespace {

constexpr int kInputPollMs = 10;

// Reads 0 while there is no GameDraw, so events set for frame 0 are due from the very first poll.
int64_t FramesWaited() { return GameDraw ? GameDraw->FrameWaits : 0; }

} // namespace

// Only references to boards and keep are held, so both must outlive the display. A keep function
// assigned after construction therefore still takes effect at the next present.
TBoardRecordingDisplay::TBoardRecordingDisplay(std::vector<TPresentedBoard>& boards,
                                               const TKeepBoard* keep)
    : FBoards(boards, keep) {}

void TBoardRecordingDisplay::TBoards::Present(const uint16_t* pixels, int width, int height,
                                              int pitchBytes, const TRect& /*dest*/) {
    // Both the pointer and the function it points to may be empty, and calling an empty
    // std::function throws, hence the two tests before the call.
    if (Keep && *Keep && !(*Keep)(FramesWaited())) return;
    std::vector<uint16_t> packed(static_cast<size_t>(width) * height);
    const auto* row = reinterpret_cast<const uint8_t*>(pixels);
    // The pitch is in bytes and may exceed the row's own size, so the source advances by bytes.
    // With width 320 and a pitch of 656, each row copies 640 bytes and skips 16.
    for (int y = 0; y < height; ++y, row += pitchBytes)
        std::copy_n(reinterpret_cast<const uint16_t*>(row), width,
                    packed.begin() + static_cast<ptrdiff_t>(y) * width);
    TPresentedBoard board;
    board.Frame = FramesWaited();
    board.TimeMs = GetClock().NowMs();
    board.Crc = PixelsCrc(packed.data(), width, height, width * 2);
    // The CRC rules out most differing boards cheaply; size and memory are compared too because
    // different pixels can share a CRC. Only the last board kept is looked at, so the sequence A,
    // A, B, A stores three pixel buffers.
    if (!Out.empty() && Out.back().Crc == board.Crc &&
        Out.back().Pixels->size() == packed.size() &&
        std::memcmp(Out.back().Pixels->data(), packed.data(), packed.size() * 2) == 0)
        board.Pixels = Out.back().Pixels;
    else
        board.Pixels = std::make_shared<const std::vector<uint16_t>>(std::move(packed));
    Out.push_back(std::move(board));
}

// Events by frame, the key table kept with them, the input poll every
// 10 ms of the clock and the close request at the end of the run.
class TGameHarness::TEvents : public IEventSource {
public:
    explicit TEvents(TGameHarness& owner) : FOwner(owner) {}

    // Returns at most one event a call. Timers are brought up to the clock first, and due actions
    // run right here without being returned, so one call may run several of them before it finds
    // an event.
    bool Poll(TPlatformEvent& event) override {
        TickTimers();
        if (!Ready()) return false;
        while (!FEvents.empty() && FEvents.front().Frame <= FramesWaited()) {
            // The entry leaves the queue before its action runs, because the action may itself
            // call At or Post and so insert into the queue.
            TEntry entry = std::move(FEvents.front());
            FEvents.pop_front();
            if (entry.Action) {
                entry.Action();
                continue;
            }
            event = entry.Event;
            // The key table changes when the event is handed over, not when it is posted, so key
            // state and delivered events agree.
            if (event.Kind == TEventKind::KeyDown) FOwner.Platform.Keys.Press(event.VirtualKey);
            if (event.Kind == TEventKind::KeyUp) FOwner.Platform.Keys.Release(event.VirtualKey);
            return true;
        }
        // Reached only when no due entry is left, so input set for the closing frame still arrives
        // before the close request.
        if (!CloseDue()) return false;
        FCloseSent = true;
        event = TPlatformEvent{};
        event.Kind = TEventKind::CloseRequest;
        return true;
    }

    // Sleeps the whole timeout even if something comes due midway, then catches up on the timers
    // before looking again.
    bool Wait(int timeoutMs) override {
        if (Ready()) return true;
        GetClock().SleepMs(timeoutMs);
        TickTimers();
        return Ready();
    }

    void Add(int64_t frame, const TPlatformEvent& event, std::function<void()> action = {}) {
        // upper_bound places a new entry behind those of the same frame, so equal frames keep
        // their posting order. With 10, 30, 30 queued, a new 30 goes last and a 20 goes second.
        auto at = std::upper_bound(FEvents.begin(), FEvents.end(), frame,
                                   [](int64_t f, const TEntry& e) { return f < e.Frame; });
        FEvents.insert(at, TEntry{frame, event, std::move(action)});
    }

    // Arms the close request and the timers for one run. The queue is left alone, since tests fill
    // it before Run. The first tick is counted from now, so clock time passed before the run
    // causes no burst of ticks.
    void Start(int64_t closeAt) {
        FCloseAt = closeAt;
        FCloseSent = false;
        FNextTick = GetClock().NowMs() + kInputPollMs;
    }

private:
    struct TEntry {
        int64_t Frame;
        TPlatformEvent Event;
        std::function<void()> Action;
    };

    bool CloseDue() const { return FCloseAt >= 0 && !FCloseSent && FramesWaited() >= FCloseAt; }
    bool Ready() const {
        return (!FEvents.empty() && FEvents.front().Frame <= FramesWaited()) || CloseDue();
    }

    void TickTimers() {
        const int64_t now = GetClock().NowMs();
        // Makes up each missed tick and advances by the fixed step, not from now, so late polls
        // cause no drift. With the next tick at 10 and the clock at 35, it ticks three times and
        // leaves 40.
        for (; FNextTick <= now; FNextTick += kInputPollMs) FOwner.Platform.Timers.Tick();
    }

    TGameHarness& FOwner;
    std::deque<TEntry> FEvents;
    int64_t FCloseAt = -1;
    bool FCloseSent = false;
    int64_t FNextTick = 0;
};

TGameHarness::TGameHarness(uint64_t seed)
    : Generator(seed), FDisplay(std::make_unique<TBoardRecordingDisplay>(Boards, &KeepBoard)),
      FEvents(std::make_unique<TEvents>(*this)) {
    Platform.Services.Display = FDisplay.get();
    Platform.Services.Events = FEvents.get();
    SetServices(&Platform.Services);
    SetRandom(&Generator);
    SetSonveraListener([this](const TSonveraCall& call) { AudioCalls.push_back(call); });
    if (const char* home = std::getenv("XDG_CONFIG_HOME")) {
        // The value is copied because the setenv below may invalidate the pointer from getenv. The
        // flag tells an unset variable from one set to an empty text.
        FHadConfigHome = true;
        FSavedConfigHome = home;
    }
    setenv("XDG_CONFIG_HOME", Folder.MakeFolder("config").c_str(), 1);
    Folder.Write("KIVO_RT.ini", std::string("[KIVO_RT]\nFullPackageFlag=1\n"));
}

TGameHarness::~TGameHarness() {
    // The listener captures this harness and the random source is its member, so both are unhooked
    // before the members are destroyed.
    SetSonveraListener(nullptr);
    SetRandom(nullptr);
    if (FHadConfigHome)
        setenv("XDG_CONFIG_HOME", FSavedConfigHome.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

void TGameHarness::WriteGame(const std::function<void()>& edit) {
    {
        // The block bounds the database's life: edit changes it before the builder writes it, and
        // it is gone before the map tree is made.
        TQyrDataBase database;
        if (edit) edit();
        TDatabaseBuilder builder;
        builder.AddDatabase();
        builder.SaveToFile(Folder.Path() + DataBaseFileName);
    }
    TQyrMapTree tree;
    WriteMapTreeFile(tree, Folder.Path());
}

TRecordingDisplay& TGameHarness::Display() { return *FDisplay; }

void TGameHarness::Post(int64_t frame, const TPlatformEvent& event) { FEvents->Add(frame, event); }

void TGameHarness::At(int64_t frame, std::function<void()> action) {
    // The event is a mere placeholder. Poll recognises an action by its function being set, so
    // action must not be empty.
    FEvents->Add(frame, TPlatformEvent{}, std::move(action));
}

void TGameHarness::KeyDown(int64_t frame, int virtualKey) {
    TPlatformEvent event;
    event.Kind = TEventKind::KeyDown;
    event.VirtualKey = virtualKey;
    Post(frame, event);
}

void TGameHarness::KeyUp(int64_t frame, int virtualKey) {
    TPlatformEvent event;
    event.Kind = TEventKind::KeyUp;
    event.VirtualKey = virtualKey;
    Post(frame, event);
}

void TGameHarness::TapKey(int64_t frame, int virtualKey) {
    KeyDown(frame, virtualKey);
    // Both land on the same frame; the queue's order delivers the press first and the release at a
    // later poll.
    KeyUp(frame, virtualKey);
}

int TGameHarness::Run(int64_t frames) {
    std::vector<std::string> args{ExecutablePath()};
    args.insert(args.end(), Arguments.begin(), Arguments.end());
    std::vector<const char*> argv;
    // The pointers refer to the strings in args, so args must be complete before this loop and
    // stay unchanged during the run.
    for (const std::string& a : args) argv.push_back(a.c_str());

    TGameMainOptions options;
    options.AudioMixer = &Mixer;
    options.MidiOut = &Midi;
    options.OnShown = OnShown;
    options.OnDestroying = [this] {
        // FramesWaited falls back to 0 once GameDraw is null, so the count is saved at this hook,
        // before the test's own hook runs and may read it.
        FramesRun = FramesWaited();
        if (OnDestroying) OnDestroying();
    };
    // A run starts afresh, also after an earlier one.
    Application().Reset();
    MainQueue().Reset();
    FEvents->Start(frames);
    ExitCode = GameProgram(static_cast<int>(argv.size()), argv.data(), options);
    return ExitCode;
}

std::vector<std::string>
TGameHarness::AudioCallNames(const std::vector<std::string>& filter) const {
    std::vector<std::string> names;
    for (const TSonveraCall& call : AudioCalls)
        if (filter.empty() || std::find(filter.begin(), filter.end(), call.Name) != filter.end())
            names.push_back(call.Name);
    return names;
}

} // namespace kivo::test
