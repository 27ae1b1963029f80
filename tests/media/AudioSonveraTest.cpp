/*
 * Checks how the audio object picks one music player per file and how it spreads sound effects
 * over slots and voices, first on the object itself and then through the flat Sonvera calls. The
 * object gets a mixer and a recording MIDI output; the tests move MP3 and wave playback on by
 * rendering samples, and MIDI by ticking a virtual clock. The flat calls share one global object,
 * so their fixture frees it before and after each test. They answer -1 for true, and 0 for false
 * or when that object does not exist.
 */
#include "media/AudioSonvera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>

#include "media/Sonvera.h"
#include "platform/Clock.h"
#include "platform/MainQueue.h"
#include "platform/MidiOut.h"
#include "support/GeneratedMedia.h"

namespace kivo {
namespace {

using test::MidiFile;
using test::ToneMp3;
using test::ToneWave;
using test::WriteMediaFile;

constexpr int Rate = 44100;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

float Peak(const std::vector<float>& samples) {
    return float(std::max(test::PeakOf(samples, 0), test::PeakOf(samples, 1)));
}

// Gives each test a fresh audio object with all three players present. Playing() reads through all
// three pointers, so SetUp asserts each step; a fatal failure there keeps the test body from
// running.
class AudioSonveraTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainQueue().Reset();
        Audio = std::make_unique<TAudioSonvera>(&Mixer, &Midi, false);
        ASSERT_TRUE(Audio->MP3Player);
        ASSERT_TRUE(Audio->InitMidi());
        ASSERT_TRUE(Audio->InitWave());
    }
    void TearDown() override {
        Audio.reset();
        // One test installs the fixture's Clock; without this the global clock would point to a
        // destroyed member after that test.
        SetClock(nullptr);
        MainQueue().Reset();
    }

    // The game system's way to start music.
    bool StartMusic(const std::string& path) {
        // A file that fails ends here, so no settings are sent for it and the players keep their
        // old ones.
        if (!Audio->PlayMusic(path)) return false;
        Audio->FadeInMusic(0);
        Audio->SetMusicVolume(100);
        Audio->SetMusicTempo(100);
        Audio->SetMusicBalance(50);
        return true;
    }

    std::vector<float> Render(double seconds) { return test::RenderServing(Mixer, seconds); }

    // The order matters: the choice cases give the expected player as a plain 0 to 3. A plain Midi
    // would clash with the fixture member of that name.
    enum TWhich { None, Midi_, Wave_, Mp3_ };
    // Also checks that no two players run at once. That expectation is not fatal, so with two
    // running the first in the order MIDI, wave, MP3 is returned. It needs a wave player and
    // cannot be called after FreeWave.
    TWhich Playing() {
        int count = (Audio->MidiPlayer->Playing() ? 1 : 0) + (Audio->WavePlayer->MusicBuffer().IsPlaying() ? 1 : 0) +
                    (Audio->MP3Player->Playing ? 1 : 0);
        EXPECT_LE(count, 1);
        if (Audio->MidiPlayer->Playing()) return Midi_;
        if (Audio->WavePlayer->MusicBuffer().IsPlaying()) return Wave_;
        if (Audio->MP3Player->Playing) return Mp3_;
        return None;
    }

    TVirtualClock Clock{5000};
    TAudioMixer Mixer{Rate};
    TRecordingMidiOut Midi;
    std::unique_ptr<TAudioSonvera> Audio;
};

struct TChoiceCase {
    const char* Name;
    // A function rather than a path, so the file is written when the case runs and not while the
    // table is built.
    std::function<std::string()> Make;
    bool Result;
    int Player; // TWhich
};

void PrintTo(const TChoiceCase& c, std::ostream* os) { *os << c.Name; }

class AudioSonveraChoice : public AudioSonveraTest, public ::testing::WithParamInterface<TChoiceCase> {};

std::string Mp3Bytes() { return Slurp(ToneMp3("tone-440-880.mp3", 2.0, 440, 880)); }

