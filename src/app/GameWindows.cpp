/*
 * Draws and runs the game's text windows: a base window with a frame, a cell grid, a cursor and a
 * scrolling list, and the help, gold, message, item and skill windows built on it. Setup sizes
 * four sheets, Refresh and DrawText put text into Contents, DrawCursorCell and ComposeScroll merge
 * it with the clean frame into Image, and Draw stretches Image onto the screen board. Update must
 * run once a frame, since opening, closing, blinking, scrolling and typing are all counted in
 * calls to it. Setup resets margins, counts and cursor, so derived windows set Columns before
 * calling it and their own margins and ItemCount after it.
 */
#include "app/GameWindows.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "app/GameMain.h"
#include "data/DataBaseObj.h"
#include "data/QD_Battle.h"
#include "data/QD_Item.h"
#include "data/QD_Skill.h"
#include "data/QD_Vocabulary.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_System.h"
#include "media/GR_System.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"
#include "platform/Exceptions.h"
#include "platform/ShiftJis.h"

namespace kivo {

namespace {

// Null while there is no system object; callers then skip their drawing, so windows can be set up
// before a game exists.
TQyrSystemGraphic* Graphic() {
    return GameSystem ? GameSystem->Graphic.get() : nullptr;
}

uint8_t SceneNumber() {
    return GameSystem ? GameSystem->Scene : static_cast<uint8_t>(scField);
}

// The same size, pixels and palette as source (colour table rebuilt).
void CopySheet(TNimbraSheet& target, const TNimbraSheet& source) {
    // Sizing comes first, because the copy below writes source.Width() * source.Height() bytes,
    // one byte a pixel, into the target.
    target.SetSize(source.Width(), source.Height());
    if (source.Width() > 0 && source.Height() > 0)
        std::memcpy(target.Pixels(), source.Pixels(),
                    static_cast<size_t>(source.Width()) * source.Height());
    target.Palette = source.Palette;
    target.UpdateColorTable();
}

// The pixels only; both sheets have the same size.
void CopyPixels(TNimbraSheet& target, const TNimbraSheet& source) {
    // Unequal sizes are skipped rather than clipped: the copy takes the whole block at once and
    // would run past the smaller sheet. An empty sheet is left alone too.
    if (target.Width() != source.Width() || target.Height() != source.Height() ||
        target.Width() == 0)
        return;
    std::memcpy(target.Pixels(), source.Pixels(),
                static_cast<size_t>(source.Width()) * source.Height());
}

void ClearPixels(TNimbraSheet& sheet) {
    sheet.FillRect(sheet.GetBoundsRect(), 0);
}

} // namespace

TQyrWindow::TQyrWindow() {
    Image.Transparent = 1;
    Contents.Transparent = 1;
    // Colour 0 of the background shows nothing: only the translucent style
    // fills it.
    Background.Transparent = 1;
}

// The cell of an entry in window coordinates, relative to TopRow. With 2 columns of 160,
// LeftMargin 8, CursorWidth 144, 16-pixel rows from 8 and TopRow 0, index 3 is column 1 of row 1:
// left 164, top 24, right 316, bottom 40. The cell starts 4 pixels left of its text, which is why
// callers draw at Left + 4.
TRect TQyrWindow::ItemRect(int32_t index) const {
    const int32_t columns = std::max(Columns, 1);
    const int32_t left = (index % columns) * ColumnWidth + LeftMargin - 4;
    const int32_t top = (index / columns - TopRow) * RowHeight + TopMargin;
    return Rect(left, top, left + CursorWidth + 8, top + CursorHeight);
}

// The same cell in Contents, whose rows form a ring: the row number is taken modulo RingRows() and
// does not depend on TopRow. With 5 ring rows, list row 5 lies where row 0 was, so a drawn row
// keeps its place while the view moves over it.
TRect TQyrWindow::ContentsRect(int32_t index) const {
    const int32_t columns = std::max(Columns, 1);
    const int32_t left = (index % columns) * ColumnWidth + LeftMargin - 4;
    const int32_t top = ((index / columns) % RingRows()) * RowHeight + TopMargin;
    return Rect(left, top, left + CursorWidth + 8, top + CursorHeight);
}

void TQyrWindow::DrawItem(int32_t, int32_t, int32_t) {}
void TQyrWindow::MoveCursorCustom() {}

// Prepares an empty window and leaves the items to Refresh. Columns is the one layout value taken
// over from the caller, because ColumnWidth and CursorWidth are derived from it here.
void TQyrWindow::Setup(int32_t x, int32_t y, int32_t width, int32_t height, bool animate) {
    X = x;
    Y = y;
    Width = std::max(width, 0);
    Height = std::max(height, 0);
    RowHeight = 16;
    TopMargin = 8;
    CursorHeight = 16;
    const uint8_t scene = SceneNumber();
    // A nonzero WindowSize gives tighter rows, in battle only. A 68-pixel window then holds (68 -
    // 16) / 15 = 3 rows, while an 80-pixel window with 16-pixel rows holds 4.
    if (scene == scBattle && DbBattle && DbBattle->WindowSize != 0) {
        RowHeight = 15;
        TopMargin = 3;
        CursorHeight = 14;
    }
    Columns = std::max(Columns, 1);
    ColumnWidth = Width / Columns;
    // A window lower than its margins has no rows (never a negative count).
    VisibleRows = std::max((Height - 16) / RowHeight, 0);
    LeftMargin = 8;
    CursorWidth = ColumnWidth - 16;
    // A default for windows without a list. A list window must store its real count after this
    // call and before Refresh.
    ItemCount = VisibleRows;
    Cursor = 0;
    TopRow = 0;
    CursorVisible = 0;
    Active = 0;
    BlinkCounter = 0;
    FrameCounter = 0;
    TextTop = 8;
    LineSpacing = 16;
    NoBackground = GameSystem ? GameSystem->MessageTransparent : 0;
    ScrollOffset = 0;

    Image.SetSize(Width, Height);
    FrameImage.SetSize(Width, Height);
    Background.SetSize(Width, Height);
    // One row higher than the window, so that the row scrolling in can be drawn while the row
    // scrolling out is still on view.
    Contents.SetSize(Width, Height + RowHeight);
    ClearPixels(Image);
    ClearPixels(Background);
    Image.Transparent = 1;

    // The translucent style splits the window in two: Image gets only the frame, and the fill goes
    // to Background, which is drawn beneath it with its own opacity. In the other scenes the fill
    // is part of Image.
    const bool translucent =
        DbBattle && DbBattle->TransparentWindows != 0 && (scene == scField || scene == scBattle);
    TQyrSystemGraphic* graphic = Graphic();
    if (graphic) {
        Image.Palette = graphic->System.Palette;
        if (translucent)
            graphic->DrawWindowFrame(Image, 0, 0, Width, Height);
        else
            graphic->DrawWindow(Image, 0, 0, Width, Height);
    }
    Image.UpdateColorTable();
    // The clean copy of the frame. Cells and scrolled views are erased by copying from it, so
    // nothing but the bare window may be drawn into it.
    CopySheet(FrameImage, Image);
    Contents.Clear();
    Contents.Transparent = 1;
    if (translucent && graphic) {
        Background.Palette = graphic->System.Palette;
        Background.Opacity = 160;
        graphic->DrawWindowBackground(Background, 0, 0, Width, Height);
        Background.UpdateColorTable();
    }
    // Stage 8 is fully open; from stage 1, Update needs seven calls to get there.
    OpenStage = animate ? 1 : 8;
    // A close that was asked for but has not advanced yet is dropped. One already under way runs
    // on to stage 8, where Update skips Hide because OpenStage is no longer 0.
    if (CloseStage == 1) CloseStage = 0;
}

void TQyrWindow::Open(int32_t x, int32_t y, int32_t width, int32_t height, bool animate) {
    Setup(x, y, width, height, animate);
    Refresh();
}

// Rebuilds the whole view from the frame and the entries now visible. It leaves the cursor out;
// Update puts it back at its next blink step.
void TQyrWindow::Refresh() {
    CopyPixels(Image, FrameImage);
    ClearPixels(Contents);
    const int32_t first = TopRow * Columns;
    for (int32_t index = first; index < first + VisibleRows * Columns; ++index) {
        if (index < ItemCount) {
            const TRect r = ContentsRect(index);
            DrawItem(r.Left + 4, r.Top, index);
        }
        // Runs for cells past ItemCount as well. DrawItem must come first, since this is what
        // carries its text from Contents to Image.
        DrawCursorCell(index, false);
    }
}

// Rebuilds one cell from the bottom up: frame, cursor, text. The frame copy wipes the old cursor,
// and the text comes last so that the cursor lies behind it. An active cursor changes its picture
// every 10 counts (0 to 9 the first, 10 to 19 the second); an inactive one stays on the second.
void TQyrWindow::DrawCursorCell(int32_t index, bool withCursor) {
    const TRect r = ItemRect(index);
    Image.Draw(r.Left, r.Top, FrameImage, r);
    if (CursorVisible && withCursor)
        if (TQyrSystemGraphic* graphic = Graphic())
            graphic->DrawCursor(Image, r, Active ? (BlinkCounter / 10) % 2 : 1);
    Image.Draw(r.Left, r.Top, Contents, ContentsRect(index));
}

// Draws the row below the view into its ring slot before moving TopRow on. The offset of minus one
// row then makes the picture start where it was: with 16-pixel rows and TopRow going from 0 to 1,
// the view begins at 16 - 16 = 0 and slides to 16.
void TQyrWindow::ScrollDown() {
    for (int32_t c = 0; c < Columns; ++c) {
        const int32_t index = (TopRow + VisibleRows) * Columns + c;
        const TRect r = ContentsRect(index);
        // The slot still holds the row that used it before, so it is cleared even when no entry
        // takes its place.
        Contents.FillRect(r, 0);
        if (index < ItemCount) DrawItem(r.Left + 4, r.Top, index);
    }
    ++TopRow;
    ScrollOffset = -RowHeight;
}

// The mirror of ScrollDown: the row above the view is drawn first, then TopRow drops and the
// positive offset holds the old picture. MoveCursor calls it only with the cursor above TopRow,
// which means TopRow is at least 1.
void TQyrWindow::ScrollUp() {
    for (int32_t c = 0; c < Columns; ++c) {
        const int32_t index = (TopRow - 1) * Columns + c;
        const TRect r = ContentsRect(index);
        Contents.FillRect(r, 0);
        if (index >= 0 && index < ItemCount) DrawItem(r.Left + 4, r.Top, index);
    }
    --TopRow;
    ScrollOffset = RowHeight;
}

void TQyrWindow::ComposeScroll() {
    CopyPixels(Image, FrameImage);
    // The view's first pixel row inside the ring, which wraps: the visible
    // rows are copied from there on, the part past the ring's end from its
    // start.
    const int32_t ring = RingRows() * RowHeight;
    const int32_t shown = VisibleRows * RowHeight;
    if (ring <= 0 || shown <= 0) return;
    // The added ring and second remainder bring a negative start back into range. With a ring of
    // 80, TopRow 5 and offset -16, the start is -16 and becomes 64.
    const int32_t top = (((TopRow % RingRows()) * RowHeight + ScrollOffset) % ring + ring) % ring;
    // The part up to the ring's end. With a ring of 80, 64 pixels shown and a start of 48, 32
    // pixels come from here and the other 32 from the ring's top.
    const int32_t first = std::min(ring - top, shown);
    Image.Draw(0, TopMargin, Contents, Rect(0, TopMargin + top, Width, TopMargin + top + first));
    if (first < shown)
        Image.Draw(0, TopMargin + first, Contents,
                   Rect(0, TopMargin, Width, TopMargin + shown - first));
}

// Moves the cursor by at most one row a call, except when it wraps in a list that fits the window.
// One ScrollUp or ScrollDown is therefore enough to bring it back into view.
void TQyrWindow::MoveCursor() {
    if (!GameInput || ItemCount <= 0) return;
    const bool down = GameInput->IsRepeated(ibDown), up = GameInput->IsRepeated(ibUp);
    if (Columns > 1) {
        // Down works if there is an entry right below or if rows remain beyond the view; the
        // result is held to the last entry. With 5 entries in 2 columns, index 3 has nothing below
        // it and stays when all rows are shown, but moves to 4 when only two rows are visible.
        if (down && (Cursor < ItemCount - Columns || Columns * (TopRow + VisibleRows) < ItemCount))
            Cursor = std::min(ItemCount - 1, Cursor + Columns);
        if (up && Cursor >= Columns) Cursor -= Columns;
        if (GameInput->IsRepeated(ibRight)) Cursor = std::min(ItemCount - 1, Cursor + 1);
        if (GameInput->IsRepeated(ibLeft)) Cursor = std::max(0, Cursor - 1);
    } else if (CustomCursor) {
        MoveCursorCustom();
    } else if (ItemCount > VisibleRows) {
        // A list longer than the window stops at both ends, because a wrap would have to scroll by
        // many rows at once.
        if (down) Cursor = std::min(ItemCount - 1, Cursor + 1);
        if (up) Cursor = std::max(0, Cursor - 1);
    } else {
        if (down) Cursor = (Cursor + 1) % ItemCount;
        // Adding ItemCount - 1 steps back without going negative: from 0 in a list of 4 this gives
        // 3.
        if (up) Cursor = (Cursor + ItemCount - 1) % ItemCount;
    }
    if (Cursor < 0) Cursor = 0;
    if (Cursor < TopRow * Columns)
        ScrollUp();
    else if (Cursor >= (TopRow + VisibleRows) * Columns)
        ScrollDown();
}

// One frame of the window's life. A running close takes precedence over opening, and the cursor is
// handled only once the window is open.
void TQyrWindow::Update() {
    ++FrameCounter;
    if (CloseStage >= 1 && CloseStage <= 8)
        ++CloseStage;
    else if (OpenStage >= 1 && OpenStage <= 7)
        ++OpenStage;
    if (CloseStage == 8) {
        // Close leaves OpenStage at 0. Any other value means the window was set up again during
        // the close, and hiding it would free its new sheets.
        if (OpenStage == 0) Hide();
        CloseStage = 0;
    }
    if (!IsOpen() || !CursorVisible) return;
    // Keys are ignored while a row is sliding, so a new scroll cannot start before the last has
    // finished.
    if (ScrollOffset == 0) {
        if (Active) {
            const int32_t old = Cursor;
            MoveCursor();
            if (Cursor != old) {
                if (GameSystem) GameSystem->PlaySound(GameSystem->CursorSound());
                DrawCursorCell(old, false);
                // Zero makes the test below draw the cursor in its new cell in this same call.
                BlinkCounter = 0;
            }
        }
        // The cell is redrawn only every tenth count, when the blink picture changes.
        if (BlinkCounter % 10 == 0) DrawCursorCell(Cursor, true);
        ++BlinkCounter;
    }
    if (ScrollOffset != 0) {
        // Moves 4 pixels towards zero without overshooting. A 16-pixel row takes four steps, and
        // so does a 15-pixel one: -15, -11, -7, -3, 0.
        ScrollOffset =
            ScrollOffset < 0 ? std::min(ScrollOffset + 4, 0) : std::max(ScrollOffset - 4, 0);
        if (ScrollOffset == 0) {
            // The last composition, at offset 0. Draw composes only while the offset is nonzero,
            // so without this Image would keep the picture from one step earlier.
            ComposeScroll();
            BlinkCounter = 0;
            DrawCursorCell(Cursor, false);
        }
    }
}

// The window opens from its middle line and closes back to it; f is the share of the height cut
// off at top and bottom. At OpenStage 4 it is (1 - 3/7) / 2, about 0.286, so an 80-pixel window
// loses 22 pixels at each edge and shows 36. Stage 8 cuts nothing, and a window that is neither
// opening nor closing gets an empty strip.
TRect TQyrWindow::OpenRect() const {
    double f;
    if (CloseStage == 8)
        f = 0.5;
    else if (CloseStage >= 1 && CloseStage <= 7)
        f = CloseStage / 7.0 * 0.5;
    else if (OpenStage >= 1)
        f = (1.0 - (OpenStage - 1) / 7.0) * 0.5;
    else
        f = 0.5;
    const int32_t t = TruncToInt(Height * f);
    return Rect(X, Y + t, X + Width, Y + Height - t);
}

void TQyrWindow::Draw() {
    if (!IsVisible() || !GameDraw || !GameDraw->Board()) return;
    TNimbraBoard& board = *GameDraw->Board();
    if (ScrollOffset != 0) ComposeScroll();
    const TRect dest = OpenRect();
    if (!dest.IsEmpty()) {
        // Background goes under Image and shows through its pixels of colour 0. NoBackground
        // leaves it out.
        if (NoBackground == 0) board.StretchDraw(dest, Background, Background.GetBoundsRect());
        board.StretchDraw(dest, Image, Image.GetBoundsRect());
    }
    // The arrows blink, 20 frames on and 20 off. They go straight to the board, so they are not
    // squeezed with the window and need no erasing.
    if ((FrameCounter / 20) % 2 == 0)
        if (TQyrSystemGraphic* graphic = Graphic()) {
            if (TopRow > 0) graphic->DrawUpArrow(board, X + Width / 2 - 8, Y);
            if ((TopRow + VisibleRows) * Columns < ItemCount)
                graphic->DrawDownArrow(board, X + Width / 2 - 8, Y + Height - 8);
        }
}

// Text goes into Contents and reaches the screen when its cell is next redrawn. showNow copies it
// to Image at once, for text outside the cells or with no Refresh to follow.
void TQyrWindow::DrawText(int32_t x, int32_t y, const std::string& text, int32_t colour,
                          bool showNow) {
    TQyrSystemGraphic* graphic = Graphic();
    if (!graphic) return;
    graphic->DrawText(Contents, x, y, text, colour);
    // Contents and Image share coordinates only with the list at its top; further down the ring is
    // shifted, and this plain copy would land in the wrong row.
    if (showNow && TopRow == 0) {
        const TRect r = Rect(x, y + 2, x + 6 * static_cast<int32_t>(text.size()) + 1, y + 15);
        Image.Draw(r.Left, r.Top, Contents, r);
    }
}

// Jumps without the sliding scroll. The cell left behind is redrawn first, while Cursor and TopRow
// still describe it.
void TQyrWindow::SetCursor(int32_t index) {
    DrawCursorCell(Cursor, false);
    // The lower limit is applied last, so an empty list, where ItemCount - 1 is -1, ends at 0.
    Cursor = std::max(std::min(index, ItemCount - 1), 0);
    if (Cursor < TopRow * Columns)
        SetTopRow(Cursor / Columns);
    else if (Cursor >= (TopRow + VisibleRows) * Columns)
        SetTopRow(Cursor / Columns - VisibleRows + 1);
}

void TQyrWindow::SetTopRow(int32_t row) {
    TopRow = row;
    Refresh();
}

// Hiding the cursor also takes the keys away from the window. The final redraw either shows the
// cursor or wipes it, depending on the flag just set.
void TQyrWindow::SetCursorVisible(bool flag) {
    CursorVisible = flag ? 1 : 0;
    if (!flag) Active = 0;
    BlinkCounter = 0;
    DrawCursorCell(Cursor, true);
}

// Only switching on touches visibility: a window that loses the keys keeps its cursor, which then
// stops blinking.
void TQyrWindow::SetActive(bool flag) {
    Active = flag ? 1 : 0;
    if (flag) CursorVisible = 1;
    BlinkCounter = 0;
    DrawCursorCell(Cursor, true);
}

void TQyrWindow::Hide() {
    // Comes before the sheets are freed, because it still draws into Image.
    SetCursorVisible(false);
    OpenStage = 0;
    CloseStage = 0;
    Image.FreeImage();
    FrameImage.FreeImage();
    Contents.FreeImage();
    Background.FreeImage();
}

// Starts the closing animation; Update counts it and calls Hide at its end. The contents stay in
// view meanwhile, without the cursor.
void TQyrWindow::Close() {
    if (!IsVisible()) return;
    Refresh();
    SetCursorVisible(false);
    // Must be 0, or Update would take the window for one reopened during the close and not hide
    // it.
    OpenStage = 0;
    CloseStage = 1;
}

// ---- the help window ----

void TQyrHelpWindow::SetText(const std::string& text) {
    // Plain spaces become code 1, the byte TypeText counts as 3 pixels wide instead of 6. The
    // second byte of a two-byte character is stepped over, so it is never changed.
    std::string shown = text;
    for (size_t i = 0; i < shown.size(); ++i) {
        const auto b = static_cast<uint8_t>(shown[i]);
        if (IsShiftJisLeadByte(b))
            ++i;
        else if (b == 0x20)
            shown[i] = 1;
    }
    // Compared after the conversion, because FText holds the converted form. The item and skill
    // windows call this every frame, and this test spares them a redraw each time.
    if (shown == FText) return;
    FText = shown;
    Refresh();
}

void TQyrHelpWindow::Refresh() {
    TQyrWindow::Refresh();
    // The base Refresh has just cleared Contents, so the text must be drawn again each time.
    if (!FText.empty()) DrawText(8, 8, FText, 0, true);
}

void TQyrHelpWindow::Hide() {
    // Without this, setting the same text after a reopening would count as unchanged and the
    // window would stay blank.
    FText.clear();
    TQyrWindow::Hide();
}

} // namespace kivo

