/*
 * Parses a file's tracks into one list of events in tick order, then plays it by counting timer
 * periods against the tempo. Open fills the event and system-exclusive lists, Play rewinds the
 * sequencer, and RunPeriodsUpTo or TimerTick moves it on through TickLocked, which sends start-up
 * messages in stages before the first event. Idle periods are computed in one step, so most
 * outside changes first count the periods passed and then wake the timer. Methods ending in Locked
 * need FLock held. A generation number, bumped at each stop, tells posted messages and waiting
 * ticks that their run is over.
 */
#include "media/MidiPlay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <queue>
#include <utility>

#include "platform/AudioMixer.h"
#include "platform/Clock.h"
#include "platform/MainQueue.h"
#include "platform/Stream.h"

namespace kivo {

// Returns only for moNoError, so callers go on without testing anything.
void CheckMidiResult(int code) {
    if (code == moNoError) return;
    if (code == moNoMemory) throw EOutOfMemory();
    throw EMidiError(code);
}

// ---------------------------------------------------------------------------
// TMidiEventList

void TMidiEventList::Add(std::unique_ptr<TMidiEvent> event) {
    // An event over the limit is destroyed here. ReadEvent goes on using a raw pointer to the
    // event it hands over, so Merge checks the count before each call.
    if (FCount >= MaxEvents) return;
    // Lists fill in order: event 25000 goes to list 2 as its item 5000, and Items finds it by the
    // same division.
    FLists[FCount / ListSize].Add(std::move(event));
    ++FCount;
}

TMidiEvent* TMidiEventList::Items(int index) const {
    if (index < 0 || index >= FCount) return nullptr;
    return &FLists[index / ListSize].Items(index % ListSize);
}

void TMidiEventList::Clear() {
    for (auto& list : FLists) list.Clear();
    FCount = 0;
}

void TMidiSysEx::Send() {
    // Does nothing while unprepared, so SendSysEx has to call Prepare first.
    if (FPrepared && !FData.empty()) FOut.LongMsg(FData.data(), FData.size());
}

// ---------------------------------------------------------------------------
// File reading

namespace {

int64_t Now() { return GetClock().NowMs(); }

// Rounds halves away from zero, so 27.5 gives 28. The divisor must not be 0; UpdateVolume tests
// the fade time before it divides by it.
int RoundDiv(int64_t a, int64_t b) { return static_cast<int>(std::llround(static_cast<double>(a) / static_cast<double>(b))); }

// Reads bytes of a block; every read past its end raises EInvalidMidiFile.
struct TByteReader {
    // The reader borrows the bytes, so the block must outlive it and any pointer Take returns.
    const uint8_t* Data;
    size_t Size;
    size_t Pos = 0;
    // Cannot wrap around, as Pos never passes Size.
    size_t Remaining() const { return Size - Pos; }
    uint8_t Byte() {
        if (Pos >= Size) throw EInvalidMidiFile();
        return Data[Pos++];
    }
    // Meant for at most four bytes, as earlier ones would be shifted out of the result. The bytes
    // 01 E0 give 480.
    uint32_t BigEndian(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | Byte();
        return v;
    }
    // A variable-length quantity: at most four bytes of seven bits.
    uint32_t VarLen() {
        // The high bit of a byte says that another follows: 81 48 gives 1 x 128 + 72 = 200. A
        // fourth byte that still has the bit set is an error, so the largest value is 0x0FFFFFFF.
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const uint8_t b = Byte();
            v = (v << 7) | (b & 0x7F);
            if ((b & 0x80) == 0) return v;
        }
        throw EInvalidMidiFile();
    }
    const uint8_t* Take(size_t count) {
        // Compares with what is left instead of adding to Pos, so that a huge length from the file
        // cannot overflow the sum.
        if (count > Remaining()) throw EInvalidMidiFile();
        const uint8_t* p = Data + Pos;
        Pos += count;
        return p;
    }
};

} // namespace

// One track while it is merged. Between events Pos stands just after a delta time, and NextTick is
// the absolute tick of the event that starts there. RunningStatus 0 means that no channel message
// has been read yet.
struct TMidiPlayer::TTrack {
    std::vector<uint8_t> Data;
    size_t Pos = 0;
    uint8_t RunningStatus = 0;
    int64_t NextTick = 0;
    bool HasData() const { return Pos < Data.size(); }
    // The reader is a copy: its position has to be stored back in Pos for the track to move on.
    TByteReader Reader() const { return TByteReader{Data.data(), Data.size(), Pos}; }
};

// ---------------------------------------------------------------------------
// TMidiPlayer

