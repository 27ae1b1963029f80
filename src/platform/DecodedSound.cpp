/*
 * Turns the decoder's 16-bit stereo samples into floats for the mixer. One mutex guards the
 * decoder and both state flags, so pulls and the main thread's calls take turns.
 */
#include "platform/DecodedSound.h"

#include <algorithm>

namespace kivo {

TDecodedSound::TDecodedSound(const std::string& path, int rate, std::function<void()> onEnd)
    : FOnEnd(std::move(onEnd)) {
    FDecoder.Open(path, rate);
}

int TDecodedSound::Pull(float* out, int frames) noexcept {
    std::lock_guard<std::mutex> guard(FLock);
    if (FFailed) return 0;
    try {
        FSamples.resize(2 * static_cast<size_t>(frames));
        const int got = FDecoder.Read(FSamples.data(), frames);
        // Scales -32768 to -1.0 and 32767 to just under 1.0; each frame is two samples.
        for (int i = 0; i < 2 * got; ++i) out[i] = FSamples[i] * (1.0f / 32768.0f);
        if (got == frames) return frames;
        std::fill(out + 2 * got, out + 2 * frames, 0.0f);
        if (!FEnded) {
            FEnded = true;
            if (FOnEnd) {
                try {
                    // Runs with FLock held: a callback that calls Rewind, Position or Ended here
                    // would lock the same non-recursive mutex again.
                    FOnEnd();
                } catch (...) {
                    // The end goes unreported; the voice plays silence.
                }
            }
        }
        return frames;
    } catch (...) {
        FFailed = true;
        return 0;
    }
}

void TDecodedSound::Rewind() {
    std::lock_guard<std::mutex> guard(FLock);
    FDecoder.Rewind();
    // Lets the end be reported again; FFailed stays set, so a failed source keeps returning 0.
    FEnded = false;
}

double TDecodedSound::Position() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FDecoder.Position();
}

bool TDecodedSound::Ended() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FEnded || FFailed;
}

} // namespace kivo