// MIDI and wave content wins over an .mp3 name: midi.mp3 expects player 1 and wave.mp3 player 2.
// MP3 data also needs its extension, in either letter case, so the same bytes expect 3 as
// MUSIC.MP3 and failure as mp3.wav. A refused file must leave no player running.
TEST_P(AudioSonveraChoice, ThePlayerFollowsTheFirstBytes) {
    const TChoiceCase c = GetParam();
    EXPECT_EQ(Audio->PlayMusic(c.Make()), c.Result);
    EXPECT_EQ(Playing(), c.Player);
    EXPECT_EQ(Audio->IsMusicPlaying(), c.Player != None);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AudioSonveraChoice,
    ::testing::Values(
        TChoiceCase{"midi", [] { return MidiFile("music.mid"); }, true, 1},
        TChoiceCase{"wave", [] { return ToneWave("music.wav", 0.5, 440); }, true, 2},
        TChoiceCase{"mp3", [] { return ToneMp3("tone-440-880.mp3", 2.0, 440, 880); }, true, 3},
        TChoiceCase{"mp3 in capitals", [] { return WriteMediaFile("MUSIC.MP3", Mp3Bytes()); }, true, 3},
        TChoiceCase{"midi named mp3", [] { return WriteMediaFile("midi.mp3", Slurp(MidiFile("music.mid"))); },
                    true, 1},
        TChoiceCase{"wave named mp3",
                    [] { return WriteMediaFile("wave.mp3", Slurp(ToneWave("music.wav", 0.5, 440))); }, true, 2},
        // Only a name ending in .mp3 goes to the MP3 player.
        TChoiceCase{"mp3 named wav", [] { return WriteMediaFile("mp3.wav", Mp3Bytes()); }, false, 0},
        TChoiceCase{"mp3 named mid", [] { return WriteMediaFile("mp3.mid", Mp3Bytes()); }, false, 0},
        TChoiceCase{"missing", [] { return test::MediaFolder() + "/missing.mp3"; }, false, 0},
        TChoiceCase{"empty", [] { return WriteMediaFile("empty.mp3", ""); }, false, 0},
        TChoiceCase{"broken midi", [] { return WriteMediaFile("broken.mid", "MThd\x00\x00"); }, false, 0},
        TChoiceCase{"broken wave", [] { return WriteMediaFile("broken.wav", "RIFF\x10\x00\x00\x00WAVEjunk"); },
                    false, 0},
        TChoiceCase{"junk mp3", [] { return WriteMediaFile("junk.mp3", std::string(3000, 'j')); }, false, 0}),
    [](const auto& info) { return test::CaseName(info.param.Name); });

// MP3 gives way to wave, wave to MIDI, and MIDI to a missing file. Playing() itself reports an old
// player still running beside the new one.
TEST_F(AudioSonveraTest, NewMusicStopsTheOld) {
    ASSERT_TRUE(StartMusic(ToneMp3("tone-440-880.mp3", 2.0, 440, 880)));
    EXPECT_EQ(Playing(), Mp3_);
    ASSERT_TRUE(StartMusic(ToneWave("music.wav", 0.5, 440)));
    EXPECT_EQ(Playing(), Wave_);
    ASSERT_TRUE(StartMusic(MidiFile("music.mid")));
    EXPECT_EQ(Playing(), Midi_);
    // A file that fails still stops what played.
    EXPECT_FALSE(Audio->PlayMusic(test::MediaFolder() + "/missing.mid"));
    EXPECT_EQ(Playing(), None);
    EXPECT_TRUE(Audio->StopMusic());
}

TEST_F(AudioSonveraTest, MissingMusicIsSilence) {
    EXPECT_FALSE(StartMusic(test::MediaFolder() + "/missing.mp3"));
    EXPECT_EQ(Peak(Render(0.2)), 0.0f);
    EXPECT_FALSE(Audio->IsMusicPlaying());
    EXPECT_EQ(Audio->GetMusicPosition(), 0);
}

TEST_F(AudioSonveraTest, Mp3MusicSoundsAndLoops) {
    ASSERT_TRUE(StartMusic(ToneMp3("tone-440-0-short.mp3", 0.5, 440, 0)));
    EXPECT_GT(Peak(Render(0.3)), 0.3f);
    EXPECT_FALSE(Audio->MusicLooped());
    // The file lasts 0.5 seconds. The first 0.3 stay inside it; 0.3 + 0.4 = 0.7 passes the end
    // once, which sets the loop flag while playback goes on.
    Render(0.4);
    EXPECT_TRUE(Audio->MusicLooped());
    EXPECT_TRUE(Audio->IsMusicPlaying());
    Audio->StopMusic();
    EXPECT_FALSE(Audio->MusicLooped());
}