TMidiPlayer::TMidiPlayer(IMidiOut* out, bool startTimer)
    : FMainThread(std::this_thread::get_id()), FAlive(std::make_shared<int>(0)) {
    if (out) {
        FOut = out;
    } else {
        TAudioMixer* device = AudioDevice();
        // CheckMidiResult raises here, so the device is not null below.
        if (!device) CheckMidiResult(moNoDriver);
        auto synth = std::make_unique<TSynthMidiOut>(*device);
        CheckMidiResult(synth->Open());
        // The pointer stays valid when ownership moves to FOwnedOut on the next line, since only
        // the unique_ptr moves and not the synthesiser.
        FOut = synth.get();
        FOwnedOut = std::move(synth);
    }
    FTimerPeriod = TMultimediaTimer::FinestPeriod();
    FPeriodMicros = FTimerPeriod * 1000;
    // Caller-driven periods are counted from this moment by CatchUpLocked.
    FPeriodOrigin = Now();
    // The timer thread sleeps through the periods that have nothing to do.
    FTimerDriven = startTimer;
    // A stop of the timer (the program's end stops it too) first ends a
    // tick's wait for the main thread, which no longer serves its queue then.
    if (startTimer)
        FTimer = std::make_unique<TMultimediaTimer>(
            FTimerPeriod, [this](long n) { return RunPeriodsUpTo(n); }, [this] { Release(); });
}

void TMidiPlayer::Release() {
    {
        // The flag is set under the lock so that a tick about to wait cannot check it, miss the
        // change and then sleep through the notification.
        std::lock_guard<std::mutex> guard(FLock);
        FDestroying = true;
    }
    FWake.notify_all();
}

TMidiPlayer::~TMidiPlayer() {
    {
        // The lock covers only the stop. A running tick needs it to finish, so holding it while
        // the timer is reset below would deadlock.
        std::lock_guard<std::mutex> guard(FLock);
        StopLocked();
    }
    Release();
    FTimer.reset(); // waits for a running tick, which no longer waits for us
    // From here on messages still in the main queue find the player gone and return before
    // touching it.
    FAlive.reset();
    FOut->Reset();
}

void TMidiPlayer::SendController(int channel, int controller, int value) {
    // Packs status, controller and value from the low byte up: channel 2, controller 7, value 100
    // gives 0x6407B2. The channel must be 0..15 and the other two 0..127, or they spill into
    // neighbouring bits.
    Send(static_cast<uint32_t>(0xB0 | channel) | static_cast<uint32_t>(controller) << 8 |
         static_cast<uint32_t>(value) << 16);
}

void TMidiPlayer::StopLocked() {
    // Must come first: the periods passed so far belong to the state that is about to end.
    CatchUpLocked();
    // Makes tempo and system-exclusive messages still queued for this run drop out, and ends a
    // wait in HandOverSysEx once FWake is notified below.
    ++FGeneration;
    if (FPlaying) {
        FPlaying = false;
        FLooped = false;
        for (int ch = 0; ch < 16; ++ch) {
            // Controller 64 releases the sustain pedal and 123 turns all notes off. With the pedal
            // still down, notes could go on sounding after the second message.
            SendController(ch, 64, 0);
            SendController(ch, 123, 0);
        }
        for (int i = 0; i < FSysExList.Count(); ++i) FSysExList.Items(i).Unprepare();
    }
    FWake.notify_all();
}

void TMidiPlayer::Stop() {
    std::lock_guard<std::mutex> guard(FLock);
    StopLocked();
}

void TMidiPlayer::Open(const std::string& fileName) {
    TMemoryStream file;
    {
        // The old music is stopped and cleared before the new file is touched, so a load that
        // fails leaves an empty player. The lock is then released while the file is read, and
        // ticks in the meantime find nothing playing.
        std::lock_guard<std::mutex> guard(FLock);
        StopLocked();
        FEvents.Clear();
        FSysExList.Clear();
        FLastEventTick = 0;
        FLoopIndex = 0;
        FLoopTick = 0;
        FFileName.clear();
    }
    file.LoadFromFile(fileName);
    TByteReader r{file.Memory(), static_cast<size_t>(file.Size())};

    if (r.Remaining() < 8 || std::memcmp(r.Take(4), "MThd", 4) != 0) throw EInvalidMidiFile();
    // Only a header block of exactly six bytes is accepted: format, track count and division, two
    // bytes each.
    if (r.BigEndian(4) != 6) throw EInvalidMidiFile();
    r.BigEndian(2); // the format does not matter: the tracks are merged anyway
    const int trackCount = static_cast<int>(r.BigEndian(2));
    const int32_t division = static_cast<int32_t>(r.BigEndian(2));

    std::vector<TTrack> tracks(static_cast<size_t>(trackCount));
    for (TTrack& t : tracks) {
        // Each block after the header must be a track; a block of another kind makes the file
        // invalid.
        if (std::memcmp(r.Take(4), "MTrk", 4) != 0) throw EInvalidMidiFile();
        const uint32_t length = r.BigEndian(4);
        // The length is checked against the file before the copy, so a false length raises instead
        // of allocating that much memory.
        const uint8_t* data = r.Take(length);
        t.Data.assign(data, data + length);
        // Reads the first delta time so that Merge can order the tracks by their first events. A
        // track without bytes is left out of the merge.
        if (t.HasData()) {
            TByteReader tr = t.Reader();
            t.NextTick = tr.VarLen();
            t.Pos = tr.Pos;
        }
    }

    std::lock_guard<std::mutex> guard(FLock);
    FDivision = division;
    // What one period adds to the clock, in units where FTickLength makes one tick. Division 480
    // with a 1 ms period gives 480000.
    FDivisionTimesPeriod = division * FPeriodMicros;
    // The reset must be entry 0: SendSysEx treats that index as the start-up reset, and the
    // messages of the file follow from 1.
    auto reset = std::make_unique<TMidiSysEx>(*FOut, std::vector<uint8_t>(GMSystemOn, GMSystemOn + 6));
    FSysExList.Add(std::move(reset));
    // Controller 121 resets the channel's controllers.
    for (int ch = 0; ch < 16; ++ch) SendController(ch, 121, 0);
    try {
        Merge(tracks);
    } catch (const std::exception&) {
        // A broken event list plays nothing, silently.
        FEvents.Clear();
        FSysExList.Clear();
        FLastEventTick = 0;
        FLoopIndex = 0;
        FLoopTick = 0;
    }
    // Set even when the merge failed: such a file opens without an error and has an EventCount of
    // 0.
    FFileName = fileName;
}

