// The local date and time as a day count: days since 30 December 1899, the
// time of day as the fraction (the form the save files keep).
#pragma once

#include <optional>

namespace kivo {

// The current local date and time, or the fixed value a test set.
double NowDateTime();
// Fixes the value NowDateTime returns (tests); nothing restores the clock.
void SetFixedDateTime(std::optional<double> value);

} // namespace kivo
