/*
 * Checks how TMidiPlayer merges the tracks of a type-1 file into one event list and where it puts
 * the loop point. A test lists its notes, SmfOf turns them into a file, Open has the player load
 * it, and ExpectMerged sorts the same notes on its own and compares the two lists. Nothing is
 * played. Two tests repeat this near the limits for events and tracks.
 */
#include "media/MidiPlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "platform/Clock.h"
#include "platform/MainQueue.h"
#include "support/AudioFiles.h"

namespace kivo {
namespace {

using TBytes = std::vector<uint8_t>;

// Tick counts from the start of the track and not from the previous note. Msg holds the status in
// its low byte, then the two data bytes.
struct TNote {
    int Track;
    int Tick;
    uint32_t Msg;
};

void Be(TBytes& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A type-1 file of trackCount tracks holding the given channel messages, each
// track's in the order given (ticks non-decreasing within a track).
TBytes SmfOf(int trackCount, const std::vector<TNote>& notes) {
    TBytes file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    Be(file, static_cast<uint32_t>(trackCount), 2);
    Be(file, 96, 2);
    std::vector<TBytes> tracks(static_cast<size_t>(trackCount));
    std::vector<int> last(static_cast<size_t>(trackCount), 0);
    for (const TNote& n : notes) {
        TBytes& data = tracks[static_cast<size_t>(n.Track)];
        // The file stores distances, so ticks 0, 5, 5, 9 are written as 0, 5, 0, 4. A tick lower
        // than the one before it would wrap to a huge unsigned distance.
        test::AppendVarLen(data,
                           static_cast<uint32_t>(n.Tick - last[static_cast<size_t>(n.Track)]));
        last[static_cast<size_t>(n.Track)] = n.Tick;
        // Three bytes are written without running status, so this suits notes and controllers but
        // not messages with one data byte.
        data.insert(data.end(), {static_cast<uint8_t>(n.Msg), static_cast<uint8_t>(n.Msg >> 8),
                                 static_cast<uint8_t>(n.Msg >> 16)});
    }
    // No end-of-track event is added, which lets the event count equal the number of notes.
    for (const TBytes& data : tracks) {
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        Be(file, static_cast<uint32_t>(data.size()), 4);
        file.insert(file.end(), data.begin(), data.end());
    }
    return file;
}

// Msg(0xB0, 111, 0) is 0x6FB0.
uint32_t Msg(int status, int data1, int data2) {
    return static_cast<uint32_t>(status) | static_cast<uint32_t>(data1) << 8 |
           static_cast<uint32_t>(data2) << 16;
}

class MidiMerge : public ::testing::Test {
protected:
    void SetUp() override {
        SetClock(&Clock);
        MainQueue().Reset();
        Player = std::make_unique<TMidiPlayer>(&Out, false);
    }
    void TearDown() override {
        // The player goes first, while the queue and the clock it was made with are still in
        // place.
        Player.reset();
        MainQueue().Reset();
        SetClock(nullptr);
    }
    void Open(const std::string& name, const TBytes& bytes) {
        const std::string path = test::OutputPath(name);
        test::WriteFile(path, bytes);
        Player->Open(path);
    }
    // The merged list must be the notes ordered by tick, then track, then
    // their place in the track; the loop index the first event of the last
    // mark's tick.
    void ExpectMerged(std::vector<TNote> notes) {
        // A stable sort keeps notes of the same tick and track in the order they were given.
        std::stable_sort(notes.begin(), notes.end(), [](const TNote& a, const TNote& b) {
            return std::tie(a.Tick, a.Track) < std::tie(b.Tick, b.Track);
        });
        ASSERT_EQ(Player->EventCount(), static_cast<int>(notes.size()));
        int loopTick = 0, loopIndex = 0;
        for (size_t i = 0; i < notes.size(); ++i) {
            const auto e = Player->EventAt(static_cast<int>(i));
            ASSERT_TRUE(e.has_value());
            ASSERT_EQ(e->first, notes[i].Tick) << i;
            ASSERT_EQ(e->second, notes[i].Msg) << i;
            // The mask drops the channel and the value, so a mark on channel 1, 0x6FB1, matches
            // too.
            if ((notes[i].Msg & 0xFFF0) == Msg(0xB0, 111, 0)) {
                loopTick = notes[i].Tick;
                loopIndex = static_cast<int>(i);
                // Walks back to the start of the tick. In the four-track test the last mark is
                // event 11, at tick 12, and the loop index becomes 10.
                while (loopIndex > 0 && notes[loopIndex - 1].Tick == loopTick)
                    --loopIndex;
            }
        }
        EXPECT_EQ(Player->LoopTick(), loopTick);
        EXPECT_EQ(Player->LoopIndex(), loopIndex);
        // One past the last event gives no value.
        EXPECT_FALSE(Player->EventAt(static_cast<int>(notes.size())).has_value());
    }

    TVirtualClock Clock{10000};
    TRecordingMidiOut Out;
    std::unique_ptr<TMidiPlayer> Player;
};

TEST_F(MidiMerge, TracksInterleaveByTickThenTrackWithLoopMarksOnSharedTicks) {
    const std::vector<TNote> notes = {
        {0, 0, Msg(0x90, 1, 1)},   {0, 5, Msg(0x90, 2, 1)}, {0, 5, Msg(0xB0, 111, 0)},
        {0, 9, Msg(0x90, 3, 1)},   {1, 5, Msg(0x91, 4, 1)}, {1, 5, Msg(0xB1, 111, 0)},
        {1, 7, Msg(0x91, 5, 1)},   {2, 3, Msg(0x92, 6, 1)}, {2, 5, Msg(0x92, 7, 1)},
        {2, 12, Msg(0x92, 8, 1)},  {3, 0, Msg(0x93, 9, 1)}, {3, 12, Msg(0xB3, 111, 0)},
        {3, 12, Msg(0x93, 10, 1)},
    };
    Open("interleave.mid", SmfOf(4, notes));
    ExpectMerged(notes);
}

TEST_F(MidiMerge, TheMarkOfAnEarlierTickStaysWhenNoLaterMarkFollows) {
    const std::vector<TNote> notes = {
        {0, 0, Msg(0x90, 1, 1)},
        {0, 4, Msg(0xB0, 111, 0)},
        {1, 4, Msg(0x91, 2, 1)},
        {1, 8, Msg(0x91, 3, 1)},
    };
    Open("earlymark.mid", SmfOf(2, notes));
    ExpectMerged(notes);
}

TEST_F(MidiMerge, NinetyNineThousandLoopMarksOnOneTick) {
    std::vector<TNote> notes = {{0, 0, Msg(0x90, 1, 1)}};
    for (int i = 0; i < 99000; ++i)
        notes.push_back({0, 1, Msg(0xB0, 111, 0)});
    Open("marks.mid", SmfOf(1, notes));
    // Checked directly: ExpectMerged would walk back from each mark to event 1, about 4.9 billion
    // steps in total.
    EXPECT_EQ(Player->EventCount(), 99001);
    EXPECT_EQ(Player->LoopTick(), 1);
    EXPECT_EQ(Player->LoopIndex(), 1);
}

TEST_F(MidiMerge, SixtyFiveThousandTracksMergeInTickOrder) {
    std::vector<TNote> notes;
    // 65535 is the largest count the two-byte header field can hold. Multiplying by 7919 scatters
    // the ticks over 0 to 999, so each is shared by 65 or 66 tracks, and the order within a tick
    // rests on the track number.
    for (int t = 0; t < 65535; ++t)
        notes.push_back({t, (t * 7919) % 1000, Msg(0x90 | (t & 15), t & 127, 1)});
    Open("tracks.mid", SmfOf(65535, notes));
    ExpectMerged(notes);
}

} // namespace
} // namespace kivo
