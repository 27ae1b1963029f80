/*
 * Decodes MS-ADPCM blocks into interleaved 16-bit PCM. A caller opens a stream with a source
 * format and its PCM target, and Convert asks Size for the output length before it writes a byte.
 * Both count samples through BlockSamples, which is what keeps the unchecked output pointer inside
 * the buffer. Each block carries its own decoder state in a header, so blocks decode independently
 * and the stream keeps nothing between calls but the format and its open flag.
 */
#include "platform/AcmCodec.h"

#include <algorithm>

namespace kivo {

const char* AcmResultName(TAcmResult result) {
    switch (result) {
    case TAcmResult::arOk: return "MMSYSERR_NOERROR";
    case TAcmResult::arError: return "MMSYSERR_ERROR";
    case TAcmResult::arNoMemory: return "MMSYSERR_NOMEM";
    case TAcmResult::arInvalidParam: return "MMSYSERR_INVALPARAM";
    case TAcmResult::arNotPossible: return "ACMERR_NOTPOSSIBLE";
    }
    return "MMSYSERR_ERROR";
}

namespace {

constexpr int kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
// Beyond this step size every non-zero nibble saturates anyway; the bound
// keeps broken data from overflowing the arithmetic.
constexpr int64_t kMaxDelta = int64_t{1} << 30;

// The header takes 7 bytes a channel and holds the first two samples; each further byte holds two
// nibbles. A stereo block of 1024 bytes thus has room for 2 + 1010 * 2 / 2 = 1012 samples a
// channel. The checks also keep BlockAlign above zero, which Size divides by.
bool ValidSource(const TAdpcmFormat& src) {
    if (src.Channels < 1 || src.Channels > 2) return false;
    if (src.SamplesPerSec <= 0 || src.BlockAlign < 7 * src.Channels) return false;
    if (src.Coefficients.size() < 2 || src.Coefficients.size() % 2 != 0) return false;
    const int maxSamples = 2 + (src.BlockAlign - 7 * src.Channels) * 2 / src.Channels;
    return src.SamplesPerBlock >= 2 && src.SamplesPerBlock <= maxSamples;
}

// Samples per channel that a block of bytes bytes yields.
int BlockSamples(const TAdpcmFormat& src, uint32_t bytes) {
    // A tail too short for its header yields nothing; a mono tail of 10 bytes yields 2 + 3 * 2 = 8
    // samples.
    if (bytes < static_cast<uint32_t>(7 * src.Channels)) return 0;
    const int64_t n = 2 + (static_cast<int64_t>(bytes) - 7 * src.Channels) * 2 / src.Channels;
    return static_cast<int>(std::min<int64_t>(n, src.SamplesPerBlock));
}

struct TChannelState {
    int Coef1 = 0;
    int Coef2 = 0;
    int64_t Delta = 16;
    int Sample1 = 0;
    int Sample2 = 0;

    // Coefficients and step factors are in 1/256 units. With Coef1 256, Coef2 0, Sample1 1000 and
    // Delta 16, nibble 15 counts as -1 and gives 984; the step becomes 230 * 16 / 256 = 14 and is
    // raised to the minimum of 16.
    int16_t Decode(int nibble) {
        const int64_t prediction = (static_cast<int64_t>(Sample1) * Coef1 + static_cast<int64_t>(Sample2) * Coef2) >> 8;
        const int signedNibble = nibble >= 8 ? nibble - 16 : nibble;
        const int sample = static_cast<int>(std::clamp<int64_t>(prediction + signedNibble * Delta, -32768, 32767));
        Sample2 = Sample1;
        Sample1 = sample;
        // The table is indexed by the raw nibble, not the signed one.
        Delta = std::clamp<int64_t>((kAdaptation[nibble] * Delta) >> 8, 16, kMaxDelta);
        return static_cast<int16_t>(sample);
    }
};

int16_t Int16At(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8)); }

} // namespace

TAcmResult AcmSuggestPcm(const TAdpcmFormat& src, TPcmFormat& pcm) {
    if (!ValidSource(src)) return TAcmResult::arInvalidParam;
    pcm = TPcmFormat::Make(src.Channels, src.SamplesPerSec, 16);
    return TAcmResult::arOk;
}

TAcmStream::~TAcmStream() { Close(); }

