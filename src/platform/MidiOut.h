// MIDI output: the interface the MIDI sequencer sends to, the software
// synthesiser behind it (FluidSynth with the system's General MIDI
// SoundFont, rendered as a voice of the sound mixer) and a recording sink
// for tests. Every output may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kivo {

class TAudioMixer;
class TSoundBuffer;

// Result codes of opening an output; MidiOutErrorText gives their texts.
enum : int { moNoError = 0, moError = 1, moNoDriver = 6, moNoMemory = 7, moNoDevice = 68 };
std::string MidiOutErrorText(int code);

class IMidiOut {
public:
    virtual ~IMidiOut() = default;
    // A channel message: status + data1 x 256 + data2 x 65536.
    virtual void ShortMsg(uint32_t message) = 0;
    // A system-exclusive message, starting with its status byte (0xF0).
    virtual void LongMsg(const uint8_t* data, size_t length) = 0;
    // Silences every note on every channel.
    virtual void Reset() = 0;
};

// One message a recording sink received.
struct TMidiRecord {
    int64_t TimeMs = 0;   // GetClock().NowMs() when it arrived
    uint32_t Message = 0; // short messages
    std::vector<uint8_t> Data; // long messages
    bool IsLong() const { return !Data.empty(); }
    int Status() const { return static_cast<int>(Message & 0xFF); }
    int Data1() const { return static_cast<int>((Message >> 8) & 0xFF); }
    int Data2() const { return static_cast<int>((Message >> 16) & 0xFF); }
};

class TRecordingMidiOut : public IMidiOut {
public:
    void ShortMsg(uint32_t message) override;
    void LongMsg(const uint8_t* data, size_t length) override;
    void Reset() override;
    std::vector<TMidiRecord> Records() const;
    int ResetCount() const;
    void Clear();

private:
    mutable std::mutex FLock;
    std::vector<TMidiRecord> FRecords;
    int FResets = 0;
};

// The General MIDI SoundFont: /usr/share/sounds/sf2/default-GM.sf2, else the
// first .sf2 file (by name) in that folder; empty when there is none.
std::string FindSoundFont(const std::string& folder = "/usr/share/sounds/sf2");

// FluidSynth playing into a stream voice of a mixer (at the mixer's rate).
class TSynthMidiOut : public IMidiOut {
public:
    explicit TSynthMidiOut(TAudioMixer& mixer);
    ~TSynthMidiOut() override;
    TSynthMidiOut(const TSynthMidiOut&) = delete;
    TSynthMidiOut& operator=(const TSynthMidiOut&) = delete;

    // Creates the synthesiser, loads the SoundFont and starts the voice;
    // returns a result code (moNoDevice without a SoundFont, moNoDriver when
    // the player's synthesiser module cannot be loaded: platform/PlayerModule.h).
    int Open(const std::string& soundFont = FindSoundFont());
    bool IsOpen() const { return FCore != nullptr; }

    void ShortMsg(uint32_t message) override;
    void LongMsg(const uint8_t* data, size_t length) override;
    void Reset() override;

    // Notes sounding right now (for tests).
    int ActiveVoices() const;

private:
    struct TCore;
    TAudioMixer& FMixer;
    std::shared_ptr<TCore> FCore;
    std::unique_ptr<TSoundBuffer> FVoice;
};

} // namespace kivo
