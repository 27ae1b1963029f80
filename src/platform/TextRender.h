// One line of text rendered with the system's sans-serif font, for the few
// notices the player writes outside the game's own graphics.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kivo {

// Coverage 0..255 of every pixel of the text's box, rows packed.
struct TTextImage {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Coverage;
};

// Renders single-byte text at a pixel height; false when no font can be had.
bool RenderTextLine(const std::string& text, int pixelHeight, TTextImage& image);

} // namespace kivo
