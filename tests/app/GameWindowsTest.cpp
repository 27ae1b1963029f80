/*
 * Exercises windows through their whole life: laying out a grid, moving a cursor by keys, sliding
 * the rows, opening, closing and drawing. Each test builds its windows on the stack and calls
 * Setup first; Columns is assigned before Setup, which derives the column width from it, while a
 * list length is put in ItemCount afterwards. Update advances the animations by one step, and Draw
 * puts the window on the shared Board. The expectations read the window's fields, the 8-bit pixels
 * of its Image, or the 16-bit pixels of the Board, which is cleared or filled before each drawing
 * that is measured.
 */
#include "app/GameWindows.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DemoWindows.h"

#include "data/DataBaseObj.h"
#include "data/QD_Battle.h"
#include "demo/DemoGame.h"
#include "game/QGD_System.h"
#include "media/GR_System.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"
#include "media/RuntimeData.h"
#include "platform/Application.h"
#include "platform/KeyState.h"
#include "support/ScratchFolder.h"
#include "support/TestPlatform.h"

namespace kivo {
namespace {

// Windows over the demo game's skin, with the drawing and input objects of
// the test platform; frames are stepped by hand.
class WindowTest : public test::DemoWindowsTest {
protected:
    void SetUp() override {
        LoadDemo();
        System = std::make_unique<TQyrgSystem>();
        GameSystem = System.get();
        StartDrawing();
    }
    // The global pointer is cleared before the object it borrows is destroyed, so it never
    // dangles; the base class is torn down last.
    void TearDown() override {
        GameSystem = nullptr;
        System.reset();
        DemoWindowsTest::TearDown();
    }

