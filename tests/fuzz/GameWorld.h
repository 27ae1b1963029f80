// The whole player, made as the main form makes it, for the targets that
// run game logic on fuzzed data: the demo game in a scratch folder (with one
// more map, a small plain one without events), the platform's test doubles
// (a virtual clock, a display that presents nowhere, manual timers ticked
// every 10 ms of the clock, a key table), an offline mixer and a recording
// MIDI output. Each input then runs the main loop's
// frames for a bounded number of frames, with keys tapped in a fixed rhythm;
// at the limit the run unwinds as F12 unwinds it. The player's own
// exceptions (failed lookups, "Assertion failure", a restart) end a run
// normally; anything else is a failure that libFuzzer reports.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "app/GameMain.h"
#include "app/QS_Base.h"
#include "app/GameWindows.h"
#include "app/QS_Battle.h"
#include "data/DataBaseObj.h"
#include "data/QD_Map.h"
#include "data/QD_MapTree.h"
#include "demo/DemoGame.h"
#include "game/MessagePool.h"
#include "game/QGD_System.h"
#include "game/SaveData.h"
#include "media/HelperUtils.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"
#include "media/RuntimeData.h"
#include "platform/Application.h"
#include "platform/AudioMixer.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Events.h"
#include "platform/Folders.h"
#include "platform/Geometry.h"
#include "platform/Joystick.h"
#include "platform/KeyState.h"
#include "platform/MainQueue.h"
#include "platform/MessageBox.h"
#include "platform/MidiOut.h"
#include "platform/PeriodicTimer.h"
#include "platform/Random.h"
#include "platform/Services.h"

namespace kivo::fuzz {

// The transition kind that changes the screen at once.
inline constexpr uint8_t NoTransition = 20;

// The small map that the script target plays on.
inline constexpr int32_t PlainMapID = 7;

// A display whose presents go nowhere.
class TQuietDisplay : public TRecordingDisplay {
public:
    IPresenter& Presenter() override { return FNowhere; }

private:
    struct TNowhere : IPresenter {
        void Present(const uint16_t*, int, int, int, const TRect&) override {}
    } FNowhere;
};

// The frames of a run: ticks the timers every 10 ms of the clock, taps a
// key every few frames (decision, the arrows, cancel and shift in a fixed
// order) and unwinds the run once its frames have passed.
class TFrameLimit : public IEventSource {
public:
    explicit TFrameLimit(TKeyStateTable& keys, TManualTimerService& timers)
        : Keys(keys), Timers(timers) {}

    bool Poll(TPlatformEvent&) override {
        TickTimers();
        const int64_t frame = FramesWaited() - FirstFrame;
        if (Limit > 0 && frame >= Limit) {
            Limit = 0;
            Keys.Clear();
            throw ENimbraDrawReset();
        }
        if (frame != LastFrame) {
            LastFrame = frame;
            static constexpr int Rhythm[] = {vkReturn, vkDown, vkReturn, vkRight, vkReturn,
                                             vkEscape, vkUp,   vkReturn, vkLeft,  vkReturn,
                                             vkShift,  vkReturn, vkEscape, vkReturn};
            constexpr int Count = static_cast<int>(sizeof Rhythm / sizeof Rhythm[0]);
            const int key = Rhythm[(frame / 4 + Phase) % Count];
            if (frame % 4 == 0) Keys.Press(key);
            if (frame % 4 == 2) Keys.Clear();
        }
        return false;
    }
    bool Wait(int timeoutMs) override {
        GetClock().SleepMs(timeoutMs);
        TickTimers();
        return false;
    }
    // The next run ends once frames frame waits have passed.
    void Arm(int64_t frames, int phase) {
        FirstFrame = FramesWaited();
        LastFrame = -1;
        Limit = frames;
        Phase = phase;
        NextTick = GetClock().NowMs() + 10;
    }
    void Disarm() { Limit = 0; }

private:
    static int64_t FramesWaited() { return GameDraw ? GameDraw->FrameWaits : 0; }
    void TickTimers() {
        const int64_t now = GetClock().NowMs();
        for (; NextTick <= now; NextTick += 10) Timers.Tick();
    }
    TKeyStateTable& Keys;
    TManualTimerService& Timers;
    int64_t FirstFrame = 0, LastFrame = -1, Limit = 0, NextTick = 0;
    int Phase = 0;
};

class TGameWorld {
public:
    TGameWorld()
        : Services{&Display, &Events, &Keys, &Joystick, &MessageBoxes, &Timers} {
        Joystick.SetPresent(false);
        SetClock(&Clock);
        SetServices(&Services);
        Application().Reset();
        MainQueue().Reset();
        setenv("XDG_CONFIG_HOME", (ScratchFolder() + "config").c_str(), 1);
        MakeDemoGame(Folder);
        AddPlainMap(Folder);
        TFileStream file(Folder + DataBaseFileName, TFileMode::fmOpenRead);
        DemoDatabase.resize(static_cast<size_t>(file.Size()));
        file.ReadBuffer(DemoDatabase.data(), file.Size());
        SetExecutablePath((Folder + "kivo_player").c_str());
        GameFolder = Folder;
        SetRandom(&Draws);
    }

    // The main form created and shown on the game folder as it is; false
    // when showing it failed (a database the player refuses).
    bool OpenGame() {
        TGameMainOptions options;
        options.AudioMixer = &Mixer;
        options.MidiOut = &Midi;
        Form = std::make_unique<TFormQyrGameMain>(
            std::vector<std::string>{Folder + "kivo_player", "", "", "Window"}, options);
        FormQyrGameMain = Form.get();
        bool shown = false;
        Refusable([&] {
            Form->FormCreate();
            Form->FormShow();
            shown = true;
        });
        if (!shown) CloseGame();
        return shown;
    }
    void CloseGame() {
        Form->FormDestroy();
        Form.reset();
        FormQyrGameMain = nullptr;
        GameFolder = Folder;
        Application().Reset();
        MainQueue().Reset();
    }