// 1.2 seconds take a 0.5 second wave past its end twice, yet MusicLooped stays false. A caller
// cannot use it to learn that wave music has come round.
TEST_F(AudioSonveraTest, WaveMusicLoopsWithoutReportingIt) {
    ASSERT_TRUE(StartMusic(ToneWave("music.wav", 0.5, 440)));
    Render(1.2);
    EXPECT_TRUE(Audio->IsMusicPlaying());
    EXPECT_FALSE(Audio->MusicLooped());
}

TEST_F(AudioSonveraTest, SettingsReachEveryPlayer) {
    ASSERT_TRUE(StartMusic(ToneMp3("tone-440-880.mp3", 2.0, 440, 880)));
    EXPECT_TRUE(Audio->SetMusicVolume(40));
    EXPECT_TRUE(Audio->SetMusicTempo(150));
    EXPECT_TRUE(Audio->SetMusicBalance(20));
    EXPECT_EQ(Audio->MP3Player->Volume, 40);
    EXPECT_EQ(Audio->MP3Player->Tempo, 150);
    EXPECT_EQ(Audio->MP3Player->Balance, 20);
    // The expected level comes from the player's own conversion, so this proves that volume 40
    // reached the voice, not that the decibel curve is right.
    EXPECT_EQ(Audio->MP3Player->Voice()->GetVolume(), TMP3Player::VolumeToHundredthsDb(40, 100));
    // The MP3 player keeps its settings for the next file; MIDI and wave
    // music start at volume 100, tempo 100 and balance 50.
    ASSERT_TRUE(Audio->PlayMusic(ToneMp3("tone-440-880-1s.mp3", 1.0, 440, 880)));
    EXPECT_EQ(Audio->MP3Player->Volume, 40);
    ASSERT_TRUE(Audio->PlayMusic(ToneWave("music.wav", 0.5, 440)));
    TSoundBuffer* voice = Audio->WavePlayer->MusicBuffer().Voice(0);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->GetPan(), 0);
    // 22050 is the rate at tempo 100. A tempo of 150 kept from the MP3 would give 33075, and tempo
    // 200 doubles it to the 44100 expected below.
    EXPECT_EQ(voice->GetFrequency(), 22050);
    EXPECT_TRUE(Audio->SetMusicTempo(200));
    for (int v = 0; v < 4; ++v) EXPECT_EQ(Audio->WavePlayer->MusicBuffer().Voice(v)->GetFrequency(), 44100) << v;
    // Wave music is current here, yet the fade level of the MP3 player must drop to 0 as well.
    EXPECT_TRUE(Audio->FadeOutMusic(0));
    EXPECT_EQ(Audio->WavePlayer->MusicBuffer().FadeLevel(0), 0);
    EXPECT_EQ(Audio->MP3Player->FadeLevel, 0);
}

TEST_F(AudioSonveraTest, PositionInSecondsOrTicks) {
    ASSERT_TRUE(StartMusic(ToneMp3("tone-440-880.mp3", 2.0, 440, 880)));
    Render(1.5);
    // Whole seconds, cut off rather than rounded: 1.5 gives 1.
    EXPECT_EQ(Audio->GetMusicPosition(), 1);
    ASSERT_TRUE(StartMusic(ToneWave("long.wav", 3.0, 440)));
    Render(2.2);
    EXPECT_EQ(Audio->GetMusicPosition(), 2);
    SetClock(&Clock); // the MIDI start-up stages count milliseconds

    ASSERT_TRUE(StartMusic(MidiFile("long.mid", 16)));
    // The clock moves before each tick, so the player sees 600 single milliseconds, and the queue
    // is served after each one.
    for (int ms = 0; ms < 600; ++ms) {
        Clock.Advance(1);
        Audio->MidiPlayer->TimerTick();
        MainQueue().Serve();
    }
    // MIDI music reports ticks, not seconds, so the value is compared with the player's own
    // counter.
    EXPECT_EQ(Audio->GetMusicPosition(), Audio->MidiPlayer->CurrentTick());
    EXPECT_GT(Audio->GetMusicPosition(), 0);
}

// ------------------------------------------------------------ sound slots

