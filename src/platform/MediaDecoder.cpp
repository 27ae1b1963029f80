#include "platform/MediaDecoder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "platform/CodecLibrary.h"
#include "platform/PlayerModule.h"

namespace kivo {

namespace {

TPlayerModule& CodecModule() {
    static TPlayerModule module(CodecModuleFile, CodecModuleEntry, CodecLibraryVersion,
                                sizeof(TCodecLibrary));
    return module;
}

// The libraries once their first use has found them usable; freeing needs
// nothing else, since only they allocate what is freed.
std::atomic<const TCodecLibrary*> LoadedLibrary{nullptr};

// Loads the codec module on the first call and checks that its libraries
// decode what the player needs (MP3 sound, MPEG-1 and AVI movies); null
// when they cannot be used (the reason is on standard error).
const TCodecLibrary* UsableLibrary() {
    static const TCodecLibrary* const usable = []() -> const TCodecLibrary* {
        const auto* lib = static_cast<const TCodecLibrary*>(CodecModule().Table());
        if (!lib) return nullptr;
        const TCodecLibrary& av = *lib;
        // The library's own messages would only clutter the terminal: every
        // failure reaches the caller as an exception.
        av.av_log_set_level(AV_LOG_FATAL);
        const bool decodes = av.avcodec_find_decoder(AV_CODEC_ID_MP3) &&
                             av.avcodec_find_decoder(AV_CODEC_ID_MPEG1VIDEO) &&
                             av.av_find_input_format("mp3") && av.av_find_input_format("mpeg") &&
                             av.av_find_input_format("avi") &&
                             av.swscale_version() >> 16 == LIBSWSCALE_VERSION_MAJOR &&
                             av.swresample_version() >> 16 == LIBSWRESAMPLE_VERSION_MAJOR;
        if (!decodes) {
            const std::string report = CodecModule().Find() +
                                       ": the media libraries cannot decode MP3 sound, MPEG-1 "
                                       "and AVI movies\n";
            std::fwrite(report.data(), 1, report.size(), stderr);
            return nullptr;
        }
        LoadedLibrary.store(lib);
        return lib;
    }();
    return usable;
}

EDirectShowError Unusable() {
    EDirectShowError error("Unable to use DirectShow");
    error.FileName = CodecModule().Find();
    if (error.FileName.empty()) error.FileName = ProgramModuleFolder() + CodecModuleFile;
    return error;
}

// The libraries for a call; raises "Unable to use DirectShow" when they
// cannot be used.
const TCodecLibrary& Av() {
    if (const TCodecLibrary* lib = UsableLibrary()) return *lib;
    throw Unusable();
}

struct TCodeName {
    int Code;
    const char* Name;
};

const TCodeName CodeNames[] = {
    {AVERROR(ENOENT), "VFW_E_NOT_FOUND"},
    {AVERROR_INVALIDDATA, "VFW_E_INVALID_FILE_FORMAT"},
    {AVERROR_DEMUXER_NOT_FOUND, "VFW_E_UNKNOWN_FILE_TYPE"},
    {AVERROR_STREAM_NOT_FOUND, "VFW_E_CANNOT_RENDER"},
    {AVERROR_DECODER_NOT_FOUND, "VFW_E_UNSUPPORTED_STREAM"},
    {AVERROR_EOF, "VFW_E_FILE_TOO_SHORT"},
    {DirectShowNoAudioHardware, "VFW_E_NO_AUDIO_HARDWARE"},
};

// A broken stream may hold a run of undecodable packets between good ones;
// this many in a row means nothing decodable follows.
constexpr int MaxBadPacketsInARow = 256;

// Compressed sound needs the frames before a point to decode it (MP3 keeps
// bits of a frame in the ones before): a seek lands this much earlier and
// drops the frames up to the point.
constexpr double SeekPreroll = 0.1;

// A reader that gives up on a file's contents may call them an invalid
// argument; to the caller the file is unreadable.
int Unreadable(int code) { return code == AVERROR(EINVAL) ? AVERROR_INVALIDDATA : code; }

// One stream of a media file with its decoder: packets are read from the
// file and decoded into frames in presentation order.
class TMediaStream {
public:
    ~TMediaStream() { Close(); }

