// Arithmetic on an axis that loops (a map that wraps, a repeating image):
// a position or a distance along it is moved by whole periods into the
// range its user wants.
#pragma once

#include <cstdint>

namespace kivo {

// v moved by whole periods into lo..hi, as little as it takes: a value
// below lo lands in lo..lo+period-1, then a value above hi in
// hi-period+1..hi; a value inside stays. Unchanged when period is not
// positive.
constexpr int64_t BringInto(int64_t v, int64_t lo, int64_t hi, int64_t period) {
    if (period <= 0) return v;
    const auto rest = [period](int64_t d) {
        const int64_t r = d % period;
        return r < 0 ? r + period : r;
    };
    if (v < lo) v = lo + rest(v - lo);
    if (v > hi) v = hi - rest(hi - v);
    return v;
}

// v wrapped into 0..size-1; unchanged when size is not positive.
constexpr int64_t WrapInto(int64_t v, int64_t size) {
    return BringInto(v, 0, size - 1, size);
}

} // namespace kivo
