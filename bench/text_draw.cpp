// Drawing the text of a full message window: four lines of 38 bytes of
// kanji, kana and ASCII, with the glyph cache warm.
#include <benchmark/benchmark.h>

#include <string>

#include "media/GR_System.h"
#include "support/DemoSkin.h"

namespace {

const std::string Lines[4] = {
    // "勇者アレンはHP 120の傷を負った! Oh!!Ah"
    "\x97\x45\x8e\xd2\x83\x41\x83\x8c\x83\x93\x82\xcd\x48\x50\x20\x31\x32\x30\x82\xcc\x8f\x9d"
    "\x82\xf0\x95\x89\x82\xc1\x82\xbd\x21\x20\x4f\x68\x21\x21" "Ah",
    // "Level 5 に上がった。攻撃力+3 防御+2 OK"
    "\x4c\x65\x76\x65\x6c\x20\x35\x20\x82\xc9\x8f\xe3\x82\xaa\x82\xc1\x82\xbd\x81\x42\x8d\x55"
    "\x8c\x82\x97\xcd\x2b\x33\x20\x96\x68\x8c\xe4\x2b\x32\x20" "OK",
    // "宝箱から$Aポーション x2 を手に入れた!!"
    "\x95\xf3\x94\xa0\x82\xa9\x82\xe7\x24\x41\x83\x7c\x81\x5b\x83\x56\x83\x87\x83\x93\x20\x78"
    "\x32\x20\x82\xf0\x8e\xe8\x82\xc9\x93\xfc\x82\xea\x82\xbd" "!!",
    // "次の町まであと 12km、急ごう。 OK? ...!"
    "\x8e\x9f\x82\xcc\x92\xac\x82\xdc\x82\xc5\x82\xa0\x82\xc6\x20\x31\x32\x6b\x6d\x81\x41\x8b"
    "\x7d\x82\xb2\x82\xa4\x81\x42\x20\x4f\x4b\x3f\x20\x2e\x2e\x2e" "!",
};

void BM_MessageWindowText(benchmark::State& state) {
    kivo::TQyrSystemGraphic graphic;
    kivo::test::MakeDemoSkin(graphic.System);
    kivo::TNimbraSheet window;
    window.SetSize(320, 80);
    for (const std::string& line : Lines)
        if (line.size() != 38) state.SkipWithError("a line is not 38 bytes");
    auto draw = [&] {
        for (int i = 0; i < 4; ++i) graphic.DrawText(window, 8, 8 + 16 * i, Lines[i], i);
    };
    draw(); // warms the glyph cache
    for (auto _ : state) {
        draw();
        benchmark::DoNotOptimize(window.Pixels());
    }
}
BENCHMARK(BM_MessageWindowText)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
