// The game's windows: the base of every window (a rectangle of the screen
// with the skin of the system graphic, a grid of items with a selection
// cursor, vertical scrolling by whole rows with a 4-pixel slide, blinking
// scroll arrows, and an opening and closing animation that squeezes the
// window vertically) and the one-line help window.
//
// Items are drawn into the ring Contents (VisibleRows + 1 rows, so a scroll
// draws only the row coming in); Image is the finished window, rebuilt from
// FrameImage (background and frame) one cell at a time. Every frame the
// owner calls Update, and Draw from its scene's draw.
#pragma once

#include <cstdint>
#include <string>

#include "media/NimbraSheet.h"

namespace kivo {

class TQyrWindow {
public:
    TQyrWindow();
    virtual ~TQyrWindow() = default;
    TQyrWindow(const TQyrWindow&) = delete;
    TQyrWindow& operator=(const TQyrWindow&) = delete;

    // The cursor rectangle of an item in Image, and the same in the ring.
    virtual TRect ItemRect(int32_t index) const;
    virtual TRect ContentsRect(int32_t index) const;
    // Draws one item into Contents at (x, y); nothing in the base.
    virtual void DrawItem(int32_t x, int32_t y, int32_t index);
    // Scroll by one row: the row coming in is drawn, the slide starts.
    virtual void ScrollDown();
    virtual void ScrollUp();
    // The cursor keys of GameInput's repeated set.
    virtual void MoveCursor();
    // Image from the frame and the ring at the current slide.
    virtual void ComposeScroll();
    // The cursor keys of a one-column window with CustomCursor; nothing here.
    virtual void MoveCursorCustom();
    // Redraws every visible item.
    virtual void Refresh();
    // Gone at once.
    virtual void Hide();
    // Starts the closing animation (visible windows only).
    virtual void Close();
    // Once a frame.
    virtual void Update();
    // Onto the screen board while visible.
    virtual void Draw();
    // Text into the ring; with showNow (and the list at its top) also onto
    // Image at once.
    virtual void DrawText(int32_t x, int32_t y, const std::string& text, int32_t colour,
                          bool showNow);

    // Lays the window out (items are not drawn); animate opens it in 7 frames.
    void Setup(int32_t x, int32_t y, int32_t width, int32_t height, bool animate);
    // Setup, then Refresh.
    void Open(int32_t x, int32_t y, int32_t width, int32_t height, bool animate);
    void SetCursor(int32_t index);
    void SetTopRow(int32_t row);
    void SetCursorVisible(bool flag);
    void SetActive(bool flag);
    bool IsVisible() const { return Image.Width() > 0; }
    bool IsOpen() const { return IsVisible() && CloseStage == 0 && OpenStage == 8; }
    // Redraws one item cell, with the cursor when asked and shown.
    void DrawCursorCell(int32_t index, bool withCursor);

    int32_t Columns = 1;
    TNimbraSheet Image;
    TNimbraSheet FrameImage;
    TNimbraSheet Contents;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t ColumnWidth = 0;
    int32_t RowHeight = 16;
    int32_t VisibleRows = 0;
    int32_t LeftMargin = 8;
    int32_t TopMargin = 8;
    int32_t CursorWidth = 0;
    int32_t CursorHeight = 16;
    int32_t ItemCount = 0;
    int32_t Cursor = 0;
    int32_t TopRow = 0;
    int32_t ScrollOffset = 0;
    uint8_t CursorVisible = 0;
    uint8_t Active = 0;
    int32_t BlinkCounter = 0;
    int32_t OpenStage = 0;
    int32_t CloseStage = 0;
    int32_t FrameCounter = 0;
    TNimbraSheet Background;
    int32_t TextTop = 8;
    int32_t LineSpacing = 16;
    int32_t NoBackground = 0;
    uint8_t CustomCursor = 0;

private:
    // The ring's row slots: VisibleRows + 1.
    int32_t RingRows() const { return VisibleRows + 1; }
};

// One line of text across the top of a list: item and skill descriptions,
// the save scene's prompt.
class TQyrHelpWindow : public TQyrWindow {
public:
    // Blanks (0x20) at a character start become byte 1; a text that differs
    // from the shown one is stored and drawn.
    void SetText(const std::string& text);
    const std::string& Text() const { return FText; }

    void Refresh() override;
    void Hide() override;

private:
    std::string FText;
};

} // namespace kivo
