#include "media/NimbraSheet.h"

#include "media/NimbraPng.h"
#include "media/NimbraXyz.h"
#include "media/RuntimeData.h"
#include "platform/Geometry.h"
#include "platform/Stream.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace kivo {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct TAngleTables {
    double Sin[256];
    double Cos[256];
    // The first quarter is computed, the rest mirrored from it, so the
    // table is exactly symmetric and the quarter turns are exactly 0 and 1
    // (a computed cos(pi/2) would be 6e-17, which shifts a quarter-turned
    // picture by a pixel where a coordinate is truncated).
    TAngleTables() {
        double quarter[65];
        for (int i = 0; i < 64; ++i) quarter[i] = std::sin(i * kPi / 128.0);
        quarter[0] = 0.0;
        quarter[64] = 1.0;
        auto sine = [&](int i) {
            const int q = i & 63;
            switch ((i >> 6) & 3) {
            case 0: return quarter[q];
            case 1: return quarter[64 - q];
            case 2: return -quarter[q];
            default: return -quarter[64 - q];
            }
        };
        for (int i = 0; i < 256; ++i) {
            Sin[i] = sine(i);
            Cos[i] = sine(i + 64);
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

// Tone of one channel: t in 0..200, maximum m.
inline int32_t ToneChannel(int32_t c, int32_t t, int32_t m) {
    if (t > 100) return c + (m - c) * (t - 100) / 100;
    if (t < 100) return c * t / 100;
    return c;
}

// a * b div c (c not 0) without overflow, truncating toward zero; the
// result saturates to the 64-bit range.
inline int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
    const __int128 q = static_cast<__int128>(a) * b / c;
    if (q > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
    if (q < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(q);
}

// The table of one channel (0..m) through its tone t, the two flashes (the
// flash colour already scaled to the channel) and the brightness.
void BuildChannelTable(uint8_t* table, int32_t m, int32_t t, const int32_t flash[2],
                       const int32_t level[2], int32_t bright) {
    for (int32_t c = 0; c <= m; ++c) {
        int32_t v = ToneChannel(c, t, m);
        for (int k = 0; k < 2; ++k)
            if (level[k] > 0) v = (flash[k] * level[k] + (32 - level[k]) * v) / 32;
        table[c] = static_cast<uint8_t>(ToneChannel(v, bright, m));
    }
}

// The palette reduced to 5/6/5 bits and moved toward gray (tGray below 100)
// or away from it (above 100): out[0] red, out[1] green, out[2] blue.
void GrayStep(const TPalette& palette, int32_t tGray, uint16_t out[3][256]) {
#if defined(__SSE2__) && defined(__x86_64__)
    static_assert(sizeof(TPaletteEntry) == 4, "palette entries are packed");
    const __m128i byte = _mm_set1_epi32(0xFF), zero = _mm_setzero_si128();
    const __m128i three = _mm_set1_epi16(3), tenth = _mm_set1_epi16(6554);
    const __m128i keep = _mm_set1_epi16(static_cast<int16_t>(tGray < 100 ? tGray : tGray - 100));
    const __m128i mix = _mm_set1_epi16(static_cast<int16_t>(tGray < 100 ? 100 - tGray : 200 - tGray));
    const __m128i max5 = _mm_set1_epi16(31), max6 = _mm_set1_epi16(63);
    // n div 100 for 0 <= n <= 32767 (checked for every such n).
    auto div100 = [](__m128i n) { return _mm_srli_epi16(_mm_mulhi_epu16(n, _mm_set1_epi16(-23592)), 6); };
    for (size_t i = 0; i < 256; i += 8) {
        const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&palette[i]));
        const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&palette[i + 4]));
        auto channel = [&](int shift) {
            return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, shift), byte),
                                   _mm_and_si128(_mm_srli_epi32(p1, shift), byte));
        };
        __m128i r = _mm_srli_epi16(channel(0), 3);
        __m128i g = _mm_srli_epi16(channel(8), 2);
        __m128i b = _mm_srli_epi16(channel(16), 3);
        if (tGray != 100) {
            const __m128i y = _mm_mulhi_epu16(
                _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(r, three), _mm_mullo_epi16(g, three)), b),
                tenth);
            auto blend = [&](__m128i c, __m128i target) {
                return _mm_add_epi16(_mm_mullo_epi16(target, mix), _mm_mullo_epi16(c, keep));
            };
            if (tGray < 100) {
                r = div100(blend(r, y));
                g = div100(blend(g, _mm_slli_epi16(y, 1)));
                b = div100(blend(b, y));
            } else {
                // A negative sum gives 0 either way, so it may be cut first.
                auto away = [&](__m128i c, __m128i far, __m128i m) {
                    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(c, mix), _mm_mullo_epi16(far, keep));
                    return _mm_min_epi16(div100(_mm_max_epi16(sum, zero)), m);
                };
                const __m128i y2 = _mm_slli_epi16(y, 1);
                r = away(r, _mm_sub_epi16(_mm_mullo_epi16(r, three), y2), max5);
                g = away(g, _mm_sub_epi16(_mm_mullo_epi16(g, three), _mm_slli_epi16(y, 2)), max6);
                b = away(b, _mm_sub_epi16(_mm_mullo_epi16(b, three), y2), max5);
            }
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&out[0][i]), r);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&out[1][i]), g);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&out[2][i]), b);
    }
#else
    for (size_t i = 0; i < 256; ++i) {
        int32_t r = palette[i].peRed >> 3;
        int32_t g = palette[i].peGreen >> 2;
        int32_t b = palette[i].peBlue >> 3;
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
        out[0][i] = static_cast<uint16_t>(r);
        out[1][i] = static_cast<uint16_t>(g);
        out[2][i] = static_cast<uint16_t>(b);
    }
