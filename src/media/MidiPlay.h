// The MIDI player: reads a standard MIDI file whole, merges its tracks into
// one time-ordered event list and sends the events from a 1 ms timer thread,
// looping from the loop mark (controller 111) or from the start. Volume,
// balance, tempo and fades rewrite the volume and pan controllers it sends.
// System-exclusive messages and tempo changes are handed to the main thread
// through the main-thread queue.
//
// The timer thread and the main thread share the player's whole state; one
// lock guards it. A tick that waits for the main thread to send a
// system-exclusive message gives the lock up while it waits, and gives up
// waiting when the music is stopped, the player destroyed or the program
// ends (which stops the timer thread: platform/ProgramEnd.h).
#pragma once

#include <climits>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "media/ObjList.h"
#include "platform/Exceptions.h"
#include "platform/MidiOut.h"
#include "platform/MmTimer.h"

namespace kivo {

class EInvalidMidiFile : public Exception {
public:
    EInvalidMidiFile() : Exception("Invalid MIDI File") {}
};

// A failure of the MIDI output, with its code.
class EMidiError : public Exception {
public:
    explicit EMidiError(int code) : Exception(MidiOutErrorText(code).substr(0, 128)), Code(code) {}
    int Code;
};

// 0 passes; moNoMemory raises EOutOfMemory; anything else EMidiError.
void CheckMidiResult(int code);

struct TMidiEvent {
    int32_t Tick = 0;
    // A channel message (status + data1 x 256 + data2 x 65536); 0 for meta
    // and system-exclusive events.
    uint32_t ShortMsg = 0;
    uint32_t Tempo = 0; // microseconds per quarter note, for a tempo event
    int32_t SysExIndex = 0;
    // Meta: 0xFF, type, data; system exclusive: 0xF0 or 0xF7, then the data.
    std::vector<uint8_t> Data;
    uint32_t DataLength() const { return static_cast<uint32_t>(Data.size()); }
};

// Up to 100000 events in ten lists of 10000.
class TMidiEventList {
public:
    static constexpr int MaxEvents = 100000;
    static constexpr int ListSize = 10000;
    // Ignored beyond MaxEvents.
    void Add(std::unique_ptr<TMidiEvent> event);
    int Count() const { return FCount; }
    // None outside 0..Count - 1.
    TMidiEvent* Items(int index) const;
    void Clear();

private:
    TObjectList<TMidiEvent> FLists[MaxEvents / ListSize];
    int FCount = 0;
};

// A system-exclusive message ready to be sent as a long message.
class TMidiSysEx {
public:
    TMidiSysEx(IMidiOut& out, std::vector<uint8_t> data) : FOut(out), FData(std::move(data)) {}
    void Prepare() { FPrepared = true; }
    void Unprepare() { FPrepared = false; }
    bool Prepared() const { return FPrepared; }
    // Sends the message when it is prepared.
    void Send();
    const std::vector<uint8_t>& Data() const { return FData; }

private:
    IMidiOut& FOut;
    std::vector<uint8_t> FData;
    bool FPrepared = false;
};

class TMidiPlayer {
public:
    // Plays on out (the player does not own it), or on the synthesiser of the
    // sound device when out is nullptr (EMidiError when it cannot start).
    // With startTimer false nothing ticks by itself: the caller calls
    // TimerTick once per millisecond of its clock.
    explicit TMidiPlayer(IMidiOut* out = nullptr, bool startTimer = true);
    ~TMidiPlayer();
    TMidiPlayer(const TMidiPlayer&) = delete;
    TMidiPlayer& operator=(const TMidiPlayer&) = delete;

    // Loads and merges a file; EInvalidMidiFile for a bad header or a file
    // cut short, the file-open error for a missing file.
    void Open(const std::string& fileName);
    void Play();
    void Stop();
    void FadeIn(int ms);
    void FadeOut(int ms);
    void SetVolume(int percent);
    void SetBalance(int value);
    void SetTempo(int percent);

    bool Playing() const;
    bool Looped() const;
    int32_t CurrentTick() const;

    // One period of the sequencer.
    void TimerTick();
    // The periods of the sequencer up to period n (counted from its start):
    // those with nothing to do only move its clock on, the others run as
    // TimerTick runs them, back to back. Answers the next period that has
    // something to do; the timer thread sleeps until then. A caller that
    // drives the periods itself counts them as milliseconds of the clock
    // since the player was made.
    long RunPeriodsUpTo(long n);
    // The period RunPeriodsUpTo answered last, earlier when something
    // changed since.
    long NextBusyPeriod() const;

