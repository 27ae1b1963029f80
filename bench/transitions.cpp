// Whole screen transitions (41 frames each, on the virtual clock so that the
// frame waits cost next to nothing): the cross-fade, the block, zoom, mosaic
// and wave kinds, and the bare frame loop of the kind that draws nothing.
#include <memory>

#include <benchmark/benchmark.h>

#include "app/QS_Base.h"
#include "media/NimbraDraw.h"
#include "platform/Random.h"
#include "support/TestPlatform.h"

using namespace kivo;

namespace {

class TBarsScene : public TQyrScene {
public:
    void Update() override {}
    void Draw() override {
        for (int i = 0; i < 16; ++i)
            ScreenBoard().FillRect(TRect{i * 20, 0, i * 20 + 20, 240},
                                   RGBColor(static_cast<uint8_t>(i * 16), 128,
                                            static_cast<uint8_t>(255 - i * 16)));
    }
};

void BM_ShowScreen(benchmark::State& state) {
    TTestPlatform platform;
    TForm form;
    TNimbraDraw draw(&form);
    draw.SetFrameRate(60);
    draw.SetMaxLag(20);
    draw.SetScreenMode(smWindow);
    draw.Initialize();
    GameDraw = &draw;
    RandSeed(1);
    TBarsScene scene;
    const auto kind = static_cast<uint8_t>(state.range(0));
    for (auto _ : state) {
        draw.Board()->Brightness = 100;
        scene.ShowScreen(kind);
        benchmark::DoNotOptimize(draw.Board()->GetBits());
    }
    state.SetItemsProcessed(state.iterations() * TQyrScene::TransitionFrames);
    GameDraw = nullptr;
}

} // namespace

BENCHMARK(BM_ShowScreen)
    ->ArgName("kind")
    ->Arg(trFade)
    ->Arg(trRandomBlocks)
    ->Arg(trDivideCross)
    ->Arg(trZoom)
    ->Arg(trMosaic)
    ->Arg(trWave)
    ->Arg(trNone)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
