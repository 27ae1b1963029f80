#include "demo/DemoGame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "art/PixelFont.h"
#include "data/DataBaseObj.h"
#include "data/QD_Animation.h"
#include "data/QD_Battle.h"
#include "data/QD_BattleMyCharacter.h"
#include "data/QD_ChipSet.h"
#include "data/QD_Event.h"
#include "data/QD_Ground.h"
#include "data/QD_Item.h"
#include "data/QD_Job.h"
#include "data/QD_Map.h"
#include "data/QD_MapTree.h"
#include "data/QD_MonGroup.h"
#include "data/QD_Monster.h"
#include "data/QD_MoveRoute.h"
#include "data/QD_Player.h"
#include "data/QD_Skill.h"
#include "data/QD_Status.h"
#include "data/QD_System.h"
#include "data/QD_Vocabulary.h"
#include "demo/ScriptBuilder.h"
#include "media/HelperUtils.h"
#include "media/NimbraPng.h"
#include "platform/Bitmap.h"
#include "platform/Folders.h"
#include "platform/Stream.h"

namespace kivo {

namespace {

// ---- pictures ----

// An 8-bit picture with a palette filled as it is drawn.
class TPicture {
public:
    TPicture(int width, int height) {
        Bitmap.SetPixelFormat(TPixelFormat::pf8bit);
        Bitmap.SetSize(width, height);
    }
    int Width() const { return Bitmap.Width(); }
    int Height() const { return Bitmap.Height(); }
    void Colour(int index, double r, double g, double b) {
        auto c = [](double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); };
        Bitmap.Palette()[static_cast<size_t>(index)] = {c(r), c(g), c(b), 0};
    }
    void Put(int x, int y, int index) {
        if (x >= 0 && y >= 0 && x < Width() && y < Height())
            Bitmap.ScanLine(y)[x] = static_cast<uint8_t>(index);
    }
    int Get(int x, int y) const { return Bitmap.ScanLine(y)[x]; }
    void Fill(int x0, int y0, int w, int h, int index) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                Put(x, y, index);
    }
    void Text(const std::string& text, int x, int y, int scale, int index) {
        art::DrawPixelText(text, x, y, scale, [&](int px, int py) { Put(px, py, index); });
    }
    void Save(const std::string& path) const {
        TNimbraPng png;
        png.SetPixelFormat(TPixelFormat::pf8bit);
        static_cast<TBitmap&>(png) = Bitmap;
        png.SaveToFile(path);
    }

    TBitmap Bitmap;
};

// A fixed sequence of numbers for scattered details.
struct TSequence {
    uint32_t Seed;
    int Next(int n) {
        Seed = Seed * 1103515245u + 12345u;
        return static_cast<int>((Seed >> 8) % static_cast<uint32_t>(n));
    }
};

// The twenty text colours: the top of each; the rows below darken.
constexpr uint8_t TextTops[20][3] = {
    {255, 255, 255}, {170, 215, 255}, {255, 190, 90},  {140, 140, 150}, {255, 235, 100},
    {255, 96, 96},   {130, 245, 140}, {210, 150, 255}, {110, 235, 235}, {255, 160, 215},
    {235, 205, 150}, {90, 150, 255},  {255, 130, 50},  {205, 205, 205}, {205, 255, 70},
    {205, 50, 50},   {50, 180, 80},   {160, 90, 230},  {50, 180, 210},  {245, 100, 170},
};

// The window skin, 160x80 in the system graphic's layout.
void MakeSkin(const std::string& path) {
    enum {
        Light = 1,
        Mid = 2,
        Dark = 3,
        Shadow = 4,
        CurA = 5,
        CurB = 6,
        CurC = 7,
        CurD = 8,
        CurE = 9,
        CurF = 10,
        Digit = 11,
        Mark = 12,
        Back = 16,
        TextBase = 64
    };
    TPicture s(160, 80);
    s.Colour(Light, 255, 236, 170);
    s.Colour(Mid, 200, 160, 80);
    s.Colour(Dark, 90, 60, 30);
    s.Colour(Shadow, 10, 8, 20);
    s.Colour(CurA, 255, 255, 255);
    s.Colour(CurB, 190, 220, 255);
    s.Colour(CurC, 60, 110, 190);
    s.Colour(CurD, 220, 220, 230);
    s.Colour(CurE, 150, 180, 220);
    s.Colour(CurF, 50, 90, 160);
    s.Colour(Digit, 255, 255, 255);
    s.Colour(Mark, 255, 220, 60);
    for (int i = 0; i < 32; ++i)
        s.Colour(Back + i, 20 + i, 24 + i * 1.5, 90 - i * 1.2);
    for (int c = 0; c < 20; ++c)
        for (int shade = 0; shade < 4; ++shade) {
            const double k = 1.0 - 0.14 * shade;
            s.Colour(TextBase + 4 * c + shade, TextTops[c][0] * k, TextTops[c][1] * k,
                     TextTops[c][2] * k);
        }
    // Background: a diagonal gradient.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            s.Put(x, y, Back + std::min(31, (x + 2 * y) / 3));
    // Frame: dark, gold, light, gold rings with cut corners; the middle stays see-through.
    auto ring = [&](int x0, const int(&bands)[4]) {
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const int d = std::min(std::min(x, 31 - x), std::min(y, 31 - y));
                const bool corner = std::min(x, 31 - x) + std::min(y, 31 - y) < 2;
                if (d < 4 && !corner) s.Put(x0 + x, y, bands[d]);
            }
    };
    ring(32, {Dark, Mid, Light, Mid});
    for (int i = 0; i < 4; ++i)
        for (int x = 47 - i; x <= 48 + i; ++x) {
            s.Put(x, 10 + i, Light);
            s.Put(x, 21 - i, Light);
        }
    // Cursor frames: a bright and a soft one, filled.
    auto cursor = [&](int x0, int edge, int inner, int fill) {
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const int d = std::min(std::min(x, 31 - x), std::min(y, 31 - y));
                const bool corner = std::min(x, 31 - x) + std::min(y, 31 - y) < 1;
                if (!corner) s.Put(x0 + x, y, d == 0 ? edge : d == 1 ? inner : fill);
            }
    };
    cursor(64, CurA, CurB, CurC);
    cursor(96, CurD, CurE, CurF);
    // Markers: small diamonds, three frames of four kinds.
    for (int k = 0; k < 4; ++k)
        for (int f = 0; f < 4; ++f)
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    if (std::abs(x - 3.5) + std::abs(y - 3.5) <= 1.5 + f % 3)
                        s.Put(128 + 8 * f + x, 8 * k + y, Mark);
    s.Put(0, 32, Back);
    s.Put(16, 32, Shadow);
    // Timer digits and the colon.
    for (int d = 0; d < 10; ++d)
        s.Text(std::string(1, static_cast<char>('0' + d)), 32 + 8 * d + 1, 36, 1, Digit);
    s.Put(115, 39, Digit);
    s.Put(115, 43, Digit);
    // Vehicle shadows: soft ovals.
    for (int v = 0; v < 2; ++v)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (std::hypot((x - 7.5) / 7.0, (y - 11.5) / 3.0) < 1.0)
                    s.Put(128 + 16 * v + x, 32 + y, Shadow);
    // Text colour textures.
    for (int c = 0; c < 20; ++c)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                s.Put(16 * (c % 10) + x, 48 + 16 * (c / 10) + y,
                      TextBase + 4 * c + std::clamp((y - 3) / 3, 0, 3));
    s.Save(path);
}

// The second system graphic, 80x96: the enemy target cursor and the marker
// over the hero who chooses (three frames each, the last two nudged along),
// the HP, SP and time gauges (two ends, the trough, a partial and a full
// fill) and the digits of the battle's numbers.
void MakeSystem2(const std::string& path) {
    enum {
        Outline = 1,
        Trough = 2,
        Digit = 3,
        Pointer = 4,
        PointerShade = 5,
        Marker = 6,
        MarkerShade = 7,
        Fills = 16
    };
    TPicture s(80, 96);
    s.Colour(Outline, 16, 12, 28);
    s.Colour(Trough, 54, 50, 66);
    s.Colour(Digit, 255, 255, 255);
    s.Colour(Pointer, 255, 255, 255);
    s.Colour(PointerShade, 150, 190, 255);
    s.Colour(Marker, 255, 230, 90);
    s.Colour(MarkerShade, 220, 140, 30);
    // Per gauge kind (HP, SP, time): the partial fill's colour and the full
    // one's; each fill is three rows, lighter on top.
    constexpr double fills[3][2][3] = {{{60, 190, 80}, {150, 255, 130}},
                                       {{60, 120, 230}, {130, 210, 255}},
                                       {{230, 150, 40}, {255, 245, 140}}};
    for (int k = 0; k < 3; ++k)
        for (int full = 0; full < 2; ++full)
            for (int row = 0; row < 3; ++row) {
                const double shade = 1.2 - 0.25 * row;
                s.Colour(Fills + 6 * k + 3 * full + row, fills[k][full][0] * shade,
                         fills[k][full][1] * shade, fills[k][full][2] * shade);
            }
    // The gauges: a bar in rows 10..14 of its 16-pixel row, so that digits
    // drawn at the same place stand above it. The ends hang outside the
    // gauge's 25 pixels: the left end's outline is in its last columns, the
    // right end's in its first; trough and fills are the same in every
    // column, so they stretch to any width.
    for (int k = 0; k < 3; ++k) {
        const int y0 = 32 + 16 * k;
        for (int y = 10; y <= 14; ++y) {
            s.Put(15, y0 + y, Outline);
            s.Put(32, y0 + y, Outline);
        }
        for (int y = 11; y <= 13; ++y) {
            s.Put(14, y0 + y, Outline);
            s.Put(33, y0 + y, Outline);
        }
        for (int x = 16; x < 32; ++x) {
            s.Put(x, y0 + 10, Outline);
            s.Put(x, y0 + 14, Outline);
            s.Fill(x, y0 + 11, 1, 3, Trough);
        }
        for (int full = 0; full < 2; ++full)
            for (int row = 0; row < 3; ++row)
                s.Fill(48 + 16 * full, y0 + 11 + row, 16, 1, Fills + 6 * k + 3 * full + row);
    }
    // The target cursor points left at the enemy it stands beside; the
    // marker points down at the hero under it. Each shape gets an outline.
    const auto shape = [&](int x0, int y0, auto&& inside, int light, int dark, auto&& lit) {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (inside(x, y))
                    s.Put(x0 + x, y0 + y, lit(x, y) ? light : dark);
                else if (inside(x - 1, y) || inside(x + 1, y) || inside(x, y - 1) ||
                         inside(x, y + 1))
                    s.Put(x0 + x, y0 + y, Outline);
    };
    for (int f = 0; f < 3; ++f) {
        const auto pointer = [f](int x, int y) {
            const int i = x - 2 - f;
            return (i >= 0 && i <= 5 && std::abs(y - 7) <= i) ||
                   (i > 5 && i <= 9 && std::abs(y - 7) <= 1);
        };
        shape(16 * f, 0, pointer, Pointer, PointerShade, [](int, int y) { return y < 7; });
        const auto marker = [f](int x, int y) {
            const int i = 8 + f - y;
            return (i >= 0 && i <= 5 && std::abs(2 * x - 15) <= 2 * i + 1) ||
                   (i > 5 && i <= 7 && x >= 6 && x <= 9);
        };
        shape(16 * f, 16, marker, Marker, MarkerShade, [](int x, int) { return x < 8; });
    }
    // The digits, white with an outline, in the upper rows of their cells.
    for (int d = 0; d < 10; ++d) {
        const std::string digit(1, static_cast<char>('0' + d));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                s.Text(digit, 8 * d + 1 + dx, 82 + dy, 1, Outline);
        s.Text(digit, 8 * d + 1, 82, 1, Digit);
    }
    s.Save(path);
}

