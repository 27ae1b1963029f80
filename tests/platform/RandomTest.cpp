// The program's random source.
#include <gtest/gtest.h>

#include "platform/Random.h"
#include "support/MapBuilder.h"

namespace kivo {
namespace {

using test::TScopedRandom;
using test::TScriptedRandom;

TEST(Random, SeededGeneratorsRepeatAndStayInRange) {
    TRandomGenerator a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        const int32_t n = 1 + i % 37;
        const int32_t va = a.Random(n);
        EXPECT_EQ(va, b.Random(n));
        EXPECT_GE(va, 0);
        EXPECT_LT(va, n);
        // The third generator draws in every round to stay in step; a range of 1 always gives
        // equal values, so one difference anywhere is enough.
        differs |= va != c.Random(n);
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(a.Random(1), 0);
    EXPECT_EQ(a.Random(0), 0);
    EXPECT_EQ(a.Random(-5), 0);
}

TEST(Random, InstalledSourceIsUsedUntilRemoved) {
    TScriptedRandom source({3, 9});
    {
        TScopedRandom scope(source);
        EXPECT_EQ(Random(10), 3);
        // The scripted 9 is brought into the range, 9 % 5 = 4; once the script is used up, the
        // source gives 0.
        EXPECT_EQ(Random(5), 4);
        EXPECT_EQ(Random(5), 0);
    }
    RandSeed(7);
    const int32_t first = Random(1000);
    RandSeed(7);
    EXPECT_EQ(Random(1000), first);
    // Still three entries: the draws after the scope did not reach the scripted source.
    EXPECT_EQ(source.Ranges, (std::vector<int32_t>{10, 5, 5}));
}

} // namespace
} // namespace kivo
