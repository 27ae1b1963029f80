/*
 * Checks the wave player from the bytes of a wave file to the mixed output. A sound is built in
 * memory or on disk, loaded into a buffer that decodes it to 16-bit samples shared by four voices,
 * and played with a volume, tempo and balance. The tests then read the voice settings or render
 * frames from a mixer that needs no sound device. Fades advance only when the virtual clock moves
 * and the main queue is served. Malformed files, formats the mixer refuses and files written by
 * sox are covered as well.
 */
#include "media/WavePlayer.h"

#include <gtest/gtest.h>

#include <string>

#include <algorithm>
#include <cmath>

#include "platform/Clock.h"
#include "platform/MainQueue.h"
#include "support/AudioFiles.h"

namespace kivo {
namespace {

using test::TBytes;

std::vector<uint8_t> ConstantMono16(int frames, int16_t value) {
    return test::Int16Bytes(std::vector<int16_t>(static_cast<size_t>(frames), value));
}

// The standard MS-ADPCM "fmt " data with the seven coefficient pairs.
std::vector<uint8_t> AdpcmFormatData(int channels, int rate, int blockAlign, int coefCount = 7,
                                     const std::vector<int16_t>& coefs = {256, 0, 512, -256, 0, 0, 192, 64, 240, 0,
                                                                          460, -208, 392, -232}) {
    // A block starts with 7 bytes per channel that carry two samples; each further byte holds two
    // more, shared among the channels. Mono with 64 bytes gives 2 + 57 * 2 = 116. Stereo with 12
    // bytes gives 0, which the lower limit of 1 keeps from becoming a divisor below.
    const int samplesPerBlock = std::max(2 + (blockAlign - 7 * channels) * 2 / channels, 1);
    TBytes b;
    b.U16(2).U16(static_cast<uint16_t>(channels)).U32(static_cast<uint32_t>(rate));
    // The product is taken in 64 bits because the highest rate used here, times 64, does not fit
    // in 32.
    b.U32(static_cast<uint32_t>(int64_t{rate} * blockAlign / samplesPerBlock)).U16(static_cast<uint16_t>(blockAlign)).U16(4);
    // The extra size counts two 16-bit fields and 4 bytes per coefficient pair, so 32 for seven
    // pairs.
    b.U16(static_cast<uint16_t>(4 + 4 * coefCount)).U16(static_cast<uint16_t>(samplesPerBlock));
    b.U16(static_cast<uint16_t>(coefCount));
    // Pairs beyond the given list are written as zeros, so the data matches its declared count.
    for (int i = 0; i < 2 * coefCount; ++i) b.U16(static_cast<uint16_t>(i < static_cast<int>(coefs.size()) ? coefs[i] : 0));
    return b.B;
}

// One mono MS-ADPCM block of blockAlign bytes: predictor, delta, two samples, nibbles.
std::vector<uint8_t> AdpcmBlock(int blockAlign, uint8_t predictor) {
    TBytes b;
    // These four fields make up the 7-byte header; the filler that follows brings the block to its
    // full length.
    b.U8(predictor).U16(16).U16(0).U16(0);
    while (static_cast<int>(b.B.size()) < blockAlign) b.U8(0x11);
    return b.B;
}

class WavePlayerTest : public ::testing::Test {
protected:
    // The clock and an empty queue must be in place before the player exists, because its fades
    // run on both.
    void SetUp() override {
        SetClock(&Clock);
        MainQueue().Reset();
        Player = std::make_unique<TWavePlayer>(&Mixer);
        Player->SetSoundBufferCount(16);
    }
    // The reverse order of SetUp: the player goes first, while the queue and clock it uses are
    // still there.
    void TearDown() override {
        Player.reset();
        MainQueue().Reset();
        SetClock(nullptr);
    }
    TWaveBuffer& Sound(int i = 0) { return Player->GetSoundBuffer(i); }
    // The defaults give a tenth of a second at half of full scale.
    void LoadConstant(TWaveBuffer& b, int rate = 44100, int frames = 4410, int16_t value = 16384) {
        b.LoadFromMemory("c.wav", test::PcmWave(1, rate, 16, ConstantMono16(frames, value)));
    }
    // Runs the main thread's timers for ms milliseconds of the virtual clock.
    void RunFor(int ms) {
        // Moving the clock alone runs nothing; timers fire in Serve. Steps of 10 ms let each 50 ms
        // tick be served when due, where one large step would jump past several. A length that is
        // no multiple of 10 is rounded up.
        for (int t = 0; t < ms; t += 10) {
            Clock.Advance(10);
            MainQueue().Serve();
        }
    }