// Sky, hills and a tower under the game's name.
void MakeTitle(const std::string& path) {
    TPicture p(320, 240);
    for (int i = 0; i < 48; ++i)
        p.Colour(1 + i, 30 + i * 4.5, 40 + i * 3, 110 + i * 2); // sky
    for (int i = 0; i < 16; ++i)
        p.Colour(60 + i, 40 + i * 3, 70 + i * 5, 60 + i * 2); // far hills
    for (int i = 0; i < 16; ++i)
        p.Colour(80 + i, 30 + i * 3, 100 + i * 6, 40 + i * 2); // near hills
    p.Colour(100, 60, 50, 70);                                 // tower
    p.Colour(101, 90, 80, 100);
    p.Colour(102, 255, 230, 120); // window light
    p.Colour(110, 255, 250, 230); // sun
    p.Colour(120, 255, 220, 90);  // name
    p.Colour(121, 150, 60, 20);   // name outline
    p.Colour(122, 255, 255, 255);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            p.Put(x, y, 1 + std::clamp(y * 47 / 170 + ((x + y) % 3 == 0), 1, 47) - 1);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            if (std::hypot(x - 250, y - 120) < 18) p.Put(x, y, 110);
    for (int x = 0; x < 320; ++x) {
        const int far =
            150 + static_cast<int>(18 * std::sin(x / 37.0) + 9 * std::sin(x / 13.0 + 1));
        const int near =
            185 + static_cast<int>(14 * std::sin(x / 51.0 + 2) + 5 * std::sin(x / 9.0));
        for (int y = far; y < 240; ++y)
            p.Put(x, y, 60 + std::clamp((y - far) / 4, 0, 15));
        for (int y = near; y < 240; ++y)
            p.Put(x, y, 80 + std::clamp((y - near) / 3, 0, 15));
    }
    // The tower on the left hill.
    p.Fill(56, 110, 28, 90, 100);
    p.Fill(60, 110, 4, 90, 101);
    for (int i = 0; i < 4; ++i)
        p.Fill(54 + 9 * i, 102, 6, 8, 100);
    p.Fill(67, 130, 6, 9, 102);
    p.Fill(67, 160, 6, 9, 102);
    const std::string name = "KIVO QUEST";
    const int scale = 4;
    const int x = (320 - art::TextWidth(name, scale)) / 2;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            p.Text(name, x + dx, 36 + dy, scale, 121);
    p.Text(name, x, 36, scale, 120);
    const std::string sub = "A SMALL DEMO";
    p.Text(sub, (320 - art::TextWidth(sub, 1)) / 2, 72, 1, 122);
    p.Save(path);
}

void MakeGameOver(const std::string& path) {
    TPicture p(320, 240);
    for (int i = 0; i < 32; ++i)
        p.Colour(1 + i, 8 + i * 2.5, 0, 4 + i);
    p.Colour(40, 230, 40, 40);
    p.Colour(41, 60, 0, 0);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const double d = std::hypot(x - 160.0, (y - 120.0) * 1.4);
            p.Put(x, y, 1 + std::clamp(31 - static_cast<int>(d / 6), 0, 31));
        }
    const std::string text = "GAME OVER";
    const int x = (320 - art::TextWidth(text, 5)) / 2;
    p.Text(text, x + 2, 104 + 2, 5, 41);
    p.Text(text, x, 104, 5, 40);
    p.Save(path);
}

// Lower chips (x 192.., 6 a row) and upper chips of the tile set.
enum TChip {
    chGrass,
    chFlowers,
    chPath,
    chFloor,
    chWall,
    chRoof,
    chSand,
    chDeep,
    chCounter,
    chSky
};
enum TUpper { upNone, upTree, upRock, upSign, upCounter };
// Passage bits of the tile set: drawn above the characters; a counter.
constexpr uint8_t PassAboveCharacters = 0x10;
constexpr uint8_t PassCounterChip = 0x40;
// The terrain of the water chips (every other chip is terrain 1).
constexpr int32_t WaterTerrain = 2;

void MakeChipSet(const std::string& path) {
    TPicture p(480, 256);
    // 1..15 greens, 16..23 browns, 24..31 greys, 32..39 blues, 40.. reds, 48.. yellows.
    for (int i = 0; i < 16; ++i)
        p.Colour(1 + i, 40 + i * 5, 110 + i * 7, 40 + i * 3);
    for (int i = 0; i < 8; ++i)
        p.Colour(16 + i, 110 + i * 12, 80 + i * 10, 40 + i * 6);
    for (int i = 0; i < 8; ++i)
        p.Colour(24 + i, 90 + i * 18, 90 + i * 18, 100 + i * 18);
    for (int i = 0; i < 8; ++i)
        p.Colour(32 + i, 30 + i * 12, 70 + i * 16, 150 + i * 12);
    for (int i = 0; i < 8; ++i)
        p.Colour(40 + i, 130 + i * 15, 40 + i * 6, 40 + i * 5);
    for (int i = 0; i < 8; ++i)
        p.Colour(48 + i, 200 + i * 7, 180 + i * 8, 90 + i * 10);
    TSequence seq{7};
    auto noise = [&](int x0, int y0, int w, int h, int base, int spread) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                p.Put(x, y, base + seq.Next(spread));
    };
    // Water auto-tiles (0, 0, 48, 128) and the animated column, then the
    // ground auto-tile blocks: each a plain texture so any join looks whole.
    for (int f = 0; f < 3; ++f)
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 16; ++x)
                p.Put(16 * f + x, y, 33 + ((x + y / 2 + f * 3) / 4) % 5);
    noise(48, 0, 48, 128, 34, 4);
    for (int k = 0; k < 12; ++k) {
        static const int origins[12][2] = {{0, 128},  {48, 128},  {0, 192},  {48, 192},
                                           {96, 0},   {144, 0},   {96, 64},  {144, 64},
                                           {96, 128}, {144, 128}, {96, 192}, {144, 192}};
        static const int bases[12] = {3, 16, 24, 48, 5, 18, 26, 50, 7, 20, 28, 52};
        noise(origins[k][0], origins[k][1], 48, 64, bases[k], 3);
    }
    auto chip = [&](int n, auto&& draw) {
        const int x = 192 + (n / 96) * 96 + (n % 6) * 16, y = ((n % 96) / 6) * 16;
        draw(x, y);
    };
    chip(chGrass, [&](int x, int y) { noise(x, y, 16, 16, 4, 4); });
    chip(chFlowers, [&](int x, int y) {
        noise(x, y, 16, 16, 4, 4);
        for (int i = 0; i < 5; ++i)
            p.Put(x + seq.Next(16), y + seq.Next(16), 48 + seq.Next(6));
        for (int i = 0; i < 3; ++i)
            p.Put(x + seq.Next(16), y + seq.Next(16), 43);
    });
    chip(chPath, [&](int x, int y) { noise(x, y, 16, 16, 18, 4); });
    chip(chFloor, [&](int x, int y) {
        for (int yy = 0; yy < 16; ++yy)
            for (int xx = 0; xx < 16; ++xx)
                p.Put(x + xx, y + yy, (xx % 8 == 0 || yy % 8 == 0) ? 25 : 28);
    });
    chip(chWall, [&](int x, int y) {
        for (int yy = 0; yy < 16; ++yy)
            for (int xx = 0; xx < 16; ++xx)
                p.Put(x + xx, y + yy, (yy % 4 == 0 || (xx + (yy / 4) * 4) % 8 == 0) ? 24 : 27);
    });
    chip(chRoof, [&](int x, int y) {
        for (int yy = 0; yy < 16; ++yy)
            for (int xx = 0; xx < 16; ++xx)
                p.Put(x + xx, y + yy, 41 + ((xx + yy) % 4 == 0 ? 0 : 2));
    });
    chip(chSand, [&](int x, int y) { noise(x, y, 16, 16, 50, 3); });
    chip(chDeep, [&](int x, int y) { noise(x, y, 16, 16, 32, 2); });
    chip(chCounter, [&](int x, int y) {
        p.Fill(x, y, 16, 16, 19);
        p.Fill(x, y, 16, 3, 22);
        p.Fill(x, y + 15, 16, 1, 16);
        for (int xx = 3; xx < 16; xx += 6)
            p.Fill(x + xx, y + 5, 1, 9, 17);
    });
    // The sky beyond the cliff: colour 0 throughout, so the panorama shows.
    chip(chSky, [&](int x, int y) { p.Fill(x, y, 16, 16, 0); });
    // The animated tiles: a fountain's water, a torch flame and a sparkle,
    // four frames each.
    for (int f = 0; f < 4; ++f) {
        const int y0 = 64 + 16 * f;
        p.Fill(48, y0, 16, 16, 33);
        for (int i = 0; i < 4; ++i) {
            const int r = (f + i) % 4;
            for (int a = 0; a < 16; ++a) {
                const int xx = 8 + static_cast<int>((2 + r * 2) * std::cos(a * 0.39));
                const int yy = 8 + static_cast<int>((2 + r * 2) * std::sin(a * 0.39));
                p.Put(48 + xx, y0 + yy, 36 + r);
            }
        }
        p.Fill(64, y0, 16, 16, 24);
        p.Fill(70, y0 + 8, 4, 8, 17);
        for (int yy = 0; yy < 8; ++yy)
            for (int xx = 0; xx < 16; ++xx)
                if (std::abs(xx - 7.5) < (8 - yy) * 0.5 + (f % 2) && yy + (f % 3) > 1)
                    p.Put(64 + xx, y0 + yy, yy < 4 ? 49 + f : 41 + f);
        noise(80, y0, 16, 16, 3, 3);
        p.Put(80 + 4 + f * 2, y0 + 4 + f, 55);
        p.Put(80 + 12 - f * 2, y0 + 11 - f, 55);
    }
    auto upper = [&](int n, auto&& draw) {
        const int x = 288 + ((n + 48) / 96) * 96 + (n % 6) * 16, y = (((n + 48) % 96) / 6) * 16;
        draw(x, y);
    };
    upper(upTree, [&](int x, int y) {
        for (int yy = 0; yy < 16; ++yy)
            for (int xx = 0; xx < 16; ++xx) {
                if (std::hypot(xx - 7.5, yy - 6.0) < 6.5)
                    p.Put(x + xx, y + yy, 1 + (xx + yy) % 3 + (yy < 5 ? 4 : 0));
                else if (yy >= 12 && xx >= 6 && xx <= 9)
                    p.Put(x + xx, y + yy, 17);
            }
    });
    upper(upRock, [&](int x, int y) {
        for (int yy = 0; yy < 16; ++yy)
            for (int xx = 0; xx < 16; ++xx)
                if (std::hypot(xx - 7.5, (yy - 9.0) * 1.3) < 6.5)
                    p.Put(x + xx, y + yy, 25 + (xx < 7 ? 3 : 1));
    });
    upper(upSign, [&](int x, int y) {
        p.Fill(x + 7, y + 8, 2, 8, 17);
        p.Fill(x + 2, y + 2, 12, 7, 20);
        p.Fill(x + 3, y + 4, 10, 1, 17);
    });
    p.Save(path);
}