namespace kivo {

// ---- the gold window ----

std::string Format(const char* format, int32_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, static_cast<int>(value));
    return buffer;
}

namespace {

std::string Printf2(const char* format, int32_t a, int32_t b) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, format, static_cast<int>(a), static_cast<int>(b));
    return buffer;
}

int32_t TextWidth(const std::string& text) {
    // 6 pixels a byte, so a two-byte character takes 12.
    return 6 * static_cast<int32_t>(text.size());
}

bool Triggered(TInputButton button) {
    return GameInput && GameInput->IsTriggered(button);
}

// Takes the getter rather than the sound, so it is not called at all without a system object.
void PlaySystemSound(const TQyrSound& (TQyrgSystem::*sound)() const) {
    if (GameSystem) GameSystem->PlaySound((GameSystem->*sound)());
}

// The decimal parameter of a code: "[digits]" at pos, read up to "]" or the
// end of the text; the longest prefix that reads as a number counts. pos
// moves past the bracket; without one the parameter is -1 and pos stays.
int32_t ReadBracketParameter(const std::string& text, int32_t& pos) {
    const int32_t len = static_cast<int32_t>(text.size());
    if (pos >= len || text[static_cast<size_t>(pos)] != '[') return -1;
    ++pos;
    const int32_t start = pos;
    while (pos < len && text[static_cast<size_t>(pos)] != ']')
        ++pos;
    // An unclosed bracket takes the rest of the text as its parameter.
    const std::string inside =
        text.substr(static_cast<size_t>(start), static_cast<size_t>(pos - start));
    if (pos < len) ++pos;
    size_t i = 0;
    bool negative = false;
    if (i < inside.size() && (inside[i] == '-' || inside[i] == '+')) {
        negative = inside[i] == '-';
        ++i;
    }
    int64_t value = 0;
    bool any = false;
    for (; i < inside.size() && inside[i] >= '0' && inside[i] <= '9'; ++i) {
        const int64_t next = value * 10 + (inside[i] - '0');
        // A digit that would pass the 32-bit limit ends the number and the digits before it count:
        // eleven nines give 999999999.
        if (next > INT32_MAX) break;
        value = next;
        any = true;
    }
    // Brackets without a number, such as "[]" or "[-]", also give -1, but pos has already moved
    // past them.
    if (!any) return -1;
    return static_cast<int32_t>(negative ? -value : value);
}

