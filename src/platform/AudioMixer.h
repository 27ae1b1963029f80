// The sound output: one mixer of voices, rendered into the SDL2 audio
// device's callback or, with no device at all, into a plain buffer.
//
// A voice is a TSoundBuffer. It is either a static buffer (PCM 8-bit unsigned
// or 16-bit signed, mono or stereo, fully in memory; duplicates share the
// data) or a stream (an IAudioSource that the mixer pulls float PCM from on
// the audio thread: the MIDI synthesiser today, decoders later). Both kinds
// have the same controls:
//   volume     hundredths of a decibel, 0 down to -10000; -10000 is exact
//              silence, otherwise the gain is 10^(volume/2000);
//   pan        hundredths of a decibel, -10000..10000; negative values lower
//              the right channel by |pan|, positive values the left one;
//   frequency  playback rate in Hz, 100..100000 (a stream: up to 100 times
//              its format's rate), resampled to the mixer's rate with
//              four-point cubic interpolation;
//   play/stop, loop flag, play cursor in bytes, status flags.
//
// Locking: every control call takes the mixer's lock for a few assignments.
// A render takes that lock twice, briefly: once to copy the voices' settings,
// once to write their cursors back; the sample work and the pulls from
// sources run outside it. Renders are serialised among themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kivo {

// Results of the mixer's calls; MixerResultName gives each its symbolic name.
enum class TMixerResult { mrOk, mrOutOfMemory, mrInvalidParam, mrBadFormat, mrNoDriver, mrInvalidCall };
const char* MixerResultName(TMixerResult result);

// The PCM layout of a voice's data.
struct TPcmFormat {
    int Channels = 2;
    int SamplesPerSec = 44100;
    int BitsPerSample = 16;
    int BlockAlign = 4;
    int BytesPerSecond() const { return SamplesPerSec * BlockAlign; }
    // Channels 1..2, 8 or 16 bits, BlockAlign = Channels x Bits / 8 and a
    // rate of 100..100000 Hz.
    bool IsValid() const;
    static TPcmFormat Make(int channels, int samplesPerSec, int bitsPerSample);
};

// Status flags of a voice.
enum : uint32_t { bsPlaying = 1, bsLooping = 4 };

// The pull-source hook of streaming voices. Pull runs on the audio thread
// (or the thread of an offline Render), without the mixer's lock held.
class IAudioSource {
public:
    virtual ~IAudioSource() = default;
    // Writes up to frames frames of interleaved float samples (the voice's
    // channel count, nominally -1..1) and returns how many it wrote. Fewer
    // than asked means the source has ended: the voice plays out what it has
    // and stops. Must not throw and must not block for long.
    virtual int Pull(float* out, int frames) noexcept = 0;
};

class TAudioMixer;
struct TMixerVoice;

// One voice of the mixer. Destroying it removes it from the mixer.
class TSoundBuffer {
public:
    static constexpr int MinFrequency = 100;
    static constexpr int MaxFrequency = 100000;
    // A stream plays at up to this many times its format's rate.
    static constexpr int MaxStreamSpeedUp = 100;

    ~TSoundBuffer();
    TSoundBuffer(const TSoundBuffer&) = delete;
    TSoundBuffer& operator=(const TSoundBuffer&) = delete;

    TMixerResult SetVolume(int hundredthsDb); // -10000..0
    TMixerResult SetPan(int hundredthsDb);    // -10000..10000
    TMixerResult SetFrequency(int hz);        // 100..100000; a stream up to 100 x its rate
    int GetVolume() const;
    int GetPan() const;
    int GetFrequency() const;

    // Starts playing at the cursor (static buffers loop when asked).
    TMixerResult Play(bool loop);
    TMixerResult Stop();
    // The play cursor in bytes of the voice's data (streams: bytes consumed).
    uint32_t GetCurrentPosition() const;
    TMixerResult SetCurrentPosition(uint32_t bytes);
    uint32_t GetStatus() const;

    // A new stopped voice over the same data, with the same settings.
    TMixerResult Duplicate(std::unique_ptr<TSoundBuffer>& result) const;

    const TPcmFormat& Format() const;
    // Size of the data in bytes (0 for streams).
    uint32_t Size() const;
    // The shared samples as 16-bit signed values, interleaved (8-bit data is
    // widened: (byte - 128) x 256); none for streams.
    std::shared_ptr<const std::vector<int16_t>> Samples() const;

private:
    friend class TAudioMixer;
    TSoundBuffer(TAudioMixer& mixer, std::shared_ptr<TMixerVoice> voice);
    TAudioMixer& FMixer;
    std::shared_ptr<TMixerVoice> FVoice;
};

class TAudioMixer {
public:
    static constexpr int DefaultRate = 44100;
    explicit TAudioMixer(int rate = DefaultRate);
    ~TAudioMixer();
    TAudioMixer(const TAudioMixer&) = delete;
    TAudioMixer& operator=(const TAudioMixer&) = delete;

    // Output rate in Hz; the output is always stereo float.
    int Rate() const { return FRate; }

    // A static voice over the data (whole blocks only; at least one block).
    // Volume 0, pan 0, frequency = the format's rate, stopped at 0.
    TMixerResult CreateBuffer(const TPcmFormat& format, std::vector<uint8_t> data,
                              std::unique_ptr<TSoundBuffer>& result);
    // A streaming voice pulling from source; format gives channels and rate
    // (BitsPerSample and BlockAlign only size the cursor).
    TMixerResult CreateStream(const TPcmFormat& format, std::shared_ptr<IAudioSource> source,
                              std::unique_ptr<TSoundBuffer>& result);

    // Opens the SDL2 audio device and starts its callback (mrNoDriver when
    // it cannot be opened, DeviceError then says why in one line). Closing
    // stops the callback.
    TMixerResult OpenDevice();
    void CloseDevice();
    bool HasDevice() const { return FDevice != 0; }
    const std::string& DeviceError() const { return FDeviceError; }

    // Mixes frames frames of interleaved stereo float into out (overwriting
    // it), clipped to -1..1, and moves every playing voice on.
    void Render(float* out, int frames) noexcept;
    std::vector<float> Render(int frames);

    int VoiceCount() const;

private:
    friend class TSoundBuffer;
    struct TActive;
    void Remove(const std::shared_ptr<TMixerVoice>& voice);
    void Add(const std::shared_ptr<TMixerVoice>& voice);
    TMixerResult AddVoice(const TPcmFormat& format, std::shared_ptr<const std::vector<int16_t>> samples,
                          uint32_t frames, std::shared_ptr<IAudioSource> source, std::unique_ptr<TSoundBuffer>& result);
    void MixVoice(TActive& active, float* out, int frames) noexcept;

    const int FRate;
    mutable std::mutex FLock;  // every voice's control side and the list
    std::mutex FRenderLock;    // one render at a time; the voices' render side
    std::vector<std::shared_ptr<TMixerVoice>> FVoices;
    std::vector<TActive> FActive; // render side
    std::vector<float> FScratch;  // render side
    uint32_t FDevice = 0;
    std::string FDeviceError;
};

// The line the player writes when it has no sound: the driver that started
// (empty when none did) and SDL's reason.
std::string NoSoundReport(const std::string& driver, const std::string& reason);

// The process's sound device: the mixer with the SDL2 device opened on the
// first call; nullptr when no device can be opened (the reason is then one
// line on standard error).
TAudioMixer* AudioDevice();

} // namespace kivo
