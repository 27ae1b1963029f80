#include "media/NimbraSheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kivo {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct TAngleTables {
    double Sin[256];
    double Cos[256];
    TAngleTables() {
        for (int i = 0; i < 256; ++i) {
            Sin[i] = std::sin(i * kPi / 128.0);
            Cos[i] = std::cos(i * kPi / 128.0);
        }
    }
};

const TAngleTables& AngleTables() {
    static const TAngleTables tables;
    return tables;
}

// Builds the tables when the library starts rather than on the first draw.
const TAngleTables& StartUpTables = AngleTables();

int32_t SaturateToInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

int64_t SaturateToInt64(double v) {
    if (!(v == v)) return 0;
    if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

int32_t ClampInt(int64_t v, int32_t lo, int32_t hi) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi));
}

int32_t Clamp32(int64_t v) {
    return ClampInt(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

// Tone of one channel: t in 0..200, maximum m.
inline int32_t ToneChannel(int32_t c, int32_t t, int32_t m) {
    if (t > 100) return c + (m - c) * (t - 100) / 100;
    if (t < 100) return c * t / 100;
    return c;
}

// ---- blending ----------------------------------------------------------
// A 565 colour with its three channels 21 bits apart, so that one 64-bit
// multiply scales all three and no channel's sum reaches the next.
inline uint64_t Spread(uint16_t c) {
    return static_cast<uint64_t>(c >> 11) | (static_cast<uint64_t>((c >> 5) & 63) << 21) |
           (static_cast<uint64_t>(c & 31) << 42);
}

// (s * (opacity + 1) + d * (256 - opacity)) >> 8 per channel.
inline uint16_t BlendPixel(uint16_t s, uint16_t d, uint32_t srcFactor, uint32_t dstFactor) {
    const uint64_t sum = Spread(s) * srcFactor + Spread(d) * dstFactor;
    return static_cast<uint16_t>((((sum >> 8) & 31) << 11) | (((sum >> 29) & 63) << 5) |
                                 ((sum >> 50) & 31));
}

// How a source index becomes a board pixel.
template <bool Keyed, bool Blended>
struct TPixelWriter {
    const uint16_t* Table;
    uint32_t SrcFactor;
    uint32_t DstFactor;

    inline void operator()(uint16_t& d, uint8_t p) const {
        if constexpr (Blended) {
            if constexpr (Keyed) {
                if (p == 0) return;
            }
            d = BlendPixel(Table[p], d, SrcFactor, DstFactor);
        } else if constexpr (Keyed) {
            const uint16_t s = Table[p];
            d = p != 0 ? s : d;
        } else {
            d = Table[p];
        }
    }
};

// Calls fn with the pixel writer for the sheet's key and opacity.
template <class Fn>
void WithWriter(const TNimbraSheet& sheet, Fn&& fn) {
    const uint16_t* table = sheet.ColorTable.data();
    if (sheet.Opacity >= 255) {
        if (sheet.Transparent)
            fn(TPixelWriter<true, false>{table, 0, 0});
        else
            fn(TPixelWriter<false, false>{table, 0, 0});
        return;
    }
    const uint32_t opacity = static_cast<uint32_t>(std::max<int32_t>(sheet.Opacity, 0));
    if (sheet.Transparent)
        fn(TPixelWriter<true, true>{table, opacity + 1, 256 - opacity});
    else
        fn(TPixelWriter<false, true>{table, opacity + 1, 256 - opacity});
}

// One draw row of a keyed opaque writer: skips eight index-0 pixels at once.
template <class Writer>
inline void WriteRow(uint16_t* d, const uint8_t* s, int32_t count, const Writer& write) {
    for (int32_t i = 0; i < count; ++i) write(d[i], s[i]);
}

template <>
inline void WriteRow(uint16_t* d, const uint8_t* s, int32_t count,
                     const TPixelWriter<true, false>& write) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t block;
        std::memcpy(&block, s + i, 8);
        if (block == 0) continue;
        for (int32_t k = 0; k < 8; ++k) write(d[i + k], s[i + k]);
    }
    for (; i < count; ++i) write(d[i], s[i]);
}

// ---- clipping -----------------------------------------------------------
// A plain copy of a w x h rectangle at (sx, sy) of a source to (dx, dy).
struct TCopyArea {
    int32_t SrcX, SrcY, DstX, DstY, Width, Height;
};

