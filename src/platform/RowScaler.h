// Nearest-neighbour widening (or narrowing) of one row of pixels, as the
// window-surface presentation scales the screen: output column x of a
// picture drawn over left..right shows source column
// (x - left) * width / (right - left). The plan is made once per geometry;
// each row is then widened without a branch per pixel: every source pixel
// is stored as a block of the widest span, and the next one overwrites
// what reaches into its own span.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace kivo {

class TRowScaler {
public:
    // Output columns x0..x1-1 of a picture of width source columns drawn
    // over left..right (x0 < x1, left <= x0, x1 <= right, width > 0).
    void Plan(int left, int right, int x0, int x1, int width);

    // The first source column shown and how many from it are.
    int FirstColumn() const { return FFirstColumn; }
    int ShownColumns() const { return static_cast<int>(FStarts.size()); }
    int OutputWidth() const { return FOutputWidth; }
    // Every source column shown once, in order.
    bool IsIdentity() const { return FIdentity; }

    // out: OutputWidth() pixels; line: the ShownColumns() pixels from
    // FirstColumn() on.
    template <class Pixel> void Scale(Pixel* __restrict out, const Pixel* __restrict line) const {
        if (FIdentity) {
            std::memcpy(out, line, static_cast<size_t>(FOutputWidth) * sizeof(Pixel));
            return;
        }
        if (FMaxSpan <= 2)
            Blocks<Pixel, 2>(out, line);
        else if (FMaxSpan <= 4)
            Blocks<Pixel, 4>(out, line);
        else if (FMaxSpan <= 8)
            Blocks<Pixel, 8>(out, line);
        else if (FMaxSpan <= 16)
            Blocks<Pixel, 16>(out, line);
        else
            Tail(out, line, 0);
    }

private:
    template <class Pixel, int Block>
    void Blocks(Pixel* __restrict out, const Pixel* __restrict line) const {
        const int* __restrict starts = FStarts.data();
        const int fitting = FFitting[Block];
        for (int c = 0; c < fitting; ++c) {
            Pixel block[Block];
            for (int k = 0; k < Block; ++k)
                block[k] = line[c];
            std::memcpy(out + starts[c], block, sizeof block);
        }
        Tail(out, line, fitting);
    }
    // Source columns from..shown-1, one output pixel at a time.
    template <class Pixel>
    void Tail(Pixel* __restrict out, const Pixel* __restrict line, int from) const {
        const int shown = ShownColumns();
        for (int c = from; c < shown; ++c) {
            Pixel* to = out + FStarts[static_cast<size_t>(c)];
            for (int k = FSpans[static_cast<size_t>(c)]; k > 0; --k)
                *to++ = line[c];
        }
    }

    int FFirstColumn = 0;
    int FOutputWidth = 0;
    int FMaxSpan = 0;
    bool FIdentity = false;
    // For each shown source column: its first output column and how many it covers.
    std::vector<int> FStarts;
    std::vector<int> FSpans;
    // FFitting[b]: how many leading source columns may be stored as blocks
    // of b pixels without passing the end of the output row.
    int FFitting[17] = {};
};

} // namespace kivo
