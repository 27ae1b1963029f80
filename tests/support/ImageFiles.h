// Reference images made and read by ImageMagick's convert, and the pixels of
// a bitmap in the same form, for comparing readers with a tool nobody here
// wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Bitmap.h"

namespace kivo::test {

// Runs `convert <arguments>`; raises std::runtime_error when it fails.
void Convert(const std::string& arguments);
// The pixels ImageMagick reads from the file: red, green, blue bytes, top row
// first.
std::vector<uint8_t> ImageMagickRgb(const std::string& path);
// The bitmap's pixels as red, green, blue bytes, top row first (an 8-bit
// bitmap through its palette).
std::vector<uint8_t> BitmapRgb(const kivo::TBitmap& bitmap);

} // namespace kivo::test