// Clips srcRect to the source (a cut on its left or top moves the
// destination point by the same amount), then the destination to the target
// (a cut moves the source point). False when nothing is left.
bool ClipCopy(int32_t x, int32_t y, const TRect& srcRect, int32_t srcW, int32_t srcH,
              int32_t dstW, int32_t dstH, TCopyArea& area) {
    int64_t sl = srcRect.Left, st = srcRect.Top, sr = srcRect.Right, sb = srcRect.Bottom;
    int64_t dx = x, dy = y;
    if (sl < 0) { dx -= sl; sl = 0; }
    if (st < 0) { dy -= st; st = 0; }
    sr = std::min<int64_t>(sr, srcW);
    sb = std::min<int64_t>(sb, srcH);
    if (dx < 0) { sl -= dx; dx = 0; }
    if (dy < 0) { st -= dy; dy = 0; }
    sr = std::min<int64_t>(sr, sl + (dstW - dx));
    sb = std::min<int64_t>(sb, st + (dstH - dy));
    if (sr - sl <= 0 || sb - st <= 0) return false;
    area = TCopyArea{static_cast<int32_t>(sl), static_cast<int32_t>(st), static_cast<int32_t>(dx),
                     static_cast<int32_t>(dy), static_cast<int32_t>(sr - sl),
                     static_cast<int32_t>(sb - st)};
    return true;
}

// Clips the span (pos, len) to 0..limit and shortens the other rectangle's
// span (otherPos, otherLen) in proportion.
void ClipSpan(int64_t& pos, int64_t& len, int64_t limit, int64_t& otherPos, int64_t& otherLen) {
    if (pos < 0) {
        const int64_t old = len;
        len += pos;
        if (len > 0) {
            const int64_t otherOld = otherLen;
            otherLen = otherLen * len / old;
            otherPos += -pos * otherOld / old;
            pos = 0;
        }
    }
    if (pos + len > limit) {
        const int64_t old = len;
        len = limit - pos;
        if (old > 0) {
            otherLen = otherLen * len / old;
            if (otherLen == 0) otherLen = 1;
        }
    }
}

// Nearest-neighbour mapping of a stretched copy: for every target column of
// ColumnX0.. its source column, for every target row of RowY0.. its source row.
struct TStretchPlan {
    int32_t X0 = 0, Y0 = 0;
    std::vector<int32_t> Columns;
    std::vector<int32_t> Rows;
};

// Fills map[k] = base + (first + k - origin) * srcLen div destLen for target
// positions first..last-1, then trims both ends so that every entry lies in
// lo..hi-1 (the mapping is monotonic, so the valid entries are contiguous).
// Returns the first target position kept.
int64_t MapSpan(std::vector<int32_t>& map, int64_t first, int64_t last, int64_t origin,
                int64_t base, int64_t srcLen, int64_t destLen, int64_t lo, int64_t hi) {
    map.clear();
    int64_t kept = first;
    for (int64_t p = first; p < last; ++p) {
        const int64_t s = base + (p - origin) * srcLen / destLen;
        if (s < lo) {
            kept = p + 1;
            continue;
        }
        if (s >= hi) break;
        map.push_back(static_cast<int32_t>(s));
    }
    return kept;
}

// The stretch of srcRect (of a source srcW x srcH) into destRect (of a
// target dstW x dstH), clipped with proportional shortening. False when
// nothing is drawn.
bool PlanStretch(const TRect& destRect, const TRect& srcRect, int32_t srcW, int32_t srcH,
                 int32_t dstW, int32_t dstH, TStretchPlan& plan) {
    const int64_t passedSrcW = int64_t(srcRect.Right) - srcRect.Left;
    const int64_t passedSrcH = int64_t(srcRect.Bottom) - srcRect.Top;
    const int64_t passedDstW = int64_t(destRect.Right) - destRect.Left;
    const int64_t passedDstH = int64_t(destRect.Bottom) - destRect.Top;
    if (passedDstW <= 0 || passedDstH <= 0) return false;

    int64_t sx = srcRect.Left, sy = srcRect.Top, sw = passedSrcW, sh = passedSrcH;
    int64_t dx = destRect.Left, dy = destRect.Top, dw = passedDstW, dh = passedDstH;
    ClipSpan(sx, sw, srcW, dx, dw);
    ClipSpan(sy, sh, srcH, dy, dh);
    ClipSpan(dx, dw, dstW, sx, sw);
    ClipSpan(dy, dh, dstH, sy, sh);
    if (dw <= 0 || dh <= 0 || sh <= 0 || sw < 0) return false;

    // Whatever the rounding of the clipping left, stay inside both.
    const int64_t x0 = std::max<int64_t>(dx, 0), x1 = std::min<int64_t>(dx + dw, dstW);
    const int64_t y0 = std::max<int64_t>(dy, 0), y1 = std::min<int64_t>(dy + dh, dstH);
    if (x1 <= x0 || y1 <= y0) return false;
    const int64_t colLo = std::max<int64_t>(srcRect.Left, 0);
    const int64_t colHi = std::min<int64_t>(srcRect.Right, srcW);
    const int64_t rowLo = std::max<int64_t>(srcRect.Top, 0);
    const int64_t rowHi = std::min<int64_t>(srcRect.Bottom, srcH);
    plan.X0 = static_cast<int32_t>(MapSpan(plan.Columns, x0, x1, destRect.Left, srcRect.Left,
                                           passedSrcW, passedDstW, colLo, colHi));
    plan.Y0 = static_cast<int32_t>(MapSpan(plan.Rows, y0, y1, destRect.Top, srcRect.Top,
                                           passedSrcH, passedDstH, rowLo, rowHi));
    return !plan.Columns.empty() && !plan.Rows.empty();
}

