/*
 * Tests TMidiPlayer from reading a file to the messages it sends, with each message's time. In
 * most tests a virtual clock advances one millisecond at a time, TimerTick runs the sequencer, the
 * main queue is served, and a recording output keeps what was sent. After Play the player first
 * goes through timed start-up stages, and the file's events follow from the 141st millisecond,
 * which is why so many runs begin with 141. The last two tests use the real timer thread and the
 * synthesiser.
 */
#include "media/MidiPlay.h"

#include <gtest/gtest.h>

#include <string>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/AudioMixer.h"
#include "platform/Clock.h"
#include "platform/MainQueue.h"
#include "support/AudioFiles.h"

namespace kivo {
namespace {

using test::TSmfBuilder;

// The virtual clock does not start at 0, so expected times are written as offsets from this.
constexpr int64_t kStart = 10000;

// Matches any channel, since the low four bits of the status are masked off. Long records are
// system-exclusive data and have no controller number.
bool IsController(const TMidiRecord& r, int controller) {
    return !r.IsLong() && (r.Status() & 0xF0) == 0xB0 && r.Data1() == controller;
}
// The velocity is not looked at, so a note-on of velocity 0 would count as well.
bool IsNoteOn(const TMidiRecord& r) { return !r.IsLong() && (r.Status() & 0xF0) == 0x90; }

class MidiPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetClock(&Clock);
        MainQueue().Reset();
        // The false argument leaves out the timer thread, so the sequencer moves when a test calls
        // TimerTick.
        Player = std::make_unique<TMidiPlayer>(&Out, false);
    }
    void TearDown() override {
        // The player is destroyed before the clock is taken away and the queue is emptied for the
        // next test.
        Player.reset();
        MainQueue().Reset();
        SetClock(nullptr);
    }
    // Each test writes its own files: ctest runs the cases at once.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string own = std::string(info->test_suite_name()) + "_" + info->name() + "_" + name;
        // Names of parameterised tests contain slashes, which would otherwise be read as folders.
        std::replace(own.begin(), own.end(), '/', '_');
        const std::string path = test::OutputPath(own);
        test::WriteFile(path, bytes);
        return path;
    }
    void OpenAndPlay(const std::string& name, const std::vector<uint8_t>& bytes) {
        Player->Open(Write(name, bytes));
        // Drops what Open sent, such as the controller resets, so the first record is the first
        // message of playing.
        Out.Clear();
        Player->Play();
    }
    // ms milliseconds of the virtual clock: one timer tick each, the main
    // thread's queue served after each.
    void Run(int ms) {
        // Single milliseconds keep the recorded times exact. The queue is served after each tick
        // because system-exclusive messages are handed over to the main thread.
        for (int i = 0; i < ms; ++i) {
            Clock.Advance(1);
            Player->TimerTick();
            MainQueue().Serve();
        }
    }
    // Runs until the next record past those seen matches; returns it.
    std::vector<TMidiRecord> Matching(bool (*pred)(const TMidiRecord&)) {
        // Looks through what has been recorded up to now and keeps its order; no tick is run here.
        std::vector<TMidiRecord> v;
        for (const auto& r : Out.Records())
            if (pred(r)) v.push_back(r);
        return v;
    }
    // Separate from Matching because a plain function pointer cannot carry the controller number.
    std::vector<TMidiRecord> Controllers(int controller) {
        std::vector<TMidiRecord> v;
        for (const auto& r : Out.Records())
            if (IsController(r, controller)) v.push_back(r);
        return v;
    }

    TVirtualClock Clock{kStart};
    TRecordingMidiOut Out;
    std::unique_ptr<TMidiPlayer> Player;
};

// Ticks are absolute. With the default the notes start at 0 and 480 and the note-off is at 960;
// Bytes then adds an end-of-track event. At 120 beats a minute 480 ticks take 500 ms.
std::vector<uint8_t> TwoNotes(int secondTick = 480) {
    return TSmfBuilder(480)
        .Track()
        .Short(0, 0x90, 60, 100)
        .Short(secondTick, 0x90, 64, 100)
        .Short(secondTick + 480, 0x80, 64, 0)
        .Bytes();
}

TEST_F(MidiPlayerTest, OpenResetsTheControllersAndReadsTheHeader) {
    Player->Open(Write("open.mid", TwoNotes()));
    EXPECT_EQ(Player->Division(), 480);
    EXPECT_EQ(Player->EventCount(), 4); // three notes and the end of track
    EXPECT_EQ(Player->SysExCount(), 1); // the General MIDI reset
    EXPECT_EQ(Player->LastEventTick(), 960);
    // Open itself sends these, one for each channel, before Play is called.
    const auto cc121 = Controllers(121);
    ASSERT_EQ(cc121.size(), 16u);
    for (int ch = 0; ch < 16; ++ch) EXPECT_EQ(cc121[ch].Status(), 0xB0 | ch);
    EXPECT_FALSE(Player->Playing());
}

