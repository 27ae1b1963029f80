// What crafted media files may cost: each image, wave and MIDI case below
// loads or fails with its reader's error, its live heap stays within
// max(64 MB, 64 x its bytes) and it makes no more allocations than the file
// has bytes (plus a small constant), measured by the allocation meter.
// Speeds are measured in bench/.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <zlib.h>

#include "data/LoadBudget.h"
#include "media/MidiPlay.h"
#include "media/NimbraPng.h"
#include "media/NimbraXyz.h"
#include "media/WavePlayer.h"
#include "platform/Clock.h"
#include "support/AllocationMeter.h"
#include "support/AudioFiles.h"

namespace kivo {
namespace {

using TBytes = std::vector<uint8_t>;

enum class TMedium { mdPng, mdXyz, mdWave, mdMidi };

struct TMediaCase {
    const char* Name;
    TMedium Medium;
    // A function rather than the bytes, so a file is built when its case runs and not while the
    // table is being set up.
    std::function<TBytes()> Make;
    const char* Error; // nullptr: must load
};

// The test framework finds this by argument type and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const TMediaCase& c, std::ostream* os) { *os << c.Name; }

// Writes the low bytes of v with the most significant first: 0x0102 in 2 bytes becomes 01 02.
void Be(TBytes& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A mono Microsoft ADPCM wave of one 64-byte block; the rate is the part that varies. The 7 header
// bytes carry two samples and the other 57 bytes two each, which gives the 116 samples per block
// declared in the format.
TBytes AdpcmWave(uint32_t rate) {
    test::TBytes fmt;
    // The 32 extra bytes are the samples per block, the count 7 and seven coefficient pairs of 4
    // bytes: 2 + 2 + 28.
    fmt.U16(2).U16(1).U32(rate).U32(11155).U16(64).U16(4).U16(32).U16(116).U16(7);
    for (int16_t c : {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232})
        fmt.U16(static_cast<uint16_t>(c));
    test::TBytes block;
    block.U8(0).U16(16).U16(0).U16(0);
    while (block.B.size() < 64) block.U8(0x11);
    return test::RiffWave({test::RiffChunk("fmt ", fmt.B), test::RiffChunk("data", block.B)});
}

TBytes Deflate(const TBytes& data) {
    // The buffer starts at zlib's worst case; compress then puts the real length in size, and the
    // buffer is cut to it.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    TBytes out(size);
    compress(out.data(), &size, data.data(), static_cast<uLong>(data.size()));
    out.resize(size);
    return out;
}

void PngChunk(TBytes& file, const char* type, const TBytes& data) {
    Be(file, static_cast<uint32_t>(data.size()), 4);
    // Taken after the length field, because a PNG checksum covers the type and the data but not
    // the length.
    const size_t at = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data.begin(), data.end());
    Be(file, static_cast<uint32_t>(crc32(0, file.data() + at, static_cast<uInt>(file.size() - at))), 4);
}

TBytes XyzOf(uint16_t width, uint16_t height, const TBytes& paletteAndPixels) {
    // Width and height are stored low byte first and uncompressed; the palette and pixels follow
    // as one zlib stream.
    TBytes file{'X', 'Y', 'Z', '1', static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8)};
    const TBytes packed = Deflate(paletteAndPixels);
    file.insert(file.end(), packed.begin(), packed.end());
    return file;
}

TBytes PngOf(uint32_t width, uint32_t height, uint8_t colorType, const std::vector<TBytes>& idats) {
    TBytes file{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    TBytes header;
    Be(header, width, 4);
    Be(header, height, 4);
    // Eight bits a sample, the colour type, then zero for compression, filter and interlace. No
    // palette chunk is written, even for colour type 3.
    header.insert(header.end(), {8, colorType, 0, 0, 0});
    PngChunk(file, "IHDR", header);
    for (const TBytes& d : idats) PngChunk(file, "IDAT", d);
    PngChunk(file, "IEND", {});
    return file;
}

const char* const InvalidPng = "Invalid PNG Image";

// Most cases declare far more, or far less, than their data holds. A 4096-wide row takes 4097
// bytes with its filter byte, so 4097 x 3 is three rows of 4096. The 8 x 8 image gets 60000 rows
// of 9 bytes where 8 would do. The 768 bytes in the XYZ cases are 256 palette entries without a
// pixel.
const TMediaCase Cases[] = {
    {"PngZeroHeightWidestWidth", TMedium::mdPng, [] { return PngOf(0x7FFFFFFF, 0, 2, {}); }, InvalidPng},
    {"PngZeroHeightWidthPastTheLimit", TMedium::mdPng, [] { return PngOf(1u << 26, 0, 2, {}); }, InvalidPng},
    {"PngTallestHeightZeroWidth", TMedium::mdPng, [] { return PngOf(0, 0x7FFFFFFF, 3, {}); }, InvalidPng},
    {"PngLargeWithoutImageData", TMedium::mdPng, [] { return PngOf(4096, 4096, 3, {}); }, nullptr},
    {"PngDataEndingEarly", TMedium::mdPng, [] { return PngOf(4096, 4096, 3, {Deflate(TBytes(4097 * 3, 0))}); }, nullptr},
    {"PngDataPastTheLastRow", TMedium::mdPng, [] { return PngOf(8, 8, 3, {Deflate(TBytes(9 * 60000, 0))}); }, nullptr},
    {"XyzZeroWidthTallest", TMedium::mdXyz, [] { return XyzOf(0, 65535, TBytes(768, 7)); }, nullptr},
    {"XyzLargeWithPaletteOnly", TMedium::mdXyz, [] { return XyzOf(65535, 1000, TBytes(768, 7)); }, nullptr},
    {"XyzLargestWithLittleData", TMedium::mdXyz, [] { return XyzOf(65535, 65535, TBytes(768, 7)); },
     "Invalid XYZ Image"},
    {"WaveAdpcmRateBeyond32Bits", TMedium::mdWave, [] { return AdpcmWave(0x7FFFFFFF); }, "Invalid wave file"},
    {"WaveAdpcmHighestRate", TMedium::mdWave, [] { return AdpcmWave(0x7FFFFFFF / 4); }, nullptr},
    {"Midi99000LoopMarks", TMedium::mdMidi, [] { return test::MidiWithLoopMarks(99000); }, nullptr},
    {"Midi65535Tracks", TMedium::mdMidi, [] { return test::MidiWithManyTracks(65535); }, nullptr},
};

class MediaLoadCost : public ::testing::TestWithParam<TMediaCase> {};

TEST_P(MediaLoadCost, LoadsOrFailsWithinItsBudget) {
    const TMediaCase& c = GetParam();
    const TBytes bytes = c.Make();
    const std::string path = test::OutputPath(std::string("cost-") + c.Name);
    // The MIDI player opens a path; the other readers take the bytes from memory.
    if (c.Medium == TMedium::mdMidi) test::WriteFile(path, bytes);
    TVirtualClock clock(1000);
    SetClock(&clock);
    TRecordingMidiOut out;
    auto player = std::make_unique<TMidiPlayer>(&out, false);

    std::string error;
    // Started after the file, the clock and the player exist, so what those allocated is not
    // counted. The streams and bitmaps made below are.
    test::TAllocationMeter meter;
    try {
        switch (c.Medium) {
        case TMedium::mdPng: {
            TMemoryStream stream(bytes);
            TBitmap bitmap;
            ReadPng(bitmap, stream);
            break;
        }
        case TMedium::mdXyz: {
            TMemoryStream stream(bytes);
            TBitmap bitmap;
            ReadXyz(bitmap, stream);
            break;
        }
        case TMedium::mdWave: ParseWaveFile(bytes.data(), bytes.size()); break;
        case TMedium::mdMidi: player->Open(path); break;
        }
    } catch (const std::exception& e) {
        error = e.what();
    }
    // Read before the player is destroyed and before the checks, which may allocate themselves.
    const int64_t peak = meter.PeakBytes(), calls = meter.Allocations();
    player.reset();
    SetClock(nullptr);

    // Any standard exception is caught above, so a failed allocation would show here as the wrong
    // text. A case that must load expects an empty string.
    EXPECT_EQ(error, c.Error ? c.Error : "");
    const int64_t size = static_cast<int64_t>(bytes.size());
    EXPECT_LE(peak, TLoadBudget::LimitFor(size)) << size << " bytes of file";
    // A PNG without image data is 45 bytes long, which allows it 1045 allocations.
    EXPECT_LE(calls, size + 1000) << size << " bytes of file";
}

// The names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, MediaLoadCost, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace kivo