inline uint16_t To565(int32_t r, int32_t g, int32_t b) {
    return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

} // namespace

// ---- helpers ------------------------------------------------------------

int32_t RoundHalfEven(double x) {
    double f = std::floor(x);
    const double rest = x - f;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(f, 2.0) != 0.0)) f += 1.0;
    return SaturateToInt(f);
}

int32_t TruncToInt(double x) {
    return SaturateToInt(x);
}

double Sin256(int32_t angle) {
    return AngleTables().Sin[angle & 255];
}

double Cos256(int32_t angle) {
    return AngleTables().Cos[angle & 255];
}

// ---- TNimbraColorControl --------------------------------------------------

void TNimbraColorControl::Reset(bool rebuild) {
    SetAll(100, 100, 100, 100, 0, 0, 0, 0, rebuild);
}

void TNimbraColorControl::SetTone(int32_t red, int32_t green, int32_t blue, int32_t gray,
                                  bool rebuild) {
    if (Red == red && Green == green && Blue == blue && Gray == gray) return;
    Red = red;
    Green = green;
    Blue = blue;
    Gray = gray;
    if (rebuild && Owner) Owner->UpdateColorTable();
}

void TNimbraColorControl::SetFlash(int32_t flashRed, int32_t flashGreen, int32_t flashBlue,
                                   int32_t flashLevel, bool rebuild) {
    if (FlashRed == flashRed && FlashGreen == flashGreen && FlashBlue == flashBlue &&
        FlashLevel == flashLevel)
        return;
    FlashRed = flashRed;
    FlashGreen = flashGreen;
    FlashBlue = flashBlue;
    FlashLevel = flashLevel;
    if (rebuild && Owner) Owner->UpdateColorTable();
}

void TNimbraColorControl::SetAll(int32_t red, int32_t green, int32_t blue, int32_t gray,
                                 int32_t flashRed, int32_t flashGreen, int32_t flashBlue,
                                 int32_t flashLevel, bool rebuild) {
    if (Red == red && Green == green && Blue == blue && Gray == gray && FlashRed == flashRed &&
        FlashGreen == flashGreen && FlashBlue == flashBlue && FlashLevel == flashLevel)
        return;
    Red = red;
    Green = green;
    Blue = blue;
    Gray = gray;
    FlashRed = flashRed;
    FlashGreen = flashGreen;
    FlashBlue = flashBlue;
    FlashLevel = flashLevel;
    if (rebuild && Owner) Owner->UpdateColorTable();
}

// ---- TNimbraSheet ---------------------------------------------------------

TNimbraSheet::TNimbraSheet() : ToneControl(this), ScreenToneControl(this) {
    ToneControl.Reset(false);
    ScreenToneControl.Reset(false);
}

void TNimbraSheet::SetSize(int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == FWidth && height == FHeight) return;
    FPixels.clear();
    FPixels.shrink_to_fit();
    FWidth = width;
    FHeight = height;
    FPixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
}

void TNimbraSheet::FreeImage() {
    FPixels.clear();
    FPixels.shrink_to_fit();
    FWidth = 0;
    FHeight = 0;
}

void TNimbraSheet::Clear() {
    std::fill(FPixels.begin(), FPixels.end(), uint8_t{0});
    Palette.fill(TPaletteEntry{});
    ColorTable.fill(0);
}

void TNimbraSheet::SetPaletteEntry(int32_t index, uint8_t r, uint8_t g, uint8_t b) {
    if (index < 0 || index > 255) throw EListError(index);
    Palette[static_cast<size_t>(index)].Red = r;
    Palette[static_cast<size_t>(index)].Green = g;
    Palette[static_cast<size_t>(index)].Blue = b;
}