    void Open(const std::string& path, AVMediaType type) {
        Close();
        const TCodecLibrary& av = Av();
        FType = type;
        FPath = path;
        try {
            // Only plain files: a name is never taken as a network address or
            // another protocol's command.
            AVDictionary* options = nullptr;
            av.av_dict_set(&options, "protocol_whitelist", "file", 0);
            const std::string url = "file:" + path;
            const int opened = av.avformat_open_input(&FFormat, url.c_str(), nullptr, &options);
            av.av_dict_free(&options);
            CheckDirectShowResult(Unreadable(opened));
            CheckDirectShowResult(Unreadable(av.avformat_find_stream_info(FFormat, nullptr)));
            const AVCodec* codec = nullptr;
            FIndex =
                CheckDirectShowResult(av.av_find_best_stream(FFormat, type, -1, -1, &codec, 0));
            FCodec = av.avcodec_alloc_context3(codec);
            FPacket = av.av_packet_alloc();
            FFrame = av.av_frame_alloc();
            if (!FCodec || !FPacket || !FFrame) throw EOutOfMemory();
            AVStream* stream = FFormat->streams[FIndex];
            CheckDirectShowResult(av.avcodec_parameters_to_context(FCodec, stream->codecpar));
            FCodec->pkt_timebase = stream->time_base;
            CheckDirectShowResult(av.avcodec_open2(FCodec, codec, nullptr));
        } catch (...) {
            Close();
            throw;
        }
    }

    void Close() {
        if (const TCodecLibrary* av = LoadedLibrary.load()) {
            av->av_frame_free(&FFrame);
            av->av_packet_free(&FPacket);
            av->avcodec_free_context(&FCodec);
            av->avformat_close_input(&FFormat);
        }
        FIndex = -1;
        FDemuxEnd = false;
        FDecoderEnd = false;
    }

    bool IsOpen() const { return FFormat != nullptr; }
    const std::string& Path() const { return FPath; }
    AVCodecContext* Codec() const { return FCodec; }
    AVStream* Stream() const { return FFormat->streams[FIndex]; }

    bool HasStream(AVMediaType type) const {
        for (unsigned i = 0; i < FFormat->nb_streams; ++i)
            if (FFormat->streams[i]->codecpar->codec_type == type) return true;
        return false;
    }

    // Decodes the next frame into Frame() (the caller unrefs it); false at
    // the end of the stream.
    bool Decode() {
        const TCodecLibrary& av = Av();
        int badInARow = 0;
        while (!FDecoderEnd) {
            const int received = av.avcodec_receive_frame(FCodec, FFrame);
            if (received >= 0) return true;
            if (received == AVERROR_EOF || (received == AVERROR(EAGAIN) && FDemuxEnd)) {
                FDecoderEnd = true;
                break;
            }
            if (received == AVERROR_INVALIDDATA) {
                if (++badInARow > MaxBadPacketsInARow) CheckDirectShowResult(received);
                continue;
            }
            if (received != AVERROR(EAGAIN)) CheckDirectShowResult(received);

            const int read = av.av_read_frame(FFormat, FPacket);
            if (read == AVERROR_EOF) {
                FDemuxEnd = true;
                av.avcodec_send_packet(FCodec, nullptr); // drain what the decoder holds
                continue;
            }
            CheckDirectShowResult(read);
            int sent = 0;
            if (FPacket->stream_index == FIndex) sent = av.avcodec_send_packet(FCodec, FPacket);
            av.av_packet_unref(FPacket);
            if (sent == AVERROR_INVALIDDATA) {
                if (++badInARow > MaxBadPacketsInARow) CheckDirectShowResult(sent);
            } else {
                CheckDirectShowResult(sent);
                badInARow = 0;
            }
        }
        return false;
    }

    AVFrame* Frame() const { return FFrame; }