TEST_F(AudioSonveraTest, TheSameSoundReusesItsSlotOnItsNextVoice) {
    const std::string path = ToneWave("beep.wav", 0.3, 880);
    ASSERT_TRUE(Audio->PlaySound(path, 100, 100, 50));
    const int slot = Audio->FindSoundSlot(FullSoundPath(path));
    ASSERT_EQ(slot, 0);
    // Each play takes the slot's next voice: the first used voice 0 and left 1 as next, the second
    // uses 1. Nothing is rendered in between, so both must still be playing.
    EXPECT_EQ(Audio->WavePlayer->GetSoundBuffer(0).NextVoice(), 1);
    ASSERT_TRUE(Audio->PlaySound(path, 100, 100, 50));
    EXPECT_EQ(Audio->WavePlayer->GetSoundBuffer(0).NextVoice(), 2);
    EXPECT_EQ(Audio->WavePlayer->GetSoundBuffer(0).Voice(0)->GetStatus() & bsPlaying, bsPlaying);
    EXPECT_EQ(Audio->WavePlayer->GetSoundBuffer(0).Voice(1)->GetStatus() & bsPlaying, bsPlaying);
    EXPECT_EQ(Audio->FindSoundSlot(FullSoundPath(ToneWave("other.wav", 0.3, 660))), -1);
    // The name must match exactly (the full path).
    EXPECT_EQ(Audio->FindSoundSlot(path + "x"), -1);
}

TEST_F(AudioSonveraTest, SlotsFillInTurnAndThenRotate) {
    std::vector<std::string> paths;
    // Seventeen sounds for sixteen slots. Each lasts 0.5 seconds and nothing is rendered until all
    // have started, so none ends early and frees its slot.
    for (int i = 0; i < 17; ++i) paths.push_back(ToneWave("slot" + std::to_string(i) + ".wav", 0.5, 300 + 20 * i));
    ASSERT_TRUE(Audio->LoadSound(paths[0])); // slot 0, reserved
    EXPECT_EQ(Audio->Reserved[0], 1);
    for (int i = 1; i < 16; ++i) {
        ASSERT_TRUE(Audio->PlaySound(paths[i], 100, 100, 50));
        EXPECT_EQ(Audio->FindSoundSlot(FullSoundPath(paths[i])), i);
    }
    EXPECT_EQ(Audio->LastSlot, 15);
    // Every slot is reserved or playing: the one after the last chosen, even
    // the reserved slot 0.
    ASSERT_TRUE(Audio->PlaySound(paths[16], 100, 100, 50));
    EXPECT_EQ(Audio->FindSoundSlot(FullSoundPath(paths[16])), 0);
    EXPECT_EQ(Audio->LastSlot, 0);
    // With no slot free, the call itself moves the rotation on: two calls in a row give 1 and then
    // 2 although nothing was played in between.
    EXPECT_EQ(Audio->FreeSoundSlot(), 1);
    EXPECT_EQ(Audio->FreeSoundSlot(), 2);
    // Once sounds end, the first free slot is taken again.
    Render(0.7);
    Audio->StopAllSounds();
    // Rotation would give 3 next. Getting 1 shows that the search for a free slot comes first, and
    // that the flag of slot 0 outlived the sound it was set for.
    EXPECT_EQ(Audio->FreeSoundSlot(), 1); // slot 0 is still reserved
}

TEST_F(AudioSonveraTest, ReservationsKeepPreloadedSounds) {
    const std::string menu = ToneWave("menu.wav", 0.2, 500);
    ASSERT_TRUE(Audio->LoadSound(menu));
    EXPECT_EQ(Audio->FindReservedSlot(FullSoundPath(menu)), 0);
    EXPECT_EQ(Audio->FreeSoundSlot(), 1);
    ASSERT_TRUE(Audio->PlaySound(menu, 80, 100, 50)); // plays from its slot
    EXPECT_EQ(Audio->FindSoundSlot(FullSoundPath(menu)), 0);
    ASSERT_TRUE(Audio->UnloadSound(menu));
    EXPECT_EQ(Audio->Reserved[0], 0);
    EXPECT_EQ(Audio->FindReservedSlot(FullSoundPath(menu)), -1);
    EXPECT_TRUE(Audio->UnloadSound(menu)); // nothing reserved: still true
    // A new wave player starts with empty slots; the flags stay.
    Audio->StopAllSounds();
    ASSERT_TRUE(Audio->LoadSound(menu));
    EXPECT_TRUE(Audio->FreeWave());
    EXPECT_FALSE(Audio->WavePlayer);
    EXPECT_EQ(Audio->Reserved[0], 1);
    ASSERT_TRUE(Audio->InitWave());
    EXPECT_EQ(Audio->FindSoundSlot(FullSoundPath(menu)), -1);
    // Slot 0 is empty now, but its flag lives in the audio object and still blocks it, so the
    // first free slot is 1.
    EXPECT_EQ(Audio->FreeSoundSlot(), 1);
}