void TNimbraSheet::UpdateColorTable() {
    const TNimbraColorControl& own = ToneControl;
    const TNimbraColorControl& screen = ScreenToneControl;
    auto combined = [](int32_t a, int32_t b) { return ClampInt(int64_t(a) + b - 100, 0, 200); };
    const int32_t tR = combined(own.Red, screen.Red);
    const int32_t tG = combined(own.Green, screen.Green);
    const int32_t tB = combined(own.Blue, screen.Blue);
    const int32_t tGray = combined(own.Gray, screen.Gray);

    struct TFlash {
        int32_t R, G, B, L;
    };
    auto flashOf = [](const TNimbraColorControl& c) {
        return TFlash{std::clamp(c.FlashRed, 0, 31), std::clamp(c.FlashGreen, 0, 31),
                      std::clamp(c.FlashBlue, 0, 31), std::clamp(c.FlashLevel, 0, 32)};
    };
    const TFlash flashes[2] = {flashOf(own), flashOf(screen)};
    const int32_t bright = std::clamp(Brightness, 0, 200);

    for (size_t i = 0; i < 256; ++i) {
        int32_t r = Palette[i].Red >> 3;
        int32_t g = Palette[i].Green >> 2;
        int32_t b = Palette[i].Blue >> 3;
        if (tGray < 100) {
            const int32_t y = (3 * r + 3 * g + b) / 10;
            r = ((100 - tGray) * y + tGray * r) / 100;
            g = ((100 - tGray) * 2 * y + tGray * g) / 100;
            b = ((100 - tGray) * y + tGray * b) / 100;
        } else if (tGray > 100) {
            const int32_t y = (3 * r + 3 * g + b) / 10;
            const int32_t r2 = 3 * r - 2 * y, g2 = 3 * g - 4 * y, b2 = 3 * b - 2 * y;
            r = std::clamp(((200 - tGray) * r + (tGray - 100) * r2) / 100, 0, 31);
            g = std::clamp(((200 - tGray) * g + (tGray - 100) * g2) / 100, 0, 63);
            b = std::clamp(((200 - tGray) * b + (tGray - 100) * b2) / 100, 0, 31);
        }
        r = ToneChannel(r, tR, 31);
        g = ToneChannel(g, tG, 63);
        b = ToneChannel(b, tB, 31);
        for (const TFlash& f : flashes) {
            if (f.L <= 0) continue;
            r = (f.R * f.L + (32 - f.L) * r) / 32;
            g = (2 * f.G * f.L + (32 - f.L) * g) / 32;
            b = (f.B * f.L + (32 - f.L) * b) / 32;
        }
        r = ToneChannel(r, bright, 31);
        g = ToneChannel(g, bright, 63);
        b = ToneChannel(b, bright, 31);
        ColorTable[i] = To565(r, g, b);
    }
}

void TNimbraSheet::RotateHue(int32_t degrees) {
    if (degrees != 0) {
        for (size_t i = 1; i < 256; ++i) {
            TPaletteEntry& e = Palette[i];
            const int32_t red = e.Red, green = e.Green, blue = e.Blue;
            const int32_t v = std::max({red, green, blue});
            const int32_t m = std::min({red, green, blue});
            const int32_t d = v - m;
            const int32_t s = v == 0 ? 0 : d * 255 / v;
            double h = 0.0;
            if (s != 0) {
                if (red == v)
                    h = static_cast<double>(green - blue) / d * 60.0;
                else if (green == v)
                    h = static_cast<double>(blue - red) / d * 60.0 + 120.0;
                else
                    h = static_cast<double>(red - green) / d * 60.0 + 240.0;
                if (h < 0.0) h += 360.0;
            }
            int32_t hue = RoundHalfEven(degrees + h) % 360;
            if (hue < 0) hue += 360;

            double outR, outG, outB;
            if (s == 0) {
                outR = outG = outB = v;
            } else {
                const double c = static_cast<double>(v) * s / 255.0;
                const double base = v - c;
                const double sixth = hue / 60.0;
                const double step = RoundHalfEven((sixth - std::trunc(sixth)) * c);
                switch (static_cast<int32_t>(sixth)) {
                case 0: outR = v; outG = base + step; outB = base; break;
                case 1: outR = v - step; outG = v; outB = base; break;
                case 2: outR = base; outG = v; outB = base + step; break;
                case 3: outR = base; outG = v - step; outB = v; break;
                case 4: outR = base + step; outG = base; outB = v; break;
                default: outR = v; outG = base; outB = v - step; break;
                }
            }
            auto toByte = [](double x) { return static_cast<uint8_t>(std::clamp(RoundHalfEven(x), 0, 255)); };
            e.Red = toByte(outR);
            e.Green = toByte(outG);
            e.Blue = toByte(outB);
        }
    }
    UpdateColorTable();
}

