#include "platform/DateTime.h"

#include <atomic>
#include <ctime>

namespace kivo {

namespace {
std::atomic<bool> Fixed{false};
std::atomic<double> FixedValue{0.0};
} // namespace

double NowDateTime() {
    if (Fixed.load()) return FixedValue.load();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    // Days from 1899-12-30 to 1970-01-01 are 25569; the local fields are
    // counted as if they were UTC to keep the offset of the time zone.
    std::tm copy = local;
    const time_t asUtc = timegm(&copy);
    const double days = static_cast<double>(asUtc) / 86400.0 + 25569.0;
    return days + static_cast<double>(now.tv_nsec) / 1e9 / 86400.0;
}

void SetFixedDateTime(std::optional<double> value) {
    FixedValue = value.value_or(0.0);
    Fixed = value.has_value();
}

} // namespace kivo
