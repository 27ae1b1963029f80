/*
 * Decodes small hand-made ADPCM blocks and compares the samples, sizes and result codes with
 * values worked out by hand. A test builds a source format with Mono, gets or makes a PCM format,
 * and passes both to Open before Size or Convert can succeed. AsInt16 turns the converted bytes
 * back into samples, interleaved left and right for stereo.
 */
#include "platform/AcmCodec.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

// A mono block spends 7 bytes on its header, which itself holds two samples, and each later byte
// gives two more: 8 bytes make 2 + 1 x 2 = 4 samples.
TAdpcmFormat Mono(int blockAlign) {
    TAdpcmFormat f;
    f.Channels = 1;
    f.SamplesPerSec = 8000;
    f.BlockAlign = blockAlign;
    f.SamplesPerBlock = 2 + (blockAlign - 7) * 2;
    // Seven pairs in units of 1/256 weigh the last sample and the one before it: 256, 0 repeats
    // the last, and 512, -256 carries on its slope.
    f.Coefficients = {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};
    return f;
}

std::vector<int16_t> AsInt16(const std::vector<uint8_t>& b) {
    std::vector<int16_t> v;
    for (size_t i = 0; i + 1 < b.size(); i += 2) v.push_back(static_cast<int16_t>(b[i] | b[i + 1] << 8));
    return v;
}

TEST(AcmStream, DecodesHeaderSamplesThenNibblesHighFirst) {
    const TAdpcmFormat src = Mono(8);
    TPcmFormat pcm;
    ASSERT_EQ(AcmSuggestPcm(src, pcm), TAcmResult::arOk);
    EXPECT_EQ(pcm.BitsPerSample, 16);
    EXPECT_EQ(pcm.Channels, 1);
    EXPECT_EQ(pcm.SamplesPerSec, 8000);
    TAcmStream s;
    ASSERT_EQ(s.Open(src, pcm), TAcmResult::arOk);
    // Predictor 0 (the last sample), delta 16, samples 100 then 50; +1, -1.
    const std::vector<uint8_t> block{0, 16, 0, 100, 0, 50, 0, 0x1F};
    uint32_t size = 0;
    ASSERT_EQ(s.Size(8, size), TAcmResult::arOk);
    EXPECT_EQ(size, 8u);
    std::vector<uint8_t> out;
    ASSERT_EQ(s.Convert(block.data(), 8, out), TAcmResult::arOk);
    // The header stores the newer sample first, yet the older 50 comes out first. Then 100 + 16 =
    // 116; the step falls to 16 x 230 / 256 = 14, is raised to its floor of 16, and 116 - 16 =
    // 100.
    EXPECT_EQ(AsInt16(out), (std::vector<int16_t>{50, 100, 116, 100}));
}

TEST(AcmStream, StereoAlternatesChannelsAndAShortLastBlockStillDecodes) {
    TAdpcmFormat src = Mono(16);
    src.Channels = 2;
    src.SamplesPerBlock = 2 + (16 - 14);
    TPcmFormat pcm;
    ASSERT_EQ(AcmSuggestPcm(src, pcm), TAcmResult::arOk);
    TAcmStream s;
    ASSERT_EQ(s.Open(src, pcm), TAcmResult::arOk);
    // Block 1 (16 bytes): L and R headers, two nibble bytes. Block 2: 15 bytes.
    std::vector<uint8_t> data{0, 2,  16, 0, 32, 0,  10, 0, 20, 0,  5, 0, 6, 0,  0x10, 0x01};
    const std::vector<uint8_t> second{0, 0, 16, 0, 16, 0, 1, 0, 2, 0, 3, 0, 4, 0, 0x00};
    data.insert(data.end(), second.begin(), second.end());
    uint32_t size = 0;
    ASSERT_EQ(s.Size(static_cast<uint32_t>(data.size()), size), TAcmResult::arOk);
    EXPECT_EQ(size, (4u + 3u) * 2u * 2u);
    std::vector<uint8_t> out;
    ASSERT_EQ(s.Convert(data.data(), static_cast<uint32_t>(data.size()), out), TAcmResult::arOk);
    // Left: pair 0 (last sample), +1 x 16 then 0. Right: pair 2 (zero), 0,
    // then +1 x the step adapted once (32 x 230 / 256 = 28). Block 2: pair 0.
    EXPECT_EQ(AsInt16(out), (std::vector<int16_t>{5, 6, 10, 20, 26, 0, 26, 28, 3, 4, 1, 2, 1, 2}));
}

TEST(AcmStream, RefusesImpossibleConversionsAndBadPredictors) {
    TAcmStream s;
    TPcmFormat pcm = TPcmFormat::Make(1, 8000, 8);
    EXPECT_EQ(s.Open(Mono(8), pcm), TAcmResult::arNotPossible);
    EXPECT_EQ(s.Open(Mono(6), TPcmFormat::Make(1, 8000, 16)), TAcmResult::arInvalidParam);
    uint32_t size = 0;
    EXPECT_EQ(s.Size(8, size), TAcmResult::arInvalidParam); // not open
    ASSERT_EQ(s.Open(Mono(8), TPcmFormat::Make(1, 8000, 16)), TAcmResult::arOk);
    // Predictor 7 is one past the pairs 0 to 6. It stands in the data, not in the format, so
    // Convert has to refuse it after Open succeeded.
    const std::vector<uint8_t> block{7, 16, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> out;
    EXPECT_EQ(s.Convert(block.data(), 8, out), TAcmResult::arInvalidParam);
    // Data shorter than a block header yields nothing.
    ASSERT_EQ(s.Size(6, size), TAcmResult::arOk);
    EXPECT_EQ(size, 0u);
}

TEST(AcmStream, HugeStepsSaturateWithoutOverflow) {
    TAcmStream s;
    TAdpcmFormat src = Mono(7 + 200);
    ASSERT_EQ(s.Open(src, TPcmFormat::Make(1, 8000, 16)), TAcmResult::arOk);
    std::vector<uint8_t> block{0, 0xFF, 0x7F, 0, 0, 0, 0};
    block.resize(207, 0x88); // -8 nibbles: the step grows by 3 each time
    std::vector<uint8_t> out;
    ASSERT_EQ(s.Convert(block.data(), 207, out), TAcmResult::arOk);
    // Without a limit the step would leave the 32-bit range after eleven triplings of 32767, early
    // in the 400 nibbles.
    EXPECT_EQ(AsInt16(out).back(), -32768);
}

} // namespace
} // namespace kivo