// Eight walking characters: three patterns of four directions each.
void MakeCharSet(const std::string& path) {
    TPicture p(288, 256);
    static const uint8_t cloth[8][3] = {{60, 90, 220},  {200, 50, 60},  {60, 160, 80},
                                        {150, 80, 190}, {220, 160, 40}, {80, 80, 90},
                                        {40, 170, 170}, {230, 110, 150}};
    static const uint8_t hair[8][3] = {{90, 50, 20},  {240, 200, 80}, {30, 30, 30},
                                       {200, 90, 40}, {120, 70, 40},  {220, 220, 220},
                                       {60, 40, 100}, {150, 60, 30}};
    p.Colour(1, 255, 220, 180); // skin
    p.Colour(2, 20, 20, 30);    // eyes and outline
    p.Colour(3, 70, 50, 40);    // shoes
    for (int c = 0; c < 8; ++c) {
        p.Colour(10 + c, cloth[c][0], cloth[c][1], cloth[c][2]);
        p.Colour(20 + c, hair[c][0], hair[c][1], hair[c][2]);
    }
    for (int c = 0; c < 8; ++c)
        for (int d = 0; d < 4; ++d)
            for (int q = 0; q < 3; ++q) {
                const int x0 = (c % 4) * 72 + q * 24, y0 = (c / 4) * 128 + d * 32;
                const int step = q == 1 ? 0 : (q == 0 ? -1 : 1);
                // Head and hair.
                for (int y = 0; y < 12; ++y)
                    for (int x = 0; x < 12; ++x)
                        if (std::hypot(x - 5.5, y - 6.0) < 6.0)
                            p.Put(x0 + 6 + x, y0 + 6 + y, y < 5 || d == 0 ? 20 + c : 1);
                if (d == 2) {
                    p.Put(x0 + 9, y0 + 13, 2);
                    p.Put(x0 + 14, y0 + 13, 2);
                } else if (d == 1) {
                    p.Put(x0 + 15, y0 + 13, 2);
                } else if (d == 3) {
                    p.Put(x0 + 8, y0 + 13, 2);
                }
                // Body, arms and legs.
                p.Fill(x0 + 7, y0 + 18, 10, 8, 10 + c);
                p.Fill(x0 + 5, y0 + 19 + step, 2, 5, 1);
                p.Fill(x0 + 17, y0 + 19 - step, 2, 5, 1);
                p.Fill(x0 + 8, y0 + 26, 3, 4 + (step < 0 ? 1 : 0), 3);
                p.Fill(x0 + 13, y0 + 26, 3, 4 + (step > 0 ? 1 : 0), 3);
            }
    p.Save(path);
}

// Objects and animals in the character sheet layout: 0 a chest (closed
// facing down, open facing up), 1 a boat, 2 a ship, 3 an airship, 4 a dog,
// 5 a chicken.
void MakeObjects(const std::string& path) {
    TPicture p(288, 256);
    p.Colour(1, 120, 70, 30);   // wood
    p.Colour(2, 20, 20, 30);    // outline
    p.Colour(3, 230, 190, 60);  // brass
    p.Colour(4, 240, 240, 235); // sail
    p.Colour(5, 170, 110, 60);  // light wood
    p.Colour(6, 200, 60, 50);   // red
    p.Colour(7, 90, 90, 110);   // iron
    p.Colour(8, 190, 150, 100); // dog
    p.Colour(9, 250, 250, 250); // chicken
    p.Colour(10, 240, 160, 40); // beak
    for (int d = 0; d < 4; ++d)
        for (int q = 0; q < 3; ++q) {
            auto cell = [&](int c) {
                return std::pair{(c % 4) * 72 + q * 24, (c / 4) * 128 + d * 32};
            };
            const int bob = q == 1 ? 0 : 1;
            {
                const auto [x0, y0] = cell(0);
                p.Fill(x0 + 3, y0 + 16, 18, 14, 2);
                p.Fill(x0 + 4, y0 + 17, 16, 12, 1);
                if (d == 2) {
                    p.Fill(x0 + 4, y0 + 21, 16, 1, 2);
                    p.Fill(x0 + 10, y0 + 20, 4, 4, 3);
                } else {
                    p.Fill(x0 + 4, y0 + 12, 16, 6, 5);
                    p.Fill(x0 + 6, y0 + 18, 12, 4, 3);
                }
            }
            {
                const auto [x0, y0] = cell(1);
                p.Fill(x0 + 2, y0 + 20 + bob, 20, 8, 1);
                p.Fill(x0 + 4, y0 + 28 + bob, 16, 2, 5);
                p.Fill(x0 + 11, y0 + 10 + bob, 2, 10, 5);
            }
            {
                const auto [x0, y0] = cell(2);
                p.Fill(x0 + 1, y0 + 20 + bob, 22, 9, 1);
                p.Fill(x0 + 1, y0 + 20 + bob, 22, 1, 6);
                p.Fill(x0 + 11, y0 + 2 + bob, 2, 18, 5);
                p.Fill(x0 + 5, y0 + 5 + bob, 14, 12, 4);
            }
            {
                const auto [x0, y0] = cell(3);
                for (int y = 0; y < 12; ++y)
                    for (int x = 0; x < 24; ++x)
                        if (std::hypot((x - 11.5) / 12.0, (y - 5.5) / 6.0) < 1.0)
                            p.Put(x0 + x, y0 + 4 + y + bob, y < 4 ? 4 : 6);
                p.Fill(x0 + 7, y0 + 18 + bob, 10, 6, 1);
                p.Fill(x0 + 7, y0 + 16 + bob, 1, 3, 7);
                p.Fill(x0 + 16, y0 + 16 + bob, 1, 3, 7);
                p.Fill(x0 + (q * 7) % 20, y0 + 24, 4, 1, 7);
            }
            {
                const auto [x0, y0] = cell(4);
                p.Fill(x0 + 5, y0 + 20, 14, 6, 8);
                p.Fill(x0 + (d == 3 ? 2 : 14), y0 + 15, 7, 7, 8);
                p.Put(x0 + (d == 3 ? 3 : 19), y0 + 17, 2);
                p.Fill(x0 + 6 + bob, y0 + 26, 2, 4, 8);
                p.Fill(x0 + 16 - bob, y0 + 26, 2, 4, 8);
            }
            {
                const auto [x0, y0] = cell(5);
                p.Fill(x0 + 7, y0 + 19, 10, 8, 9);
                p.Fill(x0 + (d == 3 ? 5 : 13), y0 + 14, 6, 6, 9);
                p.Fill(x0 + (d == 3 ? 3 : 19), y0 + 16, 2, 2, 10);
                p.Fill(x0 + 14, y0 + 12, 3, 2, 6);
                p.Fill(x0 + 10, y0 + 27, 1, 3 + bob, 10);
                p.Fill(x0 + 13, y0 + 27, 1, 4 - bob, 10);
            }
        }
    p.Save(path);
}

// The sky behind the meadow's cliff: a gradient with soft clouds.
void MakePanorama(const std::string& path) {
    TPicture p(320, 240);
    for (int i = 0; i < 32; ++i)
        p.Colour(1 + i, 70 + i * 4, 120 + i * 3, 220 + i);
    for (int i = 0; i < 4; ++i)
        p.Colour(40 + i, 225 + i * 10, 230 + i * 8, 240 + i * 5);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            p.Put(x, y, 1 + y * 31 / 239);
    TSequence seq{5};
    for (int c = 0; c < 9; ++c) {
        const int cx = seq.Next(320), cy = 20 + seq.Next(180), w = 20 + seq.Next(30);
        for (int y = -12; y <= 12; ++y)
            for (int x = -w; x <= w; ++x) {
                const double r = std::hypot(x / static_cast<double>(w), y / 10.0);
                if (r < 1.0)
                    p.Put((cx + x + 320) % 320, cy + y, 40 + static_cast<int>((1.0 - r) * 3.9));
            }
    }
    p.Save(path);
}

// Sixteen faces of 48x48.
void MakeFaceSet(const std::string& path) {
    TPicture p(192, 192);
    p.Colour(1, 255, 220, 185);
    p.Colour(2, 25, 25, 35);
    p.Colour(3, 210, 120, 110);
    p.Colour(4, 255, 255, 255);
    for (int i = 0; i < 16; ++i) {
        p.Colour(10 + i, 60 + (i * 37) % 180, 50 + (i * 71) % 170, 60 + (i * 53) % 180); // backdrop
        p.Colour(30 + i, 40 + (i * 97) % 200, 30 + (i * 31) % 150, 20 + (i * 67) % 120); // hair
    }
    for (int n = 0; n < 16; ++n) {
        const int x0 = (n % 4) * 48, y0 = (n / 4) * 48;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                int v = 10 + n;
                const double face = std::hypot((x - 23.5) / 15.0, (y - 26.0) / 17.0);
                if (face < 1.0) v = 1;
                if (face < 1.15 && y < 20 + (n % 3) * 2) v = 30 + n;
                if (y >= 44) v = 30 + n;
                p.Put(x0 + x, y0 + y, v);
            }
        p.Fill(x0 + 16, y0 + 25, 3, 4, 2);
        p.Fill(x0 + 29, y0 + 25, 3, 4, 2);
        p.Put(x0 + 17, y0 + 25, 4);
        p.Put(x0 + 30, y0 + 25, 4);
        p.Fill(x0 + 20, y0 + 35, 8, 1 + n % 2, 3);
    }
    p.Save(path);
}

// ---- battle art ----

// The enemies, drawn on colour 0 (transparent): a green slime, a purple
// bat and the stone golem that guards the wilds.
void MakeMonsters(const std::string& folder) {
    {
        TPicture p(40, 32);
        p.Colour(1, 60, 190, 80);
        p.Colour(2, 30, 120, 50);
        p.Colour(3, 240, 255, 240);
        p.Colour(4, 20, 20, 30);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 40; ++x) {
                const double r = std::hypot((x - 19.5) / 19.0, (y - 31.0) / 24.0);
                if (r < 1.0 && y < 31) p.Put(x, y, r > 0.85 ? 2 : 1);
            }
        p.Fill(10, 14, 6, 6, 3);
        p.Fill(24, 14, 6, 6, 3);
        p.Fill(12, 16, 3, 3, 4);
        p.Fill(26, 16, 3, 3, 4);
        p.Save(folder + "Monster/Slime.png");
    }
    {
        TPicture p(48, 32);
        p.Colour(1, 120, 60, 160);
        p.Colour(2, 70, 30, 100);
        p.Colour(3, 255, 230, 60);
        for (int x = 0; x < 48; ++x) {
            const int dx = std::abs(x - 24);
            const int top = 4 + dx / 3, bottom = 22 - (dx > 8 ? (dx - 8) / 2 : 0);
            for (int y = top; y < bottom; ++y)
                p.Put(x, y, dx < 7 ? 1 : 2);
        }
        p.Fill(19, 2, 3, 4, 1);
        p.Fill(27, 2, 3, 4, 1);
        p.Put(21, 10, 3);
        p.Put(27, 10, 3);
        p.Save(folder + "Monster/Bat.png");
    }
    {
        TPicture p(72, 88);
        p.Colour(1, 140, 130, 120);
        p.Colour(2, 95, 88, 80);
        p.Colour(3, 255, 90, 40);
        p.Colour(4, 60, 55, 50);
        p.Fill(22, 4, 28, 22, 1);  // head
        p.Fill(10, 26, 52, 36, 1); // body
        p.Fill(0, 28, 10, 40, 2);  // arms
        p.Fill(62, 28, 10, 40, 2);
        p.Fill(14, 62, 16, 26, 2); // legs
        p.Fill(42, 62, 16, 26, 2);
        p.Fill(28, 12, 5, 4, 3);
        p.Fill(40, 12, 5, 4, 3);
        TSequence seq{41};
        for (int n = 0; n < 40; ++n)
            p.Put(12 + seq.Next(48), 28 + seq.Next(32), 4);
        p.Save(folder + "Monster/Golem.png");
    }
}

// The backdrops: the field under an open sky and the golem's cave.
void MakeBackdrops(const std::string& folder) {
    {
        TPicture p(320, 240);
        for (int i = 0; i < 24; ++i)
            p.Colour(1 + i, 90 + i * 5, 150 + i * 3, 235);
        for (int i = 0; i < 16; ++i)
            p.Colour(30 + i, 60 + i * 3, 140 + i * 4, 60 + i * 2);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                p.Put(x, y, y < 96 ? 1 + y / 4 : 30 + std::min(15, (y - 96) / 9));
        TSequence seq{77};
        for (int n = 0; n < 300; ++n)
            p.Put(seq.Next(320), 100 + seq.Next(140), 30 + seq.Next(4));
        p.Save(folder + "Backdrop/Field.png");
    }
    {
        TPicture p(320, 240);
        for (int i = 0; i < 16; ++i)
            p.Colour(1 + i, 30 + i * 4, 25 + i * 3, 40 + i * 4);
        p.Colour(20, 230, 140, 60);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                const double arch = std::hypot((x - 160) / 170.0, (y - 240) / 200.0);
                p.Put(x, y, arch < 1.0 ? 1 + std::min(15, static_cast<int>(arch * 16)) : 1);
            }
        for (int t : {40, 280})
            p.Fill(t - 2, 60, 4, 12, 20);
        p.Save(folder + "Backdrop/Cave.png");
    }
}

