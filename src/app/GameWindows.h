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

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/QGD_Scripter.h"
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
    // The part of the window's rectangle that shows at its opening or
    // closing stage, squeezed toward its middle line: all of it once open,
    // none before it opens or once it has closed.
    TRect OpenRect() const;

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

// The party's gold and the currency word; the text shows once the window is
// fully open and stays while it closes. Owners open it with their own
// rectangle.
class TQyrGoldWindow : public TQyrWindow {
public:
    void Refresh() override;
    void Update() override;
};

// The one message box: up to four lines with inline control codes, typed
// at a speed with waits, colours and a face, closed by a key or by itself,
// or answered by a choice or a number.
class TQyrMessageWindow : public TQyrWindow {
public:
    static constexpr int32_t MaxLines = 4;

    // Position from GameSystem's message position.
    TQyrMessageWindow();

    // Begins a message: on the field in the box of the message position
    // (opening in 7 frames unless the box is still shown), elsewhere at the
    // top without animation.
    void Start();
    // The battle layout: one line's box across the top.
    void SetupBattle();
    // Expands the variable, actor-name and narrow-space codes and appends
    // the line; a fifth line is dropped. An actor that does not exist
    // raises.
    void AddLine(const std::string& text);
    // A choice line (indented by two blanks); the first one puts the cursor
    // rows on its line.
    void AddChoice(const std::string& text);
    int32_t LineCount() const { return static_cast<int32_t>(Lines.size()); }
    // Opens the gold display (on the field only).
    void ShowGold();

    void Hide() override;
    void Close() override;
    void Update() override;
    void Draw() override;

    // A face is shown (GameSystem's face name and shown flag), and on which
    // side.
    static bool FaceShownNow();
    static bool FaceOnLeft();

    TQyrGoldWindow GoldWindow;
    std::vector<std::string> Lines;
    int32_t Line = 0;
    int32_t Pos = 0;
    int32_t TextX = 0;
    int32_t Position = 0;
    int32_t Colour = 0;
    int32_t Speed = 1;
    int32_t WaitCounter = 0;
    uint8_t WaitingForKey = 0;
    uint8_t CloseWithoutKey = 0;
    int32_t CancelChoice = 0;
    // Where the chosen index goes; none until the choice command sets it.
    std::optional<TQyrBranchResultRef> ChoiceResult;
    int32_t NumberValue = 0;
    // The most digits a number input shows; a script's count above it
    // (which would size the grid and its loops) is taken as this many.
    static constexpr int32_t MaxNumberDigits = 16;
    int32_t NumberDigits = 0;
    int32_t NumberVariable = 0;
    uint8_t InnCheck = 0;
    int32_t InnPrice = 0;
    uint8_t Shown = 0;
    // The bottom of the hero's sprite on the screen, for the rule that keeps
    // the box off the hero; set by the owner of the hero (without it the
    // box stays where the message position puts it).
    std::function<int32_t()> HeroScreenY;

private:
    // The resets of a new message.
    void ResetMessage();
    // Reads "[digits]" at Pos (moving past it); -1 without a bracket.
    int32_t ReadCodeParameter(const std::string& text);
    // The typing loop of one frame; false when the frame stops here.
    void TypeText();
    // Number input and choice keys.
    void UpdateNumber();
    void UpdateChoice();
    // The digit string of the number input.
    std::string NumberText() const;
};

// The message box as the interpreters reach it.
class TQyrMessageWindowLink : public TQyrScriptMessageLink {
public:
    explicit TQyrMessageWindowLink(TQyrMessageWindow& window) : FWindow(window) {}
    bool IsVisible() const override { return FWindow.IsVisible(); }
    int32_t CloseStage() const override { return FWindow.CloseStage; }
    bool Shown() const override { return FWindow.Shown != 0; }
    void Close() override { FWindow.Close(); }
    void Start() override { FWindow.Start(); }
    void AddLine(const std::string& text) override { FWindow.AddLine(text); }
    int32_t LineCount() const override { return FWindow.LineCount(); }
    void AddChoice(const std::string& text) override { FWindow.AddChoice(text); }
    void SetChoiceAnswer(int32_t cancelChoice, const TQyrBranchResultRef& result) override {
        FWindow.CancelChoice = cancelChoice;
        FWindow.ChoiceResult = result;
    }
    void SetNumberInput(int32_t digits, int32_t variable) override {
        FWindow.NumberDigits = std::min(digits, TQyrMessageWindow::MaxNumberDigits);
        FWindow.NumberVariable = variable;
    }
    void SetInn(int32_t price) override {
        FWindow.InnCheck = 1;
        FWindow.InnPrice = price;
    }
    bool InnPending() const override { return FWindow.InnCheck != 0; }
    int32_t InnPrice() const override { return FWindow.InnPrice; }
    bool TakeInnStay() override {
        FWindow.InnCheck = 0;
        return FWindow.ChoiceResult && FWindow.ChoiceResult->Read() == 0;
    }

private:
    TQyrMessageWindow& FWindow;
};

// The one message box; created by the main form after the message pool.
extern TQyrMessageWindow* MessageWindow;

// A figure of a window: value written by a printf format of one int
// conversion ("%4d").
std::string Format(const char* format, int32_t value);

// The two-column item list with its help line following the cursor: the
// party's inventory in the menu, an actor's battle item list elsewhere.
class TQyrItemWindow : public TQyrWindow {
public:
    // actor 0 or less: the party inventory.
    void Setup(int32_t actor);
    // The item ID under the cursor; 0 outside the list.
    int32_t SelectedItem() const;
    bool CursorOnItem(int32_t itemID) const;
    void UpdateHelp();

    void Hide() override;
    void Update() override;
    void Draw() override;
    void DrawItem(int32_t x, int32_t y, int32_t index) override;

    TQyrHelpWindow HelpWindow;
    int32_t Actor = 0;
    int32_t EntryCount = 0;

private:
    int32_t ItemIDAt(int32_t index) const;
    int32_t CountAt(int32_t index) const;
};

// The two-column skill list of an actor with its help line, the actor's
// status line (menu) and the SP display (battle).
class TQyrSkillWindow : public TQyrWindow {
public:
    void Setup(int32_t actor, int32_t battleCommand);
    // The skill of a list entry; 0 for none.
    int32_t SkillAt(int32_t index) const;
    int32_t SelectedSkill() const { return SkillAt(Cursor); }
    // The cursor to the entry of that skill, when it is listed.
    void SelectSkill(int32_t skillID);
    void UpdateHelp();

    void Hide() override;
    void Update() override;
    void Draw() override;
    void DrawItem(int32_t x, int32_t y, int32_t index) override;

    TQyrHelpWindow HelpWindow;
    TQyrWindow StatusWindow;
    TQyrWindow SPWindow;
    int32_t Actor = 0;
    std::vector<int32_t> SubsetSkills;
    uint8_t SubsetOnly = 0;
};

} // namespace kivo
