// The battle scene's own windows: the party status (also the ally target
// choice), the hero command list, the enemy target list with its condition
// line, and the one-line battle message. Their layouts follow the battle
// settings' layout (0, 1 or 2), compact flag and translucent flag. The gauge
// and hero-choice logic of the status window and the command logic of the
// hero command window run in their Update, beside the battle scene's input.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/GameWindows.h"
#include "game/QGD_Scripter.h"

namespace kivo {

// The party's rows: name, worst condition, HP (and SP), the time gauges; in
// layout 2 a column per member with face and gauges.
class TQyrBattleStatusWindow : public TQyrWindow {
public:
    // Set up at the layout's place, the rows drawn, one row per member.
    void Layout();
    // The text rows of every member into the contents.
    void DrawRows();
    // The first ready hero that acts by itself (berserk, confused or on
    // auto), or -1.
    int32_t FirstAutoHero() const;
    // The enemies' gauges for one frame; S the sum of the agilities.
    void FillEnemyGauges(int32_t s);
    // The top offset and the row step of the rows (compact 2 and 15).
    int32_t RowTop() const;
    int32_t RowStep() const;

    void MoveCursorCustom() override;
    void Update() override;
    void Draw() override;

    uint8_t CancelRequest = 0;
    int32_t FlashedCursor = -1;
};

// The battle commands of one actor, the row command as the last line.
class TQyrCommandWindow2 : public TQyrWindow {
public:
    void DrawItem(int32_t x, int32_t y, int32_t index) override;
    void Update() override;

    int32_t ActorID = 0;
};

// The enemies that may be targeted; off screen in layouts 1 and 2, where the
// battle scene draws the target cursor over the enemy instead.
class TQyrBattleMonsterWindow : public TQyrWindow {
public:
    static constexpr int32_t MaxEnemies = 10;

    TQyrBattleMonsterWindow();

    // Placed for the layout, the list of present living enemies, active.
    void Setup();
    // Rebuilds the list every battle frame while the window is not active.
    void RefreshTargets();
    // The enemy index under the cursor (-1 when the list is empty).
    int32_t SelectedEnemy() const;
    bool HasConditions() const;
    // Draws the selected enemy's conditions in the line at the top.
    void ShowConditions();

    void DrawItem(int32_t x, int32_t y, int32_t index) override;
    void Hide() override;

    std::array<int32_t, MaxEnemies> Enemies{};
    TQyrWindow ConditionWindow;

private:
    void BuildList();
};

// One visible line at the top of the screen; four lines kept.
class TQyrBattleMessageWindow : public TQyrWindow {
public:
    static constexpr int32_t LineCount = 4;

    void Setup();
    // Index 0..3, anything else fails the assertion.
    void SetLine(int32_t index, const std::string& text);

    void Refresh() override;
    void Hide() override;

    std::array<std::string, LineCount> Lines;
};

// The message box as the battle interpreter reaches it: one line's box
// across the top.
class TQyrBattleMessageWindowLink : public TQyrBattleMessageLink {
public:
    explicit TQyrBattleMessageWindowLink(TQyrMessageWindow& window) : FWindow(window) {}
    void SetupBattle() override { FWindow.SetupBattle(); }
    int32_t LineCount() const override { return FWindow.LineCount(); }
    void AddLine(const std::string& text) override { FWindow.AddLine(text); }

private:
    TQyrMessageWindow& FWindow;
};

} // namespace kivo
