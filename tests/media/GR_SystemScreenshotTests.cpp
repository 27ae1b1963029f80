// A screen composed the way the windows will compose theirs: a message
// window and a menu with a cursor, text in several colours, Japanese and
// Latin. The picture is always written (screenshot_window.png in the test
// output folder) so a person can look at it. Chosen points of every piece
// (background fill, stretched and tiled window backgrounds, frame edges and
// corners, both cursor frames, two extra glyphs in two colours with their
// shadow) are checked against what the skin's own pixels and the window and
// text rules give; the CRC pins the whole screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "media/GR_System.h"
#include "support/BoardCheck.h"
#include "support/DemoSkin.h"

using namespace kivo;

namespace {

// A window's sheet: the skin's palette, its contents in palette indices.
void MakeWindowSheet(TQyrSystemGraphic& g, TNimbraSheet& sheet, int32_t w, int32_t h) {
    sheet.SetSize(w, h);
    sheet.Palette = g.System.Palette;
    sheet.UpdateColorTable();
    sheet.Transparent = 1;
    g.DrawWindow(sheet, 0, 0, w, h);
}

// An 8x8 piece of the skin placed on a window or cursor.
struct TPiece {
    int SrcX, SrcY, X, Y;
};

// The pieces of a frame or cursor cell at (ox, oy) laid over the rectangle
// (x, y, w, h) in drawing order; with inside, the cursor's inner pieces too.
std::vector<TPiece> CellPieces(int ox, int oy, int x, int y, int w, int h, bool inside) {
    std::vector<TPiece> pieces;
    if (w < 8 || h < 8) return pieces;
    const int nw = (w + 7) / 8 - 2, nh = (h + 7) / 8 - 2;
    if (inside)
        for (int i = 1; i <= nh; ++i)
            for (int j = 1; j <= nw; ++j)
                pieces.push_back({ox + (j % 2 ? 16 : 8), oy + (i % 2 ? 16 : 8), x + 8 * j, y + 8 * i});
    for (int i = 1; i <= nw; ++i) {
        pieces.push_back({ox + (i % 2 ? 16 : 8), oy, x + 8 * i, y});
        pieces.push_back({ox + (i % 2 ? 16 : 8), oy + 24, x + 8 * i, y + h - 8});
    }
    for (int i = 1; i <= nh; ++i) {
        pieces.push_back({ox, oy + (i % 2 ? 16 : 8), x, y + 8 * i});
        pieces.push_back({ox + 24, oy + (i % 2 ? 16 : 8), x + w - 8, y + 8 * i});
    }
    pieces.push_back({ox, oy, x, y});
    pieces.push_back({ox + 24, oy, x + w - 8, y});
    pieces.push_back({ox, oy + 24, x, y + h - 8});
    pieces.push_back({ox + 24, oy + 24, x + w - 8, y + h - 8});
    return pieces;
}

// The palette index a window sheet holds at (x, y): the background cell
// stretched (mode 0) or tiled, the frame's pieces over it (index 0 of a
// piece shows what lies below), then an optional cursor's pieces.
uint8_t WindowIndex(const TNimbraSheet& skin, int mode, int w, int h, int x, int y,
                    const std::vector<TPiece>& cursor = {}) {
    uint8_t index = mode == 0 ? skin.ScanLine(y * 32 / h)[x * 32 / w] : skin.ScanLine(y % 32)[x % 32];
    auto over = [&](const std::vector<TPiece>& pieces) {
        for (const TPiece& p : pieces)
            if (x >= p.X && x < p.X + 8 && y >= p.Y && y < p.Y + 8) {
                const uint8_t q = skin.ScanLine(p.SrcY + y - p.Y)[p.SrcX + x - p.X];
                if (q != 0) index = q;
            }
    };
    over(CellPieces(32, 0, 0, 0, w, h, false));
    over(cursor);
    return index;
}

// The RGB565 colour of a palette entry.
uint16_t PaletteColour(const TPaletteEntry& e) {
    return static_cast<uint16_t>(((e.peRed >> 3) << 11) | ((e.peGreen >> 2) << 5) | (e.peBlue >> 3));
}

struct TExpect {
    int X, Y;
    uint16_t Colour;
    std::string What;
};

} // namespace

