/*
 * Draws palette-indexed images, packs them as XYZ files and gives each test a game folder to load
 * them from. SetUp points the executable path and GameFolder at a scratch folder, and WriteImage
 * writes below that same folder. TearDown clears both before it releases the temporary folder.
 */
#include "support/GeneratedSheets.h"

#include <cstdlib>

#include "media/RuntimeData.h"
#include "platform/Folders.h"
#include "support/PngBuilder.h"

namespace kivo::test {

void TIndexedImage::Fill(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t index) {
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i) At(x + i, y + j) = index;
}

void TIndexedImage::Copy(int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx, int32_t dy) {
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i) At(dx + i, dy + j) = At(sx + i, sy + j);
}

TIndexedImage PatternImage(int32_t width, int32_t height) {
    TIndexedImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height))};
    // Values run from 1 to 255, so index 0 does not occur: x = 2, y = 1 gives 1 + (12 + 7 + 2 + 1)
    // % 255 = 23.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            image.At(x, y) = static_cast<uint8_t>(1 + (3 * x * x + 7 * y + x * y + 5 * y * y / 3) % 255);
    return image;
}

std::vector<uint8_t> IndexedXyzFile(const TIndexedImage& image) {
    std::vector<uint8_t> data;
    // Every index gets its own colour, so a wrong index shows: 37 becomes red 40, green 32.
    for (int32_t i = 0; i < 256; ++i) {
        data.push_back(static_cast<uint8_t>((i & 31) << 3));
        data.push_back(static_cast<uint8_t>((i >> 5) << 5));
        data.push_back(0);
    }
    data.insert(data.end(), image.Pixels.begin(), image.Pixels.end());
    return XyzFile(static_cast<uint16_t>(image.Width), static_cast<uint16_t>(image.Height), data);
}

void TGameFolderTest::SetUp() {
    setenv("XDG_CONFIG_HOME", (Scratch.Path() + "config").c_str(), 1);
    Temp.emplace(Scratch.MakeFolder("tmp"));
    Game = Scratch.MakeFolder("Game") + "/";
    SetExecutablePath((Game + "player").c_str());
    GameFolder = Game;
}

void TGameFolderTest::TearDown() {
    GameFolder.clear();
    SetExecutablePath(nullptr);
    Temp.reset();
}

void TGameFolderTest::WriteImage(const std::string& folder, const std::string& name,
                                 const TIndexedImage& image) {
    Scratch.Write("Game/" + folder + "/" + name + ".xyz", IndexedXyzFile(image));
}

} // namespace kivo::test
