// Indexed images generated for the drawing tests of the game graphics, and a
// game folder of the test's own that the resource lookup searches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/MapBuilder.h"
#include "support/ScratchFolder.h"

namespace kivo::test {

// Pixel indices, row by row.
struct TIndexedImage {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Pixels;

    uint8_t& At(int32_t x, int32_t y) { return Pixels[static_cast<size_t>(x + y * Width)]; }
    // Every pixel of the rectangle := index.
    void Fill(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t index);
    // Copies the rectangle at (sx, sy) to (dx, dy).
    void Copy(int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx, int32_t dy);
};

// An image whose pixel indices (1..255, never 0) change with every pixel
// in a way no shift of a rectangle repeats.
TIndexedImage PatternImage(int32_t width, int32_t height);
// The image as an XYZ file whose palette gives every index its own RGB565
// colour.
std::vector<uint8_t> IndexedXyzFile(const TIndexedImage& image);

// A game folder (GameFolder, the executable's folder) with a settings store
// and a temporary folder inside the scratch folder; restored afterwards.
class TGameFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes the image as <folder>/<name>.xyz of the game folder.
    void WriteImage(const std::string& folder, const std::string& name, const TIndexedImage& image);

    TScratchFolder Scratch;
    std::optional<TScopedTempDir> Temp;
    std::string Game;
};

} // namespace kivo::test
