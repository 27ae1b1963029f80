// The windows of the party's main menu: the party rows of the main screen,
// the teleport destinations, the end-game question and the party order
// screen.
#pragma once
#include <array>
#include <cstdint>

#include "app/GameWindows.h"

namespace kivo {

// The party's rows of the main menu screen: name, title, level, condition,
// HP, experience and SP of each member beside its face (back-row members'
// faces 8 pixels further right), one cursor per member row.
class TQyrMenuStatusWindow1 : public TQyrWindow {
public:
    void Setup();
    void Draw() override;
};

// The teleport destinations (every target but the escape row) in two
// columns, by the names of their maps in the map tree.
class TQyrTeleportWindow : public TQyrWindow {
public:
    void Setup();
    void DrawItem(int32_t x, int32_t y, int32_t index) override;
};

// The end-game question above a yes / no choice (row 0 yes, row 1 no), both
// centred across the screen.
class TQyrEndWindow : public TQyrWindow {
public:
    void Setup();
    void Hide() override;
    void Update() override;
    void Draw() override;
    TQyrWindow QuestionWindow;
};

// The party order screen: members are picked one by one from the left list
// into the right one; once all are picked a confirm / redo choice appears.
// Confirming rebuilds the party in the picked order; the owner reads Done.
class TQyrSortWindow : public TQyrWindow {
public:
    static constexpr int32_t MaxMembers = 4;
    void Setup();
    void Restart();
    void Hide() override;
    void Update() override;
    void Draw() override;
    TQyrWindow OrderWindow;
    TQyrWindow ConfirmWindow;
    uint8_t Done = 0;
    int32_t PickedCount = 0;
    std::array<int32_t, MaxMembers> Source{};
    std::array<int32_t, MaxMembers> Picked{};
    std::array<int32_t, MaxMembers> PickedFrom{};

private:
    void UpdateList();
    void UpdateConfirm();
};

} // namespace kivo
