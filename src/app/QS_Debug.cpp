/*
 * Runs an in-game screen for looking through the switches and variables and changing them while
 * the game is going. The left window picks a range of ten IDs, the right one an ID in it; deciding
 * there flips a switch at once or opens the digit editor for a variable. Each frame Update lets
 * the windows move their cursors first and then handles the keys for the active one. Mode, range
 * and right cursor are kept in DebugState, outside the scene, so they outlast a Reset and the
 * screen reopens where it was left.
 */
#include "app/QS_Debug.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/GameMain.h"
#include "data/DataBaseObj.h"
#include "data/QD_Switch.h"
#include "data/QD_Variable.h"
#include "game/QGD_Event.h"
#include "game/QGD_Monster.h"
#include "game/QGD_System.h"
#include "media/GR_System.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"

namespace kivo {

TQyrDebugState DebugState;
TQyrDebugScene* DebugScene = nullptr;

namespace {

// IDsPerPage must stay the product of the other two: the left window counts by pages and the right
// one by ranges, and both have to arrive at the same IDs.
constexpr int32_t RangesPerPage = 10;
constexpr int32_t IDsPerRange = 10;
constexpr int32_t IDsPerPage = 100;

// A table that is not loaded counts as empty, so Exists refuses all its IDs and NameOf is not
// reached.
int32_t SwitchCount() {
    return DbSwitch ? DbSwitch->Count() : 0;
}

int32_t VariableCount() {
    return DbVariable ? DbVariable->Count() : 0;
}

// The last page of a table of count IDs.
int32_t LastPage(int32_t count) {
    // Counts of 1 to 100 give page 0 and 101 gives page 1. An empty table also gives 0, since -1 /
    // 100 truncates towards zero.
    return (count - 1) / IDsPerPage;
}

// The name of an ID of the mode's table, which has it.
std::string NameOf(int32_t mode, int32_t id) {
    return mode == 0 ? DbSwitch->ItemByID(id)->Name : DbVariable->ItemByID(id)->Name;
}

bool Exists(int32_t mode, int32_t id) {
    return id >= 1 && id <= (mode == 0 ? SwitchCount() : VariableCount());
}

// The arguments go through C varargs, so their types must match the format exactly; hence the
// casts to int at the calls. Text beyond 63 characters is cut off.
template <typename... Args> std::string Formatted(const char* format, Args... args) {
    char text[64];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

} // namespace

// ---- the ranges ----

void TQyrDebugLeftWindow::Setup() {
    TQyrWindow::Setup(0, 32, 96, 176, false);
    ItemCount = RangesPerPage;
    SetActive(true);
    SetCursor(DebugState.Range() % RangesPerPage);
    Refresh();
}

void TQyrDebugLeftWindow::Refresh() {
    TQyrWindow::Refresh();
    const char* format =
        DebugState.Mode == 0 ? "S\001[\001%.4d-%.4d\001]" : "V\001[\001%.4d-%.4d\001]";
    for (int32_t i = 0; i < RangesPerPage; ++i) {
        // For range 23 the page starts at 200, so row 3 reads 0231-0240. Rows past the end of the
        // table are still listed; the right window just stays blank for them.
        const int32_t a = (DebugState.Range() / RangesPerPage) * IDsPerPage + IDsPerRange * i;
        DrawText(8, 16 * i + 8,
                 Formatted(format, static_cast<int>(a + 1), static_cast<int>(a + 10)), 0, true);
    }
}

// ---- the IDs of a range ----

void TQyrDebugRightWindow::Setup() {
    TQyrWindow::Setup(96, 32, 224, 176, false);
    ItemCount = IDsPerRange;
    SetCursor(DebugState.RightCursor);
    Refresh();
}

void TQyrDebugRightWindow::Refresh() {
    TQyrWindow::Refresh();
    const int32_t mode = DebugState.Mode;
    for (int32_t i = 0; i < IDsPerRange; ++i) {
        // IDs start at 1: range 23 with row 4 gives 235. Update uses the same formula for the
        // chosen ID, so the two must change together.
        const int32_t id = DebugState.Range() * IDsPerRange + i + 1;
        if (!Exists(mode, id)) continue;
        const int32_t y = 16 * i + 8;
        DrawText(8, y, Formatted("%.4d:", static_cast<int>(id)) + NameOf(mode, id), 0, true);
        if (mode == 0)
            DrawText(180, y, GameSystem->GetSwitch(id) ? "[ ON ]" : "[\001OFF\001]", 0, true);
        else
            DrawText(168, y, Formatted("%8d", static_cast<int>(GameSystem->GetVariable(id))), 0,
                     true);
    }
}

// ---- the value editor ----

void TQyrDebugValueWindow::Setup() {
    TQyrWindow::Setup(120, 104, 110, 32, false);
    Columns = 8;
    ItemCount = 8;
    CursorWidth = 6;
    ColumnWidth = 12;
    // Cell 0 holds the sign and cells 1 to 7 the digits, so the cursor starts on the ones.
    SetCursor(7);
    SetActive(true);
    Refresh();
}

std::string TQyrDebugValueWindow::Digits() const {
    // Widened first, because the magnitude of INT32_MIN does not fit in an int32_t. Shorter
    // numbers are padded to seven digits: -305 becomes -0000305.
    const long long magnitude = std::llabs(static_cast<long long>(Value));
    std::string text(1, Value < 0 ? '-' : '+');
    text += Formatted("%.7lld", magnitude);
    return text;
}

void TQyrDebugValueWindow::Update() {
    TQyrWindow::Update();
    if (!IsVisible()) return;
    const bool down = GameInput->IsRepeated(ibDown);
    const bool up = GameInput->IsRepeated(ibUp);
    if (!down && !up) return;
    GameSystem->PlaySound(GameSystem->CursorSound());
    if (Cursor == 0) {
        // Negating INT32_MIN would overflow, so it becomes INT32_MAX instead. Zero stays zero and
        // keeps its plus sign.
        Value = Value == INT32_MIN ? INT32_MAX : -Value;
        return;
    }
    std::string text = Digits();
    char& digit = text[static_cast<size_t>(Cursor)];
    const int32_t d = digit - '0';
    // Adding 9 modulo 10 steps down without going negative. A digit wraps by itself with no carry:
    // up on the ones of 49 gives 40.
    digit = static_cast<char>('0' + (down ? (d + 9) % 10 : (d + 1) % 10));
    // Base 10 is stated so that the leading zeros are not read as octal. When the last nonzero
    // digit of a negative value becomes 0, the minus sign is lost too.
    Value = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

void TQyrDebugValueWindow::Draw() {
    if (IsVisible()) {
        const std::string text = Digits();
        for (int32_t i = 0; i < 8; ++i) {
            // The cell's old character goes before the new one is written.
            Contents.FillRect(ContentsRect(i), 0);
            DrawCursorCell(i, i == Cursor);
            DrawText(LeftMargin + 12 * i, 8, text.substr(static_cast<size_t>(i), 1), 0, true);
        }
    }
    TQyrWindow::Draw();
}

// ---- the scene ----

TQyrDebugScene::TQyrDebugScene() {
    Reset();
}

void TQyrDebugScene::Reset() {
    TQyrScene::Reset();
    // Makes the next Update call Start, which sets up the left and right windows again from
    // DebugState.
    Started = 0;
    LeftWindow.Hide();
    RightWindow.Hide();
}

void TQyrDebugScene::Start() {
    Started = 1;
    LeftWindow.Setup();
    RightWindow.Setup();
}

void TQyrDebugScene::Update() {
    if (!Started) Start();
    LeftWindow.Update();
    RightWindow.Update();
    ValueWindow.Update();

    int32_t& range = DebugState.Range();
    if (LeftWindow.Active) {
        if (LeftWindow.Cursor != range % RangesPerPage) {
            // Only the row within the page changes: range 23 with the cursor moved to row 7
            // becomes 27.
            range = (range / RangesPerPage) * RangesPerPage + LeftWindow.Cursor;
            RightWindow.Refresh();
        }
        const bool right = GameInput->IsRepeated(ibRight);
        if (right || GameInput->IsRepeated(ibLeft)) {
            GameSystem->PlaySound(GameSystem->CursorSound());
            const int32_t own = DebugState.Mode == 0 ? SwitchCount() : VariableCount();
            const int32_t other = DebugState.Mode == 0 ? VariableCount() : SwitchCount();
            const int32_t row = LeftWindow.Cursor;
            // Paging runs through both tables as a ring and keeps the row. With 250 switches,
            // right from range 23 is already on the last page and leads to variable range 3; left
            // from there leads back to switch range 23.
            if (right && range / RangesPerPage < LastPage(own)) {
                range += RangesPerPage;
            } else if (!right && range / RangesPerPage > 0) {
                range -= RangesPerPage;
            } else {
                DebugState.Mode = 1 - DebugState.Mode;
                // Range() is called again because the reference above was taken under the old
                // mode.
                DebugState.Range() = right ? row : LastPage(other) * RangesPerPage + row;
            }
            LeftWindow.Refresh();
            RightWindow.Refresh();
            LeftWindow.SetActive(true);
        } else if (GameInput->IsTriggered(ibDecide)) {
            GameSystem->PlaySound(GameSystem->DecisionSound());
            LeftWindow.SetActive(false);
            RightWindow.SetActive(true);
        } else if (GameInput->IsTriggered(ibCancel)) {
            GameSystem->PlaySound(GameSystem->CancelSound());
            Leave();
        }
        // Without this return, the key press that just activated the right window would also be
        // handled by it below, flipping a switch in the same frame.
        return;
    }
    const int32_t id = range * IDsPerRange + RightWindow.Cursor + 1;
    if (RightWindow.Active) {
        // Blank rows past the end of the table ignore the decide key.
        if (GameInput->IsTriggered(ibDecide) && Exists(DebugState.Mode, id)) {
            GameSystem->PlaySound(GameSystem->DecisionSound());
            if (DebugState.Mode == 0) {
                GameSystem->SetSwitch(id, GameSystem->GetSwitch(id) ? 0 : 1);
                RightWindow.Refresh();
            } else {
                RightWindow.SetActive(false);
                // Loaded before the editor is set up, so the editing works on a copy; the variable
                // itself changes only when the editor is confirmed.
                ValueWindow.Value = GameSystem->GetVariable(id);
                ValueWindow.Setup();
            }
        } else if (GameInput->IsTriggered(ibCancel)) {
            GameSystem->PlaySound(GameSystem->CancelSound());
            LeftWindow.SetActive(true);
            RightWindow.SetCursorVisible(false);
        }
    } else if (ValueWindow.Active) {
        if (GameInput->IsTriggered(ibDecide)) {
            GameSystem->PlaySound(GameSystem->DecisionSound());
            ValueWindow.Hide();
            // The ID is worked out anew each frame from the right cursor, so that cursor must not
            // move while the editor is open.
            GameSystem->SetVariable(id, ValueWindow.Value);
            RightWindow.Refresh();
            RightWindow.SetActive(true);
        } else if (GameInput->IsTriggered(ibCancel)) {
            GameSystem->PlaySound(GameSystem->CancelSound());
            ValueWindow.Hide();
            RightWindow.SetActive(true);
        }
    }
}

void TQyrDebugScene::Leave() {
    // Saved for the next RightWindow.Setup, which puts the cursor back on this row.
    DebugState.RightCursor = RightWindow.Cursor;
    Reset();
    // Back to the battle while a troop is set up.
    GameSystem->Scene = GameMonster && GameMonster->Count() > 0 ? scBattle : scField;
    // Done once on leaving, after all edits, and not after each change.
    TQyrgEvent::RefreshPages();
}

void TQyrDebugScene::Draw() {
    if (!Started) return;
    TNimbraBoard& screen = ScreenBoard();
    const TQyrSystemGraphic* graphic = GameSystem->Graphic.get();
    screen.FillRect(Rect(0, 0, ScreenWidth, ScreenHeight),
                    graphic ? graphic->BackgroundColor() : TColor{});
    // The value window is drawn last because it lies on top of the right one.
    LeftWindow.Draw();
    RightWindow.Draw();
    ValueWindow.Draw();
}

} // namespace kivo
