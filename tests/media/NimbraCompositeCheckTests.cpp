// The two composite pictures of the board tests, checked pixel by pixel at
// chosen points of every draw against colours worked out here from the
// colour-table rules (tone, gray, flash, brightness, hue) and the draw rules
// (key, blend, stretch, zoom, rotate, wave), from the sheets' own pixels and
// palettes. The whole boards are also pinned by their CRCs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "media/NimbraSheet.h"
#include "support/BoardCheck.h"

using namespace kivo;

namespace {

// Tones and gray are percentages in which 100 changes nothing, and a flash level of 0 is skipped,
// so a default TControl leaves a colour as it is. Flash colours run from 0 to 31 and the level
// counts in 32nds.
struct TControl {
    int Red = 100, Green = 100, Blue = 100, Gray = 100;
    int FlashRed = 0, FlashGreen = 0, FlashBlue = 0, FlashLevel = 0;
};

// The colour-table entry of one palette colour.
uint16_t TableColour(const TPaletteEntry& p, const TControl& own, const TControl& screen,
                     int brightness) {
    // The channels drop to 5, 6 and 5 bits before anything else, and the later divisions truncate
    // on those small ranges. The order is gray, tone, flash, brightness; changing it can change
    // the rounded result.
    int c[3] = {p.peRed >> 3, p.peGreen >> 2, p.peBlue >> 3};
    const int maxOf[3] = {31, 63, 31};
    // Sheet and screen settings add up as offsets from 100: 100 with 120 gives 120, 150 with 120
    // gives 170, and the sum stays within 0 to 200.
    auto combine = [](int a, int b) { return std::clamp(a + b - 100, 0, 200); };
    const int tone[3] = {combine(own.Red, screen.Red), combine(own.Green, screen.Green),
                         combine(own.Blue, screen.Blue)};
    const int gray = combine(own.Gray, screen.Gray);
    if (gray != 100) {
        // Green has twice the range of red and blue, so its factor of 3 weighs like 6 out of 10.
        // The result is a 5-bit luminance: white gives (93 + 189 + 31) / 10 = 31.
        const int y = (3 * c[0] + 3 * c[1] + c[2]) / 10;
        // Below 100 each channel moves towards the luminance, doubled for green because that
        // channel has six bits. With gray 70, red 20 and y 10, red becomes (30 * 10 + 70 * 20) /
        // 100 = 17.
        if (gray < 100) {
            c[0] = ((100 - gray) * y + gray * c[0]) / 100;
            c[1] = ((100 - gray) * 2 * y + gray * c[1]) / 100;
            c[2] = ((100 - gray) * y + gray * c[2]) / 100;
        } else {
            // Above 100 the colour moves away from gray, towards a point three times as far from
            // the luminance. That point can leave the channel's range, so the mix is clamped: for
            // white, green's target is 189 - 124 = 65, over its limit of 63.
            const int ex[3] = {3 * c[0] - 2 * y, 3 * c[1] - 4 * y, 3 * c[2] - 2 * y};
            for (int k = 0; k < 3; ++k)
                c[k] = std::clamp(((200 - gray) * c[k] + (gray - 100) * ex[k]) / 100, 0, maxOf[k]);
        }
    }
    // A tone over 100 closes part of the gap to the channel's maximum, and one under 100 scales
    // towards zero. Red 10 becomes 10 + 21 * 50 / 100 = 20 at tone 150, and 5 at tone 50.
    for (int k = 0; k < 3; ++k) {
        if (tone[k] > 100) c[k] = c[k] + (maxOf[k] - c[k]) * (tone[k] - 100) / 100;
        if (tone[k] < 100) c[k] = c[k] * tone[k] / 100;
    }
    // The sheet's own flash goes first, so the screen's flash also covers it. At level 16, flash
    // red 31 over red 10 gives (496 + 160) / 32 = 20; level 32 would replace the channel entirely.
    // Flash green is doubled to fit six bits, so it reaches 62 at most.
    for (const TControl* f : {&own, &screen}) {
        const int l = f->FlashLevel;
        if (l <= 0) continue;
        c[0] = (f->FlashRed * l + (32 - l) * c[0]) / 32;
        c[1] = (2 * f->FlashGreen * l + (32 - l) * c[1]) / 32;
        c[2] = (f->FlashBlue * l + (32 - l) * c[2]) / 32;
    }
    // Brightness comes last and therefore changes the flash colour too. At 130, red 10 becomes 10
    // + 21 * 30 / 100 = 16.
    for (int k = 0; k < 3; ++k) {
        if (brightness < 100) c[k] = c[k] * brightness / 100;
        if (brightness > 100) c[k] = c[k] + (maxOf[k] - c[k]) * (brightness - 100) / 100;
    }
    // Packing by multiplication needs every channel within its own bits, or it would carry into
    // its neighbour.
    return static_cast<uint16_t>(c[0] * 2048 + c[1] * 32 + c[2]);
}

// A palette colour turned around the hue circle.
TPaletteEntry RotatedHue(const TPaletteEntry& p, int degrees) {
    // No turn returns the entry untouched, which avoids the rounding of a trip through hue and
    // saturation.
    if (degrees == 0) return p;
    const int r = p.peRed, g = p.peGreen, b = p.peBlue;
    const int v = std::max({r, g, b}), m = std::min({r, g, b}), d = v - m;
    // Since v is at most 255, any difference of 1 or more gives s of at least 1. The test for s !=
    // 0 below therefore also keeps d from being a zero divisor.
    const int s = v == 0 ? 0 : d * 255 / v;
    double h = 0;
    if (s != 0) {
        if (r == v)
            h = double(g - b) / d * 60;
        else if (g == v)
            h = double(b - r) / d * 60 + 120;
        else
            h = double(r - g) / d * 60 + 240;
        if (h < 0) h += 360;
    }
    // The hue is a whole degree from 0 to 359 as long as degrees is not negative, which leaves six
    // sectors of 60 for the switch, the last one in its default.
    const int hue = static_cast<int>(std::lround(degrees + h)) % 360;
    auto byte = [](double x) { return static_cast<uint8_t>(std::lround(x)); };
    if (s == 0) return {byte(v), byte(v), byte(v), p.peFlags};
    // The chroma comes from the truncated s, so it can be slightly smaller than d. Pure red turned
    // by 90 lands halfway through sector 1: step is 127.5 rounded to 128, and the result is (127,
    // 255, 0).
    const double chroma = v * s / 255.0, base = v - chroma;
    const double step = std::lround((hue / 60.0 - std::floor(hue / 60.0)) * chroma);
    switch (hue / 60) {
    case 0:
        return {byte(v), byte(base + step), byte(base), p.peFlags};
    case 1:
        return {byte(v - step), byte(v), byte(base), p.peFlags};
    case 2:
        return {byte(base), byte(v), byte(base + step), p.peFlags};
    case 3:
        return {byte(base), byte(v - step), byte(v), p.peFlags};
    case 4:
        return {byte(base + step), byte(base), byte(v), p.peFlags};
    default:
        return {byte(v), byte(base), byte(v - step), p.peFlags};
    }
}

// A board colour from 8-bit channels, adjusted by a brightness.
uint16_t FillColour(int r, int g, int b, int brightness = 100) {
    // Here the brightness works on 8-bit channels and the cut to 5, 6 and 5 bits follows, the
    // reverse of TableColour. At 100, (40, 60, 120) becomes 5, 15, 15, or 0x29EF.
    auto adjust = [brightness](int c) {
        if (brightness < 100) return c * brightness / 100;
        if (brightness > 100) return c + (255 - c) * (brightness - 100) / 100;
        return c;
    };
    return static_cast<uint16_t>((adjust(r) >> 3) * 2048 + (adjust(g) >> 2) * 32 +
                                 (adjust(b) >> 3));
}

// The weights add up to 257, not 256, yet a full channel still fits: 31 * 257 >> 8 is 31. At
// opacity 128, 31 over 0 gives 31 * 129 >> 8 = 15.
uint16_t Blend(uint16_t s, uint16_t d, int opacity) {
    auto ch = [&](int shift, int mask) {
        const int sc = (s >> shift) & mask, dc = (d >> shift) & mask;
        return ((sc * (opacity + 1) + dc * (256 - opacity)) >> 8) << shift;
    };
    return static_cast<uint16_t>(ch(11, 31) | ch(5, 63) | ch(0, 31));
}

// A full circle is 256 steps, so 64 is a right angle and 40 is 56.25 degrees. The mask wraps
// larger and negative angles.
double Sine(int angle) {
    return std::sin((angle & 255) * M_PI / 128);
}
double Cosine(int angle) {
    return std::cos((angle & 255) * M_PI / 128);
}

// What is only a pointer, so the text must outlive the list; the tests pass string literals.
struct TExpect {
    int X, Y;
    uint16_t Colour;
    const char* What;
};

// Every way the board differs from the expected points.
std::string Differences(const TNimbraBoard& board, const std::vector<TExpect>& points) {
    // All mismatches are gathered in one text, empty when the board agrees, so a single failure
    // shows which draws went wrong. Points are not range-checked and must lie on the board.
    std::string text;
    for (const TExpect& e : points) {
        const uint16_t got = board.ScanLine(e.Y)[e.X];
        if (got != e.Colour) {
            char line[120];
            std::snprintf(line, sizeof line, "\n  %s at (%d, %d): %04X, not %04X", e.What, e.X, e.Y,
                          got, e.Colour);
            text += line;
        }
    }
    return text;
}

} // namespace

