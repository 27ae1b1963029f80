/*
 * Mixes sound voices into stereo float blocks, for SDL's audio callback or for a caller of Render.
 * Buffers are turned into 16-bit samples at creation and shared between duplicates, while streams
 * are pulled from a source during the render. Render copies the controls of the playing voices
 * under FLock, mixes without it, and then stores the cursors back unless a voice's Serial shows
 * that it was moved, started or stopped meanwhile. FRenderLock is held from the snapshot to the
 * write-back and is taken before FLock, so no code may wait for it while holding FLock.
 */
#include "platform/AudioMixer.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace kivo {

const char* MixerResultName(TMixerResult result) {
    switch (result) {
    case TMixerResult::mrOk: return "DS_OK";
    case TMixerResult::mrOutOfMemory: return "DSERR_OUTOFMEMORY";
    case TMixerResult::mrInvalidParam: return "DSERR_INVALIDPARAM";
    case TMixerResult::mrBadFormat: return "DSERR_BADFORMAT";
    case TMixerResult::mrNoDriver: return "DSERR_NODRIVER";
    case TMixerResult::mrInvalidCall: return "DSERR_INVALIDCALL";
    }
    return "E_FAIL";
}

bool TPcmFormat::IsValid() const {
    return Channels >= 1 && Channels <= 2 && (BitsPerSample == 8 || BitsPerSample == 16) &&
           BlockAlign == Channels * BitsPerSample / 8 && SamplesPerSec >= 100 && SamplesPerSec <= 100000;
}

TPcmFormat TPcmFormat::Make(int channels, int samplesPerSec, int bitsPerSample) {
    TPcmFormat f;
    f.Channels = channels;
    f.SamplesPerSec = samplesPerSec;
    f.BitsPerSample = bitsPerSample;
    f.BlockAlign = channels * bitsPerSample / 8;
    return f;
}

// One voice. The first group never changes after creation; the control group
// is guarded by the mixer's lock; the render group belongs to the render in
// progress (the mixer's render lock).
struct TMixerVoice {
    TPcmFormat Format;
    std::shared_ptr<const std::vector<int16_t>> Samples;
    uint32_t Frames = 0;
    std::shared_ptr<IAudioSource> Source;

    int Volume = 0;
    int Pan = 0;
    int Frequency = 0;
    bool Playing = false;
    bool Looping = false;
    uint64_t Pos = 0;        // 32.32 fixed point, in frames
    uint64_t Serial = 0;     // bumped by every cursor or play-state change
    bool Rewind = false;     // stream: drop what was pulled (cursor set)
    bool Resume = false;     // stream: pull again after the source ended

    std::vector<float> Fifo; // stream: pulled frames not yet passed
    int64_t FifoBase = 0;    // stream: frame index of Fifo's first frame
    bool SourceEnded = false;
};

// One voice's part in one render: a copy of its controls, the cursor being moved, and a reference
// that keeps the voice alive until the render drops it. MixVoice moves the cursor in this copy, so
// control calls need not wait for the mixing.
struct TAudioMixer::TActive {
    std::shared_ptr<TMixerVoice> Voice;
    float GainL = 0;
    float GainR = 0;
    uint64_t Step = 0;
    bool Loop = false;
    uint64_t Pos = 0;
    uint64_t Serial = 0;
    bool Rewind = false;
    bool Resume = false;
    bool Ended = false;
};

