#include "support/BoardCheck.h"

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <vector>

#include <zlib.h>

namespace kivo::test {

namespace {

void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    PutBE32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    PutBE32(out, static_cast<uint32_t>(crc));
}

uint8_t Expand5(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
uint8_t Expand6(uint32_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

} // namespace

uint32_t BoardCrc(const TNimbraBoard& board) {
    std::vector<uint8_t> bytes;
    PutLE32(bytes, static_cast<uint32_t>(board.GetWidth()));
    PutLE32(bytes, static_cast<uint32_t>(board.GetHeight()));
    for (int32_t y = 0; y < board.GetHeight(); ++y) {
        const uint16_t* row = board.ScanLine(y);
        for (int32_t x = 0; x < board.GetWidth(); ++x) {
            bytes.push_back(static_cast<uint8_t>(row[x]));
            bytes.push_back(static_cast<uint8_t>(row[x] >> 8));
        }
    }
    return static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

bool WriteBoardPng(const TNimbraBoard& board, const std::string& path) {
    const uint32_t w = static_cast<uint32_t>(board.GetWidth());
    const uint32_t h = static_cast<uint32_t>(board.GetHeight());
    std::vector<uint8_t> raw;
    raw.reserve((size_t(w) * 3 + 1) * h);
    for (uint32_t y = 0; y < h; ++y) {
        raw.push_back(0); // filter: none
        const uint16_t* row = board.ScanLine(static_cast<int32_t>(y));
        for (uint32_t x = 0; x < w; ++x) {
            raw.push_back(Expand5(row[x] >> 11));
            raw.push_back(Expand6((row[x] >> 5) & 63));
            raw.push_back(Expand5(row[x] & 31));
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> header;
    PutBE32(header, w);
    PutBE32(header, h);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, truecolour, no interlace
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", {});

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    return std::fclose(f) == 0 && ok;
}

std::string TestOutputDir() {
    std::error_code ec;
    std::filesystem::create_directories(KIVO_TEST_OUTPUT_DIR, ec);
    return KIVO_TEST_OUTPUT_DIR;
}

::testing::AssertionResult BoardMatches(const TNimbraBoard& board, uint32_t expected,
                                        const std::string& name) {
    const uint32_t actual = BoardCrc(board);
    if (actual == expected) return ::testing::AssertionSuccess();
    const std::string path = TestOutputDir() + "/" + name + ".png";
    const bool written = WriteBoardPng(board, path);
    std::ostringstream text;
    text << "board \"" << name << "\" has CRC 0x" << std::hex << actual << ", expected 0x"
         << expected << "; " << (written ? "picture written to " : "could not write ") << path;
    return ::testing::AssertionFailure() << text.str();
}

} // namespace kivo::test
