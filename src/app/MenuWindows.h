// The windows of the party's main menu: the party rows of the main screen
// and of the target choice, the teleport destinations, the equipment screen
// with its two panels, the end-game question, the status screen with its
// three panels and the party order screen.
#pragma once
#include <array>
#include <cstdint>

#include "app/GameWindows.h"

namespace kivo {

class TQyrgPlayerItem;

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

// The party's rows of the target choice of an item or skill, with the used
// item's or skill's name and its count or cost in two windows to the left.
// Every face sits at the same place, whatever the member's row.
class TQyrMenuStatusWindow2 : public TQyrWindow {
public:
    void Setup();
    void Refresh() override;
    void Hide() override;
    void Draw() override;
    TQyrWindow NameWindow;
    TQyrWindow CountWindow;
};

class TQyrEquipWindow;

// The equipment screen's parameter panel: the member's attack, defence,
// spirit and agility, and while a candidate is tried on the values it would
// give (raised in colour 2, lowered in colour 3).
class TQyrEquipSubWindow1 : public TQyrWindow {
public:
    void Setup(TQyrEquipWindow* owner);
    void Refresh() override;
    void DrawPreview();
    TQyrEquipWindow* Owner = nullptr;
    int32_t AttackBefore = 0;
    int32_t DefenseBefore = 0;
    int32_t SpiritBefore = 0;
    int32_t AgilityBefore = 0;
};

// The equipment screen's slot panel: the five slots with what is worn; its
// cursor chooses the slot to change.
class TQyrEquipSubWindow2 : public TQyrWindow {
public:
    void Setup(TQyrEquipWindow* owner);
    void Refresh() override;
    TQyrEquipWindow* Owner = nullptr;
};

// The equipment screen: the candidates for the chosen slot (the fitting
// inventory items and a blank row that takes the item off), with the help
// line and the two panels. A candidate under the cursor is tried on without
// touching the inventory; every way out of the list puts the worn items
// back first. Left and right change the member. Cancel on the slots hides
// the screen.
class TQyrEquipWindow : public TQyrWindow {
public:
    void Setup(int32_t actorID);
    void UpdateHelp();
    void DrawItem(int32_t x, int32_t y, int32_t index) override;
    void Refresh() override;
    void Hide() override;
    void Update() override;
    void Draw() override;
    int32_t Actor = 0;
    TQyrHelpWindow HelpWindow;
    TQyrEquipSubWindow1 ParamWindow;
    TQyrEquipSubWindow2 SlotWindow;
    int32_t Slot = 0;
    std::array<int32_t, 5> SavedEquipment{};
    int32_t LastPreview = -1;

private:
    TQyrgPlayerItem* Member() const;
    void PutBackSaved();
    void UpdateSlots();
    void UpdateCandidates();
};

class TQyrStatusViewWindow;

// The status screen's panels: HP, SP and experience; the four parameters;
// the worn items.
class TQyrStatusViewHpWindow : public TQyrWindow {
public:
    void Setup(TQyrStatusViewWindow* owner);
    TQyrStatusViewWindow* Owner = nullptr;
};

class TQyrStatusViewAbirityWindow : public TQyrWindow {
public:
    void Setup(TQyrStatusViewWindow* owner);
    TQyrStatusViewWindow* Owner = nullptr;
};

class TQyrStatusViewEquipWindow : public TQyrWindow {
public:
    void Setup(TQyrStatusViewWindow* owner);
    TQyrStatusViewWindow* Owner = nullptr;
};

// The status screen: the member's face, row, name, class, title, condition
// and level beside the three panels. Left and right change the member.
class TQyrStatusViewWindow : public TQyrWindow {
public:
    void Setup(int32_t actorID);
    void Hide() override;
    void Update() override;
    void Draw() override;
    int32_t Actor = 0;
    TQyrStatusViewHpWindow HpWindow;
    TQyrStatusViewAbirityWindow AbilityWindow;
    TQyrStatusViewEquipWindow EquipWindow;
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
    // The names of the unpicked members in this window and of the picked
    // ones, in order, in the order window.
    void DrawNames();
};

} // namespace kivo
