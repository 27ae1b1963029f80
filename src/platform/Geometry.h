// Points, rectangles and colours shared by the drawing code. A rectangle
// holds its left and top edge and the edge just past its right and bottom, so
// its width is Right - Left; a width or height of 0 or less is empty.
#pragma once

#include <algorithm>
#include <cstdint>

namespace kivo {

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    // 64-bit, so that no rectangle overflows.
    int64_t Width() const { return int64_t(Right) - Left; }
    int64_t Height() const { return int64_t(Bottom) - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

inline TPoint Point(int32_t x, int32_t y) { return TPoint{x, y}; }
inline TRect Rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return TRect{left, top, right, bottom};
}
// v, or the end of the 32-bit range that it lies beyond.
constexpr int32_t SaturateToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
// The rectangle of the given size with its top-left corner at (x, y); an
// edge beyond the 32-bit range stops at its end.
inline TRect Bounds(int32_t x, int32_t y, int32_t width, int32_t height) {
    return TRect{x, y, SaturateToInt32(int64_t(x) + width), SaturateToInt32(int64_t(y) + height)};
}
// The common part of two rectangles; empty (all zero) when they do not meet.
inline TRect IntersectRect(const TRect& a, const TRect& b) {
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
    if (r.IsEmpty()) return TRect{};
    return r;
}

// A colour as the class library passes it: 0x00BBGGRR, 8 bits per channel.
using TColor = uint32_t;
inline TColor RGBColor(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}
inline uint8_t GetRValue(TColor c) { return static_cast<uint8_t>(c); }
inline uint8_t GetGValue(TColor c) { return static_cast<uint8_t>(c >> 8); }
inline uint8_t GetBValue(TColor c) { return static_cast<uint8_t>(c >> 16); }

} // namespace kivo
