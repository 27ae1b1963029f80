/*
 * Checks a scene's fades, flash, frame wait and screen transitions frame by frame on a 320 x 240
 * board. The fixture builds the drawing object on a test platform whose display records the
 * presented boards in Boards, so a test runs one effect and then looks at what was shown and at
 * which frame. TGridScene gives the scene's own picture and PaintOld the one it replaces. Expected
 * pictures are worked out from a kind's rule or compared as CRCs with recorded values. Some kinds
 * draw random numbers, so the seed and the order of the calls belong to the expected result.
 */
#include "app/QS_Base.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/NimbraDraw.h"
#include "platform/Random.h"
#include "support/BoardCheck.h"
#include "support/Harness.h"
#include "support/MapBuilder.h"
#include "support/TestPlatform.h"

namespace kivo {
namespace {

using test::TPresentedBoard;

// A scene that draws a grid of 16 x 12 coloured cells (through the board's
// brightness) and counts its draws and the brightness of each.
class TGridScene : public TQyrScene {
public:
    void Update() override {}
    // The brightness is logged on each draw, so the size of the log is the number of draws, shown
    // or not.
    void Draw() override {
        TNimbraBoard& screen = ScreenBoard();
        Brightness.push_back(screen.Brightness);
        // The channels stay within a byte: red ends at 240, green at 220, and blue falls from 255
        // to 47. As blue does not reach 0, no cell is black at full brightness and the grid can be
        // told from an erased screen.
        for (int row = 0; row < 12; ++row)
            for (int col = 0; col < 16; ++col)
                screen.FillRect(TRect{col * 20, row * 20, col * 20 + 20, row * 20 + 20},
                                RGBColor(static_cast<uint8_t>(col * 16),
                                         static_cast<uint8_t>(row * 20),
                                         static_cast<uint8_t>(255 - col * 8 - row * 8)));
    }
    std::vector<int32_t> Brightness;
};

// Copies 320 * 240 pixels from the start of the bits, so the board must have that size with its
// rows stored without gaps.
std::vector<uint16_t> Pixels(const TNimbraBoard& board) {
    return std::vector<uint16_t>(board.GetBits(), board.GetBits() + 320 * 240);
}

// The picture on screen before a transition: a fine gradient unlike the grid.
void PaintOld(TNimbraBoard& board) {
    // Red rises across to 31, green down to 63, and blue changes with every step along either
    // axis. A picture that is off by one pixel therefore differs, which the flat 20-pixel cells of
    // the grid would mostly hide.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            board.ScanLine(y)[x] =
                static_cast<uint16_t>((x * 31 / 319) << 11 | (y * 63 / 239) << 5 | ((x + y) & 31));
}

class SceneBaseTest : public ::testing::Test {
protected:
    // The recording display and the seeded generator are installed before the drawing object is
    // made and initialized. The recorded CRCs hold for this seed alone.
    SceneBaseTest() : Display(Boards), Generator(20261219) {
        Platform.Services.Display = &Display;
        SetServices(&Platform.Services);
        SetRandom(&Generator);
        Draw = std::make_unique<TNimbraDraw>(&Form);
        Draw->SetFrameRate(60);
        Draw->SetMaxLag(20);
        Draw->SetScreenMode(smWindow);
        Draw->Initialize();
        GameDraw = Draw.get();
    }
    ~SceneBaseTest() override {
        // The global is cleared first, so that it does not point to the drawing object while that
        // is destroyed.
        GameDraw = nullptr;
        Draw.reset();
        SetRandom(nullptr);
    }

    TNimbraBoard& Screen() { return *Draw->Board(); }
    int64_t Frames() const { return Draw->FrameWaits; }

    // The grid as it is drawn at brightness 100.
    std::vector<uint16_t> GridPicture() {
        // Draws on the real screen and leaves the grid there, so a test has to paint the old
        // picture after this call. The brightness is put back and the logged draw removed, which
        // keeps the counts of the effect under test.
        const int32_t saved = Screen().Brightness;
        Screen().Brightness = 100;
        Scene.Draw();
        Scene.Brightness.pop_back();
        std::vector<uint16_t> grid = Pixels(Screen());
        Screen().Brightness = saved;
        return grid;
    }