// Reads the event at the track's position, appends it to the merged list and then reads the delta
// time of the track's next event. Merge must call it in tick order, as the search for the loop
// start relies on that.
void TMidiPlayer::ReadEvent(TTrack& track) {
    TByteReader r = track.Reader();
    auto event = std::make_unique<TMidiEvent>();
    // Event ticks are 32-bit while the sum of the delta times is 64-bit, so a later tick is
    // refused rather than wrapped.
    if (track.NextTick > std::numeric_limits<int32_t>::max()) throw EInvalidMidiFile();
    event->Tick = static_cast<int32_t>(track.NextTick);
    const uint8_t b = r.Byte();
    if (b == 0xFF) {
        const uint8_t type = r.Byte();
        const uint32_t length = r.VarLen();
        const uint8_t* data = r.Take(length);
        if (type == 0x51) {
            if (length != 3) throw EInvalidMidiFile();
            // Three bytes, highest first: 07 A1 20 gives 500000 microseconds per quarter note.
            event->Tempo = static_cast<uint32_t>(data[0] << 16 | data[1] << 8 | data[2]);
        }
        // The length from the file is not kept: Data holds the marker byte, the type and the
        // contents.
        event->Data.reserve(length + 2);
        event->Data.push_back(0xFF);
        event->Data.push_back(type);
        event->Data.insert(event->Data.end(), data, data + length);
    } else if (b == 0xF0 || b == 0xF7) {
        const uint32_t length = r.VarLen();
        const uint8_t* data = r.Take(length);
        event->Data.reserve(length + 1);
        event->Data.push_back(b);
        event->Data.insert(event->Data.end(), data, data + length);
    } else {
        uint8_t status;
        uint8_t first;
        if (b >= 0x80 && b <= 0xEF) {
            status = b;
            // Only channel messages set the running status; meta and system-exclusive events leave
            // it as it was.
            track.RunningStatus = b;
            first = r.Byte();
        } else if (b < 0x80) {
            // A data byte in place of a status repeats the track's last channel status, which
            // needs an earlier one. The byte already read is then the first data byte.
            if (track.RunningStatus == 0) throw EInvalidMidiFile();
            status = track.RunningStatus;
            first = b;
        } else {
            throw EInvalidMidiFile(); // a system common or real-time byte has no place in a file
        }
        // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other channel
        // messages two.
        const bool oneByte = status >= 0xC0 && status <= 0xDF;
        const uint8_t second = oneByte ? 0 : r.Byte();
        event->ShortMsg = static_cast<uint32_t>(status) | static_cast<uint32_t>(first) << 8 |
                          static_cast<uint32_t>(second) << 16;
    }
    track.Pos = r.Pos;
    // Delta times add up to absolute ticks. A track that ends with this event has no further delta
    // time, and Merge does not queue it again.
    if (track.HasData()) {
        TByteReader dr = track.Reader();
        track.NextTick += dr.VarLen();
        track.Pos = dr.Pos;
    }

    const int index = FEvents.Count();
    // Keeps the index of the first event at the current tick. With events at ticks 0, 96 and 96,
    // the third being the loop mark, the loop starts at index 1 and not at 2. The test for index 0
    // keeps the list from being asked for item -1.
    if (index == 0 || FEvents.Items(index - 1)->Tick != event->Tick) FTickStart = index;
    // Stays valid after the move because the list now owns the event.
    TMidiEvent* added = event.get();
    FEvents.Add(std::move(event));
    // Controller 111 is the loop mark. A later mark overrides an earlier one.
    if ((added->ShortMsg & 0xF0) == 0xB0 && ((added->ShortMsg >> 8) & 0xFF) == 111) {
        // The merged list runs in tick order: the loop starts at the first
        // event of the mark's tick.
        FLoopTick = added->Tick;
        FLoopIndex = FTickStart;
    }
    // Only events starting with 0xF0 get an entry to send; those starting with 0xF7 stay in the
    // event list, and TickLocked passes over them.
    if (!added->Data.empty() && added->Data[0] == 0xF0) {
        auto sysex = std::make_unique<TMidiSysEx>(*FOut, added->Data);
        sysex->Prepare();
        added->SysExIndex = FSysExList.Add(std::move(sysex));
    }
}

