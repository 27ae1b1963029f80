// The folders the program needs, a clamp, safe integer division and a
// letter test. Paths are
// native (see platform/Folders.h): folders end with '/', the platform's
// delimiter, which AddTrailingBackslash appends.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

namespace kivo {

// Shell special folders that GetSpecialFolderDir knows.
inline constexpr int CSIDL_DESKTOP = 0;
inline constexpr int CSIDL_PERSONAL = 5;

// The folder of the path the program was started by, with its trailing '/'.
std::string GetExeDir();
// Path with the delimiter appended unless it already ends with one.
std::string AddTrailingBackslash(const std::string& Path);
// The temporary folder with its trailing delimiter.
std::string GetTempDir();
// The special folder's path with a trailing delimiter; raises Exception when
// it cannot be found or the CSIDL is not one of the above.
std::string GetSpecialFolderDir(int CSIDL);
// The user's documents folder, else the home folder (GetDocumentsOrHomeFolder);
// when not even the home folder is there, the desktop folder.
std::string GetMyDocumentsDir();

constexpr int Clamp(int Value, int Min, int Max) {
    return Value < Min ? Min : (Value > Max ? Max : Value);
}
// a / b and a % b as C++ divides integers (truncated toward zero), for
// every pair of numbers a game or save file can hold: a divisor of 0 gives
// 0, and the smallest number divided by -1, whose quotient does not fit,
// gives the largest number (and the remainder 0).
template <class T> constexpr T SafeDiv(T a, T b) {
    static_assert(std::is_integral_v<T> && std::is_signed_v<T>);
    if (b == 0) return 0;
    if (b == -1) return a == std::numeric_limits<T>::min() ? std::numeric_limits<T>::max() : -a;
    return a / b;
}
template <class T> constexpr T SafeMod(T a, T b) {
    static_assert(std::is_integral_v<T> && std::is_signed_v<T>);
    return b == 0 || b == -1 ? 0 : a % b;
}
// a x b, or the nearest 64-bit number when the product does not fit.
constexpr int64_t MulSaturated(int64_t a, int64_t b) {
    int64_t product = 0;
    if (!__builtin_mul_overflow(a, b, &product)) return product;
    return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min()
                              : std::numeric_limits<int64_t>::max();
}
// Counts value up by one; the largest number stays as it is.
constexpr void IncSaturated(int32_t& value) {
    if (value < std::numeric_limits<int32_t>::max()) ++value;
}
// a mod n from 0 to n - 1, also for a negative a (n > 0).
constexpr int32_t PositiveMod(int32_t a, int32_t n) {
    const int32_t r = a % n;
    return r < 0 ? r + n : r;
}
// The divisor of one easing step, value += (target - value) / divisor, with
// framesLeft frames to go: framesLeft + 1, and 1 for no frames or fewer.
constexpr double EaseDivisor(int32_t framesLeft) {
    return static_cast<double>(framesLeft > 0 ? framesLeft : 0) + 1.0;
}
// True for "A".."Z" and "a".."z" only.
constexpr bool IsAlpha(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}

} // namespace kivo