namespace {

// Hundredths of a decibel to a linear factor: -600 gives 10^-0.3, about 0.5. The lower bound gives
// exactly zero, which MixVoice tests for to skip the arithmetic.
float DbGain(int hundredths) {
    if (hundredths <= -10000) return 0.0f;
    if (hundredths >= 0) return 1.0f;
    return static_cast<float>(std::pow(10.0, hundredths / 2000.0));
}

// Catmull-Rom interpolation: t = 0 gives x0 and t = 1 gives x1. It can overshoot its inputs; 0, 1,
// 1, 0 at t = 0.5 gives 1.125.
inline float Cubic(float xm1, float x0, float x1, float x2, float t) {
    const float c1 = 0.5f * (x1 - xm1);
    const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
    const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
    return ((c3 * t + c2) * t + c1) * t + x0;
}

constexpr float kInt16Scale = 1.0f / 32768.0f;
constexpr float kFracScale = 1.0f / 4294967296.0f;

// Mixes a frame source into out. At(frame, channel) gives a sample for any
// frame index (zero or wrapped outside the data); Fast(frame) tells whether
// frames frame-1..frame+2 can be read directly through Direct.
template <int Channels, typename TAt, typename TDirect>
void MixFrames(float* out, int count, uint64_t& pos, uint64_t step, float gl, float gr, TAt at, TDirect direct,
               int64_t fastLo, int64_t fastHi) {
    for (int i = 0; i < count; ++i) {
        // The upper 32 bits of pos are the frame, the lower 32 the fraction: 0x180000000 is frame
        // 1 and a half.
        const int64_t idx = static_cast<int64_t>(pos >> 32);
        const float t = static_cast<float>(pos & 0xFFFFFFFFu) * kFracScale;
        float l, r;
        // Four frames are needed, from idx - 1 to idx + 2. For a buffer of 10 frames the bounds
        // are 1 and 8, so idx 7 is the last to read directly, ending at frame 9.
        if (idx >= fastLo && idx < fastHi) {
            const auto* s = direct(idx - 1);
            if constexpr (Channels == 1) {
                l = r = Cubic(s[0], s[1], s[2], s[3], t);
            } else {
                l = Cubic(s[0], s[2], s[4], s[6], t);
                r = Cubic(s[1], s[3], s[5], s[7], t);
            }
        } else if constexpr (Channels == 1) {
            l = r = Cubic(at(idx - 1, 0), at(idx, 0), at(idx + 1, 0), at(idx + 2, 0), t);
        } else {
            l = Cubic(at(idx - 1, 0), at(idx, 0), at(idx + 1, 0), at(idx + 2, 0), t);
            r = Cubic(at(idx - 1, 1), at(idx, 1), at(idx + 1, 1), at(idx + 2, 1), t);
        }
        out[2 * i] += l * gl;
        out[2 * i + 1] += r * gr;
        pos += step;
    }
}

// The static-buffer path: converts int16 samples on the fly.
struct TInt16Reader {
    const int16_t* S;
    int64_t N;
    int Ch;
    bool Loop;
    float At(int64_t f, int c) const {
        // Past either end a looping sound continues at the other, so the interpolation has no
        // seam: with N = 10, frame -1 becomes -1 + 10 = 9.
        if (f < 0 || f >= N) {
            if (!Loop) return 0.0f;
            f %= N;
            if (f < 0) f += N;
        }
        return S[f * Ch + c] * kInt16Scale;
    }
};

} // namespace

// ---------------------------------------------------------------------------
// TSoundBuffer

TSoundBuffer::TSoundBuffer(TAudioMixer& mixer, std::shared_ptr<TMixerVoice> voice)
    : FMixer(mixer), FVoice(std::move(voice)) {}

// The buffer holds a reference to its mixer, so the mixer must outlive it.
TSoundBuffer::~TSoundBuffer() { FMixer.Remove(FVoice); }

TMixerResult TSoundBuffer::SetVolume(int hundredthsDb) {
    if (hundredthsDb > 0 || hundredthsDb < -10000) return TMixerResult::mrInvalidParam;
    std::lock_guard<std::mutex> guard(FMixer.FLock);
    FVoice->Volume = hundredthsDb;
    return TMixerResult::mrOk;
}

TMixerResult TSoundBuffer::SetPan(int hundredthsDb) {
    if (hundredthsDb > 10000 || hundredthsDb < -10000) return TMixerResult::mrInvalidParam;
    std::lock_guard<std::mutex> guard(FMixer.FLock);
    FVoice->Pan = hundredthsDb;
    return TMixerResult::mrOk;
}

TMixerResult TSoundBuffer::SetFrequency(int hz) {
    // A stream has its own limit because a faster voice makes each render pull more frames from
    // the source. Format and Source need no lock, being fixed at creation.
    const int64_t max =
        FVoice->Source ? int64_t(FVoice->Format.SamplesPerSec) * MaxStreamSpeedUp : MaxFrequency;
    if (hz < MinFrequency || hz > max) return TMixerResult::mrInvalidParam;
    std::lock_guard<std::mutex> guard(FMixer.FLock);
    FVoice->Frequency = hz;
    return TMixerResult::mrOk;
}

