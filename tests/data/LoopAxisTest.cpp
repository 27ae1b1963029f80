// Positions and distances on an axis that loops: moved by whole periods
// into a range, as little as it takes.
#include <gtest/gtest.h>

#include <cstdint>

#include "data/LoopAxis.h"

namespace kivo {
namespace {

TEST(LoopAxis, BringIntoMovesByWholePeriodsAsLittleAsItTakes) {
    const struct {
        int64_t V, Lo, Hi, Period, Result;
    } cases[] = {
        // A range of one period: every value has one place.
        {-1, 0, 29, 30, 29},
        {30, 0, 29, 30, 0},
        {-61, 0, 29, 30, 29},
        {95, 0, 29, 30, 5},
        // A distance on a 30-tile axis in units, half the map either way.
        {-7424, -3840, 3839, 7680, 256},
        {3840, -3840, 3839, 7680, -3840},
        {-3840, -3840, 3839, 7680, -3840},
        {7680 * 3 + 5, -3840, 3839, 7680, 5},
        // A range wider than the period keeps what lies inside it.
        {-8, -8, 487, 480, -8},
        {487, -8, 487, 480, 487},
        {-9, -8, 487, 480, 471},
        {488, -8, 487, 480, 8},
        {-1000, -8, 487, 480, 440},
        // No period: unchanged.
        {-5, 0, 29, 0, -5},
        {-5, 0, -1, -3, -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.V << " into " << c.Lo << ".." << c.Hi);
        EXPECT_EQ(BringInto(c.V, c.Lo, c.Hi, c.Period), c.Result);
    }
}

TEST(LoopAxis, WrapIntoGivesAPositionOnTheAxis) {
    static_assert(WrapInto(-1, 20) == 19);
    static_assert(WrapInto(40, 20) == 0);
    static_assert(WrapInto(-256, 7680) == 7424);
    static_assert(WrapInto(int64_t{INT32_MIN}, 30) == 22);
    static_assert(WrapInto(-4, 0) == -4);
    EXPECT_EQ(WrapInto(7, 20), 7);
}

} // namespace
} // namespace kivo
