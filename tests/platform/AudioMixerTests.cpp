/*
 * Plays known samples through the mixer and checks the rendered floats, the cursors, the status
 * flags and the result codes. Most tests need no sound device: they create a buffer or stream, set
 * its controls, call Play, and then call Render themselves, so time moves only by the frames they
 * ask for. The output is interleaved stereo at 44100 Hz, so frame n sits at out[2n] and out[2n +
 * 1]. A voice counts in the mixer for as long as its TSoundBuffer lives. The device tests also
 * share the process environment, through SDL_AUDIODRIVER.
 */
#include "platform/AudioMixer.h"
#include "support/AudioFiles.h"

#include <gtest/gtest.h>

#include <string>

#include <cmath>
#include <cstdlib>
#include <thread>

namespace kivo {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Writes the low byte first, as 16-bit PCM data has it: -16384 is 0xC000 and becomes 0x00, 0xC0.
std::vector<uint8_t> Mono16(const std::vector<int16_t>& s) {
    std::vector<uint8_t> b;
    for (int16_t v : s) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
    return b;
}

// A constant level makes the gain readable from a single frame and the end of the sound easy to
// find. The check is EXPECT because a fatal ASSERT cannot stand in a function that returns a
// value.
std::unique_ptr<TSoundBuffer> Constant(TAudioMixer& mixer, int16_t value, int frames, int rate = 44100) {
    std::unique_ptr<TSoundBuffer> b;
    EXPECT_EQ(mixer.CreateBuffer(TPcmFormat::Make(1, rate, 16), Mono16(std::vector<int16_t>(frames, value)), b),
              TMixerResult::mrOk);
    return b;
}

// Frames of the stereo output up to the last one that is not silent.
int SoundingFrames(const std::vector<float>& out) {
    // Searches from the back, so a silent gap in the middle goes unnoticed; only the end of the
    // sound is measured. Counting i down to 1 and reading frame i - 1 keeps the unsigned index
    // from wrapping, and empty output gives 0.
    for (size_t i = out.size() / 2; i > 0; --i)
        if (out[2 * i - 2] != 0.0f || out[2 * i - 1] != 0.0f) return static_cast<int>(i);
    return 0;
}

struct TGainCase {
    int Volume;
    double Gain;
};

class MixerVolume : public ::testing::TestWithParam<TGainCase> {};

// The sample 16384 is 0.5 of full scale, and the gain is 10^(volume / 2000): -2000 gives 0.1, so
// 0.05 comes out. The lowest volume, -10000, is a special case: the formula would give 0.00001,
// but the output must be exactly zero.
TEST_P(MixerVolume, ScalesByTenToTheHundredthsOverTwoThousand) {
    TAudioMixer mixer;
    auto b = Constant(mixer, 16384, 1000);
    ASSERT_EQ(b->SetVolume(GetParam().Volume), TMixerResult::mrOk);
    b->Play(false);
    const auto out = mixer.Render(100);
    EXPECT_NEAR(out[100], 0.5 * GetParam().Gain, 1e-6);
    EXPECT_NEAR(out[101], 0.5 * GetParam().Gain, 1e-6);
    if (GetParam().Gain == 0.0) {
        EXPECT_EQ(out[100], 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MixerVolume,
                         ::testing::Values(TGainCase{0, 1.0}, TGainCase{-1750, 0.13335214321633240},
                                           TGainCase{-3465, 0.018513399322379},
                                           TGainCase{-2000, 0.1}, TGainCase{-10000, 0.0}),
                         [](const auto& info) { return test::ParamName(info.index, info.param.Volume); });

struct TPanCase {
    int Pan;
    double Left;
    double Right;
};

class MixerPan : public ::testing::TestWithParam<TPanCase> {};

// Pan only lowers one side and leaves the other at full gain, by the same scale as the volume:
// -3000 gives 10^-1.5 = 0.0316 on the right. At either extreme the lowered side is silent.
TEST_P(MixerPan, NegativeLowersTheRightChannelPositiveTheLeft) {
    TAudioMixer mixer;
    auto b = Constant(mixer, 16384, 1000);
    ASSERT_EQ(b->SetPan(GetParam().Pan), TMixerResult::mrOk);
    b->Play(false);
    const auto out = mixer.Render(10);
    EXPECT_NEAR(out[10], 0.5 * GetParam().Left, 1e-6);
    EXPECT_NEAR(out[11], 0.5 * GetParam().Right, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Table, MixerPan,
                         ::testing::Values(TPanCase{0, 1, 1}, TPanCase{-3000, 1, 0.031622776601683791},
                                           TPanCase{3000, 0.031622776601683791, 1}, TPanCase{-10000, 1, 0},
                                           TPanCase{10000, 0, 1}),
                         [](const auto& info) { return test::ParamName(info.index, info.param.Pan); });

TEST(Mixer, RefusesValuesOutsideTheirRanges) {
    TAudioMixer mixer;
    auto b = Constant(mixer, 0, 10);
    EXPECT_EQ(b->SetVolume(1), TMixerResult::mrInvalidParam);
    EXPECT_EQ(b->SetVolume(-10001), TMixerResult::mrInvalidParam);
    EXPECT_EQ(b->SetPan(10001), TMixerResult::mrInvalidParam);
    EXPECT_EQ(b->SetFrequency(99), TMixerResult::mrInvalidParam);
    EXPECT_EQ(b->SetFrequency(100001), TMixerResult::mrInvalidParam);
    EXPECT_EQ(b->SetFrequency(100), TMixerResult::mrOk);
    EXPECT_EQ(b->SetFrequency(100000), TMixerResult::mrOk);
    EXPECT_EQ(b->GetFrequency(), 100000);
    // Positions count bytes: ten mono 16-bit frames are 20 bytes, so the last offset inside the
    // data is 19.
    EXPECT_EQ(b->SetCurrentPosition(20), TMixerResult::mrInvalidParam); // past the end
}

TEST(Mixer, RefusesBadFormatsAndEmptyData) {
    TAudioMixer mixer;
    std::unique_ptr<TSoundBuffer> b;
    TPcmFormat f = TPcmFormat::Make(1, 22050, 16);
    f.BlockAlign = 3;
    EXPECT_EQ(mixer.CreateBuffer(f, std::vector<uint8_t>(30), b), TMixerResult::mrBadFormat);
    EXPECT_EQ(mixer.CreateBuffer(TPcmFormat::Make(3, 22050, 16), std::vector<uint8_t>(30), b), TMixerResult::mrBadFormat);
    EXPECT_EQ(mixer.CreateBuffer(TPcmFormat::Make(1, 22050, 24), std::vector<uint8_t>(30), b), TMixerResult::mrBadFormat);
    EXPECT_EQ(mixer.CreateBuffer(TPcmFormat::Make(1, 0, 16), std::vector<uint8_t>(30), b), TMixerResult::mrBadFormat);
    // The format is good here, but three bytes do not fill one 4-byte stereo frame, hence the
    // different result code. After each refusal the pointer is still null and no voice has been
    // added.
    EXPECT_EQ(mixer.CreateBuffer(TPcmFormat::Make(2, 22050, 16), std::vector<uint8_t>(3), b),
              TMixerResult::mrInvalidParam);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(mixer.VoiceCount(), 0);
}

TEST(Mixer, ConvertsEightBitUnsignedAndKeepsStereoChannelsApart) {
    TAudioMixer mixer;
    std::unique_ptr<TSoundBuffer> b8;
    // Eight-bit samples are centred on 0x80: 0xC0 gives (192 - 128) / 128 = 0.5 and 0x00 gives -1.
    // A mono sample goes to both output channels alike.
    ASSERT_EQ(mixer.CreateBuffer(TPcmFormat::Make(1, 44100, 8), {0x80, 0xC0, 0x00, 0x80, 0x80}, b8), TMixerResult::mrOk);
    b8->Play(false);
    auto out = mixer.Render(4);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[2], 0.5f);
    EXPECT_FLOAT_EQ(out[3], 0.5f);
    EXPECT_FLOAT_EQ(out[4], -1.0f);
    // Destroying the buffer takes its voice out of the mixer, so the next render holds the stereo
    // buffer alone.
    b8.reset();

    std::unique_ptr<TSoundBuffer> st;
    ASSERT_EQ(mixer.CreateBuffer(TPcmFormat::Make(2, 44100, 16), Mono16({8192, -16384, 8192, -16384, 0, 0, 0, 0}), st),
              TMixerResult::mrOk);
    st->Play(false);
    out = mixer.Render(2);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[1], -0.5f);
    EXPECT_FLOAT_EQ(out[2], 0.25f);
    EXPECT_FLOAT_EQ(out[3], -0.5f);
}

struct TRateCase {
    int BufferRate;
    int Frequency;
    int ExpectedFrames;
};

class MixerRate : public ::testing::TestWithParam<TRateCase> {};

// The frequency alone sets the speed and replaces the rate of the format: 2205 frames last 2205 x
// 44100 / frequency output frames, so 11025 Hz gives 8820. The tolerance of 2 covers fractional
// lengths and the interpolated edge. Rendering 20000 frames outlasts every case, so the voice must
// have stopped.
TEST_P(MixerRate, PlaysTheBufferAtItsFrequency) {
    TAudioMixer mixer;
    auto b = Constant(mixer, 8000, 2205, GetParam().BufferRate);
    ASSERT_EQ(b->SetFrequency(GetParam().Frequency), TMixerResult::mrOk);
    b->Play(false);
    const auto out = mixer.Render(20000);
    EXPECT_NEAR(SoundingFrames(out), GetParam().ExpectedFrames, 2);
    EXPECT_EQ(b->GetStatus(), 0u);
}

// The frequency 44100 occurs twice, so it could not name the cases uniquely without the index.
INSTANTIATE_TEST_SUITE_P(Table, MixerRate,
                         ::testing::Values(TRateCase{44100, 44100, 2205}, TRateCase{22050, 22050, 4410},
                                           TRateCase{22050, 44100, 2205}, TRateCase{11025, 11025, 8820},
                                           TRateCase{22050, 88200, 1103}, TRateCase{22050, 100000, 973}),
                         [](const auto& info) { return test::ParamName(info.index, info.param.Frequency); });

TEST(Mixer, ResamplesASineWithLittleError) {
    // 440 Hz at 11025 Hz, up to 44100 Hz: cubic interpolation stays close.
    TAudioMixer mixer;
    std::vector<int16_t> s(11025);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(16000 * std::sin(2 * kPi * 440 * i / 11025.0));
    std::unique_ptr<TSoundBuffer> b;
    ASSERT_EQ(mixer.CreateBuffer(TPcmFormat::Make(1, 11025, 16), Mono16(s), b), TMixerResult::mrOk);
    b->Play(false);
    const auto out = mixer.Render(4000);
    double worst = 0;
    // Source sample k must appear at output frame 4k, so a delay of the output would show up as
    // error too. The first eight frames, two source samples, are left out because the
    // interpolation has no earlier samples to use there.
    for (int i = 8; i < 4000; ++i) {
        const double ideal = 16000 / 32768.0 * std::sin(2 * kPi * 440 * i / 44100.0);
        worst = std::max(worst, std::abs(out[2 * i] - ideal));
    }
    EXPECT_LT(worst, 0.002);
}

TEST(Mixer, LoopsOrStopsAtTheEndAndKeepsThePlayCursor) {
    TAudioMixer mixer;
    auto b = Constant(mixer, 1000, 100);
    b->Play(true);
    EXPECT_EQ(b->GetStatus(), bsPlaying | bsLooping);
    mixer.Render(250);
    EXPECT_EQ(b->GetCurrentPosition(), 100u); // 250 mod 100 frames, 2 bytes each
    const auto out = mixer.Render(200);
    EXPECT_EQ(SoundingFrames(out), 200);
    b->Stop();
    EXPECT_EQ(b->GetStatus(), 0u);
    EXPECT_EQ(b->GetCurrentPosition(), 100u); // stopping keeps the cursor

    // Play goes on from the kept cursor instead of starting over: frame 50 plus 10 is frame 60,
    // byte 120. That leaves 40 frames, and running out on its own, unlike Stop, puts the cursor
    // back to 0.
    b->Play(false);
    mixer.Render(10);
    EXPECT_EQ(b->GetCurrentPosition(), 120u);
    EXPECT_EQ(SoundingFrames(mixer.Render(100)), 40);
    EXPECT_EQ(b->GetStatus(), 0u);
    EXPECT_EQ(b->GetCurrentPosition(), 0u);
}

TEST(Mixer, DuplicatesShareTheDataButNotTheCursor) {
    TAudioMixer mixer;
    auto a = Constant(mixer, 1000, 100);
    a->SetVolume(-500);
    a->SetFrequency(22050);
    std::unique_ptr<TSoundBuffer> d;
    ASSERT_EQ(a->Duplicate(d), TMixerResult::mrOk);
    EXPECT_EQ(d->Samples().get(), a->Samples().get());
    EXPECT_EQ(d->GetVolume(), -500);
    EXPECT_EQ(d->GetFrequency(), 22050);
    EXPECT_EQ(d->GetStatus(), 0u);
    EXPECT_EQ(mixer.VoiceCount(), 2);
    a->Play(false);
    mixer.Render(20);
    // At 22050 Hz, 20 output frames use up 10 source frames, which are 20 bytes. The same halved
    // speed, copied to the duplicate, stretches its 100 frames to 200 below.
    EXPECT_EQ(a->GetCurrentPosition(), 20u);
    EXPECT_EQ(d->GetCurrentPosition(), 0u);
    a.reset(); // the duplicate keeps the data
    EXPECT_EQ(mixer.VoiceCount(), 1);
    d->Play(false);
    EXPECT_EQ(SoundingFrames(mixer.Render(300)), 200);
}

// A stream source giving a ramp 0, 1, 2, ... (scaled), ending after Length.
class TRamp : public IAudioSource {
public:
    explicit TRamp(int length) : Length(length) {}
    // Writes one float per mono frame and returns how many it wrote. A count below the one asked
    // for tells the mixer that the source has ended. Next stays one past the last sample given, so
    // a test can see how far ahead the mixer has read.
    int Pull(float* out, int frames) noexcept override {
        int n = 0;
        for (; n < frames && Next < Length; ++n, ++Next) out[n] = static_cast<float>(Next) / 1000.0f;
        ++Pulls;
        return n;
    }
    int Length;
    int Next = 0;
    int Pulls = 0;
};

TEST(MixerStream, PullsAtTheSameRateWithoutChangingTheSamples) {
    TAudioMixer mixer;
    auto ramp = std::make_shared<TRamp>(500);
    std::unique_ptr<TSoundBuffer> s;
    ASSERT_EQ(mixer.CreateStream(TPcmFormat::Make(1, 44100, 16), ramp, s), TMixerResult::mrOk);
    s->SetVolume(-2000);
    s->Play(false);
    auto out = mixer.Render(100);
    for (int i = 0; i < 100; ++i) EXPECT_FLOAT_EQ(out[2 * i], i / 1000.0f * 0.1f) << i;
    out = mixer.Render(100);
    EXPECT_FLOAT_EQ(out[0], 100 / 1000.0f * 0.1f);
    // It plays what the source gave, then stops.
    out = mixer.Render(400);
    // Of the 500 samples 200 were played before, so 300 remain and the rest of the buffer is
    // silence.
    EXPECT_EQ(SoundingFrames(out), 300);
    EXPECT_EQ(s->GetStatus(), 0u);
}

TEST(MixerStream, ResamplesWithTheFrequencyControl) {
    TAudioMixer mixer;
    auto ramp = std::make_shared<TRamp>(100000);
    std::unique_ptr<TSoundBuffer> s;
    ASSERT_EQ(mixer.CreateStream(TPcmFormat::Make(1, 44100, 16), ramp, s), TMixerResult::mrOk);
    s->SetFrequency(22050);
    s->Play(false);
    auto out = mixer.Render(64);
    out = mixer.Render(64); // well inside: a ramp is interpolated exactly
    for (int i = 0; i < 64; ++i) EXPECT_NEAR(out[2 * i], (64 + i) * 0.5f / 1000.0f, 1e-5) << i;
    // At half speed the 128th output frame lies at 127 x 0.5 = 63.5, and cubic interpolation there
    // needs the samples 62 to 65. That makes 66 pulled.
    EXPECT_EQ(ramp->Next, 66); // the cursor reached 63.5: pulled two frames ahead of it
    s->SetFrequency(88200);
    out = mixer.Render(16);
    // The new speed applies from the cursor at 64 without a jump. Each output frame now moves two
    // source frames, so frame 1 reads sample 66.
    EXPECT_NEAR(out[2], (64.0f + 2.0f) / 1000.0f, 1e-5);
}

TEST(MixerStream, SilentStreamsStillMoveOn) {
    TAudioMixer mixer;
    auto ramp = std::make_shared<TRamp>(1000);
    std::unique_ptr<TSoundBuffer> s;
    ASSERT_EQ(mixer.CreateStream(TPcmFormat::Make(1, 44100, 16), ramp, s), TMixerResult::mrOk);
    s->SetVolume(-10000);
    s->Play(false);
    mixer.Render(300);
    // The mixer may not skip a voice because it is inaudible, or a muted stream would fall behind:
    // 300 frames of 2 bytes are 600.
    EXPECT_EQ(s->GetCurrentPosition(), 600u);
    // Two voices pulling from one source would each miss the samples the other took.
    EXPECT_EQ(s->Duplicate(s), TMixerResult::mrInvalidCall);
}

TEST(Mixer, RendersWhileAnotherThreadChangesTheVoices) {
    TAudioMixer mixer;
    auto a = Constant(mixer, 1000, 5000);
    std::atomic<bool> done{false};
    std::thread renderer([&] {
        std::vector<float> buf(2 * 256);
        while (!done) mixer.Render(buf.data(), 256);
    });
    // The results are not checked inside the loop; the test is there to bring out crashes, hangs
    // and, under a race detector, data races. The values stay in range: the frequency ends at
    // 20990 and the pan at 1999.
    for (int i = 0; i < 2000; ++i) {
        a->Play(i % 2 == 0);
        a->SetFrequency(1000 + i * 10);
        a->SetPan(i % 3000);
        if (i % 100 == 0) {
            // Each duplicate is destroyed at the end of this block while it may still be playing,
            // so a voice is removed under a running render. None may remain in the final count.
            std::unique_ptr<TSoundBuffer> d;
            a->Duplicate(d);
            d->Play(false);
        }
        if (i % 7 == 0) a->SetCurrentPosition(0);
    }
    // This has to come before the join, since the renderer loops until it sees the flag.
    done = true;
    renderer.join();
    EXPECT_EQ(mixer.VoiceCount(), 1);
}

TEST(Mixer, OpensTheDeviceOfTheAudioDriver) {
    // SDL's dummy driver unless the environment names another.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    TAudioMixer mixer;
    if (mixer.OpenDevice() != TMixerResult::mrOk) GTEST_SKIP() << "no audio driver";
    EXPECT_TRUE(mixer.HasDevice());
    // Here the device callback renders, so the test only watches the status and does not call
    // Render.
    auto b = Constant(mixer, 1000, 441);
    b->Play(false);
    // A hundredth of a second of sound; a minute is for a busy machine.
    for (int i = 0; i < 6000 && b->GetStatus() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(b->GetStatus(), 0u); // the callback played it through
    mixer.CloseDevice();
    EXPECT_FALSE(mixer.HasDevice());
}

// The one line the player writes when it has no sound names the driver
// that started, or that none did, and SDL's reason.
TEST(Mixer, NoSoundReportNamesTheDriverAndTheReason) {
    // The reports are compared whole, so a change of wording in NoSoundReport has to be made here
    // too.
    struct TCase {
        const char* Driver;
        const char* Reason;
        const char* Report;
    };
    const TCase cases[] = {
        {"", "No available audio device",
         "no sound: no sound driver starts (No available audio device); the game plays on "
         "without music and sounds"},
        {"alsa", "ALSA: Couldn't open audio device: No such file or directory",
         "no sound: the alsa sound device does not open (ALSA: Couldn't open audio device: No "
         "such file or directory); the game plays on without music and sounds"},
        {"pulseaudio", "",
         "no sound: the pulseaudio sound device does not open; the game plays on without music "
         "and sounds"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(NoSoundReport(c.Driver, c.Reason), c.Report) << c.Driver;
}

// Without a sound card the ALSA driver fails: the mixer says why in one
// line, and the sound library itself writes nothing.
TEST(Mixer, AFailedDeviceSaysWhyAndTheSoundLibraryNothing) {
    const char* before = std::getenv("SDL_AUDIODRIVER");
    // A copy is needed because setenv may invalidate the pointer from getenv. The pointer itself
    // later tells only whether the variable was set at all.
    const std::string kept = before ? before : "";
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    TAudioMixer mixer;
    testing::internal::CaptureStderr();
    const TMixerResult result = mixer.OpenDevice();
    const std::string said = testing::internal::GetCapturedStderr();
    mixer.CloseDevice();
    if (before)
        setenv("SDL_AUDIODRIVER", kept.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    // The skip leaves the test at once, so the environment is restored and the capture of stderr
    // ended before it.
    if (result == TMixerResult::mrOk) GTEST_SKIP() << "a sound card answers here";
    EXPECT_EQ(said, "");
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    // The reason must still be readable after CloseDevice.
    EXPECT_EQ(mixer.DeviceError().rfind("no sound: ", 0), 0u) << mixer.DeviceError();
    EXPECT_EQ(mixer.DeviceError().find('\n'), std::string::npos) << mixer.DeviceError();
}

} // namespace
} // namespace kivo
