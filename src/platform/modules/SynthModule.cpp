// The synthesiser module: links the MIDI synthesiser and hands its functions
// to the MIDI output of the platform layer (platform/SynthLibrary.h).
#include "platform/SynthLibrary.h"

namespace {

const kivo::TSynthLibrary Library = {
#define KIVO_SYNTH_ENTRY(name) &::name,
    KIVO_SYNTH_FUNCTIONS(KIVO_SYNTH_ENTRY)
#undef KIVO_SYNTH_ENTRY
};

} // namespace

extern "C" __attribute__((visibility("default"))) const void* kivo_synth_library(uint32_t version,
                                                                                 size_t size) {
    if (version != kivo::SynthLibraryVersion || size != sizeof(kivo::TSynthLibrary)) return nullptr;
    return &Library;
}