void TMidiPlayer::Merge(std::vector<TTrack>& tracks) {
    // The track with the earliest next event goes first; of equal ticks the
    // lowest track number.
    using TKey = std::pair<int64_t, size_t>;
    // Each track has at most one entry, its next event. std::greater turns the queue round so that
    // the smallest pair of tick and track number is on top.
    std::priority_queue<TKey, std::vector<TKey>, std::greater<TKey>> queue;
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].HasData()) queue.emplace(tracks[i].NextTick, i);
    FTickStart = 0;
    while (!queue.empty()) {
        const size_t i = queue.top().second;
        queue.pop();
        if (FEvents.Count() >= TMidiEventList::MaxEvents) throw EInvalidMidiFile();
        ReadEvent(tracks[i]);
        if (tracks[i].HasData()) queue.emplace(tracks[i].NextTick, i);
    }
    // A file without events counts as broken; Open catches this and leaves the lists empty.
    if (FEvents.Count() == 0) throw EInvalidMidiFile();
    FLastEventTick = FEvents.Items(FEvents.Count() - 1)->Tick;
}

void TMidiPlayer::ComputeTickLength() {
    // A higher percentage shortens the tick: tempo 500000 at 200 percent gives 250000. SetTempo
    // keeps the percentage at 1 or more, so the division is defined.
    const int64_t t = static_cast<int64_t>(FTempo) * 100 / FTempoPercent;
    int best = 0;
    int64_t bestRemainder = 0;
    // Looks for the divisor up to 128 that brings the quotient below 65536 with the least
    // remainder, the smallest divisor winning a tie. For 500000 the divisors 1 to 7 leave too
    // large a quotient and 8 gives 62500 without a remainder, so the length stays 500000.
    for (int i = 1; i <= 128; ++i) {
        if (t / i >= 65536) continue;
        const int64_t rem = t % i;
        if (best == 0 || rem < bestRemainder) {
            best = i;
            bestRemainder = rem;
        }
    }
    // Without a fitting divisor the length is cut to a multiple of 1024: tempo 500000 at 1 percent
    // is 50000000 and becomes 49999872.
    const int64_t length = best > 0 ? (t / best) * best : (t / 1024) * 1024;
    // A zero tempo (or one below 100 at a high percentage) would stop the
    // clock with a division by zero: the shortest tick length is 1.
    FTickLength = static_cast<int32_t>(std::max<int64_t>(length, 1));
}

// Starts from the beginning with default volume, balance, tempo percentage and fade level, so
// settings made before the call are lost. With an empty list it only stops.
void TMidiPlayer::Play() {
    std::lock_guard<std::mutex> guard(FLock);
    StopLocked();
    if (FEvents.Count() == 0) return;
    FNextIndex = 0;
    FCurrentTick = 0;
    FTickRemainder = 0;
    FBalance = 50;
    FVolume = 100;
    FTempoPercent = 100;
    FFadingIn = false;
    FFadingOut = false;
    FFadeTime = 0;
    FFadeLevel = 100;
    FFadeFrom = 100;
    // Makes TickLocked go through the start-up stages again.
    FResetSent = FResetDone = FPitchRangeSent = FVolumesSent = FPansSent = false;
    // The first tempo event, wherever it lies, sets the tempo from the start. Without one it is
    // 500000, or 120 quarter notes a minute.
    FTempo = 500000;
    for (int i = 0; i < FEvents.Count(); ++i) {
        const TMidiEvent* e = FEvents.Items(i);
        if (e->Data.size() >= 2 && e->Data[0] == 0xFF && e->Data[1] == 0x51) {
            FTempo = static_cast<int32_t>(e->Tempo);
            break;
        }
    }
    ComputeTickLength();
    // Skips leading silence: the clock starts half a quarter note before the first note, loop mark
    // or system-exclusive event. With that event at tick 960 and division 480 it starts at 720,
    // and earlier events, such as program changes, are due as soon as the sequencer runs.
    for (int i = 0; i < FEvents.Count(); ++i) {
        const TMidiEvent* e = FEvents.Items(i);
        const uint32_t status = e->ShortMsg & 0xF0;
        const bool noteOn = status == 0x90;
        const bool loopMark = status == 0xB0 && ((e->ShortMsg >> 8) & 0xFF) == 111;
        const bool sysex = !e->Data.empty() && (e->Data[0] == 0xF0 || e->Data[0] == 0xF7);
        if (noteOn || loopMark || sysex) {
            FCurrentTick = std::max(0, e->Tick - FDivision / 2);
            break;
        }
    }
    for (int ch = 0; ch < 16; ++ch) {
        // Stand for the channel's volume and pan until the file sends its own.
        FChannelVolume[ch] = 100;
        FChannelPan[ch] = 64;
    }
    FPlaying = true;
    FLooped = false;
    FStartTime = Now();
    FLastVolumeUpdate = FStartTime;
    // The timer may be sleeping with nothing to do, so it has to be told that there is work.
    WakeTimerLocked();
}

