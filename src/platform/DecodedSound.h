// A decoded sound file as a streaming voice's source: the mixer pulls the
// decoder's stereo samples on the audio thread while the main thread asks for
// the position, rewinds, or stops. At the end of the stream the source goes
// on with silence (the voice keeps running) and calls OnEnd once, until it is
// rewound; a decoding failure ends the voice instead.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/AudioMixer.h"
#include "platform/MediaDecoder.h"

namespace kivo {

class TDecodedSound : public IAudioSource {
public:
    // Opens the file's sound at rate Hz (EDirectShowError when it cannot).
    // onEnd runs on the audio thread: it must be quick and must not block.
    TDecodedSound(const std::string& path, int rate, std::function<void()> onEnd = {});

    int Pull(float* out, int frames) noexcept override;

    // Main thread.
    void Rewind();
    double Position() const;
    bool Ended() const;

private:
    mutable std::mutex FLock;
    TAudioDecoder FDecoder;
    std::vector<int16_t> FSamples;
    std::function<void()> FOnEnd;
    bool FEnded = false;
    bool FFailed = false;
};

} // namespace kivo
