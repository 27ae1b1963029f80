/*
 * Parses wave files, turns MS-ADPCM into PCM and plays the result on a mixer. ParseWaveFile checks
 * the data, TWaveBuffer loads it into several voices, and Play takes those voices in turn. Volume
 * and fade level are kept apart per voice and joined in Update, which the setters call at once and
 * TWavePlayer's timer calls every 50 ms to move fades on. TWavePlayer owns the buffers and the
 * timer but not the mixer, which must outlive it. Nothing here locks, so calls belong on the
 * thread that runs the main queue's timers.
 */
#include "media/WavePlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Clock.h"
#include "platform/MainQueue.h"
#include "platform/Stream.h"

namespace kivo {

EDirectSoundError::EDirectSoundError(TMixerResult code)
    : Exception(std::string("DirectSound Error\r(") + MixerResultName(code) + ")"), Code(code) {}

EAcmError::EAcmError(TAcmResult code) : Exception(std::string("ACM Error\r(") + AcmResultName(code) + ")"), Code(code) {}

// Lack of memory becomes EOutOfMemory, like any other failed allocation; other failures keep their
// mixer code.
void CheckDirectSoundResult(TMixerResult code) {
    if (code == TMixerResult::mrOk) return;
    if (code == TMixerResult::mrOutOfMemory) throw EOutOfMemory();
    throw EDirectSoundError(code);
}

void CheckAcmResult(TAcmResult code) {
    if (code == TAcmResult::arOk) return;
    if (code == TAcmResult::arNoMemory) throw EOutOfMemory();
    throw EAcmError(code);
}

// ---------------------------------------------------------------------------
// Reading wave files

namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagMsAdpcm = 2;

// A cursor over bytes it does not own. Pos never passes Size, and the subtraction in Need relies
// on that.
struct TRiffReader {
    const uint8_t* Data;
    size_t Size;
    size_t Pos = 0;
    void Need(size_t count) const {
        // Compared with what is left instead of adding to Pos, so a huge count from the file
        // cannot overflow the sum.
        if (count > Size - Pos) throw EInvalidWaveFile();
    }
    uint16_t U16() {
        Need(2);
        const uint16_t v = static_cast<uint16_t>(Data[Pos] | Data[Pos + 1] << 8);
        Pos += 2;
        return v;
    }
    uint32_t U32() {
        Need(4);
        const uint32_t v = static_cast<uint32_t>(Data[Pos]) | static_cast<uint32_t>(Data[Pos + 1]) << 8 |
                           static_cast<uint32_t>(Data[Pos + 2]) << 16 | static_cast<uint32_t>(Data[Pos + 3]) << 24;
        Pos += 4;
        return v;
    }
    // Moves past the four bytes whether they match or not.
    bool Id(const char* id) {
        Need(4);
        const bool same = std::memcmp(Data + Pos, id, 4) == 0;
        Pos += 4;
        return same;
    }
    // Finds the chunk id from here on; returns its size, with Pos at its data.
    uint32_t FindChunk(const char* id) {
        // Ends with the chunk or with an exception: when the file runs out, Need throws, so a
        // missing chunk makes the file invalid.
        for (;;) {
            const bool found = Id(id);
            const uint32_t size = U32();
            Need(size); // a chunk reaching past the file's end is an error
            if (found) return size;
            // A chunk of 5 bytes is passed by 5 plus one pad byte. The test against Size keeps Pos
            // in range when the last pad byte is missing.
            Pos += size;
            if ((size & 1) != 0 && Pos < Size) ++Pos; // RIFF's pad byte
        }
    }
};

// Two channels of 16-bit samples take 4 bytes per sample frame, so this rate keeps the bytes per
// second within a signed 32-bit value.
constexpr uint32_t MaxAdpcmRate = 0x7FFFFFFF / 4;

// The MS-ADPCM view of a parsed file's format (already checked).
TAdpcmFormat AdpcmFormat(const TWaveFile& file) {
    TAdpcmFormat f;
    f.Channels = file.Format.Channels;
    f.SamplesPerSec = static_cast<int>(file.Format.SamplesPerSec);
    f.BlockAlign = file.Format.BlockAlign;
    // Extra holds the samples per block, the number of coefficient pairs and then the pairs, all
    // as little-endian 16-bit values.
    f.SamplesPerBlock = file.Extra[0] | file.Extra[1] << 8;
    const int count = file.Extra[2] | file.Extra[3] << 8;
    // Each pair is two values. With 7 pairs the last index is 13, which reads bytes 30 and 31 of
    // Extra. The cast restores the sign: 0xFF00 becomes −256.
    for (int i = 0; i < 2 * count; ++i)
        f.Coefficients.push_back(static_cast<int16_t>(file.Extra[4 + 2 * i] | file.Extra[5 + 2 * i] << 8));
    return f;
}

void CheckAdpcm(const TWaveFile& file) {
    const TWaveFormat& f = file.Format;
    // An MS-ADPCM block header takes 7 bytes per channel: the predictor index, a 16-bit delta and
    // two 16-bit samples.
    if (f.BitsPerSample != 4 || f.BlockAlign < 7 * f.Channels || file.Extra.size() < 4) throw EInvalidWaveFile();
    // The decoded sound's bytes per second (rate x 4 at most) must fit; a
    // rate of 0 is the decoder's to refuse.
    if (f.SamplesPerSec > MaxAdpcmRate) throw EInvalidWaveFile();
    const int count = file.Extra[2] | file.Extra[3] << 8;
    // AdpcmFormat reads Extra without checks of its own and depends on this one: 7 pairs need 4 +
    // 4 × 7 = 32 bytes.
    if (count < 7 || count > 256 || file.Extra.size() < 4 + 4 * static_cast<size_t>(count)) throw EInvalidWaveFile();
    // Every block starts with one predictor index per channel.
    const size_t block = f.BlockAlign;
    for (size_t offset = 0; offset < file.Data.size(); offset += block) {
        // The last block may be cut short. Below 7 bytes per channel, 14 for stereo, it has no
        // full header, and stopping here also keeps the reads below inside Data.
        if (file.Data.size() - offset < 7 * static_cast<size_t>(f.Channels)) break; // too short to decode
        for (int c = 0; c < f.Channels; ++c)
            if (file.Data[offset + static_cast<size_t>(c)] >= count) throw EInvalidWaveFile();
    }
}

} // namespace

