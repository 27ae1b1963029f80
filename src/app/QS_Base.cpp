/*
 * Runs a scene's screen changes: brightness fades, a double flash, and transitions that lead from
 * one picture to another. ShowScreen and EraseScreen put the two pictures into OldScreen and
 * NewScreen, then RunTransition either fades or steps through its frames, handing each to
 * CopyPieces or DrawWhole. All of it paints on the single board of GameDraw, whose Brightness
 * outlives each call, so an erase that ends at 0 decides how the next show begins. Under lag the
 * drawing is skipped but the frames are still counted.
 */
#include "app/QS_Base.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "game/QGD_Character.h"
#include "game/QGD_Map.h"
#include "game/QGD_System.h"
#include "media/HelperUtils.h"
#include "media/MultiInput.h"
#include "media/NimbraDraw.h"
#include "platform/Exceptions.h"
#include "platform/Geometry.h"
#include "platform/Random.h"

namespace kivo {

namespace {

constexpr int32_t W = TQyrScene::ScreenWidth;
constexpr int32_t H = TQyrScene::ScreenHeight;
// The piece kinds copy 4x4 blocks: 80 x 60 of them, 120 a frame.
constexpr int32_t BlockColumns = 80;
constexpr int32_t BlockCount = 4800;
constexpr int32_t BlocksPerFrame = 120;

TNimbraDraw& Drawing() {
    Assert(GameDraw != nullptr, "QS_Base", __LINE__);
    return *GameDraw;
}

const TRect WholeScreen{0, 0, W, H};

// The order in which the block kinds uncover the 4800 blocks.
std::vector<int32_t> BlockOrder(uint8_t kind) {
    // After the first fill the entries are only swapped, so each block number stays in the list
    // exactly once and no block is left uncopied.
    std::vector<int32_t> order(BlockCount);
    for (int32_t k = 0; k < BlockCount; ++k)
        order[static_cast<size_t>(k)] = kind == trBlocksUp ? BlockCount - 1 - k : k;
    // The ragged branch needs its bounds 800 and 4000 to keep the swap partner inside the list: p
    // = 800 reaches down to 0, p = 3999 up to 3999 - 800 + 1599 = 4798.
    if (kind == trRandomBlocks) {
        for (int32_t p = 0; p < BlockCount; ++p)
            std::swap(order[static_cast<size_t>(p)],
                      order[static_cast<size_t>(Random(BlockCount))]);
    } else {
        // Each block moves up to ten block rows: a ragged edge.
        for (int32_t p = 800; p < 4000; ++p)
            std::swap(order[static_cast<size_t>(p)],
                      order[static_cast<size_t>(p - 800 + Random(1600))]);
    }
    return order;
}

} // namespace

TNimbraBoard& ScreenBoard() {
    TNimbraBoard* board = Drawing().Board();
    Assert(board != nullptr, "QS_Base", __LINE__);
    return *board;
}

TQyrScene::TQyrScene() : OldScreen(W, H), NewScreen(W, H) {}

void TQyrScene::Reset() {
    OldScreen.Clear();
    NewScreen.Clear();
}

bool TQyrScene::NotLagging() { return Drawing().GetLag() < Drawing().MaxLag() / 2; }

// A missing GameInput is tolerated here, while a missing GameDraw is asserted in Drawing.
void TQyrScene::FlushInput() {
    if (GameInput) GameInput->Flush();
}

// A lagging frame loses only its picture; the wait is made either way, so an effect takes the same
// number of frames.
void TQyrScene::WaitFrame() {
    if (NotLagging()) {
        Draw();
        Drawing().Flip();
    }
    Drawing().WaitFrame();
}

// The level is kept as a double so that fractional steps add up instead of being cut off each
// frame. The step must be positive or the loop cannot end. From 0 with step 3 the brightness runs
// 3, 6 and so on to 99, then is capped at 100 on frame 34.
void TQyrScene::FadeIn(double step) {
    TNimbraBoard& screen = ScreenBoard();
    double level = screen.Brightness;
    while (screen.Brightness < 100) {
        level += step;
        screen.Brightness = std::min(TruncToInt(level), 100);
        WaitFrame();
    }
    // The last WaitFrame may have skipped its drawing, so the final brightness is shown here
    // regardless of lag.
    Draw();
    Drawing().Flip();
    FlushInput();
}

void TQyrScene::FadeOut(double step) {
    TNimbraBoard& screen = ScreenBoard();
    double level = screen.Brightness;
    while (screen.Brightness > 0) {
        level -= step;
        screen.Brightness = std::max(TruncToInt(level), 0);
        WaitFrame();
    }
    Draw();
    Drawing().Flip();
    FlushInput();
}

// Each pass falls from 200 to 110 in steps of 10; the normal 100 is set only after the second
// pass.
void TQyrScene::FlashScreen() {
    TNimbraBoard& screen = ScreenBoard();
    for (int pass = 0; pass < 2; ++pass)
        for (int32_t i = 0; i < 10; ++i) {
            screen.Brightness = 200 - 10 * i;
            WaitFrame();
        }
    screen.Brightness = 100;
    Draw();
    Drawing().Flip();
    FlushInput();
}

void TQyrScene::ShowScreen(uint8_t kind) {
    TNimbraBoard& screen = ScreenBoard();
    if (kind != trFade) screen.Brightness = 100;
    // The board still holds the previous picture, so it must be saved before Draw paints over it.
    // The old picture is then put back as the start for the kinds that copy pieces.
    OldScreen.DrawBoard(0, 0, screen, WholeScreen);
    Draw();
    NewScreen.DrawBoard(0, 0, screen, WholeScreen);
    screen.DrawBoard(0, 0, OldScreen, WholeScreen);
    RunTransition(true, kind);
    FlushInput();
}

void TQyrScene::EraseScreen(uint8_t kind) {
    TNimbraBoard& screen = ScreenBoard();
    Draw();
    OldScreen.DrawBoard(0, 0, screen, WholeScreen);
    NewScreen.Clear();
    RunTransition(false, kind);
    // Leaves the board dark after any kind, so a following ShowScreen with trFade takes the FadeIn
    // branch and not the cross-fade.
    screen.Brightness = 0;
    Draw();
    FlushInput();
}

void TQyrScene::RunTransition(bool show, uint8_t kind) {
    TNimbraBoard& screen = ScreenBoard();
    if (kind == trInstant) {
        screen.DrawBoard(0, 0, NewScreen, WholeScreen);
        Drawing().Flip();
        return;
    }
    if (kind == trFade) {
        if (!show)
            FadeOut(3);
        else if (screen.Brightness < 100)
            FadeIn(3);
        else
            CrossFade();
        return;
    }
    std::vector<int32_t> order;
    if (kind == trRandomBlocks || kind == trBlocksDown || kind == trBlocksUp)
        order = BlockOrder(kind);
    for (int32_t i = 0; i < TransitionFrames; ++i) {
        // Pieces build up on the board and each is due in its own frame, so they are copied even
        // under lag. DrawWhole composes the full picture from i alone and can skip frames. Both
        // range tests depend on the order of the kind constants.
        if (kind <= trCenterToBorder) CopyPieces(kind, show, i, order.data());
        if (NotLagging()) {
            if (kind >= trScrollUp && kind <= trWave) DrawWhole(kind, show, i);
            Drawing().Flip();
        }
        Drawing().WaitFrame();
    }
}

// The order list is read only by the three block kinds; for the others it is empty.
void TQyrScene::CopyPieces(uint8_t kind, bool show, int32_t i, const int32_t* order) {
    TNimbraBoard& screen = ScreenBoard();
    const auto piece = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        screen.DrawBoard(x, y, NewScreen, TRect{x, y, x + w, y + h});
    };
    switch (kind) {
    case trRandomBlocks:
    case trBlocksDown:
    case trBlocksUp:
        if (i >= TransitionFrames - 1) break;
        for (int32_t k = BlocksPerFrame * i; k < BlocksPerFrame * (i + 1); ++k) {
            // Block number to pixels: d = 165 is column 5, row 2, so the piece lies at x 20, y 8.
            const int32_t d = order[k];
            piece(d % BlockColumns * 4, d / BlockColumns * 4, 4, 4);
        }
        break;
    case trBlinds: {
        // Each line of the 8-pixel bands lasts five frames. Showing fills the bands from the
        // bottom up (i = 12 gives row 5), erasing from the top down (row 2).
        const int32_t row = show ? 7 - i / 5 : i / 5;
        for (int32_t band = 0; band < 30; ++band) piece(0, 8 * band + row, W, 1);
        break;
    }
    case trStripesHorizontal:
        piece(0, 6 * i, W, 3);
        piece(0, 237 - 6 * i, W, 3);
        break;
    case trStripesVertical:
        piece(8 * i, 0, 4, H);
        piece(316 - 8 * i, 0, 4, H);
        break;
    case trBorderToCenter:
        // The bars close in from all four sides and meet at y 120 and x 160 when i is 40.
        piece(0, 3 * i, W, 3);
        piece(0, 240 - 3 * i, W, 3);
        piece(4 * i, 0, 4, H);
        piece(320 - 4 * i, 0, 4, H);
        break;
    case trCenterToBorder: piece(160 - 4 * i, 120 - 3 * i, 8 * i, 6 * i); break;
    default: break;
    }
}

