// Inputs the fuzz targets (tests/fuzz) found failing, each cut down to what
// makes the fault, with what the reader must do instead.
#include <vector>

#include <gtest/gtest.h>

#include "media/NimbraSheet.h"
#include "media/WavePlayer.h"
#include "platform/AudioMixer.h"
#include "support/Bytes.h"
#include "support/ScratchFolder.h"

namespace kivo {
namespace {

std::vector<uint8_t> Riff(const std::vector<uint8_t>& fmt, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out{'R', 'I', 'F', 'F', 0,   0,   0,   0,
                             'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    const auto u32 = [&](size_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    u32(fmt.size());
    out.insert(out.end(), fmt.begin(), fmt.end());
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    u32(data.size());
    out.insert(out.end(), data.begin(), data.end());
    const size_t riff = out.size() - 8;
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
    return out;
}

// An MS-ADPCM wave of rate 0x40001F00 with a block of 256 bytes: the decoded
// rate times the block alignment overflowed 32 bits (undefined behaviour,
// seen only under the sanitizer). The reader refuses the rate.
TEST(FuzzFound, AdpcmWaveWithAHugeRateIsRefused_OverflowSeenUnderSanitizer) {
    const std::vector<uint8_t> fmt = test::Hex(
        "02 00 01 00 00 1f 00 40 00 10 00 00 00 01 04 00 20 00 f4 01 07 00 00 01 00 00 00 02 "
        "00 ff 00 00 00 00 c0 00 40 00 f0 00 00 00 cc 01 30 ff 88 01 18 ff");
    const std::vector<uint8_t> file = Riff(fmt, std::vector<uint8_t>(256, 0x11));
    TAudioMixer mixer;
    TWavePlayer player(&mixer);
    EXPECT_THROW(player.MusicBuffer().LoadFromMemory("huge-rate.wav", file), Exception);
    EXPECT_EQ(player.MusicBuffer().Voice(0), nullptr);
}

// An RLE8 picture 3 pixels wide and 16,777,218 rows tall whose 8-byte body
// writes two rows and ends: loading it as a sheet took its rows one by one
// (over 10 s under the sanitizers). The picture keeps its size, the rows the
// body never reaches stay at index 0, and its rows are copied as one block.
TEST(FuzzFound, TallNarrowRlePictureLoadsIntoASheet_TimeoutSeenUnderSanitizer) {
    constexpr int Height = 16'777'218;
    const std::vector<uint8_t> file = test::Hex(
        "42 4d 00 00 00 00 00 00 00 00 3e 00 00 00 28 00 00 00 03 00 00 00 02 00 00 01 01 00 "
        "08 00 01 00 00 00 08 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00 "
        "00 00 00 00 ff 80 40 00 "
        "03 01 00 00 02 01 00 01"); // 1 1 1, end of line, 1 1, end of bitmap
    test::TScratchFolder folder;
    const std::string path = folder.Write("tall.bmp", file);
    TNimbraSheet sheet;
    sheet.AutoSize = 1;
    sheet.LoadFromFile(path, true);
    ASSERT_EQ(sheet.Width(), 3);
    ASSERT_EQ(sheet.Height(), Height);
    const uint8_t* bottom = sheet.ScanLine(Height - 1);
    const uint8_t* next = sheet.ScanLine(Height - 2);
    EXPECT_EQ((std::vector<uint8_t>{bottom[0], bottom[1], bottom[2]}),
              (std::vector<uint8_t>{1, 1, 1}));
    EXPECT_EQ((std::vector<uint8_t>{next[0], next[1], next[2]}), (std::vector<uint8_t>{1, 1, 0}));
    for (const int y : {0, Height / 2, Height - 3})
        EXPECT_EQ(sheet.ScanLine(y)[0] | sheet.ScanLine(y)[1] | sheet.ScanLine(y)[2], 0) << y;
    EXPECT_EQ(sheet.Palette[1], (TPaletteEntry{0x40, 0x80, 0xff, 0}));
}

} // namespace
} // namespace kivo