// The heroes in battle: one row of three 48-pixel cells per actor, facing
// left (the side view's enemies stand on the left).
void MakeBattlers(const std::string& path) {
    TPicture p(144, 144);
    static const uint8_t cloth[3][3] = {{60, 90, 220}, {200, 50, 60}, {60, 160, 80}};
    p.Colour(1, 255, 220, 180);
    p.Colour(2, 20, 20, 30);
    p.Colour(3, 70, 50, 40);
    p.Colour(4, 200, 200, 215);
    for (int a = 0; a < 3; ++a) {
        p.Colour(10 + a, cloth[a][0], cloth[a][1], cloth[a][2]);
        for (int q = 0; q < 3; ++q) {
            const int x0 = q * 48, y0 = a * 48, lift = q == 1 ? 1 : 0;
            for (int y = 0; y < 14; ++y)
                for (int x = 0; x < 14; ++x)
                    if (std::hypot(x - 6.5, y - 7.0) < 7.0)
                        p.Put(x0 + 17 + x, y0 + 6 + y - lift, 1);
            p.Put(x0 + 19, y0 + 12 - lift, 2);
            p.Fill(x0 + 16, y0 + 20, 16, 14, 10 + a);
            p.Fill(x0 + 10, y0 + 22 - q, 6, 3, 1);
            p.Fill(x0 + 4, y0 + 18 - q, 8, 2, 4);
            p.Fill(x0 + 18, y0 + 34, 5, 8, 3);
            p.Fill(x0 + 26, y0 + 34, 5, 8, 3);
        }
    }
    p.Save(path);
}

// ---- sound ----

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw Exception("Cannot write " + path);
}

