/*
 * Paints cells of the skin sheets in flat colours, has the system graphic draw its gauges,
 * numbers, timer, cursors and overlays onto a board, then compares rectangles of the board with
 * the colours expected. Each test fills the cells it needs, draws and checks; cases that reuse the
 * same spot clear the board first, or an earlier picture would pass for the new one. Expected
 * colours come from the sheet's own colour table, so its palette must be converted before anything
 * is compared.
 */
#include <gtest/gtest.h>

#include <string>

#include "media/GR_System.h"
#include "support/BoardCheck.h"

using namespace kivo;
using kivo::test::BoardMatches;

namespace {

// Skins whose cells are each one flat colour, so the board shows which cell
// landed where.
class SystemBoardTest : public ::testing::Test {
protected:
    // In 16-bit colour the red here repeats every 32 indices while green changes every 4, so no
    // two indices share a colour. None comes out as 0 either, so a painted cell can't be mistaken
    // for cleared board.
    void SetUp() override {
        Board.SetSize(160, 64);
        for (TNimbraSheet* s : {&G.System, &G.System2, &G.TimeGauge}) {
            for (int i = 0; i < 256; ++i)
                s->SetPaletteEntry(i, static_cast<uint8_t>(i * 8), static_cast<uint8_t>(255 - i),
                                   static_cast<uint8_t>(i * 4));
            s->UpdateColorTable();
        }
    }
    // Fills a rectangle of a sheet with one index.
    void Cell(TNimbraSheet& s, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t index) {
        s.FillRect(Bounds(x, y, w, h), index);
    }
    uint16_t Colour(const TNimbraSheet& s, uint8_t index) const { return s.ColorTable[index]; }
    uint16_t At(int32_t x, int32_t y) const { return Board.ScanLine(y)[x]; }
    // Every pixel of the rectangle has the colour.
    void ExpectArea(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour, const char* what) {
        // Stops at the first wrong pixel, so a misplaced cell gives one message instead of
        // hundreds. A width or height of 0 checks nothing, which the full gauge relies on.
        for (int32_t i = 0; i < h; ++i)
            for (int32_t j = 0; j < w; ++j)
                if (At(x + j, y + i) != colour) {
                    ADD_FAILURE() << what << ": pixel " << x + j << "," << y + i;
                    return;
                }
    }

    // The test framework builds a new fixture for each test, so cells and opacity changed in one
    // don't reach the next.
    TQyrSystemGraphic G;
    TNimbraBoard Board;
};

} // namespace

TEST_F(SystemBoardTest, Gauges) {
    // Row of kind 1: left end, background, right end, partial, full.
    for (int k = 0; k < 5; ++k) Cell(G.System2, 16 * k, 48, 16, 16, static_cast<uint8_t>(10 + k));
    struct Case {
        int32_t Fill;
        uint8_t FillIndex;
    };
    // The bar is 25 pixels long: 24 still uses the partial cell 13, and only 25 switches to the
    // full cell 14.
    for (const Case& c : {Case{0, 0}, Case{1, 13}, Case{10, 13}, Case{24, 13}, Case{25, 14}}) {
        Board.Clear();
        // The x passed is where the bar starts, not the left end: that cell lies at 40 - 16 = 24,
        // and the right end at 40 + 25 = 65.
        G.DrawGauge(Board, 40, 8, 1, c.Fill);
        ExpectArea(24, 8, 16, 16, Colour(G.System2, 10), "left end");
        ExpectArea(40 + c.Fill, 8, 25 - c.Fill, 16, Colour(G.System2, 11), "background");
        if (c.Fill > 0) ExpectArea(40, 8, c.Fill, 16, Colour(G.System2, c.FillIndex), "fill");
        ExpectArea(65, 8, 16, 16, Colour(G.System2, 12), "right end");
        ExpectArea(81, 8, 4, 16, 0, "past the gauge");
        ExpectArea(24, 24, 60, 4, 0, "below the gauge");
    }
}

TEST_F(SystemBoardTest, TranslucentTimeGaugeUsesItsOwnRowWhateverTheKind) {
    for (int k = 0; k < 5; ++k) Cell(G.TimeGauge, 16 * k, 0, 16, 16, static_cast<uint8_t>(20 + k));
    // Checked before the next line overwrites it.
    EXPECT_EQ(G.TimeGauge.Opacity, 96);
    G.TimeGauge.Opacity = 255; // opaque here so the cells show plainly
    for (int32_t kind : {0, 2}) {
        Board.Clear();
        G.DrawTranslucentTimeGauge(Board, 40, 8, kind, 25);
        ExpectArea(24, 8, 16, 16, Colour(G.TimeGauge, 20), "left end");
        ExpectArea(40, 8, 25, 16, Colour(G.TimeGauge, 24), "full");
        ExpectArea(65, 8, 16, 16, Colour(G.TimeGauge, 22), "right end");
    }
}

TEST_F(SystemBoardTest, BattleCursorAndActorMarkerCycleZeroOneTwoOne) {
    for (int f = 0; f < 3; ++f) {
        Cell(G.System2, 16 * f, 0, 16, 16, static_cast<uint8_t>(30 + f));
        Cell(G.System2, 16 * f, 16, 16, 16, static_cast<uint8_t>(40 + f));
    }
    struct Case {
        int32_t Counter, Cell;
    };
    // A step lasts 20 counts and four steps make a round: 60 is step 3, which shows cell 1 again,
    // and 80 starts over at cell 0.
    for (const Case& c : {Case{0, 0}, Case{19, 0}, Case{20, 1}, Case{40, 2}, Case{60, 1}, Case{79, 1},
                          Case{80, 0}, Case{-20, 1}}) {
        Board.Clear();
        G.DrawBattleCursor(Board, 5, 6, c.Counter);
        G.DrawActorMarker(Board, 30, 6, c.Counter);
        ExpectArea(5, 6, 16, 16, Colour(G.System2, static_cast<uint8_t>(30 + c.Cell)), "cursor");
        ExpectArea(30, 6, 16, 16, Colour(G.System2, static_cast<uint8_t>(40 + c.Cell)), "marker");
    }
}

