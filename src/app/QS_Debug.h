// The debug scene (scene 8) of test play: the game's switches and variables
// by pages of 100, ten ranges of ten IDs a page; a switch toggles, a
// variable takes a typed value. What it shows stays for the whole run.
#pragma once

#include <cstdint>
#include <string>

#include "app/GameWindows.h"
#include "app/QS_Base.h"

namespace kivo {

// Kept for the whole run; a game reset leaves it.
struct TQyrDebugState {
    // 0 switches, 1 variables.
    int32_t Mode = 0;
    // Range r covers IDs 10 r + 1 .. 10 r + 10, on page r div 10.
    int32_t SwitchRange = 0;
    int32_t VariableRange = 0;
    int32_t RightCursor = 0;

    int32_t& Range() { return Mode == 0 ? SwitchRange : VariableRange; }
};

extern TQyrDebugState DebugState;

class TQyrDebugLeftWindow : public TQyrWindow {
public:
    void Setup();
    void Refresh() override;
};

class TQyrDebugRightWindow : public TQyrWindow {
public:
    void Setup();
    void Refresh() override;
};

class TQyrDebugValueWindow : public TQyrWindow {
public:
    void Setup();
    void Update() override;
    void Draw() override;
    // The sign and seven digits.
    std::string Digits() const;

    int32_t Value = 0;
};

class TQyrDebugScene : public TQyrScene {
public:
    TQyrDebugScene();

    void Reset() override;
    void Update() override;
    void Draw() override;

    void Start();
    void Leave();

    uint8_t Started = 0;
    TQyrDebugLeftWindow LeftWindow;
    TQyrDebugRightWindow RightWindow;
    TQyrDebugValueWindow ValueWindow;
};

extern TQyrDebugScene* DebugScene;

} // namespace kivo