void Le(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A mono 16-bit wave at 22050 Hz of tones (frequency, milliseconds, shape:
// 0 sine, 1 square), each with a short fade at both ends.
struct TTone {
    double Hz;
    int Ms;
    int Shape;
};

void MakeWave(const std::string& path, const std::vector<TTone>& tones, double volume) {
    const int rate = 22050;
    std::vector<int16_t> samples;
    for (const TTone& t : tones) {
        const int n = rate * t.Ms / 1000;
        for (int i = 0; i < n; ++i) {
            const double phase = 2 * M_PI * t.Hz * i / rate;
            double v = t.Shape == 0 ? std::sin(phase) : (std::sin(phase) >= 0 ? 0.6 : -0.6);
            const double edge = std::min({1.0, i / 80.0, (n - i) / 200.0});
            samples.push_back(static_cast<int16_t>(v * edge * volume * 32767));
        }
    }
    std::vector<uint8_t> data;
    for (int16_t s : samples)
        Le(data, static_cast<uint16_t>(s), 2);
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    Le(out, static_cast<uint32_t>(36 + data.size()), 4);
    for (char c : std::string("WAVEfmt "))
        out.push_back(static_cast<uint8_t>(c));
    Le(out, 16, 4);
    Le(out, 1, 2);
    Le(out, 1, 2);
    Le(out, rate, 4);
    Le(out, rate * 2, 4);
    Le(out, 2, 2);
    Le(out, 16, 2);
    for (char c : std::string("data"))
        out.push_back(static_cast<uint8_t>(c));
    Le(out, static_cast<uint32_t>(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    WriteFile(path, out);
}

void VarLen(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t bytes[5];
    int n = 0;
    do {
        bytes[n++] = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n--)
        out.push_back(static_cast<uint8_t>(bytes[n] | (n ? 0x80 : 0)));
}

// A format-0 MIDI file of a melody and a bass line (notes as MIDI numbers,
// 0 a rest; each in eighths), division 96.
void MakeMidi(const std::string& path, int bpm, int melodyProgram, const std::vector<int>& melody,
              int bassProgram, const std::vector<int>& bass) {
    struct TEvent {
        int Tick;
        std::vector<uint8_t> Bytes;
    };
    std::vector<TEvent> events;
    const uint32_t tempo = 60000000u / static_cast<uint32_t>(bpm);
    events.push_back({0,
                      {0xFF, 0x51, 3, static_cast<uint8_t>(tempo >> 16),
                       static_cast<uint8_t>(tempo >> 8), static_cast<uint8_t>(tempo)}});
    events.push_back({0, {0xC0, static_cast<uint8_t>(melodyProgram)}});
    events.push_back({0, {0xC1, static_cast<uint8_t>(bassProgram)}});
    auto line = [&](const std::vector<int>& notes, int channel, int velocity, int length) {
        int tick = 0;
        for (int note : notes) {
            if (note > 0) {
                events.push_back({tick,
                                  {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(note),
                                   static_cast<uint8_t>(velocity)}});
                events.push_back(
                    {tick + length - 4,
                     {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(note), 0}});
            }
            tick += length;
        }
    };
    line(melody, 0, 96, 48);
    line(bass, 1, 80, 96);
    std::stable_sort(events.begin(), events.end(),
                     [](const TEvent& a, const TEvent& b) { return a.Tick < b.Tick; });
    std::vector<uint8_t> track;
    int last = 0;
    for (const TEvent& e : events) {
        VarLen(track, static_cast<uint32_t>(e.Tick - last));
        last = e.Tick;
        track.insert(track.end(), e.Bytes.begin(), e.Bytes.end());
    }
    VarLen(track, 0);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0,  0,   0,   6,   0,
                                0,   0,   1,   0,   96, 'M', 'T', 'r', 'k'};
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(track.size() >> (8 * i)));
    out.insert(out.end(), track.begin(), track.end());
    WriteFile(path, out);
}

// ---- data ----

void SetMusic(TQyrMusic& music, const std::string& name) {
    music.FileName = name;
}
void SetSound(TQyrSound& sound, const std::string& name) {
    sound.FileName = name;
}

// The shop's and the inn's sentences, and the words of the shop's counts.
void SetTradeWords(TQyrVocabulary& v) {
    v.SetTerm(vtPossessed, "Owned");
    v.SetTerm(vtEquipped, "Worn");
    TQyrVocabularyShop& shop = *v.GetShopTerms(0);
    shop.Greeting = "Welcome! What can I do for you?";
    shop.Regreeting = "Anything else?";
    shop.BuyCommand = "Buy";
    shop.SellCommand = "Sell";
    shop.LeaveCommand = "Leave";
    shop.BuyWhich = "What would you like?";
    shop.BuyHowMany = "How many?";
    shop.BuyDone = "Thank you!";
    shop.SellWhich = "What will you sell?";
    shop.SellHowMany = "How many?";
    shop.SellDone = "A fair trade.";
    TQyrVocabularyInn& inn = *v.GetInnTerms(0);
    inn.BeforePrice = "A night's rest is";
    inn.AfterPrice = ".";
    inn.SecondLine = "Will you stay?";
    inn.StayChoice = "Stay";
    inn.DeclineChoice = "Not now";
}

// The shop's own goods after the first four items: a sword that Cela
// cannot hold and a shield.
void AddShopGoods() {
    auto& sword = *DbItem->FindOrAddItem(5);
    sword.Name = "Bronze Sword";
    sword.Description = "A keen bronze blade.";
    sword.Type = itWeapon;
    sword.Price = 150;
    sword.Attack = 12;
    sword.ActorFlags.SetCount(3, 1);
    sword.ActorFlags.Set(3, 0);
    auto& shield = *DbItem->FindOrAddItem(6);
    shield.Name = "Buckler";
    shield.Description = "A small round shield.";
    shield.Type = itShield;
    shield.Price = 40;
    shield.Defense = 4;
}

// The cave's things, a character sheet of their own: a door, a lever (up
// when facing up, pulled when facing down), a save crystal, a bat and the
// cave's guardian; each a still picture in all of its cells.
void MakeCaveObjects(const std::string& path) {
    TPicture p(288, 256);
    p.Colour(1, 90, 60, 30);    // door wood
    p.Colour(2, 20, 16, 24);    // outline
    p.Colour(3, 150, 150, 165); // iron
    p.Colour(4, 120, 230, 255); // crystal
    p.Colour(5, 40, 120, 200);  // crystal shade
    p.Colour(6, 70, 50, 90);    // bat
    p.Colour(7, 255, 60, 60);   // eyes
    p.Colour(8, 110, 100, 90);  // stone
    p.Colour(9, 160, 150, 130); // stone light
    auto each = [&](int k, auto&& draw) {
        for (int row = 0; row < 4; ++row)
            for (int pattern = 0; pattern < 3; ++pattern)
                draw((k % 4) * 72 + pattern * 24, (k / 4) * 128 + row * 32, row, pattern);
    };
    each(0, [&](int x, int y, int, int) {
        p.Fill(x + 2, y + 4, 20, 28, 2);
        p.Fill(x + 3, y + 5, 18, 27, 1);
        p.Fill(x + 3, y + 12, 18, 2, 3);
        p.Fill(x + 3, y + 24, 18, 2, 3);
        p.Fill(x + 16, y + 18, 2, 3, 3);
    });
    each(1, [&](int x, int y, int row, int) {
        p.Fill(x + 6, y + 24, 12, 6, 3);
        const bool pulled = row == 2;
        for (int i = 0; i < 12; ++i)
            p.Fill(x + 11 + (pulled ? i / 2 : -i / 2), y + 24 - i, 2, 1, 1);
        p.Fill(x + (pulled ? 16 : 4), y + 10, 4, 4, 7);
    });
    each(2, [&](int x, int y, int, int pattern) {
        for (int yy = 0; yy < 22; ++yy)
            for (int xx = 0; xx < 24; ++xx)
                if (std::abs(xx - 11.5) + std::abs(yy - 11.0) * 0.6 < 7.0)
                    p.Put(x + xx, y + 8 + yy, xx < 12 - pattern ? 4 : 5);
    });
    each(3, [&](int x, int y, int, int pattern) {
        p.Fill(x + 9, y + 14, 6, 6, 6);
        for (int i = 0; i < 8; ++i) {
            const int lift = pattern == 1 ? 0 : 2;
            p.Fill(x + 1 + i, y + 12 + i / 2 - lift, 1, 3, 6);
            p.Fill(x + 22 - i, y + 12 + i / 2 - lift, 1, 3, 6);
        }
        p.Put(x + 10, y + 16, 7);
        p.Put(x + 13, y + 16, 7);
    });
    each(4, [&](int x, int y, int, int) {
        p.Fill(x + 3, y + 4, 18, 28, 2);
        p.Fill(x + 4, y + 5, 16, 26, 8);
        p.Fill(x + 4, y + 5, 16, 4, 9);
        p.Fill(x + 7, y + 12, 3, 3, 7);
        p.Fill(x + 14, y + 12, 3, 3, 7);
        p.Fill(x + 8, y + 20, 8, 2, 2);
    });
    p.Save(path);
}

struct TDemoEnemy {
    const char* Name;
    const char* Graphic;
    int32_t HP, Attack, Defense, Agility, Exp, Gold;
};

// The cave's guardian: the strongest foe of the demo, yet one the two
// heroes beat by attacking alone, also after the cave's bat, in a battle of
// a few rounds.
TDemoEnemy GolemStats() {
    return {"Golem", "Golem", 100, 30, 16, 18, DemoGolemExp, DemoGolemGold};
}

// The battles: the heroes' parameters, battle commands and battler sets,
// three enemies, the troop of the wilds (two slimes and a bat), the golem
// and the cave's bat, the field terrain's backdrop, the hit animation, the
// name of the fallen's condition and the battle settings with the window
// layout asked for.
void AddBattleData(int32_t layout) {
    DbBattle->BattleLayout = layout;
    struct TCommand {
        const char* Name;
        int32_t Type;
    };
    const TCommand commands[] = {{"Attack", 0}, {"Skill", 1}, {"Defend", 3}, {"Item", 4}};
    DbBattle->Commands.SetItemCount(4);
    for (int i = 0; i < 4; ++i) {
        auto& command = *DbBattle->Commands.GetItem(i);
        command.Name = commands[i].Name;
        command.CommandType = commands[i].Type;
    }
    for (int i = 0; i < DbPlayer->Count(); ++i) {
        auto& a = *DbPlayer->GetItem(i);
        for (int32_t level = 1; level <= TQyrHeroBaseItem::Levels; ++level) {
            a.SetParameter(0, level, 90 + 12 * level + 10 * i);
            a.SetParameter(1, level, 20 + 3 * level);
            a.SetParameter(2, level, 18 + 3 * level);
            a.SetParameter(3, level, 12 + 2 * level);
            a.SetParameter(4, level, 14 + 2 * level);
            a.SetParameter(5, level, 16 + 2 * level + 3 * i);
        }
        a.BattlerSet = i + 1;
        a.BattleX = i == 1 ? 262 : 250;
        a.BattleY = 90 + 40 * i;
        for (int slot = 0; slot < 4; ++slot)
            a.BattleCommands[static_cast<size_t>(slot)] = slot + 1;
    }
    DbAnimation2->SetItemCount(DbPlayer->Count());
    for (int i = 0; i < DbAnimation2->Count(); ++i) {
        auto& set = *DbAnimation2->GetItem(i);
        set.Name = DbPlayer->GetItem(i)->Name;
        for (int pose = 0; pose < set.Poses.Count(); ++pose) {
            auto& row = *set.Poses.GetItem(pose);
            row.SheetName = "Heroes";
            row.SheetIndex = i;
        }
    }
    auto& hit = *DbAnimation->FindOrAddItem(1);
    hit.Name = "Hit";

    const TDemoEnemy enemies[] = {{"Slime", "Slime", 40, 22, 10, 14, 6, 8},
                                  {"Bat", "Bat", 28, 26, 8, 30, 8, 10},
                                  GolemStats()};
    DbMonster->SetItemCount(3);
    for (int i = 0; i < 3; ++i) {
        auto& e = *DbMonster->GetItem(i);
        e.Name = enemies[i].Name;
        e.Graphic = enemies[i].Graphic;
        e.MaxHP = enemies[i].HP;
        e.MaxSP = 20;
        e.Attack = enemies[i].Attack;
        e.Defense = enemies[i].Defense;
        e.Spirit = 10;
        e.Agility = enemies[i].Agility;
        e.Exp = enemies[i].Exp;
        e.Gold = enemies[i].Gold;
        e.Actions.Clear();
        e.Actions.FindOrAddItem(1)->Rating = 50;
    }
    struct TMember {
        int32_t Enemy, X, Y;
    };
    const auto troop = [](int32_t id, const char* name, const std::vector<TMember>& members) {
        auto& t = *DbMonGroup->FindOrAddItem(id);
        t.Name = name;
        t.Members.Clear();
        for (size_t k = 0; k < members.size(); ++k) {
            auto& m = *t.Members.FindOrAddItem(static_cast<int32_t>(k) + 1);
            m.EnemyID = members[k].Enemy;
            m.X = members[k].X;
            m.Y = members[k].Y;
        }
    };
    DbMonGroup->SetItemCount(0);
    troop(DemoWildsTroop, "Slimes and a bat", {{1, 70, 100}, {2, 120, 70}, {1, 110, 140}});
    troop(DemoGolemTroop, "Golem", {{3, 90, 110}});
    troop(DemoCaveBatTroop, "Bat", {{2, 100, 100}});
    DbGround->FindOrAddItem(1)->Backdrop = "Field";
    // Condition 1, the one of a hero at 0 HP, by the name the status rows show.
    DbStatus->FindOrAddItem(1)->Name = "Fallen";
}

// What the party's menu shows and uses: every menu command, parameter
// curves, a potion, a two-handed axe, and Ari's healing and teleport
// skills (learnt at level 1).
void MakeMenuContent() {
    DbSystem->MenuCommands.SetEntries({1, 2, 3, 4, 5, 6, 7, 8});
    for (int32_t id = 1; id <= DbPlayer->Count(); ++id) {
        TQyrPlayerItem& a = *DbPlayer->ItemByID(id);
        for (int32_t level = 1; level <= TQyrHeroBaseItem::Levels; ++level) {
            a.SetParameter(0, level, 40 + 12 * level + 5 * id);
            a.SetParameter(1, level, 10 + 4 * level + 2 * id);
            a.SetParameter(2, level, 10 + 2 * level + id);
            a.SetParameter(3, level, 8 + 2 * level + id);
            a.SetParameter(4, level, 8 + 2 * level + 2 * id);
            a.SetParameter(5, level, 9 + level + id);
        }
    }
    const int32_t first = DbItem->Count() + 1;
    TQyrItemItem& potion = *DbItem->FindOrAddItem(first);
    potion.Name = "Potion";
    potion.Description = "Restores 50 HP.";
    potion.Type = itMedicine;
    potion.Price = 40;
    potion.HPPoints = 50;
    TQyrItemItem& axe = *DbItem->FindOrAddItem(first + 1);
    axe.Name = "Great Axe";
    axe.Description = "Heavy; needs both hands.";
    axe.Type = itWeapon;
    axe.Price = 200;
    axe.Attack = 15;
    axe.Agility = -3;
    axe.TwoHanded = 1;

    TQyrSkillItem& heal = *DbSkill->FindOrAddItem(1);
    heal.Name = "Heal";
    heal.Description = "Restores an ally's HP.";
    heal.SPCost = 4;
    heal.Scope = 3;
    heal.Power = 30;
    heal.AttackRate = 0;
    heal.SpiritRate = 0;
    heal.Variance = 0;
    heal.AffectsHP = 1;
    TQyrSkillItem& warp = *DbSkill->FindOrAddItem(2);
    warp.Name = "Warp";
    warp.Description = "Returns to a place already seen.";
    warp.Kind = skTeleport;
    warp.SPCost = 6;
    SetSound(warp.Sound, "Decision");
    TQyrPlayerItem& ari = *DbPlayer->ItemByID(1);
    for (int32_t skill : {1, 2}) {
        auto& row = *ari.Skills.FindOrAddItem(skill);
        row.Level = 1;
        row.SkillID = skill;
    }
}

void MakeDatabase(const std::string& folder, int32_t battleLayout) {
    TQyrDataBase db;
    TQyrSystem& sys = *DbSystem;
    sys.TitleGraphic = "Title";
    sys.GameOverGraphic = "GameOver";
    sys.SystemGraphic = "System";
    sys.System2Graphic = "System2";
    sys.PartyMembers.SetCount(2, 0);
    sys.PartyMembers.Set(1, 1);
    sys.PartyMembers.Set(2, 2);
    SetMusic(sys.Musics[0], "Title");
    SetMusic(sys.Musics[1], "Battle");
    SetMusic(sys.Musics[2], "Victory");
    SetMusic(sys.Musics[3], "(OFF)");
    for (int i = 4; i < 7; ++i)
        SetMusic(sys.Musics[static_cast<size_t>(i)], "(OFF)");
    SetMusic(sys.Musics[7], "GameOver");
    static const char* sounds[TQyrSystem::SoundCount] = {
        "Cursor", "Decision", "Cancel", "Buzzer", "Decision", "Cancel",
        "Buzzer", "Cursor",   "Buzzer", "Cancel", "Decision", "Decision"};
    for (int i = 0; i < TQyrSystem::SoundCount; ++i)
        SetSound(sys.Sounds[static_cast<size_t>(i)], sounds[i]);

    TQyrVocabulary& v = *DbVocabulary;
    const std::pair<int32_t, const char*> terms[] = {
        {vtBattleInitiative, "The party struck first!"},
        {vtEscapeFailed, "The party could not get away!"},
        {vtVictory, "Victory!"},
        {vtDefeat, "The party fell..."},
        {vtExpGained, "experience points gained."},
        {vtGoldBefore, "The party found"},
        {vtGoldAfter, "."},
        {vtItemFound, " was found!"},
        {vtLevelUp, "reached!"},
        {vtSkillLearned, " was learned!"},
        {vtMiss, "Miss"},
        {vtCurrency, "G"},
        {vtFight, "Fight"},
        {vtAuto, "Auto"},
        {vtEscape, "Escape"},
        {vtMenuItem, "Items"},
        {vtMenuSkill, "Skills"},
        {vtMenuEquipment, "Equip"},
        {vtMenuSave, "Save"},
        {vtMenuEndGame, "End Game"},
        {vtNewGame, "New Game"},
        {vtContinue, "Continue"},
        {vtShutdown, "Shutdown"},
        {vtMenuStatus, "Status"},
        {vtMenuRow, "Row"},
        {vtMenuOrder, "Order"},
        {vtMenuWaitOn, "Wait On"},
        {vtMenuWaitOff, "Wait Off"},
        {vtLevel, "Level"},
        {vtHP, "HP"},
        {vtSP, "SP"},
        {vtNormalCondition, "Normal"},
        {vtExp, "Exp"},
        {vtLevelShort, "L"},
        {vtHPShort, "HP"},
        {vtSPShort, "SP"},
        {vtSPCost, "SP used"},
        {vtAttack, "Attack"},
        {vtDefense, "Defense"},
        {vtSpirit, "Spirit"},
        {vtAgility, "Agility"},
        {vtWeapon, "Weapon"},
        {vtShield, "Shield"},
        {vtArmor, "Armor"},
        {vtHelmet, "Helmet"},
        {vtAccessory, "Other"},
        {vtSavePrompt, "Save to which file?"},
        {vtLoadPrompt, "Load which file?"},
        {vtSaveSlot, "File"},
        {vtEndGameQuestion, "End the game?"},
        {vtYes, "Yes"},
        {vtNo, "No"}};
    for (const auto& [code, text] : terms)
        v.SetTerm(code, text);
    SetTradeWords(v);

    struct TActor {
        const char* Name;
        const char* Title;
        int32_t Charset;
        int32_t Face;
    };
    const TActor actors[] = {
        {"Ari", "Wanderer", 0, 0}, {"Bren", "Guard", 1, 5}, {"Cela", "Healer", 2, 10}};
    DbPlayer->SetItemCount(3);
    for (int i = 0; i < 3; ++i) {
        auto& a = *DbPlayer->GetItem(i);
        a.Name = actors[i].Name;
        a.Title = actors[i].Title;
        a.CharsetName = "Heroes";
        a.CharsetIndex = actors[i].Charset;
        a.FaceName = "Faces";
        a.FaceIndex = actors[i].Face;
        a.InitialLevel = 1 + i;
    }

    struct TItem {
        const char* Name;
        const char* Description;
        uint8_t Type;
        int32_t Price;
    };
    const TItem items[] = {{"Herb", "Restores a little HP.", itMedicine, 10},
                           {"Tonic", "Restores a little SP.", itMedicine, 30},
                           {"Short Sword", "A plain blade.", itWeapon, 80},
                           {"Leather Vest", "Light armour.", itArmor, 60}};
    DbItem->SetItemCount(4);
    for (int i = 0; i < 4; ++i) {
        auto& it = *DbItem->GetItem(i);
        it.Name = items[i].Name;
        it.Description = items[i].Description;
        it.Type = items[i].Type;
        it.Price = items[i].Price;
    }
    AddShopGoods();

    auto& chips = *DbChipSet->GetItem(0);
    chips.Name = "World";
    chips.Graphic = "World";
    for (int n : {chWall, chRoof, chDeep})
        chips.LowerPass[static_cast<size_t>(18 + n)] = 0;
    for (int n : {upRock, upSign})
        chips.UpperPass[static_cast<size_t>(n)] = 0;
    // Tree tops cover whoever walks behind them.
    chips.UpperPass[upTree] = PassAboveCharacters;
    chips.LowerPass[static_cast<size_t>(18 + chSky)] = 0;
    // Water is for the boats: nobody walks on it, both boats sail it.
    for (size_t water = 0; water < 3; ++water) {
        chips.LowerPass[water] = 0;
        chips.Terrain[water] = WaterTerrain;
    }
    auto& water = *DbGround->FindOrAddItem(WaterTerrain);
    water.Name = "Water";
    water.Ship1Passable = 1;
    water.Ship2Passable = 1;
    chips.LowerPass[static_cast<size_t>(18 + chCounter)] = PassCounterChip;
    // The counter's upper chip (nothing drawn) lets the action key reach
    // across it.
    chips.UpperPass[upCounter] = PassCounterChip;
    sys.Ship1Graphic = "Objects";
    sys.Ship1Index = 1;
    sys.Ship2Graphic = "Objects";
    sys.Ship2Index = 2;
    sys.AirshipGraphic = "Objects";
    sys.AirshipIndex = 3;

    MakeMenuContent();

    // The database's own writer counts a save; start the counter at 1.
    sys.SaveCount = 0;
    AddBattleData(battleLayout);
    // The battle test's party: Ari at level 5 and Bren at level 4, before
    // the cave.
    sys.TestBattleBackdrop = "Cave";
    sys.TestParty.SetItemCount(2);
    sys.TestParty.GetItem(0)->ActorID = 1;
    sys.TestParty.GetItem(0)->Level = 5;
    sys.TestParty.GetItem(1)->ActorID = 2;
    sys.TestParty.GetItem(1)->Level = 4;
    db.SaveToFile(folder + DataBaseFileName);
}

// ---- maps ----

using TLine = TScriptLine;

void SetScript(TQyrEventPageItem& page, const std::vector<TLine>& lines) {
    page.Script.Assign(EndedScript(lines));
}

void SetRoute(TQyrMoveRoute& route, const std::vector<int32_t>& codes) {
    route.Commands.clear();
    for (int32_t code : codes) {
        auto item = std::make_unique<TQyrMoveRouteItem>();
        item->Code = code;
        route.AddCommand(std::move(item));
    }
    route.Repeating = 1;
    route.Pack();
}

// An event of one page at (x, y).
TQyrEventPageItem& AddEvent(TQyrMap& map, int32_t id, const char* name, int32_t x, int32_t y) {
    auto& event = *map.Events.FindOrAddItem(id);
    event.Name = name;
    event.X = x;
    event.Y = y;
    return *event.Pages.FindOrAddItem(1);
}

TLine Message(const char* text, int32_t indent = 0) {
    return {ecShowMessage, {}, text, indent};
}

// The face of the messages that follow: a cell of the demo's face set.
TLine Face(int32_t index) {
    return {ecSelectFace, {index, 0, 0}, "Faces"};
}

TLine Transfer(int32_t map, int32_t x, int32_t y, int32_t direction) {
    return {ecTransferPlayer, {map, x, y, direction}, ""};
}

// The ground: grass with flowers here and there, a tree border and, one
// cell in rockEvery on average, a rock.
void LayGround(TQyrMap& map, uint32_t seed, int32_t rockEvery) {
    TSequence seq{seed};
    for (int y = 0; y < map.Height; ++y)
        for (int x = 0; x < map.Width; ++x) {
            const bool border = x == 0 || y == 0 || x == map.Width - 1 || y == map.Height - 1;
            int upper = border ? upTree : upNone;
            if (!border && rockEvery > 0 && seq.Next(rockEvery) == 0) upper = upRock;
            map.LowerLayer.SetTile(x, y, 5000 + (seq.Next(6) == 0 ? chFlowers : chGrass));
            map.UpperLayer.SetTile(x, y, 10000 + upper);
        }
}

// Auto-tiles painted cell by cell, each joined with what is around it.
void PaintArea(TQyrMap& map, int32_t tile, int32_t x0, int32_t y0, int32_t w, int32_t h) {
    map.LowerLayer.BrushTile = static_cast<uint16_t>(tile);
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            map.UpperLayer.SetTile(x, y, 10000 + upNone);
            map.LowerLayer.PaintBrush(x, y);
        }
}

// The town's trades: the shopkeeper by the counter, the innkeeper by
// the road and the scribe who writes the leader's name in the town book.
void AddTownTrades(TQyrMap& map) {
    auto& keeper = AddEvent(map, 11, "Shopkeeper", 14, 5);
    keeper.CharsetName = "Heroes";
    keeper.CharsetIndex = 1;
    keeper.Layer = 1;
    SetScript(keeper, {{ecOpenShop, {0, 0, 0, 0, 1, 2, 5, 6}, ""},
                       {ecShopTradedBranch, {}, "", 0},
                       Message("Come again soon!", 1),
                       {ecShopNoTradeBranch, {}, "", 0},
                       Message("Just looking? That's fine.", 1),
                       {20722, {}, "", 0}});

    auto& inn = AddEvent(map, 12, "Innkeeper", 12, 6);
    inn.CharsetName = "Heroes";
    inn.CharsetIndex = 4;
    inn.Layer = 1;
    SetScript(inn, {{ecInn, {0, 20}, ""},
                    {ecInnStayBranch, {}, "", 0},
                    Message("Good morning! You look rested.", 1),
                    {ecInnDeclineBranch, {}, "", 0},
                    Message("Safe travels, then.", 1),
                    {20732, {}, "", 0}});

    auto& scribe = AddEvent(map, 13, "Scribe", 18, 8);
    scribe.CharsetName = "Heroes";
    scribe.CharsetIndex = 6;
    scribe.Layer = 1;
    SetScript(scribe, {Message("Let me write your name in the town book."),
                       {ecNameInput, {1, 0, 1}, ""},
                       Message("\\N[1]... a fine name!")});
}

// Map 1, the town: a house whose door leads out to the meadow, a fountain
// and a pond, a shop counter with a chest behind it, and the villagers.
void MakeTown(const std::string& folder) {
    TQyrMap map(1);
    map.ChipSetID = 1;
    map.Width = 20;
    map.Height = 15;
    map.LowerLayer.Resize(20, 15);
    map.UpperLayer.Resize(20, 15);
    LayGround(map, 99, 0);
    for (int i = 1; i < 19; ++i)
        map.LowerLayer.SetTile(i, 7, 5000 + chPath);
    for (int i = 1; i < 14; ++i)
        map.LowerLayer.SetTile(10, i, 5000 + chPath);
    for (int y = 3; y < 7; ++y)
        for (int x = 3; x < 8; ++x)
            map.LowerLayer.SetTile(x, y, 5000 + (y < 5 ? chRoof : chWall));
    map.LowerLayer.SetTile(5, 6, 5000 + chFloor);
    map.UpperLayer.SetTile(6, 8, 10000 + upSign);
    // The shop: a floor with a counter row, the chest behind it.
    for (int y = 2; y < 6; ++y)
        for (int x = 14; x < 19; ++x)
            map.LowerLayer.SetTile(x, y, 5000 + chFloor);
    for (int x = 14; x < 19; ++x) {
        map.LowerLayer.SetTile(x, 4, 5000 + chCounter);
        map.UpperLayer.SetTile(x, 4, 10000 + upCounter);
    }
    // The fountain (animated) in a ring of sand, the pond (water), a patch of
    // dark ground.
    PaintArea(map, 4050, 11, 9, 3, 3);
    map.LowerLayer.SetTile(12, 10, 3000);
    map.LowerLayer.SetTile(2, 12, 3050);
    map.LowerLayer.SetTile(17, 12, 3100);
    PaintArea(map, 0, 14, 9, 4, 3);
    PaintArea(map, 4000, 2, 9, 4, 2);

    auto& villager = AddEvent(map, 1, "Villager", 7, 10);
    villager.CharsetName = "Heroes";
    villager.CharsetIndex = 2;
    villager.MoveType = 1; // random
    villager.Layer = 1;
    SetScript(villager, {Face(3), Message("Lovely weather in Kivo today!")});

    auto& guard = AddEvent(map, 2, "Guard", 9, 6);
    guard.CharsetName = "Heroes";
    guard.CharsetIndex = 5;
    guard.MoveType = 6; // its own route: turns and looks around
    guard.Layer = 1;
    SetRoute(guard.MoveRoute, {mvTurnRight, mvWait, mvWait, mvTurnRight, mvWait, mvWait, mvTurnLeft,
                               mvWait, mvTurnLeft, mvWait});
    SetScript(guard, {Message("The meadow lies beyond the house.")});

    auto& door = AddEvent(map, 3, "Door", 5, 6);
    door.Trigger = 1; // hero touch
    door.Layer = 0;
    SetScript(door, {Transfer(2, 4, 10, 3)});

    auto& chest = AddEvent(map, 4, "Chest", 16, 3);
    chest.CharsetName = "Objects";
    chest.CharsetIndex = 0;
    chest.AnimationType = 4; // a fixed graphic
    chest.Layer = 1;
    SetScript(chest, {Message("You found a Herb and 50 gold!"),
                      {ecChangeItems, {0, 0, 1, 0, 1}, ""},
                      {ecChangeGold, {0, 0, 50}, ""},
                      {ecControlSwitches, {0, 1, 1, 0}, ""}});
    auto& opened = *map.Events.FindOrAddItem(4)->Pages.FindOrAddItem(2);
    opened.Condition.Flags = ecSwitchA;
    opened.Condition.SwitchA = 1;
    opened.CharsetName = "Objects";
    opened.CharsetIndex = 0;
    opened.Direction = 0;
    opened.AnimationType = 4;
    opened.Layer = 1;

    auto& child = AddEvent(map, 5, "Child", 13, 5);
    child.CharsetName = "Heroes";
    child.CharsetIndex = 7;
    child.MoveType = 2; // up and down
    child.MoveFrequency = 4;
    child.Layer = 1;
    SetScript(child, {Message("Race you to the fountain!")});

    auto& cat = AddEvent(map, 6, "Chicken", 4, 12);
    cat.CharsetName = "Objects";
    cat.CharsetIndex = 5;
    cat.MoveType = 5; // away from the hero
    cat.Layer = 1;
    SetScript(cat, {Message("Cluck!")});

    auto& walker = AddEvent(map, 7, "Walker", 3, 8);
    walker.CharsetName = "Heroes";
    walker.CharsetIndex = 3;
    walker.MoveType = 3; // left and right
    walker.Layer = 1;
    SetScript(walker, {Face(6), Message("I walk this road all day.")});
    // After the elder's question is answered yes, the walker knows.
    auto& told = *map.Events.FindOrAddItem(7)->Pages.FindOrAddItem(2);
    told.Condition.Flags = ecSwitchA;
    told.Condition.SwitchA = 3;
    told.CharsetName = "Heroes";
    told.CharsetIndex = 3;
    told.MoveType = 3;
    told.Layer = 1;
    SetScript(told, {Face(6), Message("You will look for the elder's cat? Thank you!")});

    // The elder stands by the path below the start; a yes turns switch 3 on.
    auto& elder = AddEvent(map, 9, "Elder", 10, 11);
    elder.CharsetName = "Heroes";
    elder.CharsetIndex = 4;
    elder.Layer = 1;
    SetScript(elder, {Face(9),
                      Message("Welcome to Kivo, traveller."),
                      {ecMessageLine, {}, "Will you look for my lost cat?"},
                      {ecShowChoices, {2}, ""},
                      {ecChoiceBranch, {0}, "Yes", 0},
                      {ecControlSwitches, {0, 3, 0, 0}, "", 1},
                      {ecChoiceBranch, {1}, "No", 0},
                      Message("Oh... perhaps another day.", 1),
                      {20141, {}, "", 0}});

    // The healer by the fountain restores the whole party.
    auto& healer = AddEvent(map, 10, "Healer", 14, 8);
    healer.CharsetName = "Heroes";
    healer.CharsetIndex = 6;
    healer.Layer = 1;
    SetScript(
        healer,
        {Face(12), Message("Rest a moment. Your wounds are healed."), {ecFullRecovery, {0}, ""}});

    // Once the chest is open: a word from the shopkeeper, once.
    auto& note = AddEvent(map, 8, "Shopkeeper's note", 18, 2);
    note.Condition.Flags = ecSwitchA;
    note.Condition.SwitchA = 1;
    note.Trigger = 3; // autostart
    SetScript(note,
              {Message("Shopkeeper: Take it, it's yours."), {ecControlSwitches, {0, 2, 2, 0}, ""}});
    auto& done = *map.Events.FindOrAddItem(8)->Pages.FindOrAddItem(2);
    done.Condition.Flags = ecSwitchA;
    done.Condition.SwitchA = 2;
    AddTownTrades(map);
    map.SaveToFile(folder + MapFileName(1));
}

// ---- the cave ----

// The switches of the cave: its two levers, the chest, the guardian and the
// bat.
constexpr int32_t CaveLeverA = 21;
constexpr int32_t CaveLeverB = 22;
constexpr int32_t CaveChestOpened = 23;
constexpr int32_t CaveGuardianBeaten = 24;
constexpr int32_t CaveBatBeaten = 25;
// The troops that the cave's battle events start.
constexpr int32_t CaveBatTroop = DemoCaveBatTroop;
constexpr int32_t CaveGuardianTroop = DemoGolemTroop;

// The cave's mouth on the meadow: a hollow ringed by rocks east of the lake,
// reached only by air; the airship's place kept clear of rocks.
void AddCaveEntrance(TQyrMap& map) {
    for (int y = 7; y <= 9; ++y)
        map.UpperLayer.SetTile(12, y, 10000 + upNone);
    for (int y = 13; y <= 17; ++y)
        for (int x = 23; x <= 27; ++x) {
            const bool ring = x == 23 || x == 27 || y == 13 || y == 17;
            map.LowerLayer.SetTile(x, y, 5000 + chGrass);
            map.UpperLayer.SetTile(x, y, 10000 + (ring ? upRock : upNone));
        }
    map.LowerLayer.SetTile(25, 16, 5000 + chFloor);
    auto& mouth = AddEvent(map, 4, "Cave mouth", 25, 16);
    mouth.Trigger = 1; // hero touch
    mouth.Layer = 0;
    SetScript(mouth, {Transfer(DemoCaveMap, 2, 7, 2)});
}

// A page of the cave's sheet that stands in the hero's way.
void CaveThing(TQyrEventPageItem& page, int32_t index, uint8_t direction = 2) {
    page.CharsetName = "Cave";
    page.CharsetIndex = index;
    page.Direction = direction;
    page.AnimationType = 4; // a fixed graphic
    page.Layer = 1;
}

// A second page of an event, shown once switch is on.
TQyrEventPageItem& PageOnSwitch(TQyrMap& map, int32_t event, int32_t page, int32_t sw) {
    auto& p = *map.Events.FindOrAddItem(event)->Pages.FindOrAddItem(page);
    p.Condition.Flags = ecSwitchA;
    p.Condition.SwitchA = sw;
    return p;
}

// A lever at (x, y) that turns its switch on once.
void AddLever(TQyrMap& map, int32_t id, int32_t x, int32_t y, int32_t sw) {
    auto& lever = AddEvent(map, id, "Lever", x, y);
    CaveThing(lever, 1, 0);
    SetScript(lever, {Message("You pull the lever. Something clanks in the dark."),
                      {ecControlSwitches, {0, sw, sw, 0}, ""}});
    auto& pulled = PageOnSwitch(map, id, 2, sw);
    CaveThing(pulled, 1, 2);
    SetScript(pulled, {Message("The lever is down.")});
}

// The cave's events: the way out, the levers and the door they open, the
// save crystal, the chest, the bat and the guardian, and the far exit that
// ends the game.
void AddCaveEvents(TQyrMap& map) {
    auto& out = AddEvent(map, 1, "To the meadow", 1, 7);
    out.Trigger = 1;
    out.Layer = 0;
    SetScript(out, {Transfer(2, 25, 15, 1)});

    AddLever(map, 2, 4, 2, CaveLeverA);
    AddLever(map, 3, 4, 12, CaveLeverB);

    // The door opens (and lets the hero through) once both levers are down.
    auto& door = AddEvent(map, 4, "Door", 9, 7);
    CaveThing(door, 0);
    SetScript(door, {Message("The door is shut fast. Two levers hold it.")});
    auto& open = PageOnSwitch(map, 4, 2, CaveLeverA);
    open.Condition.Flags = ecSwitchA | ecSwitchB;
    open.Condition.SwitchB = CaveLeverB;
    open.Layer = 0;

    auto& crystal = AddEvent(map, 5, "Crystal", 6, 6);
    CaveThing(crystal, 2);
    SetScript(crystal, {Message("A crystal hums softly. Your journey can be written here."),
                        {ecOpenSaveMenu, {}, ""}});

    auto& chest = AddEvent(map, 6, "Chest", 12, 2);
    chest.CharsetName = "Objects";
    chest.CharsetIndex = 0;
    chest.AnimationType = 4;
    chest.Layer = 1;
    SetScript(chest, {Message("Inside: a Tonic and 100 gold!"),
                      {ecChangeItems, {0, 0, 2, 0, 1}, ""},
                      {ecChangeGold, {0, 0, 100}, ""},
                      {ecControlSwitches, {0, CaveChestOpened, CaveChestOpened, 0}, ""}});
    auto& emptied = PageOnSwitch(map, 6, 2, CaveChestOpened);
    emptied.CharsetName = "Objects";
    emptied.CharsetIndex = 0;
    emptied.Direction = 0;
    emptied.AnimationType = 4;
    emptied.Layer = 1;
    SetScript(emptied, {Message("The chest is empty.")});

    // The battle events: a bat in the corner, the guardian in the middle of
    // the hall (the way past it goes round).
    auto& bat = AddEvent(map, 7, "Bat", 12, 11);
    CaveThing(bat, 3);
    SetScript(bat, {Message("A bat swoops down!"),
                    {ecStartBattle, {0, CaveBatTroop, 0, 1, 0, 0}, ""},
                    {ecControlSwitches, {0, CaveBatBeaten, CaveBatBeaten, 0}, ""}});
    PageOnSwitch(map, 7, 2, CaveBatBeaten);

    auto& guardian = AddEvent(map, 8, "Guardian", 15, 7);
    CaveThing(guardian, 4);
    SetScript(guardian, {Message("The Cave Guardian rises from the stone!"),
                         {ecStartBattle, {0, CaveGuardianTroop, 0, 0, 0, 0}, ""},
                         {ecControlSwitches, {0, CaveGuardianBeaten, CaveGuardianBeaten, 0}, ""},
                         Message("The Guardian crumbles to dust.")});
    PageOnSwitch(map, 8, 2, CaveGuardianBeaten);

    auto& exit = AddEvent(map, 9, "Daylight", 18, 7);
    exit.Trigger = 1;
    exit.Layer = 0;
    SetScript(exit, {Message("Daylight! The cave opens onto the sea."),
                     Message("The End. Thank you for playing Kivo Quest!"),
                     {ecReturnToTitle, {}, ""}});
}

// Map 4, the cave under the meadow: a hall with two levers and the save
// crystal, a door in the wall, and the inner hall with the chest, the bat,
// the guardian and daylight at its far end.
void MakeCave(const std::string& folder) {
    TQyrMap map(DemoCaveMap);
    map.ChipSetID = 1;
    map.Width = 20;
    map.Height = 15;
    map.LowerLayer.Resize(20, 15);
    map.UpperLayer.Resize(20, 15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool floor = x >= 1 && x <= 18 && y >= 1 && y <= 13 && (x != 9 || y == 7);
            map.LowerLayer.SetTile(x, y, 5000 + (floor ? chFloor : chWall));
            map.UpperLayer.SetTile(x, y, 10000 + upNone);
        }
    map.LowerLayer.SetTile(3, 3, 3050); // a torch by each lever
    map.LowerLayer.SetTile(3, 11, 3050);
    AddCaveEvents(map);
    map.SaveToFile(folder + MapFileName(DemoCaveMap));
}

// Map 2, the meadow on a cliff over the sky: a lake with the boat, the
// airship on the grass, a dog that runs to the hero, the ways back to the
// town and on to the pass.
void MakeMeadow(const std::string& folder) {
    TQyrMap map(2);
    map.ChipSetID = 1;
    map.Width = 30;
    map.Height = 20;
    map.LowerLayer.Resize(30, 20);
    map.UpperLayer.Resize(30, 20);
    map.PanoramaOn = 1;
    map.PanoramaName = "Sky";
    map.PanoramaLoopH = 1;
    map.PanoramaAutoH = 1;
    map.PanoramaSpeedH = 2;
    LayGround(map, 198, 17);
    for (int x = 0; x < 30; ++x)
        for (int y = 0; y < 6; ++y) {
            map.LowerLayer.SetTile(x, y, 5000 + chSky);
            map.UpperLayer.SetTile(x, y, 10000 + upNone);
        }
    for (int x = 1; x < 29; ++x) {
        map.LowerLayer.SetTile(x, 10, 5000 + chPath);
        map.UpperLayer.SetTile(x, 10, 10000 + upNone);
    }
    PaintArea(map, 0, 14, 12, 9, 6);
    PaintArea(map, 1000, 17, 14, 3, 2);
    PaintArea(map, 4100, 3, 6, 6, 3);
    PaintArea(map, 4150, 22, 6, 5, 3);

    auto& dog = AddEvent(map, 1, "Dog", 8, 14);
    dog.CharsetName = "Objects";
    dog.CharsetIndex = 4;
    dog.MoveType = 4; // toward the hero
    dog.Trigger = 2;  // touched by the event
    dog.Layer = 1;
    SetScript(dog, {Message("Woof! Woof!")});

    auto& back = AddEvent(map, 2, "To the town", 1, 10);
    back.Trigger = 1;
    back.Layer = 0;
    SetScript(back, {Transfer(1, 5, 7, 3)});

    auto& onward = AddEvent(map, 3, "To the pass", 28, 10);
    onward.Trigger = 1;
    onward.Layer = 0;
    SetScript(onward, {Transfer(3, 1, 7, 2)});
    AddCaveEntrance(map);
    map.SaveToFile(folder + MapFileName(2));
}

void AddWildsEntrance(TQyrMap& pass);

// Map 3, the rainy pass: rocks and rain, set by a parallel event.
void MakePass(const std::string& folder) {
    TQyrMap map(3);
    map.ChipSetID = 1;
    map.Width = 20;
    map.Height = 15;
    map.LowerLayer.Resize(20, 15);
    map.UpperLayer.Resize(20, 15);
    LayGround(map, 297, 9);
    for (int x = 0; x < 20; ++x)
        map.LowerLayer.SetTile(x, 7, 5000 + chPath);
    for (int x = 0; x < 20; ++x)
        map.UpperLayer.SetTile(x, 7, 10000 + upNone);
    auto& rain = AddEvent(map, 1, "Rain", 10, 1);
    rain.Trigger = 4; // parallel
    SetScript(rain, {{ecWeatherEffect, {1, 2}, ""}, {ecWait, {60}, ""}});
    auto& back = AddEvent(map, 2, "To the meadow", 0, 7);
    back.Trigger = 1;
    back.Layer = 0;
    SetScript(back, {Transfer(2, 27, 10, 4)});
    map.LowerLayer.SetTile(10, 5, 5000 + chPath);
    map.UpperLayer.SetTile(10, 5, 10000 + upNone);
    auto& up = AddEvent(map, 3, "To the shrine", 10, 5);
    up.Trigger = 1;
    up.Layer = 0;
    SetScript(up, {Transfer(DemoShrineMap, 10, 27, 1)});
    AddWildsEntrance(map);
    map.SaveToFile(folder + MapFileName(3));
}

// ---- the shrine's cutscene ----

// The pictures of the cutscene: a full moon with two craters and a crystal
// with a highlight, each on colour 0 (drawn transparent).
void MakeCutscenePictures(const std::string& folder) {
    TPicture moon(48, 48);
    moon.Colour(0, 0, 0, 0);
    moon.Colour(1, DemoMoonColour[0], DemoMoonColour[1], DemoMoonColour[2]);
    moon.Colour(2, 200, 185, 120);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            const double r = std::hypot(x - 23.5, y - 23.5);
            if (r < 22.0) moon.Put(x, y, 1);
            if (std::hypot(x - 14.5, y - 30.5) < 4.0 || std::hypot(x - 31.5, y - 12.5) < 3.0)
                moon.Put(x, y, 2);
        }
    moon.Save(folder + "Picture/Moon.png");
    TPicture crystal(32, 48);
    crystal.Colour(0, 0, 0, 0);
    crystal.Colour(1, 90, 200, 240);
    crystal.Colour(2, 220, 250, 255);
    for (int y = 0; y < 48; ++y) {
        const int half = y < 16 ? y : (47 - y) / 2;
        for (int x = 16 - half; x < 16 + half; ++x)
            crystal.Put(x, y, x < 16 && y > 8 && y < 20 ? 2 : 1);
    }
    crystal.Save(folder + "Picture/Crystal.png");
}

