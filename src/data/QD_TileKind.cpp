/*
 * Converts tile IDs to kind numbers and back by range arithmetic, and holds the two tables that
 * link neighbour codes with auto-tile edge variants. CodeToVariant is computed from Variant for
 * all 256 codes, while VariantToCode is written out, so a change to the numbering of one needs the
 * matching change in the other.
 */
#include "data/QD_TileKind.h"

#include <cstddef>

namespace kivo {

int32_t TileToKind(int32_t tile) {
    if (tile < 0) return -1;
    if (tile < 3000) return tile / 1000;
    if (tile < 4000) return (tile - 3000) / 50 + 3;
    // Chips have one kind per ID: 5000 gives 18 and 10000 gives 5018.
    if (tile > 4999) return tile - 4982;
    return (tile - 4000) / 50 + 6;
}

int32_t KindToTile(int32_t kind) {
    if (kind < 3) return kind * 1000;
    // The offset 2850 is 3000 less 3 * 50, so kind 4 gives 3050.
    if (kind < 6) return kind * 50 + 2850;
    if (kind > 17) return kind + 4982;
    return kind * 50 + 3700;
}

namespace {

// With only the left side set, just the two right-hand corners count: code 0x13 gives 16 + 1 = 17,
// its up-left bit being ignored.
constexpr uint8_t Variant(int32_t code) {
    const int b0 = code & 1, b1 = (code >> 1) & 1, b2 = (code >> 2) & 1, b3 = (code >> 3) & 1;
    switch ((code >> 4) & 0x0F) { // bit 0 left, 1 up, 2 right, 3 down
    case 0x0: return static_cast<uint8_t>(code & 0x0F);
    case 0x1: return static_cast<uint8_t>(16 + b1 + 2 * b2);
    case 0x2: return static_cast<uint8_t>(20 + b2 + 2 * b3);
    case 0x3: return static_cast<uint8_t>(34 + b2);
    case 0x4: return static_cast<uint8_t>(24 + 2 * b0 + b3);
    case 0x5: return 32;
    case 0x6: return static_cast<uint8_t>(36 + b3);
    case 0x7: return 42;
    case 0x8: return static_cast<uint8_t>(28 + b0 + 2 * b1);
    case 0x9: return static_cast<uint8_t>(40 + b1);
    case 0xA: return 33;
    case 0xB: return 43;
    case 0xC: return static_cast<uint8_t>(38 + b0);
    case 0xD: return 44;
    case 0xE: return 45;
    default: return 46;
    }
}

constexpr std::array<uint8_t, 256> BuildCodeToVariant() {
    std::array<uint8_t, 256> table{};
    for (int32_t code = 0; code < 256; ++code) table[static_cast<size_t>(code)] = Variant(code);
    return table;
}

} // namespace

const std::array<uint8_t, 256> CodeToVariant = BuildCodeToVariant();

const std::array<uint8_t, EdgeVariantCount> VariantToCode = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  25,
    27,  29,  31,  35,  39,  43,  47,  70,  78,  71,  79,  140, 141, 142, 143, 95,  175,
    59,  63,  103, 111, 206, 207, 157, 159, 127, 191, 223, 239, 255, 0,   0,   0};

} // namespace kivo