// The search only runs forward, so the "fmt " chunk must come before "data"; other chunks before
// or between them are passed over.
TWaveFile ParseWaveFile(const uint8_t* bytes, size_t size) {
    TRiffReader r{bytes, size};
    if (!r.Id("RIFF")) throw EInvalidWaveFile();
    // The size in the RIFF header is passed over; the bounds come from the size argument.
    r.U32();
    if (!r.Id("WAVE")) throw EInvalidWaveFile();

    TWaveFile file;
    const uint32_t fmtSize = r.FindChunk("fmt ");
    // The six fields read below take 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes.
    if (fmtSize < 16) throw EInvalidWaveFile();
    const size_t fmtEnd = r.Pos + fmtSize;
    TWaveFormat& f = file.Format;
    f.FormatTag = r.U16();
    f.Channels = r.U16();
    f.SamplesPerSec = r.U32();
    f.AvgBytesPerSec = r.U32();
    f.BlockAlign = r.U16();
    f.BitsPerSample = r.U16();
    if (fmtSize >= 18) {
        f.ExtraSize = r.U16();
        // The extra bytes must lie inside the format chunk: a chunk of 50 bytes leaves 32 after
        // the first 18.
        if (f.ExtraSize > fmtEnd - r.Pos) throw EInvalidWaveFile();
        file.Extra.assign(bytes + r.Pos, bytes + r.Pos + f.ExtraSize);
    }
    if (f.FormatTag != kTagPcm && f.FormatTag != kTagMsAdpcm) throw EInvalidWaveFile();
    if (f.Channels < 1 || f.Channels > 2 || f.BlockAlign == 0) throw EInvalidWaveFile();
    if (f.FormatTag == kTagPcm && f.BitsPerSample != 8 && f.BitsPerSample != 16) throw EInvalidWaveFile();
    // Goes to the chunk's end however much of it was read, then past its pad byte, so that the
    // next search starts on a chunk header.
    r.Pos = fmtEnd;
    if ((fmtSize & 1) != 0 && r.Pos < size) ++r.Pos;

    const uint32_t dataSize = r.FindChunk("data");
    // FindChunk has already made sure that dataSize bytes are there.
    file.Data.assign(bytes + r.Pos, bytes + r.Pos + dataSize);
    if (f.FormatTag == kTagMsAdpcm) CheckAdpcm(file);
    return file;
}

// ---------------------------------------------------------------------------
// TWaveBuffer

TWaveBuffer::~TWaveBuffer() {
    try {
        Free();
    } catch (...) {
        // Stopping a voice never fails in practice; a destructor must not raise.
    }
}

