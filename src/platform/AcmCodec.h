// The audio conversion used by the wave player: MS-ADPCM to 16-bit PCM.
// The calls follow the conversion-manager pattern: suggest a PCM format for a
// source format, open a stream, ask for the output size, convert, close.
//
// The decoder is the reference algorithm (the prediction scaled down by an
// arithmetic shift, which rounds towards minus infinity), so it yields the
// very samples other decoders of the format give; libavcodec's decoder
// truncates towards zero there instead and drifts by up to a few dozen steps.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/AudioMixer.h"

namespace kivo {

enum class TAcmResult { arOk, arError, arNoMemory, arInvalidParam, arNotPossible };
// The result's symbolic name ("MMSYSERR_NOMEM", "ACMERR_NOTPOSSIBLE", ...).
const char* AcmResultName(TAcmResult result);

// An MS-ADPCM source format: the wave format's fields and its extra bytes.
struct TAdpcmFormat {
    int Channels = 1;
    int SamplesPerSec = 22050;
    int BlockAlign = 0;
    int SamplesPerBlock = 0;
    // Coefficient pairs (coef1, coef2) in file order.
    std::vector<int16_t> Coefficients;
};

// The PCM format a conversion of src yields: 16 bits, same channels and rate.
TAcmResult AcmSuggestPcm(const TAdpcmFormat& src, TPcmFormat& pcm);

class TAcmStream {
public:
    TAcmStream() = default;
    ~TAcmStream();
    TAcmStream(const TAcmStream&) = delete;
    TAcmStream& operator=(const TAcmStream&) = delete;

    // arNotPossible for a conversion to another PCM format than the
    // suggested one; arInvalidParam for a source format that cannot be.
    TAcmResult Open(const TAdpcmFormat& src, const TPcmFormat& dst);
    // Output bytes for srcBytes of input (whole blocks and a last short block).
    TAcmResult Size(uint32_t srcBytes, uint32_t& dstBytes) const;
    // Converts the whole input into exactly Size's bytes; arInvalidParam
    // when a block names a coefficient pair the format does not have.
    TAcmResult Convert(const uint8_t* src, uint32_t srcBytes, std::vector<uint8_t>& dst);
    void Close();

private:
    bool FOpen = false;
    TAdpcmFormat FSrc;
};

} // namespace kivo
