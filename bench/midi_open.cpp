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

void BM_OpenLoopMarks(benchmark::State& state) {
    Open(state, kivo::test::MidiWithLoopMarks(99000), "bench-marks.mid");
}
void BM_OpenManyTracks(benchmark::State& state) {
    Open(state, kivo::test::MidiWithManyTracks(65535), "bench-tracks.mid");
}

} // namespace

BENCHMARK(BM_OpenLoopMarks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenManyTracks)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