TSoundBuffer* TWaveBuffer::Voice(int index) const {
    // Null stands both for an index out of range and for a voice that is not loaded.
    return index >= 0 && index < VoiceCount ? FVoices[index].get() : nullptr;
}

template <class F>
void TWaveBuffer::ForVoices(int voice, F f) {
    // −1 means every voice; any other index out of range does nothing.
    if (voice == -1) {
        for (int v = 0; v < VoiceCount; ++v) f(v);
    } else if (voice >= 0 && voice < VoiceCount) {
        f(voice);
    }
}

void TWaveBuffer::Load(const std::string& fileName) {
    // Freed before the file is read, so a file that cannot be opened leaves the buffer empty, not
    // holding the previous sound.
    Free();
    TMemoryStream file;
    file.LoadFromFile(fileName);
    LoadFromMemory(fileName, file.Bytes());
}

void TWaveBuffer::LoadFromMemory(const std::string& fileName, const std::vector<uint8_t>& bytes) {
    Free();
    TWaveFile file = ParseWaveFile(bytes.data(), bytes.size());
    TWaveFormat format;
    TPcmFormat pcm;
    std::vector<uint8_t> samples;
    if (file.Format.FormatTag == kTagPcm) {
        format = file.Format;
        format.ExtraSize = 0;
        pcm.Channels = format.Channels;
        // The file's rate is unsigned 32-bit; the limit keeps it from turning negative as an int.
        pcm.SamplesPerSec = static_cast<int>(std::min<uint32_t>(format.SamplesPerSec, 0x7FFFFFFF));
        pcm.BitsPerSample = format.BitsPerSample;
        pcm.BlockAlign = format.BlockAlign;
        samples = std::move(file.Data);
    } else {
        const TAdpcmFormat src = AdpcmFormat(file);
        CheckAcmResult(AcmSuggestPcm(src, pcm));
        TAcmStream stream;
        CheckAcmResult(stream.Open(src, pcm));
        uint32_t outSize = 0;
        CheckAcmResult(stream.Size(static_cast<uint32_t>(file.Data.size()), outSize));
        CheckAcmResult(stream.Convert(file.Data.data(), static_cast<uint32_t>(file.Data.size()), samples));
        stream.Close();
        format.FormatTag = kTagPcm;
        format.Channels = static_cast<uint16_t>(pcm.Channels);
        format.SamplesPerSec = static_cast<uint32_t>(pcm.SamplesPerSec);
        format.AvgBytesPerSec = static_cast<uint32_t>(pcm.BytesPerSecond());
        format.BlockAlign = static_cast<uint16_t>(pcm.BlockAlign);
        format.BitsPerSample = 16;
    }
    FFormat = format;
    // Must be set before SetTempo below, which works out the voice's frequency from it.
    FSampleRate = static_cast<int>(std::min<uint32_t>(format.SamplesPerSec, 0x7FFFFFFF));
    FBytesPerSecond = static_cast<int>(std::min<uint32_t>(format.AvgBytesPerSec, 0x7FFFFFFF));

    CheckDirectSoundResult(FPlayer.Mixer().CreateBuffer(pcm, std::move(samples), FVoices[0]));
    SetPan(0, 50);
    SetVolume(0, 100);
    SetTempo(0, 100);
    for (int v = 1; v < VoiceCount; ++v) {
        if (FVoices[v - 1]->Duplicate(FVoices[v]) == TMixerResult::mrOk) continue;
        // A voice of its own when it cannot share.
        const auto& shared = *FVoices[0]->Samples();
        // The samples are copied as 16-bit values, so the new voice is created with 16 bits even
        // when the file had 8.
        std::vector<uint8_t> copy(shared.size() * sizeof(int16_t));
        std::memcpy(copy.data(), shared.data(), copy.size());
        CheckDirectSoundResult(
            FPlayer.Mixer().CreateBuffer(TPcmFormat::Make(pcm.Channels, pcm.SamplesPerSec, 16), std::move(copy),
                                         FVoices[v]));
        SetPan(v, 50);
        SetVolume(v, 100);
        SetTempo(v, 100);
    }
    // Duplicated voices were not given settings above. Without this their recorded values could be
    // left from an earlier sound, and the next Update would apply the old volume.
    for (int v = 1; v < VoiceCount; ++v) {
        FPan[v] = FPan[0];
        FVolume[v] = FVolume[0];
        FTempo[v] = FTempo[0];
    }
    // Set last, because Play takes an empty name as not loaded; a load that throws half way
    // therefore leaves nothing to play.
    FFileName = fileName;
}