    // Seconds of a decoded frame from the start of the file (the earliest
    // stream's start, so that a movie's pictures and sound share one clock),
    // or −1 when the frame carries no time.
    double FrameTime(const AVFrame* frame) const {
        const int64_t stamp = frame->best_effort_timestamp;
        if (stamp == AV_NOPTS_VALUE) return -1.0;
        double seconds = static_cast<double>(stamp) * av_q2d(Stream()->time_base);
        if (FFormat->start_time != AV_NOPTS_VALUE) seconds -= static_cast<double>(FFormat->start_time) / AV_TIME_BASE;
        return seconds;
    }

    // The file's length; a stream's own length is only a guess in some
    // containers, so the file's comes first.
    double Duration() const {
        if (FFormat->duration != AV_NOPTS_VALUE && FFormat->duration > 0)
            return static_cast<double>(FFormat->duration) / AV_TIME_BASE;
        const AVStream* stream = Stream();
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        return 0.0;
    }

    // Moves to a key point at or before seconds (the decoder's next frames
    // start there); a file that cannot seek is opened again at its start.
    void Seek(double seconds) {
        const TCodecLibrary& av = Av();
        int64_t target = std::llround(std::max(0.0, seconds) * AV_TIME_BASE);
        if (FFormat->start_time != AV_NOPTS_VALUE) target += FFormat->start_time;
        if (av.avformat_seek_file(FFormat, -1, INT64_MIN, target, target, 0) < 0) {
            const std::string path = FPath;
            Open(path, FType);
            return;
        }
        av.avcodec_flush_buffers(FCodec);
        FDemuxEnd = false;
        FDecoderEnd = false;
    }

private:
    AVFormatContext* FFormat = nullptr;
    AVCodecContext* FCodec = nullptr;
    AVPacket* FPacket = nullptr;
    AVFrame* FFrame = nullptr;
    int FIndex = -1;
    AVMediaType FType = AVMEDIA_TYPE_UNKNOWN;
    std::string FPath;
    bool FDemuxEnd = false;
    bool FDecoderEnd = false;
};

} // namespace

EDirectShowError::EDirectShowError(int code) : EDirectShowError(code, DirectShowErrorName(code)) {}

EDirectShowError::EDirectShowError(int code, const std::string& name)
    : Exception("DirectShow Error\r(" + name + ")"), Code(code) {}

std::string DirectShowErrorName(int code) {
    for (const TCodeName& entry : CodeNames)
        if (entry.Code == code) return entry.Name;
    return "Unspecified error";
}

int CheckDirectShowResult(int code) {
    if (code >= 0) return code;
    if (code == AVERROR(ENOMEM)) throw EOutOfMemory();
    throw EDirectShowError(code);
}

void CheckMediaLibraries() {
    if (CodecModule().Find().empty()) throw Unusable();
}

void LoadMediaLibraries() {
    Av();
}

namespace {

// The thread of PreloadMediaLibraries and the process that started it (a
// child forked meanwhile has no such thread). Never destroyed: a thread
// still joinable at a destructor would end the program.
struct TPreload {
    std::mutex Lock;
    std::thread* Thread = nullptr;
    pid_t Owner = 0;
};

TPreload& Preload() {
    static TPreload* const preload = new TPreload;
    return *preload;
}

} // namespace

void PreloadMediaLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The module object is made first, so that it outlives the thread.
        CodecModule();
        // A process that ends without FinishMediaPreload still waits for the
        // thread before it is gone, though only after the exit hooks of the
        // libraries the thread loaded: those come later and run first.
        std::atexit(FinishMediaPreload);
        TPreload& preload = Preload();
        std::lock_guard<std::mutex> guard(preload.Lock);
        preload.Owner = getpid();
        preload.Thread = new std::thread([] {
            try {
                UsableLibrary();
            } catch (...) {
                // A failed load leaves the libraries unusable; their first
                // use reports it.
            }
        });
    });
}

void FinishMediaPreload() {
    TPreload& preload = Preload();
    std::lock_guard<std::mutex> guard(preload.Lock);
    if (preload.Thread && preload.Thread->joinable() && preload.Owner == getpid())
        preload.Thread->join();
}

TMediaPreload MediaPreloadState() {
    TPreload& preload = Preload();
    std::lock_guard<std::mutex> guard(preload.Lock);
    if (!preload.Thread || preload.Owner != getpid()) return TMediaPreload::NotStarted;
    return preload.Thread->joinable() ? TMediaPreload::Started : TMediaPreload::Finished;
}