void TMidiPlayer::UpdateVolume(int64_t now) {
    if (FFadingIn || FFadingOut) {
        // The share of the fade time passed, in percent. A fade-out of 1000 ms from level 80 is at
        // 55 after 250 ms; the slope is that of a full fade, so it reaches 0 after about 800 ms.
        const int amount = FFadeTime > 0 ? RoundDiv((now - FFadeStart) * 100, FFadeTime) : 100;
        if (FFadingIn) {
            FFadeLevel = FFadeFrom + amount;
            if (FFadeLevel >= 100) {
                FFadeLevel = 100;
                FFadingIn = false;
            }
        } else {
            FFadeLevel = FFadeFrom - amount;
            if (FFadeLevel <= 0) {
                FFadeLevel = 0;
                FFadingOut = false;
            }
        }
    }
    for (int ch = 0; ch < 16; ++ch) {
        // Rounds twice: channel volume 100 at volume 50 gives 50, and at fade level 55 that gives
        // 27.5, sent as 28.
        const int v = RoundDiv(static_cast<int64_t>(RoundDiv(FChannelVolume[ch] * FVolume, 100)) * FFadeLevel, 100);
        SendController(ch, 7, std::clamp(v, 0, 127));
    }
    // TickLocked spaces the updates of a fade by this time.
    FLastVolumeUpdate = now;
}

void TMidiPlayer::UpdatePan() {
    // Balance 50 leaves the channel's pan alone, and each step away shifts it by 2: pan 64 at
    // balance 75 gives 114. The clamp holds strong shifts within the controller's range.
    for (int ch = 0; ch < 16; ++ch) SendController(ch, 10, std::clamp(FChannelPan[ch] + 2 * FBalance - 100, 0, 127));
}

void TMidiPlayer::FadeIn(int ms) {
    std::lock_guard<std::mutex> guard(FLock);
    // The idle periods passed have to be counted before the fade starts, because during a fade no
    // period counts as idle.
    CatchUpLocked();
    FFadingIn = true;
    FFadingOut = false;
    FFadeTime = ms;
    FFadeLevel = 0;
    // A fade-in starts from silence, whatever the level was.
    FFadeFrom = 0;
    FFadeStart = Now();
    if (ms <= 0) {
        FFadingIn = false;
        FFadeLevel = 100;
    }
    // Before the volume stage of the start-up nothing is sent; that stage then sends the level
    // reached by then.
    if (FVolumesSent) UpdateVolume(Now());
    WakeTimerLocked();
}

void TMidiPlayer::FadeOut(int ms) {
    std::lock_guard<std::mutex> guard(FLock);
    CatchUpLocked();
    FFadingIn = false;
    FFadingOut = true;
    FFadeTime = ms;
    // Starts from the present level, so a fade-out during a fade-in does not jump. At level 0 the
    // music goes on silently; nothing here stops it.
    FFadeFrom = FFadeLevel;
    FFadeStart = Now();
    if (ms <= 0) {
        FFadingOut = false;
        FFadeLevel = 0;
    }
    if (FVolumesSent) UpdateVolume(Now());
    WakeTimerLocked();
}

void TMidiPlayer::SetVolume(int percent) {
    std::lock_guard<std::mutex> guard(FLock);
    FVolume = std::clamp(percent, 0, 100);
    // During start-up the value is only stored, and the volume stage sends it.
    if (FVolumesSent) UpdateVolume(Now());
}

void TMidiPlayer::SetBalance(int value) {
    std::lock_guard<std::mutex> guard(FLock);
    FBalance = std::clamp(value, 0, 100);
    if (FPansSent) UpdatePan();
}

void TMidiPlayer::SetTempo(int percent) {
    std::lock_guard<std::mutex> guard(FLock);
    FTempoPercent = std::clamp(percent, 1, 10000);
    // The tempo itself is unchanged; posting it makes the main thread work out the tick length
    // again with the new percentage.
    PostTempo(static_cast<uint32_t>(FTempo));
}