int TSoundBuffer::GetVolume() const {
    std::lock_guard<std::mutex> guard(FMixer.FLock);
    return FVoice->Volume;
}

int TSoundBuffer::GetPan() const {
    std::lock_guard<std::mutex> guard(FMixer.FLock);
    return FVoice->Pan;
}

int TSoundBuffer::GetFrequency() const {
    std::lock_guard<std::mutex> guard(FMixer.FLock);
    return FVoice->Frequency;
}

// A voice that is already playing carries on from its cursor; only the loop flag changes. To start
// over, set the position to 0 first. Streams do not loop; for them Resume lets the next render
// pull again from a source that had run dry.
TMixerResult TSoundBuffer::Play(bool loop) {
    std::lock_guard<std::mutex> guard(FMixer.FLock);
    TMixerVoice& v = *FVoice;
    v.Looping = loop && !v.Source;
    if (!v.Playing) {
        v.Playing = true;
        ++v.Serial;
    }
    if (v.Source) v.Resume = true;
    return TMixerResult::mrOk;
}

// The cursor stays, so a later Play goes on from there. The new Serial makes a render in progress
// discard its cursor for this voice.
TMixerResult TSoundBuffer::Stop() {
    std::lock_guard<std::mutex> guard(FMixer.FLock);
    if (FVoice->Playing) {
        FVoice->Playing = false;
        ++FVoice->Serial;
    }
    return TMixerResult::mrOk;
}

// Counts in bytes of the format given at creation, not of the 16-bit copy: frame 100 of an 8-bit
// mono sound is byte 100. Playing moves the value on once a render, not continuously.
uint32_t TSoundBuffer::GetCurrentPosition() const {
    std::lock_guard<std::mutex> guard(FMixer.FLock);
    return static_cast<uint32_t>((FVoice->Pos >> 32) * static_cast<uint64_t>(FVoice->Format.BlockAlign));
}

TMixerResult TSoundBuffer::SetCurrentPosition(uint32_t bytes) {
    std::lock_guard<std::mutex> guard(FMixer.FLock);
    TMixerVoice& v = *FVoice;
    // Rounds down to a whole frame: byte 10 of 16-bit stereo is frame 2.
    uint64_t frame = bytes / static_cast<uint32_t>(v.Format.BlockAlign);
    if (!v.Source && frame >= v.Frames) return TMixerResult::mrInvalidParam;
    v.Pos = frame << 32;
    // Only the frame numbering moves and the pulled frames are dropped; the source itself is not
    // told.
    if (v.Source) v.Rewind = true;
    ++v.Serial;
    return TMixerResult::mrOk;
}

uint32_t TSoundBuffer::GetStatus() const {
    std::lock_guard<std::mutex> guard(FMixer.FLock);
    uint32_t status = 0;
    if (FVoice->Playing) status |= FVoice->Looping ? (bsPlaying | bsLooping) : uint32_t{bsPlaying};
    return status;
}

TMixerResult TSoundBuffer::Duplicate(std::unique_ptr<TSoundBuffer>& result) const {
    if (FVoice->Source) return TMixerResult::mrInvalidCall; // a stream cannot be shared
    std::unique_ptr<TSoundBuffer> copy;
    // AddVoice takes FLock itself, so it must not be held here. The copy shares the samples and
    // starts stopped at frame 0.
    const TMixerResult r = FMixer.AddVoice(FVoice->Format, FVoice->Samples, FVoice->Frames, nullptr, copy);
    if (r != TMixerResult::mrOk) return r;
    {
        std::lock_guard<std::mutex> guard(FMixer.FLock);
        copy->FVoice->Volume = FVoice->Volume;
        copy->FVoice->Pan = FVoice->Pan;
        copy->FVoice->Frequency = FVoice->Frequency;
    }
    result = std::move(copy);
    return TMixerResult::mrOk;
}

const TPcmFormat& TSoundBuffer::Format() const { return FVoice->Format; }

uint32_t TSoundBuffer::Size() const { return FVoice->Frames * static_cast<uint32_t>(FVoice->Format.BlockAlign); }

std::shared_ptr<const std::vector<int16_t>> TSoundBuffer::Samples() const { return FVoice->Samples; }