uint8_t* TNimbraSheet::ScanLine(int32_t y) {
    Assert(y >= 0 && y < FHeight, "NimbraSheet", __LINE__);
    return FPixels.data() + static_cast<size_t>(y) * static_cast<size_t>(FWidth);
}

const uint8_t* TNimbraSheet::ScanLine(int32_t y) const {
    Assert(y >= 0 && y < FHeight, "NimbraSheet", __LINE__);
    return FPixels.data() + static_cast<size_t>(y) * static_cast<size_t>(FWidth);
}

void TNimbraSheet::FlipHorizontal() {
    for (int32_t y = 0; y < FHeight; ++y) {
        uint8_t* row = ScanLine(y);
        std::reverse(row, row + FWidth);
    }
}

bool TNimbraSheet::CompareRects(const TRect& a, const TRect& b) const {
    const TRect ca = IntersectRect(a, GetBoundsRect());
    const TRect cb = IntersectRect(b, GetBoundsRect());
    if (ca.Width() != cb.Width() || ca.Height() != cb.Height()) return false;
    const size_t w = static_cast<size_t>(ca.Width());
    for (int32_t y = 0; y < ca.Height(); ++y) {
        if (std::memcmp(ScanLine(ca.Top + y) + ca.Left, ScanLine(cb.Top + y) + cb.Left, w) != 0)
            return false;
    }
    return true;
}

bool TNimbraSheet::IsRectTransparent(const TRect& r) const {
    const TRect c = IntersectRect(r, GetBoundsRect());
    for (int32_t y = c.Top; y < c.Bottom; ++y) {
        const uint8_t* row = ScanLine(y);
        if (std::any_of(row + c.Left, row + c.Right, [](uint8_t p) { return p != 0; }))
            return false;
    }
    return true;
}

bool TNimbraSheet::IsRectOpaque(const TRect& r) const {
    const TRect c = IntersectRect(r, GetBoundsRect());
    for (int32_t y = c.Top; y < c.Bottom; ++y) {
        const uint8_t* row = ScanLine(y);
        if (std::find(row + c.Left, row + c.Right, uint8_t{0}) != row + c.Right) return false;
    }
    return true;
}

void TNimbraSheet::FillRect(const TRect& r, uint8_t index) {
    const TRect c = IntersectRect(r, GetBoundsRect());
    for (int32_t y = c.Top; y < c.Bottom; ++y) {
        uint8_t* row = ScanLine(y);
        std::fill(row + c.Left, row + c.Right, index);
    }
}

void TNimbraSheet::Draw(int32_t x, int32_t y, const TNimbraSheet& source, const TRect& srcRect) {
    TCopyArea a;
    if (!ClipCopy(x, y, srcRect, source.FWidth, source.FHeight, FWidth, FHeight, a)) return;
    // A copy within one sheet may overlap: go through a copy of the rows.
    std::vector<uint8_t> scratch;
    const bool same = &source == this;
    if (same) scratch.resize(static_cast<size_t>(a.Width) * static_cast<size_t>(a.Height));
    for (int32_t j = 0; j < a.Height; ++j) {
        const uint8_t* s = source.ScanLine(a.SrcY + j) + a.SrcX;
        if (same) {
            std::memcpy(scratch.data() + static_cast<size_t>(j) * a.Width, s, size_t(a.Width));
        }
    }
    for (int32_t j = 0; j < a.Height; ++j) {
        const uint8_t* s = same ? scratch.data() + static_cast<size_t>(j) * a.Width
                                : source.ScanLine(a.SrcY + j) + a.SrcX;
        uint8_t* d = ScanLine(a.DstY + j) + a.DstX;
        if (source.Transparent) {
            for (int32_t i = 0; i < a.Width; ++i)
                if (s[i] != 0) d[i] = s[i];
        } else {
            std::memcpy(d, s, static_cast<size_t>(a.Width));
        }
    }
}

// ---- TNimbraBoard ---------------------------------------------------------

void TNimbraBoard::SetSize(int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width != FWidth || height != FHeight) {
        FPixels.clear();
        FPixels.shrink_to_fit();
        FWidth = width;
        FHeight = height;
        FPixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    }
    Clear();
}

void TNimbraBoard::Clear() {
    std::fill(FPixels.begin(), FPixels.end(), uint16_t{0});
}

