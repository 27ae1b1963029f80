// Tile sets: per chip of a map's tile image, its terrain and its passability
// on the lower and the upper layer; and the conversion of a map tile ID to a
// chip index.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "data/Catalog.h"
#include "data/DbTable.h"

namespace kivo {

class TQyrChipSetItem : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    static constexpr int32_t LowerChips = 162;
    static constexpr int32_t UpperChips = 144;

    explicit TQyrChipSetItem(int32_t id) : TCatalogItem(id) { Clear(); }
    // While saving, the three arrays are described only when they differ
    // from their reset.
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;

    // The entry of a chip index 0..161; 0 outside.
    int32_t GetTerrain(int32_t chip) const;
    int32_t GetLowerPass(int32_t chip) const;
    // The entry of an upper chip index 0..143; 0 outside.
    int32_t GetUpperPass(int32_t chip) const;

    // The chip index of a tile ID: water 0..2, animated 3..5, auto-tiles
    // 6..17, plain lower chips 18..161; upper tiles (10000 and above) give
    // the upper chip index 0..143.
    static int32_t TileToChipIndex(int32_t tile);
    int32_t GetTerrainByTile(int32_t tile) const { return GetTerrain(TileToChipIndex(tile)); }
    int32_t GetLowerPassByTile(int32_t tile) const { return GetLowerPass(TileToChipIndex(tile)); }
    int32_t GetUpperPassByTile(int32_t tile) const { return GetUpperPass(TileToChipIndex(tile)); }

    std::string Graphic;
    std::array<uint16_t, LowerChips> Terrain{};
    std::array<uint8_t, LowerChips> LowerPass{};
    std::array<uint8_t, UpperChips> UpperPass{};
    // 0 the animated tiles run frames 0, 1, 2, 1; otherwise 0, 1, 2.
    int32_t AnimationType = 0;
    // 0 one animation step every 24 frames, otherwise every 12.
    int32_t AnimationSpeed = 0;

private:
    bool TerrainChanged() const;
    bool LowerPassChanged() const;
    bool UpperPassChanged() const;
};

class TQyrChipSet : public TQyrTable<TQyrChipSetItem> {
public:
    TQyrChipSet() : TQyrTable("Event script referenced a tileset that does not exist.") {}
};

} // namespace kivo
