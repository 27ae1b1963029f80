// The tile-set graphic: the image of the current tile set and the drawing of
// any tile ID of a map layer (water and ground auto-tiles composed from 8x8
// quarters, animated tiles, plain lower chips and upper chips) at any size
// and animation frame. Per image it precomputes where each chip lies, which
// chips are fully opaque or fully transparent and which ground kinds join.
//
// Sheet layout (480 x 256, pixels): water A edges at (0, 0) and water B
// edges at (48, 0), three frames of 16 px side by side, rows of outer
// corners, vertical edges, horizontal edges and inner corners; below them
// (y 64..127) the water surface, deep-water corners, water C corners and
// water C surface; the animated tiles at x 48, 64, 80 from y 64, four frames
// stacked; twelve ground blocks of 48 x 64; lower chips from x 192, upper
// chips from the bottom half of x 288.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "data/QD_Map.h"
#include "media/NimbraSheet.h"

namespace kivo {

class TQyrChipSetItem;

class TQyrChipSetGraphic : public TQyrBaseChipSetGraphic {
public:
    static constexpr int32_t SheetWidth = 480;
    static constexpr int32_t SheetHeight = 256;
    static constexpr int32_t LowerChips = 162;
    static constexpr int32_t UpperChips = 144;

    TQyrChipSetGraphic();

    // ChipSet := the row; LoadImage of its image name (empty for none).
    void SetChipSet(TQyrChipSetItem* chipSet) override;
    // Loads the image of a name from the resource folder "ChipSet" unless
    // the name is the one loaded; a missing or broken image raises the image
    // error (the sheet is then cleared and no name counts as loaded).
    void LoadImage(const std::string& name);
    int32_t GetAutoTileGroup(int32_t kind) const override;
    // The sheet's colour-0 transparency.
    void SetSheetFlag(bool flag) { FSheet.Transparent = flag ? 1 : 0; }
    // Opacity 255 - 30 * level, level 0..7 (others taken as the nearest).
    void SetOpacityLevel(int32_t level);
    // True when no pixel of the lower tile's chip is colour 0. A tile with no
    // picture in the sheet (3150..3999, 4600..4999, negative) is not opaque;
    // a tile past the lower chips is an assertion failure.
    bool IsTileOpaque(int32_t tile) const;
    // Draws one tile with its top-left corner at (x, y) scaled to size x size
    // at an animation frame counter. A negative tile or no tile set is an
    // assertion failure; tiles with no picture draw nothing.
    void DrawTile(TNimbraBoard& board, int32_t x, int32_t y, int32_t size, int32_t tile,
                  int32_t counter);

    TNimbraSheet& Sheet() { return FSheet; }
    TQyrChipSetItem* ChipSet = nullptr;
    std::string ImageName;

    // Per lower chip index 0..161 (0..2 water, 3..5 animated, 6..17 ground,
    // 18..161 plain chips) and per upper chip 0..143.
    struct TChip {
        // Column and row in 8 px quarter units.
        uint8_t Column = 0;
        uint8_t Row = 0;
        int32_t JoinGroup = -1;
        uint8_t AllTransparent = 0;
        uint8_t Opaque = 0;
    };
    std::array<TChip, LowerChips> Lower{};
    std::array<TChip, UpperChips> Upper{};

private:
    void ComputeTables();
    void DrawQuarters(TNimbraBoard& board, int32_t originColumn, int32_t originRow,
                      const std::array<uint8_t, 8>& quarters, int32_t x, int32_t y, int32_t s);
    void DrawCell(TNimbraBoard& board, const TChip& chip, int32_t x, int32_t y, int32_t size);

    TNimbraSheet FSheet;
};

// The concrete tile-set graphic of a map; none when it has none of this class.
TQyrChipSetGraphic* ChipSetGraphicOf(const TQyrMap& map);
// Hands a map its tile-set graphic and character sheet cache.
void AttachMapGraphics(TQyrMap& map);

} // namespace kivo
