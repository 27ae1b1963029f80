#include "platform/AcmCodec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>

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

// The seven coefficient pairs every MS-ADPCM encoder writes; the decoder
// knows only these.
constexpr int16_t kStandardCoefficients[14] = {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};

bool ValidSource(const TAdpcmFormat& src) {
    if (src.Channels < 1 || src.Channels > 2) return false;
    if (src.SamplesPerSec <= 0 || src.BlockAlign < 7 * src.Channels) return false;
    const int maxSamples = 2 + (src.BlockAlign - 7 * src.Channels) * 2 / src.Channels;
    return src.SamplesPerBlock >= 2 && src.SamplesPerBlock <= maxSamples;
}

// Samples per channel that a block of bytes bytes yields.
int BlockSamples(const TAdpcmFormat& src, uint32_t bytes) {
    if (bytes < static_cast<uint32_t>(7 * src.Channels)) return 0;
    const int64_t n = 2 + (static_cast<int64_t>(bytes) - 7 * src.Channels) * 2 / src.Channels;
    return static_cast<int>(std::min<int64_t>(n, src.SamplesPerBlock));
}

} // namespace

TAcmResult AcmSuggestPcm(const TAdpcmFormat& src, TPcmFormat& pcm) {
    if (!ValidSource(src)) return TAcmResult::arInvalidParam;
    pcm = TPcmFormat::Make(src.Channels, src.SamplesPerSec, 16);
    return TAcmResult::arOk;
}

struct TAcmStream::TDecoder {
    AVCodecContext* Context = nullptr;
    AVPacket* Packet = nullptr;
    AVFrame* Frame = nullptr;
    ~TDecoder() {
        av_frame_free(&Frame);
        av_packet_free(&Packet);
        avcodec_free_context(&Context);
    }
};

TAcmStream::~TAcmStream() { Close(); }

TAcmResult TAcmStream::Open(const TAdpcmFormat& src, const TPcmFormat& dst) {
    Close();
    if (!ValidSource(src)) return TAcmResult::arInvalidParam;
    if (dst.BitsPerSample != 16 || dst.Channels != src.Channels || dst.SamplesPerSec != src.SamplesPerSec)
        return TAcmResult::arNotPossible;
    if (src.Coefficients.size() < 14 ||
        !std::equal(kStandardCoefficients, kStandardCoefficients + 14, src.Coefficients.begin()))
        return TAcmResult::arNotPossible;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_MS);
    if (!codec) return TAcmResult::arNotPossible;
    auto* d = new (std::nothrow) TDecoder;
    if (!d) return TAcmResult::arNoMemory;
    d->Context = avcodec_alloc_context3(codec);
    d->Packet = av_packet_alloc();
    d->Frame = av_frame_alloc();
    if (!d->Context || !d->Packet || !d->Frame) {
        delete d;
        return TAcmResult::arNoMemory;
    }
    d->Context->sample_rate = src.SamplesPerSec;
    av_channel_layout_default(&d->Context->ch_layout, src.Channels);
    d->Context->block_align = src.BlockAlign;
    // The wave format's extra bytes: samples per block, count, coefficients.
    const int extraSize = 4 + static_cast<int>(src.Coefficients.size()) * 2;
    d->Context->extradata = static_cast<uint8_t*>(av_mallocz(extraSize + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!d->Context->extradata) {
        delete d;
        return TAcmResult::arNoMemory;
    }
    d->Context->extradata_size = extraSize;
    uint8_t* e = d->Context->extradata;
    e[0] = static_cast<uint8_t>(src.SamplesPerBlock);
    e[1] = static_cast<uint8_t>(src.SamplesPerBlock >> 8);
    const int pairs = static_cast<int>(src.Coefficients.size() / 2);
    e[2] = static_cast<uint8_t>(pairs);
    e[3] = static_cast<uint8_t>(pairs >> 8);
    for (size_t i = 0; i < src.Coefficients.size(); ++i) {
        e[4 + 2 * i] = static_cast<uint8_t>(src.Coefficients[i]);
        e[5 + 2 * i] = static_cast<uint8_t>(static_cast<uint16_t>(src.Coefficients[i]) >> 8);
    }
    if (avcodec_open2(d->Context, codec, nullptr) < 0) {
        delete d;
        return TAcmResult::arNotPossible;
    }
    FDecoder = d;
    FSrc = src;
    return TAcmResult::arOk;
}

TAcmResult TAcmStream::Size(uint32_t srcBytes, uint32_t& dstBytes) const {
    if (!FDecoder) return TAcmResult::arInvalidParam;
    const uint32_t block = static_cast<uint32_t>(FSrc.BlockAlign);
    const uint64_t samples = static_cast<uint64_t>(srcBytes / block) * static_cast<uint64_t>(FSrc.SamplesPerBlock) +
                             static_cast<uint64_t>(BlockSamples(FSrc, srcBytes % block));
    const uint64_t bytes = samples * static_cast<uint64_t>(FSrc.Channels) * 2;
    if (bytes > 0x7FFFFFFF) return TAcmResult::arNotPossible;
    dstBytes = static_cast<uint32_t>(bytes);
    return TAcmResult::arOk;
}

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
    const uint32_t block = static_cast<uint32_t>(FSrc.BlockAlign);
    std::vector<uint8_t> packet(block + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    size_t written = 0; // samples (all channels) written to dst
    for (uint32_t offset = 0; offset < srcBytes; offset += block) {
        const uint32_t size = std::min(block, srcBytes - offset);
        const int want = BlockSamples(FSrc, size);
        if (want == 0) break;
        std::memcpy(packet.data(), src + offset, size);
        std::memset(packet.data() + size, 0, packet.size() - size);
        FDecoder->Packet->data = packet.data();
        FDecoder->Packet->size = static_cast<int>(size);
        if (avcodec_send_packet(FDecoder->Context, FDecoder->Packet) < 0) return TAcmResult::arError;
        int got = 0; // samples per channel of this block
        for (;;) {
            const int r = avcodec_receive_frame(FDecoder->Context, FDecoder->Frame);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
            if (r < 0) return TAcmResult::arError;
            AVFrame* f = FDecoder->Frame;
            const int n = std::min(f->nb_samples, want - got);
            int16_t* out = reinterpret_cast<int16_t*>(dst.data()) + written;
            if (f->format == AV_SAMPLE_FMT_S16) {
                std::memcpy(out, f->data[0], static_cast<size_t>(n) * static_cast<size_t>(ch) * 2);
            } else if (f->format == AV_SAMPLE_FMT_S16P) {
                for (int c = 0; c < ch; ++c) {
                    const auto* plane = reinterpret_cast<const int16_t*>(f->data[c]);
                    for (int i = 0; i < n; ++i) out[i * ch + c] = plane[i];
                }
            } else {
                av_frame_unref(f);
                return TAcmResult::arNotPossible;
            }
            written += static_cast<size_t>(n) * static_cast<size_t>(ch);
            got += n;
            av_frame_unref(f);
        }
        // A block that decoded short leaves silence in its place.
        written += static_cast<size_t>(want - got) * static_cast<size_t>(ch);
    }
    return TAcmResult::arOk;
}

void TAcmStream::Close() {
    delete FDecoder;
    FDecoder = nullptr;
}

} // namespace kivo