// The tempo hand-over: a posted message, run by the main thread later. A
// message of a run that was stopped meanwhile is dropped.
void TMidiPlayer::PostTempo(uint32_t tempo) {
    // The message may outlive the player, so it tests this pointer before it touches any member,
    // the lock included.
    std::weak_ptr<int> alive = FAlive;
    const uint64_t generation = FGeneration;
    MainQueue().Post([this, alive, generation, tempo] {
        if (alive.expired()) return;
        std::lock_guard<std::mutex> guard(FLock);
        if (generation != FGeneration) return;
        // Idle periods already passed are counted at the old tick length before it changes.
        CatchUpLocked();
        FTempo = static_cast<int32_t>(tempo);
        ComputeTickLength();
        WakeTimerLocked();
    });
}

// Main thread: sends a prepared system-exclusive message.
void TMidiPlayer::SendSysEx(int index, int64_t now) {
    if (index < 0 || index >= FSysExList.Count()) return;
    // Leaves at most one message prepared at a time.
    for (int i = 0; i < FSysExList.Count(); ++i) FSysExList.Items(i).Unprepare();
    TMidiSysEx& sysex = FSysExList.Items(index);
    sysex.Prepare();
    sysex.Send();
    if (index == 0) {
        FResetDone = true;
        // Elapsed time now reads 50 ms, however late the main thread was. The pitch range thus
        // follows at least 50 ms after the reset, the volumes 70 ms and the pans 80 ms.
        FStartTime = now - 50; // the later stages count from the real reset
    }
}

// Timer thread, lock held: has the main thread send a system-exclusive
// message and waits until it has, unless the music stops or the player goes.
void TMidiPlayer::HandOverSysEx(int index, std::unique_lock<std::mutex>& lock) {
    // A tick running on the main thread sends directly: waiting for a queue that this same thread
    // serves would never end.
    if (std::this_thread::get_id() == FMainThread) {
        SendSysEx(index, Now());
        return;
    }
    std::weak_ptr<int> alive = FAlive;
    const uint64_t generation = FGeneration;
    // Numbers the hand-over so that the wait below can tell when this one is finished.
    const uint64_t id = ++FSysExPosted;
    MainQueue().Post([this, alive, generation, id, index] {
        if (alive.expired()) return;
        {
            std::lock_guard<std::mutex> guard(FLock);
            // A message from a run that has ended is not sent but still counts as handled.
            if (generation == FGeneration) SendSysEx(index, Now());
            FSysExHandled = std::max(FSysExHandled, id);
        }
        FWake.notify_all();
    });
    // The lock is free during the wait, so on return the music may have been stopped, reopened or
    // restarted. Callers must check the generation or return without using earlier pointers.
    FWake.wait(lock, [&] { return FSysExHandled >= id || FDestroying || FGeneration != generation; });
}

void TMidiPlayer::TimerTick() {
    std::unique_lock<std::mutex> lock(FLock);
    ++FLastPeriod;
    try {
        TickLocked(lock);
    } catch (...) {
        // A tick never fails: an output that raised only loses this tick.
    }
    FNextPeriod = FLastPeriod + 1;
}

long TMidiPlayer::RunPeriodsUpTo(long n) {
    std::unique_lock<std::mutex> lock(FLock);
    // Tells CatchUpLocked that the caller's clock counts the periods. A player driven by TimerTick
    // alone does not catch up.
    if (!FTimerDriven) FPeriodsByCaller = true;
    while (FLastPeriod < n) {
        // Idle periods are skipped up to the one before the next busy period. With the last period
        // 10, n 20 and work due in 5 periods, 4 are skipped and period 15 runs as a tick.
        const int64_t idle = PeriodsUntilBusyLocked() - 1;
        const int64_t skip = std::min<int64_t>(idle, n - FLastPeriod);
        SkipPeriodsLocked(skip);
        if (FLastPeriod >= n) break;
        ++FLastPeriod;
        try {
            TickLocked(lock);
        } catch (...) {
            // A tick never fails: an output that raised only loses this tick.
        }
    }
    const int64_t until = PeriodsUntilBusyLocked();
    // Once a second at the least, whatever the state.
    FNextPeriod = FLastPeriod + static_cast<long>(std::min<int64_t>(until, 1000));
    return FNextPeriod;
}

long TMidiPlayer::NextBusyPeriod() const { return Locked([&] { return FNextPeriod; }); }

