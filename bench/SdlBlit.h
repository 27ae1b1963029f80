// The yardstick of the drawing benchmarks: SDL2's own colour-keyed 8-to-16
// bit blit of a full-screen 320 x 240 picture of random indices (about a
// quarter of them the key, index 0) with a palette of random colours. A
// program that registers BM_SdlKeyedBlit measures its own figures against
// it in the same run. Header only: every .cpp in this folder is a benchmark
// binary of its own.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "media/NimbraSheet.h"
#include "platform/SdlReferenceBlit.h"

namespace kivo::bench {

constexpr int BlitWidth = 320, BlitHeight = 240;

struct TRandomPicture {
    TNimbraSheet Sheet;
    std::vector<uint8_t> Palette = std::vector<uint8_t>(768);
    TRandomPicture() {
        std::mt19937 random(5);
        Sheet.SetSize(BlitWidth, BlitHeight);
        for (int y = 0; y < BlitHeight; ++y)
            for (int x = 0; x < BlitWidth; ++x) {
                const uint32_t r = random();
                Sheet.ScanLine(y)[x] = (r & 3) == 0 ? 0 : static_cast<uint8_t>(1 + (r >> 8) % 255);
            }
        for (int i = 0; i < 256; ++i) {
            for (int c = 0; c < 3; ++c) Palette[3 * i + c] = static_cast<uint8_t>(random());
            Sheet.SetPaletteEntry(i, Palette[3 * i], Palette[3 * i + 1], Palette[3 * i + 2]);
        }
        Sheet.UpdateColorTable();
    }
};

inline TRandomPicture& RandomPicture() {
    static TRandomPicture picture;
    return picture;
}

inline void BM_SdlKeyedBlit(benchmark::State& state) {
    TRandomPicture& picture = RandomPicture();
    TSdlReferenceBlit sdl(BlitWidth, BlitHeight, picture.Sheet.Pixels(), picture.Palette.data());
    for (auto _ : state) {
        sdl.Blit();
        benchmark::DoNotOptimize(sdl.Target());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * BlitWidth * BlitHeight);
}

} // namespace kivo::bench
