/*
 * Counts how many output pixels fall on each source column, then sums the counts into the start
 * offsets at which Scale stores its blocks.
 */
#include "platform/RowScaler.h"

#include <algorithm>

namespace kivo {

void TRowScaler::Plan(int left, int right, int x0, int x1, int width) {
    const int outW = right - left;
    FOutputWidth = std::max(x1 - x0, 0);
    FStarts.clear();
    FSpans.clear();
    FMaxSpan = 0;
    FIdentity = false;
    std::fill(std::begin(FFitting), std::end(FFitting), 0);
    if (FOutputWidth == 0 || outW <= 0 || width <= 0) return;
    auto column = [&](int x) {
        return static_cast<int>(static_cast<int64_t>(x - left) * width / outW);
    };
    FFirstColumn = column(x0);
    const int lastColumn = column(x1 - 1);
    FStarts.assign(static_cast<size_t>(lastColumn - FFirstColumn + 1), 0);
    FSpans.assign(FStarts.size(), 0);
    for (int x = x0; x < x1; ++x)
        ++FSpans[static_cast<size_t>(column(x) - FFirstColumn)];
    int start = 0;
    for (size_t c = 0; c < FStarts.size(); ++c) {
        FStarts[c] = start;
        start += FSpans[c];
        FMaxSpan = std::max(FMaxSpan, FSpans[c]);
    }
    // Narrowing also gives a widest span of 1, but its skipped columns have span 0, so the counts
    // must match too.
    FIdentity = FMaxSpan == 1 && static_cast<int>(FStarts.size()) == FOutputWidth;
    // Starts 0, 3, 6 in 9 pixels: blocks of 4 fit at 0 and 3, but 6 + 4 passes 9, so FFitting[4]
    // is 2 and Tail writes the last column.
    for (int block = 1; block <= 16; ++block) {
        int fitting = 0;
        while (fitting < ShownColumns() &&
               FStarts[static_cast<size_t>(fitting)] + block <= FOutputWidth)
            ++fitting;
        FFitting[block] = fitting;
    }
}

} // namespace kivo