// A line of the cutscene.
TLine Cut(int32_t code, std::vector<int32_t> params, const char* text = "") {
    return {code, std::move(params), text};
}

// Map 4, the shrine on the hill: the first visit plays a cutscene under a
// snowy night sky. The moon rises and grows, a crystal appears, the spirit
// of the shrine walks its round, the view pans up to the sky and back, a
// flash and a tremor, then the night clears. Switch DemoCutsceneSwitch keeps
// it from playing again.
void MakeShrine(const std::string& folder) {
    TQyrMap map(DemoShrineMap);
    map.ChipSetID = 1;
    map.Width = 20;
    map.Height = 30;
    map.LowerLayer.Resize(20, 30);
    map.UpperLayer.Resize(20, 30);
    LayGround(map, 396, 0);
    for (int y = 1; y < 29; ++y)
        map.LowerLayer.SetTile(10, y, 5000 + chPath);
    for (int y = 11; y < 14; ++y)
        for (int x = 8; x < 13; ++x)
            map.LowerLayer.SetTile(x, y, 5000 + chFloor);

    auto& spirit = AddEvent(map, 2, "Spirit", 8, 13);
    spirit.CharsetName = "Heroes";
    spirit.CharsetIndex = 7;
    spirit.Layer = 1;
    SetScript(spirit, {Message("The shrine is calm again.")});

    auto& scene = AddEvent(map, 1, "Cutscene", 1, 1);
    scene.Trigger = 3; // autostart
    const int32_t on = 1, off = 0;
    SetScript(
        scene,
        {
            Cut(ecWeatherEffect, {2, 1}),
            Cut(ecShowPicture, {1, 0, 160, 64, 0, 100, 0, on, 100, 100, 100, 100, 0, 0}, "Moon"),
            Cut(ecTintScreen, {DemoCutsceneTint[0], DemoCutsceneTint[1], DemoCutsceneTint[2],
                               DemoCutsceneTint[3], 10, on}),
            Cut(ecWait, {10}),
            Cut(ecShowPicture, {2, 0, 60, 120, 0, 100, 0, on, 100, 100, 100, 100, 0, 0}, "Crystal"),
            Cut(ecSetMoveRoute, {2, 8, off, on, mvRight, mvRight, mvDown}),
            Cut(ecMovePicture, {1, 0, 160, 100, 0, 150, 30, 0, 100, 100, 100, 100, 0, 0, 15, on}),
            Cut(ecWaitForAllMoves, {}),
            Cut(ecPanScreen, {2, 0, 2, 4, on}),
            Cut(ecFlashScreen, {31, 31, 31, 31, 5, on}),
            Cut(ecShakeScreen, {6, 6, 10, on}),
            Cut(ecErasePicture, {2}),
            Cut(ecPanScreen, {3, 0, 0, 4, on}),
            Cut(ecTintScreen, {100, 100, 100, 100, 10, on}),
            Cut(ecWeatherEffect, {0, 0}),
            Cut(ecErasePicture, {1}),
            Cut(ecControlSwitches, {0, DemoCutsceneSwitch, DemoCutsceneSwitch, off}),
        });
    auto& after = *map.Events.FindOrAddItem(1)->Pages.FindOrAddItem(2);
    after.Condition.Flags = ecSwitchA;
    after.Condition.SwitchA = DemoCutsceneSwitch;

    // The shrine's hourglass: a hidden timer that runs while the hero is
    // here.
    auto& hourglass = AddEvent(map, 4, "Hourglass", 1, 28);
    hourglass.Trigger = 4; // parallel
    SetScript(hourglass, {Cut(ecTimerOperation, {0, 0, 300, 0, 0, 1}),
                          Cut(ecTimerOperation, {1, 0, 0, 0, 0, 1}), Cut(ecWait, {600})});

    auto& back = AddEvent(map, 3, "To the pass", 10, 28);
    back.Trigger = 1;
    back.Layer = 0;
    SetScript(back, {Transfer(3, 10, 6, 3)});
    map.SaveToFile(folder + MapFileName(DemoShrineMap));
}