bool IsCode(char c, char upper) {
    return c == upper || c == static_cast<char>(upper - 'A' + 'a');
}

// One pass over a message line: two-byte characters and plain bytes are
// kept; at a backslash and the character c after it, expand(c, text, p, out)
// writes the code's text to out (p past the code, where its parameter
// starts) and says whether it took the code. A code it leaves stays as it
// stands.
std::string
ExpandCodes(const std::string& text,
            const std::function<bool(char, const std::string&, int32_t&, std::string&)>& expand) {
    const int32_t len = static_cast<int32_t>(text.size());
    std::string out;
    for (int32_t p = 0; p < len;) {
        const char b = text[static_cast<size_t>(p)];
        // Tested before the backslash, because the second byte of a two-byte character can have
        // the backslash's value and must not start a code.
        if (IsShiftJisLeadByte(static_cast<uint8_t>(b)) && p + 1 < len) {
            out.append(text, static_cast<size_t>(p), 2);
            p += 2;
        } else if (b == '\\' && p + 1 < len) {
            const char c = text[static_cast<size_t>(p) + 1];
            p += 2;
            // Both characters of a doubled backslash are taken together here, so a "V" after it is
            // not read as a code. The pair stays doubled until TypeText shows it as one.
            if (!expand(c, text, p, out)) {
                out += '\\';
                out += c;
            }
        } else {
            out += b;
            ++p;
        }
    }
    return out;
}

} // namespace