TEST_F(SystemBoardTest, BattleNumbers) {
    for (int d = 0; d < 10; ++d) Cell(G.System2, 8 * d, 80, 8, 16, static_cast<uint8_t>(50 + d));
    // Digits run rightwards from x without padding: 4096 fills 10 to 41, inner zero included, and
    // 0 still draws one digit.
    G.DrawBattleNumber(Board, 10, 4, 4096);
    const int digits[] = {4, 0, 9, 6};
    for (int k = 0; k < 4; ++k) ExpectArea(10 + 8 * k, 4, 8, 16, Colour(G.System2, static_cast<uint8_t>(50 + digits[k])), "digit");
    ExpectArea(42, 4, 8, 16, 0, "after the number");
    Board.Clear();
    G.DrawBattleNumber(Board, 10, 4, 0);
    ExpectArea(10, 4, 8, 16, Colour(G.System2, 50), "zero");
    ExpectArea(18, 4, 8, 16, 0, "after the zero");
}

TEST_F(SystemBoardTest, TimerWithBlinkingColon) {
    for (int d = 0; d < 10; ++d) Cell(G.System, 32 + 8 * d, 32, 8, 16, static_cast<uint8_t>(60 + d));
    Cell(G.System, 112, 32, 8, 16, 70);
    struct Case {
        int32_t Frames;
        int Digits[4];
        bool Colon;
    };
    // Sixty frames make a second, and the colon shows in the second half of each. 3600 * 12 + 60 *
    // 34 + 45 is 12:34 with 45 frames over, so the colon is lit.
    for (const Case& c : {Case{0, {0, 0, 0, 0}, false}, Case{29, {0, 0, 0, 0}, false},
                          Case{30, {0, 0, 0, 0}, true}, Case{59, {0, 0, 0, 0}, true},
                          Case{60, {0, 0, 0, 1}, false}, Case{3600 * 12 + 60 * 34 + 45, {1, 2, 3, 4}, true},
                          Case{3600 * 99 + 60 * 59 + 59, {9, 9, 5, 9}, true}}) {
        Board.Clear();
        G.DrawTimer(Board, 20, 10, c.Frames);
        const int32_t xs[] = {20, 28, 44, 52};
        for (int k = 0; k < 4; ++k)
            ExpectArea(xs[k], 10, 8, 16, Colour(G.System, static_cast<uint8_t>(60 + c.Digits[k])), "digit");
        ExpectArea(36, 10, 8, 16, c.Colon ? Colour(G.System, 70) : 0, "colon");
    }
}

TEST_F(SystemBoardTest, ArrowsMarkersAndShadow) {
    Cell(G.System, 40, 8, 16, 8, 80);
    Cell(G.System, 40, 16, 16, 8, 81);
    G.DrawUpArrow(Board, 3, 4);
    G.DrawDownArrow(Board, 3, 12);
    ExpectArea(3, 4, 16, 8, Colour(G.System, 80), "up arrow");
    ExpectArea(3, 12, 16, 8, Colour(G.System, 81), "down arrow");
    Cell(G.System, 128 + 16, 24, 8, 8, 82); // frame 2 of kind 3
    G.DrawMarker(Board, 30, 4, 3, 2);
    ExpectArea(30, 4, 8, 8, Colour(G.System, 82), "marker");
    // The shadow: the second cell drawn over the first, at a quarter of the
    // alpha, and the skin opaque again afterwards.
    Cell(G.System, 128, 32, 16, 16, 83);
    // Index 0 is transparent, so this second cell must leave the first one's colour visible.
    Cell(G.System, 144, 32, 16, 16, 0);
    // 1020 / 4 = 255, fully opaque, so the colour can be compared exactly.
    G.DrawShadow(Board, 60, 4, 1020);
    ExpectArea(60, 4, 16, 16, Colour(G.System, 83), "shadow at alpha 255");
    // Opacity belongs to the sheet, so a value left behind would fade whatever is drawn from it
    // next.
    EXPECT_EQ(G.System.Opacity, 255);
    Board.Clear();
    G.DrawShadow(Board, 60, 4, 0);
    ExpectArea(60, 4, 16, 16, 0, "shadow at alpha 0");
    EXPECT_EQ(G.System.Opacity, 255);
}

TEST_F(SystemBoardTest, FrameOverlayKeepsColourZeroTransparent) {
    Board.SetSize(320, 240);
    Board.FillRect(Bounds(0, 0, 320, 240), RGBColor(0, 0, 255));
    // Read back from the board, so the comparison doesn't depend on how the colour is converted.
    const uint16_t blue = At(0, 0);
    // Index 0 becomes black here; were it drawn, it would blot out the blue below the top 8 rows.
    for (int i = 0; i < 256; ++i) G.Frame.SetPaletteEntry(i, static_cast<uint8_t>(i), 0, 0);
    G.Frame.UpdateColorTable();
    Cell(G.Frame, 0, 0, 320, 8, 200);
    G.DrawFrame(Board);
    ExpectArea(0, 0, 320, 8, Colour(G.Frame, 200), "frame");
    ExpectArea(0, 8, 320, 232, blue, "inside the frame");
}