TEST_F(MidiPlayerTest, StartUpMessagesComeAtTheirTimes) {
    OpenAndPlay("startup.mid", TwoNotes());
    Run(200);
    const auto records = Out.Records();
    ASSERT_FALSE(records.empty());
    // General MIDI System On at +50.
    EXPECT_TRUE(records[0].IsLong());
    EXPECT_EQ(records[0].Data, std::vector<uint8_t>(TMidiPlayer::GMSystemOn, TMidiPlayer::GMSystemOn + 6));
    EXPECT_EQ(records[0].TimeMs, kStart + 50);
    // Pitch-bend range 2 on every channel at +100: 101 = 0, 100 = 0, 6 = 2, 38 = 0.
    const int rpn[4][2] = {{101, 0}, {100, 0}, {6, 2}, {38, 0}};
    for (int ch = 0; ch < 16; ++ch)
        for (int k = 0; k < 4; ++k) {
            // Record 0 is the reset and each channel takes four records after it, so channel 2's
            // second message is record 10.
            const auto& r = records[1 + ch * 4 + k];
            EXPECT_EQ(r.TimeMs, kStart + 100);
            EXPECT_EQ(r.Status(), 0xB0 | ch);
            EXPECT_EQ(r.Data1(), rpn[k][0]);
            EXPECT_EQ(r.Data2(), rpn[k][1]);
        }
    const auto volumes = Controllers(7);
    ASSERT_EQ(volumes.size(), 16u);
    for (const auto& r : volumes) {
        EXPECT_EQ(r.TimeMs, kStart + 120);
        EXPECT_EQ(r.Data2(), 100);
    }
    const auto pans = Controllers(10);
    ASSERT_EQ(pans.size(), 16u);
    for (const auto& r : pans) {
        EXPECT_EQ(r.TimeMs, kStart + 130);
        EXPECT_EQ(r.Data2(), 64);
    }
    // Events once more than 140 ms have passed.
    const auto notes = Matching(IsNoteOn);
    ASSERT_EQ(notes.size(), 1u);
    // 140 ms have not yet passed at the 140th tick, so the first event goes out one tick later.
    EXPECT_EQ(notes[0].TimeMs, kStart + 141);
    EXPECT_EQ(notes[0].Data1(), 60);
}

TEST_F(MidiPlayerTest, TheStagesWaitForTheResetToBeSent) {
    // A late first tick: every stage counts from when the reset went out.
    OpenAndPlay("late.mid", TwoNotes());
    // The reset is due at +50 but goes out with the first tick, at +301. The pitch-bend stage
    // keeps its distance of 50 ms from the reset and moves to +351.
    Clock.Advance(300);
    Run(1);
    ASSERT_EQ(Out.Records().size(), 1u);
    EXPECT_EQ(Out.Records()[0].TimeMs, kStart + 301);
    // Ends at +350, one millisecond too early for the stage.
    Run(49); // +100 from the real reset is 351
    EXPECT_TRUE(Controllers(101).empty());
    Run(1);
    EXPECT_EQ(Controllers(101).size(), 16u);
}

TEST_F(MidiPlayerTest, TheClockStartsHalfAQuarterBeforeTheFirstNote) {
    const auto file = TSmfBuilder(480).Track().Short(0, 0xC0, 5).Short(960, 0x90, 60, 100).Bytes();
    OpenAndPlay("leadin.mid", file);
    // The note is at tick 960 and half a quarter is 240 ticks, so playing starts at 720. The long
    // silence before the note is skipped.
    EXPECT_EQ(Player->CurrentTick(), 720);
    Run(141);
    // The start-up stages do not use up ticks.
    EXPECT_EQ(Player->CurrentTick(), 720);
    // 0.96 ticks a millisecond at 120 beats a minute: 240 ticks in 250 ms,
    // counted from the tick at +141.
    Run(248);
    // 248 ms are about 238 ticks, which reaches 958 and leaves the note at 960 still to come.
    EXPECT_TRUE(Matching(IsNoteOn).empty());
    Run(2);
    EXPECT_EQ(Matching(IsNoteOn).size(), 1u);
}

struct TTempoCase {
    int Percent;
    int32_t TickLength;
    // 0 means that only the tick length is checked and nothing is played.
    int GapMs; // between notes a quarter apart
};

class MidiTempo : public MidiPlayerTest, public ::testing::WithParamInterface<TTempoCase> {};