void TQyrGoldWindow::Refresh() {
    TQyrWindow::Refresh();
    // While the window is still unfolding, only the empty frame is drawn.
    if (!IsOpen()) return;
    const std::string currency = DbVocabulary ? DbVocabulary->GetTerm(vtCurrency) : std::string();
    const int32_t gold = GamePartyInfo ? GamePartyInfo->Gold : 0;
    // Right-aligned in front of the currency: 44 is the 8-pixel margin plus six digits of 6
    // pixels. In a window of 88 with a 12-pixel currency, the amount runs from 32 to 68 and the
    // currency follows at 68.
    DrawText(Width - TextWidth(currency) - 44, 8, Format("%6d", gold), 0, true);
    DrawText(Width - TextWidth(currency) - 8, 8, currency, 1, true);
}

void TQyrGoldWindow::Update() {
    const bool wasOpen = IsOpen();
    TQyrWindow::Update();
    // Refresh leaves the amount out until the window is open, so it has to run again when that
    // state changes.
    if (IsOpen() != wasOpen) Refresh();
}

// ---- the message window ----

TQyrMessageWindow* MessageWindow = nullptr;

TQyrMessageWindow::TQyrMessageWindow() {
    Position = GameSystem ? GameSystem->MessagePosition : 2;
}

bool TQyrMessageWindow::FaceShownNow() {
    return GameSystem && GameSystem->FaceVisible();
}

bool TQyrMessageWindow::FaceOnLeft() {
    return !GameSystem || GameSystem->FaceRight == 0;
}