// A period has something to do while the start-up messages go out, while a
// fade runs, at the end of the list (the jump to the loop) and when the
// sequencer's clock reaches the next event. The clock moves on q ticks a
// period, q from (division x period + remainder) / tick length: after j
// periods it has moved floor((j x division x period + remainder) / tick
// length) ticks.
int64_t TMidiPlayer::PeriodsUntilBusyLocked() const {
    if (!FPlaying || FDestroying) return kIdleForever;
    // The start-up stages go by the clock's time and not by ticks, so each period has to look.
    if (!FPansSent || FFadingIn || FFadingOut || Now() - FStartTime <= 140) return 1;
    if (FNextIndex >= FEvents.Count()) {
        // Nothing lies after the loop's start and the end has already been reported in FLooped, so
        // no later period has work.
        const bool silentForever = FLoopTick >= FLastEventTick && FLooped;
        return silentForever ? kIdleForever : 1;
    }
    const TMidiEvent* e = FEvents.Items(FNextIndex);
    if (e->Tick <= FCurrentTick) return 1;
    // With division 0 the clock never moves and the next event is never reached.
    if (FDivisionTimesPeriod <= 0) return kIdleForever;
    // Rounded up to whole periods: at 480000 a period and tick length 500000, an event one tick
    // ahead needs 2 periods, as one falls short by 20000.
    const int64_t need = static_cast<int64_t>(e->Tick - FCurrentTick) * FTickLength - FTickRemainder;
    return std::max<int64_t>(1, (need + FDivisionTimesPeriod - 1) / FDivisionTimesPeriod);
}

// The count must stay below PeriodsUntilBusyLocked, or the clock would run past an event that is
// due.
void TMidiPlayer::SkipPeriodsLocked(int64_t j) {
    if (j <= 0) return;
    // Periods are counted even while nothing plays, which keeps their numbers in step with the
    // timer.
    FLastPeriod += static_cast<long>(j);
    if (!FPlaying || FDestroying) return;
    // Gives the same result as single steps because the remainder is carried: 2 periods of 480000
    // at tick length 500000 move the clock 1 tick and leave 460000.
    const int64_t a = j * FDivisionTimesPeriod + FTickRemainder;
    const int64_t q = a / FTickLength;
    FTickRemainder = static_cast<int32_t>(a - q * FTickLength);
    FCurrentTick = static_cast<int32_t>(std::min<int64_t>(FCurrentTick + q, std::numeric_limits<int32_t>::max()));
}

void TMidiPlayer::CatchUpLocked() {
    if (!FTimer && !FPeriodsByCaller) return;
    const long passed = FTimer ? FTimer->PeriodsPassed() : static_cast<long>((Now() - FPeriodOrigin) / FTimerPeriod);
    if (passed <= FLastPeriod) return;
    // Stops short of the next busy period, which is left for a tick to run.
    SkipPeriodsLocked(std::min<int64_t>(passed - FLastPeriod, PeriodsUntilBusyLocked() - 1));
}

void TMidiPlayer::WakeTimerLocked() {
    // Only ever moves the next busy period closer.
    FNextPeriod = std::min(FNextPeriod, FLastPeriod + 1);
    if (FTimer) FTimer->Wake();
}