// Background, a keyed draw, a stretch, a zoom, a rotation, a blended wave
// and a darkened blended draw over one background.
TEST(NimbraCompositeCheck, Composite) {
    TNimbraSheet sheet;
    sheet.SetSize(24, 24);
    // The indices wrap at 256, so (15, 10) and (7, 21) also become 0, the key index, besides the
    // diagonal of keys set below.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            sheet.ScanLine(y)[x] = static_cast<uint8_t>(1 + y * 24 + x);
    for (int i = 0; i < 256; ++i)
        sheet.SetPaletteEntry(i, static_cast<uint8_t>(i * 8), static_cast<uint8_t>(i * 4 + 2),
                              static_cast<uint8_t>(255 - i * 8));
    sheet.UpdateColorTable();
    sheet.Transparent = 1;
    for (int y = 0; y < 24; ++y)
        sheet.ScanLine(y)[(y * 5) % 24] = 0;
    // The draws cover separate areas, so each can be checked against the plain background. Opacity
    // and brightness change between the draws: the wave is blended at normal brightness, and the
    // last draw is both blended and darkened.
    TNimbraBoard board(96, 64);
    board.FillRect(Rect(0, 0, 96, 64), RGBColor(40, 60, 120));
    board.Draw(2, 2, sheet, sheet.GetBoundsRect());
    board.StretchDraw(Rect(28, 2, 64, 20), sheet, Rect(4, 4, 16, 16));
    board.DrawZoom(80, 14, sheet, sheet.GetBoundsRect(), 12, 12, 0.75);
    board.DrawRotate(20, 44, sheet, sheet.GetBoundsRect(), 12, 12, 40, 0.8);
    sheet.Opacity = 128;
    board.DrawWave(60, 44, sheet, sheet.GetBoundsRect(), 12, 12, 4, 32, 16, 1.0);
    board.Brightness = 60;
    board.Draw(40, 40, sheet, Rect(0, 0, 8, 8));

    const uint16_t back = FillColour(40, 60, 120);
    const TControl neutral;
    // The colour a source pixel writes over d, at a brightness and opacity.
    auto source = [&](int sx, int sy, uint16_t d, int brightness, int opacity) -> uint16_t {
        // Brightness and opacity are parameters because the sheet and board now hold the values of
        // the last draw only.
        const uint8_t p = sheet.ScanLine(sy)[sx];
        if (p == 0) return d;
        const uint16_t s = TableColour(sheet.Palette[p], neutral, neutral, brightness);
        return opacity >= 255 ? s : Blend(s, d, opacity);
    };
    std::vector<TExpect> points = {
        {0, 0, back, "background"}, {95, 63, back, "background"}, {70, 30, back, "background"}};
    // The keyed draw at (2, 2): rows with a key and the pixels next to it.
    for (int sy : {0, 5, 10, 23})
        for (int sx : {0, (sy * 5) % 24, 15, 23})
            points.push_back({2 + sx, 2 + sy, source(sx, sy, back, 100, 255), "draw"});
    // The stretch of (4, 4, 16, 16) into (28, 2, 64, 20): 3 across, 1.5 down.
    for (int x : {28, 30, 31, 45, 63})
        for (int y : {2, 3, 4, 11, 19})
            points.push_back({x, y,
                              source(4 + (x - 28) * 12 / 36, 4 + (y - 2) * 12 / 18, back, 100, 255),
                              "stretch"});
    // The zoom by 0.75 around (80, 14): the box (71, 5, 89, 23).
    for (int x : {71, 72, 80, 88})
        for (int y : {5, 9, 14, 22})
            points.push_back(
                {x, y, source((x - 71) * 24 / 18, (y - 5) * 24 / 18, back, 100, 255), "zoom"});
    // The rotation by 40 steps at zoom 0.8, (12, 12) on (20, 44).
    {
        const double s = Sine(40), c = Cosine(40), z = 0.8;
        const long x0 = long(20 - z * (12 * c - 12 * s)), x1 = long(z * 24 * c + x0);
        const long x2 = long(x0 - z * 24 * s), x3 = long(x2 + z * 24 * c);
        const long left = std::max(std::min({x0, x1, x2, x3}), 0L);
        // Texture positions are 16.16 fixed point. They start at the box's left edge and advance
        // by a truncated step per column; computing each column directly would lose the
        // accumulated rounding and could pick a neighbouring pixel.
        const uint32_t du = uint32_t(int64_t(c * 65536 / z)),
                       dv = uint32_t(int64_t(-s * 65536 / z));
        for (int y : {36, 40, 44, 48, 52})
            for (int x : {10, 14, 18, 20, 24, 28}) {
                uint32_t u = uint32_t(int64_t((((left - 20) * c + (y - 44) * s) / z + 12) * 65536));
                uint32_t v =
                    uint32_t(int64_t(((-(left - 20) * s + (y - 44) * c) / z + 12) * 65536));
                u += du * uint32_t(x - left);
                v += dv * uint32_t(x - left);
                // A negative position wraps to a large unsigned value, so one comparison with 24
                // rejects both sides of the sheet.
                const uint32_t col = u >> 16, row = v >> 16;
                const bool inside = col < 24 && row < 24;
                points.push_back(
                    {x, y, inside ? source(int(col), int(row), back, 100, 255) : back, "rotate"});
            }
    }
    // The wave at opacity 128: box (48, 32, 72, 56), rows shifted by
    // trunc(4 sin((j * 256 / 32 + 16) steps)).
    for (int j = 0; j < 24; ++j) {
        // Each row advances the angle by 8 steps. Row 0 has sin(22.5 degrees) * 4 = 1.53, cut to
        // 1; row 6 reaches 4 and row 22 reaches -4.
        const int shift =
            static_cast<int>(std::trunc(Sine((j * 256 * 24 / 24) / 32 + 16) * 4 * 1.0));
        for (int i : {6, 10, 17, 23})
            points.push_back({48 + shift + i, 32 + j, source(i, j, back, 100, 128), "wave"});
        // The row ends where its shift puts it (away from the darkened draw).
        if (j < 8 || j > 15) points.push_back({48 + shift - 1, 32 + j, back, "wave edge"});
        points.push_back({48 + shift + 24, 32 + j, back, "wave edge"});
    }
    // The darkened blended draw at (40, 40), left of the wave.
    for (int sy : {0, 1, 4, 7})
        for (int sx : {0, 1, 2, 3})
            points.push_back({40 + sx, 40 + sy, source(sx, sy, back, 60, 128), "darkened draw"});
    EXPECT_EQ(Differences(board, points), "");
    EXPECT_TRUE(test::BoardMatches(board, 0x40dfd1a3, "NimbraBoard_Composite"));
}

