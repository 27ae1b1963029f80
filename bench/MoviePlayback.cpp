// Cost of a whole movie played by the drawing component on the virtual clock:
// every frame decoded, scaled into the movie's rectangle and presented over
// the picture (the sound is left out: no mixer device is opened).
#include <benchmark/benchmark.h>

#include "media/NimbraDraw.h"
#include "platform/AudioMixer.h"
#include "support/GeneratedMedia.h"
#include "support/TestPlatform.h"

namespace {

using namespace kivo;

// Items are movie frames (75 MPEG-1 frames of 320x240 a run).
void BM_PlayMovie(benchmark::State& state) {
    const bool zoom = state.range(0) != 0;
    const std::string movie = test::ColourMovie("bench-movie.mpg", test::TMovieKind::Mpeg1, 320, 240, false);
    TTestPlatform platform;
    TForm form;
    TNimbraDraw draw(&form, platform.Services);
    draw.SetScreenMode(smWindow);
    draw.SetScreenZoom(zoom);
    draw.Initialize();
    TAudioMixer silent(44100);
    draw.MovieMixer = &silent;
    int frames = 0;
    for (auto _ : state) {
        const int before = platform.Display.Recorder.PresentCount;
        draw.PlayMovie(movie, 0, 0, 320, 240);
        frames += platform.Display.Recorder.PresentCount - before;
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_PlayMovie)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