TEST_P(MidiTempo, ScalesTheTickLength) {
    OpenAndPlay("tempo.mid", TwoNotes());
    Player->SetTempo(GetParam().Percent);
    MainQueue().Serve();
    // The length is in microseconds a quarter, 500000 x 100 / percent: 333 gives 150150.
    // Percentages of 0 and 20000 are taken to the limits 1 and 10000. For 7 and 0 the expected
    // numbers lie a little under 7142857 and 50000000, so a change in the arithmetic shows up
    // here.
    EXPECT_EQ(Player->TickLength(), GetParam().TickLength);
    if (GetParam().GapMs == 0) return;
    // Five milliseconds beyond the second note, which keeps rounding from pushing it out of the
    // run.
    Run(141 + GetParam().GapMs + 5);
    const auto notes = Matching(IsNoteOn);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NEAR(notes[1].TimeMs - notes[0].TimeMs, GetParam().GapMs, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, MidiTempo,
                         ::testing::Values(TTempoCase{100, 500000, 500}, TTempoCase{200, 250000, 250},
                                           TTempoCase{50, 1000000, 1000}, TTempoCase{333, 150150, 150},
                                           TTempoCase{7, 7142856, 0}, TTempoCase{0, 49999872, 0},
                                           TTempoCase{20000, 5000, 0}),
                         [](const auto& info) { return test::ParamName(info.index, info.param.Percent); });

TEST_F(MidiPlayerTest, TempoEventsAreHandedToTheMainThread) {
    const auto file = TSmfBuilder(480)
                          .Track()
                          .Tempo(0, 250000)
                          .Short(0, 0x90, 60, 100)
                          .Tempo(480, 1000000)
                          .Short(960, 0x90, 62, 100)
                          .Bytes();
    OpenAndPlay("tempos.mid", file);
    EXPECT_EQ(Player->Tempo(), 250000); // the first tempo event, from the start
    EXPECT_EQ(Player->TickLength(), 250000);
    // The second tempo change arrives after 480 ticks at 1.92 ticks a ms.
    for (int i = 0; i < 141 + 260 && Player->Tempo() == 250000; ++i) {
        Clock.Advance(1);
        Player->TimerTick();
        if (Player->Tempo() != 250000) break;
        MainQueue().Serve();
    }
    EXPECT_EQ(Player->Tempo(), 1000000);
    EXPECT_EQ(Player->TickLength(), 1000000);
}

TEST_F(MidiPlayerTest, JumpsToTheLoopMarkAtTheEnd) {
    const auto file = TSmfBuilder(480)
                          .Track()
                          .Short(0, 0x90, 60, 100)
                          .Short(1920, 0xB0, 111, 0)
                          .Short(1920, 0x90, 62, 100)
                          .Short(2400, 0x90, 64, 100)
                          .Bytes();
    Player->Open(Write("loop.mid", file));
    EXPECT_EQ(Player->LoopTick(), 1920);
    // The mark is the second event, after note 60. It shares tick 1920 with note 62, so both
    // belong to the repeated part.
    EXPECT_EQ(Player->LoopIndex(), 1);
    Out.Clear();
    Player->Play();
    // 2400 ticks at 0.96 a ms: 2500 ms, then the end of track at 2400 too.
    Run(141 + 2500 + 5);
    EXPECT_TRUE(Player->Looped());
    EXPECT_TRUE(Player->Playing());
    auto notes = Matching(IsNoteOn);
    // Notes 60, 62, 64 and then 62 again: the jump to the mark happens in the same millisecond as
    // the end.
    ASSERT_GE(notes.size(), 4u);
    EXPECT_EQ(notes[3].Data1(), 62); // again from the mark, at once
    EXPECT_EQ(notes[3].TimeMs, notes[2].TimeMs);
    EXPECT_GE(Player->CurrentTick(), 1920);
    // Each further round takes the 480 ticks from the mark to the end.
    Run(500);
    notes = Matching(IsNoteOn);
    ASSERT_EQ(notes.size(), 6u);
    EXPECT_EQ(notes[4].Data1(), 64);
    EXPECT_EQ(notes[4].TimeMs, notes[3].TimeMs + 500);
    EXPECT_EQ(notes[5].Data1(), 62);
}

TEST_F(MidiPlayerTest, WithoutAMarkItLoopsFromTheFirstEvent) {
    OpenAndPlay("noloop.mid", TwoNotes(96));
    // The last tick is 96 + 480 = 576, which takes 600 ms; the extra 10 ms lets the second round
    // begin.
    Run(141 + 600 + 10);
    const auto notes = Matching(IsNoteOn);
    ASSERT_GE(notes.size(), 3u);
    EXPECT_EQ(notes[2].Data1(), 60);
    EXPECT_TRUE(Player->Looped());
}

TEST_F(MidiPlayerTest, AMarkOnTheLastTickPlaysOnceAndStaysSilent) {
    const auto file =
        TSmfBuilder(480).Track().Short(0, 0x90, 60, 100).Short(480, 0xB0, 111, 0).Bytes(false);
    OpenAndPlay("lastmark.mid", file);
    Run(141 + 600);
    EXPECT_TRUE(Player->Looped());
    // The player still counts as playing, although there is nothing left to sound.
    EXPECT_TRUE(Player->Playing());
    EXPECT_EQ(Matching(IsNoteOn).size(), 1u);
    Run(1000);
    EXPECT_EQ(Matching(IsNoteOn).size(), 1u);
}

TEST_F(MidiPlayerTest, VolumeAndPanControllersFollowTheFormulas) {
    const auto file = TSmfBuilder(480)
                          .Track()
                          .Short(0, 0x90, 60, 100)
                          .Short(480, 0xB3, 7, 99)
                          .Short(480, 0xB3, 10, 30)
                          .Bytes();
    OpenAndPlay("cc.mid", file);
    Player->SetVolume(50);
    Player->SetBalance(60);
    // The controllers are at tick 480, which is 641 ms after the start.
    Run(141 + 510);
    // On the event, truncated: 99 x 50 div 100 = 49; 30 + 2 x 60 - 100 = 50.
    auto cc7 = Controllers(7);
    auto cc10 = Controllers(10);
    ASSERT_FALSE(cc7.empty());
    EXPECT_EQ(cc7.back().Status(), 0xB3);
    EXPECT_EQ(cc7.back().Data2(), 49);
    EXPECT_EQ(cc10.back().Data2(), 50);
    // A volume update rounds: 99 x 50 / 100 = 49.5 -> 50 on channel 3.
    Out.Clear();
    Player->SetVolume(50);
    cc7 = Controllers(7);
    ASSERT_EQ(cc7.size(), 16u);
    EXPECT_EQ(cc7[3].Data2(), 50);
    // Channel 0 has no volume in the file, so the default 100 applies and half of it is 50.
    EXPECT_EQ(cc7[0].Data2(), 50);
    Out.Clear();
    Player->SetVolume(250); // clamped to 100
    EXPECT_EQ(Controllers(7)[3].Data2(), 99);
    struct TPanCase {
        int Balance;
        int Pan0;
        int Pan3;
    };
    // The sum is pan + 2 x balance - 100, held within 0 to 127. Channel 0 has the default 64 and
    // channel 3 the file's 30, so a balance of 75 gives 114 and 80, and 100 takes both to 127.
    for (const TPanCase& c : {TPanCase{0, 0, 0}, TPanCase{100, 127, 127},
                              TPanCase{75, 114, 80}, TPanCase{-5, 0, 0}}) {
        Out.Clear();
        Player->SetBalance(c.Balance);
        cc10 = Controllers(10);
        ASSERT_EQ(cc10.size(), 16u);
        EXPECT_EQ(cc10[0].Data2(), c.Pan0) << c.Balance;
        EXPECT_EQ(cc10[3].Data2(), c.Pan3) << c.Balance;
    }
}

TEST_F(MidiPlayerTest, SettersBeforeTheStagesOnlyRemember) {
    OpenAndPlay("early.mid", TwoNotes());
    Player->SetVolume(40);
    Player->SetBalance(0);
    // Before their stages the setters store the value without sending it; the volume stage at +120
    // and the pan stage at +130 then use it.
    EXPECT_TRUE(Out.Records().empty());
    Run(135);
    EXPECT_EQ(Controllers(7)[0].Data2(), 40);
    // 64 - 100 is below zero, so the pan sent is 0.
    EXPECT_EQ(Controllers(10)[0].Data2(), 0);
}

TEST_F(MidiPlayerTest, FadesRewriteTheVolumeEveryHundredMilliseconds) {
    // The second note is five seconds away, so neither it nor a loop falls into the time checked
    // here.
    OpenAndPlay("fade.mid", TwoNotes(4800));
    Run(141);
    Out.Clear();
    Player->FadeIn(2000);
    EXPECT_EQ(Player->FadeLevel(), 0);
    // The starting level is sent at once, without waiting for a tick.
    EXPECT_EQ(Controllers(7)[0].Data2(), 0);
    Run(2100);
    const auto cc7 = Controllers(7);
    std::vector<TMidiRecord> ch0;
    for (const auto& r : cc7)
        if (r.Status() == 0xB0) ch0.push_back(r);
    ASSERT_GE(ch0.size(), 20u);
    for (size_t i = 1; i < ch0.size(); ++i) {
        EXPECT_EQ(ch0[i].TimeMs - ch0[i - 1].TimeMs, 100);
        EXPECT_GE(ch0[i].Data2(), ch0[i - 1].Data2());
    }
    // After 100 of the 2000 ms the level is 5%, and 5% of 100 is 5.
    EXPECT_EQ(ch0[1].Data2(), 5);
    EXPECT_EQ(ch0.back().Data2(), 100);
    EXPECT_EQ(Player->FadeLevel(), 100);
    // A fade-out of 0 ms silences at once.
    Out.Clear();
    Player->FadeOut(0);
    EXPECT_EQ(Player->FadeLevel(), 0);
    for (const auto& r : Controllers(7)) EXPECT_EQ(r.Data2(), 0);
    Out.Clear();
    Run(300);
    // Once the level has reached its end, no more volume messages are sent.
    EXPECT_TRUE(Controllers(7).empty());
}

TEST_F(MidiPlayerTest, AFadeOutStartsFromTheCurrentLevel) {
    OpenAndPlay("fadeout.mid", TwoNotes(4800));
    Run(141);
    Player->FadeIn(1000);
    Run(500);
    Player->FadeOut(1000);
    EXPECT_EQ(Player->FadeLevel(), 50);
    Run(300);
    // The time given to a fade is for the full range of 100, so 300 of 1000 ms take away 30 from
    // the 50. The fade therefore ends after 500 ms and not after 1000.
    EXPECT_EQ(Player->FadeLevel(), 20);
    Run(300);
    EXPECT_EQ(Player->FadeLevel(), 0);
}

TEST_F(MidiPlayerTest, StopSilencesEveryChannel) {
    OpenAndPlay("stop.mid", TwoNotes());
    Run(150);
    Out.Clear();
    Player->Stop();
    EXPECT_FALSE(Player->Playing());
    EXPECT_FALSE(Player->Looped());
    const auto r = Out.Records();
    // Two messages for each of 16 channels, in pairs: controller 64 releases the hold pedal and
    // controller 123 turns all notes off. The pedal goes first, so that it does not hold the
    // notes.
    ASSERT_EQ(r.size(), 32u);
    for (int ch = 0; ch < 16; ++ch) {
        EXPECT_EQ(r[2 * ch].Status(), 0xB0 | ch);
        EXPECT_EQ(r[2 * ch].Data1(), 64);
        EXPECT_EQ(r[2 * ch].Data2(), 0);
        EXPECT_EQ(r[2 * ch + 1].Data1(), 123);
        EXPECT_EQ(r[2 * ch + 1].Data2(), 0);
    }
    Out.Clear();
    Player->Stop(); // not playing: nothing
    Run(100);
    EXPECT_TRUE(Out.Records().empty());
}

TEST_F(MidiPlayerTest, SystemExclusiveEventsAreSentAndEndTheTick) {
    const auto file = TSmfBuilder(480)
                          .Track()
                          .Short(0, 0x90, 60, 100)
                          .SysEx(0, {0x41, 0x10, 0x42, 0xF7})
                          .Short(0, 0x90, 62, 100)
                          .Bytes();
    Player->Open(Write("sysex.mid", file));
    // The reset that Open adds counts as one, and the file's own message is the second.
    EXPECT_EQ(Player->SysExCount(), 2);
    Out.Clear();
    Player->Play();
    Run(141);
    auto r = Out.Records();
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r[r.size() - 2].Data1(), 60);
    // The file's bytes follow the status byte F0, which is part of the message sent.
    EXPECT_EQ(r.back().Data, (std::vector<uint8_t>{0xF0, 0x41, 0x10, 0x42, 0xF7}));
    Run(1);
    // Note 62 has the same tick as the message before it but goes out one millisecond later.
    EXPECT_EQ(Out.Records().back().Data1(), 62);
}

