// The real presentation path: the drawing component on the SDL window (the
// dummy video driver of the test run, or whatever SDL_VIDEODRIVER names).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "media/NimbraDraw.h"
#include "platform/Application.h"
#include "platform/Display.h"
#include "platform/SdlPlatform.h"

namespace kivo {
namespace {

class SdlPresentTest : public ::testing::Test {
protected:
    SdlPresentTest() {
        Application().Reset();
        SdlCapturePresents(true);
    }
    ~SdlPresentTest() override {
        SdlCapturePresents(false);
        Application().Reset();
    }
    // A board: black, with a red 4x4 block at (100, 60) and a white pixel row at the top.
    static void Paint(TNimbraBoard& board) {
        board.Clear();
        board.FillRect(Rect(100, 60, 104, 64), RGBColor(255, 0, 0));
        board.FillRect(Rect(0, 0, 320, 1), RGBColor(255, 255, 255));
    }
};

TEST_F(SdlPresentTest, ZoomedWindowShowsEveryBoardPixelTwice) {
    TForm form;
    form.Caption = "Present test";
    TNimbraDraw draw(&form, SdlServices());
    draw.SetScreenMode(smWindow);
    draw.SetScreenZoom(true);
    ASSERT_NO_THROW(draw.Initialize());
    Paint(*draw.Board());
    draw.Flip();
    const TSdlCapture shot = SdlLastCapture();
    ASSERT_EQ(shot.Width, 640);
    ASSERT_EQ(shot.Height, 480);
    EXPECT_EQ(shot.At(201, 121), 0xFF0000u) << "full red";
    EXPECT_EQ(shot.At(207, 127), 0xFF0000u);
    EXPECT_EQ(shot.At(208, 128), 0x000000u);
    EXPECT_EQ(shot.At(199, 121), 0x000000u);
    EXPECT_EQ(shot.At(639, 1), 0xFFFFFFu);
    EXPECT_EQ(shot.At(639, 2), 0x000000u);
}

TEST_F(SdlPresentTest, FullScreenPlacesThePictureInTheMiddleOf640x480) {
    TForm form;
    TNimbraDraw draw(&form, SdlServices());
    draw.SetScreenMode(smFullScreen);
    draw.SetLowResolution(false);
    draw.SetScreenZoom(false);
    ASSERT_NO_THROW(draw.Initialize());
    EXPECT_EQ(draw.PictureRect, Rect(160, 120, 480, 360));
    Paint(*draw.Board());
    draw.Flip();
    const TSdlCapture shot = SdlLastCapture();
    ASSERT_GT(shot.Width, 0);
    // The logical 640x480 screen scaled to fit the desktop, centred.
    const double scale = std::min(shot.Width / 640.0, shot.Height / 480.0);
    const int offX = static_cast<int>((shot.Width - 640 * scale) / 2);
    const int offY = static_cast<int>((shot.Height - 480 * scale) / 2);
    auto out = [&](double x, double y) { return shot.At(offX + int(x * scale), offY + int(y * scale)); };
    EXPECT_EQ(out(160 + 102, 120 + 62), 0xFF0000u);
    EXPECT_EQ(out(160 + 50, 120 + 0.5), 0xFFFFFFu) << "the top row of the picture";
    EXPECT_EQ(out(100, 60), 0x000000u) << "the black border";
    EXPECT_EQ(out(600, 400), 0x000000u);
}

// A board tells the window which of its rows it wrote since it was last
// shown there: only those are compared again. Anything else shown between
// makes every row count again.
TEST_F(SdlPresentTest, APresentOfTheBoardShownLastComparesOnlyTheRowsWrittenSince) {
    TForm form;
    TNimbraDraw draw(&form, SdlServices());
    draw.SetScreenMode(smWindow);
    draw.SetScreenZoom(false);
    ASSERT_NO_THROW(draw.Initialize());
    TNimbraBoard& board = *draw.Board();
    IPresenter& presenter = SdlServices().Display->Presenter();
    Paint(board);
    draw.Flip();
    ASSERT_EQ(SdlLastCapture().Width, 320);
    int64_t compared = SdlPresentRowsCompared();
    draw.Flip();
    EXPECT_EQ(SdlPresentRowsCompared(), compared) << "nothing written, nothing compared";

    board.ScanLine(100)[7] = 0xFFFF;
    board.FillRect(Rect(0, 200, 10, 203), RGBColor(0, 0, 255));
    compared = SdlPresentRowsCompared();
    draw.Flip();
    EXPECT_EQ(SdlPresentRowsCompared(), compared + 4) << "the rows written";
    TSdlCapture shot = SdlLastCapture();
    EXPECT_EQ(shot.At(7, 100), 0xFFFFFFu);
    EXPECT_EQ(shot.At(5, 202), 0x0000FFu);

    // Another board, then the first again unchanged: every row both times.
    TNimbraBoard other(320, 240);
    other.FillRect(Rect(0, 0, 320, 240), RGBColor(0, 255, 0));
    compared = SdlPresentRowsCompared();
    other.DrawTo(presenter, draw.PictureRect);
    EXPECT_EQ(SdlLastCapture().At(7, 100), 0x00FF00u);
    draw.Flip();
    EXPECT_EQ(SdlPresentRowsCompared(), compared + 480);
    shot = SdlLastCapture();
    EXPECT_EQ(shot.At(7, 100), 0xFFFFFFu) << "the first board is shown again";
    EXPECT_EQ(shot.At(101, 61), 0xFF0000u);

    // A picture that tells nothing of its rows, then the board again.
    const TNimbraBoard& green = other;
    presenter.Present(green.GetBits(), 320, 240, green.RowPitch(), draw.PictureRect);
    EXPECT_EQ(SdlLastCapture().At(101, 61), 0x00FF00u);
    compared = SdlPresentRowsCompared();
    draw.Flip();
    EXPECT_EQ(SdlPresentRowsCompared(), compared + 240);
    EXPECT_EQ(SdlLastCapture().At(101, 61), 0xFF0000u);

    // A write that may touch any row.
    board.GetBits()[320 * 239 + 1] = 0xFFFF;
    compared = SdlPresentRowsCompared();
    draw.Flip();
    EXPECT_EQ(SdlPresentRowsCompared(), compared + 240);
    EXPECT_EQ(SdlLastCapture().At(1, 239), 0xFFFFFFu);
}

TEST_F(SdlPresentTest, OpensChangesModesAndCloses) {
    // The SDL display opens, changes modes back and forth and closes cleanly.
    IDisplay& display = *SdlServices().Display;
    ASSERT_EQ(display.Open("modes"), kDisplayOk);
    EXPECT_TRUE(display.IsScreenSaverEnabled()) << "opening the window leaves it alone";
    EXPECT_EQ(display.SetWindowed(320, 240), kDisplayOk);
    EXPECT_EQ(display.SetFullScreen(320, 240), kDisplayOk);
    EXPECT_EQ(display.SetWindowed(640, 480), kDisplayOk);
    EXPECT_GE(display.DesktopBitsPerPixel(), 16);
    display.SetScreenSaverEnabled(false);
    EXPECT_FALSE(display.IsScreenSaverEnabled());
    display.SetScreenSaverEnabled(true);
    EXPECT_TRUE(display.IsScreenSaverEnabled());
    display.Close();
}

// The window-surface path (no SDL_RENDER_DRIVER): a zoomed 320x240 picture
// scaled to the whole output, every board pixel a block of whole output
// pixels, and black borders again after a mode change leaves them.
TEST_F(SdlPresentTest, TheWindowSurfaceShowsTheScaledPictureAndBlackBorders) {
    if (std::getenv("SDL_RENDER_DRIVER")) GTEST_SKIP() << "a renderer was asked for";
    struct TBlock {
        int First = -1, Last = -1;
    };
    // The output columns (or rows) that show board column (row) from..to-1.
    auto expected = [](double scale, int offset, int from, int to) {
        TBlock b;
        for (int x = 0; x < 4096; ++x) {
            if (x < offset) continue;
            const int board = static_cast<int>((x - offset) / scale);
            if (board >= from && board < to) {
                if (b.First < 0) b.First = x;
                b.Last = x;
            }
        }
        return b;
    };
    {
        TForm form;
        TNimbraDraw draw(&form, SdlServices());
        draw.SetScreenMode(smFullScreen);
        draw.SetScreenZoom(true);
        ASSERT_NO_THROW(draw.Initialize());
        draw.Board()->FillRect(Rect(0, 0, 320, 240), RGBColor(255, 255, 255));
        draw.Flip();
        const TSdlCapture white = SdlLastCapture();
        ASSERT_GT(white.Width, 320);
        const double scale = std::min(white.Width / 320.0, white.Height / 240.0);
        const int offX = (white.Width - static_cast<int>(320 * scale)) / 2;
        const int offY = (white.Height - static_cast<int>(240 * scale)) / 2;
        // Exactly the picture's rectangle is white.
        int whitePixels = 0;
        for (uint32_t p : white.Pixels) whitePixels += p == 0xFFFFFFu;
        EXPECT_EQ(whitePixels, static_cast<int>(320 * scale) * static_cast<int>(240 * scale));

        Paint(*draw.Board());
        draw.Flip();
        const TSdlCapture shot = SdlLastCapture();
        const TBlock cols = expected(scale, offX, 100, 104), rows = expected(scale, offY, 60, 64);
        int red = 0;
        for (int y = 0; y < shot.Height; ++y)
            for (int x = 0; x < shot.Width; ++x) {
                const bool inBlock = x >= cols.First && x <= cols.Last && y >= rows.First && y <= rows.Last;
                if (shot.At(x, y) == 0xFF0000u) ++red;
                if (inBlock) {
                    EXPECT_EQ(shot.At(x, y), 0xFF0000u) << x << "," << y;
                }
            }
        EXPECT_EQ(red, (cols.Last - cols.First + 1) * (rows.Last - rows.First + 1)) << "the block alone";
        const TBlock top = expected(scale, offY, 0, 1);
        EXPECT_EQ(shot.At(offX, top.Last), 0xFFFFFFu);
        EXPECT_EQ(shot.At(offX, top.Last + 1), 0x000000u);

        // The block moves: only its old and new rows change, and the output
        // shows the new picture whole, nothing left of the old block.
        draw.Board()->FillRect(Rect(100, 60, 104, 64), RGBColor(0, 0, 0));
        draw.Board()->FillRect(Rect(250, 200, 252, 203), RGBColor(0, 255, 0));
        draw.Flip();
        const TSdlCapture moved = SdlLastCapture();
        const TBlock greenCols = expected(scale, offX, 250, 252), greenRows = expected(scale, offY, 200, 203);
        int wrong = 0;
        for (int y = 0; y < moved.Height; ++y)
            for (int x = 0; x < moved.Width; ++x) {
                const bool green = x >= greenCols.First && x <= greenCols.Last && y >= greenRows.First &&
                                   y <= greenRows.Last;
                const bool white = y >= top.First && y <= top.Last && x >= offX &&
                                   x < offX + static_cast<int>(320 * scale);
                wrong += moved.At(x, y) != (green ? 0x00FF00u : white ? 0xFFFFFFu : 0x000000u);
            }
        EXPECT_EQ(wrong, 0);
    }
    {
        // 640x480 with the picture in its middle: what the white picture
        // left around it is gone.
        TForm form;
        TNimbraDraw draw(&form, SdlServices());
        draw.SetScreenMode(smFullScreen);
        draw.SetLowResolution(false);
        draw.SetScreenZoom(false);
        ASSERT_NO_THROW(draw.Initialize());
        draw.Board()->FillRect(Rect(0, 0, 320, 240), RGBColor(0, 0, 255));
        draw.Flip();
        const TSdlCapture shot = SdlLastCapture();
        const double scale = std::min(shot.Width / 640.0, shot.Height / 480.0);
        const int offX = (shot.Width - static_cast<int>(640 * scale)) / 2;
        const int offY = (shot.Height - static_cast<int>(480 * scale)) / 2;
        const TBlock cols = expected(scale, offX, 160, 480), rows = expected(scale, offY, 120, 360);
        int wrong = 0;
        for (int y = 0; y < shot.Height; ++y)
            for (int x = 0; x < shot.Width; ++x) {
                const bool inPicture = x >= cols.First && x <= cols.Last && y >= rows.First && y <= rows.Last;
                wrong += shot.At(x, y) != (inPicture ? 0x0000FFu : 0x000000u);
            }
        EXPECT_EQ(wrong, 0);
    }
    SdlServices().Display->Close();
}

// On a real X display (the test run's virtual one), with whatever renderer
// SDL picks there: the texture path of an accelerated renderer too.
TEST_F(SdlPresentTest, X11WindowShowsThePicture) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X display";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    for (bool full : {false, true}) {
        TForm form;
        TNimbraDraw draw(&form, SdlServices());
        draw.SetScreenMode(full ? smFullScreen : smWindow);
        draw.SetScreenZoom(true);
        ASSERT_NO_THROW(draw.Initialize());
        Paint(*draw.Board());
        // A few frames, as the game shows them: a window that the X server
        // has not mapped yet keeps nothing of what is drawn (its expose
        // event repaints it).
        for (int frame = 0; frame < 10; ++frame) {
            draw.Flip();
            draw.WaitFrame();
        }
        draw.Flip();
        const TSdlCapture shot = SdlLastCapture();
        ASSERT_GT(shot.Width, 0);
        std::printf("X11 %s: output %dx%d\n", full ? "full screen" : "window", shot.Width, shot.Height);
        const double scale = std::min(shot.Width / 320.0, shot.Height / 240.0);
        const int offX = static_cast<int>((shot.Width - 320 * scale) / 2);
        const int offY = static_cast<int>((shot.Height - 240 * scale) / 2);
        EXPECT_EQ(shot.At(offX + int(102 * scale), offY + int(62 * scale)), 0xFF0000u) << full;
        EXPECT_GE(shot.At(offX + int(50 * scale), offY), 0xF8F8F8u) << full << ": white, as the renderer rounds it";
        EXPECT_EQ(shot.At(offX + int(50 * scale), offY + int(120 * scale)), 0x000000u) << full;
        if (!full) {
            EXPECT_EQ(shot.Width, 640);
        }
        SdlServices().Display->Close();
    }
}

} // namespace
} // namespace kivo