    // Owns the object that GameSystem points to for the length of one test.
    std::unique_ptr<TQyrgSystem> System;
};

TEST_F(WindowTest, SetupLaysOutTheGrid) {
    TQyrWindow w;
    w.Columns = 2;
    w.Setup(10, 20, 200, 80, true);
    // Two columns share the width: 200 / 2 = 100. Four rows of 16 pixels fit into 80 less a border
    // of 8 at the top and bottom.
    EXPECT_EQ(w.ColumnWidth, 100);
    EXPECT_EQ(w.VisibleRows, 4);
    EXPECT_EQ(w.ItemCount, 4);
    EXPECT_EQ(w.CursorWidth, 84);
    EXPECT_EQ(w.OpenStage, 1);
    EXPECT_EQ(w.Contents.Height(), 96);
    // Item 3 is in column 3 % 2 = 1 and row 3 / 2 = 1, so its left edge is 100 + 4 and its top is
    // 8 + 16.
    EXPECT_EQ(w.ItemRect(3), Rect(104, 24, 196, 40));
    EXPECT_TRUE(w.IsVisible());
    EXPECT_FALSE(w.IsOpen());
    for (int i = 0; i < 7; ++i)
        w.Update();
    EXPECT_TRUE(w.IsOpen());
}

TEST_F(WindowTest, ShortListWrapsAround) {
    TQyrWindow w;
    w.Setup(0, 0, 100, 80, false);
    // Three items fit into the four visible rows, so the cursor wraps: down from 2 gives 0, and up
    // from 0 gives 2.
    w.ItemCount = 3;
    w.SetActive(true);
    std::vector<int> cursors;
    for (int k : {vkDown, vkDown, vkDown, vkUp})
        Tap(w, k), cursors.push_back(w.Cursor);
    EXPECT_EQ(cursors, (std::vector<int>{1, 2, 0, 2}));
}

TEST_F(WindowTest, LongListStopsAtTheEndsAndSlidesFourPixelsAFrame) {
    TQyrWindow w;
    w.Setup(0, 0, 100, 80, false);
    w.ItemCount = 10;
    w.SetActive(true);
    Tap(w, vkUp);
    EXPECT_EQ(w.Cursor, 0);
    for (int i = 0; i < 3; ++i)
        Tap(w, vkDown);
    EXPECT_EQ(w.TopRow, 0);
    // The fourth step down leaves the visible rows 0 to 3 and starts a slide. The key is released
    // after the first frame, so the other four frames show the slide alone.
    P.Keys.Press(vkDown);
    std::vector<int> offsets;
    for (int i = 0; i < 5; ++i) {
        Frame(w);
        P.Keys.Release(vkDown);
        offsets.push_back(w.ScrollOffset);
    }
    EXPECT_EQ(w.Cursor, 4);
    EXPECT_EQ(w.TopRow, 1);
    // The move starts the slide at -16 and the same update moves it by 4.
    EXPECT_EQ(offsets, (std::vector<int>{-12, -8, -4, 0, 0}));
    // Five of the twelve taps bring the cursor from 4 to 9 and the rest change nothing. The last
    // top row is 10 - 4 = 6. Each slide is run to its end before the next tap.
    for (int i = 0; i < 12; ++i) {
        Tap(w, vkDown);
        while (w.ScrollOffset != 0)
            Frame(w);
    }
    EXPECT_EQ(w.Cursor, 9);
    EXPECT_EQ(w.TopRow, 6);
}

// Five items in two columns of two visible rows: item 4 stands alone in
// the third row.
TEST_F(WindowTest, TwoColumnsReachTheLastItemOnlyWhileItsRowIsHidden) {
    TQyrWindow w;
    w.Columns = 2;
    w.Setup(0, 0, 200, 48, false);
    w.ItemCount = 5;
    w.SetActive(true);
    // Below item 3 would be item 5, which does not exist. Row 2 is still hidden, so the cursor
    // goes to the last item, 4, and the list scrolls.
    w.SetCursor(3);
    Tap(w, vkDown);
    EXPECT_EQ(w.Cursor, 4);
    while (w.ScrollOffset != 0)
        Frame(w);
    EXPECT_EQ(w.TopRow, 1);
    Tap(w, vkUp);
    EXPECT_EQ(w.Cursor, 2);
    Tap(w, vkRight);
    EXPECT_EQ(w.Cursor, 3);
    // The same key from the same item now does nothing, because with top row 1 the third row is
    // already in view.
    Tap(w, vkDown);
    EXPECT_EQ(w.Cursor, 3);
}

TEST_F(WindowTest, NoItemsMeansNoCursorMove) {
    TQyrWindow w;
    w.Setup(0, 0, 100, 80, false);
    // An empty list has no last item to wrap to or stop at, so the cursor, top row and offset must
    // all stay at zero.
    w.ItemCount = 0;
    w.SetActive(true);
    for (int k : {vkDown, vkUp, vkDown})
        Tap(w, k);
    EXPECT_EQ(w.Cursor, 0);
    EXPECT_EQ(w.TopRow, 0);
    EXPECT_EQ(w.ScrollOffset, 0);
}

TEST_F(WindowTest, CloseHidesOnTheSeventhUpdate) {
    TQyrWindow w;
    w.Setup(0, 0, 100, 80, false);
    w.Close();
    for (int i = 0; i < 6; ++i) {
        w.Update();
        EXPECT_TRUE(w.IsVisible()) << i;
    }
    w.Update();
    EXPECT_FALSE(w.IsVisible());
}

struct TReopenCase {
    const char* Name;
    // Both cases stay below the seven updates a close takes, so Setup meets a window that is still
    // visible.
    int UpdatesBeforeSetup;
};

// GoogleTest finds this overload by the argument's type and prints the case name in failure
// messages instead of raw bytes.
void PrintTo(const TReopenCase& c, std::ostream* out) {
    *out << c.Name;
}

class ReopenTest : public WindowTest, public ::testing::WithParamInterface<TReopenCase> {};

TEST_P(ReopenTest, CloseThenSetupOpensAgainWithoutHiding) {
    TQyrWindow w;
    w.Setup(0, 0, 100, 80, false);
    w.Close();
    for (int i = 0; i < GetParam().UpdatesBeforeSetup; ++i)
        w.Update();
    w.Setup(0, 0, 100, 80, false);
    // Ten updates outlast both a close and an opening, so a close left pending by Setup would hide
    // the window within the loop.
    for (int i = 0; i < 10; ++i) {
        w.Update();
        ASSERT_TRUE(w.IsVisible()) << i;
    }
    EXPECT_TRUE(w.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReopenTest,
                         ::testing::Values(TReopenCase{"at_once", 0},
                                           TReopenCase{"while_closing", 3}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The cursor's second pixel row: the inner ring of frame 0 or frame 1.
int CursorFrameOf(const TQyrWindow& w, const TQyrSystemGraphic& graphic) {
    // Reads one pixel in from the cursor's corner and compares it with the same spot in the two
    // frames, which start at columns 64 and 96 of the graphic. The result is -1 when neither
    // matches. Image must already hold the drawn cursor.
    const TRect r = w.ItemRect(w.Cursor);
    const uint8_t pixel = w.Image.ScanLine(r.Top + 1)[r.Left + 1];
    if (pixel == graphic.System.ScanLine(1)[65]) return 0;
    if (pixel == graphic.System.ScanLine(1)[97]) return 1;
    return -1;
}

TEST_F(WindowTest, ActiveCursorBlinksEveryTenFramesAnInactiveOneStandsStill) {
    TQyrWindow active, still;
    active.Setup(0, 0, 100, 80, false);
    still.Setup(0, 0, 100, 80, false);
    active.SetActive(true);
    still.SetCursorVisible(true);
    std::string a, s;
    for (int i = 0; i < 40; ++i) {
        Frame(active);
        still.Update();
        // Samples fall on frames 0, 5, 10 and so on to 35, two in each ten-frame phase, which
        // gives the pairs 00, 11, 00, 11.
        if (i % 5 == 0) {
            a += std::to_string(CursorFrameOf(active, *System->Graphic));
            s += std::to_string(CursorFrameOf(still, *System->Graphic));
        }
    }
    EXPECT_EQ(a, "00110011");
    EXPECT_EQ(s, "11111111");
}

TEST_F(WindowTest, ScrollArrowsShowTwentyFramesAndHideTwenty) {
    // The same window with more items than rows and without.
    TQyrWindow longer, plain;
    longer.Setup(0, 0, 100, 80, false);
    plain.Setup(0, 0, 100, 80, false);
    longer.ItemCount = 10;
    // A lit pixel of the down arrow, over the window's inside.
    const int x = 50, y = 80 - 8 + 2;
    std::string shown;
    for (int i = 0; i < 80; ++i) {
        Board().Clear();
        longer.Draw();
        const uint16_t withArrow = Board().ScanLine(y)[x];
        Board().Clear();
        plain.Draw();
        // The two windows differ only in their item count, so a differing pixel can only come from
        // the arrow. Both are updated together to keep their other animations in step. Sampling
        // every tenth frame gives two samples for each twenty-frame phase.
        if (i % 10 == 0) shown += withArrow != Board().ScanLine(y)[x] ? '1' : '0';
        longer.Update();
        plain.Update();
    }
    EXPECT_EQ(shown, "11001100");
    // At the top of the list there is no up arrow.
    Board().Clear();
    // After 80 updates, two full cycles of 40, the arrows are in their shown phase again. No
    // update comes between the two drawings, so only the top row differs.
    longer.Draw();
    const uint16_t top = Board().ScanLine(4)[x];
    longer.SetTopRow(1);
    Board().Clear();
    longer.Draw();
    EXPECT_NE(Board().ScanLine(4)[x], top);
}

// Items that draw their number.
class TNumberWindow : public TQyrWindow {
public:
    // The text differs for each index, so a row that lands in the wrong place shows up in the
    // pixel comparison.
    void DrawItem(int32_t x, int32_t y, int32_t index) override {
        DrawText(x, y, "Item " + std::to_string(index), index % 20, false);
    }
};

// Right after a scroll starts the window still shows the old rows, and once
// the slide ends the new ones, wherever the top row lies in the ring.
TEST_F(WindowTest, ScrollSlidesFromTheOldRowsToTheNewOnesAtEveryRingPosition) {
    TNumberWindow w, reference;
    w.Setup(0, 0, 120, 64, false);
    reference.Setup(0, 0, 120, 64, false);
    w.ItemCount = reference.ItemCount = 12;
    // Assigning ItemCount draws nothing by itself; the rows are redrawn here for the new count
    // before the first comparison.
    w.Refresh();
    // Copies the whole image as one block, which relies on its rows lying next to each other
    // without padding.
    auto pixels = [](const TQyrWindow& window) {
        return std::vector<uint8_t>(window.Image.Pixels(),
                                    window.Image.Pixels() +
                                        window.Image.Width() * window.Image.Height());
    };
    // Three rows are visible, so twelve items allow top rows 0 to 9. The reference jumps there
    // with SetTopRow, while the other window scrolls row by row.
    for (int32_t top = 0; top < 9; ++top) {
        reference.SetTopRow(top);
        w.ScrollDown();
        w.ComposeScroll();
        EXPECT_EQ(pixels(w), pixels(reference)) << "start of the slide down from row " << top;
        // Zeroing the offset skips the frames in between; ComposeScroll then builds the image as
        // it looks when the slide is over.
        w.ScrollOffset = 0;
        w.ComposeScroll();
        reference.SetTopRow(top + 1);
        EXPECT_EQ(pixels(w), pixels(reference)) << "end of the slide to row " << top + 1;
    }
    for (int32_t top = 9; top > 0; --top) {
        w.ScrollUp();
        w.ComposeScroll();
        reference.SetTopRow(top);
        EXPECT_EQ(pixels(w), pixels(reference)) << "start of the slide up from row " << top;
        w.ScrollOffset = 0;
        w.ComposeScroll();
        reference.SetTopRow(top - 1);
        EXPECT_EQ(pixels(w), pixels(reference)) << "end of the slide to row " << top - 1;
    }
}

TEST_F(WindowTest, OpeningSqueezesFromAStripToTheWholeWindow) {
    TQyrWindow w;
    w.Setup(0, 0, 100, 80, true);
    std::vector<int> rows;
    // Eight drawings with an update after each cover the window from just after Setup to seven
    // updates later, when it is fully open. Column 50 is counted row by row, and each count must
    // exceed the one before.
    for (int i = 0; i < 8; ++i) {
        Board().Clear();
        w.Draw();
        int lit = 0;
        for (int y = 0; y < 80; ++y)
            lit += Board().ScanLine(y)[50] != 0;
        rows.push_back(lit);
        w.Update();
    }
    EXPECT_EQ(rows.front(), 0);
    EXPECT_EQ(rows.back(), 80);
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_GT(rows[i], rows[i - 1]);
}

TEST_F(WindowTest, TranslucentStyleWithMessageTransparencyShowsTheFrameOnly) {
    DbBattle->TransparentWindows = 1;
    GameSystem->Scene = scField;
    const TColor red = RGBColor(255, 0, 0);
    for (int transparent : {1, 0}) {
        GameSystem->MessageTransparent = transparent;
        TQyrWindow w;
        w.Setup(0, 0, 100, 80, false);
        Board().FillRect(Rect(0, 0, 320, 240), red);
        // The red is read back from the Board because the fill colour is converted to 16 bits
        // there. The fill is uniform, so this one value serves for the frame's row as well.
        const uint16_t under = Board().ScanLine(40)[50];
        w.Draw();
        EXPECT_NE(Board().ScanLine(0)[50], under) << transparent; // the frame
        if (transparent)
            EXPECT_EQ(Board().ScanLine(40)[50], under);
        else
            EXPECT_NE(Board().ScanLine(40)[50], under);
    }
}

TEST_F(WindowTest, HelpTextTurnsBlanksIntoNarrowSpacesAndSkipsAnUnchangedText) {
    TQyrHelpWindow w;
    w.Setup(0, 0, 320, 32, false);
    w.SetText("A b\x82\x20 c");
    // The blank inside the two-byte character stays.
    EXPECT_EQ(w.Text(), std::string("A\x01"
                                    "b\x82\x20\x01"
                                    "c"));
    // A marker pixel shows whether the text is drawn again. It survives the same raw text,
    // although Text() holds the converted form, and is overwritten when the text becomes empty.
    w.Image.ScanLine(10)[10] = 77;
    w.SetText("A b\x82\x20 c");
    EXPECT_EQ(w.Image.ScanLine(10)[10], 77);
    w.SetText("");
    EXPECT_EQ(w.Text(), "");
    EXPECT_NE(w.Image.ScanLine(10)[10], 77);
    w.Hide();
    EXPECT_FALSE(w.IsVisible());
}

} // namespace
} // namespace kivo
