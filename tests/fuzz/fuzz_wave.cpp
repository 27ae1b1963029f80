// Wave files: parsed, then loaded into a sound buffer of an offline mixer
// (which converts MS-ADPCM to PCM as the player does).
#include <memory>

#include "FuzzSupport.h"
#include "media/WavePlayer.h"
#include "platform/AudioMixer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kivo::TAudioMixer mixer;
    static kivo::TWavePlayer player(&mixer);
    const std::vector<uint8_t> bytes(data, data + size);
    kivo::fuzz::Refusable([&] { kivo::ParseWaveFile(bytes.data(), bytes.size()); });
    kivo::fuzz::Refusable([&] { player.MusicBuffer().LoadFromMemory("fuzz.wav", bytes); });
    player.MusicBuffer().Free();
    return 0;
}