void TQyrScene::DrawWhole(uint8_t kind, bool show, int32_t i) {
    TNimbraBoard& screen = ScreenBoard();
    const TNimbraBoard& from = show ? NewScreen : OldScreen; // the halves that move
    const TNimbraBoard& still = show ? OldScreen : NewScreen; // the band between them
    switch (kind) {
    case trScrollUp:
        screen.DrawBoard(0, -6 * i, OldScreen, WholeScreen);
        screen.DrawBoard(0, 240 - 6 * i, NewScreen, WholeScreen);
        break;
    case trScrollDown:
        screen.DrawBoard(0, 6 * i - 240, NewScreen, WholeScreen);
        screen.DrawBoard(0, 6 * i, OldScreen, WholeScreen);
        break;
    case trScrollLeft:
        screen.DrawBoard(-8 * i, 0, OldScreen, WholeScreen);
        screen.DrawBoard(320 - 8 * i, 0, NewScreen, WholeScreen);
        break;
    case trScrollRight:
        screen.DrawBoard(8 * i - 320, 0, NewScreen, WholeScreen);
        screen.DrawBoard(8 * i, 0, OldScreen, WholeScreen);
        break;
    case trDivideVertical:
        if (show) {
            screen.DrawBoard(0, 3 * i - 120, from, TRect{0, 0, W, 120});
            screen.DrawBoard(0, 240 - 3 * i, from, TRect{0, 120, W, H});
            screen.DrawBoard(0, 3 * i, still, TRect{0, 3 * i, W, 240 - 3 * i});
        } else {
            screen.DrawBoard(0, -3 * i, from, TRect{0, 0, W, 120});
            screen.DrawBoard(0, 120 + 3 * i, from, TRect{0, 120, W, H});
            screen.DrawBoard(0, 120 - 3 * i, still, TRect{0, 120 - 3 * i, W, 120 + 3 * i});
        }
        break;
    case trDivideHorizontal:
        if (show) {
            screen.DrawBoard(4 * i - 160, 0, from, TRect{0, 0, 160, H});
            screen.DrawBoard(320 - 4 * i, 0, from, TRect{160, 0, W, H});
            screen.DrawBoard(4 * i, 0, still, TRect{4 * i, 0, 320 - 4 * i, H});
        } else {
            screen.DrawBoard(-4 * i, 0, from, TRect{0, 0, 160, H});
            screen.DrawBoard(160 + 4 * i, 0, from, TRect{160, 0, W, H});
            screen.DrawBoard(160 - 4 * i, 0, still, TRect{160 - 4 * i, 0, 160 + 4 * i, H});
        }
        break;
    case trDivideCross: {
        // The gap between four quarters is a cross, not one rectangle, so the resting picture is
        // drawn whole first and the quarters over it.
        screen.DrawBoard(0, 0, still, WholeScreen);
        const TRect quarters[4] = {{0, 0, 160, 120}, {160, 0, W, 120}, {0, 120, 160, H},
                                   {160, 120, W, H}};
        const std::array<TPoint, 4> at =
            show ? std::array<TPoint, 4>{{{4 * i - 160, 3 * i - 120},
                                          {320 - 4 * i, 3 * i - 120},
                                          {4 * i - 160, 240 - 3 * i},
                                          {320 - 4 * i, 240 - 3 * i}}}
                 : std::array<TPoint, 4>{{{-4 * i, -3 * i},
                                          {160 + 4 * i, -3 * i},
                                          {-4 * i, 120 + 3 * i},
                                          {160 + 4 * i, 120 + 3 * i}}};
        for (size_t q = 0; q < 4; ++q) screen.DrawBoard(at[q].X, at[q].Y, from, quarters[q]);
        break;
    }
    case trZoom: DrawZoom(show, i); break;
    // The strength n falls to 1 on show and rises from 1 on erase. It must stay at least 1, since
    // DrawMosaic divides by it.
    case trMosaic: DrawMosaic(from, show ? 41 - i : i + 1); break;
    case trWave: DrawWave(from, show ? 41 - i : i + 1); break;
    default: break;
    }
}

