/*
 * Holds terrain and passability per chip, and converts map tile IDs to the chip indexes that the
 * lookups take. The arrays travel as raw blocks, and a save leaves out a block that still equals
 * its reset, so Clear and the Changed tests must agree on the reset values.
 */
#include "data/QD_ChipSet.h"

#include <algorithm>
#include <bit>

namespace kivo {

// The Terrain array is handed over as raw memory, so its byte order in the stream is that of the
// machine.
static_assert(std::endian::native == std::endian::little,
              "terrain IDs are stored as little-endian 16-bit words");

namespace {
constexpr uint8_t kPassAll = 15;
constexpr uint8_t kUpperFirst = 31;
} // namespace

void TQyrChipSetItem::Clear() {
    Name.clear();
    Graphic.clear();
    Terrain.fill(1);
    LowerPass.fill(kPassAll);
    UpperPass.fill(kPassAll);
    UpperPass[0] = kUpperFirst;
    AnimationType = 0;
    AnimationSpeed = 0;
}

bool TQyrChipSetItem::TerrainChanged() const {
    return std::any_of(Terrain.begin(), Terrain.end(), [](uint16_t t) { return t != 1; });
}

bool TQyrChipSetItem::LowerPassChanged() const {
    return std::any_of(LowerPass.begin(), LowerPass.end(), [](uint8_t p) { return p != kPassAll; });
}

// Chip 0 resets to a value of its own, so it is compared separately; testing it against kPassAll
// would report every fresh row as changed.
bool TQyrChipSetItem::UpperPassChanged() const {
    return UpperPass[0] != kUpperFirst || std::any_of(UpperPass.begin() + 1, UpperPass.end(),
                                                      [](uint8_t p) { return p != kPassAll; });
}

void TQyrChipSetItem::DefineChunk(int32_t code, TCatalogVarData& data, bool reading) {
    switch (code) {
    case 1: data.DefineString(&Name, true); break;
    case 2: data.DefineString(&Graphic, true); break;
    // The blocks are written only once they differ from their reset.
    case 3:
        // Reading has to describe the block whatever the row holds, or stored data would find no
        // target in a freshly reset row. The size is in bytes, two per terrain ID.
        data.DependsOnState();
        if (reading || TerrainChanged()) data.Define(ckBlock, Terrain.data(), LowerChips * 2);
        break;
    case 4:
        data.DependsOnState();
        if (reading || LowerPassChanged()) data.Define(ckBlock, LowerPass.data(), LowerChips);
        break;
    case 5:
        data.DependsOnState();
        if (reading || UpperPassChanged()) data.Define(ckBlock, UpperPass.data(), UpperChips);
        break;
    case 11: data.DefineInteger(&AnimationType, 0); break;
    case 12: data.DefineInteger(&AnimationSpeed, 0); break;
    default: break;
    }
}

int32_t TQyrChipSetItem::GetTerrain(int32_t chip) const {
    if (chip < 0 || chip >= LowerChips) return 0;
    return Terrain[static_cast<size_t>(chip)];
}

int32_t TQyrChipSetItem::GetLowerPass(int32_t chip) const {
    if (chip < 0 || chip >= LowerChips) return 0;
    return LowerPass[static_cast<size_t>(chip)];
}

int32_t TQyrChipSetItem::GetUpperPass(int32_t chip) const {
    if (chip < 0 || chip >= UpperChips) return 0;
    return UpperPass[static_cast<size_t>(chip)];
}

// Auto-tiles take 50 IDs per chip, so tile 4120 gives 120 / 50 + 6 = 8. Upper tiles are capped at
// 143, but lower ones are not: 5144 gives 162, which the lower lookups answer with 0.
int32_t TQyrChipSetItem::TileToChipIndex(int32_t tile) {
    if (tile < 3000) return tile / 1000;
    if (tile < 4000) return (tile - 3000) / 50 + 3;
    if (tile < 5000) return (tile - 4000) / 50 + 6;
    if (tile < 10000) return tile - 5000 + 18;
    return std::min(tile - 10000, UpperChips - 1);
}

} // namespace kivo