// Runs one period. The start-up goes one stage a tick, at 50, 100, 120 and 130 ms after the start,
// and events follow after 140 ms. An output that raises leaves its stage's flag unset, so the next
// tick repeats the stage.
void TMidiPlayer::TickLocked(std::unique_lock<std::mutex>& lock) {
    if (!FPlaying || FDestroying) return;
    const int64_t now = Now();
    const int64_t elapsed = now - FStartTime;
    if (!FResetSent) {
        if (elapsed >= 50) {
            const uint64_t generation = FGeneration;
            HandOverSysEx(0, lock);
            // The lock was given up during the hand-over. If a new Play began meanwhile, setting
            // its flag here would skip its reset.
            if (generation == FGeneration) FResetSent = true;
        }
        return;
    }
    if (!FResetDone) return;
    if (!FPitchRangeSent) {
        if (elapsed >= 100) {
            for (int ch = 0; ch < 16; ++ch) {
                // Controllers 101 and 100 select the pitch bend range, and 6 and 38 then set it to
                // 2 semitones and 0 cents. The selection has to come first.
                SendController(ch, 101, 0);
                SendController(ch, 100, 0);
                SendController(ch, 6, 2);
                SendController(ch, 38, 0);
            }
            FPitchRangeSent = true;
        }
        return;
    }
    if (!FVolumesSent) {
        if (elapsed >= 120) {
            UpdateVolume(now);
            FVolumesSent = true;
        }
        return;
    }
    if (!FPansSent) {
        if (elapsed >= 130) {
            UpdatePan();
            FPansSent = true;
        }
        return;
    }
    if (elapsed <= 140) return;

    // The remainder carries the fraction of a tick: at 480000 a period and tick length 500000 the
    // first period moves the clock by 0 ticks and the second by 1.
    const int64_t a = static_cast<int64_t>(FDivisionTimesPeriod) + FTickRemainder;
    const int64_t q = a / FTickLength;
    FTickRemainder = static_cast<int32_t>(a - q * FTickLength);
    FCurrentTick = static_cast<int32_t>(std::min<int64_t>(FCurrentTick + q, std::numeric_limits<int32_t>::max()));

    // At most one update in 100 ms, as each sends a message to all 16 channels.
    if ((FFadingIn || FFadingOut) && now - FLastVolumeUpdate >= 100) UpdateVolume(now);

    bool jumped = false;
    for (;;) {
        if (FNextIndex >= FEvents.Count()) {
            // With nothing after the loop's start the player stays at the end, still playing but
            // silent.
            if (FLoopTick >= FLastEventTick || jumped) {
                FLooped = true;
                return;
            }
            jumped = true; // one jump a tick: the loop's events lie later than its start
            FNextIndex = FLoopIndex;
            FLooped = true;
            // The clock goes back to the loop's first event, which is sent in this same tick.
            // Without a loop mark that is event 0, so the silence before it is not repeated.
            FCurrentTick = FEvents.Items(FLoopIndex)->Tick;
            FTickRemainder = 0;
            continue;
        }
        const TMidiEvent* e = FEvents.Items(FNextIndex);
        if (e->Tick > FCurrentTick) return;
        // Moves on before sending, so an event whose output raises is not sent again in the next
        // tick.
        ++FNextIndex;
        if (e->ShortMsg != 0) {
            const uint32_t status = e->ShortMsg & 0xF0;
            const int ch = static_cast<int>(e->ShortMsg & 0x0F);
            const int controller = static_cast<int>((e->ShortMsg >> 8) & 0xFF);
            const int value = static_cast<int>((e->ShortMsg >> 16) & 0xFF);
            if (status == 0xB0 && controller == 7) {
                // Keeps the file's own value, from which UpdateVolume works when the volume or
                // fade changes later. What goes out is scaled: 100 at volume 50 and fade level 50
                // is sent as 25.
                FChannelVolume[ch] = static_cast<int16_t>(value);
                SendController(ch, 7, std::clamp(value * FVolume / 100 * FFadeLevel / 100, 0, 127));
            } else if (status == 0xB0 && controller == 10) {
                // Remembered unshifted, so that UpdatePan can apply a new balance to it.
                FChannelPan[ch] = static_cast<int16_t>(value);
                SendController(ch, 10, std::clamp(value + 2 * FBalance - 100, 0, 127));
            } else {
                Send(e->ShortMsg);
            }
        } else if (e->Data.size() >= 2 && e->Data[0] == 0xFF) {
            // The new tempo applies once the main thread serves its queue. Other meta events send
            // nothing.
            if (e->Data[1] == 0x51) PostTempo(e->Tempo);
        } else if (!e->Data.empty() && e->Data[0] == 0xF0) {
            HandOverSysEx(e->SysExIndex, lock);
            // The lists may have been cleared during the wait, so the tick ends here. Events due
            // at the same tick follow in the next period.
            return;
        }
    }
}

// The read-outs copy their value under FLock. The mutex is not recursive, so code that already
// holds it must read the fields directly.
bool TMidiPlayer::Playing() const { return Locked([&] { return FPlaying; }); }
bool TMidiPlayer::Looped() const { return Locked([&] { return FLooped; }); }
int32_t TMidiPlayer::CurrentTick() const { return Locked([&] { return FCurrentTick; }); }
std::string TMidiPlayer::FileName() const { return Locked([&] { return FFileName; }); }
int32_t TMidiPlayer::Division() const { return Locked([&] { return FDivision; }); }
int TMidiPlayer::EventCount() const { return Locked([&] { return FEvents.Count(); }); }
std::optional<std::pair<int32_t, uint32_t>> TMidiPlayer::EventAt(int index) const {
    return Locked([&]() -> std::optional<std::pair<int32_t, uint32_t>> {
        // Copies the two values out, since a pointer into the list could dangle after the next
        // Open.
        const TMidiEvent* e = FEvents.Items(index);
        if (!e) return std::nullopt;
        return std::make_pair(e->Tick, e->ShortMsg);
    });
}
int TMidiPlayer::SysExCount() const { return Locked([&] { return FSysExList.Count(); }); }
int32_t TMidiPlayer::LoopTick() const { return Locked([&] { return FLoopTick; }); }
int32_t TMidiPlayer::LoopIndex() const { return Locked([&] { return FLoopIndex; }); }
int32_t TMidiPlayer::LastEventTick() const { return Locked([&] { return FLastEventTick; }); }
int32_t TMidiPlayer::Tempo() const { return Locked([&] { return FTempo; }); }
int32_t TMidiPlayer::TickLength() const { return Locked([&] { return FTickLength; }); }
int TMidiPlayer::FadeLevel() const { return Locked([&] { return FFadeLevel; }); }

} // namespace kivo
