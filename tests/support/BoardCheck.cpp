/*
 * Reduces a drawn board to one CRC that a test can compare, and leaves a picture behind when it
 * differs. BoardMatches ties the steps together: it hashes first, and just a mismatch goes on to
 * create the folder, widen the pixels to 24 bits and write the PNG. The verdict rests on the
 * 16-bit pixels alone, so a failed write changes the message but not the result.
 */
#include "support/BoardCheck.h"

#include <bit>
#include <filesystem>
#include <sstream>
#include <vector>

#include <zlib.h>

#include "media/NimbraPng.h"
#include "platform/Stream.h"

namespace kivo::test {

namespace {

void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Repeats the top bits in the freed low bits so the full range is reached: 31 becomes 255, 16
// becomes 132 and 0 stays 0.
uint8_t Expand5(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
uint8_t Expand6(uint32_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

} // namespace

uint32_t PixelsCrc(const uint16_t* pixels, int width, int height, int pitchBytes) {
    std::vector<uint8_t> bytes;
    // The size is hashed first so that equal pixel data in another shape, such as 2 x 8 against 4
    // x 4, gives another CRC.
    PutLE32(bytes, static_cast<uint32_t>(width));
    PutLE32(bytes, static_cast<uint32_t>(height));
    uLong crc = crc32(0L, bytes.data(), static_cast<uInt>(bytes.size()));
    // The pixels go in a row at a time: as they lie in memory on a
    // little-endian machine, byte-swapped into a row buffer elsewhere.
    std::vector<uint8_t> swapped;
    if constexpr (std::endian::native != std::endian::little)
        swapped.resize(static_cast<size_t>(width) * 2);
    const auto* row = reinterpret_cast<const uint8_t*>(pixels);
    // The step is the pitch, but just width * 2 bytes are hashed, so padding at a row's end has no
    // effect.
    for (int y = 0; y < height; ++y, row += pitchBytes) {
        const uInt rowBytes = static_cast<uInt>(width) * 2;
        if constexpr (std::endian::native == std::endian::little) {
            crc = crc32(crc, row, rowBytes);
        } else {
            const auto* p = reinterpret_cast<const uint16_t*>(row);
            for (int x = 0; x < width; ++x) {
                swapped[static_cast<size_t>(x) * 2] = static_cast<uint8_t>(p[x]);
                swapped[static_cast<size_t>(x) * 2 + 1] = static_cast<uint8_t>(p[x] >> 8);
            }
            crc = crc32(crc, swapped.data(), rowBytes);
        }
    }
    return static_cast<uint32_t>(crc);
}

uint32_t BoardCrc(const TNimbraBoard& board) {
    return PixelsCrc(board.GetBits(), board.GetWidth(), board.GetHeight(), board.RowPitch());
}

bool WriteBoardPng(const TNimbraBoard& board, const std::string& path) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(board.GetWidth(), board.GetHeight());
    for (int32_t y = 0; y < board.GetHeight(); ++y) {
        const uint16_t* row = board.ScanLine(y);
        uint8_t* out = bitmap.ScanLine(y);
        for (int32_t x = 0; x < board.GetWidth(); ++x) { // blue, green, red
            *out++ = Expand5(row[x] & 31);
            *out++ = Expand6((row[x] >> 5) & 63);
            *out++ = Expand5(row[x] >> 11);
        }
    }
    // An Exception from opening or writing the file becomes false, so the caller can still report
    // the mismatch.
    try {
        TFileStream file(path, TFileMode::fmCreate);
        WritePng(bitmap, file);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

std::string TestOutputDir() {
    std::error_code ec;
    // With the error code a failure does not throw; the path is returned anyway, and the later
    // write shows the problem.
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
    // std::hex stays in force, so the expected value is printed in hex too.
    text << "board \"" << name << "\" has CRC 0x" << std::hex << actual << ", expected 0x"
         << expected << "; " << (written ? "picture written to " : "could not write ") << path;
    return ::testing::AssertionFailure() << text.str();
}

} // namespace kivo::test
