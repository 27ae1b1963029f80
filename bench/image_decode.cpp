// Decoding speed of a 640×480 8-bit PNG and XYZ image, in MB/s of pixels,
// and the cost of a BMP whose short RLE body ends a picture of 3 × 16,777,218
// pixels early (the rows it never reaches stay at index 0).
#include <benchmark/benchmark.h>

#include <iterator>
#include <random>
#include <vector>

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

// The tall picture: 3 × 16,777,218, RLE8, a body of two rows and the end.
kivo::TMemoryStream TallRleFile() {
    const uint8_t bytes[] = {
        'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0, 40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 1, 1, 0,
        8, 0, 1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 255, 128, 64, 0, 3, 1, 0, 0, 2, 1, 0, 1};
    return kivo::TMemoryStream(std::vector<uint8_t>(std::begin(bytes), std::end(bytes)));
}

void BM_DecodeTallShortRle8(benchmark::State& state) {
    kivo::TMemoryStream file = TallRleFile();
    for (auto _ : state) {
        kivo::TBitmap bitmap;
        file.SetPosition(0);
        kivo::ReadBmp(bitmap, file);
        benchmark::DoNotOptimize(bitmap.Pixels());
    }
}

void BM_DecodePng8(benchmark::State& state) { Decode<kivo::WritePng, kivo::ReadPng>(state); }
void BM_DecodeXyz(benchmark::State& state) { Decode<kivo::WriteXyz, kivo::ReadXyz>(state); }

BENCHMARK(BM_DecodePng8);
BENCHMARK(BM_DecodeXyz);
BENCHMARK(BM_DecodeTallShortRle8)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
