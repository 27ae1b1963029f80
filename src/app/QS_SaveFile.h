// The save and load scene (scene 5): the fifteen save slots, three at a
// time, each a window with the leader's name, level and HP and up to four
// faces; saves the game into the chosen slot or loads the chosen slot.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "app/GameWindows.h"
#include "app/QS_Base.h"

namespace kivo {

// The window of one slot.
class TQyrSaveFileWindow : public TQyrWindow {
public:
    TQyrSaveFileWindow();
    // Lays the window out at (0, 0) and fills it from the slot's header.
    void Setup(int32_t slot, bool saveMode);
    // The base draw, then the faces.
    void Draw() override;
    bool HoldsSave() const { return Time > 0; }

    int32_t Slot = 0;
    double Time = 0.0;
    std::array<TNimbraSheet, 4> Faces;
};

class TQyrSaveFileScene : public TQyrScene {
public:
    static constexpr int32_t SlotHeight = 64;

    TQyrSaveFileScene();

    void Reset() override;
    void Update() override;
    void Draw() override;
    void Start();
    void Leave();

    uint8_t Started = 0;
    TQyrHelpWindow HelpWindow;
    // Index 1..15; index 0 is unused (the help window stands apart).
    std::array<TQyrSaveFileWindow, 16> Slots;
    // 1 save, 0 load.
    uint8_t SaveMode = 0;
    uint8_t ReturnToMenu = 0;
    int32_t TopSlot = 1;
    int32_t SelectedSlot = 1;
    int32_t Counter = 0;
    int32_t ScrollOffset = 0;

private:
    void Select(int32_t slot);
    void SaveChosen();
    void LoadChosen();
};

extern TQyrSaveFileScene* SaveFileScene;

} // namespace kivo