uint16_t* TNimbraBoard::ScanLine(int32_t y) {
    Assert(y >= 0 && y < FHeight, "NimbraSheet", __LINE__);
    return FPixels.data() + static_cast<size_t>(y) * static_cast<size_t>(FWidth);
}

const uint16_t* TNimbraBoard::ScanLine(int32_t y) const {
    Assert(y >= 0 && y < FHeight, "NimbraSheet", __LINE__);
    return FPixels.data() + static_cast<size_t>(y) * static_cast<size_t>(FWidth);
}

void TNimbraBoard::FillRect(const TRect& r, TColor color) {
    const int32_t b = std::clamp(Brightness, 0, 200);
    auto adjust = [b](int32_t c) {
        if (b < 100) return c * b / 100;
        if (b > 100) return c + (255 - c) * (b - 100) / 100;
        return c;
    };
    const uint16_t pixel = To565(adjust(GetRValue(color)) >> 3, adjust(GetGValue(color)) >> 2,
                                 adjust(GetBValue(color)) >> 3);
    const TRect c = IntersectRect(r, TRect{0, 0, FWidth, FHeight});
    for (int32_t y = c.Top; y < c.Bottom; ++y) {
        uint16_t* row = ScanLine(y);
        std::fill(row + c.Left, row + c.Right, pixel);
    }
}

void TNimbraBoard::DrawTo(IPresenter& presenter, const TRect& r) const {
    Assert(!FPixels.empty(), "NimbraSheet", __LINE__);
    presenter.Present(FPixels.data(), FWidth, FHeight, RowPitch(), r);
}

void TNimbraBoard::DrawBoard(int32_t x, int32_t y, const TNimbraBoard& source,
                             const TRect& srcRect) {
    TCopyArea a;
    if (!ClipCopy(x, y, srcRect, source.FWidth, source.FHeight, FWidth, FHeight, a)) return;
    const size_t bytes = static_cast<size_t>(a.Width) * sizeof(uint16_t);
    if (&source == this && a.DstY > a.SrcY) {
        // Overlapping copy downward: bottom row first.
        for (int32_t j = a.Height - 1; j >= 0; --j)
            std::memmove(ScanLine(a.DstY + j) + a.DstX, source.ScanLine(a.SrcY + j) + a.SrcX, bytes);
        return;
    }
    for (int32_t j = 0; j < a.Height; ++j)
        std::memmove(ScanLine(a.DstY + j) + a.DstX, source.ScanLine(a.SrcY + j) + a.SrcX, bytes);
}

void TNimbraBoard::StretchBoard(const TRect& destRect, const TNimbraBoard& source,
                                const TRect& srcRect) {
    if (srcRect.IsEmpty()) return;
    TStretchPlan plan;
    if (!PlanStretch(destRect, srcRect, source.FWidth, source.FHeight, FWidth, FHeight, plan))
        return;
    // A stretch of a board onto itself reads from a copy.
    std::vector<uint16_t> copy;
    const uint16_t* src = source.FPixels.data();
    if (&source == this) {
        copy = FPixels;
        src = copy.data();
    }
    const size_t count = plan.Columns.size();
    for (size_t j = 0; j < plan.Rows.size(); ++j) {
        const uint16_t* s = src + static_cast<size_t>(plan.Rows[j]) * static_cast<size_t>(source.FWidth);
        uint16_t* d = ScanLine(plan.Y0 + static_cast<int32_t>(j)) + plan.X0;
        for (size_t i = 0; i < count; ++i) d[i] = s[plan.Columns[i]];
    }
}

void TNimbraBoard::TakeBrightness(TNimbraSheet& sheet) const {
    if (sheet.Brightness != Brightness) {
        sheet.Brightness = Brightness;
        sheet.UpdateColorTable();
    }
}

void TNimbraBoard::Draw(int32_t x, int32_t y, TNimbraSheet& sheet, const TRect& srcRect) {
    TakeBrightness(sheet);
    TCopyArea a;
    if (!ClipCopy(x, y, srcRect, sheet.Width(), sheet.Height(), FWidth, FHeight, a)) return;
    WithWriter(sheet, [&](const auto& write) {
        for (int32_t j = 0; j < a.Height; ++j)
            WriteRow(ScanLine(a.DstY + j) + a.DstX, sheet.ScanLine(a.SrcY + j) + a.SrcX, a.Width,
                     write);
    });
}