void TWaveBuffer::Free() {
    Stop();
    for (auto& v : FVoices) v.reset();
    FFileName.clear();
}

// Starts the next voice in turn, so a sound can overlap itself until the turn comes round and an
// earlier playback is cut off.
void TWaveBuffer::Play(int volume, int tempo, int balance, bool loop) {
    if (FFileName.empty() || !FVoices[0]) return;
    const int v = FNextVoice;
    // The fade is cleared before SetVolume, whose Update would otherwise apply the old fade level.
    // It also means that a fade-in must be started after Play to have an effect on this voice.
    FFadingIn[v] = 0;
    FFadingOut[v] = 0;
    FFadeTime[v] = 0;
    FFadeLevel[v] = 100;
    SetVolume(v, volume);
    SetTempo(v, tempo);
    SetPan(v, balance);
    TSoundBuffer& voice = *FVoices[v];
    // The voice may still be sounding from an earlier turn, so it is stopped and rewound first.
    CheckDirectSoundResult(voice.Stop());
    CheckDirectSoundResult(voice.SetCurrentPosition(0));
    CheckDirectSoundResult(voice.Play(loop));
    // Reached only when the voice has started; after an exception the same voice is next again.
    FNextVoice = (v + 1) % VoiceCount;
}

void TWaveBuffer::Stop() {
    for (auto& v : FVoices)
        if (v) CheckDirectSoundResult(v->Stop());
}

void TWaveBuffer::FadeIn(int ms) {
    // Voice 0 stands for the whole buffer. Asking again during a fade-in does not restart it,
    // while a running fade-out is replaced and the level jumps to 0.
    if (FFadingIn[0]) return;
    const int64_t now = GetClock().NowMs();
    for (int v = 0; v < VoiceCount; ++v) {
        FFadingIn[v] = 1;
        FFadingOut[v] = 0;
        FFadeTime[v] = ms;
        FFadeLevel[v] = 0;
        FFadeStart[v] = now;
        if (ms <= 0) {
            FFadingIn[v] = 0;
            FFadeLevel[v] = 100;
        }
    }
    // Applies the starting level now rather than at the next timer tick, which could let a moment
    // of full volume through.
    Update();
}

void TWaveBuffer::FadeOut(int ms) {
    // A fade-out only lowers the volume. The voices play on in silence, and IsPlaying stays true,
    // until the sound ends or Stop is called.
    if (FFadingOut[0]) return;
    const int64_t now = GetClock().NowMs();
    for (int v = 0; v < VoiceCount; ++v) {
        FFadingIn[v] = 0;
        FFadingOut[v] = 1;
        FFadeTime[v] = ms;
        FFadeLevel[v] = 100; // a fade-out always starts from full level
        FFadeStart[v] = now;
        if (ms <= 0) {
            FFadingOut[v] = 0;
            FFadeLevel[v] = 0;
        }
    }
    Update();
}

void TWaveBuffer::SetPan(int voice, int balance) {
    balance = std::clamp(balance, 0, 100);
    ForVoices(voice, [&](int v) {
        FPan[v] = balance;
        // Maps 0 to −3000, 50 to 0 (the centre) and 100 to 3000.
        if (FVoices[v]) CheckDirectSoundResult(FVoices[v]->SetPan(balance * 60 - 3000));
    });
}

void TWaveBuffer::SetVolume(int voice, int percent) {
    percent = std::clamp(percent, 0, 100);
    ForVoices(voice, [&](int v) { FVolume[v] = percent; });
    Update();
}

void TWaveBuffer::SetTempo(int voice, int percent) {
    percent = std::clamp(percent, 1, 10000);
    ForVoices(voice, [&](int v) {
        FTempo[v] = percent;
        // Tempo works by changing the playback rate, so the pitch changes too. 150 percent of
        // 22050 gives 33075, while 500 percent of 44100 would be 220500 and is held at 100000. The
        // product is 64-bit because both factors can be large.
        const int64_t hz = std::clamp<int64_t>(static_cast<int64_t>(percent) * FSampleRate / 100, 100, 100000);
        if (FVoices[v]) CheckDirectSoundResult(FVoices[v]->SetFrequency(static_cast<int>(hz)));
    });
}

bool TWaveBuffer::IsPlaying() const {
    for (const auto& v : FVoices)
        if (v && (v->GetStatus() & bsPlaying) != 0) return true;
    return false;
}

