// Draws the player's start-up logo and writes it as an XYZ image:
//   kivo_make_logo <output.xyz>
// A night-blue field with a soft glow, a ring with a four-pointed star, the
// name "KIVO" in gold and the word "PLAYER" under a thin line. 320x240, one
// palette of 256 colours.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "PixelFont.h"

namespace {

constexpr int W = 320;
constexpr int H = 240;

// Palette ranges.
constexpr int Sky = 1;      // 1..64: background, dark to light
constexpr int Gold = 80;    // 80..111: the name, top to bottom
constexpr int Ring = 120;   // 120..151: the ring and star, dim to bright
constexpr int Shadow = 160; // the name's shadow
constexpr int White = 161;

struct TImage {
    std::vector<uint8_t> Pixels = std::vector<uint8_t>(W * H, 0);
    uint8_t Palette[256][3]{};
    void Put(int x, int y, int index) {
        if (x >= 0 && y >= 0 && x < W && y < H) Pixels[y * W + x] = static_cast<uint8_t>(index);
    }
    int Get(int x, int y) const { return Pixels[y * W + x]; }
};

void SetColour(TImage& image, int index, double r, double g, double b) {
    image.Palette[index][0] = static_cast<uint8_t>(std::clamp(r, 0.0, 255.0));
    image.Palette[index][1] = static_cast<uint8_t>(std::clamp(g, 0.0, 255.0));
    image.Palette[index][2] = static_cast<uint8_t>(std::clamp(b, 0.0, 255.0));
}

void Draw(TImage& image) {
    for (int i = 0; i < 64; ++i)
        SetColour(image, Sky + i, 4 + i * 0.5, 6 + i * 0.9, 18 + i * 1.6);
    for (int i = 0; i < 32; ++i)
        SetColour(image, Gold + i, 255 - i * 2, 236 - i * 4, 140 - i * 3.5);
    for (int i = 0; i < 32; ++i)
        SetColour(image, Ring + i, 40 + i * 6, 90 + i * 5, 140 + i * 3.5);
    SetColour(image, Shadow, 2, 3, 10);
    SetColour(image, White, 255, 255, 255);

    // The glow: brighter toward a point above the centre.
    const double cx = 160, cy = 92;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double d = std::hypot(x - cx, (y - cy) * 1.3);
            const double t = std::clamp(1.0 - d / 190.0, 0.0, 1.0);
            // A fine dither keeps the gradient free of bands.
            const double dither = ((x * 7 + y * 13) % 5) / 5.0;
            image.Put(x, y, Sky + std::clamp(static_cast<int>(t * t * 63 + dither), 0, 63));
        }

    // A few stars, placed by a fixed sequence.
    uint32_t seed = 12345;
    for (int i = 0; i < 70; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int x = static_cast<int>((seed >> 8) % W);
        seed = seed * 1103515245u + 12345u;
        const int y = static_cast<int>((seed >> 8) % H);
        if (std::hypot(x - cx, y - cy) > 60) image.Put(x, y, Ring + 10 + i % 20);
    }

    // The ring and the star inside it.
    const double ringY = 70;
    for (int y = 20; y < 122; ++y)
        for (int x = 100; x < 220; ++x) {
            const double d = std::hypot(x - cx, y - ringY);
            const double band = std::abs(d - 38.0);
            if (band < 3.0) image.Put(x, y, Ring + static_cast<int>(31 - band * 6));
            // Four-pointed star: |dx|^0.5 + |dy|^0.5 below a bound.
            const double dx = std::abs(x - cx) / 30.0, dy = std::abs(y - ringY) / 30.0;
            const double s = std::sqrt(dx) + std::sqrt(dy);
            if (s < 1.0) image.Put(x, y, Ring + std::clamp(static_cast<int>(31 - s * 22), 0, 31));
        }
    image.Put(static_cast<int>(cx), static_cast<int>(ringY), White);

    // The name, with a shadow two pixels down and right.
    const std::string name = "KIVO";
    const int scale = 8;
    const int nameX = (W - kivo::art::TextWidth(name, scale)) / 2;
    const int nameY = 128;
    kivo::art::DrawPixelText(name, nameX + 3, nameY + 3, scale,
                             [&](int x, int y) { image.Put(x, y, Shadow); });
    kivo::art::DrawPixelText(name, nameX, nameY, scale, [&](int x, int y) {
        const int row = (y - nameY) * 32 / (7 * scale);
        // A highlight on the top-left edge of each font pixel.
        const bool edge = (x - nameX) % scale == 0 || (y - nameY) % scale == 0;
        image.Put(x, y, Gold + std::clamp(row - (edge ? 6 : 0), 0, 31));
    });

    // The line and the word under it.
    for (int x = 96; x < 224; ++x)
        image.Put(x, 196, Ring + 20 - std::abs(x - 160) / 4);
    const std::string word = "PLAYER";
    const int wordX = (W - kivo::art::TextWidth(word, 2)) / 2;
    kivo::art::DrawPixelText(word, wordX, 204, 2,
                             [&](int x, int y) { image.Put(x, y, Ring + 28); });
}

bool WriteXyz(const TImage& image, const std::string& path) {
    std::vector<uint8_t> raw;
    raw.reserve(768 + W * H);
    for (const auto& entry : image.Palette)
        raw.insert(raw.end(), entry, entry + 3);
    raw.insert(raw.end(), image.Pixels.begin(), image.Pixels.end());
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) !=
        Z_OK)
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const uint8_t header[8] = {'X', 'Y', 'Z', '1', W & 0xFF, W >> 8, H & 0xFF, H >> 8};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(packed.data()),
              static_cast<std::streamsize>(packedSize));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kivo_make_logo <output.xyz>\n");
        return 2;
    }
    TImage image;
    Draw(image);
    if (!WriteXyz(image, argv[1])) {
        std::fprintf(stderr, "kivo_make_logo: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