// Must follow the base Setup, which would otherwise overwrite the margins, cursor width and item
// count set here. ItemCount now counts the choices, so it starts at 0.
void TQyrMessageWindow::ResetMessage() {
    Lines.clear();
    Columns = 1;
    ItemCount = 0;
    LeftMargin = 14;
    CursorWidth = Width - 28;
    Line = 0;
    Pos = 0;
    TextX = 0;
    Colour = 0;
    Speed = 1;
    WaitCounter = 0;
    WaitingForKey = 0;
    CloseWithoutKey = 0;
    CancelChoice = 0;
    ChoiceResult.reset();
    NumberValue = 0;
    NumberDigits = 0;
    NumberVariable = 0;
    InnCheck = 0;
}

// Begins a new, empty message; its lines and choices are added afterwards. Outside the field scene
// the window stays at the top and appears without animation.
void TQyrMessageWindow::Start() {
    if (SceneNumber() != scField) {
        Position = 0;
        TQyrWindow::Setup(0, 0, 320, 80, false);
    } else {
        Position = GameSystem ? GameSystem->MessagePosition : 2;
        // Keeps the window off the hero. From the middle it moves to the top if the hero is at 120
        // or lower on the screen, else to the bottom. From the top or bottom it goes to the bottom
        // for a hero at up to 112 and to the top for one beyond 151; between those it stays.
        if (GameSystem && GameSystem->MessageAvoidHero && HeroScreenY) {
            const int32_t hy = HeroScreenY();
            if (Position == 1)
                Position = hy >= 120 ? 0 : 2;
            else if (hy <= 112)
                Position = 2;
            else if (hy > 151)
                Position = 0;
        }
        // Position 0, 1 or 2 gives top edge 0, 80 or 160. Shown stays set until Hide, so only the
        // first of a run of messages unfolds.
        TQyrWindow::Setup(0, Position * 80, 320, 80, Shown == 0);
        Shown = 1;
        // FrameImage is cleared as well as Image, since every Refresh would bring the frame back
        // from it.
        if (GameSystem && GameSystem->MessageTransparent == 1) {
            ClearPixels(Image);
            ClearPixels(FrameImage);
        }
    }
    ResetMessage();
}

void TQyrMessageWindow::SetupBattle() {
    Position = 0;
    TQyrWindow::Setup(0, 0, 320, 32, false);
    ResetMessage();
    // Set last, because ResetMessage puts the speed back to 1.
    Speed = 0;
}

// Expands variables and names once, when the line is added; the other codes stay in the text for
// TypeText. Lines beyond MaxLines are dropped.
void TQyrMessageWindow::AddLine(const std::string& text) {
    if (LineCount() >= MaxLines) return;
    // A gold code that opens the message shows the gold window now, before any text is typed.
    if (Lines.empty() && text.size() >= 2 && text[0] == '\\' && text[1] == '$') ShowGold();
    // Variables, doubled backslashes and narrow spaces.
    const std::string first =
        ExpandCodes(text, [](char c, const std::string& line, int32_t& p, std::string& out) {
            if (IsCode(c, 'V')) {
                const int32_t n = ReadBracketParameter(line, p);
                out += std::to_string(GameSystem ? GameSystem->GetVariable(n) : 0);
            } else if (c == '_') {
                out += '\x01';
            } else {
                return false;
            }
            return true;
        });
    // Actor names.
    std::string result =
        ExpandCodes(first, [](char c, const std::string& line, int32_t& p, std::string& out) {
            if (!IsCode(c, 'N')) return false;
            int32_t id = ReadBracketParameter(line, p);
            // Number 0 stands for the first member of the party.
            if (id == 0 && GamePartyInfo && GamePartyInfo->MemberCount > 0)
                if (const TQyrgPlayerItem* member = GamePartyInfo->Member(0)) id = member->ID;
            if (!GamePlayer) throw Exception("Event script referenced a hero that does not exist.");
            out += GamePlayer->ItemByID(id)->GetName();
            return true;
        });
    Lines.push_back(std::move(result));
}

void TQyrMessageWindow::AddChoice(const std::string& text) {
    // The first choice fixes where the cursor cells start, below the text already added: after two
    // lines, at 2 * 16 + 8 = 40. All text lines must therefore be added before the first choice.
    if (ItemCount == 0) TopMargin = LineCount() * 16 + 8;
    AddLine("  " + text);
    ++ItemCount;
}

void TQyrMessageWindow::ShowGold() {
    if (SceneNumber() != scField) return;
    if (GoldWindow.IsVisible() && GoldWindow.CloseStage == 0) return;
    // At the bottom if the message is at the top, otherwise at the top.
    const int32_t y = Position == 0 ? 208 : 0;
    // A close asked for but not yet advanced is undone by reopening the window at full size, so it
    // does not fold and unfold between two messages.
    if (GoldWindow.CloseStage == 1) {
        GoldWindow.Hide();
        GoldWindow.Open(232, y, 88, 32, false);
    } else {
        GoldWindow.Open(232, y, 88, 32, true);
    }
}

void TQyrMessageWindow::Hide() {
    Lines.clear();
    GoldWindow.Hide();
    // Makes the next Start unfold the window again.
    Shown = 0;
    TQyrWindow::Hide();
}

void TQyrMessageWindow::Close() {
    GoldWindow.Close();
    // In battle the window vanishes at once, without the folding animation.
    if (SceneNumber() == scBattle)
        Hide();
    else
        TQyrWindow::Close();
}

int32_t TQyrMessageWindow::ReadCodeParameter(const std::string& text) {
    return ReadBracketParameter(text, Pos);
}