TEST_F(MidiPlayerTest, TypeZeroAndTypeOneFilesPlayAlike) {
    const auto type0 = TSmfBuilder(96, 0)
                           .Track()
                           .Short(0, 0x90, 60, 100)
                           .Short(0, 0x91, 40, 100)
                           .Short(96, 0x80, 60, 0)
                           .Short(96, 0x81, 40, 0)
                           .Bytes();
    const auto type1 = TSmfBuilder(96, 1)
                           .Track()
                           .Short(0, 0x90, 60, 100)
                           .Short(96, 0x80, 60, 0)
                           .Track()
                           .Short(0, 0x91, 40, 100)
                           .Short(96, 0x81, 40, 0)
                           .Bytes(false);
    auto play = [&](const char* name, const std::vector<uint8_t>& bytes) {
        // Both runs start at the same time, so their recorded times can be compared directly.
        Clock.Set(kStart);
        OpenAndPlay(name, bytes);
        Run(400);
        Player->Stop();
        std::vector<std::pair<int64_t, uint32_t>> v;
        for (const auto& r : Out.Records())
            if (!r.IsLong()) v.emplace_back(r.TimeMs, r.Message);
        return v;
    };
    const auto a = play("type0.mid", type0);
    const auto b = play("type1.mid", type1);
    EXPECT_EQ(a, b);
}

