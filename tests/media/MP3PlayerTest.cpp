/*
 * Plays generated tones through TMP3Player into a mixer that the fixture owns, then judges the
 * rendered samples by peak, by number of periods and by the position the player reports. The mixer
 * moves on when a test renders from it, so playing time is the number of frames rendered, while
 * fades follow the clock set with SetClock. The end of a file reaches the player through
 * MainQueue, so Looped does not change until the queue is served. The last device test instead
 * runs in real time.
 */
#include "media/MP3Player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/Clock.h"
#include "platform/MainQueue.h"
#include "support/GeneratedMedia.h"

namespace kivo {
namespace {

using test::ToneMp3;

// The generated tones are expected to have this rate too: at tempo 100 the voice's frequency must
// equal it.
constexpr int Rate = 44100;

struct TLevels {
    float PeakLeft = 0;
    float PeakRight = 0;
};

// Measures channel 0 as left and channel 1 as right, leaving out the frames before fromFrame. A
// start of 4410 skips the first 0.1 s.
TLevels Levels(const std::vector<float>& stereo, size_t fromFrame = 0) {
    return {float(test::PeakOf(stereo, 0, fromFrame)), float(test::PeakOf(stereo, 1, fromFrame))};
}

// For a steady tone the count is frequency times seconds, so half a second of 440 Hz gives about
// 220.
int Periods(const std::vector<float>& stereo, int channel) { return test::TonePeriods(stereo, channel, 0.02f); }

class MP3PlayerTest : public ::testing::Test {
protected:
    // The queue is shared by the whole process, so posts left by an earlier test are dropped
    // first.
    void SetUp() override { MainQueue().Reset(); }
    void TearDown() override {
        // A test may install a clock that lives on its own stack; it is gone by now, so the global
        // pointer must not keep it.
        SetClock(nullptr);
        MainQueue().Reset();
    }

    // The way the audio object starts music: play, fade in, then the settings.
    void Start(TMP3Player& player, const std::string& path, int volume = 100, int tempo = 100, int balance = 50) {
        player.Play(path);
        // Play alone leaves the voice at -10000, because there is no fade level yet. A fade of 0
        // ms takes the level to 100 at once, which makes the volume set next audible.
        player.FadeIn(0);
        player.SetVolume(volume);
        player.SetTempo(tempo);
        player.SetBalance(balance);
    }

    std::vector<float> Render(double seconds) { return test::RenderServing(Mixer, seconds); }

    // Seconds of output until the player reports its first loop.
    double SecondsUntilLooped(TMP3Player& player, double limit) {
        // 441 frames, or 10 ms of sound, so the answer can be up to 10 ms late.
        const int step = Rate / 100;
        for (int done = 0; done < limit * Rate; done += step) {
            Mixer.Render(step);
            // The end report waits in the queue, and without this call Looped would stay false.
            MainQueue().Serve();
            if (player.Looped) return double(done + step) / Rate;
        }
        // No loop came within the limit; -1 then fails the callers' range checks.
        return -1;
    }

