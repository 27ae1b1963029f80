// Flip of a full 320x240 board through the SDL presenter, per present: the
// nearest-neighbour scale into the window's surface and its update (or,
// with SDL_RENDER_DRIVER set, the texture upload, the renderer's stretch
// into PictureRect and the present). Every row of the picture changes each
// time, but in the OneRow case only the top one. Runs on SDL's dummy video
// driver unless SDL_VIDEODRIVER names another.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "media/NimbraDraw.h"
#include "platform/Application.h"

namespace kivo {
namespace {

void Present(benchmark::State& state, TScreenMode mode, bool zoom, bool low, bool oneRow = false) {
    Application().Reset();
    TForm form;
    TNimbraDraw draw(&form);
    draw.SetScreenMode(mode);
    draw.SetScreenZoom(zoom);
    draw.SetLowResolution(low);
    draw.Initialize();
    TNimbraBoard& board = *draw.Board();
    for (int y = 0; y < board.GetHeight(); ++y)
        for (int x = 0; x < board.GetWidth(); ++x) board.ScanLine(y)[x] = static_cast<uint16_t>(x * 7 + y * 13);
    for (auto _ : state) {
        // A new picture every time.
        const int rows = oneRow ? 1 : board.GetHeight();
        for (int y = 0; y < rows; ++y) board.ScanLine(y)[y] ^= 1;
        draw.Flip();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FlipWindow320(benchmark::State& s) { Present(s, smWindow, false, true); }
void BM_FlipWindowZoomed640(benchmark::State& s) { Present(s, smWindow, true, true); }
void BM_FlipFullScreen320(benchmark::State& s) { Present(s, smFullScreen, true, true); }
void BM_FlipFullScreen640Centred(benchmark::State& s) { Present(s, smFullScreen, false, false); }
void BM_FlipFullScreen320OneRow(benchmark::State& s) { Present(s, smFullScreen, true, true, true); }
BENCHMARK(BM_FlipWindow320)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlipWindowZoomed640)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlipFullScreen320)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlipFullScreen640Centred)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlipFullScreen320OneRow)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kivo

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
