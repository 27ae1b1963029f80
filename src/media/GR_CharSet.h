// The character sheet cache: the character sheets the current map needs,
// loaded once from the resource folder "CharSet" and found by name, and the
// drawing of one character cell with the character's opacity and bush depth.
//
// A sheet is 288 x 256: 8 characters in 2 rows of 4, each 72 x 128 with
// three pattern columns of 24 px and four direction rows of 32 px (up,
// right, down, left).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/QD_Map.h"
#include "media/NimbraSheet.h"

namespace kivo {

class TQyrCharSetGraphic : public TQyrBaseCharSetGraphic {
public:
    static constexpr int32_t SheetWidth = 288;
    static constexpr int32_t SheetHeight = 256;
    // Purging starts at this many cached sheets.
    static constexpr int32_t PurgeThreshold = 20;

    TQyrCharSetGraphic() = default;
    ~TQyrCharSetGraphic() override { Clear(); }

    // Frees every sheet; Transparent, Transparency and Gray back to 0.
    void Clear();
    // Every sheet is marked as not in use.
    void BeginUse() override;
    // Marks a cached name used, or caches it with a new sheet loaded from the
    // image the resource lookup finds; a missing image raises the image
    // error and caches nothing.
    void Acquire(const std::string& name) override;
    // Frees the sheets not in use while 20 or more are cached; the last
    // cached sheet is never freed.
    void EndUse() override;
    // The cache index of a name (letters compared without case), -1 when absent.
    int32_t IndexOf(const std::string& name) const;
    // The same, the name's sheet cached first (as Acquire caches it) when it
    // is not yet.
    int32_t CachedIndexOf(const std::string& name);
    int32_t Count() const { return static_cast<int32_t>(Names.size()); }
    // The sheet of a cache index; none outside.
    TNimbraSheet* GetSheet(int32_t index) const;
    // The cell of (character 0..7, direction 0..3, pattern 0..3) of a sheet
    // with its horizontal centre at x and its foot line at y. Bush depth 1
    // and 2 draw the bottom 11 and 16 rows at half opacity, 3 the whole cell
    // at half opacity, any other depth nothing. An index, character or
    // direction outside the sheet draws nothing (a direction outside 0..3
    // reads as up).
    void DrawCell(TNimbraBoard& board, int32_t x, int32_t y, int32_t index, int32_t character,
                  int32_t direction, int32_t pattern, int32_t bushDepth);

    std::vector<std::string> Names;
    std::vector<std::unique_ptr<TNimbraSheet>> Sheets;
    std::vector<uint8_t> InUse;
    // Copied into each sheet's colour-0 transparency when a cell is drawn.
    uint8_t Transparent = 0;
    // 0..7, the opacity level of the next cell drawn.
    int32_t Transparency = 0;
    // Cells are drawn without colour saturation.
    uint8_t Gray = 0;

private:
    void Delete(size_t index);
};

} // namespace kivo
