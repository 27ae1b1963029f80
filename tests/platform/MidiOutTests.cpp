/*
 * Exercises three parts of MIDI output: the search for a SoundFont in a folder, the recording
 * output that keeps messages with clock times, and the synthesiser output that plays into a
 * TAudioMixer. The synthesiser tests build the output over a mixer, open it with a font path and
 * judge it by its result code, the mixer's voices and the rendered samples. The sounding test
 * needs an installed SoundFont and is skipped without one.
 */
#include "platform/MidiOut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/AudioMixer.h"
#include "platform/Clock.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

// Starts from an empty folder each time, so files left by an earlier run cannot change what a
// lookup finds.
fs::path Folder(const std::string& name) {
    fs::path p = fs::path(KIVO_TEST_OUTPUT_DIR) / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

TEST(SoundFont, PrefersDefaultGMThenTheFirstByName) {
    const fs::path dir = Folder("sf2-lookup");
    EXPECT_EQ(FindSoundFont(dir.string()), "");
    EXPECT_EQ(FindSoundFont((dir / "missing").string()), "");
    Touch(dir / "b.sf2");
    Touch(dir / "a.SF2");
    Touch(dir / "c.txt");
    EXPECT_EQ(FindSoundFont(dir.string()), (dir / "a.SF2").string());
    Touch(dir / "default-GM.sf2");
    EXPECT_EQ(FindSoundFont(dir.string()), (dir / "default-GM.sf2").string());
}

TEST(RecordingMidiOut, RecordsMessagesWithTheirTimes) {
    TVirtualClock clock(1000);
    SetClock(&clock);
    TRecordingMidiOut out;
    // The status sits in the lowest byte: 0x7F3C90 is status 0x90, then data 0x3C, then 0x7F.
    out.ShortMsg(0x7F3C90);
    clock.Advance(5);
    const uint8_t sysex[] = {0xF0, 0x7E, 0xF7};
    out.LongMsg(sysex, 3);
    out.Reset();
    // Taken out before the ASSERT below, which may leave the test early: the installed pointer
    // must not outlive this local clock.
    SetClock(nullptr);
    const auto r = out.Records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].TimeMs, 1000);
    EXPECT_EQ(r[0].Status(), 0x90);
    EXPECT_EQ(r[0].Data1(), 0x3C);
    EXPECT_EQ(r[0].Data2(), 0x7F);
    EXPECT_FALSE(r[0].IsLong());
    EXPECT_EQ(r[1].TimeMs, 1005);
    EXPECT_EQ(r[1].Data, std::vector<uint8_t>(sysex, sysex + 3));
    EXPECT_EQ(out.ResetCount(), 1);
}

TEST(SynthMidiOut, WithoutASoundFontItDoesNotOpen) {
    TAudioMixer mixer;
    TSynthMidiOut out(mixer);
    EXPECT_EQ(out.Open(""), moNoDevice);
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(out.Open((Folder("sf2-broken") / "none.sf2").string()), moNoDevice);
    out.ShortMsg(0x7F3C90); // ignored, not a crash
    EXPECT_EQ(mixer.VoiceCount(), 0);
    EXPECT_NE(MidiOutErrorText(moNoDevice), MidiOutErrorText(moError));
}

// The synthesiser's own error lines about a SoundFont it cannot open are
// not written: the result says it.
TEST(SynthMidiOut, AMissingSoundFontIsNotReportedByTheSynthesiser) {
    TAudioMixer mixer;
    TSynthMidiOut out(mixer);
    testing::internal::CaptureStderr();
    const int result = out.Open((Folder("sf2-missing") / "none.sf2").string());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(result, moNoDevice);
}

TEST(SynthMidiOut, SoundsANoteInTheMixerAndFallsSilentAfterReset) {
    const std::string font = FindSoundFont();
    if (font.empty()) GTEST_SKIP() << "no SoundFont installed";
    TAudioMixer mixer;
    TSynthMidiOut out(mixer);
    ASSERT_EQ(out.Open(font), moNoError);
    EXPECT_EQ(mixer.VoiceCount(), 1);
    out.ShortMsg(0x00 << 8 | 0xC0);      // piano
    out.ShortMsg(0x7F << 16 | 60 << 8 | 0x90);
    auto sound = mixer.Render(4410);
    double energy = 0;
    // Squaring keeps positive and negative samples from cancelling each other, so the root of the
    // mean measures loudness.
    for (float s : sound) energy += s * s;
    EXPECT_GT(std::sqrt(energy / sound.size()), 0.005);
    EXPECT_GT(out.ActiveVoices(), 0);
    out.Reset();
    // A released note may still ring, so the mixer renders on before the voices are counted.
    mixer.Render(44100 * 2);
    EXPECT_EQ(out.ActiveVoices(), 0);
}

} // namespace
} // namespace kivo
