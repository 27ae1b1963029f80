// The board's draws of a full-screen 320x240 sheet and the colour-table
// rebuild, beside SDL2's own colour-keyed 8-to-16-bit blit of the same
// picture, so the ratio is measured in one run.
#include <benchmark/benchmark.h>

#include "SdlBlit.h"
#include "media/NimbraSheet.h"

using namespace kivo;

namespace {

constexpr int kW = bench::BlitWidth, kH = bench::BlitHeight;

// The picture SDL's blit draws.
bench::TRandomPicture& Picture() {
    return bench::RandomPicture();
}

template <class Draw>
void RunDraw(benchmark::State& state, uint8_t transparent, int opacity, Draw draw) {
    TNimbraSheet& sheet = Picture().Sheet;
    sheet.Transparent = transparent;
    sheet.Opacity = opacity;
    TNimbraBoard board(kW, kH);
    for (auto _ : state) {
        draw(board, sheet);
        benchmark::DoNotOptimize(board.GetBits());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}

void BM_KeyedDraw(benchmark::State& state) {
    RunDraw(state, 1, 255, [](TNimbraBoard& b, TNimbraSheet& s) { b.Draw(0, 0, s, s.GetBoundsRect()); });
}
void BM_OpaqueDraw(benchmark::State& state) {
    RunDraw(state, 0, 255, [](TNimbraBoard& b, TNimbraSheet& s) { b.Draw(0, 0, s, s.GetBoundsRect()); });
}
// The same picture with one index changed before every draw: what a picture
// that keeps changing costs, its kept colours refreshed and then paused.
void BM_OpaqueDrawChanging(benchmark::State& state) {
    uint32_t step = 0;
    RunDraw(state, 0, 255, [&step](TNimbraBoard& b, TNimbraSheet& s) {
        ++step;
        s.ScanLine(static_cast<int32_t>(step % kH))[step % kW] ^= 1;
        b.Draw(0, 0, s, s.GetBoundsRect());
    });
}
void BM_BlendedDraw(benchmark::State& state) {
    RunDraw(state, 1, 128, [](TNimbraBoard& b, TNimbraSheet& s) { b.Draw(0, 0, s, s.GetBoundsRect()); });
}
void BM_BlendedOpaqueDraw(benchmark::State& state) {
    RunDraw(state, 0, 128, [](TNimbraBoard& b, TNimbraSheet& s) { b.Draw(0, 0, s, s.GetBoundsRect()); });
}
// 1.25 times the sheet, centred: the whole board is covered.
void BM_StretchDraw(benchmark::State& state) {
    RunDraw(state, 1, 255, [](TNimbraBoard& b, TNimbraSheet& s) {
        b.StretchDraw(Rect(-40, -30, 360, 270), s, s.GetBoundsRect());
    });
}
void BM_RotateDraw(benchmark::State& state) {
    RunDraw(state, 1, 255, [](TNimbraBoard& b, TNimbraSheet& s) {
        b.DrawRotate(160, 120, s, s.GetBoundsRect(), 160, 120, 21, 1.0);
    });
}
void BM_WaveDraw(benchmark::State& state) {
    RunDraw(state, 1, 255, [](TNimbraBoard& b, TNimbraSheet& s) {
        b.DrawWave(160, 120, s, s.GetBoundsRect(), 160, 120, 8, 32, 40, 1.0);
    });
}

// The worst rebuild: gray, tones and both flashes at work (argument 1), or
// tones and flashes with the gray neutral (argument 0).
void BM_ColorTableRebuild(benchmark::State& state) {
    TNimbraSheet& sheet = Picture().Sheet;
    const bool gray = state.range(0) != 0;
    sheet.ToneControl.SetAll(120, 80, 100, gray ? 60 : 100, 31, 0, 0, 8, false);
    sheet.ScreenToneControl.SetAll(100, 110, 90, gray ? 130 : 100, 0, 0, 31, 4, false);
    sheet.Brightness = 80;
    for (auto _ : state) {
        sheet.UpdateColorTable();
        benchmark::DoNotOptimize(sheet.ColorTable.data());
        benchmark::ClobberMemory();
    }
    sheet.ToneControl.Reset(false);
    sheet.ScreenToneControl.Reset(false);
    sheet.Brightness = 100;
    sheet.UpdateColorTable();
}

} // namespace

BENCHMARK(bench::BM_SdlKeyedBlit)->Name("BM_SdlKeyedBlit")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyedDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpaqueDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpaqueDrawChanging)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlendedDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlendedOpaqueDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StretchDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RotateDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaveDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColorTableRebuild)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