// Types one step of the message: a code or one or two characters, then returns until the next
// Update. In instant mode the loop keeps going instead. Line, Pos and TextX carry the place from
// call to call; Update calls it only when no wait or key is pending.
void TQyrMessageWindow::TypeText() {
    const auto shiftInstant = [] {
        return IsTestPlay && GameInput && GameInput->IsPressed(ibShift);
    };
    bool instant = shiftInstant();
    while (Line < LineCount()) {
        const std::string& text = Lines[static_cast<size_t>(Line)];
        const int32_t len = static_cast<int32_t>(text.size());
        // Instant mode ends with its line: each new line starts from the state of the Shift key,
        // which counts only in a test play.
        if (Pos == 0) instant = shiftInstant();
        const auto at = [&text](int32_t p) { return text[static_cast<size_t>(p)]; };
        // Control codes.
        while (Pos + 1 < len && at(Pos) == '\\') {
            const char c = at(Pos + 1);
            if (IsCode(c, 'C')) {
                Pos += 2;
                const int32_t colour = ReadCodeParameter(text);
                // Colours outside 0 to 19, including the -1 of a missing parameter, leave the
                // current one. Colour and speed codes take no time of their own.
                if (colour >= 0 && colour <= 19) Colour = colour;
                continue;
            }
            if (IsCode(c, 'S')) {
                Pos += 2;
                Speed = std::max(1, std::min(20, ReadCodeParameter(text)));
                continue;
            }
            if (c == '\\') {
                // Steps onto the second backslash and leaves the code loop, so that it is typed as
                // an ordinary character.
                Pos += 1;
                break;
            }
            switch (c) {
            case '!':
                WaitingForKey = 1;
                break;
            case '$':
                ShowGold();
                break;
            case '.':
                // 15 updates here and 60 for the bar: a quarter of a second and a full second at
                // 60 frames a second. Instant mode skips both.
                if (!instant) WaitCounter = 15;
                break;
            case '|':
                if (!instant) WaitCounter = 60;
                break;
            case '<':
                instant = false;
                break;
            case '>':
                instant = true;
                break;
            case '^':
                CloseWithoutKey = 1;
                break;
            default:
                break;
            }
            // Restarts the blink at its visible half, so the waiting arrow appears at once.
            if (WaitingForKey) FrameCounter = 0;
            Pos += 2;
            // Outside instant mode a code takes a step of its own. The longer of its pause and the
            // typing delay applies.
            if (!instant) {
                WaitCounter = std::max(WaitCounter, Speed - 1);
                return;
            }
        }
        // The typing unit.
        int32_t n = 0;
        int32_t width = 0;
        // False for an empty line or one that ended in codes; n stays 0 and the step only moves on
        // to the next line.
        if (Pos < len) {
            const auto b = static_cast<uint8_t>(at(Pos));
            const bool hasNext = Pos + 1 < len;
            if (IsShiftJisLeadByte(b) && hasNext) {
                n = 2;
            } else if (b == '$' && hasNext) {
                n = 2;
            } else if (Speed <= 1 && hasNext) {
                // At the fastest speeds two single bytes go together, as much as one two-byte
                // character. The second is left for later if it starts a code, a dollar pair or a
                // two-byte character, which must not be split.
                const auto next = static_cast<uint8_t>(at(Pos + 1));
                n = next == '\\' || next == '$' || IsShiftJisLeadByte(next) ? 1 : 2;
            } else {
                n = 1;
            }
            const std::string unit = text.substr(static_cast<size_t>(Pos), static_cast<size_t>(n));
            if (unit == "$$") {
                width = 6;
            } else {
                for (char u : unit)
                    width += u == '\x01' ? 3 : 6;
            }
            const bool face = FaceShownNow();
            // Beyond the right edge, which lies nearer when a face takes up room, text is no
            // longer drawn; Pos and TextX still advance, so later codes keep working.
            if (TextX <= (face ? 226 : 298))
                DrawText(TextX + (face && FaceOnLeft() ? 80 : 8), Line * 16 + 8, unit, Colour,
                         true);
        }
        Pos += n;
        TextX += width;
        if (Pos >= len) {
            Pos = 0;
            TextX = 0;
            ++Line;
        }
        if (Line < LineCount()) {
            if (instant) continue;
            // The delay grows with the bytes typed: at speed 4 a two-byte character waits 4
            // updates and a single byte 2.
            if (Speed > 1) WaitCounter = std::max(WaitCounter, n * Speed / 2);
            return;
        }
        FrameCounter = 0;
        if (ItemCount > 0) {
            if (FaceShownNow()) {
                // Fits the choice cells beside the face. With the face on the left they run from
                // 82 to 310; with it on the right, from 10 to 238.
                CursorWidth = Width - 100;
                LeftMargin = FaceOnLeft() ? 86 : 14;
            }
            SetActive(true);
        }
        // The next Update only counts this down, so a closing or choosing key is first looked at
        // one update later.
        WaitCounter = 1;
        return;
    }
}

std::string TQyrMessageWindow::NumberText() const {
    char buffer[48];
    // The precision pads with zeros: value 25 with 4 digits gives "0025". Each character is one
    // digit cell.
    std::snprintf(buffer, sizeof buffer, "%.*d", static_cast<int>(std::clamp(NumberDigits, 0, MaxNumberDigits)),
                  static_cast<int>(NumberValue));
    return buffer;
}

// Changes the digit under the cursor without a carry, then reads the whole number back. With
// "0025" and the cursor on the 2, up gives "0035" and so 35; a 9 turns into 0 and its neighbour
// stays.
void TQyrMessageWindow::UpdateNumber() {
    const bool up = GameInput && GameInput->IsRepeated(ibUp);
    const bool down = GameInput && GameInput->IsRepeated(ibDown);
    std::string digits = NumberText();
    if ((up || down) && Cursor >= 0 && Cursor < static_cast<int32_t>(digits.size()) &&
        digits[static_cast<size_t>(Cursor)] >= '0' && digits[static_cast<size_t>(Cursor)] <= '9') {
        char& digit = digits[static_cast<size_t>(Cursor)];
        int32_t d = digit - '0';
        if (up) {
            d = (d + 1) % 10;
            PlaySystemSound(&TQyrgSystem::CursorSound);
        }
        if (down) {
            d = (d + 9) % 10;
            PlaySystemSound(&TQyrgSystem::CursorSound);
        }
        digit = static_cast<char>('0' + d);
        int64_t value = 0;
        // Held at the 32-bit maximum, which ten digits can exceed.
        for (char c : digits)
            if (c >= '0' && c <= '9') value = std::min<int64_t>(value * 10 + (c - '0'), INT32_MAX);
        NumberValue = static_cast<int32_t>(value);
    }
    if (Triggered(ibDecide)) {
        PlaySystemSound(&TQyrgSystem::DecisionSound);
        if (GameSystem) GameSystem->SetVariable(NumberVariable, NumberValue);
        Close();
    }
}

void TQyrMessageWindow::UpdateChoice() {
    bool answered = false;
    if (Triggered(ibDecide)) {
        const int32_t gold = GamePartyInfo ? GamePartyInfo->Gold : 0;
        // At an inn the first choice costs InnPrice. Without enough gold the buzzer sounds and the
        // question stays open.
        if (InnCheck && Cursor == 0 && gold < InnPrice) {
            PlaySystemSound(&TQyrgSystem::BuzzerSound);
        } else {
            PlaySystemSound(&TQyrgSystem::DecisionSound);
            Assert(ChoiceResult.has_value(), "GameWindows", 1283);
            ChoiceResult->Write(static_cast<uint8_t>(Cursor));
            Close();
            answered = true;
        }
    }
    // answered keeps a cancel in the same frame from overwriting the choice just made.
    // CancelChoice counts from 1, so 2 writes choice 1, and 0 switches cancelling off.
    if (!answered && Triggered(ibCancel) && CancelChoice > 0) {
        PlaySystemSound(&TQyrgSystem::CancelSound);
        Assert(ChoiceResult.has_value(), "GameWindows", 1283);
        ChoiceResult->Write(static_cast<uint8_t>(CancelChoice - 1));
        Close();
    }
}

