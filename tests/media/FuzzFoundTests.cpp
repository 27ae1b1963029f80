// Inputs the fuzz targets (tests/fuzz) found failing, each cut down to what
// makes the fault, with what the reader must do instead.
#include <vector>

#include <gtest/gtest.h>

#include "media/WavePlayer.h"
#include "platform/AudioMixer.h"
#include "support/Bytes.h"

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

} // namespace
} // namespace kivo