// ---------------------------------------------------------------------------
// TAudioMixer

TAudioMixer::TAudioMixer(int rate) : FRate(std::clamp(rate, 8000, 192000)) { FActive.reserve(64); }

// Stops the callback before the voices and locks it uses are destroyed.
TAudioMixer::~TAudioMixer() { CloseDevice(); }

TMixerResult TAudioMixer::CreateBuffer(const TPcmFormat& format, std::vector<uint8_t> data,
                                       std::unique_ptr<TSoundBuffer>& result) {
    if (!format.IsValid()) return TMixerResult::mrBadFormat;
    // An incomplete last frame is cut off: 7 bytes of 16-bit mono make 3 frames. The size limit
    // below also lets the frame count shifted left by 32 fit into 64 bits.
    const size_t frames = data.size() / static_cast<size_t>(format.BlockAlign);
    if (frames == 0 || frames > 0x7FFFFFFF / static_cast<size_t>(format.BlockAlign))
        return TMixerResult::mrInvalidParam;
    try {
        auto samples = std::make_shared<std::vector<int16_t>>(frames * static_cast<size_t>(format.Channels));
        int16_t* s = samples->data();
        const uint8_t* d = data.data();
        if (format.BitsPerSample == 8) {
            // 8-bit samples are unsigned with 128 as silence: 0 becomes -32768, 128 becomes 0 and
            // 255 becomes 32512.
            for (size_t i = 0; i < samples->size(); ++i) s[i] = static_cast<int16_t>((d[i] - 128) * 256);
        } else {
            for (size_t i = 0; i < samples->size(); ++i)
                s[i] = static_cast<int16_t>(static_cast<uint16_t>(d[2 * i] | (d[2 * i + 1] << 8)));
        }
        return AddVoice(format, std::move(samples), static_cast<uint32_t>(frames), nullptr, result);
    } catch (const std::bad_alloc&) {
        return TMixerResult::mrOutOfMemory;
    }
}

TMixerResult TAudioMixer::CreateStream(const TPcmFormat& format, std::shared_ptr<IAudioSource> source,
                                       std::unique_ptr<TSoundBuffer>& result) {
    if (!source) return TMixerResult::mrInvalidParam;
    // IsValid would be too strict: the source delivers floats, so BitsPerSample plays no part and
    // BlockAlign merely sets the unit of byte positions.
    if (format.Channels < 1 || format.Channels > 2 || format.SamplesPerSec < 100 || format.SamplesPerSec > 100000 ||
        format.BlockAlign <= 0)
        return TMixerResult::mrBadFormat;
    return AddVoice(format, nullptr, 0, std::move(source), result);
}

TMixerResult TAudioMixer::AddVoice(const TPcmFormat& format, std::shared_ptr<const std::vector<int16_t>> samples,
                                   uint32_t frames, std::shared_ptr<IAudioSource> source,
                                   std::unique_ptr<TSoundBuffer>& result) {
    std::shared_ptr<TMixerVoice> voice;
    try {
        voice = std::make_shared<TMixerVoice>();
        voice->Format = format;
        voice->Samples = std::move(samples);
        voice->Frames = frames;
        voice->Source = std::move(source);
        voice->Frequency = format.SamplesPerSec;
        // Built before the voice joins the list, so running out of memory here leaves nothing
        // registered.
        result.reset(new TSoundBuffer(*this, voice));
    } catch (const std::bad_alloc&) {
        return TMixerResult::mrOutOfMemory;
    }
    Add(voice);
    return TMixerResult::mrOk;
}

void TAudioMixer::Add(const std::shared_ptr<TMixerVoice>& voice) {
    std::lock_guard<std::mutex> guard(FLock);
    FVoices.push_back(voice);
}

void TAudioMixer::Remove(const std::shared_ptr<TMixerVoice>& voice) {
    {
        // Let go before the wait below: Render takes FLock while it holds FRenderLock, so keeping
        // FLock here would deadlock. Likewise, a source's Pull runs under FRenderLock and must not
        // destroy a buffer of this mixer.
        std::lock_guard<std::mutex> guard(FLock);
        auto it = std::find(FVoices.begin(), FVoices.end(), voice);
        if (it != FVoices.end()) FVoices.erase(it);
    }
    // Wait for a render in progress, so that the voice (and its source) is
    // released here and not on the audio thread.
    std::lock_guard<std::mutex> barrier(FRenderLock);
}

