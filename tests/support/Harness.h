// A headless run of the real program: GameProgram, the way the executable
// runs it, on the test platform (the virtual clock, a display that keeps
// every board presented, scripted input, manual timers that tick every 10 ms
// of the clock), an offline audio mixer with a recording MIDI output and a
// seeded random source. Input is scheduled by frame: the number of frame
// waits done (GameDraw's FrameWaits); a run ends with a close request once
// the given number of frames have passed, as the window's close button
// would end it.
//
//     TGameHarness game;
//     game.WriteGame();                       // a game folder from the builders
//     game.TapKey(30, vkReturn);              // at frame 30
//     game.Run(120);
//     game.Boards.back() ...; game.AudioCalls ...
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/GameMain.h"
#include "media/Sonvera.h"
#include "platform/AudioMixer.h"
#include "platform/MidiOut.h"
#include "platform/Random.h"
#include "support/ScratchFolder.h"
#include "support/TestPlatform.h"

namespace kivo::test {

// One present: the frame waits done when it came, the clock, the CRC of the
// board (as BoardCrc computes it) and its pixels (320x240, rows packed;
// presents equal to the one before share them).
struct TPresentedBoard {
    int64_t Frame = 0;
    int64_t TimeMs = 0;
    uint32_t Crc = 0;
    std::shared_ptr<const std::vector<uint16_t>> Pixels;
    uint16_t PixelAt(int x, int y) const { return (*Pixels)[static_cast<size_t>(y) * 320 + x]; }
};

// Whether the board presented at a frame is to be kept.
using TKeepBoard = std::function<bool(int64_t frame)>;

// A display without a window that keeps every board presented (with the
// frame of GameDraw, when there is one), or, when keep is given and set,
// only those it accepts (the others are not even copied).
class TBoardRecordingDisplay : public TRecordingDisplay {
public:
    explicit TBoardRecordingDisplay(std::vector<TPresentedBoard>& boards,
                                    const TKeepBoard* keep = nullptr);
    IPresenter& Presenter() override { return FBoards; }

private:
    struct TBoards : IPresenter {
        TBoards(std::vector<TPresentedBoard>& out, const TKeepBoard* keep) : Out(out), Keep(keep) {}
        void Present(const uint16_t* pixels, int width, int height, int pitchBytes,
                     const TRect& dest) override;
        std::vector<TPresentedBoard>& Out;
        const TKeepBoard* Keep;
    };
    TBoards FBoards;
};

class TGameHarness {
public:
    // Installs the test platform, the random source and the audio listener;
    // makes the scratch game folder (with a settings file that sets
    // "FullPackageFlag") and points the user's configuration folder into it.
    explicit TGameHarness(uint64_t seed = 1);
    ~TGameHarness();
    TGameHarness(const TGameHarness&) = delete;
    TGameHarness& operator=(const TGameHarness&) = delete;

    // Writes KIVO_RT.qdb (the reset database, changed by edit while it
    // exists) and KIVO_RT.qmt (an empty map tree) into the game folder.
    void WriteGame(const std::function<void()>& edit = {});

    // Input at frame: a key goes down (and stays down) or up; a tap is both.
    void KeyDown(int64_t frame, int virtualKey);
    void KeyUp(int64_t frame, int virtualKey);
    void TapKey(int64_t frame, int virtualKey);
    // Any event at frame.
    void Post(int64_t frame, const TPlatformEvent& event);
    // Runs action on the main thread, inside the event pump, at frame.
    void At(int64_t frame, std::function<void()> action);

    // Runs the program until frames frame waits have passed (then the
    // window is asked to close) or until it ends by itself. Returns its exit
    // code. frames < 0: no close is asked for. A harness may run the program
    // again; what the runs produce adds up.
    int Run(int64_t frames);

    // The executable's path inside the game folder (argument 0).
    std::string ExecutablePath() const { return Folder.Path() + ExecutableName; }

    TScratchFolder Folder;
    std::string ExecutableName = "kivo_player";
    // Arguments 1.. of the command line; by default a windowed normal run.
    std::vector<std::string> Arguments{"", "", "Window"};
    // Hooks passed to the program (see TGameMainOptions).
    std::function<void()> OnShown;
    std::function<void()> OnDestroying;

    // What the run produced. A long run that looks at a few boards only
    // sets KeepBoard: every board kept costs 150 KB and its copy.
    std::vector<TPresentedBoard> Boards;
    TKeepBoard KeepBoard;
    std::vector<TSonveraCall> AudioCalls;
    std::vector<TRecordingMessageBoxes::TShown> Boxes() { return Platform.MessageBoxes.Shown(); }
    int64_t FramesRun = 0;
    int ExitCode = 0;

    TTestPlatform Platform;
    // The display the program opens (Platform.Display is not used).
    TRecordingDisplay& Display();
    TRandomGenerator Generator;
    TAudioMixer Mixer;
    TRecordingMidiOut Midi;

    // The names of the audio calls made, in order (optionally only those
    // whose name is in filter).
    std::vector<std::string> AudioCallNames(const std::vector<std::string>& filter = {}) const;

    class TEvents;

private:
    std::unique_ptr<TBoardRecordingDisplay> FDisplay;
    std::unique_ptr<TEvents> FEvents;
    std::string FSavedConfigHome;
    bool FHadConfigHome = false;
};

} // namespace kivo::test
