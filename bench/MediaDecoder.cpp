// Decoding cost of MP3 music and of movie frames scaled to the picture.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/MediaDecoder.h"
#include "support/GeneratedMedia.h"

namespace {

using namespace kivo;

// Seconds of sound decoded per second of work: items are stereo frames.
void BM_DecodeMp3(benchmark::State& state) {
    const std::string path = test::ToneMp3("bench-tone.mp3", 10.0, 440, 660);
    TAudioDecoder decoder;
    decoder.Open(path, static_cast<int>(state.range(0)));
    std::vector<int16_t> buffer(2 * 1024);
    int64_t frames = 0;
    for (auto _ : state) {
        const int got = decoder.Read(buffer.data(), 1024);
        frames += got;
        if (got < 1024) decoder.Rewind();
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_DecodeMp3)->Arg(44100)->Arg(22050);

// One movie frame decoded and scaled to 320×240 RGB565.
void BM_DecodeMovieFrame(benchmark::State& state) {
    const bool mpeg = state.range(0) == 0;
    const std::string path = test::ColourMovie(mpeg ? "bench-movie.mpg" : "bench-movie.avi",
                                               mpeg ? test::TMovieKind::Mpeg1 : test::TMovieKind::Avi, 320, 240);
    TVideoDecoder decoder;
    decoder.Open(path);
    decoder.SetOutputSize(320, 240);
    TVideoFrame frame;
    for (auto _ : state) {
        if (!decoder.NextFrame(frame)) {
            decoder.Rewind();
            decoder.NextFrame(frame);
        }
        benchmark::DoNotOptimize(frame.Pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeMovieFrame)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