    // Read-outs of the loaded file and the sequencer.
    std::string FileName() const;
    int32_t Division() const;
    int EventCount() const;
    // The merged event at index (tick and channel message), none outside the list.
    std::optional<std::pair<int32_t, uint32_t>> EventAt(int index) const;
    int SysExCount() const;
    int32_t LoopTick() const;
    int32_t LoopIndex() const;
    int32_t LastEventTick() const;
    int32_t Tempo() const;
    int32_t TickLength() const;
    int FadeLevel() const;
    int TimerPeriod() const { return FTimerPeriod; }

    static constexpr uint8_t GMSystemOn[6] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};

private:
    struct TTrack;
    void StopLocked();
    // No tick waits for the main thread any more, nor ticks again.
    void Release();
    void Merge(std::vector<TTrack>& tracks);
    void ReadEvent(TTrack& track);
    void ComputeTickLength();
    void UpdateVolume(int64_t now);
    void UpdatePan();
    void Send(uint32_t msg) { FOut->ShortMsg(msg); }
    void SendController(int channel, int controller, int value);
    void SendSysEx(int index, int64_t now);
    void HandOverSysEx(int index, std::unique_lock<std::mutex>& lock);
    void PostTempo(uint32_t tempo);
    void TickLocked(std::unique_lock<std::mutex>& lock);
    // How many periods from now on the first that has something to do is;
    // kIdleForever when none has.
    int64_t PeriodsUntilBusyLocked() const;
    // Runs j periods that have nothing to do.
    void SkipPeriodsLocked(int64_t j);
    // Before a change from outside the timer's thread: the periods passed
    // with nothing to do are counted with the state they passed in.
    void CatchUpLocked();
    // After a change that may give a period something to do sooner.
    void WakeTimerLocked();
    static constexpr int64_t kIdleForever = INT64_MAX;
    // Reads state under the lock.
    template <class F>
    auto Locked(F read) const {
        std::lock_guard<std::mutex> guard(FLock);
        return read();
    }

    IMidiOut* FOut = nullptr;
    std::unique_ptr<IMidiOut> FOwnedOut;
    std::string FFileName;
    int32_t FDivision = 0;
    TMidiEventList FEvents;
    TObjectList<TMidiSysEx> FSysExList;
    bool FPlaying = false;
    bool FLooped = false;
    int32_t FLastEventTick = 0;
    int32_t FLoopTick = 0;
    int32_t FLoopIndex = 0;
    int32_t FTickStart = 0; // while merging: the first event of the last event's tick
    int FTimerPeriod = 1;
    int32_t FPeriodMicros = 1000;
    int32_t FDivisionTimesPeriod = 0;
    int32_t FTempo = 500000;
    int32_t FTickLength = 500000;
    int16_t FChannelVolume[16] = {};
    int16_t FChannelPan[16] = {};
    int32_t FNextIndex = 0;
    int32_t FCurrentTick = 0;
    int32_t FTickRemainder = 0;
    int FBalance = 50;
    int FVolume = 100;
    int FTempoPercent = 100;
    bool FFadingIn = false;
    bool FFadingOut = false;
    int32_t FFadeTime = 0;
    int FFadeLevel = 100;
    int FFadeFrom = 100;
    bool FResetSent = false;
    bool FResetDone = false;
    bool FPitchRangeSent = false;
    bool FVolumesSent = false;
    bool FPansSent = false;
    int64_t FFadeStart = 0;
    int64_t FLastVolumeUpdate = 0;
    int64_t FStartTime = 0;

    // Between the threads.
    mutable std::mutex FLock;
    std::condition_variable FWake;
    uint64_t FGeneration = 0;   // bumped by Open, Play and Stop
    uint64_t FSysExPosted = 0;  // hand-overs posted
    uint64_t FSysExHandled = 0; // hand-overs the main thread finished
    bool FDestroying = false;
    std::thread::id FMainThread;
    std::shared_ptr<int> FAlive;   // posted messages check it is still there
    long FLastPeriod = 0;          // the last period run or skipped
    long FNextPeriod = 1;          // the next one with something to do
    bool FTimerDriven = false;     // the periods come from the timer's thread
    bool FPeriodsByCaller = false; // RunPeriodsUpTo is driven by the caller's clock
    int64_t FPeriodOrigin = 0;     // the clock at period 0, for a caller that drives them
    std::unique_ptr<TMultimediaTimer> FTimer;
};

} // namespace kivo