TEST_F(MidiPlayerTest, RunningStatusAndOneByteMessagesAreRead) {
    // 90 3C 40, then running status 3E 40; C5 07 has one data byte.
    const auto file = TSmfBuilder(96)
                          .Track()
                          .RawTrackBytes({0x00, 0x90, 0x3C, 0x40, 0x00, 0x3E, 0x40, 0x00, 0xC5, 0x07, 0x00, 0x3F})
                          .Bytes(false);
    Player->Open(Write("running.mid", file));
    // Exactly the four messages, because the file is written without an end-of-track event.
    ASSERT_EQ(Player->EventCount(), 4);
    OpenAndPlay("running.mid", file);
    Run(142);
    const auto r = Out.Records();
    std::vector<uint32_t> last;
    for (size_t i = r.size() - 4; i < r.size(); ++i) last.push_back(r[i].Message);
    // The status is the low byte, so 90 3C 40 reads 0x403C90. The second and fourth messages take
    // their status from the one before, and C5 messages leave the third byte 0.
    EXPECT_EQ(last, (std::vector<uint32_t>{0x403C90, 0x403E90, 0x07C5, 0x3FC5}));
}

std::vector<uint8_t> ManyNotes(int count) {
    // The first event carries the status and the others rely on running status, three bytes each:
    // 100000 notes take 300001 bytes.
    std::vector<uint8_t> raw{0x00, 0x90, 0x3C, 0x40};
    for (int i = 1; i < count; ++i) raw.insert(raw.end(), {0x00, 0x3C, 0x40});
    return TSmfBuilder(96).Track().RawTrackBytes(raw).Bytes(false);
}

TEST_F(MidiPlayerTest, AFileOfMoreThanAHundredThousandEventsIsSilent) {
    // 100000 events still fit. One more empties the whole list instead of cutting it off, and the
    // reset goes with it, so nothing would be sent.
    Player->Open(Write("full.mid", ManyNotes(100000)));
    EXPECT_EQ(Player->EventCount(), 100000);
    EXPECT_NO_THROW(Player->Open(Write("over.mid", ManyNotes(100001))));
    EXPECT_EQ(Player->EventCount(), 0);
    EXPECT_EQ(Player->SysExCount(), 0);
    Out.Clear();
    Player->Play();
    // Play does not start on an empty list.
    EXPECT_FALSE(Player->Playing());
    Run(300);
    EXPECT_TRUE(Out.Records().empty());
}