    // Players in the tests hold a pointer to this mixer. They are locals of the test body, so they
    // end before the fixture does.
    TAudioMixer Mixer{Rate};
};

TEST(MP3PlayerFormulas, FollowTheWavePlayer) {
    struct TVolumeCase {
        int Volume, FadeLevel, Db;
    };
    // The results fit 35 x (volume x fade div 100) - 3500, with -10000 when either input is 0. For
    // 33 and 33, 1089 div 100 is 10, which gives -3150. For 1 and 99 the quotient is 0, yet the
    // result is -3500 and not silence.
    for (const TVolumeCase c : {TVolumeCase{100, 100, 0}, {50, 100, -1750}, {1, 100, -3465}, {0, 100, -10000},
                                {100, 0, -10000}, {100, 50, -1750}, {33, 33, -3150}, {1, 99, -3500}})
        EXPECT_EQ(TMP3Player::VolumeToHundredthsDb(c.Volume, c.FadeLevel), c.Db) << c.Volume << " " << c.FadeLevel;
    EXPECT_EQ(TMP3Player::BalanceToPan(0), -3000);
    EXPECT_EQ(TMP3Player::BalanceToPan(50), 0);
    EXPECT_EQ(TMP3Player::BalanceToPan(100), 3000);
    struct TTempoCase {
        int Tempo, Rate, Hz;
    };
    // The result is rate x tempo / 100 but not less than 100: 1% of 8000 would be 80, and 100 is
    // expected.
    for (const TTempoCase c : {TTempoCase{100, 44100, 44100},
                               {200, 44100, 88200},
                               {50, 44100, 22050},
                               {1, 44100, 441},
                               {300, 44100, 132300},
                               {10000, 44100, 4410000},
                               {10000, 8000, 800000},
                               {1, 8000, 100}})
        EXPECT_EQ(TMP3Player::TempoToFrequency(c.Tempo, c.Rate), c.Hz) << c.Tempo;
}

TEST_F(MP3PlayerTest, SettersClampAndStartAtZero) {
    TMP3Player player(&Mixer);
    EXPECT_EQ(player.Volume, 0);
    EXPECT_EQ(player.Balance, 0);
    EXPECT_EQ(player.Tempo, 0);
    EXPECT_FALSE(player.Playing);
    // A new player reports tempo 0, but the setter cannot bring that back, since its range is 1 to
    // 10000.
    player.SetTempo(0);
    EXPECT_EQ(player.Tempo, 1); // rate 0.01
    player.SetTempo(20000);
    EXPECT_EQ(player.Tempo, 10000);
    player.SetBalance(-5);
    EXPECT_EQ(player.Balance, 0);
    player.SetBalance(150);
    EXPECT_EQ(player.Balance, 100);
    player.SetVolume(300);
    EXPECT_EQ(player.Volume, 100);
    EXPECT_EQ(player.GetPosition(), 0.0);
}

TEST_F(MP3PlayerTest, PlaysTheFileAndItsPositionAdvances) {
    TMP3Player player(&Mixer);
    Start(player, ToneMp3("tone-440-880.mp3", 2.0, 440, 880));
    EXPECT_TRUE(player.Playing);
    // An assertion that ends the test, because the next lines use the pointer.
    ASSERT_NE(player.Voice(), nullptr);
    EXPECT_EQ(player.Voice()->GetVolume(), 0);
    EXPECT_EQ(player.Voice()->GetPan(), 0);
    EXPECT_EQ(player.Voice()->GetFrequency(), Rate);
    const std::vector<float> out = Render(0.5);
    // Half a second holds 220 periods of the left 440 Hz tone and 440 of the right 880 Hz tone.
    EXPECT_NEAR(player.GetPosition(), 0.5, 0.01);
    EXPECT_NEAR(Periods(out, 0), 220, 2);
    EXPECT_NEAR(Periods(out, 1), 440, 2);
    const TLevels levels = Levels(out, 4410);
    EXPECT_NEAR(levels.PeakLeft, 0.5, 0.05);
    EXPECT_NEAR(levels.PeakRight, 0.5, 0.05);
    Render(0.5);
    EXPECT_NEAR(player.GetPosition(), 1.0, 0.01);
    EXPECT_FALSE(player.Looped);
}

TEST_F(MP3PlayerTest, LoopsAtTheEndAndSetsLooped) {
    TMP3Player player(&Mixer);
    Start(player, ToneMp3("tone-440-0-short.mp3", 0.5, 440, 0));
    const double first = SecondsUntilLooped(player, 2.0);
    EXPECT_NEAR(first, 0.5, 0.06);
    EXPECT_TRUE(player.Playing);
    EXPECT_LT(player.GetPosition(), 0.05); // started again at 0.0 s
    // It goes on sounding after the loop.
    const std::vector<float> out = Render(0.3);
    EXPECT_NEAR(Periods(out, 0), 132, 4);
    EXPECT_NEAR(player.GetPosition(), 0.3, 0.03);
    // The flag stays set during the second round; Stop is what clears it.
    EXPECT_TRUE(player.Looped);
}

TEST_F(MP3PlayerTest, TempoSetsThePlaybackSpeed) {
    struct TCase {
        int Tempo;
        double Seconds;
    };
    // Also above the wave buffers' 100000 Hz (227% at 44100 Hz).
    for (const TCase c :
         {TCase{100, 1.0}, TCase{200, 0.5}, TCase{50, 2.0}, TCase{400, 0.25}, TCase{1000, 0.1}}) {
        TMP3Player player(&Mixer);
        Start(player, ToneMp3("tone-440-880-1s.mp3", 1.0, 440, 880), 100, c.Tempo);
        EXPECT_EQ(player.Voice()->GetFrequency(), Rate * c.Tempo / 100);
        EXPECT_NEAR(SecondsUntilLooped(player, 3.0), c.Seconds, 0.06) << c.Tempo;
    }
    // The pitch changes with the speed.
    TMP3Player player(&Mixer);
    Start(player, ToneMp3("tone-440-880.mp3", 2.0, 440, 880), 100, 200);
    // At double speed the 440 Hz tone sounds at 880 Hz, so half a second holds 440 periods instead
    // of 220.
    EXPECT_NEAR(Periods(Render(0.5), 0), 440, 3);
}

TEST_F(MP3PlayerTest, VolumeAndBalanceFollowTheFormulas) {
    struct TCase {
        int Volume, Balance, Db, Pan;
        double Left, Right; // gains the mixer gives for them
    };
    // -3000 hundredths of a decibel is a gain of 10^-1.5, about 0.032. It applies to the side the
    // balance turns away from, while the other side keeps gain 1.
    const double right30 = std::pow(10.0, -3000 / 2000.0);
    for (const TCase c : {TCase{100, 50, 0, 0, 1, 1}, TCase{50, 50, -1750, 0, std::pow(10.0, -1750 / 2000.0),
                                                            std::pow(10.0, -1750 / 2000.0)},
                          TCase{100, 0, 0, -3000, 1, right30}, TCase{100, 100, 0, 3000, right30, 1}}) {
        TMP3Player player(&Mixer);
        Start(player, ToneMp3("tone-440-880.mp3", 2.0, 440, 880), c.Volume, 100, c.Balance);
        EXPECT_EQ(player.Voice()->GetVolume(), c.Db);
        EXPECT_EQ(player.Voice()->GetPan(), c.Pan);
        const TLevels levels = Levels(Render(0.2), 2205);
        // The tolerance shrinks with the gain. The quiet side peaks near 0.016, and a fixed 0.05
        // would let silence pass.
        EXPECT_NEAR(levels.PeakLeft, 0.5 * c.Left, 0.05 * c.Left) << c.Volume << " " << c.Balance;
        EXPECT_NEAR(levels.PeakRight, 0.5 * c.Right, 0.05 * c.Right) << c.Volume << " " << c.Balance;
    }
}

TEST_F(MP3PlayerTest, FadesFollowTheClock) {
    // Declared before the player so that it outlives it.
    TVirtualClock clock(1000);
    SetClock(&clock);
    TMP3Player player(&Mixer);
    player.Play(ToneMp3("tone-440-880.mp3", 2.0, 440, 880));
    player.SetVolume(100);
    EXPECT_EQ(player.Voice()->GetVolume(), -10000); // no fade level yet
    player.FadeIn(1000);
    EXPECT_TRUE(player.FadingIn);
    clock.Advance(500);
    player.TimerTick();
    EXPECT_EQ(player.FadeLevel, 50);
    EXPECT_EQ(player.Voice()->GetVolume(), -1750);
    player.FadeIn(10); // ignored while fading in
    EXPECT_EQ(player.FadeTime, 1000);
    clock.Advance(496);
    player.TimerTick();
    EXPECT_FALSE(player.FadingIn); // 99.6 rounds to 100
    EXPECT_EQ(player.FadeLevel, 100);
    EXPECT_EQ(player.Voice()->GetVolume(), 0);

    player.FadeOut(2000);
    EXPECT_EQ(player.FadeLevel, 100);
    // 1500 of the 2000 ms are over, so a quarter of the level is left.
    clock.Advance(1500);
    MainQueue().Serve(); // the 50 ms timer
    EXPECT_EQ(player.FadeLevel, 25);
    clock.Advance(500);
    player.TimerTick();
    EXPECT_FALSE(player.FadingOut);
    EXPECT_EQ(player.FadeLevel, 0);
    EXPECT_EQ(player.Voice()->GetVolume(), -10000);
}

TEST_F(MP3PlayerTest, FadesOfNoTimeEndAtOnce) {
    TMP3Player player(&Mixer);
    Start(player, ToneMp3("tone-440-880.mp3", 2.0, 440, 880));
    player.FadeOut(0);
    EXPECT_FALSE(player.FadingOut);
    EXPECT_EQ(player.Voice()->GetVolume(), -10000);
    const TLevels silent = Levels(Render(0.1));
    // Exactly zero: -10000 mutes the voice, where a plain gain of 10^-5 would leave a faint
    // signal.
    EXPECT_EQ(silent.PeakLeft, 0.0f);
    player.FadeIn(0);
    EXPECT_EQ(player.FadeLevel, 100);
    EXPECT_EQ(player.Voice()->GetVolume(), 0);
}

TEST_F(MP3PlayerTest, PlayAgainDropsTheOldStreamsEndReport) {
    TMP3Player player(&Mixer);
    Start(player, ToneMp3("tone-440-0-short.mp3", 0.5, 440, 0));
    // Run past the end without serving the queue: the report waits there.
    for (int i = 0; i < 60; ++i) Mixer.Render(Rate / 100);
    EXPECT_TRUE(MainQueue().HasPending());
    Start(player, ToneMp3("tone-440-880.mp3", 2.0, 440, 880));
    EXPECT_EQ(Mixer.VoiceCount(), 1); // the first voice is gone
    MainQueue().Serve();
    // The waiting report belongs to the replaced stream, so it must neither mark the new music as
    // looped nor move its position.
    EXPECT_FALSE(player.Looped);
    EXPECT_NEAR(player.GetPosition(), 0.0, 0.001);
}

TEST_F(MP3PlayerTest, StopReleasesTheVoice) {
    TMP3Player player(&Mixer);
    Start(player, ToneMp3("tone-440-0-short.mp3", 0.5, 440, 0));
    SecondsUntilLooped(player, 2.0);
    ASSERT_TRUE(player.Looped);
    player.Stop();
    EXPECT_FALSE(player.Playing);
    EXPECT_FALSE(player.Looped);
    EXPECT_EQ(player.Voice(), nullptr);
    EXPECT_EQ(Mixer.VoiceCount(), 0);
    EXPECT_EQ(player.GetPosition(), 0.0);
    EXPECT_EQ(Levels(Render(0.05)).PeakLeft, 0.0f);
    // The settings stay for the next file.
    EXPECT_EQ(player.Volume, 100);
    EXPECT_EQ(player.Tempo, 100);
}

TEST_F(MP3PlayerTest, ABadFileRaisesAndPlaysNothing) {
    TMP3Player player(&Mixer);
    Start(player, ToneMp3("tone-440-880.mp3", 2.0, 440, 880));
    // The music that was playing is given up even though the new file fails, so no voice is left.
    EXPECT_THROW(player.Play(test::MediaFolder() + "/missing.mp3"), EDirectShowError);
    EXPECT_FALSE(player.Playing);
    EXPECT_EQ(Mixer.VoiceCount(), 0);
    EXPECT_THROW(player.Play(test::WriteMediaFile("junk.mp3", std::string(3000, '\x55'))), EDirectShowError);
    EXPECT_FALSE(player.Playing);
    // A good file still plays afterwards.
    Start(player, ToneMp3("tone-440-880.mp3", 2.0, 440, 880));
    EXPECT_NEAR(Periods(Render(0.2), 0), 88, 2);
}

// The program's way: the sound device's own thread pulls the stream.
TEST_F(MP3PlayerTest, PlaysOnTheSoundDevice) {
    // The last argument 0 keeps a driver that the environment already names.
    setenv("SDL_AUDIODRIVER", "dummy", 0); // a machine without sound still has this one
    if (!AudioDevice()) GTEST_SKIP() << "no sound device";
    TMP3Player player;
    Start(player, ToneMp3("tone-440-0-short.mp3", 0.5, 440, 0));
    // The end of the file reaches the main thread as a posted message; a
    // minute is for a busy machine.
    const int64_t start = TSystemClock().NowMs();
    while (!player.Looped && TSystemClock().NowMs() - start < 60000) {
        MainQueue().WaitForPost(10);
        MainQueue().Serve();
    }
    EXPECT_TRUE(player.Looped);
    // Half a second of sound cannot run out much sooner in real time; 400 leaves 100 ms of slack.
    EXPECT_GE(TSystemClock().NowMs() - start, 400);
    EXPECT_LT(player.GetPosition(), 0.5);
}

} // namespace
} // namespace kivo
