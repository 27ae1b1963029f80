// The one thing the drawing library needs from a display: show a 16-bit
// RGB565 picture stretched into a rectangle of the output. The SDL window
// and the recording presenter of the tests implement it.
#pragma once

#include <cstdint>

#include "platform/Geometry.h"

namespace kivo {

// What a picture's owner knows of its rows' changes. Source names the owner
// (no other owner of the run has the same number); its count of writes grows
// with every write, and row y was last changed, at the most, when the count
// stood at max(RowWrites[y], AllRowsWritten).
struct TPresentRows {
    uint64_t Source = 0;
    uint64_t Writes = 0;
    const uint64_t* RowWrites = nullptr; // one for each row
    uint64_t AllRowsWritten = 0;
    uint64_t RowWritten(int y) const {
        const uint64_t row = RowWrites[y];
        return row > AllRowsWritten ? row : AllRowsWritten;
    }
};

class IPresenter {
public:
    virtual ~IPresenter() = default;
    // pixels: width x height RGB565 values, rows pitchBytes apart, top row
    // first; dest: the output rectangle the picture is stretched into.
    virtual void Present(const uint16_t* pixels, int width, int height, int pitchBytes,
                         const TRect& dest) = 0;
    // Present, told which rows may have changed: a presenter that keeps what
    // it showed of the same source need not look at the others again.
    virtual void PresentRows(const uint16_t* pixels, int width, int height, int pitchBytes,
                             const TRect& dest, const TPresentRows& rows) {
        (void)rows;
        Present(pixels, width, height, pitchBytes, dest);
    }
};

} // namespace kivo