// Map DemoWildsMap, the wilds beyond the pass: random battles with the troop of the
// wilds, and the golem at the path's end, who starts a battle before the
// cave backdrop.
void MakeWilds(const std::string& folder, TQyrMapTree& tree) {
    auto& node = *tree.FindOrAddItem(DemoWildsMap);
    node.Name = "Wilds";
    node.ParentID = 0;
    node.EncounterSteps = 20;
    node.Encounters.FindOrAddItem(1)->TroopID = DemoWildsTroop;
    tree.OrderList.push_back(&node);

    TQyrMap map(DemoWildsMap);
    map.ChipSetID = 1;
    map.Width = 20;
    map.Height = 15;
    map.LowerLayer.Resize(20, 15);
    map.UpperLayer.Resize(20, 15);
    LayGround(map, 404, 11);
    for (int x = 0; x < 20; ++x) {
        map.LowerLayer.SetTile(x, 7, 5000 + chPath);
        map.UpperLayer.SetTile(x, 7, 10000 + upNone);
    }
    auto& back = AddEvent(map, 1, "To the pass", 0, 7);
    back.Trigger = 1;
    back.Layer = 0;
    SetScript(back, {Transfer(3, 18, 7, 4)});
    auto& golem = AddEvent(map, 2, "Golem", 17, 7);
    golem.CharsetName = "Heroes";
    golem.CharsetIndex = 5;
    golem.Layer = 1;
    SetScript(golem, {Message("The golem blocks the way!"),
                      {ecStartBattle, {0, DemoGolemTroop, 1, 0, 0, 0, 0, 0, 0}, "Cave"},
                      Message("The golem crumbles to dust."),
                      {ecEraseEvent, {}, ""}});
    map.SaveToFile(folder + MapFileName(DemoWildsMap));
}