void TQyrMessageWindow::Update() {
    if (!IsVisible()) return;
    TQyrWindow::Update();
    GoldWindow.Update();
    // Asked again because the base Update may just have finished a close and hidden the window.
    // Nothing is typed before it is fully open.
    if (!IsVisible() || OpenStage != 8) return;
    if (WaitCounter > 0) {
        --WaitCounter;
        return;
    }
    if (WaitingForKey) {
        if (!Triggered(ibDecide) && !Triggered(ibCancel)) return;
        WaitingForKey = 0;
    }
    if (Line < LineCount()) {
        TypeText();
        return;
    }
    // Once the text is typed, number input turns the window into a row of 12-pixel cells, one a
    // digit. With as many columns as digits, left and right move between them, while up and down
    // do not move the cursor and are free to change the digit. The layout comes before SetActive,
    // which already draws a cell.
    if (!Active && NumberDigits > 0) {
        Columns = NumberDigits;
        ItemCount = NumberDigits;
        LeftMargin = FaceShownNow() && FaceOnLeft() ? 92 : 20;
        TopMargin = LineCount() * 16 + 8;
        CursorWidth = 6;
        ColumnWidth = 12;
        SetActive(true);
    }
    if (!Active) {
        // A plain message ends here, by a key or by itself if its text asked for that.
        if (CloseWithoutKey || Triggered(ibDecide) || Triggered(ibCancel)) Close();
        return;
    }
    if (NumberDigits > 0)
        UpdateNumber();
    else
        UpdateChoice();
}

void TQyrMessageWindow::Draw() {
    if (IsVisible() && Active && NumberDigits > 0) {
        const std::string digits = NumberText();
        const int32_t y = LineCount() * 16 + 8;
        for (int32_t i = 0; i < NumberDigits && i < static_cast<int32_t>(digits.size()); ++i) {
            // The digits are redrawn each frame, since their value may just have changed, and each
            // cell is cleared first so the old digit does not show through.
            Contents.FillRect(ContentsRect(i), 0);
            DrawText(LeftMargin + 12 * i, y, digits.substr(static_cast<size_t>(i), 1), 0, false);
            DrawCursorCell(i, i == Cursor);
        }
    }
    TQyrWindow::Draw();
    if (IsVisible() && GameDraw && GameDraw->Board()) {
        TNimbraBoard& board = *GameDraw->Board();
        if (OpenStage == 8 && FaceShownNow()) {
            TNimbraSheet& face = GameSystem->FaceSheet;
            board.Draw(X + (FaceOnLeft() ? 16 : 256), Y + 16, face, face.GetBoundsRect());
        }
        // The arrow asks for a key, so it is left out when the message closes by itself and while
        // a choice or number is being entered.
        const bool arrow = WaitingForKey || (Line >= LineCount() && !CloseWithoutKey);
        if (!Active && NumberDigits == 0 && (FrameCounter / 20) % 2 == 0 && arrow)
            if (TQyrSystemGraphic* graphic = Graphic())
                graphic->DrawDownArrow(board, X + Width / 2 - 8, Y + Height - 8);
    }
    GoldWindow.Draw();
}

// ---- the item window ----

int32_t TQyrItemWindow::ItemIDAt(int32_t index) const {
    // Index range first: cells past the list give 0, which stands for no item. An Actor of 0 or
    // less means the party's shared items, otherwise that actor's own list is read.
    if (index < 0 || index >= EntryCount) return 0;
    if (Actor <= 0) return GamePartyInfo ? GamePartyInfo->ItemIDAt(index) : 0;
    return GamePlayer ? GamePlayer->ItemByID(Actor)->ItemListID(index) : 0;
}

int32_t TQyrItemWindow::CountAt(int32_t index) const {
    if (index < 0 || index >= EntryCount) return 0;
    if (Actor <= 0) return GamePartyInfo ? GamePartyInfo->ItemCountAt(index) : 0;
    return GamePlayer ? GamePlayer->ItemByID(Actor)->ItemListCount(index) : 0;
}

void TQyrItemWindow::Setup(int32_t actor) {
    Actor = actor;
    // Must precede the base Setup, which divides the width by it: 320 / 2 gives columns of 160.
    Columns = 2;
    HelpWindow.TQyrWindow::Setup(0, 0, 320, 32, false);
    if (SceneNumber() == scMenu) {
        TQyrWindow::Setup(0, 32, 320, 208, false);
        EntryCount = GamePartyInfo ? GamePartyInfo->EntryCount : 0;
    } else {
        const int32_t y0 = DbBattle && DbBattle->BattleLayout == 2 ? 64 : 160;
        // The lower window starts 12 pixels further down and is 12 shorter, so both end at the
        // same line: 160 + 80 and 172 + 68 are both 240.
        if (DbBattle && DbBattle->WindowSize != 0)
            TQyrWindow::Setup(0, y0 + 12, 320, 68, false);
        else
            TQyrWindow::Setup(0, y0, 320, 80, false);
        EntryCount = Actor > 0 && GamePlayer ? GamePlayer->ItemByID(Actor)->ItemListSize() : 0;
    }
    // Replaces the default count from the base Setup; Refresh and UpdateHelp below depend on it.
    ItemCount = EntryCount;
    SetActive(true);
    Refresh();
    UpdateHelp();
}

int32_t TQyrItemWindow::SelectedItem() const {
    return ItemIDAt(Cursor);
}

bool TQyrItemWindow::CursorOnItem(int32_t itemID) const {
    return itemID > 0 && Cursor >= 0 && Cursor < EntryCount;
}

void TQyrItemWindow::UpdateHelp() {
    const int32_t id = SelectedItem();
    if (Cursor >= 0 && Cursor < EntryCount && id > 0)
        HelpWindow.SetText(DbItem->ItemByID(id)->Description);
    else
        HelpWindow.SetText("");
}

void TQyrItemWindow::DrawItem(int32_t x, int32_t y, int32_t index) {
    if (index < 0 || index >= EntryCount) return;
    const int32_t id = ItemIDAt(index);
    const TQyrItemItem& item = *DbItem->ItemByID(id);
    bool usable;
    if (Actor <= 0)
        usable = GamePartyInfo && GamePartyInfo->ItemUsableNow(id);
    else
        usable = GamePlayer && GamePlayer->ItemByID(Actor)->CanUseItem(id);
    // Colour 3 marks an item that cannot be used now. It can still be selected, and the help text
    // appears for it as well.
    const int32_t colour = usable ? 0 : 3;
    DrawText(x, y, item.Name, colour, false);
    DrawText(x + 120, y, Format(": %2d", CountAt(index)), colour, false);
}

void TQyrItemWindow::Hide() {
    HelpWindow.Hide();
    TQyrWindow::Hide();
}

void TQyrItemWindow::Update() {
    TQyrWindow::Update();
    HelpWindow.Update();
    // Runs after the base Update, so the help follows a cursor moved in this same frame.
    if (IsOpen()) UpdateHelp();
}