// ---------------------------------------------------------------- audio

struct TAudioDecoder::TImpl {
    TMediaStream Media;
    int Rate = 0;
    SwrContext* Swr = nullptr;
    // What the resampler was set up for.
    AVChannelLayout InLayout{};
    int InFormat = -1;
    int InRate = 0;
    // Converted stereo samples not yet read.
    std::vector<int16_t> Pending;
    size_t PendingPos = 0;
    // Position: Base seconds plus Delivered frames.
    double Base = 0.0;
    int64_t Delivered = 0;
    // After a seek: the time asked for, until the first frame shows where
    // the decoder landed; then the frames still to drop before it.
    double SeekTarget = -1.0;
    int64_t DropFrames = 0;
    bool Drained = false;
    bool End = false;

    ~TImpl() { FreeResampler(); }

    void FreeResampler() {
        if (const TCodecLibrary* av = LoadedLibrary.load()) {
            av->swr_free(&Swr);
            av->av_channel_layout_uninit(&InLayout);
        }
        InFormat = -1;
        InRate = 0;
    }

    void Reset() {
        FreeResampler();
        Pending.clear();
        PendingPos = 0;
        Delivered = 0;
        DropFrames = 0;
        Drained = false;
        End = false;
    }

    void SetUpResampler(const AVFrame* frame) {
        const TCodecLibrary& av = Av();
        AVChannelLayout layout{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels == 0)
            av.av_channel_layout_default(&layout, std::max(1, frame->ch_layout.nb_channels));
        else
            CheckDirectShowResult(av.av_channel_layout_copy(&layout, &frame->ch_layout));
        if (Swr && InFormat == frame->format && InRate == frame->sample_rate &&
            av.av_channel_layout_compare(&layout, &InLayout) == 0) {
            av.av_channel_layout_uninit(&layout);
            return;
        }
        FreeResampler();
        InLayout = layout;
        InFormat = frame->format;
        InRate = frame->sample_rate;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        CheckDirectShowResult(
            av.swr_alloc_set_opts2(&Swr, &stereo, AV_SAMPLE_FMT_S16, Rate, &InLayout,
                                   static_cast<AVSampleFormat>(InFormat), InRate, 0, nullptr));
        CheckDirectShowResult(av.swr_init(Swr));
    }

    // Converts a frame (or, with none, what the resampler still holds) and
    // appends it to Pending, less the frames to drop after a seek.
    void Convert(const AVFrame* frame) {
        if (!Swr) return;
        const TCodecLibrary& av = Av();
        const int inSamples = frame ? frame->nb_samples : 0;
        const int room = av.swr_get_out_samples(Swr, inSamples);
        if (room <= 0) return;
        const size_t start = Pending.size();
        Pending.resize(start + 2 * static_cast<size_t>(room));
        uint8_t* out = reinterpret_cast<uint8_t*>(Pending.data() + start);
        const int made = CheckDirectShowResult(av.swr_convert(
            Swr, &out, room, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
            inSamples));
        Pending.resize(start + 2 * static_cast<size_t>(made));
        const int64_t drop = std::min<int64_t>(DropFrames, made);
        if (drop > 0) {
            Pending.erase(Pending.begin() + static_cast<ptrdiff_t>(start),
                          Pending.begin() + static_cast<ptrdiff_t>(start + 2 * drop));
            DropFrames -= drop;
        }
    }

    // The first frame after a seek tells where the decoder landed.
    void PlaceAfterSeek(const AVFrame* frame) {
        if (SeekTarget < 0) return;
        const double landed = Media.FrameTime(frame);
        if (landed >= 0 && landed < SeekTarget)
            DropFrames = std::llround((SeekTarget - landed) * Rate);
        else if (landed > SeekTarget)
            Base = landed;
        SeekTarget = -1.0;
    }

