// Hand-made PNG and XYZ files for the image tests: chunks with their CRCs,
// and zlib streams of given bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kivo::test {

using TBytes = std::vector<uint8_t>;

TBytes Deflate(const TBytes& data);
// One PNG chunk: length, type, data, CRC-32 of type and data.
TBytes PngChunk(const std::string& type, const TBytes& data);
// The 13 bytes of an IHDR chunk's data.
TBytes PngHeader(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType, uint8_t interlace = 0);
// The signature followed by the chunks.
TBytes PngFile(const std::vector<TBytes>& chunks);
// "XYZ1", width, height and the deflated palette and pixels.
TBytes XyzFile(uint16_t width, uint16_t height, const TBytes& paletteAndPixels);

} // namespace kivo::test