int TAudioMixer::VoiceCount() const {
    std::lock_guard<std::mutex> guard(FLock);
    return static_cast<int>(FVoices.size());
}

// Adds one voice to out and moves a.Pos. Runs under FRenderLock but not FLock, so it may touch
// only the snapshot, the voice's fixed fields and its render group.
void TAudioMixer::MixVoice(TActive& a, float* out, int frames) noexcept {
    TMixerVoice& v = *a.Voice;
    const int ch = v.Format.Channels;
    // A silent voice skips the arithmetic, but its cursor moves on and a stream is still pulled,
    // so it is in step when turned up again.
    const bool silent = a.GainL == 0.0f && a.GainR == 0.0f;

    if (!v.Source) {
        const int64_t n = v.Frames;
        const uint64_t end = static_cast<uint64_t>(n) << 32;
        // Mix in runs that end at the data's end (where a loop wraps).
        int done = 0;
        while (done < frames) {
            if (a.Pos >= end) {
                if (!a.Loop) {
                    a.Ended = true;
                    return;
                }
                // The remainder keeps the fraction, so a loop does not drift: with 10 frames, 10.5
                // becomes 0.5.
                a.Pos %= end;
            }
            // Frames until the cursor passes the end.
            const uint64_t left = (end - a.Pos + a.Step - 1) / a.Step;
            // left is rounded up: at 8.5 of 10 frames with step 1, two output frames (8.5 and 9.5)
            // remain and the cursor ends at 10.5.
            const int run = static_cast<int>(std::min<uint64_t>(left, static_cast<uint64_t>(frames - done)));
            if (silent) {
                a.Pos += a.Step * static_cast<uint64_t>(run);
            } else {
                TInt16Reader rd{v.Samples->data(), n, ch, a.Loop};
                const int16_t* base = rd.S;
                float buf[8];
                auto at = [&rd](int64_t f, int c) { return rd.At(f, c); };
                auto direct = [&](int64_t first) {
                    const int16_t* p = base + first * ch;
                    for (int k = 0; k < 4 * ch; ++k) buf[k] = p[k] * kInt16Scale;
                    return static_cast<const float*>(buf);
                };
                if (ch == 1)
                    MixFrames<1>(out + 2 * done, run, a.Pos, a.Step, a.GainL, a.GainR, at, direct, 1, n - 2);
                else
                    MixFrames<2>(out + 2 * done, run, a.Pos, a.Step, a.GainL, a.GainR, at, direct, 1, n - 2);
            }
            done += run;
        }
        // Catches a block that finishes together with the data, so a sound stops in this render
        // and not in the next.
        if (a.Pos >= end) {
            if (a.Loop)
                a.Pos %= end;
            else
                a.Ended = true;
        }
        return;
    }

    // A stream: pull what this render needs into the FIFO, then mix from it.
    if (a.Rewind) {
        v.Fifo.clear();
        v.FifoBase = static_cast<int64_t>(a.Pos >> 32);
        v.SourceEnded = false;
    }
    if (a.Resume) v.SourceEnded = false;
    // The interpolation reads two frames ahead. From position 0 at step 1, 1024 output frames need
    // index 1025, so 1026 frames are pulled; the next render, already holding the surplus, pulls
    // 1024.
    const int64_t lastNeeded = static_cast<int64_t>((a.Pos + a.Step * static_cast<uint64_t>(frames - 1)) >> 32) + 2;
    int64_t have = v.FifoBase + static_cast<int64_t>(v.Fifo.size() / static_cast<size_t>(ch));
    if (!v.SourceEnded && lastNeeded >= have) {
        const int want = static_cast<int>(lastNeeded + 1 - have);
        const size_t old = v.Fifo.size();
        v.Fifo.resize(old + static_cast<size_t>(want) * static_cast<size_t>(ch), 0.0f);
        int got = v.Source->Pull(v.Fifo.data() + old, want);
        got = std::clamp(got, 0, want);
        // Fewer frames than asked for mean the end: nothing more is pulled until Play or
        // SetCurrentPosition clears the flag through Resume or Rewind. The shrinking cuts off the
        // zero padding, which would otherwise count as sound.
        if (got < want) {
            v.SourceEnded = true;
            v.Fifo.resize(old + static_cast<size_t>(got) * static_cast<size_t>(ch));
        }
        have += got;
    }
    const int64_t base = v.FifoBase;
    const float* fifo = v.Fifo.data();
    int count = frames;
    if (v.SourceEnded) {
        // Play out what is left, then stop.
        const uint64_t end = static_cast<uint64_t>(have) << 32;
        if (a.Pos >= end) {
            count = 0;
        } else {
            const uint64_t left = (end - a.Pos + a.Step - 1) / a.Step;
            count = static_cast<int>(std::min<uint64_t>(left, static_cast<uint64_t>(frames)));
        }
        if (count < frames) a.Ended = true;
    }
    if (silent) {
        a.Pos += a.Step * static_cast<uint64_t>(count);
    } else if (a.Step == (uint64_t{1} << 32) && (a.Pos & 0xFFFFFFFFu) == 0) {
        // Same rate, on the sample: a plain copy.
        const int64_t first = static_cast<int64_t>(a.Pos >> 32) - base;
        for (int i = 0; i < count; ++i) {
            const float* s = fifo + (first + i) * ch;
            const float l = s[0];
            const float r = ch == 2 ? s[1] : s[0];
            out[2 * i] += l * a.GainL;
            out[2 * i + 1] += r * a.GainR;
        }
        a.Pos += a.Step * static_cast<uint64_t>(count);
    } else {
        auto at = [&](int64_t f, int c) {
            return f < base || f >= have ? 0.0f : fifo[(f - base) * ch + c];
        };
        auto direct = [&](int64_t first) { return fifo + (first - base) * ch; };
        if (ch == 1)
            MixFrames<1>(out, count, a.Pos, a.Step, a.GainL, a.GainR, at, direct, base + 1, have - 2);
        else
            MixFrames<2>(out, count, a.Pos, a.Step, a.GainL, a.GainR, at, direct, base + 1, have - 2);
    }
    // Keep one frame before the cursor for the interpolation.
    const int64_t keepFrom = std::max<int64_t>(base, static_cast<int64_t>(a.Pos >> 32) - 1);
    // At the source's end a fast voice can step past the data: with frames 5 to 9 held and the
    // cursor at 13, keepFrom is 12 but only 5 frames can go.
    const int64_t drop = std::min<int64_t>(keepFrom - base, have - base);
    if (drop > 0) {
        v.Fifo.erase(v.Fifo.begin(), v.Fifo.begin() + drop * ch);
        v.FifoBase += drop;
    }
}