    TVirtualClock Clock{100000};
    // Declared before the player, which keeps a pointer to it, so that it is destroyed after the
    // player.
    TAudioMixer Mixer;
    std::unique_ptr<TWavePlayer> Player;
};

// The player itself holds one silent voice. The voice counts in later tests are therefore 1 plus 4
// for each loaded buffer.
TEST_F(WavePlayerTest, KeepsASilentVoiceLoopingForItsLife) {
    EXPECT_EQ(Mixer.VoiceCount(), 1);
    const auto out = Mixer.Render(1000);
    for (float s : out) ASSERT_EQ(s, 0.0f);
    Player.reset();
    EXPECT_EQ(Mixer.VoiceCount(), 0);
}

struct TVolumeCase {
    int Percent;
    // In hundredths of a decibel; the gain is 10 to the power of Db / 2000.
    int Db;
    double Gain;
};

class WaveVolume : public WavePlayerTest, public ::testing::WithParamInterface<TVolumeCase> {};

// The volume is Percent * 35 - 3500, so 50 gives -1750 and 1 gives -3465. Zero does not follow the
// formula but goes to full silence at -10000, and percentages above 100 count as 100.
TEST_P(WaveVolume, FollowsTheThirtyFiveHundredthsRule) {
    LoadConstant(Sound());
    Sound().Play(GetParam().Percent, 100, 50, false);
    EXPECT_EQ(Sound().Voice(0)->GetVolume(), GetParam().Db);
    const auto out = Mixer.Render(10);
    // The output is interleaved stereo, so items 10 and 11 are the left and right of frame 5.
    EXPECT_NEAR(out[10], 0.5 * GetParam().Gain, 1e-6);
    EXPECT_NEAR(out[11], 0.5 * GetParam().Gain, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Table, WaveVolume,
                         ::testing::Values(TVolumeCase{100, 0, 1.0}, TVolumeCase{50, -1750, 0.1333521432},
                                           TVolumeCase{1, -3465, 0.0185133993}, TVolumeCase{0, -10000, 0.0},
                                           TVolumeCase{150, 0, 1.0}),
                         [](const auto& info) { return test::ParamName(info.index, info.param.Percent); });

struct TBalanceCase {
    int Balance;
    int Pan;
    double Left;
    double Right;
};

class WaveBalance : public WavePlayerTest, public ::testing::WithParamInterface<TBalanceCase> {};

// The pan is (Balance - 50) * 60, with a balance below 0 taken as 0. Only the far side is made
// quieter: -3000 is 30 decibels, which leaves the right at 0.0316 and the left at full level.
TEST_P(WaveBalance, SixtyHundredthsPerStep) {
    LoadConstant(Sound());
    Sound().Play(100, 100, GetParam().Balance, false);
    EXPECT_EQ(Sound().Voice(0)->GetPan(), GetParam().Pan);
    const auto out = Mixer.Render(10);
    EXPECT_NEAR(out[10], 0.5 * GetParam().Left, 1e-6);
    EXPECT_NEAR(out[11], 0.5 * GetParam().Right, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Table, WaveBalance,
                         ::testing::Values(TBalanceCase{0, -3000, 1.0, 0.0316227766}, TBalanceCase{50, 0, 1.0, 1.0},
                                           TBalanceCase{100, 3000, 0.0316227766, 1.0},
                                           TBalanceCase{-20, -3000, 1.0, 0.0316227766}),
                         [](const auto& info) { return test::ParamName(info.index, info.param.Balance); });

struct TTempoCase {
    int Rate;
    int Tempo;
    int Frequency;
};

class WaveTempo : public WavePlayerTest, public ::testing::WithParamInterface<TTempoCase> {};

// The frequency is Rate * Tempo / 100 with the fraction dropped, then held between 100 and 100000.
// 22050 at tempo 1 gives 220, 8000 at tempo 1 would be 80 and becomes 100, and tempo 0 counts as
// 1.
TEST_P(WaveTempo, ScalesTheRateWithinItsLimits) {
    LoadConstant(Sound(), GetParam().Rate, 100);
    Sound().Play(100, GetParam().Tempo, 50, false);
    EXPECT_EQ(Sound().Voice(0)->GetFrequency(), GetParam().Frequency);
}

INSTANTIATE_TEST_SUITE_P(Table, WaveTempo,
                         ::testing::Values(TTempoCase{22050, 200, 44100}, TTempoCase{22050, 1, 220},
                                           TTempoCase{8000, 1, 100}, TTempoCase{22050, 0, 220},
                                           TTempoCase{44100, 10000, 100000}, TTempoCase{22050, 100, 22050}),
                         [](const auto& info) { return test::ParamName(info.index, info.param.Tempo); });

TEST_F(WavePlayerTest, TempoTwoHundredHalvesTheLength) {
    // Loads the sound anew, plays it and returns the number of output frames up to the last one
    // that is not silent. Rendering 20000 frames goes well past the end, so the voice must have
    // stopped by itself.
    auto length = [&](int tempo) {
        LoadConstant(Sound(), 22050, 2205);
        Sound().Play(100, tempo, 50, false);
        const auto out = Mixer.Render(20000);
        int last = 0;
        for (int i = 0; i < 20000; ++i)
            if (out[2 * i] != 0.0f) last = i + 1;
        EXPECT_FALSE(Sound().IsPlaying());
        return last;
    };
    // 2205 frames at 22050 last a tenth of a second, which is 4410 output frames at 44100. Tempo
    // 200 halves that; the tolerance allows for resampling at the end.
    EXPECT_NEAR(length(100), 4410, 2);
    EXPECT_NEAR(length(200), 2205, 2);
}

TEST_F(WavePlayerTest, FivePlaysUseVoicesZeroToThreeThenZeroAgain) {
    // A full second of sound keeps every voice playing through the short renders, so the fifth
    // play has to take a voice that is still busy.
    LoadConstant(Sound(), 44100, 44100);
    std::vector<int> used;
    for (int i = 0; i < 5; ++i) {
        // NextVoice has to be asked before Play, which moves it on.
        used.push_back(Sound().NextVoice());
        Sound().Play(100, 100, 50, false);
        Mixer.Render(100);
    }
    EXPECT_EQ(used, (std::vector<int>{0, 1, 2, 3, 0}));
    // The fifth play restarted voice 0 from the start.
    EXPECT_EQ(Sound().Voice(0)->GetCurrentPosition(), 200u);
    // Positions are in bytes, two per frame. Voice 1 was started by the second play and has run
    // through four renders of 100 frames, which is 800 bytes; the restarted voice 0 has run
    // through one.
    EXPECT_EQ(Sound().Voice(1)->GetCurrentPosition(), 2 * 400u);
    for (int v = 0; v < 4; ++v) EXPECT_EQ(Sound().Voice(v)->GetStatus(), bsPlaying);
    // All four share one copy of the samples.
    EXPECT_EQ(Sound().Voice(3)->Samples().get(), Sound().Voice(0)->Samples().get());
}

TEST_F(WavePlayerTest, FadesRunOnTheFiftyMillisecondTimer) {
    TWaveBuffer& music = Player->MusicBuffer();
    LoadConstant(music);
    // Play comes before the fade, since playing sets the fade level of its voice back to full.
    music.Play(100, 100, 50, true);
    music.FadeIn(1000);
    EXPECT_EQ(music.FadeLevel(0), 0);
    EXPECT_EQ(music.Voice(0)->GetVolume(), -10000);
    RunFor(500);
    EXPECT_EQ(music.FadeLevel(0), 50);
    // The fade level scales the percentage given to Play before the volume rule is applied: half
    // of 100 is 50, which gives -1750.
    EXPECT_EQ(music.Voice(0)->GetVolume(), 50 * 35 - 3500);
    music.FadeIn(1000); // ignored while fading in
    EXPECT_EQ(music.FadeLevel(0), 50);
    // A fade-out half-way through a fade-in starts again from full level.
    music.FadeOut(1000);
    EXPECT_EQ(music.FadeLevel(0), 100);
    // A fade covers all voices of the buffer, including voice 3, which was never played.
    EXPECT_TRUE(music.FadingOut(3));
    // Five ticks of 50 ms are a quarter of the fade, so 100 falls to 75. The 800 ms that follow
    // cover the remaining 750.
    RunFor(250);
    EXPECT_EQ(music.FadeLevel(0), 75);
    RunFor(800);
    EXPECT_EQ(music.FadeLevel(0), 0);
    EXPECT_FALSE(music.FadingOut(0));
    EXPECT_EQ(music.Voice(0)->GetVolume(), -10000);
    EXPECT_TRUE(music.IsPlaying()); // a faded-out music buffer still plays, silently
}

// The clock is not moved here, so a fade of length 0 must reach its end within the call, without
// waiting for a tick.
TEST_F(WavePlayerTest, ZeroLengthFadesEndAtOnce) {
    LoadConstant(Sound());
    Sound().Play(80, 100, 50, false);
    Sound().FadeOut(0);
    EXPECT_EQ(Sound().FadeLevel(0), 0);
    EXPECT_FALSE(Sound().FadingOut(0));
    EXPECT_EQ(Sound().Voice(0)->GetVolume(), -10000);
    Sound().FadeIn(0);
    EXPECT_EQ(Sound().FadeLevel(2), 100);
    // The percentage of the last Play survives a fade-out: 80 * 35 - 3500 is -700 again.
    EXPECT_EQ(Sound().Voice(0)->GetVolume(), 80 * 35 - 3500);
}

// The fade-out comes before any play and brings all voices to level 0. Play restores only the
// voice it uses; the next one stays silent until its own turn.
TEST_F(WavePlayerTest, PlayResetsTheFadeOfItsVoiceOnly) {
    LoadConstant(Sound());
    Sound().FadeOut(0);
    Sound().Play(100, 100, 50, false);
    EXPECT_EQ(Sound().FadeLevel(0), 100);
    EXPECT_EQ(Sound().FadeLevel(1), 0);
    EXPECT_EQ(Sound().Voice(0)->GetVolume(), 0);
    EXPECT_EQ(Sound().Voice(1)->GetVolume(), -10000);
}

TEST_F(WavePlayerTest, PositionIsTheCursorOverTheBytesPerSecond) {
    LoadConstant(Sound(), 22050, 22050);
    EXPECT_EQ(Sound().GetPosition(), 0.0);
    Sound().Play(100, 100, 50, false);
    Mixer.Render(22050); // half a second of output
    // Half a second consumes 11025 source frames, or 22050 bytes, and the format has 44100 bytes
    // per second. Stopping rewinds the cursor, so the position returns to 0.
    EXPECT_DOUBLE_EQ(Sound().GetPosition(), 0.5);
    Sound().Stop();
    EXPECT_FALSE(Sound().IsPlaying());
    EXPECT_EQ(Sound().GetPosition(), 0.0);
}

// The chunks have odd lengths, and RIFF follows such a chunk with a padding byte. A reader that
// did not skip it would look for the next chunk one byte too early. Unknown chunks are passed
// over.
TEST_F(WavePlayerTest, ListChunkAndOddPaddingLoad) {
    const auto wave = test::RiffWave({test::RiffChunk("fmt ", test::PcmFormatData(1, 22050, 8)),
                                      test::RiffChunk("LIST", {'I', 'N', 'F', 'O', 'x'}),
                                      test::RiffChunk("junk", {1, 2, 3}),
                                      test::RiffChunk("data", {0x80, 0xFF, 0x00})});
    Sound().LoadFromMemory("list.wav", wave);
    EXPECT_EQ(Sound().FileName(), "list.wav");
    const auto samples = Sound().Voice(0)->Samples();
    // 8-bit samples are unsigned around 128 and become (b - 128) * 256, so 0xFF gives 32512 and
    // 0x00 gives -32768. The format still reports the 8 bits of the file.
    EXPECT_EQ(*samples, (std::vector<int16_t>{0, 127 * 256, -128 * 256}));
    EXPECT_EQ(Sound().Format().SamplesPerSec, 22050u);
    EXPECT_EQ(Sound().Format().BitsPerSample, 8);
}

struct TBadWave {
    // Also the name of the generated test, so letters and digits only.
    const char* Name;
    std::vector<uint8_t> Bytes;
};

std::vector<uint8_t> Cut(std::vector<uint8_t> b, size_t n) {
    b.resize(n);
    return b;
}

// Builds a file in which only the tag, channels, alignment and bits vary; the rate, the average
// and the eight data bytes stay fixed.
std::vector<uint8_t> FmtWith(uint16_t tag, uint16_t channels, uint16_t align, uint16_t bits) {
    TBytes f;
    f.U16(tag).U16(channels).U32(22050).U32(44100).U16(align).U16(bits);
    return test::RiffWave({test::RiffChunk("fmt ", f.B), test::RiffChunk("data", std::vector<uint8_t>(8))});
}

std::vector<TBadWave> BadWaves() {
    const auto good = test::PcmWave(1, 22050, 16, ConstantMono16(10, 5));
    std::vector<TBadWave> v;
    v.push_back({"empty", {}});
    // Byte 0 begins the "RIFF" tag and byte 8 the "WAVE" tag, so one changed letter in each of
    // these two files spoils exactly one tag.
    v.push_back({"notRiff", test::RiffWave({})});
    v.back().Bytes[0] = 'X';
    v.push_back({"notWave", good});
    v.back().Bytes[8] = 'X';
    // The first 12 bytes hold only the RIFF header. A cut at 30 falls inside the format data,
    // which begins at byte 20.
    v.push_back({"onlyHeader", Cut(good, 12)});
    v.push_back({"cutInFmt", Cut(good, 30)});
    v.push_back({"cutInData", Cut(good, good.size() - 1)});
    v.push_back({"noData", test::RiffWave({test::RiffChunk("fmt ", test::PcmFormatData(1, 22050, 16))})});
    v.push_back({"noFmt", test::RiffWave({test::RiffChunk("data", {1, 2})})});
    v.push_back({"fmtTooSmall", test::RiffWave({test::RiffChunk("fmt ", Cut(test::PcmFormatData(1, 22050, 16), 14)),
                                                 test::RiffChunk("data", {1, 2})})});
    // Tag 3 is floating point and 0xFFFE the extensible format; the files that load in these tests
    // have tag 1 for PCM or 2 for MS-ADPCM.
    v.push_back({"float", FmtWith(3, 1, 4, 32)});
    v.push_back({"extensible", FmtWith(0xFFFE, 1, 2, 16)});
    v.push_back({"noChannels", FmtWith(1, 0, 2, 16)});
    v.push_back({"threeChannels", FmtWith(1, 3, 6, 16)});
    v.push_back({"bits24", FmtWith(1, 1, 3, 24)});
    v.push_back({"bits4Pcm", FmtWith(1, 1, 1, 4)});
    // An alignment of 0 is already refused by the reader. One that merely disagrees with the bits
    // gets as far as the mixer and fails there with another error.
    v.push_back({"alignZero", FmtWith(1, 1, 0, 16)});
    // A chunk whose size runs past the end of the file.
    {
        auto b = test::RiffWave({test::RiffChunk("fmt ", test::PcmFormatData(1, 22050, 16)),
                                 test::RiffChunk("LIST", {1, 2, 3, 4})});
        b[b.size() - 8 + 4] = 0xF0;
        v.push_back({"chunkPastEnd", b});
    }
    // An extra size larger than the fmt chunk.
    {
        auto f = test::PcmFormatData(1, 22050, 16);
        TBytes x;
        // The chunk ends right after this size field, so none of the 40 bytes it announces exist.
        x.Raw(f).U16(40);
        v.push_back({"extraPastFmt", test::RiffWave({test::RiffChunk("fmt ", x.B), test::RiffChunk("data", {1, 2})})});
    }
    v.push_back({"adpcmSixCoefs",
                 test::RiffWave({test::RiffChunk("fmt ", AdpcmFormatData(1, 22050, 64, 6)),
                                 test::RiffChunk("data", AdpcmBlock(64, 0))})});
    {
        auto fmt = AdpcmFormatData(1, 22050, 64);
        fmt.resize(fmt.size() - 4); // the last coefficient pair missing
        // Byte 16 is the low byte of the extra size. It is lowered from 32 to 28 to agree with the
        // shortened data, so that the missing pair is the only thing wrong.
        fmt[16] = static_cast<uint8_t>(fmt.size() - 18);
        v.push_back({"adpcmCoefsCut", test::RiffWave({test::RiffChunk("fmt ", fmt), test::RiffChunk("data", AdpcmBlock(64, 0))})});
    }
    {
        // With seven pairs the valid predictors are 0 to 6. The first block is valid, so the file
        // is refused only if every block is checked.
        auto data = AdpcmBlock(64, 3);
        const auto bad = AdpcmBlock(64, 7);
        data.insert(data.end(), bad.begin(), bad.end());
        v.push_back({"adpcmPredictorInSecondBlock",
                     test::RiffWave({test::RiffChunk("fmt ", AdpcmFormatData(1, 22050, 64)), test::RiffChunk("data", data)})});
    }
    // A rate whose decoded bytes per second overflow 32 bits.
    v.push_back({"adpcmRateBeyond32Bits", test::RiffWave({test::RiffChunk("fmt ", AdpcmFormatData(1, 0x7FFFFFFF, 64)),
                                                          test::RiffChunk("data", AdpcmBlock(64, 0))})});
    // Two channels need 14 header bytes in each block, more than the 12 given.
    v.push_back({"adpcmAlignTooSmall", test::RiffWave({test::RiffChunk("fmt ", AdpcmFormatData(2, 22050, 12)),
                                                       test::RiffChunk("data", AdpcmBlock(12, 0))})});
    return v;
}

class WaveInvalid : public WavePlayerTest, public ::testing::WithParamInterface<TBadWave> {};

// A valid sound is loaded first to show that a failed load also drops what was there: the name,
// the voices and their places in the mixer are gone, and only the player's own silent voice
// remains.
TEST_P(WaveInvalid, IsRefusedAndLeavesTheBufferEmpty) {
    LoadConstant(Sound());
    try {
        Sound().LoadFromMemory("bad.wav", GetParam().Bytes);
        FAIL() << "loaded";
    } catch (const EInvalidWaveFile& e) {
        EXPECT_STREQ(e.what(), "Invalid wave file");
    }
    EXPECT_EQ(Sound().FileName(), "");
    EXPECT_EQ(Sound().Voice(0), nullptr);
    Sound().Play(100, 100, 50, false); // nothing loaded: nothing happens
    EXPECT_FALSE(Sound().IsPlaying());
    EXPECT_EQ(Mixer.VoiceCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, WaveInvalid, ::testing::ValuesIn(BadWaves()),
                         [](const auto& info) { return std::string(info.param.Name); });

// These files pass the reader, so the refusal comes from the mixer as an error of another type,
// with its code in the text after a carriage return.
TEST_F(WavePlayerTest, FormatsTheMixerCannotTakeAreDirectSoundErrors) {
    struct TCase {
        std::vector<uint8_t> Bytes;
        const char* Message;
    };
    const TCase cases[] = {
        {FmtWith(1, 1, 3, 16), "DirectSound Error\r(DSERR_BADFORMAT)"},
        {test::PcmWave(1, 0, 16, ConstantMono16(4, 0)), "DirectSound Error\r(DSERR_BADFORMAT)"},
        {test::PcmWave(1, 22050, 16, {}), "DirectSound Error\r(DSERR_INVALIDPARAM)"},
        // The highest MS-ADPCM rate the reader takes decodes, and the mixer refuses it.
        {test::RiffWave({test::RiffChunk("fmt ", AdpcmFormatData(1, 0x7FFFFFFF / 4, 64)),
                         test::RiffChunk("data", AdpcmBlock(64, 0))}),
         "DirectSound Error\r(DSERR_BADFORMAT)"},
    };
    // ADD_FAILURE lets the remaining cases run when one of them loads, where FAIL would leave the
    // test.
    for (const auto& c : cases) {
        try {
            Sound().LoadFromMemory("x.wav", c.Bytes);
            ADD_FAILURE() << "loaded";
        } catch (const EDirectSoundError& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
}

TEST_F(WavePlayerTest, DecodesMsAdpcmWithTheFilesOwnCoefficients) {
    // Pair 0 is (128, 0): each prediction is half the last sample, rounded
    // towards minus infinity.
    std::vector<int16_t> coefs{128, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};
    TBytes block;
    // The header holds the newer sample, -3, before the older one, 0, and they are played in the
    // order 0, -3. Both nibbles are 0 and add nothing, so the predictions show directly: -1.5
    // becomes -2, then -2 gives -1. Rounding towards zero would give -1 and 0.
    block.U8(0).U16(16).U16(static_cast<uint16_t>(-3)).U16(0).U8(0x00);
    const auto wave = test::RiffWave(
        {test::RiffChunk("fmt ", AdpcmFormatData(1, 22050, 8, 7, coefs)), test::RiffChunk("data", block.B)});
    Sound().LoadFromMemory("x.wav", wave);
    EXPECT_EQ(*Sound().Voice(0)->Samples(), (std::vector<int16_t>{0, -3, -2, -1}));
    // The format describes the decoded sound, not the file: 22050 samples of 2 bytes each second.
    EXPECT_EQ(Sound().Format().AvgBytesPerSec, 44100u);
    EXPECT_EQ(Sound().Format().BlockAlign, 2);
}

// The failure to open comes through as it is, not as an invalid wave file.
TEST_F(WavePlayerTest, AMissingFileRaisesTheOpenError) {
    EXPECT_THROW(Sound().Load(test::OutputPath("no-such-sound.wav")), EFOpenError);
}

TEST_F(WavePlayerTest, SoundBufferListGrowsAndShrinks) {
    EXPECT_EQ(Player->SoundBufferCount(), 16);
    LoadConstant(Sound(3));
    // Four voices of the loaded buffer and the silent one. Shrinking the list below index 3
    // removes those four with their buffer.
    EXPECT_EQ(Mixer.VoiceCount(), 5);
    Player->SetSoundBufferCount(2);
    EXPECT_EQ(Player->SoundBufferCount(), 2);
    EXPECT_EQ(Mixer.VoiceCount(), 1);
    EXPECT_THROW(Player->GetSoundBuffer(2), EListError);
    EXPECT_THROW(Player->GetSoundBuffer(-1), EListError);
    // A negative count is taken as 0.
    Player->SetSoundBufferCount(-4);
    EXPECT_EQ(Player->SoundBufferCount(), 0);
}

TEST_F(WavePlayerTest, FreeEmptiesTheBuffer) {
    LoadConstant(Sound());
    // Played in a loop, so the sound cannot have ended by itself before Free is checked.
    Sound().Play(100, 100, 50, true);
    Sound().Free();
    EXPECT_EQ(Sound().FileName(), "");
    EXPECT_FALSE(Sound().IsPlaying());
    EXPECT_EQ(Mixer.VoiceCount(), 1);
}

TEST_F(WavePlayerTest, LoadsAFileFromDisk) {
    const std::string path = test::OutputPath("disk.wav");
    test::WriteFile(path, test::PcmWave(2, 11025, 16, test::Int16Bytes({1, -1, 2, -2})));
    Sound().Load(path);
    EXPECT_EQ(Sound().FileName(), path);
    // Stereo samples stay interleaved, left before right. Voice 1 holds them already, although
    // nothing was played.
    EXPECT_EQ(*Sound().Voice(1)->Samples(), (std::vector<int16_t>{1, -1, 2, -2}));
    EXPECT_EQ(Sound().SampleRate(), 11025);
}

// Files written by sox, compared with sox's own decoding of them.
struct TSoxCase {
    const char* Name;
    int Channels;
    // Used to write and decode the PCM cases; for MS-ADPCM the encoding fixes the size, and the
    // loaded format reports 16.
    int Bits;
    bool Adpcm;
};

class WaveFromSox : public WavePlayerTest, public ::testing::WithParamInterface<TSoxCase> {};

TEST_P(WaveFromSox, DecodesLikeSox) {
    const TSoxCase& c = GetParam();
    const std::string base = test::OutputPath(std::string("sox-") + c.Name);
    const std::string wav = base + ".wav";
    const std::string raw = base + ".raw";
    // With -n sox reads no input file and takes its signal from synth, so the test needs no stored
    // sample.
    std::string make = "-n -r 22050 -c " + std::to_string(c.Channels) + " ";
    make += c.Adpcm ? "-e ms-adpcm " : "-b " + std::to_string(c.Bits) + " ";
    make += "\"" + wav + "\" synth 0.37 sine 440 sine 1250 gain -3";
    ASSERT_TRUE(test::RunSox(make)) << "sox could not write " << wav;
    // 8-bit PCM is fetched in its own unsigned form and widened here by the same rule as the
    // reader's; everything else is fetched as signed 16-bit.
    const std::string decode = c.Bits == 8 && !c.Adpcm ? " -e unsigned -b 8 " : " -e signed -b 16 ";
    ASSERT_TRUE(test::RunSox("\"" + wav + "\" -t raw" + decode + "\"" + raw + "\""));
    const auto reference = test::ReadFile(raw);

    Sound().Load(wav);
    const auto& samples = *Sound().Voice(0)->Samples();
    std::vector<int16_t> expected;
    if (c.Bits == 8 && !c.Adpcm) {
        for (uint8_t b : reference) expected.push_back(static_cast<int16_t>((b - 128) * 256));
    } else {
        // Joins two bytes into one sample, the low byte first.
        for (size_t i = 0; i + 1 < reference.size(); i += 2)
            expected.push_back(static_cast<int16_t>(reference[i] | reference[i + 1] << 8));
    }
    ASSERT_EQ(samples.size(), expected.size());
    EXPECT_EQ(samples, expected);
    EXPECT_EQ(Sound().Format().FormatTag, 1);
    EXPECT_EQ(Sound().Format().Channels, c.Channels);
    EXPECT_EQ(Sound().Format().BitsPerSample, c.Adpcm ? 16 : c.Bits);

    // And it plays through the mixer sample for sample at its own rate.
    TAudioMixer same(22050);
    // The mixer runs at the rate of the file, so nothing is resampled and each output frame must
    // equal one source frame. The left output is compared with the first channel, scaled by 32768.
    TWavePlayer player(&same);
    player.MusicBuffer().Load(wav);
    player.MusicBuffer().Play(100, 100, 50, false);
    const auto out = same.Render(200);
    for (int i = 0; i < 200; ++i)
        ASSERT_FLOAT_EQ(out[2 * i], samples[static_cast<size_t>(i * c.Channels)] / 32768.0f) << i;
}

INSTANTIATE_TEST_SUITE_P(Table, WaveFromSox,
                         ::testing::Values(TSoxCase{"pcm8mono", 1, 8, false}, TSoxCase{"pcm8stereo", 2, 8, false},
                                           TSoxCase{"pcm16mono", 1, 16, false}, TSoxCase{"pcm16stereo", 2, 16, false},
                                           TSoxCase{"adpcmMono", 1, 4, true}, TSoxCase{"adpcmStereo", 2, 4, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// An error built from a code composes its text, while one built from a string keeps it unchanged.
// The two check functions raise EOutOfMemory for the memory codes instead of their own error type,
// and do nothing on success.
TEST(WaveErrors, KeepTheirCodesAndTexts) {
    EXPECT_STREQ(EDirectSoundError(TMixerResult::mrNoDriver).what(), "DirectSound Error\r(DSERR_NODRIVER)");
    EXPECT_STREQ(EDirectSoundError(std::string("Unable to use DirectSound")).what(), "Unable to use DirectSound");
    EXPECT_STREQ(EAcmError(TAcmResult::arInvalidParam).what(), "ACM Error\r(MMSYSERR_INVALPARAM)");
    EXPECT_THROW(CheckDirectSoundResult(TMixerResult::mrOutOfMemory), EOutOfMemory);
    EXPECT_THROW(CheckAcmResult(TAcmResult::arNoMemory), EOutOfMemory);
    EXPECT_NO_THROW(CheckDirectSoundResult(TMixerResult::mrOk));
    EXPECT_NO_THROW(CheckAcmResult(TAcmResult::arOk));
}

} // namespace
} // namespace kivo
