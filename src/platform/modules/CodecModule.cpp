// The codec module: links the media libraries and hands their functions to
// the decoders of the platform layer (platform/CodecLibrary.h).
#include "platform/CodecLibrary.h"

namespace {

const kivo::TCodecLibrary Library = {
#define KIVO_CODEC_ENTRY(name) &::name,
    KIVO_CODEC_FUNCTIONS(KIVO_CODEC_ENTRY)
#undef KIVO_CODEC_ENTRY
};

} // namespace

extern "C" __attribute__((visibility("default"))) const void* kivo_codec_library(uint32_t version,
                                                                                 size_t size) {
    if (version != kivo::CodecLibraryVersion || size != sizeof(kivo::TCodecLibrary)) return nullptr;
    return &Library;
}
