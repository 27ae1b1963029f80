// The windows of the party's main menu: the end-game question and the party
// order screen.
#pragma once
#include <array>
#include <cstdint>

#include "app/GameWindows.h"

namespace kivo {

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
