/*
 * Assembles image files in memory from the inside out: data is deflated, wrapped into chunks and
 * joined behind a signature. Chunk order and contents are not checked, so tests can also compose
 * unusual files.
 */
#include "support/PngBuilder.h"

#include <algorithm>
#include <stdexcept>
#include <zlib.h>

namespace kivo::test {

TBytes Deflate(const TBytes& data) {
    // compressBound gives the worst case; compress then sets size to the bytes really written, and
    // the buffer is cut to that.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    TBytes out(size);
    if (compress(out.data(), &size, data.data(), static_cast<uLong>(data.size())) != Z_OK)
        throw std::runtime_error("compress failed");
    out.resize(size);
    return out;
}

TBytes PngChunk(const std::string& type, const TBytes& data) {
    const auto n = static_cast<uint32_t>(data.size());
    // The extra 12 bytes are length, type and CRC, 4 each.
    TBytes out(12 + data.size());
    auto put32 = [&](size_t at, uint32_t v) {
        // Highest byte first, as PNG wants it: 13 becomes 00 00 00 0D.
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    put32(0, n);
    for (size_t i = 0; i < 4 && i < type.size(); ++i) out[4 + i] = static_cast<uint8_t>(type[i]);
    std::copy(data.begin(), data.end(), out.begin() + 8);
    // The CRC covers type and data but not the length, so both must be in place before it is
    // computed.
    put32(8 + data.size(), static_cast<uint32_t>(crc32(0, out.data() + 4, static_cast<uInt>(4 + data.size()))));
    return out;
}

TBytes PngHeader(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType, uint8_t interlace) {
    // Sizes are big-endian here too; the two zeros are the compression and filter methods.
    return {static_cast<uint8_t>(width >> 24), static_cast<uint8_t>(width >> 16), static_cast<uint8_t>(width >> 8),
            static_cast<uint8_t>(width), static_cast<uint8_t>(height >> 24), static_cast<uint8_t>(height >> 16),
            static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height), depth, colorType, 0, 0, interlace};
}

TBytes PngFile(const std::vector<TBytes>& chunks) {
    TBytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (const TBytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
}

TBytes XyzFile(uint16_t width, uint16_t height, const TBytes& paletteAndPixels) {
    // Unlike PNG, the sizes are stored low byte first: 320 becomes 40 01. This header stays
    // uncompressed.
    TBytes out = {'X', 'Y', 'Z', '1', static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                  static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8)};
    const TBytes packed = Deflate(paletteAndPixels);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

} // namespace kivo::test
