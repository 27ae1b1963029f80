/*
 * Fills and draws the windows of a battle: the party status, a hero's commands, the enemy targets
 * and the message line. Layout or Setup places a window by the battle scene's settings, and the
 * status window asks for them again at each draw. Its text goes into Contents, while gauges,
 * arrows and the hero marker go straight to the board on top. The target list stores enemy indexes
 * by row, so a cursor position has to pass through SelectedEnemy before conditions are looked up.
 */
#include "app/BattleWindows.h"

#include "app/QS_Battle.h"
#include "data/DataBaseObj.h"
#include "data/QD_Battle.h"
#include "data/QD_Status.h"
#include "data/QD_Vocabulary.h"
#include "game/QGD_Monster.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_System.h"
#include "media/GR_System.h"
#include "media/NimbraDraw.h"
#include "platform/Exceptions.h"

namespace kivo {

namespace {

// Null until there is a GameSystem; Draw tests the result before it draws gauges, digits or
// arrows.
TQyrSystemGraphic* SystemGraphic() {
    return GameSystem ? GameSystem->Graphic.get() : nullptr;
}

// The empty string is static because a reference is returned, which must outlive the call when
// there is no vocabulary.
const std::string& Term(int32_t code) {
    static const std::string none;
    return DbVocabulary ? DbVocabulary->GetTerm(code) : none;
}

// Being 0 without a GamePartyInfo, it also keeps the loops over members from touching a null
// party.
int32_t PartySize() {
    return GamePartyInfo ? GamePartyInfo->MemberCount : 0;
}

// The time gauge's fill in 25 steps.
int32_t GaugeFill(int32_t gauge) {
    // Dividing by the size of one step avoids the larger product gauge * 25. A gauge below one
    // step shows as 0.
    return gauge / (GaugeMax / 25);
}

// The x of battle digits by the size of the value: four digits start 8
// pixels further left than three, and so on.
int32_t DigitsX(int32_t ox, int32_t value) {
    // Keeps the digits right-aligned at 8 pixels each: 1000 starts at 40 and 7 at 64, and both end
    // at ox + 72.
    if (value >= 1000) return ox + 40;
    if (value >= 100) return ox + 48;
    if (value >= 10) return ox + 56;
    return ox + 64;
}

} // namespace

// ---- the party status ----

int32_t TQyrBattleStatusWindow::RowTop() const {
    return TQyrBattleScene::Compact() ? 2 : 8;
}
int32_t TQyrBattleStatusWindow::RowStep() const {
    return TQyrBattleScene::Compact() ? 15 : 16;
}

// The window touches the right and bottom edges of a 320 x 240 screen in each case: 104 + 216 and
// 76 + 244 are 320, 172 + 68 and 160 + 80 are 240.
void TQyrBattleStatusWindow::Layout() {
    const int32_t layout = TQyrBattleScene::Layout();
    const int32_t x = layout == 0 ? 104 : 76;
    const int32_t width = layout == 0 ? 216 : 244;
    if (TQyrBattleScene::Compact())
        Setup(x, 172, width, 68, false);
    else
        Setup(x, 160, width, 80, false);
    TopMargin = RowTop();
    DrawRows();
    VisibleRows = ItemCount = PartySize();
}

// Draws over what Contents holds without clearing it, so a caller that repaints has to clear
// first, as Draw does. Layout 0 has room for HP alone; the others add the maximum HP and SP.
void TQyrBattleStatusWindow::DrawRows() {
    const int32_t layout = TQyrBattleScene::Layout();
    for (int32_t i = 0; i < PartySize(); ++i) {
        const TQyrgPlayerItem* member = GamePartyInfo->Member(i);
        // A missing member leaves its row blank; the rows below do not move up.
        if (!member) continue;
        const int32_t y = RowTop() + i * RowStep();
        DrawText(8, y, member->GetName(), 0, true);
        DrawText(84, y, member->GetConditionName(), member->GetConditionColor(), true);
        if (layout == 0) {
            DrawText(140, y, Format("%4d", member->HP), member->HPColor(), true);
        } else {
            DrawText(140, y, Term(vtHPShort), 1, true);
            DrawText(206, y, Term(vtSPShort), 1, true);
            DrawText(152, y, Format("%4d", member->HP), member->HPColor(), true);
            DrawText(218, y, Format("%3d", member->SP), member->SPColor(), true);
            DrawText(176, y, Format("/%4d", member->GetMaxHP()), 0, true);
        }
    }
}

void TQyrBattleStatusWindow::Draw() {
    if (!IsVisible() || !GameDraw || !GameDraw->Board()) return;
    TNimbraBoard& board = *GameDraw->Board();
    TQyrSystemGraphic* graphic = SystemGraphic();
    const int32_t layout = TQyrBattleScene::Layout();
    const bool translucent = TQyrBattleScene::Translucent();
    const int32_t party = PartySize();

    // The text is repainted on every eighth frame, so a changed HP or condition can show up to
    // seven frames late. Layout 2 skips this, as it draws its values on the board in each call.
    if (layout != 2 && FrameCounter % 8 == 0) {
        Contents.FillRect(Contents.GetBoundsRect(), 0);
        // Follows a party that has grown since Layout; a smaller party leaves the counts as they
        // are.
        if (ItemCount < party) VisibleRows = ItemCount = party;
        DrawRows();
        // The clearing above wiped the cells too, so they are drawn again, the cursor's row last.
        for (int32_t i = TopRow; i < TopRow + VisibleRows; ++i)
            DrawCursorCell(i, false);
        DrawCursorCell(Cursor, true);
    }

    if (ScrollOffset != 0) ComposeScroll();
    const TRect dest = OpenRect();

    // Called just for indexes below party, which is 0 without a GamePartyInfo, so the pointer is
    // not tested here.
    const auto gaugeOf = [](int32_t i) {
        const TQyrgPlayerItem* member = GamePartyInfo->Member(i);
        return member ? GaugeFill(member->TimeGauge) : 0;
    };
    if (layout != 2 && !dest.IsEmpty()) {
        board.StretchDraw(dest, Background, Background.GetBoundsRect());
        // Translucent gauges go between Background and Image, which puts the text over them. The
        // other gauges of layout 1 are drawn further down, over the finished window.
        if (layout == 1 && translucent && graphic)
            for (int32_t i = 0; i < party; ++i)
                graphic->DrawGauge(board, X + 212, Y + RowTop() + i * RowStep(), 2, gaugeOf(i));
        board.StretchDraw(dest, Image, Image.GetBoundsRect());
    }

    if (graphic)
        for (int32_t i = 0; i < party; ++i) {
            const int32_t ry = Y + RowTop() + i * RowStep();
            if (layout == 0) {
                graphic->DrawGauge(board, X + 176, ry, 2, gaugeOf(i));
            } else if (layout == 1) {
                if (!translucent)
                    graphic->DrawTranslucentTimeGauge(board, X + 212, ry, 2, gaugeOf(i));
            } else {
                const TQyrgPlayerItem* member = GamePartyInfo->Member(i);
                if (!member) continue;
                // Each member has a column 80 pixels wide. row(0) is left free; face and HP start
                // at row(1), SP is at row(2) and the time gauge at row(3).
                const int32_t ox = X + 80 * i;
                const auto row = [this](int32_t k) { return Y + RowTop() + k * RowStep(); };
                GamePartyInfo->DrawFace(i, ox, row(1));
                const int32_t maxHP = member->GetMaxHP(), maxSP = member->GetMaxSP();
                // Scales to 25 steps, multiplying first to keep the fraction: 30 of 120 HP gives
                // 750 / 120 = 6. A maximum of 0 gives an empty gauge instead of a division by
                // zero.
                graphic->DrawGauge(board, ox + 48, row(1), 0,
                                   maxHP > 0 ? member->HP * 25 / maxHP : 0);
                graphic->DrawBattleNumber(board, DigitsX(ox, member->HP), row(1), member->HP);
                graphic->DrawGauge(board, ox + 48, row(2), 1,
                                   maxSP > 0 ? member->SP * 25 / maxSP : 0);
                graphic->DrawBattleNumber(board, DigitsX(ox, member->SP), row(2), member->SP);
                graphic->DrawGauge(board, ox + 48, row(3), 2, GaugeFill(member->TimeGauge));
            }
        }

    // The scroll arrows blink, 20 frames shown and 20 frames hidden.
    if (graphic && (FrameCounter / 20) % 2 == 0) {
        if (TopRow > 0) graphic->DrawUpArrow(board, X + Width / 2 - 8, Y);
        if (TopRow + VisibleRows < ItemCount)
            graphic->DrawDownArrow(board, X + Width / 2 - 8, Y + Height - 8);
    }

    // While an ally is being chosen, the marker stands 40 pixels above the hero under the cursor.
    if (graphic && CursorVisible && Active)
        if (const TQyrgPlayerItem* member = GamePartyInfo->Member(Cursor))
            graphic->DrawActorMarker(board, member->X, member->Y - 40, FrameCounter);
}

// ---- the hero's commands ----

void TQyrCommandWindow2::DrawItem(int32_t x, int32_t y, int32_t index) {
    // The last row is not one of the actor's commands, so it is handled before the actor is looked
    // up.
    if (index >= ItemCount - 1) {
        DrawText(x, y, Term(vtMenuRow), 0, false);
        return;
    }
    if (!GamePlayer || !DbBattle) return;
    const TQyrgPlayerItem* actor = GamePlayer->ItemByID(ActorID);
    const int32_t commandID = actor->GetBattleCommand(index);
    // An empty command slot leaves its row blank.
    if (commandID <= 0) return;
    const TQyrBattleCMDItem* command = DbBattle->Commands.FindItem(commandID);
    if (!command) return;
    // The command of type 5 turns grey when the battle forbids escape, and also when there is no
    // battle scene to ask.
    const bool grey =
        command->CommandType == 5 && !(BattleScene && BattleScene->CanEscapeCommand());
    DrawText(x, y, command->Name, grey ? 3 : 0, false);
}

// ---- the enemy targets ----

TQyrBattleMonsterWindow::TQyrBattleMonsterWindow() {
    // 0 is a valid enemy index, so unused entries need -1.
    Enemies.fill(-1);
}

// Packs the living enemies to the front: with enemy 1 of three dead, Enemies becomes 0, 2, -1 and
// so on, and ItemCount is 2. The cursor is left alone, which is why SelectedEnemy checks its
// range.
void TQyrBattleMonsterWindow::BuildList() {
    int32_t n = 0;
    for (int32_t i = 0; GameMonster && i < GameMonster->Count() && n < MaxEnemies; ++i) {
        TQyrgMonsterItem& enemy = *GameMonster->GetItem(i);
        if (!enemy.IsAlive()) continue;
        enemy.SortConditions();
        Enemies[static_cast<size_t>(n++)] = i;
    }
    for (int32_t k = n; k < MaxEnemies; ++k)
        Enemies[static_cast<size_t>(k)] = -1;
    ItemCount = n;
}

void TQyrBattleMonsterWindow::Setup() {
    ConditionWindow.Setup(0, 0, 320, 32, false);
    // In layouts 1 and 2 the window lies at y = 256, below the 240 lines of the screen, yet it
    // still keeps the list and the cursor.
    if (TQyrBattleScene::Layout() != 0)
        TQyrWindow::Setup(0, 256, 32, 80, false);
    else if (TQyrBattleScene::Compact())
        TQyrWindow::Setup(0, 172, 104, 68, false);
    else
        TQyrWindow::Setup(0, 160, 104, 80, false);
    if (TQyrBattleScene::Compact()) TopMargin = 2;
    // The list must be built before Refresh, since DrawItem reads the names through Enemies.
    BuildList();
    SetActive(true);
    Refresh();
}

void TQyrBattleMonsterWindow::RefreshTargets() {
    // While the player is choosing, the list stays fixed, so that a row keeps meaning the same
    // enemy under the cursor.
    if (Active) return;
    BuildList();
    if (IsVisible()) Refresh();
}

int32_t TQyrBattleMonsterWindow::SelectedEnemy() const {
    if (ItemCount <= 0 || Cursor < 0 || Cursor >= ItemCount) return -1;
    return Enemies[static_cast<size_t>(Cursor)];
}

bool TQyrBattleMonsterWindow::HasConditions() const {
    const int32_t selected = SelectedEnemy();
    if (selected < 0 || !GameMonster) return false;
    const TQyrgMonsterItem& enemy = *GameMonster->ItemByIndex(selected);
    for (int32_t condition : enemy.ShownConditions)
        if (condition >= 1) return true;
    return false;
}

void TQyrBattleMonsterWindow::ShowConditions() {
    // Removes the names of the enemy selected before.
    ConditionWindow.Refresh();
    const int32_t selected = SelectedEnemy();
    if (selected < 0 || !GameMonster) return;
    const TQyrgMonsterItem& enemy = *GameMonster->ItemByIndex(selected);
    bool drawn = false;
    for (int32_t k = 0; k < TQyrgUnitItem::ShownConditionCount; ++k) {
        const int32_t id = enemy.ShownConditions[k];
        if (id <= 0) continue;
        const TQyrStatusItem* condition = DbStatus ? DbStatus->FindItem(id) : nullptr;
        if (!condition) continue;
        // The column follows the slot number k, so a skipped slot leaves a gap: slot 2 is at x =
        // 116 even if slot 1 is empty.
        ConditionWindow.DrawText(8 + 54 * k, 8, condition->Name, condition->Color, true);
        drawn = true;
    }
    // Without a condition to name, the line is not put on the screen at all.
    if (drawn) ConditionWindow.Draw();
}

void TQyrBattleMonsterWindow::DrawItem(int32_t x, int32_t y, int32_t index) {
    if (index < 0 || index >= MaxEnemies || !GameMonster) return;
    const int32_t enemy = Enemies[static_cast<size_t>(index)];
    // The list may be older than the troop, so a stored index is checked against the present
    // count.
    if (enemy < 0 || enemy >= GameMonster->Count()) return;
    DrawText(x, y, GameMonster->GetItem(enemy)->GetName(), 0, false);
}

void TQyrBattleMonsterWindow::Hide() {
    ConditionWindow.Hide();
    TQyrWindow::Hide();
}

// ---- the one-line message ----

void TQyrBattleMessageWindow::Setup() {
    TQyrWindow::Setup(0, 0, 320, 32, false);
    // The old lines are emptied before Refresh, which would draw them again.
    for (std::string& line : Lines)
        line.clear();
    Refresh();
}

void TQyrBattleMessageWindow::Refresh() {
    TQyrWindow::Refresh();
    // The lines are at y = 8, 24, 40 and 56 in a window 32 high, so just the first is fully in
    // view.
    for (int32_t i = 0; i < LineCount; ++i)
        DrawText(8, 8 + 16 * i, Lines[static_cast<size_t>(i)], 0, true);
}

void TQyrBattleMessageWindow::SetLine(int32_t index, const std::string& text) {
    // The assertion comes before the index is used; a changed line then redraws the whole window.
    Assert(index >= 0 && index < LineCount, "QS_Battle", 1388);
    Lines[static_cast<size_t>(index)] = text;
    Refresh();
}

void TQyrBattleMessageWindow::Hide() {
    TQyrWindow::Hide();
}

} // namespace kivo