void TNimbraBoard::StretchDraw(const TRect& destRect, TNimbraSheet& sheet, const TRect& srcRect) {
    if (destRect.Width() == srcRect.Width() && destRect.Height() == srcRect.Height()) {
        Draw(destRect.Left, destRect.Top, sheet, srcRect);
        return;
    }
    TakeBrightness(sheet);
    TStretchPlan plan;
    if (!PlanStretch(destRect, srcRect, sheet.Width(), sheet.Height(), FWidth, FHeight, plan))
        return;
    const int32_t* cols = plan.Columns.data();
    const size_t count = plan.Columns.size();
    WithWriter(sheet, [&](const auto& write) {
        for (size_t j = 0; j < plan.Rows.size(); ++j) {
            const uint8_t* s = sheet.ScanLine(plan.Rows[j]);
            uint16_t* d = ScanLine(plan.Y0 + static_cast<int32_t>(j)) + plan.X0;
            for (size_t i = 0; i < count; ++i) write(d[i], s[cols[i]]);
        }
    });
}

void TNimbraBoard::DrawZoom(int32_t x, int32_t y, TNimbraSheet& sheet, const TRect& srcRect,
                            int32_t halfW, int32_t halfH, double zoom) {
    if (zoom == 1.0) {
        Draw(Clamp32(int64_t(x) - halfW), Clamp32(int64_t(y) - halfH), sheet, srcRect);
        return;
    }
    const double hw = halfW * zoom, hh = halfH * zoom;
    StretchDraw(TRect{RoundHalfEven(x - hw), RoundHalfEven(y - hh), RoundHalfEven(x + hw),
                      RoundHalfEven(y + hh)},
                sheet, srcRect);
}

void TNimbraBoard::DrawRotate(int32_t x, int32_t y, TNimbraSheet& sheet, const TRect& srcRect,
                              int32_t ox, int32_t oy, int32_t angle, double zoom) {
    TakeBrightness(sheet);
    if (!(zoom > 0.0)) return;
    const double s = Sin256(angle), c = Cos256(angle);
    const double z = zoom;
    const double w = double(srcRect.Right) - srcRect.Left, h = double(srcRect.Bottom) - srcRect.Top;

    // The four corners of the turned source and their bounding box.
    const int64_t x0 = SaturateToInt64(x - z * (ox * c - oy * s));
    const int64_t y0 = SaturateToInt64(y - z * (ox * s + oy * c));
    const int64_t x1 = SaturateToInt64(z * w * c + x0), y1 = SaturateToInt64(z * w * s + y0);
    const int64_t x2 = SaturateToInt64(x0 - z * h * s), y2 = SaturateToInt64(z * h * c + y0);
    const int64_t x3 = SaturateToInt64(x2 + z * w * c), y3 = SaturateToInt64(y2 + z * w * s);
    const int64_t left = std::max<int64_t>(std::min({x0, x1, x2, x3}), 0);
    const int64_t top = std::max<int64_t>(std::min({y0, y1, y2, y3}), 0);
    const int64_t right = std::min<int64_t>(std::max({x0, x1, x2, x3}), FWidth);
    const int64_t bottom = std::min<int64_t>(std::max({y0, y1, y2, y3}), FHeight);
    if (right <= left || bottom <= top) return;

    // Only the part of the source rectangle inside the sheet is sampled.
    const TRect area = IntersectRect(srcRect, sheet.GetBoundsRect());
    if (area.IsEmpty()) return;
    const uint32_t areaL = static_cast<uint32_t>(area.Left), areaW = static_cast<uint32_t>(area.Width());
    const uint32_t areaT = static_cast<uint32_t>(area.Top), areaH = static_cast<uint32_t>(area.Height());

    // 16.16 fixed-point source steps per board column.
    const uint32_t du = static_cast<uint32_t>(SaturateToInt64(c * 65536.0 / z));
    const uint32_t dv = static_cast<uint32_t>(SaturateToInt64(-s * 65536.0 / z));
    const uint8_t* pixels = sheet.Pixels();
    const size_t pitch = static_cast<size_t>(sheet.Width());
    const double lx = double(left) - x;
    WithWriter(sheet, [&](const auto& write) {
        for (int64_t row = top; row < bottom; ++row) {
            const double ly = double(row) - y;
            uint32_t u = static_cast<uint32_t>(
                SaturateToInt64(((lx * c + ly * s) / z + ox + srcRect.Left) * 65536.0));
            uint32_t v = static_cast<uint32_t>(
                SaturateToInt64(((-lx * s + ly * c) / z + oy + srcRect.Top) * 65536.0));
            uint16_t* d = ScanLine(static_cast<int32_t>(row));
            for (int64_t col = left; col < right; ++col, u += du, v += dv) {
                const uint32_t su = (u >> 16) - areaL, sv = (v >> 16) - areaT;
                if (su < areaW && sv < areaH)
                    write(d[col], pixels[(sv + areaT) * pitch + su + areaL]);
            }
        }
    });
}