TEST(SystemGraphicScreenshot, WindowsWithCursorAndText) {
    TQyrSystemGraphic g;
    kivo::test::MakeDemoSkin(g.System);
    TNimbraBoard board(320, 240);
    board.FillRect(Bounds(0, 0, 320, 240), g.BackgroundColor());

    // A menu, tiled background, with the cursor on its second line.
    g.BackgroundMode = 1;
    TNimbraSheet menu;
    MakeWindowSheet(g, menu, 120, 104);
    g.DrawCursor(menu, Bounds(4, 22, 112, 16), 0);
    const char* items[] = {"\x83\x41\x83\x43\x83\x65\x83\x80", "Skill $B", "\x91\x95\x94\xf5", "Save",
                           "\x8f\x49\x82\xed\x82\xe9"};
    const int colours[] = {0, 0, 3, 0, 2};
    for (int i = 0; i < 5; ++i) g.DrawText(menu, 12, 6 + 16 * i, items[i], colours[i]);
    board.Draw(8, 8, menu, menu.GetBoundsRect());

    // A status line with the other cursor blink frame.
    g.BackgroundMode = 0;
    TNimbraSheet status;
    MakeWindowSheet(g, status, 176, 56);
    g.DrawCursor(status, Bounds(4, 4, 168, 24), 1);
    g.DrawText(status, 10, 8, "Alex  Lv 12  HP 120/150", 1);
    g.DrawText(status, 10, 28, "\x8f\xf3\x91\xd4: \x93\xc5 $a  MP 8", 4);
    board.Draw(136, 8, status, status.GetBoundsRect());

    // A message window, stretched background, four lines in five colours.
    TNimbraSheet message;
    MakeWindowSheet(g, message, 304, 80);
    g.DrawText(message, 8, 6,
               "\x97\x45\x8e\xd2\x83\x41\x83\x8c\x83\x93\x82\xcd\x48\x50\x20\x31\x32\x30\x82\xcc\x8f\x9d"
               "\x82\xf0\x95\x89\x82\xc1\x82\xbd\x21",
               0);
    g.DrawText(message, 8, 22,
               "Level 5 \x82\xc9\x8f\xe3\x82\xaa\x82\xc1\x82\xbd\x81\x42 \x8d\x55\x8c\x82\x97\xcd+3", 6);
    g.DrawText(message, 8, 38,
               "\xb6\xc0\xb6\xc5 \xa6 \xc2\xb6\xb3 \xc3\xbd\xc4 1234 $H $n$z $$100", 5);
    g.DrawText(message, 8, 54, "The quick brown fox jumps over the lazy dog.", 8);
    board.Draw(8, 152, message, message.GetBoundsRect());

    const TNimbraSheet& skin = g.System;
    const uint16_t back = PaletteColour(skin.Palette[skin.ScanLine(32)[0]]);
    // A window sheet's index on the board: index 0 lets the fill through.
    auto onBoard = [&](uint8_t index) { return index == 0 ? back : PaletteColour(skin.Palette[index]); };
    std::vector<TExpect> points;
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {319, 239}, {200, 100}, {130, 120}, {4, 150}})
        points.push_back({x, y, back, "background fill"});
    // The window pixels away from text: corners, edges and background.
    struct TWindow {
        int Mode, X, Y, W, H;
        std::vector<TPiece> Cursor;
        std::vector<std::pair<int, int>> Points;
        const char* Name;
    };
    const TWindow windows[] = {
        {1, 8, 8, 120, 104, CellPieces(64, 0, 4, 22, 112, 16, true),
         {{90, 50}, {100, 70}, {95, 90}, {111, 10}, {4, 22}, {7, 25}, {11, 29}, {60, 22}, {66, 23}, {70, 29},
          {108, 30}, {112, 33}, {115, 37}, {114, 26}, {20, 37}, {0, 60}, {119, 61}, {60, 103}},
         "menu"},
        {0, 136, 8, 176, 56, CellPieces(96, 0, 4, 4, 168, 24, true),
         {{150, 35}, {165, 40}, {158, 14}, {163, 19}, {156, 12}, {4, 4}, {9, 8}, {171, 27}, {168, 24}, {90, 4},
          {170, 10}, {100, 47}, {0, 30}, {175, 30}},
         "status"},
        {0, 8, 152, 304, 80, {}, {{250, 10}, {280, 40}, {290, 60}, {0, 0}, {303, 79}, {150, 0}, {0, 40}, {303, 40}, {150, 79}},
         "message"},
    };
    for (const TWindow& w : windows) {
        std::vector<std::pair<int, int>> at = w.Points;
        for (int dy : {0, 3, 7})
            for (int dx : {0, 2, 5, 7}) {
                at.push_back({dx, dy});
                at.push_back({w.W - 1 - dx, w.H - 1 - dy});
                at.push_back({w.W - 1 - dx, dy});
                at.push_back({dx, w.H - 1 - dy});
            }
        for (const auto& [x, y] : at)
            points.push_back({w.X + x, w.Y + y, onBoard(WindowIndex(skin, w.Mode, w.W, w.H, x, y, w.Cursor)),
                              std::string(w.Name) + " window"});
    }
    // Two extra glyphs in two text colours: "$B" of the menu (colour 0, at
    // (48, 22) of the menu) and "$a" of the status line (colour 4, at
    // (64, 28)). Every pixel the glyph lights takes the colour's texture; a
    // lit pixel's lower right neighbour that the glyph leaves dark holds the
    // shadow.
    const uint8_t shadow = skin.ScanLine(32)[16];
    struct TGlyph {
        int GlyphX, GlyphY, WindowX, WindowY, X, Y, Colour;
        const char* Name;
    };
    const TGlyph glyphs[] = {{12, 0, 8, 8, 48, 22, 0, "glyph $B"}, {0, 24, 136, 8, 64, 28, 4, "glyph $a"}};
    int lit = 0;
    for (const TGlyph& t : glyphs) {
        auto mask = [&](int j, int i) {
            if (j < 0 || i < 0 || j >= 12 || i >= 12) return false;
            const uint8_t p = g.Glyphs.ScanLine(t.GlyphY + i)[t.GlyphX + j];
            return !(g.Glyphs.Transparent && p == 0) && g.Glyphs.ColorTable[p] != 0;
        };
        const int tx = 16 * (t.Colour % 10) + 2, ty = 48 + 16 * ((t.Colour / 10) % 2) + 4;
        for (int i = 0; i < 13; ++i)
            for (int j = 0; j < 13; ++j) {
                const int bx = t.WindowX + t.X + j, by = t.WindowY + t.Y + 2 + i;
                if (mask(j, i)) {
                    points.push_back({bx, by, onBoard(skin.ScanLine(ty + i)[tx + j]), t.Name});
                    ++lit;
                } else if (mask(j - 1, i - 1) && shadow != 0) {
                    points.push_back({bx, by, onBoard(shadow), std::string(t.Name) + " shadow"});
                }
            }
    }
    EXPECT_GT(lit, 20) << "the glyphs light pixels";
    std::string wrong;
    for (const TExpect& e : points) {
        const uint16_t got = board.ScanLine(e.Y)[e.X];
        if (got != e.Colour) {
            char line[160];
            std::snprintf(line, sizeof line, "\n  %s at (%d, %d): %04X, not %04X", e.What.c_str(), e.X, e.Y, got,
                          e.Colour);
            wrong += line;
        }
    }
    EXPECT_EQ(wrong, "");

    const std::string path = kivo::test::TestOutputDir() + "/screenshot_window.png";
    ASSERT_TRUE(kivo::test::WriteBoardPng(board, path));
    EXPECT_TRUE(kivo::test::BoardMatches(board, 0xe3c3581c, "screenshot_window_mismatch"));
}