// Strips of one picture with every colour control (tone, gray, flash,
// screen tone, opacity, hue) over a gradient, at board brightness 130, each
// drawn at its size and zoomed by 1.5.
TEST(NimbraCompositeCheck, ColourEffects) {
    TNimbraSheet sheet;
    sheet.SetSize(16, 16);
    // Every pixel has its own palette index, so only (0, 0) holds the key index 0.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            sheet.ScanLine(y)[x] = static_cast<uint8_t>(y * 16 + x);
    for (int i = 0; i < 256; ++i)
        sheet.SetPaletteEntry(i, uint8_t((i & 15) * 17), uint8_t((i >> 4) * 17), uint8_t(255 - i));
    sheet.Transparent = 1;
    TNimbraBoard board(128, 48);
    // The gradient is filled before the brightness is raised to 130, which is why the expected
    // background uses FillColour at its default of 100.
    for (int x = 0; x < 128; ++x)
        board.FillRect(Rect(x, 0, x + 1, 48), RGBColor(uint8_t(2 * x), 40, uint8_t(255 - 2 * x)));
    board.Brightness = 130;
    struct Effect {
        int tone[4], screen[4], flash[4];
        int opacity, hue;
    };
    // Tone and screen rows are red, green, blue, gray; flash rows are red, green, blue, level. The
    // first effect is neutral and shows the board brightness alone.
    const Effect effects[] = {
        {{100, 100, 100, 100}, {100, 100, 100, 100}, {0, 0, 0, 0}, 255, 0},
        {{150, 100, 50, 100}, {100, 100, 100, 100}, {0, 0, 0, 0}, 255, 0},
        {{100, 100, 100, 0}, {100, 100, 100, 100}, {0, 0, 0, 0}, 255, 0},
        {{100, 100, 100, 180}, {100, 100, 100, 100}, {0, 0, 0, 0}, 200, 0},
        {{100, 100, 100, 100}, {120, 80, 120, 70}, {31, 31, 0, 16}, 255, 0},
        {{100, 100, 100, 100}, {100, 100, 100, 100}, {0, 0, 31, 24}, 128, 90},
        {{60, 60, 60, 100}, {100, 100, 100, 100}, {0, 0, 0, 0}, 255, 200},
    };
    int x = 2;
    for (const Effect& e : effects) {
        // A fresh copy per effect keeps one strip's hue and tones out of the next.
        TNimbraSheet copy;
        copy.SetSize(16, 16);
        copy.Draw(0, 0, sheet, sheet.GetBoundsRect());
        copy.Palette = sheet.Palette;
        copy.Transparent = 1;
        copy.Opacity = e.opacity;
        copy.RotateHue(e.hue);
        copy.ToneControl.SetTone(e.tone[0], e.tone[1], e.tone[2], e.tone[3], true);
        copy.ScreenToneControl.SetAll(e.screen[0], e.screen[1], e.screen[2], e.screen[3],
                                      e.flash[0], e.flash[1], e.flash[2], e.flash[3], true);
        board.Draw(x, 4, copy, copy.GetBoundsRect());
        board.DrawZoom(x + 8, 34, copy, copy.GetBoundsRect(), 8, 8, 1.5);
        x += 18;
    }

    auto gradient = [](int column) { return FillColour(2 * column, 40, 255 - 2 * column); };
    std::vector<TExpect> points = {{0, 0, gradient(0), "gradient"},
                                   {1, 47, gradient(1), "gradient"},
                                   {127, 10, gradient(127), "gradient"},
                                   {60, 21, gradient(60), "gradient"},
                                   {2, 4, gradient(2), "key"}};
    x = 2;
    for (const Effect& e : effects) {
        TControl own, screen;
        own.Red = e.tone[0], own.Green = e.tone[1], own.Blue = e.tone[2], own.Gray = e.tone[3];
        screen.Red = e.screen[0], screen.Green = e.screen[1], screen.Blue = e.screen[2],
        screen.Gray = e.screen[3];
        screen.FlashRed = e.flash[0], screen.FlashGreen = e.flash[1], screen.FlashBlue = e.flash[2];
        screen.FlashLevel = e.flash[3];
        // No key test is needed because the sampled points never map to pixel (0, 0). Hue is
        // turned on the 8-bit palette colour before the tones, and blending uses the gradient at
        // the board column bx, not the source column.
        auto colour = [&](int sx, int sy, int bx) {
            const uint8_t p = sheet.ScanLine(sy)[sx];
            const uint16_t s = TableColour(RotatedHue(sheet.Palette[p], e.hue), own, screen, 130);
            return e.opacity >= 255 ? s : Blend(s, gradient(bx), e.opacity);
        };
        for (int sy : {0, 3, 9, 15})
            for (int sx : {1, 6, 10, 15})
                points.push_back(
                    {x + sx, 4 + sy, colour(sx, sy, x + sx), e.hue ? "hue draw" : "draw"});
        // Zoomed into (x - 4, 22, x + 20, 46); the next strip's zoom covers
        // the columns from x + 14.
        for (int dy : {22, 23, 30, 45})
            for (int dx : {x + 2, x + 5, x + 9, x + 13}) {
                // The 16 pixels spread over 24 columns: x + 2 is 6 columns into the box and reads
                // source column 4. The previous strip's zoom ends at x + 1, so the sampled columns
                // have only the gradient beneath them.
                const int sx = (dx - (x - 4)) * 16 / 24, sy = (dy - 22) * 16 / 24;
                points.push_back({dx, dy, colour(sx, sy, dx), e.hue ? "hue zoom" : "zoom"});
            }
        x += 18;
    }
    EXPECT_EQ(Differences(board, points), "");
    EXPECT_TRUE(test::BoardMatches(board, 0x5348214e, "NimbraBoard_ColourEffects"));
}