void TNimbraBoard::DrawWave(int32_t x, int32_t y, TNimbraSheet& sheet, const TRect& srcRect,
                            int32_t ox, int32_t oy, int32_t amplitude, int32_t period,
                            int32_t phase, double zoom) {
    TakeBrightness(sheet);
    const int64_t srcW = int64_t(srcRect.Right) - srcRect.Left;
    const int64_t srcH = int64_t(srcRect.Bottom) - srcRect.Top;
    const int64_t halfX = SaturateToInt64(ox * zoom), halfY = SaturateToInt64(oy * zoom);
    const int64_t l0 = x - halfX, t0 = y - halfY, r0 = x + halfX, b0 = y + halfY;
    const int64_t destW = SaturateToInt64(srcW * zoom);
    const int64_t destH = SaturateToInt64(srcH * zoom);

    // Rows are clipped with proportional shortening; columns per row below.
    int64_t sy = srcRect.Top, sh = srcH, dy = t0, dh = destH;
    ClipSpan(sy, sh, sheet.Height(), dy, dh);
    ClipSpan(dy, dh, FHeight, sy, sh);
    if (sh <= 0 || dh <= 0 || r0 <= l0 || b0 <= t0 || period <= 0 || srcW <= 0 || destW <= 0)
        return;
    // Whatever the rounding of the clipping left, stay inside the board.
    const int64_t yFirst = std::max<int64_t>(dy, 0);
    const int64_t yLast = std::min<int64_t>(dy + dh, FHeight);

    // Only the part of the source rectangle inside the sheet is sampled.
    const int64_t colLo = std::max<int64_t>(srcRect.Left, 0);
    const int64_t colHi = std::min<int64_t>(srcRect.Right, sheet.Width());
    const int64_t rowHi = std::min<int64_t>({sy + sh, int64_t(srcRect.Bottom), sheet.Height()});
    if (colHi <= colLo || rowHi <= sy) return;

    const int64_t spanX = r0 - l0, spanY = b0 - t0;
    auto columnOf = [&](int64_t i) { return srcRect.Left + std::min(srcW - 1, srcW * i / spanX); };

    // The column table covers every column any row can show; an absurd
    // amplitude falls back to a table per row.
    const int64_t maxShift = std::min<int64_t>(
        SaturateToInt64(std::fabs(double(amplitude) * zoom)) + 1, int64_t(1) << 40);
    const int64_t tableFirst = std::max<int64_t>(0, -l0 - maxShift);
    const int64_t tableLast = std::min<int64_t>(destW, FWidth - l0 + maxShift);
    const bool oneTable = tableLast - tableFirst <= (int64_t(1) << 16);
    std::vector<int32_t> columns;
    int64_t columnsFirst = 0;
    auto fillColumns = [&](int64_t first, int64_t last) {
        columns.resize(static_cast<size_t>(std::max<int64_t>(last - first, 0)));
        columnsFirst = first;
        for (int64_t i = first; i < last; ++i) {
            const int64_t col = columnOf(i);
            columns[static_cast<size_t>(i - first)] =
                col >= colLo && col < colHi ? static_cast<int32_t>(col) : -1;
        }
    };
    if (oneTable) fillColumns(tableFirst, tableLast);

    const uint8_t* pixels = sheet.Pixels();
    const size_t pitch = static_cast<size_t>(sheet.Width());
    WithWriter(sheet, [&](const auto& write) {
        for (int64_t dyRow = yFirst; dyRow < yLast; ++dyRow) {
            const int64_t j = dyRow - dy;
            const int64_t row = sy + std::min(sh - 1, srcH * (dyRow - t0) / spanY - (sy - srcRect.Top));
            if (row < sy || row >= rowHi) continue;
            const int32_t a = static_cast<int32_t>(((j * 256 * sh / dh) / period + phase) & 255);
            const int64_t shift = SaturateToInt64(Sin256(a) * amplitude * zoom);
            const int64_t first = std::max<int64_t>(0, -l0 - shift);
            const int64_t last = std::min<int64_t>(destW, FWidth - l0 - shift);
            if (last <= first) continue;
            if (!oneTable) fillColumns(first, last);
            const uint8_t* s = pixels + static_cast<size_t>(row) * pitch;
            uint16_t* d = ScanLine(static_cast<int32_t>(dyRow));
            const int64_t offset = l0 + shift;
            for (int64_t i = first; i < last; ++i) {
                const int32_t col = columns[static_cast<size_t>(i - columnsFirst)];
                if (col >= 0) write(d[offset + i], s[col]);
            }
        }
    });
}

} // namespace kivo