    // Boards is declared before Display, which is constructed with it and so has to be destroyed
    // first; likewise Form before Draw.
    std::vector<TPresentedBoard> Boards;
    TTestPlatform Platform;
    test::TBoardRecordingDisplay Display;
    TRandomGenerator Generator;
    TForm Form;
    std::unique_ptr<TNimbraDraw> Draw;
    TGridScene Scene;
};

// ---------------------------------------------------------------- fades and flash

struct TFadeCase {
    double Step;
    // This is 100 / Step rounded up: with a step of 3, 33 frames reach 99 and the 34th is cut off
    // at 100.
    int64_t Frames;
};

class FadeTest : public SceneBaseTest, public ::testing::WithParamInterface<TFadeCase> {};

TEST_P(FadeTest, FadeInAndOutTakeTheirFrames) {
    const TFadeCase c = GetParam();
    Screen().Brightness = 0;
    int64_t start = Frames();
    Scene.FadeIn(c.Step);
    EXPECT_EQ(Frames() - start, c.Frames);
    EXPECT_EQ(Screen().Brightness, 100);
    EXPECT_EQ(Scene.Brightness.back(), 100);
    // There is one draw more than there are frames, as the picture at 100 is drawn twice; the test
    // from halfway shows this in its list.
    EXPECT_EQ(Scene.Brightness.size(), static_cast<size_t>(c.Frames) + 1);
    EXPECT_EQ(*Boards.back().Pixels, GridPicture());

    start = Frames();
    Scene.FadeOut(c.Step);
    EXPECT_EQ(Frames() - start, c.Frames);
    EXPECT_EQ(Screen().Brightness, 0);
    for (uint16_t p : *Boards.back().Pixels) ASSERT_EQ(p, 0);
}

INSTANTIATE_TEST_SUITE_P(, FadeTest,
                         ::testing::Values(TFadeCase{1, 100}, TFadeCase{2, 50}, TFadeCase{3, 34},
                                           TFadeCase{4, 25}, TFadeCase{10, 10},
                                           TFadeCase{20, 5}),
                         [](const auto& info) {
                             return "Step" + std::to_string(static_cast<int>(info.param.Step));
                         });

TEST_F(SceneBaseTest, FadeFromHalfwayKeepsTheLevel) {
    Screen().Brightness = 50;
    const int64_t start = Frames();
    Scene.FadeIn(10);
    EXPECT_EQ(Frames() - start, 5);
    EXPECT_EQ(Scene.Brightness, (std::vector<int32_t>{60, 70, 80, 90, 100, 100}));
}

TEST_F(SceneBaseTest, FlashIsTwentyFramesFromWhite) {
    const int64_t start = Frames();
    Scene.FlashScreen();
    EXPECT_EQ(Frames() - start, 20);
    std::vector<int32_t> expected;
    // Two passes each go from 200 down to 110 in steps of 10, one frame a step. A last draw at 100
    // makes 21 draws for the 20 frames.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 10; ++i) expected.push_back(200 - 10 * i);
    expected.push_back(100);
    EXPECT_EQ(Scene.Brightness, expected);
    EXPECT_EQ(Screen().Brightness, 100);
    EXPECT_EQ(*Boards.back().Pixels, GridPicture());
}

TEST_F(SceneBaseTest, WaitFrameSkipsTheDrawWhenLate) {
    Scene.WaitFrame();
    EXPECT_EQ(Scene.Brightness.size(), 1u);
    Platform.Clock.Advance(250); // 15 frames behind
    // Counted after the first wait, so an unchanged number means that the late wait presented
    // nothing. The 15 frames stay below the lag limit of 20 set in the fixture.
    const size_t presents = Boards.size();
    Scene.WaitFrame();
    EXPECT_EQ(Scene.Brightness.size(), 1u);
    EXPECT_EQ(Boards.size(), presents);
}

// ---------------------------------------------------------------- transitions

struct TTransitionResult {
    int64_t Frames = 0;
    size_t Presents = 0;
    // Stays 0 when no board was presented at that frame, as with the instant kind, which takes no
    // frames.
    uint32_t MiddleCrc = 0; // the board presented at frame 20 of the transition
    uint32_t LastCrc = 0;
};

class TransitionTest : public SceneBaseTest, public ::testing::WithParamInterface<int> {
protected:
    // Paints the old picture, clears the recorded boards and runs one transition, so that Boards
    // holds its presents alone. An erase starts from the scene's own picture, the grid, and what
    // was painted here does not show in it.
    TTransitionResult Run(bool show) {
        PaintOld(Screen());
        Screen().Brightness = 100;
        Boards.clear();
        const int64_t start = Frames();
        if (show)
            Scene.ShowScreen(static_cast<uint8_t>(GetParam()));
        else
            Scene.EraseScreen(static_cast<uint8_t>(GetParam()));
        TTransitionResult r;
        r.Frames = Frames() - start;
        r.Presents = Boards.size();
        for (const TPresentedBoard& b : Boards)
            if (b.Frame - start == 20) {
                r.MiddleCrc = b.Crc;
                break;
            }
        if (!Boards.empty()) r.LastCrc = Boards.back().Crc;
        return r;
    }

