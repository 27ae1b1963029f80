#include "app/GameWindows.h"

#include <algorithm>
#include <cstring>

#include "data/DataBaseObj.h"
#include "data/QD_Battle.h"
#include "game/QGD_System.h"
#include "media/GR_System.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"
#include "platform/ShiftJis.h"

namespace kivo {

namespace {

TQyrSystemGraphic* Graphic() {
    return GameSystem ? GameSystem->Graphic.get() : nullptr;
}

uint8_t SceneNumber() {
    return GameSystem ? GameSystem->Scene : static_cast<uint8_t>(scField);
}

// The same size, pixels and palette as source (colour table rebuilt).
void CopySheet(TNimbraSheet& target, const TNimbraSheet& source) {
    target.SetSize(source.Width(), source.Height());
    if (source.Width() > 0 && source.Height() > 0)
        std::memcpy(target.Pixels(), source.Pixels(),
                    static_cast<size_t>(source.Width()) * source.Height());
    target.Palette = source.Palette;
    target.UpdateColorTable();
}

// The pixels only; both sheets have the same size.
void CopyPixels(TNimbraSheet& target, const TNimbraSheet& source) {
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

TRect TQyrWindow::ItemRect(int32_t index) const {
    const int32_t columns = std::max(Columns, 1);
    const int32_t left = (index % columns) * ColumnWidth + LeftMargin - 4;
    const int32_t top = (index / columns - TopRow) * RowHeight + TopMargin;
    return Rect(left, top, left + CursorWidth + 8, top + CursorHeight);
}

TRect TQyrWindow::ContentsRect(int32_t index) const {
    const int32_t columns = std::max(Columns, 1);
    const int32_t left = (index % columns) * ColumnWidth + LeftMargin - 4;
    const int32_t top = ((index / columns) % RingRows()) * RowHeight + TopMargin;
    return Rect(left, top, left + CursorWidth + 8, top + CursorHeight);
}

void TQyrWindow::DrawItem(int32_t, int32_t, int32_t) {}
void TQyrWindow::MoveCursorCustom() {}

void TQyrWindow::Setup(int32_t x, int32_t y, int32_t width, int32_t height, bool animate) {
    X = x;
    Y = y;
    Width = std::max(width, 0);
    Height = std::max(height, 0);
    RowHeight = 16;
    TopMargin = 8;
    CursorHeight = 16;
    const uint8_t scene = SceneNumber();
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
    Contents.SetSize(Width, Height + RowHeight);
    ClearPixels(Image);
    ClearPixels(Background);
    Image.Transparent = 1;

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
    CopySheet(FrameImage, Image);
    Contents.Clear();
    Contents.Transparent = 1;
    if (translucent && graphic) {
        Background.Palette = graphic->System.Palette;
        Background.Opacity = 160;
        graphic->DrawWindowBackground(Background, 0, 0, Width, Height);
        Background.UpdateColorTable();
    }
    OpenStage = animate ? 1 : 8;
    if (CloseStage == 1) CloseStage = 0;
}

void TQyrWindow::Open(int32_t x, int32_t y, int32_t width, int32_t height, bool animate) {
    Setup(x, y, width, height, animate);
    Refresh();
}

void TQyrWindow::Refresh() {
    CopyPixels(Image, FrameImage);
    ClearPixels(Contents);
    const int32_t first = TopRow * Columns;
    for (int32_t index = first; index < first + VisibleRows * Columns; ++index) {
        if (index < ItemCount) {
            const TRect r = ContentsRect(index);
            DrawItem(r.Left + 4, r.Top, index);
        }
        DrawCursorCell(index, false);
    }
}

void TQyrWindow::DrawCursorCell(int32_t index, bool withCursor) {
    const TRect r = ItemRect(index);
    Image.Draw(r.Left, r.Top, FrameImage, r);
    if (CursorVisible && withCursor)
        if (TQyrSystemGraphic* graphic = Graphic())
            graphic->DrawCursor(Image, r, Active ? (BlinkCounter / 10) % 2 : 1);
    Image.Draw(r.Left, r.Top, Contents, ContentsRect(index));
}

void TQyrWindow::ScrollDown() {
    for (int32_t c = 0; c < Columns; ++c) {
        const int32_t index = (TopRow + VisibleRows) * Columns + c;
        const TRect r = ContentsRect(index);
        Contents.FillRect(r, 0);
        if (index < ItemCount) DrawItem(r.Left + 4, r.Top, index);
    }
    ++TopRow;
    ScrollOffset = -RowHeight;
}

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
    const int32_t top = (((TopRow % RingRows()) * RowHeight + ScrollOffset) % ring + ring) % ring;
    const int32_t first = std::min(ring - top, shown);
    Image.Draw(0, TopMargin, Contents, Rect(0, TopMargin + top, Width, TopMargin + top + first));
    if (first < shown)
        Image.Draw(0, TopMargin + first, Contents,
                   Rect(0, TopMargin, Width, TopMargin + shown - first));
}

void TQyrWindow::MoveCursor() {
    if (!GameInput || ItemCount <= 0) return;
    const bool down = GameInput->IsRepeated(ibDown), up = GameInput->IsRepeated(ibUp);
    if (Columns > 1) {
        if (down && (Cursor < ItemCount - Columns || Columns * (TopRow + VisibleRows) < ItemCount))
            Cursor = std::min(ItemCount - 1, Cursor + Columns);
        if (up && Cursor >= Columns) Cursor -= Columns;
        if (GameInput->IsRepeated(ibRight)) Cursor = std::min(ItemCount - 1, Cursor + 1);
        if (GameInput->IsRepeated(ibLeft)) Cursor = std::max(0, Cursor - 1);
    } else if (CustomCursor) {
        MoveCursorCustom();
    } else if (ItemCount > VisibleRows) {
        if (down) Cursor = std::min(ItemCount - 1, Cursor + 1);
        if (up) Cursor = std::max(0, Cursor - 1);
    } else {
        if (down) Cursor = (Cursor + 1) % ItemCount;
        if (up) Cursor = (Cursor + ItemCount - 1) % ItemCount;
    }
    if (Cursor < 0) Cursor = 0;
    if (Cursor < TopRow * Columns)
        ScrollUp();
    else if (Cursor >= (TopRow + VisibleRows) * Columns)
        ScrollDown();
}

void TQyrWindow::Update() {
    ++FrameCounter;
    if (CloseStage >= 1 && CloseStage <= 8)
        ++CloseStage;
    else if (OpenStage >= 1 && OpenStage <= 7)
        ++OpenStage;
    if (CloseStage == 8) {
        if (OpenStage == 0) Hide();
        CloseStage = 0;
    }
    if (!IsOpen() || !CursorVisible) return;
    if (ScrollOffset == 0) {
        if (Active) {
            const int32_t old = Cursor;
            MoveCursor();
            if (Cursor != old) {
                if (GameSystem) GameSystem->PlaySound(GameSystem->CursorSound());
                DrawCursorCell(old, false);
                BlinkCounter = 0;
            }
        }
        if (BlinkCounter % 10 == 0) DrawCursorCell(Cursor, true);
        ++BlinkCounter;
    }
    if (ScrollOffset != 0) {
        ScrollOffset =
            ScrollOffset < 0 ? std::min(ScrollOffset + 4, 0) : std::max(ScrollOffset - 4, 0);
        if (ScrollOffset == 0) {
            ComposeScroll();
            BlinkCounter = 0;
            DrawCursorCell(Cursor, false);
        }
    }
}

void TQyrWindow::Draw() {
    if (!IsVisible() || !GameDraw || !GameDraw->Board()) return;
    TNimbraBoard& board = *GameDraw->Board();
    if (ScrollOffset != 0) ComposeScroll();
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
    const TRect dest = Rect(X, Y + t, X + Width, Y + Height - t);
    if (!dest.IsEmpty()) {
        if (NoBackground == 0) board.StretchDraw(dest, Background, Background.GetBoundsRect());
        board.StretchDraw(dest, Image, Image.GetBoundsRect());
    }
    if ((FrameCounter / 20) % 2 == 0)
        if (TQyrSystemGraphic* graphic = Graphic()) {
            if (TopRow > 0) graphic->DrawUpArrow(board, X + Width / 2 - 8, Y);
            if ((TopRow + VisibleRows) * Columns < ItemCount)
                graphic->DrawDownArrow(board, X + Width / 2 - 8, Y + Height - 8);
        }
}

void TQyrWindow::DrawText(int32_t x, int32_t y, const std::string& text, int32_t colour,
                          bool showNow) {
    TQyrSystemGraphic* graphic = Graphic();
    if (!graphic) return;
    graphic->DrawText(Contents, x, y, text, colour);
    if (showNow && TopRow == 0) {
        const TRect r = Rect(x, y + 2, x + 6 * static_cast<int32_t>(text.size()) + 1, y + 15);
        Image.Draw(r.Left, r.Top, Contents, r);
    }
}

void TQyrWindow::SetCursor(int32_t index) {
    DrawCursorCell(Cursor, false);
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

void TQyrWindow::SetCursorVisible(bool flag) {
    CursorVisible = flag ? 1 : 0;
    if (!flag) Active = 0;
    BlinkCounter = 0;
    DrawCursorCell(Cursor, true);
}

void TQyrWindow::SetActive(bool flag) {
    Active = flag ? 1 : 0;
    if (flag) CursorVisible = 1;
    BlinkCounter = 0;
    DrawCursorCell(Cursor, true);
}

void TQyrWindow::Hide() {
    SetCursorVisible(false);
    OpenStage = 0;
    CloseStage = 0;
    Image.FreeImage();
    FrameImage.FreeImage();
    Contents.FreeImage();
    Background.FreeImage();
}

void TQyrWindow::Close() {
    if (!IsVisible()) return;
    Refresh();
    SetCursorVisible(false);
    OpenStage = 0;
    CloseStage = 1;
}

// ---- the help window ----

void TQyrHelpWindow::SetText(const std::string& text) {
    std::string shown = text;
    for (size_t i = 0; i < shown.size(); ++i) {
        const auto b = static_cast<uint8_t>(shown[i]);
        if (IsShiftJisLeadByte(b))
            ++i;
        else if (b == 0x20)
            shown[i] = 1;
    }
    if (shown == FText) return;
    FText = shown;
    Refresh();
}

void TQyrHelpWindow::Refresh() {
    TQyrWindow::Refresh();
    if (!FText.empty()) DrawText(8, 8, FText, 0, true);
}

void TQyrHelpWindow::Hide() {
    FText.clear();
    TQyrWindow::Hide();
}

} // namespace kivo
