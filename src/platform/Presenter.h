// The one thing the drawing library needs from a display: show a 16-bit
// RGB565 picture stretched into a rectangle of the output. The SDL window
// and the recording presenter of the tests implement it.
#pragma once

#include <cstdint>

#include "platform/Geometry.h"

namespace kivo {

class IPresenter {
public:
    virtual ~IPresenter() = default;
    // pixels: width x height RGB565 values, rows pitchBytes apart, top row
    // first; dest: the output rectangle the picture is stretched into.
    virtual void Present(const uint16_t* pixels, int width, int height, int pitchBytes,
                         const TRect& dest) = 0;
};

} // namespace kivo