// Needs room for 2 * frames floats, left and right in turn. Snapshot, mixing and write-back are
// separate steps, so that FLock is held only briefly.
void TAudioMixer::Render(float* out, int frames) noexcept {
    if (frames <= 0) return;
    std::fill(out, out + 2 * static_cast<size_t>(frames), 0.0f);
    try {
        std::lock_guard<std::mutex> render(FRenderLock);
        {
            std::lock_guard<std::mutex> guard(FLock);
            FActive.clear();
            for (const auto& v : FVoices) {
                if (!v->Playing) continue;
                TActive a;
                a.Voice = v;
                const float g = DbGain(v->Volume);
                // Pan lowers the far side and does not raise the near one: Pan 600 leaves the
                // right at g and takes the left to about half of it.
                a.GainL = v->Pan > 0 ? g * DbGain(-v->Pan) : g;
                a.GainR = v->Pan < 0 ? g * DbGain(v->Pan) : g;
                // Source frames per output frame: 22050 Hz into a 44100 Hz mix gives 0x80000000,
                // half a frame.
                a.Step = (static_cast<uint64_t>(v->Frequency) << 32) / static_cast<uint64_t>(FRate);
                a.Loop = v->Looping;
                a.Pos = v->Pos;
                a.Serial = v->Serial;
                a.Rewind = v->Rewind;
                a.Resume = v->Resume;
                // Cleared while the lock is held, so a request made during the mixing is kept for
                // the next render.
                v->Rewind = false;
                v->Resume = false;
                FActive.push_back(std::move(a));
            }
        }
        for (TActive& a : FActive) MixVoice(a, out, frames);
        {
            std::lock_guard<std::mutex> guard(FLock);
            for (TActive& a : FActive) {
                TMixerVoice& v = *a.Voice;
                // Storing the cursor here would undo a SetCurrentPosition made during the mixing.
                if (v.Serial != a.Serial) continue; // moved or stopped meanwhile
                if (a.Ended) {
                    v.Playing = false;
                    // A finished buffer is back at its start for the next Play; a stream keeps
                    // counting.
                    if (!v.Source) a.Pos = 0;
                    ++v.Serial;
                }
                v.Pos = a.Pos;
            }
        }
        // Must happen under FRenderLock: Remove waits for that lock and counts on the render's
        // references being gone.
        FActive.clear();
    } catch (...) {
        // Out of memory or a failing lock: this block stays silent.
        FActive.clear();
        std::fill(out, out + 2 * static_cast<size_t>(frames), 0.0f);
        return;
    }
    // Summed voices and the interpolation's overshoot can pass 1.
    for (size_t i = 0; i < 2 * static_cast<size_t>(frames); ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

std::vector<float> TAudioMixer::Render(int frames) {
    std::vector<float> out(2 * static_cast<size_t>(std::max(frames, 0)));
    Render(out.data(), frames);
    return out;
}

namespace {
void SDLCALL AudioCallback(void* userdata, Uint8* stream, int len) {
    auto* mixer = static_cast<TAudioMixer*>(userdata);
    // len is in bytes, 8 for a stereo frame: 8192 bytes are 1024 frames.
    mixer->Render(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
}

// The sound library under SDL's ALSA driver writes its own lines to
// standard error on a machine without a sound card (eight for one failed
// start); they go nowhere, and the player says in one line of its own why
// it has no sound. The library is loaded here and stays, so that SDL's
// driver finds it with the quiet handler in place.
void QuietAlsaLine(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsaLines() {
    static const bool silenced = [] {
        using THandler = void (*)(const char*, int, const char*, int, const char*, ...);
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!alsa) return false;
        const auto set =
            reinterpret_cast<int (*)(THandler)>(dlsym(alsa, "snd_lib_error_set_handler"));
        return set && set(&QuietAlsaLine) == 0;
    }();
    (void)silenced;
}
} // namespace

std::string NoSoundReport(const std::string& driver, const std::string& reason) {
    std::string report = driver.empty() ? "no sound: no sound driver starts"
                                        : "no sound: the " + driver + " sound device does not open";
    if (!reason.empty()) report += " (" + reason + ")";
    return report + "; the game plays on without music and sounds";
}

TMixerResult TAudioMixer::OpenDevice() {
    if (FDevice != 0) return TMixerResult::mrOk;
    FDeviceError.clear();
    SilenceAlsaLines();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        FDeviceError = NoSoundReport("", SDL_GetError());
        return TMixerResult::mrNoDriver;
    }
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = FRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = AudioCallback;
    want.userdata = this;
    SDL_AudioSpec have;
    // The last 0 allows no changes, so SDL converts where the device differs and the callback can
    // rely on FRate, floats and two channels.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        // The driver's name and the error are read before SDL_QuitSubSystem, which shuts the
        // driver down.
        const char* driver = SDL_GetCurrentAudioDriver();
        FDeviceError = NoSoundReport(driver ? driver : "", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return TMixerResult::mrNoDriver;
    }
    FDevice = id;
    SDL_PauseAudioDevice(id, 0);
    return TMixerResult::mrOk;
}

void TAudioMixer::CloseDevice() {
    if (FDevice == 0) return;
    SDL_CloseAudioDevice(FDevice);
    FDevice = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Tries once per process, under a lock. A failure is reported once on standard error, and later
// calls get nullptr without another attempt. The mixer stays owned here.
TAudioMixer* AudioDevice() {
    static std::mutex lock;
    static std::unique_ptr<TAudioMixer> device;
    static bool tried = false;
    std::lock_guard<std::mutex> guard(lock);
    if (!tried) {
        tried = true;
        auto mixer = std::make_unique<TAudioMixer>();
        if (mixer->OpenDevice() == TMixerResult::mrOk) {
            device = std::move(mixer);
        } else {
            const std::string line = mixer->DeviceError() + "\n";
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::fflush(stderr);
        }
    }
    return device.get();
}

} // namespace kivo