// Closing first means that a refused format leaves the stream closed, even if it was open before.
TAcmResult TAcmStream::Open(const TAdpcmFormat& src, const TPcmFormat& dst) {
    Close();
    if (!ValidSource(src)) return TAcmResult::arInvalidParam;
    if (dst.BitsPerSample != 16 || dst.Channels != src.Channels || dst.SamplesPerSec != src.SamplesPerSec)
        return TAcmResult::arNotPossible;
    FSrc = src;
    FOpen = true;
    return TAcmResult::arOk;
}

TAcmResult TAcmStream::Size(uint32_t srcBytes, uint32_t& dstBytes) const {
    if (!FOpen) return TAcmResult::arInvalidParam;
    const uint32_t block = static_cast<uint32_t>(FSrc.BlockAlign);
    // With mono blocks of 256 bytes and 500 samples, 600 bytes give 2 * 500 + 2 + 81 * 2 = 1164
    // samples, or 2328 bytes.
    const uint64_t samples = static_cast<uint64_t>(srcBytes / block) * static_cast<uint64_t>(FSrc.SamplesPerBlock) +
                             static_cast<uint64_t>(BlockSamples(FSrc, srcBytes % block));
    const uint64_t bytes = samples * static_cast<uint64_t>(FSrc.Channels) * 2;
    if (bytes > 0x7FFFFFFF) return TAcmResult::arNotPossible;
    dstBytes = static_cast<uint32_t>(bytes);
    return TAcmResult::arOk;
}

// Size also turns away a closed stream. On an unknown predictor dst keeps its full length with
// only the earlier blocks decoded, so its contents count only with arOk.
TAcmResult TAcmStream::Convert(const uint8_t* src, uint32_t srcBytes, std::vector<uint8_t>& dst) {
    uint32_t total = 0;
    const TAcmResult sized = Size(srcBytes, total);
    if (sized != TAcmResult::arOk) return sized;
    try {
        dst.assign(total, 0);
    } catch (const std::bad_alloc&) {
        return TAcmResult::arNoMemory;
    }
    const int ch = FSrc.Channels;
    const int coefCount = static_cast<int>(FSrc.Coefficients.size() / 2);
    const uint32_t block = static_cast<uint32_t>(FSrc.BlockAlign);
    uint8_t* out = dst.data();
    auto put = [&out](int16_t v) {
        *out++ = static_cast<uint8_t>(v);
        *out++ = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
    };
    for (uint32_t offset = 0; offset < srcBytes; offset += block) {
        const uint32_t size = std::min(block, srcBytes - offset);
        const int samples = BlockSamples(FSrc, size);
        if (samples == 0) break;
        const uint8_t* p = src + offset;
        // Header: predictor indices, deltas, first and second samples, each
        // one per channel.
        TChannelState state[2];
        for (int c = 0; c < ch; ++c) {
            const int predictor = p[c];
            if (predictor >= coefCount) return TAcmResult::arInvalidParam;
            state[c].Coef1 = FSrc.Coefficients[2 * static_cast<size_t>(predictor)];
            state[c].Coef2 = FSrc.Coefficients[2 * static_cast<size_t>(predictor) + 1];
            state[c].Delta = Int16At(p + ch + 2 * c);
            state[c].Sample1 = Int16At(p + 3 * ch + 2 * c);
            state[c].Sample2 = Int16At(p + 5 * ch + 2 * c);
        }
        // Sample2 is the older of the two, so it goes out first.
        for (int c = 0; c < ch; ++c) put(static_cast<int16_t>(state[c].Sample2));
        for (int c = 0; c < ch; ++c) put(static_cast<int16_t>(state[c].Sample1));
        // Then nibbles, high one first, alternating channels in stereo.
        const uint8_t* nibbles = p + 7 * ch;
        // In mono an odd count leaves the last low nibble unread.
        const int count = (samples - 2) * ch;
        for (int i = 0; i < count; ++i) {
            const uint8_t byte = nibbles[i / 2];
            const int nibble = (i % 2 == 0) ? byte >> 4 : byte & 0x0F;
            put(state[ch == 2 ? i % 2 : 0].Decode(nibble));
        }
    }
    return TAcmResult::arOk;
}

void TAcmStream::Close() { FOpen = false; }

} // namespace kivo
