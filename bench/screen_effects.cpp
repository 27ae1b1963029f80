// A heavy field frame of the screen effects: the weather at full strength
// (updated and drawn) and 20 pictures of 64 x 64, 10 of them rotating at
// 150 %, the others half transparent, all updated and drawn on the screen
// board. Also the weather alone and the pictures alone.
#include <benchmark/benchmark.h>

#include <vector>

#include "game/QGD_Picture.h"
#include "game/QGD_Screen.h"
#include "platform/Bitmap.h"
#include "platform/Random.h"
#include "support/ScratchGameFolder.h"

namespace {

using namespace kivo;

// Sets up the state each benchmark starts from. Folder is declared first and so destroyed last,
// after the screen and the pictures; the destructor clears the GameScreen pointer while Screen
// still exists.
struct TScene {
    TScene() {
        // The fixed seed gives each run the same random sequence, so timings of two runs compare
        // the same work.
        RandSeed(5);
        TBitmap bmp;
        bmp.SetSize(64, 64);
        std::vector<TPaletteEntry> pal(256);
        for (int k = 0; k < 256; ++k)
            pal[k] = TPaletteEntry{uint8_t(k), uint8_t(255 - k), uint8_t(k * 7), 0};
        bmp.SetPalette(pal.data(), 256);
        // The index steps by 4 along x and by 1 along y and wraps at 256: x = 63, y = 63 gives 315
        // & 255 = 59.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                bmp.ScanLine(y)[x] = uint8_t((x * 4 + y) & 255);
        bmp.SaveToFile(Folder.File("Picture/Disc.bmp"));
        GameScreen = &Screen;
        // The places run diagonally and overlap: picture 1 is at (34, 48), picture 10 at (160,
        // 120) and picture 20 at (300, 200). Numbers 1 to 10 rotate, 11 to 20 stay at 100 % and
        // half transparent.
        for (int n = 1; n <= 20; ++n) {
            const bool rotating = n <= 10;
            Pictures.ItemByNumber(n)->Show(
                "Disc", 20 + 14 * n, 40 + 8 * n, false, rotating ? 150 : 100, rotating ? 0 : 50, 0,
                true, 100, 100, 100, 100, rotating ? peRotation : peNone, rotating ? 3 : 0);
        }
    }
    ~TScene() { GameScreen = nullptr; }

    test::TScratchGameFolder Folder;
    TQyrgScreen Screen;
    TQyrgPicture Pictures;
    TNimbraBoard Board{320, 240};
    TPictureCovers Covers;
};

void BM_HeavyFrame(benchmark::State& state) {
    TScene scene;
    scene.Screen.SetWeather(static_cast<int32_t>(state.range(0)), 2);
    for (auto _ : state) {
        scene.Screen.Update();
        scene.Pictures.UpdateAll();
        scene.Screen.DrawWeather(scene.Board);
        // FindCovers comes after UpdateAll, so that it works on this frame's pictures, and before
        // DrawAll, which takes the same Covers.
        scene.Pictures.FindCovers(scene.Board, scene.Covers);
        scene.Pictures.DrawAll(scene.Board, scene.Covers);
        // Keeps the compiler from dropping draws whose pixels nothing else reads.
        benchmark::DoNotOptimize(scene.Board.GetBits());
    }
}
BENCHMARK(BM_HeavyFrame)
    ->ArgName("weather")
    ->Arg(wkRain)
    ->Arg(wkSnow)
    ->Arg(wkFog)
    ->Arg(wkSandstorm)
    ->Unit(benchmark::kMicrosecond);

void BM_WeatherOnly(benchmark::State& state) {
    TScene scene;
    scene.Screen.SetWeather(static_cast<int32_t>(state.range(0)), 2);
    for (auto _ : state) {
        scene.Screen.Update();
        scene.Screen.DrawWeather(scene.Board);
        benchmark::DoNotOptimize(scene.Board.GetBits());
    }
}
BENCHMARK(BM_WeatherOnly)
    ->ArgName("weather")
    ->Arg(wkRain)
    ->Arg(wkSnow)
    ->Arg(wkFog)
    ->Arg(wkSandstorm)
    ->Unit(benchmark::kMicrosecond);

void BM_TwentyPictures(benchmark::State& state) {
    TScene scene;
    for (auto _ : state) {
        scene.Pictures.UpdateAll();
        scene.Pictures.FindCovers(scene.Board, scene.Covers);
        scene.Pictures.DrawAll(scene.Board, scene.Covers);
        benchmark::DoNotOptimize(scene.Board.GetBits());
    }
}
BENCHMARK(BM_TwentyPictures)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