TEST_F(AudioSonveraTest, BrokenSoundsAreFalseAndSilent) {
    EXPECT_FALSE(Audio->PlaySound(test::MediaFolder() + "/missing.wav", 100, 100, 50));
    EXPECT_FALSE(Audio->PlaySound(WriteMediaFile("noise.wav", std::string(100, 'n')), 100, 100, 50));
    EXPECT_FALSE(Audio->LoadSound(test::MediaFolder() + "/missing.wav"));
    // No name is no file, even though empty slots have no name either.
    EXPECT_EQ(Audio->FindSoundSlot(""), -1);
    EXPECT_FALSE(Audio->PlaySound("", 100, 100, 50));
    EXPECT_EQ(Peak(Render(0.1)), 0.0f);
}

TEST_F(AudioSonveraTest, WithoutAWavePlayer) {
    Audio->FreeWave();
    EXPECT_EQ(Audio->FindSoundSlot("x"), -1);
    EXPECT_EQ(Audio->FreeSoundSlot(), -1);
    EXPECT_FALSE(Audio->PlaySound(ToneWave("beep.wav", 0.3, 880), 100, 100, 50));
    EXPECT_TRUE(Audio->StopAllSounds());
    // True here does not mean that a sound was loaded: with no wave player LoadSound still
    // succeeds, while PlaySound above fails.
    EXPECT_TRUE(Audio->LoadSound(ToneWave("beep.wav", 0.3, 880)));
    // Wave music is not played without it either.
    EXPECT_FALSE(Audio->PlayMusic(ToneWave("music.wav", 0.5, 440)));
}

// ------------------------------------------------------------ flat calls

using TFlatCall = std::function<int32_t()>;

// The paths are captured by copy and c_str() is taken inside each call, so the pointers stay valid
// as long as the table does. SonveraInit and SonveraInitOn are left out, as they create the object
// whose absence is tested.
std::vector<std::pair<const char*, TFlatCall>> EveryFlatCall(const std::string& music, const std::string& sound) {
    return {
        {"InitMidi", [] { return SonveraInitMidi(); }},
        {"InitWave", [] { return SonveraInitWave(); }},
        {"PlayMusic", [=] { return SonveraPlayMusic(music.c_str()); }},
        {"FadeInMusic", [] { return SonveraFadeInMusic(0); }},
        {"SetMusicVolume", [] { return SonveraSetMusicVolume(100); }},
        {"SetMusicTempo", [] { return SonveraSetMusicTempo(100); }},
        {"SetMusicBalance", [] { return SonveraSetMusicBalance(50); }},
        {"IsMusicPlaying", [] { return SonveraIsMusicPlaying(); }},
        {"PlaySound", [=] { return SonveraPlaySound(sound.c_str(), 100, 100, 50); }},
        {"LoadSound", [=] { return SonveraLoadSound(sound.c_str()); }},
        {"UnloadSound", [=] { return SonveraUnloadSound(sound.c_str()); }},
        {"StopAllSounds", [] { return SonveraStopAllSounds(); }},
        {"FadeOutMusic", [] { return SonveraFadeOutMusic(0); }},
        {"MusicLooped", [] { return SonveraMusicLooped(); }},
        {"GetMusicPosition", [] { return SonveraGetMusicPosition(); }},
        {"StopMusic", [] { return SonveraStopMusic(); }},
        {"FreeWave", [] { return SonveraFreeWave(); }},
        {"Free", [] { return SonveraFree(); }},
    };
}

class SonveraTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainQueue().Reset();
        SonveraFree();
    }
    void TearDown() override {
        // The global object was given this fixture's mixer and MIDI output, so it has to go before
        // they do.
        SonveraFree();
        MainQueue().Reset();
    }
    TAudioMixer Mixer{Rate};
    TRecordingMidiOut Midi;
};

// The calls run in two rounds, since a pointer left behind by SonveraFree would show up only in
// the second.
TEST_F(SonveraTest, EveryCallAnswersZeroWithoutTheAudioObject) {
    const std::string music = ToneMp3("tone-440-880.mp3", 2.0, 440, 880);
    const std::string sound = ToneWave("beep.wav", 0.3, 880);
    for (const auto& [name, call] : EveryFlatCall(music, sound)) EXPECT_EQ(call(), 0) << name << " before init";
    ASSERT_EQ(SonveraInitOn(&Mixer, &Midi), -1);
    ASSERT_EQ(SonveraFree(), -1);
    for (const auto& [name, call] : EveryFlatCall(music, sound)) EXPECT_EQ(call(), 0) << name << " after free";
    EXPECT_EQ(GameAudio, nullptr);
    EXPECT_EQ(Mixer.VoiceCount(), 0);
}

TEST_F(SonveraTest, CallsAnswerMinusOneForTrue) {
    ASSERT_EQ(SonveraInitOn(&Mixer, &Midi), -1);
    EXPECT_EQ(SonveraInitOn(&Mixer, &Midi), 0); // exists already
    EXPECT_EQ(SonveraInit(), 0);
    EXPECT_EQ(SonveraInitMidi(), -1);
    EXPECT_EQ(SonveraInitWave(), -1);
    EXPECT_EQ(SonveraPlayMusic(ToneMp3("tone-440-880.mp3", 2.0, 440, 880).c_str()), -1);
    EXPECT_EQ(SonveraFadeInMusic(0), -1);
    EXPECT_EQ(SonveraSetMusicVolume(100), -1);
    EXPECT_EQ(SonveraIsMusicPlaying(), -1);
    EXPECT_EQ(SonveraMusicLooped(), 0);
    EXPECT_EQ(SonveraPlaySound(ToneWave("beep.wav", 0.3, 880).c_str(), 100, 100, 50), -1);
    EXPECT_EQ(SonveraStopMusic(), -1);
    EXPECT_EQ(SonveraIsMusicPlaying(), 0);
    EXPECT_EQ(SonveraFree(), -1);
    EXPECT_EQ(SonveraFree(), 0);
}

TEST_F(SonveraTest, FailuresAreFalseNeverCrashes) {
    ASSERT_EQ(SonveraInitOn(&Mixer, &Midi), -1);
    SonveraInitMidi();
    SonveraInitWave();
    EXPECT_EQ(SonveraPlayMusic((test::MediaFolder() + "/missing.mp3").c_str()), 0);
    EXPECT_EQ(SonveraPlayMusic(nullptr), 0);
    EXPECT_EQ(SonveraPlayMusic(""), 0);
    EXPECT_EQ(SonveraPlayMusic(test::MediaFolder().c_str()), 0); // a folder
    EXPECT_EQ(SonveraPlaySound((test::MediaFolder() + "/missing.wav").c_str(), 100, 100, 50), 0);
    EXPECT_EQ(SonveraPlaySound(nullptr, 100, 100, 50), 0);
    EXPECT_EQ(SonveraIsMusicPlaying(), 0);
    EXPECT_EQ(SonveraGetMusicPosition(), 0);
    // The calls that have nothing to fail on still answer true.
    EXPECT_EQ(SonveraStopMusic(), -1);
    EXPECT_EQ(SonveraStopAllSounds(), -1);
    // Sounds fail once the wave player is gone and work again after InitWave; the audio object
    // itself does not have to be recreated.
    EXPECT_EQ(SonveraFreeWave(), -1);
    EXPECT_EQ(SonveraStopAllSounds(), -1);
    EXPECT_EQ(SonveraPlaySound(ToneWave("beep.wav", 0.3, 880).c_str(), 100, 100, 50), 0);
    EXPECT_EQ(SonveraInitWave(), -1); // after a movie
    EXPECT_EQ(SonveraPlaySound(ToneWave("beep.wav", 0.3, 880).c_str(), 100, 100, 50), -1);
}

} // namespace
} // namespace kivo