double TWaveBuffer::GetPosition() const {
    for (const auto& v : FVoices) {
        // Takes the first playing voice by index, which need not be the one started last.
        if (!v || (v->GetStatus() & bsPlaying) == 0) continue;
        // The byte rate comes from the file and may be 0, which must not become a divisor.
        if (FBytesPerSecond <= 0) return 0.0;
        return static_cast<double>(v->GetCurrentPosition()) / FBytesPerSecond;
    }
    return 0.0;
}

void TWaveBuffer::Update() {
    const int64_t now = GetClock().NowMs();
    for (int v = 0; v < VoiceCount; ++v) {
        if (!FVoices[v]) continue;
        if (FFadingIn[v] || FFadingOut[v]) {
            // Progress comes from the clock and not from counting ticks, so a late timer does not
            // stretch the fade. After 250 of 1000 ms the amount is 25: level 25 when fading in, 75
            // when fading out.
            const int amount = FFadeTime[v] > 0
                                   ? static_cast<int>(std::llround(static_cast<double>(now - FFadeStart[v]) * 100.0 /
                                                                   FFadeTime[v]))
                                   : 100;
            if (FFadingIn[v]) {
                FFadeLevel[v] = amount;
                // A late tick can overshoot 100, so the level is held there and the fade ends.
                if (FFadeLevel[v] >= 100) {
                    FFadeLevel[v] = 100;
                    FFadingIn[v] = 0;
                }
            } else {
                FFadeLevel[v] = 100 - amount;
                if (FFadeLevel[v] <= 0) {
                    FFadeLevel[v] = 0;
                    FFadingOut[v] = 0;
                }
            }
        }
        // Volume and fade level are both percentages, so full level is 100 × 100 = 10000, which
        // gives 100 × 35 − 3500 = 0. Volume 50 at fade level 50 gives 2500 and so −2625. A product
        // of 0 is sent to −10000 instead of −3500, so that it is silent and not merely quiet.
        const int level = FVolume[v] * FFadeLevel[v];
        const int db = level == 0 ? -10000 : (level / 100) * 35 - 3500;
        CheckDirectSoundResult(FVoices[v]->SetVolume(db));
    }
}

// ---------------------------------------------------------------------------
// TWavePlayer

TWavePlayer::TWavePlayer(TAudioMixer* mixer) : FMixer(mixer ? mixer : AudioDevice()) {
    if (!FMixer) throw EDirectSoundError(std::string("Unable to use DirectSound"));
    // A silent looping voice keeps the device busy for the player's life.
    TPcmFormat keepAlive = TPcmFormat::Make(2, 22050, 8);
    // 0x80 is the zero level of unsigned 8-bit samples. 22050 bytes at two channels and 22050 Hz
    // last half a second, repeated by the loop.
    CheckDirectSoundResult(FMixer->CreateBuffer(keepAlive, std::vector<uint8_t>(22050, 0x80), FKeepAliveBuffer));
    CheckDirectSoundResult(FKeepAliveBuffer->SetVolume(-10000));
    CheckDirectSoundResult(FKeepAliveBuffer->Play(true));
    FMusicBuffer = std::make_unique<TWaveBuffer>(*this);
    // Started after the music buffer exists, because TimerTick uses it without a check.
    FFadeTimer = MainQueue().SetTimer(50, [this] { TimerTick(); });
}

TWavePlayer::~TWavePlayer() {
    // The timer's callback holds this object, so it goes first; a later tick would reach buffers
    // already freed.
    MainQueue().KillTimer(FFadeTimer);
    try {
        FMusicBuffer.reset();
        FSoundBuffers.clear();
    } catch (...) {
        // Stopping voices that are going anyway cannot matter.
    }
    FKeepAliveBuffer.reset();
}

void TWavePlayer::SetSoundBufferCount(int count) {
    // A negative count is taken as 0. Shrinking frees buffers from the end, which ends any
    // reference GetSoundBuffer gave to them; those that remain keep their address and their sound.
    // Added buffers start empty.
    count = std::max(count, 0);
    while (static_cast<int>(FSoundBuffers.size()) > count) FSoundBuffers.pop_back();
    while (static_cast<int>(FSoundBuffers.size()) < count) FSoundBuffers.push_back(std::make_unique<TWaveBuffer>(*this));
}

TWaveBuffer& TWavePlayer::GetSoundBuffer(int index) {
    if (index < 0 || index >= SoundBufferCount()) throw EListError(index);
    return *FSoundBuffers[static_cast<size_t>(index)];
}

void TWavePlayer::TimerTick() {
    FMusicBuffer->Update();
    for (auto& b : FSoundBuffers) b->Update();
}

} // namespace kivo