void TQyrItemWindow::Draw() {
    TQyrWindow::Draw();
    HelpWindow.Draw();
}

// ---- the skill window ----

void TQyrSkillWindow::Setup(int32_t actor, int32_t battleCommand) {
    Actor = actor;
    // The subset of the last use is dropped before anything reads SkillAt, which looks into it
    // whenever SubsetOnly is set.
    SubsetSkills.clear();
    SubsetOnly = 0;
    Columns = 2;
    HelpWindow.TQyrWindow::Setup(0, 0, 320, 32, false);
    TQyrgPlayerItem& member = *GamePlayer->ItemByID(actor);
    if (DbBattle && DbBattle->BattleLayout == 0) {
        const std::string sp = Printf2("%3d/%3d", member.SP, member.GetMaxSP());
        if (DbBattle->WindowSize != 0) {
            SPWindow.Setup(260, 154, 60, 20, false);
            // This window has no list and gets no Refresh, so its text is copied to Image at once.
            SPWindow.DrawText(8, 2, sp, 0, true);
        } else {
            SPWindow.Setup(260, 136, 60, 32, false);
            SPWindow.DrawText(8, 8, sp, 0, true);
        }
    }
    if (SceneNumber() == scMenu) {
        StatusWindow.Setup(0, 32, 320, 32, false);
        TQyrWindow::Setup(0, 64, 320, 176, false);
        const auto term = [](int32_t code) {
            return DbVocabulary ? DbVocabulary->GetTerm(code) : std::string();
        };
        StatusWindow.DrawText(8, 8, member.GetName(), 0, true);
        StatusWindow.DrawText(88, 8, term(vtLevelShort), 1, true);
        StatusWindow.DrawText(100, 8, Format("%2d", member.GetLevel()), 0, true);
        StatusWindow.DrawText(132, 8, member.GetConditionName(), member.GetConditionColor(), true);
        StatusWindow.DrawText(186, 8, term(vtHPShort), 1, true);
        StatusWindow.DrawText(258, 8, term(vtSPShort), 1, true);
        // The positions follow from 6 pixels a character: four digits from 198 end at 222, where
        // the slash and maximum start. The SP pair at 270 and 288 works the same way with three
        // digits.
        StatusWindow.DrawText(198, 8, Format("%4d", member.HP), member.HPColor(), true);
        StatusWindow.DrawText(222, 8, Format("/%4d", member.GetMaxHP()), 0, true);
        StatusWindow.DrawText(270, 8, Format("%3d", member.SP), member.SPColor(), true);
        StatusWindow.DrawText(288, 8, Format("/%3d", member.GetMaxSP()), 0, true);
        ItemCount = member.SkillCount();
    } else {
        const int32_t y0 = DbBattle && DbBattle->BattleLayout == 2 ? 64 : 160;
        if (DbBattle && DbBattle->WindowSize != 0)
            TQyrWindow::Setup(0, y0 + 12, 320, 68, false);
        else
            TQyrWindow::Setup(0, y0, 320, 80, false);
        ItemCount = member.SkillCount();
        const TQyrBattleCMDItem* command =
            DbBattle ? DbBattle->Commands.FindItem(battleCommand) : nullptr;
        // A command of type 2 lists only one kind of skill. Its place among the commands of that
        // type picks the kind: the first takes kind 4, the second, with one such command before
        // it, kind 5.
        if (command && command->CommandType == 2) {
            SubsetOnly = 1;
            int32_t k = 0;
            for (int32_t i = 0; i < DbBattle->Commands.Count(); ++i) {
                const TQyrBattleCMDItem* other = DbBattle->Commands.GetItem(i);
                if (other == command) break;
                if (other->CommandType == 2) ++k;
            }
            for (int32_t i = 0; i < member.SkillCount(); ++i) {
                const int32_t id = member.SkillByIndex(i);
                if (static_cast<int32_t>(DbSkill->ItemByID(id)->Kind) == 4 + k)
                    SubsetSkills.push_back(id);
            }
            // Counts only the skills kept, so the cursor cannot move past the subset.
            ItemCount = static_cast<int32_t>(SubsetSkills.size());
        }
    }
    SetActive(true);
    Refresh();
    UpdateHelp();
}

int32_t TQyrSkillWindow::SkillAt(int32_t index) const {
    // Every reader goes through here, so drawing, help and selection agree on whether an index
    // means the subset or the member's full list.
    if (SubsetOnly) {
        if (index < 0 || index >= static_cast<int32_t>(SubsetSkills.size())) return 0;
        return SubsetSkills[static_cast<size_t>(index)];
    }
    if (!GamePlayer) return 0;
    return GamePlayer->ItemByID(Actor)->SkillByIndex(index);
}

void TQyrSkillWindow::SelectSkill(int32_t skillID) {
    // Puts the cursor on the first entry with this skill; if the list does not hold it, the cursor
    // stays where it is.
    for (int32_t i = 0; i < ItemCount; ++i)
        if (SkillAt(i) == skillID) {
            SetCursor(i);
            return;
        }
}

void TQyrSkillWindow::UpdateHelp() {
    const int32_t id = Cursor >= 0 && Cursor < ItemCount ? SelectedSkill() : 0;
    if (id > 0)
        HelpWindow.SetText(DbSkill->ItemByID(id)->Description);
    else
        HelpWindow.SetText("");
}

void TQyrSkillWindow::DrawItem(int32_t x, int32_t y, int32_t index) {
    // Refresh stops at ItemCount as well; an empty cell gives 0 and draws nothing.
    const int32_t id = index < ItemCount ? SkillAt(index) : 0;
    if (id <= 0) return;
    const TQyrgPlayerItem& member = *GamePlayer->ItemByID(Actor);
    const int32_t colour = member.CanUseSkill(id) ? 0 : 3;
    DrawText(x, y, DbSkill->ItemByID(id)->Name, colour, false);
    DrawText(x + 120, y, Format("-%3d", member.SkillSPCost(id)), colour, false);
}

void TQyrSkillWindow::Hide() {
    HelpWindow.Hide();
    StatusWindow.Hide();
    SPWindow.Hide();
    TQyrWindow::Hide();
}

void TQyrSkillWindow::Update() {
    TQyrWindow::Update();
    HelpWindow.Update();
    StatusWindow.Update();
    SPWindow.Update();
    if (IsOpen()) UpdateHelp();
}

void TQyrSkillWindow::Draw() {
    TQyrWindow::Draw();
    HelpWindow.Draw();
    StatusWindow.Draw();
    // Setup fills this window in any scene with layout 0, but it is shown in battle only; in the
    // menu the status line already has the SP.
    if (SceneNumber() == scBattle && DbBattle && DbBattle->BattleLayout == 0) SPWindow.Draw();
}

} // namespace kivo