    // Fills Pending; false at the end of the stream.
    bool Refill() {
        const TCodecLibrary& av = Av();
        while (!Drained) {
            if (Media.Decode()) {
                AVFrame* frame = Media.Frame();
                PlaceAfterSeek(frame);
                SetUpResampler(frame);
                Convert(frame);
                av.av_frame_unref(frame);
            } else {
                Convert(nullptr);
                Drained = true;
            }
            if (PendingPos < Pending.size()) return true;
        }
        return false;
    }
};

TAudioDecoder::TAudioDecoder() : FImpl(std::make_unique<TImpl>()) {}
TAudioDecoder::~TAudioDecoder() = default;

void TAudioDecoder::Open(const std::string& path, int sampleRate) {
    Close();
    if (sampleRate < 1) throw EDirectShowError(AVERROR(EINVAL));
    FImpl->Media.Open(path, AVMEDIA_TYPE_AUDIO);
    FImpl->Rate = sampleRate;
    FImpl->SeekTarget = 0.0; // the sound may start after the file's pictures
}

void TAudioDecoder::Close() {
    FImpl->Media.Close();
    FImpl->Reset();
    FImpl->Base = 0.0;
    FImpl->SeekTarget = -1.0;
}

bool TAudioDecoder::IsOpen() const { return FImpl->Media.IsOpen(); }
int TAudioDecoder::SampleRate() const { return FImpl->Rate; }

int TAudioDecoder::Read(int16_t* out, int frames) {
    TImpl& d = *FImpl;
    if (!d.Media.IsOpen()) return 0;
    int written = 0;
    while (written < frames) {
        if (d.PendingPos >= d.Pending.size()) {
            d.Pending.clear();
            d.PendingPos = 0;
            if (!d.Refill()) break;
        }
        const int available = static_cast<int>((d.Pending.size() - d.PendingPos) / 2);
        const int count = std::min(available, frames - written);
        std::memcpy(out + 2 * written, d.Pending.data() + d.PendingPos, sizeof(int16_t) * 2 * count);
        d.PendingPos += 2 * static_cast<size_t>(count);
        written += count;
    }
    d.Delivered += written;
    if (written < frames) d.End = true;
    return written;
}

bool TAudioDecoder::AtEnd() const { return FImpl->End; }

void TAudioDecoder::Rewind() { Seek(0.0); }

void TAudioDecoder::Seek(double seconds) {
    TImpl& d = *FImpl;
    if (!d.Media.IsOpen()) return;
    seconds = std::max(0.0, seconds);
    d.Media.Seek(seconds - SeekPreroll);
    d.Reset();
    d.Base = seconds;
    d.SeekTarget = seconds;
}

double TAudioDecoder::Position() const {
    const TImpl& d = *FImpl;
    return d.Rate > 0 ? d.Base + static_cast<double>(d.Delivered) / d.Rate : 0.0;
}

double TAudioDecoder::Duration() const { return FImpl->Media.IsOpen() ? FImpl->Media.Duration() : 0.0; }

// ---------------------------------------------------------------- video

struct TVideoDecoder::TImpl {
    TMediaStream Media;
    SwsContext* Sws = nullptr;
    int OutWidth = 0;
    int OutHeight = 0;
    bool HasAudio = false;
    bool End = false;
    double LastTime = -1.0; // of the frame before, for a frame without a time
    double Rate = 0.0;

    ~TImpl() { FreeScaler(); }
    double FrameStep() const { return Rate > 0 ? 1.0 / Rate : 0.04; }
    void FreeScaler() {
        if (const TCodecLibrary* av = LoadedLibrary.load()) av->sws_freeContext(Sws);
        Sws = nullptr;
    }

