// The wave player: one buffer for music (played looping) and a list of
// buffers for sound effects. Each buffer loads one RIFF wave file (PCM or
// MS-ADPCM, converted to PCM) whole and keeps it in four voices of the sound
// mixer sharing one copy of the data, so a sound can overlap itself four
// times. Volume, balance, tempo and fades are per voice; a 50 ms main-thread
// timer moves the fades on. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/AcmCodec.h"
#include "platform/AudioMixer.h"
#include "platform/Exceptions.h"

namespace kivo {

// A failure of the sound output, with its code: "DirectSound Error\r(%s)".
class EDirectSoundError : public Exception {
public:
    explicit EDirectSoundError(TMixerResult code);
    explicit EDirectSoundError(std::string message) : Exception(std::move(message)) {}
    TMixerResult Code = TMixerResult::mrNoDriver;
};

// A failure of the conversion, with its code: "ACM Error\r(%s)".
class EAcmError : public Exception {
public:
    explicit EAcmError(TAcmResult code);
    TAcmResult Code;
};

class EInvalidWaveFile : public Exception {
public:
    EInvalidWaveFile() : Exception("Invalid wave file") {}
};

void CheckDirectSoundResult(TMixerResult code);
void CheckAcmResult(TAcmResult code);

// The format fields of a wave file.
struct TWaveFormat {
    uint16_t FormatTag = 1;
    uint16_t Channels = 0;
    uint32_t SamplesPerSec = 0;
    uint32_t AvgBytesPerSec = 0;
    uint16_t BlockAlign = 0;
    uint16_t BitsPerSample = 0;
    uint16_t ExtraSize = 0;
};

// A parsed wave file: the format, its extra bytes and the sample data.
struct TWaveFile {
    TWaveFormat Format;
    std::vector<uint8_t> Extra;
    std::vector<uint8_t> Data;
};

// Reads a whole RIFF wave file from memory; EInvalidWaveFile when it is not
// one, is cut short, or has a format other than 8/16-bit PCM and MS-ADPCM
// with 1..2 channels.
TWaveFile ParseWaveFile(const uint8_t* bytes, size_t size);

class TWavePlayer;

class TWaveBuffer {
public:
    static constexpr int VoiceCount = 4;

    explicit TWaveBuffer(TWavePlayer& player) : FPlayer(player) {}
    ~TWaveBuffer();
    TWaveBuffer(const TWaveBuffer&) = delete;
    TWaveBuffer& operator=(const TWaveBuffer&) = delete;

    void Load(const std::string& fileName);
    // Loads from bytes already in memory (fileName is only remembered).
    void LoadFromMemory(const std::string& fileName, const std::vector<uint8_t>& bytes);
    void Free();
    // The next voice plays from the start; nothing when nothing is loaded.
    void Play(int volume, int tempo, int balance, bool loop);
    void Stop();
    void FadeIn(int ms);
    void FadeOut(int ms);
    // Voice -1 means all four.
    void SetPan(int voice, int balance);
    void SetVolume(int voice, int percent);
    void SetTempo(int voice, int percent);
    bool IsPlaying() const;
    // Seconds into the first playing voice; 0 when none plays.
    double GetPosition() const;
    void Update();

    const std::string& FileName() const { return FFileName; }
    int NextVoice() const { return FNextVoice; }
    const TWaveFormat& Format() const { return FFormat; }
    int SampleRate() const { return FSampleRate; }
    // The voice (none when nothing is loaded).
    TSoundBuffer* Voice(int index) const;
    int FadeLevel(int voice) const { return FFadeLevel[voice & 3]; }
    bool FadingIn(int voice) const { return FFadingIn[voice & 3] != 0; }
    bool FadingOut(int voice) const { return FFadingOut[voice & 3] != 0; }

private:
    template <class F>
    void ForVoices(int voice, F f);
    TWavePlayer& FPlayer;
    std::unique_ptr<TSoundBuffer> FVoices[VoiceCount];
    std::string FFileName;
    int FNextVoice = 0;
    TWaveFormat FFormat;
    int FSampleRate = 0;
    int FBytesPerSecond = 0;
    int FPan[VoiceCount] = {};
    int FVolume[VoiceCount] = {};
    int FTempo[VoiceCount] = {};
    uint8_t FFadingIn[VoiceCount] = {};
    uint8_t FFadingOut[VoiceCount] = {};
    int FFadeTime[VoiceCount] = {};
    int FFadeLevel[VoiceCount] = {100, 100, 100, 100};
    int64_t FFadeStart[VoiceCount] = {};
};

class TWavePlayer {
public:
    // Plays into mixer, or into the sound device when mixer is nullptr
    // (EDirectSoundError "Unable to use DirectSound" when there is none).
    explicit TWavePlayer(TAudioMixer* mixer = nullptr);
    ~TWavePlayer();
    TWavePlayer(const TWavePlayer&) = delete;
    TWavePlayer& operator=(const TWavePlayer&) = delete;

    void SetSoundBufferCount(int count);
    int SoundBufferCount() const { return static_cast<int>(FSoundBuffers.size()); }
    // EListError outside 0..SoundBufferCount - 1.
    TWaveBuffer& GetSoundBuffer(int index);
    TWaveBuffer& MusicBuffer() { return *FMusicBuffer; }
    void TimerTick();
    TAudioMixer& Mixer() { return *FMixer; }

private:
    TAudioMixer* FMixer;
    std::unique_ptr<TSoundBuffer> FKeepAliveBuffer;
    std::unique_ptr<TWaveBuffer> FMusicBuffer;
    std::vector<std::unique_ptr<TWaveBuffer>> FSoundBuffers;
    int FFadeTimer = 0;
};

} // namespace kivo
