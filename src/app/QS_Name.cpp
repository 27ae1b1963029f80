/*
 * Lets the player put together an actor's name from a two-page grid of full-width Shift-JIS
 * characters. The scene's first Update opens the windows; after that each Update lets the grid
 * window move its cursor, then acts on the cell it ended on: add a character, switch the page or
 * finish. The name window holds the text being edited, and the actor receives it only on done.
 * Actor, Page and ShowCurrentName must be set after Reset and before that first Update, because
 * Reset clears them.
 */
#include "app/QS_Name.h"

#include <algorithm>

#include "app/GameMain.h"
#include "game/QGD_Player.h"
#include "game/QGD_System.h"
#include "media/GR_System.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"
#include "platform/ShiftJis.h"

namespace kivo {

TQyrNameScene* NameScene = nullptr;

// Row 8 of each page: six full-width blanks that enter a blank cell, the
// page switch and done, each spanning two columns (the column after them is
// empty).
const std::array<const char*, 180> NameCharacters = {
    // page 0
    "\x82\x9F",
    "\x82\xA0",
    "\x82\xA1",
    "\x82\xA2",
    "\x82\xA3",
    "\x82\xA4",
    "\x82\xA5",
    "\x82\xA6",
    "\x82\xA7",
    "\x82\xA8",
    "\x82\xA9",
    "\x82\xAA",
    "\x82\xAB",
    "\x82\xAC",
    "\x82\xAD",
    "\x82\xAE",
    "\x82\xAF",
    "\x82\xB0",
    "\x82\xB1",
    "\x82\xB2",
    "\x82\xB3",
    "\x82\xB4",
    "\x82\xB5",
    "\x82\xB6",
    "\x82\xB7",
    "\x82\xB8",
    "\x82\xB9",
    "\x82\xBA",
    "\x82\xBB",
    "\x82\xBC",
    "\x82\xBD",
    "\x82\xBE",
    "\x82\xBF",
    "\x82\xC0",
    "\x82\xC1",
    "\x82\xC2",
    "\x82\xC3",
    "\x82\xC4",
    "\x82\xC5",
    "\x82\xC6",
    "\x82\xC7",
    "\x82\xC8",
    "\x82\xC9",
    "\x82\xCA",
    "\x82\xCB",
    "\x82\xCC",
    "\x82\xCD",
    "\x82\xCE",
    "\x82\xCF",
    "\x82\xD0",
    "\x82\xD1",
    "\x82\xD2",
    "\x82\xD3",
    "\x82\xD4",
    "\x82\xD5",
    "\x82\xD6",
    "\x82\xD7",
    "\x82\xD8",
    "\x82\xD9",
    "\x82\xDA",
    "\x82\xDB",
    "\x82\xDC",
    "\x82\xDD",
    "\x82\xDE",
    "\x82\xDF",
    "\x82\xE0",
    "\x82\xE1",
    "\x82\xE2",
    "\x82\xE3",
    "\x82\xE4",
    "\x82\xE5",
    "\x82\xE6",
    "\x82\xE7",
    "\x82\xE8",
    "\x82\xE9",
    "\x82\xEA",
    "\x82\xEB",
    "\x82\xEC",
    "\x82\xED",
    "\x82\xEE",
    "\x81\x40",
    "\x81\x40",
    "\x81\x40",
    "\x81\x40",
    "\x81\x40",
    "\x81\x40",
    "<Page",
    "",
    "<Done",
    "",
    // page 1
    "\x82\x60",
    "\x82\x61",
    "\x82\x62",
    "\x82\x63",
    "\x82\x64",
    "\x82\x65",
    "\x82\x66",
    "\x82\x67",
    "\x82\x68",
    "\x82\x69",
    "\x82\x6A",
    "\x82\x6B",
    "\x82\x6C",
    "\x82\x6D",
    "\x82\x6E",
    "\x82\x6F",
    "\x82\x70",
    "\x82\x71",
    "\x82\x72",
    "\x82\x73",
    "\x82\x74",
    "\x82\x75",
    "\x82\x76",
    "\x82\x77",
    "\x82\x78",
    "\x82\x79",
    "\x82\x81",
    "\x82\x82",
    "\x82\x83",
    "\x82\x84",
    "\x82\x85",
    "\x82\x86",
    "\x82\x87",
    "\x82\x88",
    "\x82\x89",
    "\x82\x8A",
    "\x82\x8B",
    "\x82\x8C",
    "\x82\x8D",
    "\x82\x8E",
    "\x82\x8F",
    "\x82\x90",
    "\x82\x91",
    "\x82\x92",
    "\x82\x93",
    "\x82\x94",
    "\x82\x95",
    "\x82\x96",
    "\x82\x97",
    "\x82\x98",
    "\x82\x99",
    "\x82\x9A",
    "\x82\x4F",
    "\x82\x50",
    "\x82\x51",
    "\x82\x52",
    "\x82\x53",
    "\x82\x54",
    "\x82\x55",
    "\x82\x56",
    "\x82\x57",
    "\x82\x58",
    "\x81\x41",
    "\x81\x42",
    "\x81\x43",
    "\x81\x44",
    "\x81\x45",
    "\x81\x46",
    "\x81\x47",
    "\x81\x48",
    "\x81\x49",
    "\x81\x5B",
    "\x81\x5E",
    "\x81\x69",
    "\x81\x6A",
    "\x81\x75",
    "\x81\x76",
    "\x81\x7B",
    "\x81\x7C",
    "\x81\x81",
    "\x81\x40",
    "\x81\x40",
    "\x81\x40",
    "\x81\x40",
    "\x81\x40",
    "\x81\x40",
    "<Page",
    "",
    "<Done",
    "",
};

// Positions outside the grid give an empty string, the same as the blank columns beside the
// commands, so callers need only one test. Each page takes 90 entries, 9 rows of 10: page 1, row
// 8, column 6 is 90 + 80 + 6 = 176, the second page switch.
const char* NameCharacter(int32_t page, int32_t row, int32_t column) {
    if (page < 0 || page >= NameGridPages || row < 0 || row >= NameGridRows || column < 0 ||
        column >= NameGridColumns)
        return "";
    return NameCharacters[static_cast<size_t>(page * 90 + row * 10 + column)];
}

namespace {

// A 48-pixel face in the 64-pixel face window leaves 8 pixels on each side, hence the draw
// position 40, 16 for a window at 32, 8.
constexpr int32_t FaceSize = 48;
// The empty cell of the name: the full-width low line.
constexpr const char* Placeholder = "\x81\x51";

// The table's characters start with byte 0x81 or 0x82, so a leading '<' marks a command. An empty
// entry has a zero there and counts as no command.
bool IsCommand(const char* entry) {
    return entry[0] == '<';
}

} // namespace

// ---- the name ----

void TQyrNameViewWindow::Setup() {
    TQyrWindow::Setup(96, 40, 192, 32, false);
    SetCursorVisible(true);
    LeftMargin = 48;
    TopMargin = 8;
    CursorWidth = 12;
    CursorHeight = 16;
    // The cursor is a single item; it moves along the name by changing LeftMargin, not an index.
    ItemCount = 1;
    Name.clear();
}

void TQyrNameViewWindow::Refresh() {
    TQyrWindow::Refresh();
    for (size_t i = 0; i < 6; ++i) {
        // A cell is two bytes and is taken only when both are there. With a 4-byte name, cells 0
        // and 1 show characters and cells 2 to 5 the placeholder.
        const std::string cell = Name.size() >= 2 * (i + 1) ? Name.substr(2 * i, 2) : Placeholder;
        DrawText(48 + 16 * static_cast<int32_t>(i), 8, cell, 0, true);
    }
}

void TQyrNameViewWindow::SetName(const std::string& name) {
    Name = name;
    // Cells are cut at fixed two-byte steps, so a single-byte character would shift everything
    // after it. The name is cut before the first cell that doesn't start with a lead byte; a plain
    // ASCII name therefore becomes empty. For three full-width characters the cursor then goes to
    // 3 * 16 + 48 = 96, the fourth cell.
    for (size_t i = 0; i < 6; ++i)
        if (Name.size() >= 2 * (i + 1) && !IsShiftJisLeadByte(static_cast<uint8_t>(Name[2 * i]))) {
            Name.resize(2 * i);
            break;
        }
    // A longer current name keeps the cursor on the last cell.
    LeftMargin = std::min(static_cast<int32_t>(Name.size() / 2), 6) * 16 + 48;
    Refresh();
}

// ---- the grid ----

void TQyrNameInputWindow::Setup() {
    TQyrWindow::Setup(32, 72, 256, 160, false);
    SetActive(true);
    LeftMargin = 8;
    TopMargin = 8;
    CursorWidth = 12;
    CursorHeight = 16;
    ItemCount = 1;
    Page = 0;
    SetCell(0, 0);
}

void TQyrNameInputWindow::Refresh() {
    TQyrWindow::Refresh();
    for (int32_t row = 0; row < NameGridRows; ++row)
        for (int32_t column = 0; column < NameGridColumns; ++column) {
            const char* entry = NameCharacter(Page, row, column);
            if (entry[0]) DrawText(CellX(column), 16 * row + 8, entry, 0, true);
        }
}

void TQyrNameInputWindow::SetCell(int32_t column, int32_t row) {
    CellColumn = column;
    CellRow = row;
    // The old cursor must be cleared while the margins and width still describe its place; the new
    // one is drawn after they change.
    DrawCursorCell(0, false);
    LeftMargin = CellX(column);
    TopMargin = 16 * row + 8;
    // Commands get a wider cursor since their text spans two columns.
    CursorWidth = IsCommand(Entry()) ? 36 : 12;
    BlinkCounter = 0;
    DrawCursorCell(0, true);
}

// The cursor cell stays as it is. Row 8 is the same on both pages, so a cursor on the page switch
// still fits after switching.
void TQyrNameInputWindow::SetPage(int32_t page) {
    Page = page;
    Refresh();
}

void TQyrNameInputWindow::Update() {
    TQyrWindow::Update();
    int32_t column = CellColumn;
    int32_t row = CellRow;
    const bool right = GameInput->IsRepeated(ibRight);
    const bool left = GameInput->IsRepeated(ibLeft);
    if (GameInput->IsRepeated(ibDown)) row = (row + 1) % NameGridRows;
    // Adding the row count before the modulo keeps the value from going negative: up from row 0
    // gives (0 + 9 - 1) % 9 = 8.
    if (GameInput->IsRepeated(ibUp)) row = (row + NameGridRows - 1) % NameGridRows;
    if (right) column = (column + 1) % NameGridColumns;
    if (left) column = (column + NameGridColumns - 1) % NameGridColumns;
    // Keeps the cursor off empty cells. Right from column 6 of row 8 meets the empty column 7 and
    // goes on to 8; right from 8 passes 9 and wraps to 0. Coming down from row 7 in column 7 has
    // no sideways direction, so it steps back to column 6, the command that covers that spot.
    if (!NameCharacter(Page, row, column)[0]) {
        if (right) column = (column + 1) % NameGridColumns;
        if (left) column = (column + NameGridColumns - 1) % NameGridColumns;
        if (!NameCharacter(Page, row, column)[0])
            column = (column + NameGridColumns - 1) % NameGridColumns;
    }
    // Without a move there is no sound, and the blink isn't restarted.
    if (column == CellColumn && row == CellRow) return;
    GameSystem->PlaySound(GameSystem->CursorSound());
    SetCell(column, row);
}

// ---- the scene ----

TQyrNameScene::TQyrNameScene() {
    Face.Transparent = 1;
    Reset();
}

void TQyrNameScene::Reset() {
    TQyrScene::Reset();
    Started = 0;
    FaceWindow.Hide();
    ViewWindow.Hide();
    InputWindow.Hide();
    // The face is released and the request fields return to their defaults, so nothing carries
    // over to the next actor.
    Face.FreeImage();
    Actor = 0;
    Page = 0;
    ShowCurrentName = 0;
}

void TQyrNameScene::Start() {
    TQyrgPlayerItem* actor = GamePlayer->ItemByID(Actor);
    const std::string faceName = actor->GetFaceName();
    if (!faceName.empty()) {
        const int32_t index = actor->GetFaceIndex();
        Face.SetSize(FaceSize, FaceSize);
        Face.LoadFromResourceFile(faceName, "FaceSet",
                                  FaceCellOrigin(index), true);
    }
    ScreenBoard().Clear();
    GameDraw->Flip();
    Started = 1;
    FaceWindow.Open(32, 8, 64, 64, false);
    ViewWindow.Setup();
    InputWindow.Setup();
    // Must follow the grid's Setup, which puts its page back to 0.
    InputWindow.SetPage(Page);
    ViewWindow.SetName(ShowCurrentName ? actor->GetName() : std::string());
    FadeIn(20);
}

void TQyrNameScene::Update() {
    if (!Started) Start();
    FaceWindow.Update();
    ViewWindow.Update();
    InputWindow.Update();

    if (GameInput->IsTriggered(ibDecide)) {
        const int32_t column = InputWindow.CellColumn;
        const int32_t row = InputWindow.CellRow;
        if (column == DoneColumn && row == CommandRow) {
            GameSystem->PlaySound(GameSystem->DecisionSound());
            TQyrgPlayerItem* actor = GamePlayer->ItemByID(Actor);
            // An empty name is not accepted: done then fills in the actor's current name and the
            // scene stays open.
            if (!ViewWindow.Name.empty()) {
                actor->SetName(ViewWindow.Name);
                Leave();
                // Leave has already reset the scene, so the cancel check below must not run.
                return;
            }
            ViewWindow.SetName(actor->GetName());
        } else if (column == PageColumn && row == CommandRow) {
            GameSystem->PlaySound(GameSystem->DecisionSound());
            Page = 1 - Page;
            InputWindow.SetPage(Page);
        } else if (ViewWindow.Name.size() > static_cast<size_t>(NameMaxBytes - 2)) {
            GameSystem->PlaySound(GameSystem->BuzzerSound());
        } else {
            GameSystem->PlaySound(GameSystem->DecisionSound());
            ViewWindow.SetName(ViewWindow.Name + InputWindow.Entry());
            // A full name moves the cursor to done, so the next decide confirms it.
            if (ViewWindow.Name.size() == static_cast<size_t>(NameMaxBytes))
                InputWindow.SetCell(DoneColumn, CommandRow);
        }
    }
    if (GameInput->IsTriggered(ibCancel)) {
        GameSystem->PlaySound(GameSystem->CancelSound());
        // Removes one two-byte character. The size test keeps the unsigned subtraction from
        // wrapping on an empty name; cancel never leaves the scene.
        if (ViewWindow.Name.size() > 1)
            ViewWindow.SetName(ViewWindow.Name.substr(0, ViewWindow.Name.size() - 2));
    }
}

void TQyrNameScene::Leave() {
    FadeOut(20);
    ScreenBoard().Clear();
    GameDraw->Flip();
    // Clears Started, so the next visit runs Start again; Actor has to be set anew after this.
    Reset();
    GameSystem->Scene = scField;
}

void TQyrNameScene::Draw() {
    if (!Started) return;
    TNimbraBoard& screen = ScreenBoard();
    const TQyrSystemGraphic* graphic = GameSystem->Graphic.get();
    // Without a system graphic the background is a default colour.
    screen.FillRect(Rect(0, 0, ScreenWidth, ScreenHeight),
                    graphic ? graphic->BackgroundColor() : TColor{});
    FaceWindow.Draw();
    ViewWindow.Draw();
    InputWindow.Draw();
    if (Face.Width() > 0) screen.Draw(40, 16, Face, Face.GetBoundsRect());
}

} // namespace kivo