    // Painted on a board of its own, which leaves the screen and the recorded boards untouched.
    std::vector<uint16_t> OldPicture() {
        TNimbraBoard old(320, 240);
        PaintOld(old);
        return Pixels(old);
    }
};

TEST_P(TransitionTest, ShowEndsOnTheNewPicture) {
    const int kind = GetParam();
    const std::vector<uint16_t> grid = GridPicture();
    const TTransitionResult r = Run(true);
    if (kind == trInstant) {
        EXPECT_EQ(r.Frames, 0);
        EXPECT_EQ(r.Presents, 1u);
    } else {
        // Steps 0 to 40 are presented one a frame, which makes 41 of each.
        EXPECT_EQ(r.Frames, 41);
        EXPECT_EQ(r.Presents, 41u);
    }
    if (kind == trNone) {
        // The old picture stays for all 41 frames.
        for (const TPresentedBoard& b : Boards) ASSERT_EQ(*b.Pixels, OldPicture());
    } else if (kind != trWave) {
        EXPECT_EQ(*Boards.back().Pixels, grid) << "kind " << kind;
    }
    EXPECT_EQ(Screen().Brightness, 100);
    // The boards keep the two pictures.
    EXPECT_EQ(Pixels(Scene.OldScreen), OldPicture());
    EXPECT_EQ(Pixels(Scene.NewScreen), grid);
}

TEST_P(TransitionTest, EraseEndsBlackAndDark) {
    const int kind = GetParam();
    const std::vector<uint16_t> grid = GridPicture();
    const TTransitionResult r = Run(false);
    if (kind == trInstant) {
        EXPECT_EQ(r.Frames, 0);
        EXPECT_EQ(r.Presents, 1u);
    } else if (kind == trFade) {
        // The fade kind takes as many frames as a fade in steps of 3 and presents one board more
        // than that.
        EXPECT_EQ(r.Frames, 34);
        EXPECT_EQ(r.Presents, 35u);
    } else {
        EXPECT_EQ(r.Frames, 41);
        EXPECT_EQ(r.Presents, 41u);
    }
    if (kind == trNone) {
        // The scene stays as it is for all 41 frames.
        for (const TPresentedBoard& b : Boards) ASSERT_EQ(*b.Pixels, grid);
    } else if (kind == trZoom || kind == trMosaic || kind == trWave) {
        // These end on what is left of the old picture (closed in, coarse, waved).
        EXPECT_NE(*Boards.back().Pixels, grid);
    } else {
        for (uint16_t p : *Boards.back().Pixels) ASSERT_EQ(p, 0) << "kind " << kind;
    }
    // Whatever the kind, the screen is left dark and drawn once more, unshown.
    EXPECT_EQ(Screen().Brightness, 0);
    for (uint16_t p : Pixels(Screen())) ASSERT_EQ(p, 0);
}

// The CRCs of the board presented at frame 20 and of the last one, showing
// and erasing, with the generator seeded as above; kinds 0..20.
struct TGolden {
    uint32_t ShowMiddle, ShowLast, EraseMiddle, EraseLast;
};
// Indexed by kind, so the rows of the included file must stay in the order of the kinds and agree
// with the range of the parameters below.
const TGolden Golden[21] = {
#include "QS_BaseGolden.inc"
};

TEST_P(TransitionTest, FramesMatchTheRecordedCrcs) {
    const int kind = GetParam();
    // Both runs share the generator, so the erase goes on from where the show left it. Swapping
    // them would change the CRCs of the kinds that use random numbers.
    const TTransitionResult show = Run(true);
    const TTransitionResult erase = Run(false);
    const TGolden actual{show.MiddleCrc, show.LastCrc, erase.MiddleCrc, erase.LastCrc};
    // With this variable set the actual values are printed as rows in the layout of the table. The
    // comparisons below still run.
    if (std::getenv("KIVO_PRINT_GOLDEN"))
        std::printf("    {0x%08X, 0x%08X, 0x%08X, 0x%08X}, // %d\n", actual.ShowMiddle,
                    actual.ShowLast, actual.EraseMiddle, actual.EraseLast, kind);
    EXPECT_EQ(actual.ShowMiddle, Golden[kind].ShowMiddle) << std::hex;
    EXPECT_EQ(actual.ShowLast, Golden[kind].ShowLast) << std::hex;
    EXPECT_EQ(actual.EraseMiddle, Golden[kind].EraseMiddle) << std::hex;
    EXPECT_EQ(actual.EraseLast, Golden[kind].EraseLast) << std::hex;
}

INSTANTIATE_TEST_SUITE_P(, TransitionTest, ::testing::Range(0, 21),
                         [](const auto& info) { return "Kind" + std::to_string(info.param); });

TEST_F(SceneBaseTest, FadeKindAfterAnEraseFadesIn) {
    // The erase leaves the brightness at 0, and that is what makes the fade kind brighten the
    // scene in 34 frames instead of blending two pictures.
    Scene.EraseScreen(trBlinds);
    EXPECT_EQ(Screen().Brightness, 0);
    int64_t start = Frames();
    Scene.ShowScreen(trFade);
    EXPECT_EQ(Frames() - start, 34);
    EXPECT_EQ(Screen().Brightness, 100);
    // At full brightness the same kind cross-fades over 41 frames.
    start = Frames();
    Scene.ShowScreen(trFade);
    EXPECT_EQ(Frames() - start, 41);
    // Any other kind after an erase starts at full brightness.
    Scene.EraseScreen(trFade);
    Scene.ShowScreen(trScrollLeft);
    EXPECT_EQ(Screen().Brightness, 100);
}

TEST_F(SceneBaseTest, CrossFadeBlendsEveryChannel) {
    PaintOld(Screen());
    Scene.ShowScreen(trFade);
    ASSERT_EQ(Boards.size(), 41u);
    EXPECT_EQ(*Boards.front().Pixels, [] {
        TNimbraBoard old(320, 240);
        PaintOld(old);
        return Pixels(old);
    }());
    // Frame 20: f = 128, w = 128: (128 o + 129 n) div 256 per channel.
    const uint16_t o = Scene.OldScreen.ScanLine(100)[50], n = Scene.NewScreen.ScanLine(100)[50];
    // The weights add up to 257, not 256, but a channel is at most 63 and the division drops the
    // excess: 63 mixed with 63 gives 16191 / 256 = 63.
    const auto mix = [](int a, int b) { return (128 * a + 129 * b) / 256; };
    const int r = mix(o >> 11, n >> 11), g = mix(o >> 5 & 63, n >> 5 & 63), b = mix(o & 31, n & 31);
    EXPECT_EQ(Boards[20].PixelAt(50, 100), r << 11 | g << 5 | b);
}

TEST_F(SceneBaseTest, PiecesAndScrollsAtTheMiddleFrame) {
    const std::vector<uint16_t> grid = GridPicture();
    const auto at = [](const std::vector<uint16_t>& p, int x, int y) { return p[y * 320 + x]; };
    TNimbraBoard oldBoard(320, 240);
    PaintOld(oldBoard);
    const std::vector<uint16_t> old = Pixels(oldBoard);

    // The board presented at frame 20 of a transition shown over the old picture.
    const auto middle = [&](uint8_t kind) {
        // Each show leaves its own result on the screen, so the old picture is painted again. With
        // the list cleared, and one present a frame from frame 0, index 20 is frame 20.
        PaintOld(Screen());
        Boards.clear();
        Scene.ShowScreen(kind);
        return *Boards[20].Pixels;
    };

    // Blinds: rows 7 .. 3 of every band are new, 2 .. 0 old.
    const std::vector<uint16_t> blinds = middle(trBlinds);
    for (int band = 0; band < 30; ++band)
        for (int row = 0; row < 8; ++row)
            ASSERT_EQ(at(blinds, 7, 8 * band + row), at(row >= 3 ? grid : old, 7, 8 * band + row))
                << band << " " << row;

    // Scroll up: old rows 120.. at the top, new rows from 120 down.
    const std::vector<uint16_t> up = middle(trScrollUp);
    // The scroll moves 6 rows a frame, so at frame 20 the old picture has gone up by 120 and the
    // new one fills the lower half.
    EXPECT_EQ(at(up, 33, 0), at(old, 33, 120));
    EXPECT_EQ(at(up, 33, 119), at(old, 33, 239));
    EXPECT_EQ(at(up, 33, 120), at(grid, 33, 0));
    EXPECT_EQ(at(up, 33, 239), at(grid, 33, 119));

    // Centre to border: the centre 160 x 120 is new.
    const std::vector<uint16_t> centre = middle(trCenterToBorder);
    // The opening is 8 x 6 pixels larger each frame: 160 x 120 at frame 20, from (80, 60) to (239,
    // 179). The pixels just outside its corners must still be old.
    EXPECT_EQ(at(centre, 80, 60), at(grid, 80, 60));
    EXPECT_EQ(at(centre, 239, 179), at(grid, 239, 179));
    EXPECT_EQ(at(centre, 79, 60), at(old, 79, 60));
    EXPECT_EQ(at(centre, 240, 179), at(old, 240, 179));
}

// Frame 20 of every piece and whole-picture kind shown over the old
// picture, worked out here from the kinds' own rules: which pixels are new,
// which old, and where each comes from.
TEST_F(SceneBaseTest, MiddleFramesOfEveryKindFollowTheirRules) {
    const std::vector<uint16_t> grid = GridPicture();
    TNimbraBoard oldBoard(320, 240);
    PaintOld(oldBoard);
    const std::vector<uint16_t> old = Pixels(oldBoard);
    const auto pixel = [](const std::vector<uint16_t>& p, int x, int y) { return p[y * 320 + x]; };
    constexpr int i = 20;

    // The block orders of kinds 1 to 3, drawn from a copy of the generator.
    const auto blockOrder = [](int kind, TRandomGenerator& random) {
        // The screen is cut into 80 x 60 = 4800 blocks of 4 x 4 pixels, numbered row by row.
        std::vector<int> order(4800);
        for (int k = 0; k < 4800; ++k) order[k] = kind == trBlocksUp ? 4799 - k : k;
        if (kind == trRandomBlocks) {
            for (int p = 0; p < 4800; ++p) std::swap(order[p], order[random.Random(4800)]);
        } else {
            // The partner lies between p - 800 and p + 799, so the blocks are mixed locally and
            // the sweep keeps its direction. For p from 800 to 3999 the index stays within 0 to
            // 4798.
            for (int p = 800; p < 4000; ++p) std::swap(order[p], order[p - 800 + random.Random(1600)]);
        }
        return order;
    };

    for (int kind : {1, 2, 3, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16}) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        // Copied before the show and anew for each kind, so that the replay draws the same numbers
        // as the scene. The calls in blockOrder must match the scene's in number, order and range.
        TRandomGenerator replay = Generator;
        // Each screen pixel: which picture (true new) and the source pixel.
        std::vector<bool> fromNew(320 * 240, false);
        std::vector<std::pair<int, int>> source(320 * 240);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) source[y * 320 + x] = {x, y};
        // Clipped to the screen, because some rules begin outside it: at f = 0 the lower band of
        // kind 7 covers rows 240 to 242.
        const auto newRect = [&](int x0, int y0, int x1, int y1) {
            for (int y = std::max(y0, 0); y < std::min(y1, 240); ++y)
                for (int x = std::max(x0, 0); x < std::min(x1, 320); ++x) fromNew[y * 320 + x] = true;
        };
        // Whole boards or parts placed with an offset: screen (x, y) shows
        // the picture's (x - dx, y - dy).
        const auto place = [&](bool isNew, int x0, int y0, int x1, int y1, int dx, int dy) {
            // A later call overwrites an earlier one, so parts that lie on top have to be placed
            // last.
            for (int y = std::max(y0 + dy, 0); y < std::min(y1 + dy, 240); ++y)
                for (int x = std::max(x0 + dx, 0); x < std::min(x1 + dx, 320); ++x) {
                    fromNew[y * 320 + x] = isNew;
                    source[y * 320 + x] = {x - dx, y - dy};
                }
        };
        switch (kind) {
        case 1:
        case 2:
        case 3: {
            const std::vector<int> order = blockOrder(kind, replay);
            // 120 blocks turn new each frame, 2520 by the end of frame 20. A block numbered 85 is
            // column 5 of row 1 and covers x 20 to 23 and y 4 to 7.
            for (int k = 0; k < 120 * (i + 1); ++k)
                newRect(order[k] % 80 * 4, order[k] / 80 * 4, order[k] % 80 * 4 + 4, order[k] / 80 * 4 + 4);
            break;
        }
        case 5:
            // Stripes of 3 rows come down from the top at 0, 6, 12 and up from the bottom at 237,
            // 231, 225. They fall into each other's gaps, so the two sets interlace where they
            // pass.
            for (int f = 0; f <= i; ++f) {
                newRect(0, 6 * f, 320, 6 * f + 3);
                newRect(0, 237 - 6 * f, 320, 240 - 6 * f);
            }
            break;
        case 6:
            for (int f = 0; f <= i; ++f) {
                newRect(8 * f, 0, 8 * f + 4, 240);
                newRect(316 - 8 * f, 0, 320 - 8 * f, 240);
            }
            break;
        case 7:
            // The new picture closes in from the four edges. At frame 20 the top has 63 rows and
            // the bottom 60, since its first band lies below the screen; the left and right sides
            // differ in the same way by one band of 4 columns.
            for (int f = 0; f <= i; ++f) {
                newRect(0, 3 * f, 320, 3 * f + 3);
                newRect(0, 240 - 3 * f, 320, 243 - 3 * f);
                newRect(4 * f, 0, 4 * f + 4, 240);
                newRect(320 - 4 * f, 0, 324 - 4 * f, 240);
            }
            break;
        case 10:
            place(true, 0, 0, 320, 240, 0, 6 * i - 240);
            place(false, 0, 0, 320, 240, 0, 6 * i);
            break;
        case 11:
            place(false, 0, 0, 320, 240, -8 * i, 0);
            place(true, 0, 0, 320, 240, 320 - 8 * i, 0);
            break;
        case 12:
            place(true, 0, 0, 320, 240, 8 * i - 320, 0);
            place(false, 0, 0, 320, 240, 8 * i, 0);
            break;
        case 13:
            // The halves slide in from above and below over an old picture that stays still. At
            // frame 20 the top half is shifted by 60 - 120 = -60, so screen rows 0 to 59 show the
            // new rows 60 to 119.
            place(true, 0, 0, 320, 120, 0, 3 * i - 120);
            place(true, 0, 120, 320, 240, 0, 240 - 3 * i - 120);
            place(false, 0, 3 * i, 320, 240 - 3 * i, 0, 0);
            break;
        case 14:
            place(true, 0, 0, 160, 240, 4 * i - 160, 0);
            place(true, 160, 0, 320, 240, 320 - 4 * i - 160, 0);
            place(false, 4 * i, 0, 320 - 4 * i, 240, 0, 0);
            break;
        case 15:
            // The old picture is placed first, as the four quarters slide over it from the
            // corners.
            place(false, 0, 0, 320, 240, 0, 0);
            place(true, 0, 0, 160, 120, 4 * i - 160, 3 * i - 120);
            place(true, 160, 0, 320, 120, 320 - 4 * i - 160, 3 * i - 120);
            place(true, 0, 120, 160, 240, 4 * i - 160, 240 - 3 * i - 120);
            place(true, 160, 120, 320, 240, 320 - 4 * i - 160, 240 - 3 * i - 120);
            break;
        case 16: {
            // Centre (160, 120): the source is the new picture's rectangle at
            // (Clamp(x - 4i, 0, 320 - 8i), Clamp(y - 3i, 0, 240 - 6i)) of 8i x 6i.
            const int zx = (2 * (40 - i) * 160 + 160 * i) / (80 - i);
            // At frame 20 zx is 9600 / 60 = 160 and zy is 6880 / 60 = 114, cut down from 114.67.
            // The rectangle of 160 x 120 then starts at (80, 54), and each of its pixels is shown
            // twice in both directions.
            const int zy = (2 * (40 - i) * (120 - 8) + 120 * i) / (80 - i);
            const int left = std::clamp(zx - 4 * i, 0, 320 - 8 * i), top = std::clamp(zy - 3 * i, 0, 240 - 6 * i);
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 320; ++x) {
                    fromNew[y * 320 + x] = true;
                    source[y * 320 + x] = {left + x * (8 * i) / 320, top + y * (6 * i) / 240};
                }
            break;
        }
        }
        PaintOld(Screen());
        Boards.clear();
        Scene.ShowScreen(static_cast<uint8_t>(kind));
        ASSERT_EQ(Boards.size(), 41u);
        const std::vector<uint16_t>& shown = *Boards[20].Pixels;
        int wrong = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                const auto [sx, sy] = source[y * 320 + x];
                const uint16_t want = pixel(fromNew[y * 320 + x] ? grid : old, sx, sy);
                // Every mismatch is counted, but only the first three are reported, which keeps a
                // wholly wrong frame from flooding the output.
                if (pixel(shown, x, y) != want && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << pixel(shown, x, y) << " not " << want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(SceneBaseTest, WaveShiftsRowsAndBlanksTheRest) {
    TNimbraBoard source(320, 240);
    PaintOld(source);
    Scene.DrawWave(source, 10);
    for (int y : {0, 5, 100, 239}) {
        // The angle repeats every 32 rows, as 8 * 32 = 256. The rows tried give the angles 160,
        // 200, 192 and 24.
        const int s = TruncToInt(Sin256((8 * y + 160) % 256) * 20);
        for (int x = 0; x < 320; ++x) {
            const int from = x + s;
            const uint16_t expected = from >= 0 && from < 320 ? source.ScanLine(y)[from] : 0;
            ASSERT_EQ(Screen().ScanLine(y)[x], expected) << x << "," << y;
        }
    }
}

TEST_F(SceneBaseTest, MosaicShowsOneSourcePixelABlock) {
    TNimbraBoard source(320, 240);
    PaintOld(source);
    // The scripted 3 fixes the offset of the blocks, so the expected source pixel can be worked
    // out below.
    test::TScriptedRandom random({3});
    SetRandom(&random);
    Scene.DrawMosaic(source, 8); // o = 3 + 4
    SetRandom(&Generator);
    for (int y = 0; y < 240; y += 7)
        for (int x = 0; x < 320; x += 3) {
            // Here x = 1 to 8 all show source column 4, while x = 0 gives -4 and is held at 0. The
            // loops step by 3 and 7, which share no factor with 8, so they meet every position
            // within a block.
            const int sx = std::clamp(8 * ((x + 7) / 8) - 4, 0, 319);
            const int sy = std::clamp(8 * ((y + 7) / 8) - 4, 0, 239);
            ASSERT_EQ(Screen().ScanLine(y)[x], source.ScanLine(sy)[sx]) << x << "," << y;
        }
}

} // namespace
} // namespace kivo
