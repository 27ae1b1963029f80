// Decoding speed of a 640×480 8-bit PNG and XYZ image, in MB/s of pixels.
#include <benchmark/benchmark.h>

#include <random>

#include "media/NimbraPng.h"
#include "media/NimbraXyz.h"
#include "platform/Stream.h"

namespace {

constexpr int Width = 640;
constexpr int Height = 480;

// An image like a game's: runs of colours with some noise.
kivo::TBitmap MakeImage() {
    kivo::TBitmap bitmap;
    bitmap.SetSize(Width, Height);
    std::mt19937 random(1);
    for (int i = 0; i < 256; ++i)
        bitmap.Palette()[i] = kivo::TPaletteEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3),
                                                  static_cast<uint8_t>(i * 7), 0};
    for (int y = 0; y < Height; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < Width; ++x)
            row[x] = static_cast<uint8_t>((x / 16 + y / 16) * 5 + (random() % 8 == 0 ? random() % 4 : 0));
    }
    return bitmap;
}

template <void (*Write)(const kivo::TBitmap&, kivo::TStream&), void (*Read)(kivo::TBitmap&, kivo::TStream&)>
void Decode(benchmark::State& state) {
    kivo::TMemoryStream file;
    Write(MakeImage(), file);
    kivo::TBitmap bitmap;
    for (auto _ : state) {
        file.SetPosition(0);
        Read(bitmap, file);
        benchmark::DoNotOptimize(bitmap.Pixels());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Width * Height);
    state.counters["file_bytes"] = static_cast<double>(file.GetSize());
}

void BM_DecodePng8(benchmark::State& state) { Decode<kivo::WritePng, kivo::ReadPng>(state); }
void BM_DecodeXyz(benchmark::State& state) { Decode<kivo::WriteXyz, kivo::ReadXyz>(state); }

BENCHMARK(BM_DecodePng8);
BENCHMARK(BM_DecodeXyz);

} // namespace

BENCHMARK_MAIN();
