// Tile IDs of map layers and their kinds, and the auto-tile edge variants.
//
// Lower-layer tile IDs: 0..2999 water auto-tiles A, B, C (within a block of
// 1000: (ID mod 1000) div 50 is the corner group, ID mod 50 the edge
// variant), 3000..3149 the three animated tiles, 4000..4599 twelve ground
// auto-tiles of 50 IDs each, 5000..5143 plain lower chips. Upper-layer IDs
// are 10000..10143.
//
// Kinds: 0..2 water, 3..5 animated, 6..17 ground auto-tiles, 18..161 plain
// lower chips (ID - 4982); an upper chip's kind is ID - 4982 as well.
#pragma once

#include <array>
#include <cstdint>

namespace kivo {

// The kind of a tile; -1 for a negative tile.
int32_t TileToKind(int32_t tile);
// The first tile ID of a kind; KindToTile(TileToKind(t)) = t for every plain
// and upper chip.
int32_t KindToTile(int32_t kind);

// Neighbour bits of an auto-tile code; a set bit means that neighbour does
// not join with the cell.
enum TQyrNeighbourBit : uint8_t {
    nbUpLeft = 0x01,
    nbUpRight = 0x02,
    nbDownRight = 0x04,
    nbDownLeft = 0x08,
    nbLeft = 0x10,
    nbUp = 0x20,
    nbRight = 0x40,
    nbDown = 0x80,
};

// The number of edge variants a tile ID can name (0..46 join variants, 47
// and 48 unused, 49 the whole-cell preview).
inline constexpr int32_t EdgeVariantCount = 50;

// The edge variant 0..46 of a neighbour code: the side bits choose the row,
// a diagonal bit counts only where both sides next to that corner join.
extern const std::array<uint8_t, 256> CodeToVariant;
// For each variant the code with every bit that the variant ignores set;
// variants 47..49 give 0.
extern const std::array<uint8_t, EdgeVariantCount> VariantToCode;

} // namespace kivo
