#include "support/DemoSkin.h"

#include <algorithm>
#include <cstdint>

namespace kivo::test {

namespace {

enum : uint8_t {
    White = 1,
    Grey = 2,
    Shadow = 5,
    CursorOuter = 8,
    CursorInner = 9,
    CursorFill = 10,
    CursorOuterDim = 11,
    CursorInnerDim = 12,
    CursorFillDim = 13,
    Background = 16, // 16..47: the gradient
    TextBase = 64,   // 64 + 4 c + shade
};

struct TRgb {
    uint8_t R, G, B;
};

// The top colour of each text colour; the lower rows darken.
constexpr TRgb TextColours[20] = {
    {255, 255, 255}, {160, 200, 255}, {255, 180, 80},  {150, 150, 150}, {255, 240, 90},
    {255, 90, 90},   {120, 240, 120}, {200, 140, 255}, {100, 230, 230}, {255, 150, 210},
    {230, 200, 140}, {80, 140, 255},  {255, 120, 40},  {200, 200, 200}, {200, 255, 60},
    {200, 40, 40},   {40, 170, 70},   {150, 80, 220},  {40, 170, 200},  {240, 90, 160},
};

void Put(TNimbraSheet& s, int32_t x, int32_t y, uint8_t index) { s.ScanLine(y)[x] = index; }

// A ring of 8x8-piece cells: outer and inner border, inside fill (0 keeps
// it transparent), with the corner pixels cut.
void Ring(TNimbraSheet& s, int32_t x0, uint8_t outer, uint8_t inner, uint8_t fill) {
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const int32_t d = std::min(std::min(x, 31 - x), std::min(y, 31 - y));
            const bool corner = (x == 0 || x == 31) && (y == 0 || y == 31);
            uint8_t v = d == 0 ? outer : d == 1 ? inner : fill;
            Put(s, x0 + x, y, corner ? 0 : v);
        }
}

} // namespace

void MakeDemoSkin(TNimbraSheet& skin) {
    skin.SetSize(160, 80);
    skin.FillRect(skin.GetBoundsRect(), 0);
    skin.SetPaletteEntry(White, 255, 255, 255);
    skin.SetPaletteEntry(Grey, 120, 130, 160);
    skin.SetPaletteEntry(Shadow, 16, 16, 24);
    skin.SetPaletteEntry(CursorOuter, 255, 255, 200);
    skin.SetPaletteEntry(CursorInner, 200, 200, 120);
    skin.SetPaletteEntry(CursorFill, 70, 90, 170);
    skin.SetPaletteEntry(CursorOuterDim, 200, 200, 160);
    skin.SetPaletteEntry(CursorInnerDim, 150, 150, 100);
    skin.SetPaletteEntry(CursorFillDim, 55, 70, 140);
    for (int i = 0; i < 32; ++i)
        skin.SetPaletteEntry(Background + i, static_cast<uint8_t>(10 + i), static_cast<uint8_t>(20 + 2 * i),
                             static_cast<uint8_t>(150 - 2 * i));
    for (int c = 0; c < 20; ++c)
        for (int shade = 0; shade < 4; ++shade) {
            const TRgb& t = TextColours[c];
            const int k = 100 - 15 * shade;
            skin.SetPaletteEntry(TextBase + 4 * c + shade, static_cast<uint8_t>(t.R * k / 100),
                                 static_cast<uint8_t>(t.G * k / 100), static_cast<uint8_t>(t.B * k / 100));
        }
    // Window background: the gradient from top to bottom.
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) Put(skin, x, y, static_cast<uint8_t>(Background + y));
    // Frame, then the arrows in its transparent middle.
    Ring(skin, 32, Grey, White, 0);
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t x = 48 - i - 1; x <= 48 + i; ++x) {
            Put(skin, x, 10 + i, White);      // up arrow in (40, 8, 16, 8)
            Put(skin, x, 21 - i, White);      // down arrow in (40, 16, 16, 8)
        }
    // Cursor frames: bright, then dimmed.
    Ring(skin, 64, CursorOuter, CursorInner, CursorFill);
    Ring(skin, 96, CursorOuterDim, CursorInnerDim, CursorFillDim);
    // Background and shadow colour pixels.
    Put(skin, 0, 32, Background);
    Put(skin, 16, 32, Shadow);
    // Timer digits are left blank; text colours with a gradient by rows.
    for (int c = 0; c < 20; ++c) {
        const int32_t x0 = 16 * (c % 10), y0 = 48 + 16 * (c / 10);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                Put(skin, x0 + x, y0 + y, static_cast<uint8_t>(TextBase + 4 * c + std::min(3, std::max(0, (y - 4) / 3))));
    }
    skin.UpdateColorTable();
}

} // namespace kivo::test