// The pass's way east into the wilds.
void AddWildsEntrance(TQyrMap& pass) {
    auto& onward = AddEvent(pass, 4, "To the wilds", 19, 7);
    onward.Trigger = 1;
    onward.Layer = 0;
    SetScript(onward, {Transfer(DemoWildsMap, 1, 7, 2)});
}

void MakeMaps(const std::string& folder) {
    TQyrMapTree tree;
    tree.SetItemCount(0);
    auto& root = *tree.FindOrAddItem(0);
    root.Name = "Kivo Quest";
    tree.OrderList.push_back(&root);
    const std::pair<int32_t, const char*> nodes[] = {{1, "Town"},
                                                     {2, "Meadow"},
                                                     {3, "Rainy Pass"},
                                                     {DemoShrineMap, "Shrine"},
                                                     {DemoCaveMap, "Cave"}};
    for (const auto& [id, name] : nodes) {
        auto& node = *tree.FindOrAddItem(id);
        node.Name = name;
        node.ParentID = 0;
        tree.OrderList.push_back(&node);
    }
    MakeTown(folder);
    MakeMeadow(folder);
    MakePass(folder);
    MakeShrine(folder);
    MakeWilds(folder, tree);
    MakeCave(folder);
    tree.ActiveNode = 1;
    tree.StartPositions.Positions[0] = {1, 10, 9};
    // The boat waits at the lake's west shore, beside the land at (13, 13).
    tree.StartPositions.Positions[1] = {2, 14, 13};
    tree.StartPositions.Positions[3] = {2, 12, 8};
    tree.SaveToFile(folder + MapTreeFileName);
}

} // namespace

void MakeDemoGame(const std::string& target, int32_t battleLayout) {
    const std::string folder = AddTrailingBackslash(target);
    for (const char* sub :
         {"", "System", "System2", "Title", "GameOver", "ChipSet", "CharSet", "FaceSet", "Panorama",
          "Picture", "Music", "Sound", "Monster", "Backdrop", "BattleCharSet"})
        if (!ForceDirectories(folder + sub))
            throw Exception(std::string("Cannot create folder ") + folder + sub);
    MakeSkin(folder + "System/System.png");
    MakeSystem2(folder + "System2/System2.png");
    MakeTitle(folder + "Title/Title.png");
    MakeGameOver(folder + "GameOver/GameOver.png");
    MakeChipSet(folder + "ChipSet/World.png");
    MakeCharSet(folder + "CharSet/Heroes.png");
    MakeFaceSet(folder + "FaceSet/Faces.png");
    MakeObjects(folder + "CharSet/Objects.png");
    MakePanorama(folder + "Panorama/Sky.png");
    MakeCaveObjects(folder + "CharSet/Cave.png");
    MakeCutscenePictures(folder);
    MakeMonsters(folder);
    MakeBackdrops(folder);
    MakeBattlers(folder + "BattleCharSet/Heroes.png");
    // Title: a calm tune in C on a music box over a soft bass.
    MakeMidi(folder + "Music/Title.mid", 96, 10,
             {72, 76, 79, 76, 77, 74, 71, 74, 72, 76, 79, 84, 83, 79, 77, 74,
              76, 72, 69, 72, 74, 77, 71, 74, 72, 76, 74, 71, 72, 0,  0,  0},
             32, {48, 53, 43, 48, 45, 50, 43, 48, 48, 53, 43, 48, 45, 43, 48, 0});
    MakeMidi(folder + "Music/Battle.mid", 150, 81,
             {69, 72, 76, 72, 69, 72, 77, 76, 74, 71, 67, 71, 74, 76, 72, 0}, 33,
             {45, 45, 43, 43, 41, 43, 45, 0});
    MakeMidi(folder + "Music/Victory.mid", 132, 56, {72, 72, 72, 76, 79, 0, 76, 79, 84, 0, 0, 0},
             57, {48, 52, 55, 48, 0, 0});
    MakeMidi(folder + "Music/GameOver.mid", 60, 19, {69, 68, 67, 66, 65, 64, 0, 0}, 19,
             {45, 44, 40, 0});
    MakeWave(folder + "Sound/Cursor.wav", {{1320, 35, 0}}, 0.45);
    MakeWave(folder + "Sound/Decision.wav", {{880, 50, 0}, {1320, 80, 0}}, 0.5);
    MakeWave(folder + "Sound/Cancel.wav", {{990, 50, 0}, {660, 80, 0}}, 0.5);
    MakeWave(folder + "Sound/Buzzer.wav", {{140, 90, 1}, {0, 30, 0}, {140, 120, 1}}, 0.5);
    MakeDatabase(folder, battleLayout);
    MakeMaps(folder);
    std::ofstream ini(folder + "KIVO_RT.ini", std::ios::trunc);
    ini << "[KIVO_RT]\nFullPackageFlag=1\nGameTitle=" << DemoGameTitle << "\n";
    if (!ini) throw Exception("Cannot write " + folder + "KIVO_RT.ini");
}

} // namespace kivo