    void Scale(const AVFrame* source, TVideoFrame& frame) {
        const TCodecLibrary& av = Av();
        Sws = av.sws_getCachedContext(
            Sws, source->width, source->height, static_cast<AVPixelFormat>(source->format),
            OutWidth, OutHeight, AV_PIX_FMT_RGB565, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!Sws) throw EDirectShowError(AVERROR(EINVAL));
        // The scaler writes aligned rows; the frame keeps them packed.
        const int stride = (OutWidth * 2 + 63) / 64 * 64;
        std::vector<uint8_t> rows(static_cast<size_t>(stride) * OutHeight + 64);
        uint8_t* aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(rows.data()) + 63) & ~uintptr_t(63));
        uint8_t* planes[4] = {aligned, nullptr, nullptr, nullptr};
        int lines[4] = {stride, 0, 0, 0};
        av.sws_scale(Sws, source->data, source->linesize, 0, source->height, planes, lines);
        frame.Width = OutWidth;
        frame.Height = OutHeight;
        frame.Pixels.resize(static_cast<size_t>(OutWidth) * OutHeight);
        for (int y = 0; y < OutHeight; ++y)
            std::memcpy(frame.Pixels.data() + static_cast<size_t>(y) * OutWidth, aligned + static_cast<size_t>(y) * stride,
                        static_cast<size_t>(OutWidth) * 2);
    }
};

TVideoDecoder::TVideoDecoder() : FImpl(std::make_unique<TImpl>()) {}
TVideoDecoder::~TVideoDecoder() = default;

void TVideoDecoder::Open(const std::string& path) {
    Close();
    FImpl->Media.Open(path, AVMEDIA_TYPE_VIDEO);
    const AVCodecContext* codec = FImpl->Media.Codec();
    if (codec->width <= 0 || codec->height <= 0) {
        Close();
        throw EDirectShowError(AVERROR_INVALIDDATA);
    }
    FImpl->OutWidth = codec->width;
    FImpl->OutHeight = codec->height;
    FImpl->HasAudio = FImpl->Media.HasStream(AVMEDIA_TYPE_AUDIO);
    FImpl->Rate = FrameRate();
}

void TVideoDecoder::Close() {
    FImpl->Media.Close();
    FImpl->FreeScaler();
    FImpl->OutWidth = FImpl->OutHeight = 0;
    FImpl->HasAudio = false;
    FImpl->End = false;
    FImpl->LastTime = -1.0;
    FImpl->Rate = 0.0;
}

bool TVideoDecoder::IsOpen() const { return FImpl->Media.IsOpen(); }
int TVideoDecoder::SourceWidth() const { return IsOpen() ? FImpl->Media.Codec()->width : 0; }
int TVideoDecoder::SourceHeight() const { return IsOpen() ? FImpl->Media.Codec()->height : 0; }

double TVideoDecoder::FrameRate() const {
    if (!IsOpen()) return 0.0;
    const AVStream* stream = FImpl->Media.Stream();
    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
    return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
}

double TVideoDecoder::Duration() const { return IsOpen() ? FImpl->Media.Duration() : 0.0; }
bool TVideoDecoder::HasAudio() const { return FImpl->HasAudio; }

void TVideoDecoder::SetOutputSize(int width, int height) {
    if (width < 1 || height < 1) throw EDirectShowError(AVERROR(EINVAL));
    FImpl->OutWidth = width;
    FImpl->OutHeight = height;
}

bool TVideoDecoder::NextFrame(TVideoFrame& frame) {
    TImpl& d = *FImpl;
    if (!d.Media.IsOpen() || d.End) return false;
    if (!d.Media.Decode()) {
        d.End = true;
        return false;
    }
    AVFrame* source = d.Media.Frame();
    const TCodecLibrary& av = Av();
    try {
        const double time = d.Media.FrameTime(source);
        if (time >= 0)
            frame.Time = time;
        else if (d.LastTime >= 0)
            frame.Time = d.LastTime + d.FrameStep();
        else
            frame.Time = 0.0;
        d.LastTime = frame.Time;
        d.Scale(source, frame);
    } catch (...) {
        av.av_frame_unref(source);
        throw;
    }
    av.av_frame_unref(source);
    return true;
}

bool TVideoDecoder::AtEnd() const { return FImpl->End; }

void TVideoDecoder::Rewind() {
    if (!IsOpen()) return;
    FImpl->Media.Seek(0.0);
    FImpl->End = false;
    FImpl->LastTime = -1.0;
}

std::unique_ptr<TAudioDecoder> TVideoDecoder::OpenAudio(int sampleRate) const {
    if (!FImpl->HasAudio) return nullptr;
    auto audio = std::make_unique<TAudioDecoder>();
    audio->Open(FImpl->Media.Path(), sampleRate);
    return audio;
}

} // namespace kivo