struct TBadMidi {
    const char* Name;
    std::vector<uint8_t> Bytes;
    bool Raises; // a broken header raises; broken events load silently
};

std::vector<uint8_t> Header(int length, int tracks) {
    // Fourteen bytes when complete: the length, type 1, the number of tracks and a division of
    // 0x01E0, which is 480. The track count fills one byte, so it must stay below 256.
    std::vector<uint8_t> b{'M', 'T', 'h', 'd', 0, 0, 0, static_cast<uint8_t>(length), 0, 1, 0,
                           static_cast<uint8_t>(tracks), 0x01, 0xE0};
    return b;
}

std::vector<uint8_t> WithTrack(std::vector<uint8_t> head, const std::vector<uint8_t>& data, int declared = -1) {
    // A negative value declares the real size; another value lets the declared length disagree
    // with the data.
    const uint32_t n = declared < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(declared);
    head.insert(head.end(), {'M', 'T', 'r', 'k', static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                             static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    head.insert(head.end(), data.begin(), data.end());
    return head;
}

std::vector<TBadMidi> BadMidis() {
    const std::vector<uint8_t> note{0x00, 0x90, 0x3C, 0x40};
    std::vector<TBadMidi> v;
    v.push_back({"empty", {}, true});
    v.push_back({"notMThd", WithTrack({'M', 'T', 'h', 'x', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96}, note), true});
    v.push_back({"headerLength5", WithTrack(Header(5, 1), note), true});
    auto cut = Header(6, 1);
    // Ends the file three bytes before the end of the header.
    cut.resize(11);
    v.push_back({"cutInHeader", cut, true});
    auto notTrack = WithTrack(Header(6, 1), note);
    // The header takes bytes 0 to 13, so byte 17 is the last letter of the track's tag.
    notTrack[17] = 'x';
    v.push_back({"notMTrk", notTrack, true});
    v.push_back({"trackPastEnd", WithTrack(Header(6, 1), note, 5), true});
    v.push_back({"missingTrack", WithTrack(Header(6, 2), note), true});
    // 0x81 announces another byte that never comes. A track's first distance is read as part of
    // opening the file and raises; the same cut after an event, in deltaCut, loads silently.
    v.push_back({"firstDeltaCut", WithTrack(Header(6, 1), {0x81}), true});
    v.push_back({"noRunningStatus", WithTrack(Header(6, 1), {0x00, 0x3C, 0x40}), false});
    // A tempo takes three bytes, and this one declares two.
    v.push_back({"tempoLength2", WithTrack(Header(6, 1), {0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}), false});
    v.push_back({"metaPastTrack", WithTrack(Header(6, 1), {0x00, 0xFF, 0x01, 0x09, 'a'}), false});
    v.push_back({"sysexPastTrack", WithTrack(Header(6, 1), {0x00, 0xF0, 0x7F, 0x01}), false});
    v.push_back({"noteCut", WithTrack(Header(6, 1), {0x00, 0x90, 0x3C}), false});
    // The distance runs to five bytes, while the format allows four.
    v.push_back({"varLenFiveBytes", WithTrack(Header(6, 1), {0x00, 0x90, 0x3C, 0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x3C, 0x40}), false});
    v.push_back({"deltaCut", WithTrack(Header(6, 1), {0x00, 0x90, 0x3C, 0x40, 0x81}), false});
    v.push_back({"systemCommon", WithTrack(Header(6, 1), {0x00, 0xF2, 0x00, 0x00}), false});
    v.push_back({"noEvents", WithTrack(Header(6, 1), {}), false});
    v.push_back({"noTracks", Header(6, 0), false});
    // Ticks beyond 32 bits of signed time.
    std::vector<uint8_t> far{0x00, 0x90, 0x3C, 0x40};
    // FF FF FF 7F is 268435455. Eight of these add up to 2147483640, which still fits in 31 bits,
    // and the ninth goes past it.
    for (int i = 0; i < 9; ++i) far.insert(far.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0x3C, 0x40});
    v.push_back({"ticksOverflow", WithTrack(Header(6, 1), far), false});
    return v;
}

class MidiInvalid : public MidiPlayerTest, public ::testing::WithParamInterface<TBadMidi> {};

TEST_P(MidiInvalid, RaisesForTheHeaderAndPlaysNothingForBrokenEvents) {
    const std::string path = Write(std::string("bad-") + GetParam().Name + ".mid", GetParam().Bytes);
    if (GetParam().Raises) {
        try {
            Player->Open(path);
            FAIL() << "opened";
        } catch (const EInvalidMidiFile& e) {
            EXPECT_STREQ(e.what(), "Invalid MIDI File");
        }
        // A file that raises leaves no name behind, while one with broken events keeps its path
        // and simply has no events.
        EXPECT_EQ(Player->FileName(), "");
    } else {
        EXPECT_NO_THROW(Player->Open(path));
        EXPECT_EQ(Player->FileName(), path);
    }
    EXPECT_EQ(Player->EventCount(), 0);
    Player->Play();
    EXPECT_FALSE(Player->Playing());
}

INSTANTIATE_TEST_SUITE_P(Table, MidiInvalid, ::testing::ValuesIn(BadMidis()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MidiPlayerTest, AMissingFileRaisesTheOpenError) {
    // A different exception from the one for bad contents, so a caller can tell the two apart.
    EXPECT_THROW(Player->Open(test::OutputPath("no-such-music.mid")), EFOpenError);
}

TEST_F(MidiPlayerTest, EqualTicksOnTwoTracksPlayTheLowerTrackFirst) {
    const auto file = TSmfBuilder(96)
                          .Track()
                          .Short(10, 0x90, 70, 1)
                          .Track()
                          .Short(0, 0x91, 50, 1)
                          .Short(10, 0x91, 51, 1)
                          .Bytes(false);
    OpenAndPlay("order.mid", file);
    Run(400);
    const auto notes = Matching(IsNoteOn);
    ASSERT_GE(notes.size(), 3u);
    // Note 50 at tick 0 comes first although it is in the second track. At tick 10 the first
    // track's 70 goes before 51.
    EXPECT_EQ(notes[0].Data1(), 50);
    EXPECT_EQ(notes[1].Data1(), 70);
    EXPECT_EQ(notes[2].Data1(), 51);
}

// The sequencer run only at the periods that have something to do sends
// every message at the same millisecond as the one run every period: tempo
// changes, a system-exclusive event, the loop, and a fade, a tempo setting
// and a restart from outside between two periods.
TEST_F(MidiPlayerTest, SleepingThroughIdlePeriodsKeepsEveryMessageTime) {
    const auto file = TSmfBuilder(96)
                          .Track()
                          .Tempo(0, 400000)
                          .Short(0, 0x90, 60, 100)
                          .Short(37, 0x80, 60, 0)
                          .Tempo(100, 733333)
                          .Short(150, 0xB0, 111, 0)
                          .Short(151, 0x90, 62, 90)
                          .SysEx(200, {0x41, 0x10, 0x42, 0xF7})
                          .Short(203, 0xB0, 7, 80)
                          .Short(203, 0xB0, 10, 30)
                          .Short(390, 0x80, 62, 0)
                          .Short(777, 0x90, 64, 80)
                          .Bytes();
    const std::string path = Write("sleeping.mid", file);
    struct TSent {
        int64_t TimeMs;
        uint32_t Message;
        std::vector<uint8_t> Data;
        // Compares time, message and data together, which covers short and long records alike.
        bool operator==(const TSent&) const = default;
    };
    constexpr int kRunMs = 20000;
    // What is done from outside, at these milliseconds, after the period.
    auto outside = [](TMidiPlayer& player, int ms) {
        if (ms == 2500) player.FadeOut(700);
        if (ms == 3300) player.FadeIn(300);
        if (ms == 4001) player.SetTempo(173);
        if (ms == 7777) player.SetTempo(61);
        if (ms == 9000) player.Play();
    };
    auto run = [&](bool sleeping, int& calls) {
        // Clock, queue and output are fresh in both runs, so nothing carries over from the first
        // to the second.
        TVirtualClock clock{kStart};
        SetClock(&clock);
        MainQueue().Reset();
        TRecordingMidiOut out;
        std::vector<TSent> sent;
        {
            TMidiPlayer player(&out, false);
            player.Open(path);
            player.Play();
            calls = 0;
            for (int ms = 1; ms <= kRunMs; ++ms) {
                clock.Advance(1);
                if (!sleeping) {
                    player.TimerTick();
                    ++calls;
                } else if (ms >= player.NextBusyPeriod()) {
                    // The returned period must lie ahead; otherwise the same one would come up
                    // again.
                    EXPECT_GT(player.RunPeriodsUpTo(ms), ms);
                    ++calls;
                }
                MainQueue().Serve();
                outside(player, ms);
            }
            EXPECT_TRUE(player.Looped());
        }
        for (const auto& r : out.Records()) sent.push_back({r.TimeMs, r.Message, r.Data});
        // The local clock ends with this call, so the fixture's clock is put back before it goes.
        SetClock(&Clock);
        return sent;
    };
    int everyPeriod = 0, busyOnly = 0;
    const std::vector<TSent> reference = run(false, everyPeriod);
    const std::vector<TSent> sleeping = run(true, busyOnly);
    // Guards against two empty or nearly empty lists counting as equal.
    ASSERT_GT(reference.size(), 200u);
    EXPECT_EQ(sleeping.size(), reference.size());
    for (size_t i = 0; i < std::min(sleeping.size(), reference.size()); ++i) {
        EXPECT_EQ(sleeping[i], reference[i]) << "message " << i << " at " << reference[i].TimeMs;
        // After one difference the later messages would probably differ as well, so the first is
        // enough.
        if (!(sleeping[i] == reference[i])) break;
    }
    EXPECT_EQ(everyPeriod, kRunMs);
    EXPECT_LT(busyOnly, kRunMs / 4) << "the periods with nothing to do are slept through";
}

TEST(MidiEventList, HoldsAHundredThousandInTenLists) {
    TMidiEventList list;
    // Five more than the limit: Add drops them without an error, and the count stays at 100000.
    for (int i = 0; i < TMidiEventList::MaxEvents + 5; ++i) {
        auto e = std::make_unique<TMidiEvent>();
        e->Tick = i;
        // Ownership of the event moves to the list, including for those it does not keep.
        list.Add(std::move(e));
    }
    EXPECT_EQ(list.Count(), 100000);
    EXPECT_EQ(list.Items(12345)->Tick, 12345);
    EXPECT_EQ(list.Items(99999)->Tick, 99999);
    // An index outside the list, on either side, gives a null pointer and does not raise.
    EXPECT_EQ(list.Items(100000), nullptr);
    EXPECT_EQ(list.Items(-1), nullptr);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Items(0), nullptr);
}

// The real timer thread, the real clock and the main thread's queue.
TEST(MidiPlayerThreads, TheTickThreadHandsSystemExclusiveToTheMainThread) {
    MainQueue().Reset();
    TRecordingMidiOut out;
    const std::string path = test::OutputPath("threads.mid");
    test::WriteFile(path, TSmfBuilder(96).Track().Short(0, 0x90, 60, 100).Short(96, 0x80, 60, 0).Bytes());
    // True starts the timer thread, so this test calls no TimerTick.
    auto player = std::make_unique<TMidiPlayer>(&out, true);
    player->Open(path);
    out.Clear();
    player->Play();
    // The note comes half a second in; a minute is for a busy machine.
    const auto start = std::chrono::steady_clock::now();
    bool note = false;
    while (!note && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        MainQueue().WaitForPost(5);
        // Without this the reset is never sent, and since the later stages wait for it, the note
        // would not come either.
        MainQueue().Serve();
        for (const auto& r : out.Records()) note = note || IsNoteOn(r);
    }
    EXPECT_TRUE(note);
    const auto records = out.Records();
    ASSERT_FALSE(records.empty());
    EXPECT_TRUE(records[0].IsLong());
    // Restart and destroy the player while its tick waits for the main
    // thread to send the reset (the hand-over is the first message the
    // restarted tick posts): destruction must not hang.
    MainQueue().Serve();
    player->Play();
    for (const auto posted = std::chrono::steady_clock::now();
         !MainQueue().HasPending() && std::chrono::steady_clock::now() - posted < std::chrono::seconds(60);)
        MainQueue().WaitForPost(1000);
    EXPECT_TRUE(MainQueue().HasPending());
    player.reset();
    MainQueue().Serve(); // the hand-over message of the dead player does nothing
    MainQueue().Reset();
}

// End to end: the synthesiser in an offline mixer.
double Rms(const std::vector<float>& v, size_t from, size_t to) {
    double sum = 0;
    // Positions count single samples, with left and right alternating, and to must be greater than
    // from or the division has no meaning.
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(v[i]) * v[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(MidiPlayerSynth, SoundsThroughTheMixerAndStopsWhenStopped) {
    const std::string font = FindSoundFont();
    if (font.empty()) GTEST_SKIP() << "no SoundFont installed";
    TVirtualClock clock(0);
    SetClock(&clock);
    MainQueue().Reset();
    TAudioMixer mixer;
    TSynthMidiOut synth(mixer);
    ASSERT_EQ(synth.Open(font), moNoError);
    const std::string path = test::OutputPath("synth.mid");
    test::WriteFile(path, TSmfBuilder(96)
                              .Track()
                              .Short(0, 0xC0, 0)
                              .Short(0, 0x90, 60, 110)
                              .Short(0, 0x90, 64, 110)
                              .Short(0, 0x90, 67, 110)
                              .Short(960, 0x80, 60, 0)
                              .Bytes());
    // Declared after the synthesiser, so it is destroyed before the output it points to.
    TMidiPlayer player(&synth, false);
    player.Open(path);
    player.Play();
    std::vector<float> out;
    auto run = [&](int ms) {
        for (int i = 0; i < ms; ++i) {
            clock.Advance(1);
            player.TimerTick();
            MainQueue().Serve();
            // Renders 441 frames, 10 ms at 44100 Hz, after ten ticks. The clock starts at 0, so
            // runs of a multiple of 10 ms end on a finished block.
            if (clock.NowMs() % 10 == 0) {
                const auto block = mixer.Render(441);
                out.insert(out.end(), block.begin(), block.end());
            }
        }
    };
    // Ends one millisecond before the first event can be sent.
    run(140);
    EXPECT_LT(Rms(out, 0, out.size()), 1e-4); // nothing before the events
    const size_t soundFrom = out.size();
    run(600);
    // Skips the first 0.1 s after the start-up, 4410 frames of two samples, so that the onset does
    // not lower the average.
    EXPECT_GT(Rms(out, soundFrom + 2 * 4410, out.size()), 0.01);
    // The first note-off is at tick 960, five seconds in, so the chord is still held here and Stop
    // has to end it.
    player.Stop();
    run(3000);
    // Looks at the last half second of the three, once the released notes have died away.
    EXPECT_LT(Rms(out, out.size() - 2 * 22050, out.size()), 1e-4);
    EXPECT_EQ(synth.ActiveVoices(), 0);
    // There is no fixture to do this, and the clock is a local that is about to end.
    SetClock(nullptr);
}

} // namespace
} // namespace kivo
