// The row widening of the window-surface presentation against the plain
// rule it must follow: output column x shows source column
// (x - left) * width / (right - left), for every geometry of a table
// (whole and fractional scales, narrowing, a picture cut by the output's
// edges, odd widths) and both pixel sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/RowScaler.h"

namespace kivo {
namespace {

struct TGeometry {
    int Left, Right, X0, X1, Width;
};

const TGeometry kGeometries[] = {
    {0, 320, 0, 320, 320},                            // one to one
    {0, 640, 0, 640, 320},                            // twice
    {0, 1280, 0, 1280, 320},                          // four times: a full screen of 1280 x 1024
    {0, 1024, 0, 1024, 320},                          // 3.2 times: spans of 3 and 4
    {0, 1366, 0, 1366, 320},                          // 4.27 times: spans of 4 and 5
    {0, 1920, 0, 1920, 320},                          // six times
    {0, 2880, 0, 2880, 320},                          // nine times: wider than eight
    {0, 5440, 0, 5440, 320},                          // 17 times: wider than every block
    {160, 480, 160, 480, 320},                        // centred, one to one
    {-37, 603, 0, 600, 320},                          // cut on both sides
    {5, 972, 5, 900, 321},                            // odd sizes, cut on the right
    {0, 7, 0, 7, 3},                                  // tiny
    {0, 1, 0, 1, 1},           {0, 200, 0, 200, 320}, // narrowed: some columns shown by no pixel
    {-3, 101, 0, 100, 317},                           // narrowed and cut
    {0, 333, 0, 333, 320},                            // barely wider: a few spans of 2
};

template <class Pixel> void Check(const TGeometry& g) {
    TRowScaler scaler;
    scaler.Plan(g.Left, g.Right, g.X0, g.X1, g.Width);
    const int n = g.X1 - g.X0;
    ASSERT_EQ(scaler.OutputWidth(), n);
    std::vector<Pixel> source(static_cast<size_t>(g.Width));
    for (int c = 0; c < g.Width; ++c)
        source[static_cast<size_t>(c)] = static_cast<Pixel>(0x5A5A0000u + 7u * c + 1u);
    // Room around the row, to see that nothing is written outside it.
    constexpr int kGuard = 40;
    const Pixel guard = static_cast<Pixel>(0xDEADBEEFu);
    std::vector<Pixel> out(static_cast<size_t>(n + 2 * kGuard), guard);
    scaler.Scale(out.data() + kGuard, source.data() + scaler.FirstColumn());
    for (int i = 0; i < kGuard; ++i) {
        EXPECT_EQ(out[static_cast<size_t>(i)], guard) << "before the row";
        EXPECT_EQ(out[static_cast<size_t>(kGuard + n + i)], guard) << "after the row";
    }
    for (int x = g.X0; x < g.X1; ++x) {
        const int64_t column = static_cast<int64_t>(x - g.Left) * g.Width / (g.Right - g.Left);
        ASSERT_EQ(out[static_cast<size_t>(kGuard + x - g.X0)], source[static_cast<size_t>(column)])
            << "output column " << x << " of " << g.Left << ".." << g.Right << " from " << g.Width;
    }
}

TEST(RowScalerTest, EveryOutputPixelShowsItsNearestSourceColumn) {
    for (const TGeometry& g : kGeometries) {
        SCOPED_TRACE(testing::Message() << g.Left << ".." << g.Right << " cut to " << g.X0 << ".."
                                        << g.X1 << ", " << g.Width << " columns");
        Check<uint32_t>(g);
        Check<uint16_t>(g);
    }
}

TEST(RowScalerTest, OnlyOneToOneIsACopy) {
    TRowScaler scaler;
    scaler.Plan(0, 320, 0, 320, 320);
    EXPECT_TRUE(scaler.IsIdentity());
    scaler.Plan(0, 640, 0, 640, 320);
    EXPECT_FALSE(scaler.IsIdentity());
    EXPECT_EQ(scaler.ShownColumns(), 320);
    scaler.Plan(0, 200, 0, 200, 320);
    EXPECT_FALSE(scaler.IsIdentity());
    scaler.Plan(-37, 603, 0, 600, 320);
    EXPECT_GT(scaler.FirstColumn(), 0);
}

} // namespace
} // namespace kivo