    // The demo game's database with top-level chunks (a database file's
    // body after its signature) after its own, so that a table the chunks
    // hold replaces the demo's, written as the game folder's database.
    void WriteDatabase(const uint8_t* data, size_t size) {
        TFileStream file(Folder + DataBaseFileName, TFileMode::fmCreate);
        file.WriteBuffer(DemoDatabase.data(), static_cast<int64_t>(DemoDatabase.size()));
        if (size > 0) file.WriteBuffer(data, static_cast<int64_t>(size));
    }

    // A new game's state: every game state object reset, the message pool
    // and window cleared, every scene reset, on a seeded random source.
    void ResetGame(uint64_t seed) {
        Draws = TRandomGenerator(seed);
        Midi.Clear();
        GameSaveData->ResetAll();
        // The screen changes at once on a transfer and a battle's start:
        // their transitions would only cost frames.
        GameSystem->SetTeleportEraseTransition(NoTransition);
        GameSystem->SetTeleportShowTransition(NoTransition);
        GameSystem->SetBattleStartEraseTransition(NoTransition);
        GameSystem->SetBattleStartShowTransition(NoTransition);
        MessagePool->Clear();
        MessageWindow->Hide();
        if (BattleScene) BattleScene->ResultTarget.reset();
        for (TQyrScene* scene : Form->Scenes)
            if (scene) scene->Reset();
        GameDraw->Board()->Brightness = 100;
    }

    // The main loop's frames, as the main form runs them, until frames have
    // passed or, when given, until stop holds after a frame. A restart or
    // another of the player's exceptions ends the run.
    void Run(int64_t frames, int phase, const std::function<bool()>& stop = {}) {
        Events.Arm(frames, phase);
        Refusable([&] {
            for (;;) {
                const uint8_t old = GameSystem->Scene;
                IncSaturated(GameSystem->FrameCount);
                GameInput->Update();
                if (TQyrScene* scene = SceneOf(GameSystem->Scene)) scene->Update();
                if (GameSystem->Scene == scTitle || (stop && stop())) break;
                if (GameSystem->Scene != old) continue;
                // The main loop draws one frame in four, as a player that
                // lags behind does (the scenes' own frame waits draw each).
                if (GameSystem->FrameCount % 4 == 0) {
                    if (TQyrScene* scene = SceneOf(GameSystem->Scene)) scene->Draw();
                    GameDraw->Flip();
                }
                GameDraw->WaitFrame();
            }
        });
        Events.Disarm();
        Keys.Clear();
        // A shutdown asked for on the way: the next run goes on.
        if (Application().Terminated()) RestartApplication();
    }

    TQyrScene* SceneOf(uint8_t scene) const {
        return scene < Form->Scenes.size() ? Form->Scenes[scene] : nullptr;
    }

    TVirtualClock Clock{1000};
    TQuietDisplay Display;
    TKeyStateTable Keys;
    TManualTimerService Timers;
    TFrameLimit Events{Keys, Timers};
    TTestJoystick Joystick;
    TRecordingMessageBoxes MessageBoxes;
    TServices Services;
    TAudioMixer Mixer;
    TRecordingMidiOut Midi;
    TRandomGenerator Draws{1};
    const std::string Folder = ScratchFolder() + "game/";
    std::vector<uint8_t> DemoDatabase;
    std::unique_ptr<TFormQyrGameMain> Form;

private:
    static void RestartApplication() {
        TApplication& app = Application();
        std::string title = app.Title;
        TForm* form = app.MainForm;
        auto idle = app.OnIdle;
        auto onException = app.OnException;
        app.Reset();
        app.Title = title;
        app.MainForm = form;
        app.OnIdle = idle;
        app.OnException = onException;
        MainQueue().Reset();
    }

    // A 20 x 15 map of one plain chip without events, added to the map tree
    // as the start of a new game.
    static void AddPlainMap(const std::string& folder) {
        TQyrMap map(PlainMapID);
        map.ChipSetID = 1;
        map.Width = 20;
        map.Height = 15;
        map.LowerLayer.Resize(20, 15);
        map.UpperLayer.Resize(20, 15);
        for (int32_t y = 0; y < 15; ++y)
            for (int32_t x = 0; x < 20; ++x) {
                map.LowerLayer.SetTile(x, y, 5000);
                map.UpperLayer.SetTile(x, y, 10000);
            }
        map.SaveToFile(folder + MapFileName(PlainMapID));
        TQyrMapTree tree;
        tree.LoadFromFile(folder + MapTreeFileName);
        TQyrMapTreeItem& node = *tree.FindOrAddItem(PlainMapID);
        node.Name = "Plain";
        node.ParentID = 0;
        tree.OrderList.push_back(&node);
        tree.StartPositions.Positions[0] = {PlainMapID, 10, 7};
        tree.SaveToFile(folder + MapTreeFileName);
    }
};

// The world of this process, made at the first call and never destroyed:
// the process's end leaves it as it is, and the threads of its audio (the
// MIDI tick) are stopped at the program's end before anything they use goes
// (platform/ProgramEnd.h).
inline TGameWorld& GameWorld() {
    static TGameWorld* world = new TGameWorld();
    return *world;
}

} // namespace kivo::fuzz
