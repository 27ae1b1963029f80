// Opening crafted MIDI files: many loop marks on one tick and many tracks,
// the shapes that made the merge and the loop search quadratic.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "media/MidiPlay.h"
#include "platform/Clock.h"
#include "platform/MidiOut.h"
#include "support/AudioFiles.h"

namespace {

using TBytes = std::vector<uint8_t>;

void Be(TBytes& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

TBytes Header(int tracks) {
    TBytes b{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    Be(b, static_cast<uint32_t>(tracks), 2);
    Be(b, 96, 2);
    return b;
}

void Track(TBytes& file, const TBytes& data) {
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    Be(file, static_cast<uint32_t>(data.size()), 4);
    file.insert(file.end(), data.begin(), data.end());
}

TBytes LoopMarks(int n) {
    TBytes data{0x00, 0x90, 60, 1, 0x01, 0xB0, 111, 0};
    for (int i = 1; i < n; ++i) data.insert(data.end(), {0x00, 111, 0});
    TBytes file = Header(1);
    Track(file, data);
    return file;
}

TBytes ManyTracks(int n) {
    TBytes file = Header(n);
    for (int t = 0; t < n; ++t) {
        TBytes data;
        kivo::test::AppendVarLen(data, static_cast<uint32_t>((t * 7919) % 1000));
        data.insert(data.end(), {static_cast<uint8_t>(0x90 | (t & 15)), static_cast<uint8_t>(t & 127), 1});
        Track(file, data);
    }
    return file;
}

void Open(benchmark::State& state, const TBytes& file, const char* name) {
    const std::string path = kivo::test::OutputPath(name);
    kivo::test::WriteFile(path, file);
    kivo::TVirtualClock clock(1000);
    kivo::SetClock(&clock);
    kivo::TRecordingMidiOut out;
    kivo::TMidiPlayer player(&out, false);
    for (auto _ : state) {
        player.Open(path);
        benchmark::DoNotOptimize(player.EventCount());
    }
    kivo::SetClock(nullptr);
}

void BM_OpenLoopMarks(benchmark::State& state) { Open(state, LoopMarks(99000), "bench-marks.mid"); }
void BM_OpenManyTracks(benchmark::State& state) { Open(state, ManyTracks(65535), "bench-tracks.mid"); }

} // namespace

BENCHMARK(BM_OpenLoopMarks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenManyTracks)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