#endif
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
    static constexpr bool IsKeyed = Keyed;
    static constexpr bool IsBlended = Blended;
    const uint16_t* Table;
    uint32_t SrcFactor;
    uint32_t DstFactor;

    // Without a branch on the key, which random pictures would mispredict.
    inline void operator()(uint16_t& d, uint8_t p) const {
        uint16_t s = Table[p];
        if constexpr (Blended) s = BlendPixel(s, d, SrcFactor, DstFactor);
        if constexpr (Keyed) {
            const uint16_t drawn = static_cast<uint16_t>(0u - static_cast<uint32_t>(p != 0));
            s = static_cast<uint16_t>((s & drawn) | (d & ~drawn));
        }
        d = s;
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

// Where the indices of a span come from: a row of the sheet read straight,
// or read through a column table.
struct TRowIndices {
    const uint8_t* Row;
    TRowIndices From(int64_t k) const { return {Row + k}; }
    inline uint8_t At(int32_t i) const { return Row[i]; }
    inline uint64_t Eight(int32_t i) const {
        uint64_t v;
        std::memcpy(&v, Row + i, 8);
        return v;
    }
};

struct TMappedIndices {
    const uint8_t* Row;
    const int32_t* Columns;
    TMappedIndices From(int64_t k) const { return {Row, Columns + k}; }
    inline uint8_t At(int32_t i) const { return Row[Columns[i]]; }
    inline uint64_t Eight(int32_t i) const {
        const int32_t* c = Columns + i;
        return uint64_t(Row[c[0]]) | uint64_t(Row[c[1]]) << 8 | uint64_t(Row[c[2]]) << 16 |
               uint64_t(Row[c[3]]) << 24 | uint64_t(Row[c[4]]) << 32 | uint64_t(Row[c[5]]) << 40 |
               uint64_t(Row[c[6]]) << 48 | uint64_t(Row[c[7]]) << 56;
    }
};

#if defined(__SSE2__) && defined(__x86_64__)
// The colours of eight indices packed in a 64-bit value, lowest byte first.
[[gnu::always_inline]] inline __m128i LookUp8(const uint16_t* t, uint64_t idx) {
    const uint64_t lo = uint64_t(t[idx & 255]) | uint64_t(t[(idx >> 8) & 255]) << 16 |
                        uint64_t(t[(idx >> 16) & 255]) << 32 | uint64_t(t[(idx >> 24) & 255]) << 48;
    const uint64_t hi = uint64_t(t[(idx >> 32) & 255]) | uint64_t(t[(idx >> 40) & 255]) << 16 |
                        uint64_t(t[(idx >> 48) & 255]) << 32 | uint64_t(t[idx >> 56]) << 48;
    return _mm_set_epi64x(static_cast<int64_t>(hi), static_cast<int64_t>(lo));
}

// BlendPixel on eight pixels: every channel sum fits in 16 bits.
[[gnu::always_inline]] inline __m128i Blend8(__m128i s, __m128i d, __m128i srcFactor,
                                             __m128i dstFactor) {
    const __m128i m31 = _mm_set1_epi16(31), m63 = _mm_set1_epi16(63);
    auto channel = [&](__m128i sc, __m128i dc) {
        return _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(sc, srcFactor), _mm_mullo_epi16(dc, dstFactor)), 8);
    };
    const __m128i r = channel(_mm_srli_epi16(s, 11), _mm_srli_epi16(d, 11));
    const __m128i g = channel(_mm_and_si128(_mm_srli_epi16(s, 5), m63), _mm_and_si128(_mm_srli_epi16(d, 5), m63));
    const __m128i b = channel(_mm_and_si128(s, m31), _mm_and_si128(d, m31));
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, 11), _mm_slli_epi16(g, 5)), b);
}
#endif

// Writes count pixels of a span, eight at a time where the processor can.
template <class Writer, class Indices>
[[gnu::always_inline]] inline void WriteSpan(uint16_t* d, int32_t count, const Indices& src,
                                             const Writer& write) {
    int32_t i = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    const __m128i srcFactor = _mm_set1_epi16(static_cast<int16_t>(write.SrcFactor));
    const __m128i dstFactor = _mm_set1_epi16(static_cast<int16_t>(write.DstFactor));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= count; i += 8) {
        const uint64_t idx = src.Eight(i);
        if constexpr (Writer::IsKeyed) {
            if (idx == 0) continue;
        }
        __m128i s = LookUp8(write.Table, idx);
        __m128i* out = reinterpret_cast<__m128i*>(d + i);
        if constexpr (Writer::IsKeyed || Writer::IsBlended) {
            const __m128i dv = _mm_loadu_si128(out);
            if constexpr (Writer::IsBlended) s = Blend8(s, dv, srcFactor, dstFactor);
            if constexpr (Writer::IsKeyed) {
                const __m128i key = _mm_cmpeq_epi16(
                    _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<int64_t>(idx)), zero), zero);
                s = _mm_or_si128(_mm_and_si128(key, dv), _mm_andnot_si128(key, s));
            }
        }
        _mm_storeu_si128(out, s);
    }
#endif
    for (; i < count; ++i) write(d[i], src.At(i));
}

