// The allocation meter that the load-cost tests rely on sees what it must.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "support/AllocationMeter.h"

namespace kivo::test {
namespace {

TEST(AllocationMeterTest, CountsBytesCallsAndPeak) {
    TAllocationMeter meter;
    {
        // This takes at least two allocations, the vector object and its 1 MiB buffer.
        auto block = std::make_unique<std::vector<char>>(1 << 20);
        EXPECT_GE(meter.LiveBytes(), 1 << 20);
    }
    EXPECT_GE(meter.PeakBytes(), 1 << 20);
    // The upper limit shows that the block is not counted twice.
    EXPECT_LT(meter.PeakBytes(), 2 << 20);
    // Freeing lowers the live figure but must leave the peak and the totals alone.
    EXPECT_LT(meter.LiveBytes(), 1024);
    EXPECT_GE(meter.AllocatedBytes(), 1 << 20);
    EXPECT_GE(meter.Allocations(), 2);

    meter.Restart();
    EXPECT_EQ(meter.PeakBytes(), 0);
    EXPECT_EQ(meter.Allocations(), 0);
    std::vector<std::unique_ptr<int>> small;
    for (int i = 0; i < 100; ++i)
        small.push_back(std::make_unique<int>(i));
    // The vector's own growth allocates too, so 100 is a lower limit.
    EXPECT_GE(meter.Allocations(), 100);
    EXPECT_GE(meter.LiveBytes(), 100 * static_cast<int64_t>(sizeof(int)));
}

} // namespace
} // namespace kivo::test