void TQyrScene::DrawZoom(bool show, int32_t i) {
    // The centre of the zoom: the bottom of the hero's sprite on the field,
    // else the screen's.
    int32_t cx = 160, cy = 120;
    if (GameSystem && GameSystem->Scene == scField && GameMap && GameMap->Party) {
        cx = GameMap->Party->ScreenX();
        cy = GameMap->Party->ScreenY();
    }
    TRect source;
    // Showing is the erase formula with 40 - i in place of i: the source window grows to the full
    // picture instead of shrinking from it.
    if (show) {
        const int32_t x = SaturateToInt32((2 * (40 - i) * int64_t{cx} + 160 * i) / (80 - i));
        const int32_t y = SaturateToInt32((2 * (40 - i) * (int64_t{cy} - 8) + 120 * i) / (80 - i));
        const int32_t left = Clamp(x - 4 * i, 0, 320 - 8 * i);
        const int32_t top = Clamp(y - 3 * i, 0, 240 - 6 * i);
        source = TRect{left, top, left + 8 * i, top + 6 * i};
    } else {
        // The centre drifts from the screen's middle towards the hero. With cx = 200 and i = 20 it
        // is (8000 + 3200) / 60 = 186, so left is 106 and the window 160 wide. The 64-bit product
        // and the saturation cover a hero far off the screen.
        const int32_t x = SaturateToInt32((2 * i * int64_t{cx} + 160 * (40 - i)) / (40 + i));
        const int32_t y = SaturateToInt32((2 * i * (int64_t{cy} - 8) + 120 * (40 - i)) / (40 + i));
        // Keeps the window inside the picture when the hero stands near an edge.
        const int32_t left = Clamp(x - 160 + 4 * i, 0, 8 * i);
        const int32_t top = Clamp(y - 120 + 3 * i, 0, 6 * i);
        source = TRect{left, top, left + 320 - 8 * i, top + 240 - 6 * i};
    }
    ScreenBoard().StretchBoard(WholeScreen, show ? NewScreen : OldScreen, source);
}

