/*
 * Pulls interleaved stereo samples from a decoded MP3 and checks its end, its rewind and its
 * failure on a missing file.
 */
#include "platform/DecodedSound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "support/GeneratedMedia.h"

namespace kivo {
namespace {

TEST(DecodedSound, PadsTheEndWithSilenceAndReportsItOnce) {
    std::atomic<int> ends{0};
    TDecodedSound sound(test::ToneMp3("tone-440-0-short.mp3", 0.5, 440, 0), 22050, [&] { ++ends; });
    // Filled with 1.0, so the silence after the 11025 frames of sound must really be written.
    std::vector<float> out(2 * 22050, 1.0f);
    ASSERT_EQ(sound.Pull(out.data(), 22050), 22050); // one second asked of half a second
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(sound.Ended());
    float peakStart = 0, peakEnd = 0;
    for (size_t i = 0; i < 2 * 5000; ++i) peakStart = std::max(peakStart, std::abs(out[i]));
    // Frame 15000 leaves a margin past frame 11025 for padding that the MP3 encoding adds.
    for (size_t i = 2 * 15000; i < out.size(); ++i) peakEnd = std::max(peakEnd, std::abs(out[i]));
    EXPECT_NEAR(peakStart, 0.5f, 0.05f);
    EXPECT_EQ(peakEnd, 0.0f);
    EXPECT_EQ(sound.Pull(out.data(), 100), 100);
    EXPECT_EQ(ends, 1);
    sound.Rewind();
    EXPECT_FALSE(sound.Ended());
    EXPECT_EQ(sound.Position(), 0.0);
    sound.Pull(out.data(), 2205);
    EXPECT_DOUBLE_EQ(sound.Position(), 0.1);
    // 2205 + 22050 frames pass the end again, and after Rewind it is reported anew.
    sound.Pull(out.data(), 22050);
    EXPECT_EQ(ends, 2);
}

TEST(DecodedSound, AFileThatCannotBeReadRaisesAtOnce) {
    EXPECT_THROW(TDecodedSound(test::MediaFolder() + "/missing.mp3", 44100), EDirectShowError);
}

} // namespace
} // namespace kivo
