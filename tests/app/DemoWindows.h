// Windows over the demo game (its skin, faces, actors and items) with the
// whole game state, on the test platform's drawing and input; frames are
// stepped by hand.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "app/GameWindows.h"
#include "data/DataBaseObj.h"
#include "demo/DemoGame.h"
#include "game/QGD_System.h"
#include "game/SaveData.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"
#include "media/RuntimeData.h"
#include "platform/Application.h"
#include "support/ScratchFolder.h"
#include "support/TestPlatform.h"

namespace kivo::test {

class DemoWindowsTest : public ::testing::Test {
protected:
    // Writes and loads the demo game; edit, when given, changes its database
    // before the save data is reset for the scene; then the drawing and the
    // input start.
    void StartDemo(uint8_t scene, const std::function<void()>& edit = {}) {
        LoadDemo();
        if (edit) edit();
        Data = std::make_unique<TQyrgSaveData>();
        Data->ResetAll();
        GameSystem->Scene = scene;
        StartDrawing();
    }
    // The two halves of that for a test with a state of its own.
    void LoadDemo() {
        MakeDemoGame(Folder.Path());
        GameFolder = Folder.Path();
        Database = std::make_unique<TQyrDataBase>();
        Database->Load(Folder.Path());
    }
    void StartDrawing() {
        Draw.SetScreenMode(smWindow);
        Draw.Initialize();
        GameDraw = &Draw;
        GameInput = &Input;
    }
    void TearDown() override {
        GameInput = nullptr;
        GameDraw = nullptr;
        Data.reset();
        Database.reset();
        GameFolder.clear();
    }
    // The input poll and latch, then the window's update.
    void Frame(TQyrWindow& w) {
        P.Timers.Tick();
        Input.Update();
        w.Update();
    }
    // A key held for one frame's update.
    void Press(TQyrWindow& w, int key) {
        P.Keys.Press(key);
        Frame(w);
        P.Keys.Release(key);
    }
    // The same, then a frame without it.
    void Tap(TQyrWindow& w, int key) {
        Press(w, key);
        Frame(w);
    }
    TNimbraBoard& Board() { return *Draw.Board(); }

    TTestPlatform P;
    TScratchFolder Folder;
    std::unique_ptr<TQyrDataBase> Database;
    std::unique_ptr<TQyrgSaveData> Data;
    TForm Form;
    TNimbraDraw Draw{&Form, P.Services};
    TMultiInput Input{P.Services};
};

} // namespace kivo::test