void TQyrScene::CrossFade() {
    TNimbraBoard& screen = ScreenBoard();
    for (int32_t i = 0; i < TransitionFrames; ++i) {
        if (NotLagging()) {
            // The weights always add up to 257, so after the shift by 8 equal colours stay
            // unchanged and no channel overflows its bits: 257 * 63 >> 8 is 63. At i = 10 they are
            // 192 and 65.
            const int32_t w = 256 - TruncToInt(i * 6.4);
            const int32_t v = 257 - w;
            for (int32_t y = 0; y < H; ++y) {
                const uint16_t* o = OldScreen.ScanLine(y);
                const uint16_t* n = NewScreen.ScanLine(y);
                uint16_t* out = screen.ScanLine(y);
                for (int32_t x = 0; x < W; ++x) {
                    const int32_t r = (w * (o[x] >> 11) + v * (n[x] >> 11)) >> 8;
                    const int32_t g = (w * (o[x] >> 5 & 0x3F) + v * (n[x] >> 5 & 0x3F)) >> 8;
                    const int32_t b = (w * (o[x] & 0x1F) + v * (n[x] & 0x1F)) >> 8;
                    out[x] = static_cast<uint16_t>(r << 11 | g << 5 | b);
                }
            }
            Drawing().Flip();
        }
        Drawing().WaitFrame();
    }
    FlushInput();
}

void TQyrScene::DrawMosaic(const TNimbraBoard& source, int32_t n) {
    TNimbraBoard& screen = ScreenBoard();
    // A fresh offset each frame makes the grid jump. At n = 1 it is 0 and the picture comes out
    // unaltered.
    const int32_t o = Random(n) + n / 2;
    int32_t columns[W];
    // All pixels of a cell take one column: with n = 10 and o = 8, x from 2 to 11 reads column 5.
    // The clamp serves the cells cut by the edges.
    for (int32_t x = 0; x < W; ++x) columns[x] = Clamp(n * ((x + o) / n) - n / 2, 0, W - 1);
    for (int32_t y = 0; y < H; ++y) {
        const uint16_t* in = source.ScanLine(Clamp(n * ((y + o) / n) - n / 2, 0, H - 1));
        uint16_t* out = screen.ScanLine(y);
        for (int32_t x = 0; x < W; ++x) out[x] = in[columns[x]];
    }
}

void TQyrScene::DrawWave(const TNimbraBoard& source, int32_t n) {
    TNimbraBoard& screen = ScreenBoard();
    for (int32_t y = 0; y < H; ++y) {
        // The wave repeats every 32 lines; a change of n both scales it and moves it along by two
        // lines.
        const int32_t s = TruncToInt(Sin256((8 * y + 16 * n) % 256) * 2 * n);
        const uint16_t* in = source.ScanLine(y);
        uint16_t* out = screen.ScanLine(y);
        // At a shift of W the whole line is already outside the source and comes out black, so a
        // larger one would change nothing.
        const int32_t shift = std::clamp(s, -W, W);
        for (int32_t x = 0; x < W; ++x) {
            const int32_t from = x + shift;
            out[x] = from >= 0 && from < W ? in[from] : 0;
        }
    }
}

} // namespace kivo