// WriteSpan for a span starting at board column x, leaving out the hidden
// run of its row.
template <class Writer, class Indices>
inline void WriteShown(uint16_t* d, int64_t x, int64_t count, const Indices& src,
                       const Writer& write, const TColumnRun& hidden) {
    if (hidden.Right > hidden.Left) {
        const int64_t a = std::clamp<int64_t>(hidden.Left - x, 0, count);
        const int64_t b = std::clamp<int64_t>(hidden.Right - x, 0, count);
        if (b > a) {
            if (a > 0) WriteSpan(d, static_cast<int32_t>(a), src, write);
            if (count > b) WriteSpan(d + b, static_cast<int32_t>(count - b), src.From(b), write);
            return;
        }
    }
    WriteSpan(d, static_cast<int32_t>(count), src, write);
}

// Whether a hidden run leaves out all of the count columns from x on.
inline bool Covers(const TColumnRun& hidden, int64_t x, int64_t count) {
    return hidden.Left <= x && hidden.Right >= x + count;
}

// Calls fn with std::true_type when the board hides runs, else with
// std::false_type: a draw tests once, and with nothing hidden writes its rows
// with no look at the runs.
template <class Fn>
inline void WithHiding(bool hiding, Fn&& fn) {
    if (hiding)
        fn(std::true_type{});
    else
        fn(std::false_type{});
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
            otherLen = MulDiv(otherLen, len, old);
            otherPos += MulDiv(-pos, otherOld, old);
            pos = 0;
        }
    }
    if (pos + len > limit) {
        const int64_t old = len;
        len = limit - pos;
        if (old > 0) {
            otherLen = MulDiv(otherLen, len, old);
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
    map.reserve(static_cast<size_t>(std::max<int64_t>(last - first, 0)));
    int64_t kept = first;
    // Within 31 bits the product fits 64 bits: a plain division, which
    // truncates the same way.
    constexpr int64_t kSmall = int64_t(1) << 31;
    const bool small =
        first - origin > -kSmall && last - origin < kSmall && srcLen > -kSmall && srcLen < kSmall;
    for (int64_t p = first; p < last; ++p) {
        const int64_t s =
            base + (small ? (p - origin) * srcLen / destLen : MulDiv(p - origin, srcLen, destLen));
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

// The samples of a turned row: board column i of the span reads the sheet
// at (u + i du, v + i dv) in 16.16 fixed point.
struct TRotatedIndices {
    const uint8_t* Pixels;
    size_t Pitch;
    int64_t U, V, DU, DV;
    TRotatedIndices From(int64_t k) const {
        return {Pixels, Pitch, U + k * DU, V + k * DV, DU, DV};
    }
    inline uint8_t At(int32_t i) const {
        return Pixels[static_cast<size_t>((V + i * DV) >> 16) * Pitch +
                      static_cast<size_t>((U + i * DU) >> 16)];
    }
    inline uint64_t Eight(int32_t i) const {
        int64_t u = U + i * DU, v = V + i * DV;
        uint64_t r = 0;
        for (int k = 0; k < 8; ++k, u += DU, v += DV)
            r |= uint64_t(Pixels[static_cast<size_t>(v >> 16) * Pitch + static_cast<size_t>(u >> 16)])
                 << (8 * k);
        return r;
    }
};

inline int64_t FloorDiv(int64_t a, int64_t b) { // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Narrows first..last to the steps k of 0..count-1 at which p0 + k dp lies
// in lo..hi-1 (0 <= lo <= hi). False when the 32-bit value would wrap into
// lo..hi-1 somewhere in the row (then only a test at every step is exact).
// A value below 0 wraps to 2^32 plus it, which lies at or above hi as long
// as the value is not below hi - 2^32: such a step samples nothing, like a
// step past hi, so the row is still one run.
bool RotatedSpan(int64_t p0, int64_t dp, int64_t count, int64_t lo, int64_t hi, int64_t& first,
                 int64_t& last) {
    constexpr int64_t kLimit = int64_t(1) << 32;
    const int64_t floor = std::min<int64_t>(0, hi - kLimit);
    if (dp <= -kLimit || dp >= kLimit || p0 < floor || p0 >= kLimit) return false;
    const int64_t end = p0 + (count - 1) * dp;
    if (end < floor || end >= kLimit) return false;
    int64_t k0 = 0, k1 = 0;
    if (dp > 0) {
        k0 = -FloorDiv(p0 - lo, dp);
        k1 = -FloorDiv(p0 - hi, dp);
    } else if (dp < 0) {
        k0 = FloorDiv(p0 - hi, -dp) + 1;
        k1 = FloorDiv(p0 - lo, -dp) + 1;
    } else if (p0 >= lo && p0 < hi) {
        k1 = count;
    }
    first = std::max(first, std::clamp<int64_t>(k0, 0, count));
    last = std::min(last, std::clamp<int64_t>(k1, 0, count));
    return true;
}

// The start of row y of a picture of contiguous rows.
template <class Pixel>
Pixel* RowStart(Pixel* pixels, int32_t width, int32_t height, int32_t y) {
    Assert(y >= 0 && y < height, "NimbraSheet", __LINE__);
    return pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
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

namespace {
std::atomic<uint64_t> gSheetIdentities{0};
} // namespace

TNimbraSheet::TNimbraSheet()
    : ToneControl(this), ScreenToneControl(this), FIdentity(++gSheetIdentities) {
    ToneControl.Reset(false);
    ScreenToneControl.Reset(false);
}

void TNimbraSheet::SetSize(int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == FWidth && height == FHeight) return;
    ++FPixelWrites;
    FPixels.clear();
    FPixels.shrink_to_fit();
    FWidth = width;
    FHeight = height;
    FPixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
}

void TNimbraSheet::FreeImage() {
    ++FPixelWrites;
    FPixels.clear();
    FPixels.shrink_to_fit();
    FWidth = 0;
    FHeight = 0;
}

void TNimbraSheet::Clear() {
    ++FPixelWrites;
    std::fill(FPixels.begin(), FPixels.end(), uint8_t{0});
    Palette.fill(TPaletteEntry{});
    ColorTable.fill(0);
}

void TNimbraSheet::SetPaletteEntry(int32_t index, uint8_t r, uint8_t g, uint8_t b) {
    if (index < 0 || index > 255) throw EListError(index);
    Palette[static_cast<size_t>(index)].peRed = r;
    Palette[static_cast<size_t>(index)].peGreen = g;
    Palette[static_cast<size_t>(index)].peBlue = b;
}

void TNimbraSheet::UpdateColorTable() {
    const TNimbraColorControl& own = ToneControl;
    const TNimbraColorControl& screen = ScreenToneControl;
    auto combined = [](int32_t a, int32_t b) { return ClampInt(int64_t(a) + b - 100, 0, 200); };
    const int32_t tR = combined(own.Red, screen.Red);
    const int32_t tG = combined(own.Green, screen.Green);
    const int32_t tB = combined(own.Blue, screen.Blue);
    const int32_t tGray = combined(own.Gray, screen.Gray);

    // Tone, flashes and brightness work on each channel alone: compose them
    // into one table per channel; only the gray step mixes channels.
    const int32_t levels[2] = {std::clamp(own.FlashLevel, 0, 32), std::clamp(screen.FlashLevel, 0, 32)};
    auto flash = [](int32_t c) { return std::clamp(c, 0, 31); };
    const int32_t flashR[2] = {flash(own.FlashRed), flash(screen.FlashRed)};
    const int32_t flashG[2] = {2 * flash(own.FlashGreen), 2 * flash(screen.FlashGreen)};
    const int32_t flashB[2] = {flash(own.FlashBlue), flash(screen.FlashBlue)};
    const int32_t bright = std::clamp(Brightness, 0, 200);
    uint8_t lutR[32], lutG[64], lutB[32];
    BuildChannelTable(lutR, 31, tR, flashR, levels, bright);
    BuildChannelTable(lutG, 63, tG, flashG, levels, bright);
    BuildChannelTable(lutB, 31, tB, flashB, levels, bright);

    // The palette in 5/6/5 bits through the gray step, then the tables.
    uint16_t channels[3][256];
    GrayStep(Palette, tGray, channels);
    for (size_t i = 0; i < 256; ++i)
        ColorTable[i] = To565(lutR[channels[0][i]], lutG[channels[1][i]], lutB[channels[2][i]]);
}

void TNimbraSheet::RotateHue(int32_t degrees) {
    if (degrees != 0) {
        for (size_t i = 1; i < 256; ++i) {
            TPaletteEntry& e = Palette[i];
            const int32_t red = e.peRed, green = e.peGreen, blue = e.peBlue;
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
            e.peRed = toByte(outR);
            e.peGreen = toByte(outG);
            e.peBlue = toByte(outB);
        }
    }
    UpdateColorTable();
}

uint8_t* TNimbraSheet::ScanLine(int32_t y) {
    ++FPixelWrites;
    return RowStart(FPixels.data(), FWidth, FHeight, y);
}

const uint8_t* TNimbraSheet::ScanLine(int32_t y) const {
    return RowStart(FPixels.data(), FWidth, FHeight, y);
}

// ---- loading ---------------------------------------------------------------

void LoadImageFile(TBitmap& bitmap, const std::string& fileName) {
    ConcerningFile(fileName, [&] {
        TFileStream stream(fileName, TFileMode::fmOpenRead);
        uint8_t head[4] = {0, 0, 0, 0};
        stream.Read(head, 4);
        stream.SetPosition(0);
        if (head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G')
            ReadPng(bitmap, stream);
        else if (std::memcmp(head, "XYZ1", 4) == 0)
            ReadXyz(bitmap, stream);
        else
            ReadBmp(bitmap, stream);
        if (bitmap.Empty()) throw EInvalidGraphic("Invalid Bitmap Image.");
    });
}

void TNimbraSheet::LoadFromBitmap(const TBitmap& bitmap, TPoint origin) {
    if (bitmap.PixelFormat() != TPixelFormat::pf8bit) throw EInvalidGraphic("Inavlid image format");
    if (AutoSize) SetSize(bitmap.Width(), bitmap.Height());
    // Bitmap (bx, by) goes to sheet (bx - origin.X, by - origin.Y).
    const int64_t bx0 = std::max<int64_t>(origin.X, 0), by0 = std::max<int64_t>(origin.Y, 0);
    const int64_t bx1 = std::min<int64_t>(bitmap.Width(), int64_t(origin.X) + FWidth);
    const int64_t by1 = std::min<int64_t>(bitmap.Height(), int64_t(origin.Y) + FHeight);
    if (origin.X == 0 && bx1 > 0 && bx1 == FWidth && bx1 == bitmap.Width() && by1 > by0) {
        // Whole rows on both sides: one block, however narrow the rows.
        std::memcpy(ScanLine(static_cast<int32_t>(by0 - origin.Y)),
                    bitmap.ScanLine(static_cast<int>(by0)),
                    static_cast<size_t>(by1 - by0) * static_cast<size_t>(FWidth));
    } else {
        for (int64_t by = by0; by < by1 && bx1 > bx0; ++by)
            std::memcpy(ScanLine(static_cast<int32_t>(by - origin.Y)) + (bx0 - origin.X),
                        bitmap.ScanLine(static_cast<int>(by)) + bx0,
                        static_cast<size_t>(bx1 - bx0));
    }
    Palette = bitmap.Palette();
    UpdateColorTable();
}

template <class Load>
void TNimbraSheet::ClearAndLoad(bool raiseErrors, Load&& load) {
    Clear();
    try {
        load();
    } catch (...) {
        Clear();
        if (raiseErrors) throw;
    }
}

void TNimbraSheet::LoadFromFileAt(const std::string& fileName, TPoint origin, bool raiseErrors) {
    ClearAndLoad(raiseErrors, [&] {
        if (fileName.empty()) return;
        TBitmap bitmap;
        LoadImageFile(bitmap, fileName);
        LoadFromBitmap(bitmap, origin);
    });
}

void TNimbraSheet::LoadFromFile(const std::string& fileName, bool raiseErrors) {
    LoadFromFileAt(fileName, TPoint{0, 0}, raiseErrors);
}

void TNimbraSheet::LoadFromResourceFile(const std::string& name, std::string_view folder,
                                        TPoint origin, bool raiseErrors) {
    std::string path;
    if (name.empty() || FindResourceFile(name, folder, ImageExts, path)) {
        LoadFromFileAt(path, origin, raiseErrors);
        return;
    }
    ClearAndLoad(raiseErrors, [&] { throw NoSuchImageError(name, folder); });
}

void TNimbraSheet::LoadFromResourceName(const TResourceTable& module, const std::string& name,
                                        bool raiseErrors) {
    ClearAndLoad(raiseErrors, [&] {
        const std::span<const uint8_t> bytes = LoadResource(module, name, "BITMAP");
        TMemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        TBitmap bitmap;
        ReadBmp(bitmap, stream);
        LoadFromBitmap(bitmap, TPoint{0, 0});
    });
}

void TNimbraSheet::LoadFromXyzResource(const TResourceTable& module, const std::string& name,
                                       bool raiseErrors) {
    ClearAndLoad(raiseErrors, [&] {
        const std::span<const uint8_t> bytes = LoadResource(module, name, "XYZ");
        TMemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        TBitmap bitmap;
        ReadXyz(bitmap, stream);
        LoadFromBitmap(bitmap, TPoint{0, 0});
    });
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

// True when every pixel of r (cut to the sheet) satisfies the test.
template <class Test>
bool EveryPixel(const TNimbraSheet& sheet, const TRect& r, Test test) {
    const TRect c = IntersectRect(r, sheet.GetBoundsRect());
    for (int32_t y = c.Top; y < c.Bottom; ++y) {
        const uint8_t* row = sheet.ScanLine(y);
        if (!std::all_of(row + c.Left, row + c.Right, test)) return false;
    }
    return true;
}

bool TNimbraSheet::IsRectTransparent(const TRect& r) const {
    return EveryPixel(*this, r, [](uint8_t p) { return p == 0; });
}

bool TNimbraSheet::IsRectOpaque(const TRect& r) const {
    return EveryPixel(*this, r, [](uint8_t p) { return p != 0; });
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

namespace {
std::atomic<uint64_t> gBoardIdentities{0};
} // namespace

uint64_t TNimbraBoard::NewBoardIdentity() {
    return ++gBoardIdentities;
}

void TNimbraBoard::MarkRows(int32_t top, int32_t bottom) {
    if (top >= bottom) return;
    const uint64_t now = ++FWrites;
    std::fill(FRowWrites.begin() + top, FRowWrites.begin() + bottom, now);
}

void TNimbraBoard::SetSize(int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width != FWidth || height != FHeight) {
        FPixels.clear();
        FPixels.shrink_to_fit();
        FWidth = width;
        FHeight = height;
        FPixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        FRowWrites.assign(static_cast<size_t>(height), 0);
    }
    Clear();
}

void TNimbraBoard::Clear() {
    MarkAllRows();
    std::fill(FPixels.begin(), FPixels.end(), uint16_t{0});
}

uint16_t* TNimbraBoard::ScanLine(int32_t y) {
    uint16_t* row = RowStart(FPixels.data(), FWidth, FHeight, y);
    FRowWrites[static_cast<size_t>(y)] = ++FWrites;
    return row;
}

const uint16_t* TNimbraBoard::ScanLine(int32_t y) const {
    return RowStart(FPixels.data(), FWidth, FHeight, y);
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
    presenter.PresentRows(FPixels.data(), FWidth, FHeight, RowPitch(), r,
                          TPresentRows{FIdentity, FWrites, FRowWrites.data(), FAllRowsWritten});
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

void TNimbraBoard::HideRuns(std::span<const TColumnRun> runs) {
    if (runs.size() == static_cast<size_t>(FHeight))
        FHidden.assign(runs.begin(), runs.end());
    else
        FHidden.clear();
}

void TNimbraBoard::TakeBrightness(TNimbraSheet& sheet) const {
    if (sheet.Brightness != Brightness) {
        sheet.Brightness = Brightness;
        sheet.UpdateColorTable();
    }
}

namespace {

// The colours of the last large opaque sheet drawn, with the sheet's
// identity and count of writes, and a copy of the colour table they came
// from. A picture drawn unchanged frame after frame (a title, a backdrop) is
// then copied row by row instead of looked up pixel by pixel. Every write to
// a sheet's indices counts (see TNimbraSheet::PixelWrites), and the colour
// table, which anyone may change, is compared in full before any use, so a
// hit draws exactly what the lookup would; a sheet that keeps changing stops
// being kept for a while.
struct TOpaqueColours {
    uint64_t Sheet = 0; // its identity; 0 none
    uint64_t Writes = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    std::array<uint16_t, 256> Table{};
    std::vector<uint16_t> Colours;
    // The board they were last copied onto, where, and its count of writes
    // just after: rows not written since still show them.
    uint64_t Board = 0; // its identity; 0 none
    uint64_t BoardWrites = 0;
    TCopyArea Area{};
    int32_t Misses = 0; // in a row
    int32_t Pause = 0;  // draws left before the next try
};

// Draws of at least this many pixels, from a sheet at most twice their size.
constexpr int64_t kKeptArea = 160 * 120;
// Two misses in a row pause the keeping for this many draws.
constexpr int32_t kKeptMisses = 2;
constexpr int32_t kKeptPause = 60;

thread_local TOpaqueColours gOpaque;
thread_local int64_t gKeptDraws = 0;

// The kept colours of the sheet, refreshed on a miss; nullptr while paused.
const uint16_t* OpaqueColours(const TNimbraSheet& sheet) {
    TOpaqueColours& k = gOpaque;
    if (k.Pause > 0) {
        --k.Pause;
        return nullptr;
    }
    if (k.Sheet == sheet.Identity() && k.Writes == sheet.PixelWrites() &&
        k.Width == sheet.Width() && k.Height == sheet.Height() && k.Table == sheet.ColorTable) {
        k.Misses = 0;
        ++gKeptDraws;
        return k.Colours.data();
    }
    if (++k.Misses >= kKeptMisses) {
        k.Misses = 0;
        k.Pause = kKeptPause;
        k.Sheet = 0;
        k.Board = 0;
        return nullptr;
    }
    const size_t count = static_cast<size_t>(sheet.Width()) * static_cast<size_t>(sheet.Height());
    k.Board = 0;
    k.Sheet = sheet.Identity();
    k.Writes = sheet.PixelWrites();
    k.Width = sheet.Width();
    k.Height = sheet.Height();
    k.Table = sheet.ColorTable;
    k.Colours.resize(count);
    const TPixelWriter<false, false> write{k.Table.data(), 0, 0};
    WriteSpan(k.Colours.data(), static_cast<int32_t>(count), TRowIndices{sheet.Pixels()}, write);
    return k.Colours.data();
}

} // namespace

int64_t KeptPictureDraws() {
    return gKeptDraws;
}

void TNimbraBoard::Draw(int32_t x, int32_t y, TNimbraSheet& sheet, const TRect& srcRect) {
    TakeBrightness(sheet);
    TCopyArea a;
    if (!ClipCopy(x, y, srcRect, sheet.Width(), sheet.Height(), FWidth, FHeight, a)) return;
    const int64_t area = int64_t{a.Width} * a.Height;
    if (FHidden.empty() && !sheet.Transparent && sheet.Opacity >= 255 && area >= kKeptArea &&
        int64_t{sheet.Width()} * sheet.Height() <= 2 * area) {
        if (const uint16_t* colours = OpaqueColours(std::as_const(sheet))) {
            TOpaqueColours& k = gOpaque;
            // Copied here before, to the same place: only the rows written
            // since need the picture again.
            const bool shown = k.Board == FIdentity && k.Area.DstX == a.DstX &&
                               k.Area.DstY == a.DstY && k.Area.Width == a.Width &&
                               k.Area.Height == a.Height && k.Area.SrcX == a.SrcX &&
                               k.Area.SrcY == a.SrcY;
            const uint64_t since = shown ? k.BoardWrites : 0;
            const size_t srcPitch = static_cast<size_t>(sheet.Width()),
                         dstPitch = static_cast<size_t>(FWidth);
            const size_t bytes = static_cast<size_t>(a.Width) * sizeof(uint16_t);
            const uint16_t* s =
                colours + static_cast<size_t>(a.SrcY) * srcPitch + static_cast<size_t>(a.SrcX);
            uint16_t* d = FPixels.data() + static_cast<size_t>(a.DstY) * dstPitch +
                          static_cast<size_t>(a.DstX);
            if (!shown) MarkRows(a.DstY, a.DstY + a.Height);
            for (int32_t j = 0; j < a.Height; ++j, s += srcPitch, d += dstPitch) {
                if (shown) {
                    if (RowWrites(a.DstY + j) <= since) continue;
                    FRowWrites[static_cast<size_t>(a.DstY + j)] = ++FWrites;
                }
                std::memcpy(d, s, bytes);
            }
            k.Board = FIdentity;
            k.BoardWrites = FWrites;
            k.Area = a;
            return;
        }
    }
    // Clipped: the rows are walked by pointer, with no check per row.
    const size_t srcPitch = static_cast<size_t>(sheet.Width()),
                 dstPitch = static_cast<size_t>(FWidth);
    const uint8_t* src = std::as_const(sheet).Pixels() + static_cast<size_t>(a.SrcY) * srcPitch +
                         static_cast<size_t>(a.SrcX);
    uint16_t* dst =
        FPixels.data() + static_cast<size_t>(a.DstY) * dstPitch + static_cast<size_t>(a.DstX);
    MarkRows(a.DstY, a.DstY + a.Height);
    WithWriter(sheet, [&](const auto& write) {
        const uint8_t* s = src;
        uint16_t* d = dst;
        if (FHidden.empty()) {
            // Small draws (tiles, characters) are most draws: no test per row.
            for (int32_t j = 0; j < a.Height; ++j, s += srcPitch, d += dstPitch)
                WriteSpan(d, a.Width, TRowIndices{s}, write);
            return;
        }
        for (int32_t j = 0; j < a.Height; ++j, s += srcPitch, d += dstPitch)
            WriteShown(d, a.DstX, a.Width, TRowIndices{s}, write, FHidden[a.DstY + j]);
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
    // Each source row is sampled once into a row of indices, which every
    // board row that shows it then writes as a plain row.
    thread_local std::vector<uint8_t> sampled;
    sampled.resize(count);
    uint8_t* line = sampled.data();
    const uint8_t* pixels = std::as_const(sheet).Pixels();
    const size_t srcPitch = static_cast<size_t>(sheet.Width()),
                 dstPitch = static_cast<size_t>(FWidth);
    uint16_t* first =
        FPixels.data() + static_cast<size_t>(plan.Y0) * dstPitch + static_cast<size_t>(plan.X0);
    MarkRows(plan.Y0, plan.Y0 + static_cast<int32_t>(plan.Rows.size()));
    WithWriter(sheet, [&](const auto& write) {
        WithHiding(!FHidden.empty(), [&](auto hiding) {
            int32_t shown = -1;
            uint16_t* d = first;
            for (size_t j = 0; j < plan.Rows.size(); ++j, d += dstPitch) {
                if constexpr (hiding)
                    if (Covers(FHidden[plan.Y0 + j], plan.X0, static_cast<int64_t>(count)))
                        continue;
                const int32_t row = plan.Rows[j];
                if (row != shown) {
                    const uint8_t* s = pixels + static_cast<size_t>(row) * srcPitch;
                    for (size_t i = 0; i < count; ++i)
                        line[i] = s[cols[i]];
                    shown = row;
                }
                if constexpr (hiding)
                    WriteShown(d, plan.X0, static_cast<int64_t>(count), TRowIndices{line}, write,
                               FHidden[plan.Y0 + j]);
                else
                    WriteSpan(d, static_cast<int32_t>(count), TRowIndices{line}, write);
            }
        });
    });
}

void TNimbraBoard::DrawZoom(int32_t x, int32_t y, TNimbraSheet& sheet, const TRect& srcRect,
                            int32_t halfW, int32_t halfH, double zoom) {
    if (zoom == 1.0) {
        Draw(SaturateToInt32(int64_t(x) - halfW), SaturateToInt32(int64_t(y) - halfH), sheet, srcRect);
        return;
    }
    const double hw = halfW * zoom, hh = halfH * zoom;
    StretchDraw(TRect{RoundHalfEven(x - hw), RoundHalfEven(y - hh), RoundHalfEven(x + hw),
                      RoundHalfEven(y + hh)},
                sheet, srcRect);
}

void TNimbraBoard::DrawRotate(int32_t x, int32_t y, TNimbraSheet& sheet, const TRect& srcRect,
                              int32_t ox, int32_t oy, int32_t angle, double zoom,
                              const TRect* shown) {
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

    // Only the part of the source rectangle inside the sheet (and the part
    // shown) is sampled.
    TRect area = IntersectRect(srcRect, sheet.GetBoundsRect());
    if (shown && sheet.Transparent) area = IntersectRect(area, *shown);
    if (area.IsEmpty()) return;
    const uint32_t areaL = static_cast<uint32_t>(area.Left), areaW = static_cast<uint32_t>(area.Width());
    const uint32_t areaT = static_cast<uint32_t>(area.Top), areaH = static_cast<uint32_t>(area.Height());

    // 16.16 fixed-point source steps per board column; u and v are 32 bits
    // wide and wrap, as unsigned values.
    const int64_t du = SaturateToInt64(c * 65536.0 / z);
    const int64_t dv = SaturateToInt64(-s * 65536.0 / z);
    const uint8_t* pixels = std::as_const(sheet).Pixels();
    const size_t pitch = static_cast<size_t>(sheet.Width());
    const double lx = double(left) - x;
    const int64_t count = right - left;
    const int64_t colLo = int64_t(areaL) << 16, colHi = int64_t(areaL + areaW) << 16;
    const int64_t rowLo = int64_t(areaT) << 16, rowHi = int64_t(areaT + areaH) << 16;
    WithWriter(sheet, [&](const auto& write) {
        WithHiding(!FHidden.empty(), [&](auto hiding) {
            for (int64_t row = top; row < bottom; ++row) {
                if constexpr (hiding)
                    if (Covers(FHidden[static_cast<size_t>(row)], left, count)) continue;
                const double ly = double(row) - y;
                const int64_t u0 =
                    SaturateToInt64(((lx * c + ly * s) / z + ox + srcRect.Left) * 65536.0);
                const int64_t v0 =
                    SaturateToInt64(((-lx * s + ly * c) / z + oy + srcRect.Top) * 65536.0);
                uint16_t* d = ScanLine(static_cast<int32_t>(row)) + left;
                int64_t first = 0, last = count;
                if (RotatedSpan(u0, du, count, colLo, colHi, first, last) &&
                    RotatedSpan(v0, dv, count, rowLo, rowHi, first, last)) {
                    // No wrap in this row: the samples inside the source are one run.
                    if (last > first) {
                        const TRotatedIndices src{
                            pixels, pitch, u0 + first * du, v0 + first * dv, du, dv};
                        if constexpr (hiding)
                            WriteShown(d + first, left + first, last - first, src, write,
                                       FHidden[static_cast<size_t>(row)]);
                        else
                            WriteSpan(d + first, static_cast<int32_t>(last - first), src, write);
                    }
                    continue;
                }
                uint32_t u = static_cast<uint32_t>(u0), v = static_cast<uint32_t>(v0);
                const uint32_t stepU = static_cast<uint32_t>(du), stepV = static_cast<uint32_t>(dv);
                if constexpr (hiding) {
                    const TColumnRun& hidden = FHidden[static_cast<size_t>(row)];
                    const int64_t hideFirst = hidden.Left - left, hideLast = hidden.Right - left;
                    for (int64_t k = 0; k < count; ++k, u += stepU, v += stepV) {
                        const uint32_t su = (u >> 16) - areaL, sv = (v >> 16) - areaT;
                        if (su < areaW && sv < areaH && (k < hideFirst || k >= hideLast))
                            write(d[k], pixels[(sv + areaT) * pitch + su + areaL]);
                    }
                } else {
                    for (int64_t k = 0; k < count; ++k, u += stepU, v += stepV) {
                        const uint32_t su = (u >> 16) - areaL, sv = (v >> 16) - areaT;
                        if (su < areaW && sv < areaH)
                            write(d[k], pixels[(sv + areaT) * pitch + su + areaL]);
                    }
                }
            }
        });
    });
}

void TNimbraBoard::DrawWave(int32_t x, int32_t y, TNimbraSheet& sheet, const TRect& srcRect,
                            int32_t ox, int32_t oy, int32_t amplitude, int32_t period,
                            int32_t phase, double zoom, const TRect* shown) {
    TakeBrightness(sheet);
    const int64_t srcW = int64_t(srcRect.Right) - srcRect.Left;
    const int64_t srcH = int64_t(srcRect.Bottom) - srcRect.Top;
    const int64_t halfX = TruncToInt(ox * zoom), halfY = TruncToInt(oy * zoom);
    const int64_t l0 = x - halfX, t0 = y - halfY, r0 = x + halfX, b0 = y + halfY;
    const int64_t destW = TruncToInt(srcW * zoom);
    const int64_t destH = TruncToInt(srcH * zoom);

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
    auto columnOf = [&](int64_t i) { return srcRect.Left + std::min(srcW - 1, MulDiv(srcW, i, spanX)); };

    // The column table covers every column any row can show; an absurd
    // amplitude falls back to a table per row.
    const int64_t maxShift =
        std::min<int64_t>(SaturateToInt64(std::fabs(double(amplitude) * zoom)), int64_t(1) << 40) + 1;
    const int64_t tableFirst = std::max<int64_t>(0, -l0 - maxShift);
    const int64_t tableLast = std::min<int64_t>(destW, FWidth - l0 + maxShift);
    const bool oneTable = tableLast - tableFirst <= (int64_t(1) << 16);
    // The mapping grows with i, so the columns inside the sheet are one run.
    std::vector<int32_t> columns;
    int64_t columnsFirst = 0, validFirst = 0, validLast = 0;
    // The columns inside the sheet follow one another (no zoom): a row is
    // then read straight.
    bool straight = false;
    auto fillColumns = [&](int64_t first, int64_t last) {
        columns.resize(static_cast<size_t>(std::max<int64_t>(last - first, 0)));
        columnsFirst = first;
        validFirst = last;
        validLast = first;
        straight = true;
        for (int64_t i = first; i < last; ++i) {
            const int64_t col = columnOf(i);
            columns[static_cast<size_t>(i - first)] = static_cast<int32_t>(col);
            if (col < colLo) continue;
            if (col >= colHi) break;
            if (validLast > validFirst && col != columns[static_cast<size_t>(i - 1 - first)] + 1)
                straight = false;
            validFirst = std::min(validFirst, i);
            validLast = i + 1;
        }
    };
    if (oneTable) fillColumns(tableFirst, tableLast);

    const uint8_t* pixels = std::as_const(sheet).Pixels();
    const size_t pitch = static_cast<size_t>(sheet.Width());
    WithWriter(sheet, [&](const auto& write) {
        WithHiding(!FHidden.empty(), [&](auto hiding) {
            for (int64_t dyRow = yFirst; dyRow < yLast; ++dyRow) {
                const int64_t j = dyRow - dy;
                const int64_t row =
                    sy + std::min(sh - 1, MulDiv(srcH, dyRow - t0, spanY) - (sy - srcRect.Top));
                if (row < sy || row >= rowHi) continue;
                if (shown && sheet.Transparent && (row < shown->Top || row >= shown->Bottom))
                    continue;
                const int32_t a =
                    static_cast<int32_t>((MulDiv(j * 256, sh, dh) / period + phase) & 255);
                const int64_t shift = TruncToInt(Sin256(a) * amplitude * zoom);
                int64_t first = std::max<int64_t>(0, -l0 - shift);
                int64_t last = std::min<int64_t>(destW, FWidth - l0 - shift);
                if (last <= first) continue;
                if (!oneTable) fillColumns(first, last);
                first = std::max(first, validFirst);
                last = std::min(last, validLast);
                if (last <= first) continue;
                const int64_t x0 = l0 + shift + first;
                uint16_t* d = ScanLine(static_cast<int32_t>(dyRow)) + x0;
                const uint8_t* line = pixels + static_cast<size_t>(row) * pitch;
                const int32_t* cols = columns.data() + (first - columnsFirst);
                if constexpr (hiding) {
                    const TColumnRun& hidden = FHidden[static_cast<size_t>(dyRow)];
                    if (straight)
                        WriteShown(d, x0, last - first, TRowIndices{line + cols[0]}, write, hidden);
                    else
                        WriteShown(d, x0, last - first, TMappedIndices{line, cols}, write, hidden);
                } else if (straight) {
                    WriteSpan(d, static_cast<int32_t>(last - first), TRowIndices{line + cols[0]},
                              write);
                } else {
                    WriteSpan(d, static_cast<int32_t>(last - first), TMappedIndices{line, cols},
                              write);
                }
            }
        });
    });
}

} // namespace kivo
