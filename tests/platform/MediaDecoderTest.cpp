/*
 * Runs the audio and video decoders over small generated media files and measures what comes out.
 * Sound is checked by frame count, tone periods, peak level and position, since lossy coding rules
 * out comparing samples with the source; pictures are checked by size, time and approximate
 * colour. A decoder is opened first, then read to its end, and may be rewound or opened again
 * afterwards. Failures have to arrive as EDirectShowError with a fixed text and leave the decoder
 * closed.
 */
#include "platform/MediaDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "support/GeneratedMedia.h"

namespace kivo {
namespace {

using test::ColourMovie;
using test::MonoToneMp3;
using test::TMovieKind;
using test::ToneMp3;
using test::WriteMediaFile;

// Read counts frames, and a frame is a left and a right sample, hence the factor of 2 on the
// buffer and on what is appended.
std::vector<int16_t> ReadAll(TAudioDecoder& decoder, int chunk = 1000) {
    std::vector<int16_t> all;
    std::vector<int16_t> buffer(2 * static_cast<size_t>(chunk));
    for (;;) {
        const int got = decoder.Read(buffer.data(), chunk);
        all.insert(all.end(), buffer.begin(), buffer.begin() + 2 * got);
        // A short read marks the end. If the sound is an exact multiple of the chunk, one more
        // read returns 0 and ends the loop.
        if (got < chunk) break;
    }
    return all;
}

// Counts whole periods, not every change of sign, so the expected number is simply the frequency
// times the seconds.
int Crossings(const std::vector<int16_t>& stereo, int channel) { return test::TonePeriods<int16_t>(stereo, channel, 1000); }

int Peak(const std::vector<int16_t>& stereo, int channel) { return static_cast<int>(test::PeakOf(stereo, channel)); }

// Returns all bytes, zeros included; a file that cannot be opened gives an empty string rather
// than an error.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ------------------------------------------------------------ audio

TEST(AudioDecoder, DecodesAToneToStereoAtTheFileRate) {
    TAudioDecoder decoder;
    decoder.Open(ToneMp3("tone-440-880.mp3", 2.0, 440, 880), 44100);
    EXPECT_TRUE(decoder.IsOpen());
    EXPECT_EQ(decoder.SampleRate(), 44100);
    EXPECT_NEAR(decoder.Duration(), 2.0, 0.06);
    const std::vector<int16_t> samples = ReadAll(decoder);
    EXPECT_TRUE(decoder.AtEnd());
    // Two seconds at 44100 Hz are 88200 frames. Encoders pad to whole MP3 frames of 1152 samples,
    // so the tolerance is slightly more than one of those.
    EXPECT_NEAR(samples.size() / 2.0, 88200.0, 1200.0);
    EXPECT_NEAR(Crossings(samples, 0), 880, 3);  // 440 Hz for 2 s, left first
    EXPECT_NEAR(Crossings(samples, 1), 1760, 3); // 880 Hz on the right
    EXPECT_NEAR(Peak(samples, 0), 16384, 1500);  // half of full scale
    EXPECT_NEAR(decoder.Position(), samples.size() / 2.0 / 44100.0, 1e-9);
}

struct TRateCase {
    int FileRate;
    int OutRate;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TRateCase; without it, failures would show the raw bytes of the case.
void PrintTo(const TRateCase& c, std::ostream* os) { *os << c.FileRate << " Hz to " << c.OutRate << " Hz"; }

class AudioDecoderRates : public ::testing::TestWithParam<TRateCase> {};

TEST_P(AudioDecoderRates, ResamplesWithoutChangingPitchOrLength) {
    const TRateCase c = GetParam();
    TAudioDecoder decoder;
    // The file rate is part of the name, so sounds of different rates do not share a file.
    decoder.Open(ToneMp3("tone-500-" + std::to_string(c.FileRate) + ".mp3", 1.0, 500, 0, c.FileRate), c.OutRate);
    const std::vector<int16_t> samples = ReadAll(decoder);
    EXPECT_NEAR(samples.size() / 2.0, c.OutRate * 1.0, c.OutRate * 0.06);
    // One second of 500 Hz has 500 periods at any output rate. Samples passed on without
    // resampling would keep this count, but the length check above would catch them: 22050 frames
    // instead of 44100 for the third case.
    EXPECT_NEAR(Crossings(samples, 0), 500, 3);
    EXPECT_LT(Peak(samples, 1), 200); // the silent right side stays silent
}

// Equal rates, halving, doubling, and 32000 to 48000, a ratio of 2 to 3 where the output frames do
// not simply repeat or skip input frames.
INSTANTIATE_TEST_SUITE_P(Rates, AudioDecoderRates,
                         ::testing::Values(TRateCase{44100, 44100}, TRateCase{44100, 22050},
                                           TRateCase{22050, 44100}, TRateCase{32000, 48000}));

TEST(AudioDecoder, SpreadsMonoOnBothSides) {
    TAudioDecoder decoder;
    decoder.Open(MonoToneMp3("mono-300.mp3", 1.0, 300), 22050);
    const std::vector<int16_t> samples = ReadAll(decoder);
    // One second at 22050 Hz is 44100 samples. Without this check, an empty result would pass the
    // loop below.
    ASSERT_GT(samples.size(), 40000u);
    for (size_t i = 0; i < samples.size(); i += 2) ASSERT_EQ(samples[i], samples[i + 1]) << i;
    EXPECT_NEAR(Crossings(samples, 0), 300, 3);
}

TEST(AudioDecoder, PositionFollowsTheFramesRead) {
    TAudioDecoder decoder;
    decoder.Open(ToneMp3("tone-440-880.mp3", 2.0, 440, 880), 44100);
    EXPECT_EQ(decoder.Position(), 0.0);
    std::vector<int16_t> buffer(2 * 22050);
    ASSERT_EQ(decoder.Read(buffer.data(), 22050), 22050);
    // 22050 of 44100 frames is 0.5 s, and the next 11025 bring it to 0.75 s. Both are exact in
    // binary, so the position can be compared without a tolerance.
    EXPECT_DOUBLE_EQ(decoder.Position(), 0.5);
    ASSERT_EQ(decoder.Read(buffer.data(), 11025), 11025);
    EXPECT_DOUBLE_EQ(decoder.Position(), 0.75);
    EXPECT_FALSE(decoder.AtEnd());
}

TEST(AudioDecoder, SeekLandsOnTheAskedTime) {
    TAudioDecoder straight;
    straight.Open(ToneMp3("tone-440-880.mp3", 2.0, 440, 880), 44100);
    const std::vector<int16_t> all = ReadAll(straight);

    TAudioDecoder decoder;
    decoder.Open(ToneMp3("tone-440-880.mp3", 2.0, 440, 880), 44100);
    decoder.Seek(1.0);
    EXPECT_DOUBLE_EQ(decoder.Position(), 1.0);
    const std::vector<int16_t> rest = ReadAll(decoder);
    EXPECT_NEAR(rest.size() / 2.0, all.size() / 2.0 - 44100, 1200.0);
    EXPECT_NEAR(Crossings(rest, 0), 440, 3);
    // The same stretch of sound as read straight through (the first
    // frames after a seek may differ slightly while the decoder settles).
    const size_t from = 4410, count = 4410;
    double error = 0;
    // Frame i after the seek is frame 44100 + i of the whole, and only the left channel is
    // compared. The bound is tight: with a peak near 16384, landing a single frame off would shift
    // the 440 Hz tone enough for a mean difference of about 650.
    for (size_t i = from; i < from + count; ++i) error += std::abs(rest[2 * i] - all[2 * (44100 + i)]);
    EXPECT_LT(error / count, 300.0);
}

TEST(AudioDecoder, RewindAfterTheEndPlaysTheSameAgain) {
    TAudioDecoder decoder;
    decoder.Open(ToneMp3("tone-440-880.mp3", 2.0, 440, 880), 22050);
    const std::vector<int16_t> first = ReadAll(decoder);
    ASSERT_TRUE(decoder.AtEnd());
    int16_t spare[2];
    EXPECT_EQ(decoder.Read(spare, 1), 0); // stays at the end
    decoder.Rewind();
    EXPECT_FALSE(decoder.AtEnd());
    EXPECT_EQ(decoder.Position(), 0.0);
    const std::vector<int16_t> second = ReadAll(decoder);
    // Stops on a length mismatch first, so the comparison below only runs on runs of equal length.
    ASSERT_EQ(second.size(), first.size());
    EXPECT_EQ(second, first);
}

TEST(AudioDecoder, ReadsTheSoundOfAMovie) {
    TAudioDecoder decoder;
    decoder.Open(ColourMovie("colours.mpg", TMovieKind::Mpeg1), 22050);
    const std::vector<int16_t> samples = ReadAll(decoder);
    EXPECT_NEAR(samples.size() / 2.0, 3 * 22050.0, 2000.0);
    // 1320 periods over three seconds is a tone of 440 Hz.
    EXPECT_NEAR(Crossings(samples, 0), 1320, 10);
}

TEST(AudioDecoder, ATruncatedFileEndsEarlyWithoutFailing) {
    const std::string whole = Slurp(ToneMp3("tone-440-880.mp3", 2.0, 440, 880));
    const std::string half = WriteMediaFile("half.mp3", whole.substr(0, whole.size() / 2));
    TAudioDecoder decoder;
    decoder.Open(half, 44100);
    const std::vector<int16_t> samples = ReadAll(decoder);
    // Half the bytes hold about half of the two seconds, so about 44100 frames.
    EXPECT_NEAR(samples.size() / 2.0, 44100.0, 3000.0);
    EXPECT_TRUE(decoder.AtEnd());
}

TEST(AudioDecoder, NamesAreFilesNeverOtherProtocols) {
    const std::string whole = Slurp(ToneMp3("tone-440-880.mp3", 2.0, 440, 880));
    TAudioDecoder decoder;
    decoder.Open(WriteMediaFile("http:colon.mp3", whole), 44100);
    EXPECT_TRUE(decoder.IsOpen());
    try {
        // The address is looked up as a file name, so the error must be the one a missing file
        // gives.
        decoder.Open("http://127.0.0.1:9/music.mp3", 44100);
        FAIL() << "opened a network address";
    } catch (const EDirectShowError& e) {
        EXPECT_STREQ(e.what(), "DirectShow Error\r(VFW_E_NOT_FOUND)");
    }
}

// ------------------------------------------------------------ failures

struct TBadFileCase {
    const char* Name;
    // A function rather than a path, so the file is made when its test runs and not while the
    // parameters are being set up.
    std::string (*Make)();
    const char* Message;
};

std::string MissingFile() { return test::MediaFolder() + "/no such file.mp3"; }
std::string TextFile() { return WriteMediaFile("text.mp3", std::string(4000, 'x')); }
// The same bytes as TextFile under another extension: the name alone changes which error is
// raised.
std::string UnknownKind() { return WriteMediaFile("text.bin", std::string(4000, 'x')); }
std::string EmptyFile() { return WriteMediaFile("empty.mp3", ""); }
std::string SilentMovie() { return ColourMovie("mute.avi", TMovieKind::Avi, 64, 48, false); }

void PrintTo(const TBadFileCase& c, std::ostream* os) { *os << c.Name; }

class AudioDecoderBadFiles : public ::testing::TestWithParam<TBadFileCase> {};

TEST_P(AudioDecoderBadFiles, RaiseAClearErrorAndStayClosed) {
    const TBadFileCase c = GetParam();
    TAudioDecoder decoder;
    try {
        decoder.Open(c.Make(), 44100);
        FAIL() << "opened " << c.Name;
    } catch (const EDirectShowError& e) {
        EXPECT_EQ(e.Message, c.Message) << e.Code;
        EXPECT_LT(e.Code, 0);
    }
    // A failed Open leaves nothing half open: reading gives no frames instead of failing, and the
    // object can be used again.
    EXPECT_FALSE(decoder.IsOpen());
    int16_t out[2];
    EXPECT_EQ(decoder.Read(out, 1), 0);
    // The same decoder still opens a good file afterwards.
    decoder.Open(ToneMp3("tone-440-880.mp3", 2.0, 440, 880), 44100);
    EXPECT_EQ(decoder.Read(out, 1), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AudioDecoderBadFiles,
    ::testing::Values(TBadFileCase{"missing", MissingFile, "DirectShow Error\r(VFW_E_NOT_FOUND)"},
                      TBadFileCase{"text", TextFile, "DirectShow Error\r(VFW_E_INVALID_FILE_FORMAT)"},
                      // Plain text without a telling name is read as a picture format.
                      TBadFileCase{"unknown kind", UnknownKind, "DirectShow Error\r(VFW_E_CANNOT_RENDER)"},
                      TBadFileCase{"empty", EmptyFile, "DirectShow Error\r(VFW_E_INVALID_FILE_FORMAT)"},
                      TBadFileCase{"no sound", SilentMovie, "DirectShow Error\r(VFW_E_CANNOT_RENDER)"}),
    [](const auto& info) { return test::CaseName(info.param.Name); });

TEST(MediaResults, PassSuccessAndNameFailures) {
    EXPECT_EQ(CheckDirectShowResult(0), 0);
    // Results of zero or more pass through unchanged, so a call can be wrapped and its value still
    // used.
    EXPECT_EQ(CheckDirectShowResult(7), 7);
    // Running out of memory has its own exception type; other negative results become
    // EDirectShowError, which keeps the code even when no name is known for it.
    EXPECT_THROW(CheckDirectShowResult(-ENOMEM), EOutOfMemory);
    try {
        CheckDirectShowResult(-12345);
        FAIL();
    } catch (const EDirectShowError& e) {
        EXPECT_EQ(e.Code, -12345);
        EXPECT_STREQ(e.what(), "DirectShow Error\r(Unspecified error)");
    }
    EXPECT_EQ(DirectShowErrorName(-ENOENT), "VFW_E_NOT_FOUND");
    EXPECT_EQ(DirectShowErrorName(DirectShowNoAudioHardware), "VFW_E_NO_AUDIO_HARDWARE");
}

TEST(MediaResults, TheLibrariesInUseAreUsable) { EXPECT_NO_THROW(CheckMediaLibraries()); }

TEST(MediaResults, UnusableLibrariesHaveTheirOwnText) {
    // Text given alone is shown as it stands, with code 0. A code and a name are put together as
    // "DirectShow Error", a carriage return and the name in brackets.
    const EDirectShowError error("Unable to use DirectShow");
    EXPECT_STREQ(error.what(), "Unable to use DirectShow");
    EXPECT_EQ(error.Code, 0);
    EXPECT_STREQ(EDirectShowError(-3, "NAME").what(), "DirectShow Error\r(NAME)");
}

// ------------------------------------------------------------ video

struct TRgb {
    int R, G, B; // 0..255
};

// Pixels are 16 bits, with red in the top five, green in the middle six and blue in the low five,
// stored row after row without padding. Multiplying before dividing keeps precision: a red of 16
// gives 16 * 255 / 31 = 131, while dividing first would give 128.
TRgb PixelAt(const TVideoFrame& frame, int x, int y) {
    const uint16_t p = frame.Pixels[static_cast<size_t>(y) * frame.Width + x];
    return {(p >> 11) * 255 / 31, ((p >> 5) & 63) * 255 / 63, (p & 31) * 255 / 31};
}

// Takes the colour as 0xRRGGBB and looks at the first pixel, the middle and the last, so a frame
// that is only partly filled is noticed. The tolerance of 40 leaves room for lossy coding and for
// the coarse 16-bit steps, about 8 for red and blue.
void ExpectColour(const TVideoFrame& frame, unsigned colour) {
    const TRgb want{int(colour >> 16), int((colour >> 8) & 255), int(colour & 255)};
    for (const auto& [x, y] : {std::pair{0, 0}, {frame.Width / 2, frame.Height / 2}, {frame.Width - 1, frame.Height - 1}}) {
        const TRgb got = PixelAt(frame, x, y);
        EXPECT_NEAR(got.R, want.R, 40) << "at " << frame.Time << " s (" << x << "," << y << ")";
        EXPECT_NEAR(got.G, want.G, 40) << "at " << frame.Time << " s";
        EXPECT_NEAR(got.B, want.B, 40) << "at " << frame.Time << " s";
    }
}

struct TMovieCase {
    const char* Name;
    TMovieKind Kind;
    double Fps;
};

void PrintTo(const TMovieCase& c, std::ostream* os) { *os << c.Name; }

class VideoDecoderMovies : public ::testing::TestWithParam<TMovieCase> {
protected:
    std::string Movie() {
        const TMovieCase c = GetParam();
        return ColourMovie(std::string("colours.") + (c.Kind == TMovieKind::Mpeg1 ? "mpg" : "avi"), c.Kind);
    }
};

TEST_P(VideoDecoderMovies, FramesComeInOrderWithTheirTimesAndColours) {
    const TMovieCase c = GetParam();
    TVideoDecoder decoder;
    decoder.Open(Movie());
    EXPECT_EQ(decoder.SourceWidth(), 160);
    EXPECT_EQ(decoder.SourceHeight(), 120);
    EXPECT_DOUBLE_EQ(decoder.FrameRate(), c.Fps);
    EXPECT_NEAR(decoder.Duration(), 3.0, 0.1);
    EXPECT_TRUE(decoder.HasAudio());
    TVideoFrame frame;
    int count = 0;
    // Starts below zero so that a first frame at time 0 still counts as later than the last.
    double last = -1, first = 0;
    while (decoder.NextFrame(frame)) {
        ASSERT_EQ(frame.Width, 160);
        ASSERT_EQ(frame.Height, 120);
        ASSERT_EQ(frame.Pixels.size(), 160u * 120u);
        if (count == 0) first = frame.Time;
        EXPECT_LT(first, 0.05); // a container may start the pictures a little after the sound
        EXPECT_NEAR(frame.Time - first, count / c.Fps, 0.002) << count;
        EXPECT_GT(frame.Time, last);
        last = frame.Time;
        // The colour changes once a second. The small addition keeps a frame that belongs at 1.0 s
        // but is computed as 0.9999999 from being cut down to second 0, and std::min holds the
        // index at the third colour.
        const int second = static_cast<int>(frame.Time - first + 1e-6);
        ExpectColour(frame, test::MovieColours[std::min(second, 2)]);
        ++count;
    }
    EXPECT_TRUE(decoder.AtEnd());
    // 75 frames at 25 a second, 30 at 10.
    EXPECT_EQ(count, static_cast<int>(3 * c.Fps));
    EXPECT_FALSE(decoder.NextFrame(frame));
}

TEST_P(VideoDecoderMovies, ScalesToTheAskedSize) {
    TVideoDecoder decoder;
    decoder.Open(Movie());
    // 160 x 120 becomes twice as wide and three quarters as high, so the picture is stretched to
    // the asked size and does not keep its proportions.
    decoder.SetOutputSize(320, 90);
    TVideoFrame frame;
    ASSERT_TRUE(decoder.NextFrame(frame));
    EXPECT_EQ(frame.Width, 320);
    EXPECT_EQ(frame.Height, 90);
    EXPECT_EQ(frame.Pixels.size(), 320u * 90u);
    ExpectColour(frame, test::MovieColours[0]);
    EXPECT_THROW(decoder.SetOutputSize(0, 10), EDirectShowError);
}

TEST_P(VideoDecoderMovies, RewindStartsAgainAtTheFirstFrame) {
    TVideoDecoder decoder;
    decoder.Open(Movie());
    TVideoFrame frame;
    while (decoder.NextFrame(frame)) {
    }
    // Called after the movie has been read to its end, so it has to clear the end state as well as
    // go back.
    decoder.Rewind();
    EXPECT_FALSE(decoder.AtEnd());
    ASSERT_TRUE(decoder.NextFrame(frame));
    EXPECT_LT(frame.Time, 0.05);
    ExpectColour(frame, test::MovieColours[0]);
}

TEST_P(VideoDecoderMovies, HandsOutItsSound) {
    TVideoDecoder decoder;
    decoder.Open(Movie());
    // The caller owns this decoder, and reading it to the end takes no call to NextFrame.
    std::unique_ptr<TAudioDecoder> sound = decoder.OpenAudio(44100);
    ASSERT_TRUE(sound);
    const std::vector<int16_t> samples = ReadAll(*sound);
    EXPECT_NEAR(samples.size() / 2.0, 3 * 44100.0, 3000.0);
    EXPECT_NEAR(Crossings(samples, 1), 1320, 10);
}

INSTANTIATE_TEST_SUITE_P(Kinds, VideoDecoderMovies,
                         ::testing::Values(TMovieCase{"Mpeg1", TMovieKind::Mpeg1, 25.0},
                                           TMovieCase{"Avi", TMovieKind::Avi, 10.0}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(VideoDecoder, AMovieWithoutSoundHasNoAudioDecoder) {
    TVideoDecoder decoder;
    decoder.Open(SilentMovie());
    EXPECT_FALSE(decoder.HasAudio());
    // A movie without sound is no error here: the result is null, so callers have to test it
    // before use.
    EXPECT_EQ(decoder.OpenAudio(44100), nullptr);
}

TEST(VideoDecoder, MusicWithoutPicturesIsRefused) {
    TVideoDecoder decoder;
    try {
        decoder.Open(ToneMp3("tone-440-880.mp3", 2.0, 440, 880));
        FAIL();
    } catch (const EDirectShowError& e) {
        EXPECT_STREQ(e.what(), "DirectShow Error\r(VFW_E_CANNOT_RENDER)");
    }
    EXPECT_FALSE(decoder.IsOpen());
    TVideoFrame frame;
    EXPECT_FALSE(decoder.NextFrame(frame));
    EXPECT_THROW(decoder.Open(MissingFile()), EDirectShowError);
}

TEST(VideoDecoder, ABrokenMovieEndsEarlyWithoutFailing) {
    const std::string whole = Slurp(ColourMovie("colours.avi", TMovieKind::Avi));
    std::string broken = whole.substr(0, whole.size() * 2 / 3);
    // Changes one byte in every 997 after the first 4000; that opening part, where an AVI file
    // keeps its headers, stays whole so that Open can succeed.
    for (size_t i = 4000; i < broken.size(); i += 997) broken[i] = static_cast<char>(broken[i] ^ 0x5A);
    TVideoDecoder decoder;
    decoder.Open(WriteMediaFile("broken.avi", broken));
    TVideoFrame frame;
    int count = 0;
    while (decoder.NextFrame(frame)) ++count;
    EXPECT_GT(count, 0);
    // The whole movie has 3 * 10 = 30 frames, and a third of the file is cut off.
    EXPECT_LT(count, 30);
}

} // namespace
} // namespace kivo
