/*
 * Draws map tiles from a chip set sheet and tells which of them are opaque or join one another. A
 * tile number holds its kind and, for water and ground, an edge variant that picks four 8-pixel
 * quarters from tables shared by all objects and built on first use. Loading a sheet also
 * recomputes the chip tables from its pixels, and the opacity test, the join groups and the
 * drawing rely on these, so the two must stay in step. Drawing needs a chip set bound first, as
 * the water animation reads its speed and type.
 */
#include "media/GR_ChipSet.h"

#include <algorithm>

#include "data/QD_ChipSet.h"
#include "data/QD_TileKind.h"
#include "media/GR_CharSet.h"
#include "media/HelperUtils.h"

namespace kivo {

namespace {

constexpr const char* kModule = "GR_ChipSet";

// The quarter tables: per variant the column and row (quarter units,
// relative to the block origin) of the top-left, top-right, bottom-left and
// bottom-right quarters.
using TQuarters = std::array<uint8_t, 8>;
// The water tables must stay first and in this order, since DrawTile uses tile / 1000 as the table
// index; the last name is the number of tables.
enum TQuarterTable { qtWaterA, qtWaterB, qtWaterC, qtGround, QuarterTables };

struct TQuarterSides {
    bool Vertical;   // the side above (top quarters) or below does not join
    bool Horizontal; // the side left (left quarters) or right does not join
    bool Diagonal;   // the corner's diagonal neighbour does not join
};

// The code's bits mark neighbours that do not join. hx and hy are 0 for the left and upper
// quarters, 1 for the right and lower ones.
TQuarterSides SidesOf(uint8_t code, int hx, int hy) {
    static constexpr uint8_t diagonals[2][2] = {{nbUpLeft, nbUpRight}, {nbDownLeft, nbDownRight}};
    return {(code & (hy == 0 ? nbUp : nbDown)) != 0, (code & (hx == 0 ? nbLeft : nbRight)) != 0,
            (code & diagonals[hy][hx]) != 0};
}

// Each quarter is chosen by itself, from a pair of rows for its case. With only nbUp set, the
// upper quarters in table qtWaterA come from row 4 (edge above) and the lower ones from row 9
// (plain water). The diagonal is asked last, because a corner piece is needed only where both
// sides join.
TQuarters WaterQuarters(TQuarterTable table, int32_t variant) {
    TQuarters q{};
    const uint8_t code = VariantToCode[static_cast<size_t>(variant)];
    for (int hy = 0; hy < 2; ++hy)
        for (int hx = 0; hx < 2; ++hx) {
            const TQuarterSides s = SidesOf(code, hx, hy);
            int col = hx, row;
            bool edgePiece = true;
            if (s.Vertical && s.Horizontal)
                row = hy;
            else if (s.Horizontal)
                row = 2 + hy;
            else if (s.Vertical)
                row = 4 + hy;
            else if (s.Diagonal)
                row = 6 + hy;
            else {
                row = (table == qtWaterC ? 14 : 8) + hy;
                edgePiece = false;
            }
            // Six quarter columns are 48 pixels, the width of three animation frames. The edge
            // pieces of qtWaterB lie in the block to the right, while its plain water is the same
            // as that of qtWaterA.
            if (table == qtWaterB && edgePiece) col += 6;
            const size_t at = static_cast<size_t>((hy * 2 + hx) * 2);
            q[at] = static_cast<uint8_t>(col);
            q[at + 1] = static_cast<uint8_t>(row);
        }
    return q;
}

// The bordered area of a ground block is six quarter columns wide, in rows 2 to 7: outer pairs
// hold the borders, the middle pair the plain ground. With up and left not joining, the upper left
// quarter is column 0, row 2. When opposite sides are both open, the halves come from the two far
// edges, rows 2 and 7 or columns 0 and 5.
TQuarters GroundQuarters(int32_t variant) {
    TQuarters q{};
    const uint8_t code = VariantToCode[static_cast<size_t>(variant)];
    const bool up = code & nbUp, down = code & nbDown, left = code & nbLeft, right = code & nbRight;
    for (int hy = 0; hy < 2; ++hy)
        for (int hx = 0; hx < 2; ++hx) {
            int row, col;
            if (up && down)
                row = hy == 0 ? 2 : 7;
            else if (up)
                row = 2 + hy;
            else if (down)
                row = 6 + hy;
            else
                row = 4 + hy;
            if (left && right)
                col = hx == 0 ? 0 : 5;
            else if (left)
                col = 0 + hx;
            else if (right)
                col = 4 + hx;
            else
                col = 2 + hx;
            const TQuarterSides s = SidesOf(code, hx, hy);
            // Both sides join but the corner between them does not, so the plain piece chosen
            // above gives way to the inner corner piece at columns 4 and 5, rows 0 and 1.
            if (!s.Vertical && !s.Horizontal && s.Diagonal) {
                col = 4 + hx;
                row = hy;
            }
            const size_t at = static_cast<size_t>((hy * 2 + hx) * 2);
            q[at] = static_cast<uint8_t>(col);
            q[at + 1] = static_cast<uint8_t>(row);
        }
    return q;
}

using TQuarterTableSet = std::array<std::array<TQuarters, EdgeVariantCount>, QuarterTables>;

TQuarterTableSet BuildQuarterTables() {
    TQuarterTableSet tables{};
    for (int32_t v = 0; v < EdgeVariantCount; ++v) {
        for (TQuarterTable t : {qtWaterA, qtWaterB, qtWaterC})
            tables[t][static_cast<size_t>(v)] = WaterQuarters(t, v);
        tables[qtGround][static_cast<size_t>(v)] = GroundQuarters(v);
    }
    // Variant 49 is a whole cell.
    auto whole = [](int c, int r) {
        return TQuarters{uint8_t(c), uint8_t(r), uint8_t(c + 1), uint8_t(r), uint8_t(c), uint8_t(r + 1),
                         uint8_t(c + 1), uint8_t(r + 1)};
    };
    // These replace what the loop stored for entry 49, so they must come after it. Kind 2 has its
    // whole cell at quarter row 12, pixel row 96.
    tables[qtWaterA][49] = whole(0, 0);
    tables[qtWaterB][49] = whole(6, 0);
    tables[qtWaterC][49] = whole(0, 12);
    tables[qtGround][49] = whole(0, 0);
    return tables;
}

// Built once, on the first call, and not changed afterwards; the tables depend on no sheet, so
// every chip set can use them.
const TQuarterTableSet& QuarterTablesOf() {
    static const TQuarterTableSet tables = BuildQuarterTables();
    return tables;
}

// Ground block origins of kinds 6..17, in pixels.
constexpr std::array<TPoint, 12> GroundOrigins = {{{0, 128},
                                                   {48, 128},
                                                   {0, 192},
                                                   {48, 192},
                                                   {96, 0},
                                                   {144, 0},
                                                   {96, 64},
                                                   {144, 64},
                                                   {96, 128},
                                                   {144, 128},
                                                   {96, 192},
                                                   {144, 192}}};

// Chips run six to a row and 16 rows to a 96-pixel column, starting at x 192. Chip 100 is at x 192
// + 96 + 64 = 352, y 0.
TPoint LowerChipOrigin(int32_t n) { return {192 + (n / 96) * 96 + (n % 6) * 16, ((n % 96) / 6) * 16}; }
// Upper chips follow straight after the 144 lower ones, halfway down a column, hence the 48: chip
// 0 is at (288, 128) and chip 48 at (384, 0).
TPoint UpperChipOrigin(int32_t n) {
    return {288 + ((n + 48) / 96) * 96 + (n % 6) * 16, (((n + 48) % 96) / 6) * 16};
}

uint8_t Quarter(int32_t pixels) { return static_cast<uint8_t>(pixels / 8); }

} // namespace

TQyrChipSetGraphic::TQyrChipSetGraphic() {
    FSheet.SetSize(SheetWidth, SheetHeight);
    ComputeTables();
}

void TQyrChipSetGraphic::SetChipSet(TQyrChipSetItem* chipSet) {
    ChipSet = chipSet;
    LoadImage(chipSet ? chipSet->Graphic : std::string());
}

// The same name returns at once, without a reload. Otherwise the tables are rebuilt on success and
// on failure alike, since they must describe the pixels now in the sheet.
void TQyrChipSetGraphic::LoadImage(const std::string& name) {
    if (name == ImageName) return;
    ImageName = name;
    FSheet.Clear();
    try {
        FSheet.LoadFromResourceFile(name, "ChipSet", TPoint{0, 0}, true);
    } catch (...) {
        // The name is forgotten so that the next call with it tries the load again, and the tables
        // are taken from the cleared sheet before the error goes on to the caller.
        ImageName.clear();
        FSheet.Clear();
        ComputeTables();
        throw;
    }
    ComputeTables();
}

void TQyrChipSetGraphic::ComputeTables() {
    const TNimbraSheet& s = FSheet;
    // The three water kinds share pictures, so they get one common answer: the whole water area,
    // 96 x 64 and the 48 x 64 below it, must be opaque.
    const bool water = s.IsRectOpaque(Bounds(0, 0, 96, 64)) && s.IsRectOpaque(Bounds(0, 64, 48, 64));
    for (int32_t k = 0; k < 3; ++k) Lower[static_cast<size_t>(k)] = TChip{0, 0, 0, 0, water};
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t x = 48 + 16 * k;
        // The rectangle takes in all four animation frames, so one see-through pixel in any frame
        // makes the chip not opaque.
        Lower[static_cast<size_t>(3 + k)] = TChip{Quarter(x), Quarter(64), 0, 0, s.IsRectOpaque(Bounds(x, 64, 16, 64))};
    }
    for (int32_t k = 0; k < 12; ++k) {
        const TPoint o = GroundOrigins[static_cast<size_t>(k)];
        TChip chip{Quarter(o.X), Quarter(o.Y), -1, 0, s.IsRectOpaque(Bounds(o.X, o.Y, 48, 64))};
        // The second cell of a ground block names the kind it joins by showing that kind's first
        // cell. If the second cell of kind 7 equals the first cell of kind 6, its JoinGroup is 6;
        // without a match it stays -1. The search stops at the lowest match, so blocks whose
        // second cells look the same get the same group.
        const TRect second = Bounds(o.X + 16, o.Y, 16, 16);
        for (int32_t j = 0; j < 12; ++j) {
            const TPoint oj = GroundOrigins[static_cast<size_t>(j)];
            if (s.CompareRects(Bounds(oj.X, oj.Y, 16, 16), second)) {
                chip.JoinGroup = j + 6;
                break;
            }
        }
        Lower[static_cast<size_t>(6 + k)] = chip;
    }
    for (int32_t n = 0; n < 144; ++n) {
        const TPoint o = LowerChipOrigin(n);
        const TRect cell = Bounds(o.X, o.Y, 16, 16);
        // Lower chips follow the 18 animated and ground kinds, so chip n is entry 18 + n. Upper
        // chips have a table of their own, where opacity is not measured and stays 0.
        Lower[static_cast<size_t>(18 + n)] =
            TChip{Quarter(o.X), Quarter(o.Y), -1, s.IsRectTransparent(cell), s.IsRectOpaque(cell)};
        const TPoint u = UpperChipOrigin(n);
        Upper[static_cast<size_t>(n)] =
            TChip{Quarter(u.X), Quarter(u.Y), -1, s.IsRectTransparent(Bounds(u.X, u.Y, 16, 16)), 0};
    }
}

int32_t TQyrChipSetGraphic::GetAutoTileGroup(int32_t kind) const {
    if (kind >= 0 && kind < 6) return 0;
    if (kind >= 6 && kind < 18) return Lower[static_cast<size_t>(kind)].JoinGroup;
    return -1;
}

// Level 0 gives 255 and level 7 gives 45; levels outside that range are clamped. The value stays
// on the sheet for all later tiles until the next call.
void TQyrChipSetGraphic::SetOpacityLevel(int32_t level) { FSheet.Opacity = 255 - 30 * std::clamp(level, 0, 7); }

// Turns the tile number into an index of Lower: 2999 gives 2, 3100 gives 5, 4050 gives 7 and 5000
// gives 18. The gaps 3150 to 3999 and 4600 to 4999 have no picture and count as not opaque. This
// is for lower tiles only, as Upper is not consulted.
bool TQyrChipSetGraphic::IsTileOpaque(int32_t tile) const {
    int32_t chip;
    if (tile < 0)
        return false;
    else if (tile < 3000)
        chip = tile / 1000;
    else if (tile < 3150)
        chip = (tile - 3000) / 50 + 3;
    else if (tile < 4000)
        return false;
    else if (tile < 4600)
        chip = (tile - 4000) / 50 + 6;
    else if (tile < 5000)
        return false;
    else if (tile <= 99999)
        chip = tile - 4982;
    else
        return false;
    Assert(chip < LowerChips, kModule, 473);
    return Lower[static_cast<size_t>(chip)].Opaque != 0;
}

void TQyrChipSetGraphic::DrawCell(TNimbraBoard& board, const TChip& chip, int32_t x, int32_t y,
                                  int32_t size) {
    // A cell of nothing but colour 0 can be skipped only while the sheet is drawn with
    // transparency; without it those pixels must be painted too.
    if (chip.AllTransparent && FSheet.Transparent) return;
    board.StretchDraw(Bounds(x, y, size, size), FSheet, Bounds(chip.Column * 8, chip.Row * 8, 16, 16));
}

void TQyrChipSetGraphic::DrawQuarters(TNimbraBoard& board, int32_t originColumn, int32_t originRow,
                                      const TQuarters& q, int32_t x, int32_t y, int32_t s) {
    const int32_t c = q[0], r = q[1];
    // Four quarters that lie together in the sheet form one 16 x 16 cell, so a single draw does
    // for all of them. Variant 49 takes this way, as does plain ground.
    if (q[2] == c + 1 && q[3] == r && q[4] == c && q[5] == r + 1 && q[6] == c + 1 && q[7] == r + 1) {
        board.StretchDraw(Bounds(x, y, 2 * s, 2 * s), FSheet,
                          Bounds((originColumn + c) * 8, (originRow + r) * 8, 16, 16));
        return;
    }
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t hx = i & 1, hy = i >> 1;
        board.StretchDraw(Bounds(x + hx * s, y + hy * s, s, s), FSheet,
                          Bounds((originColumn + q[static_cast<size_t>(2 * i)]) * 8,
                                 (originRow + q[static_cast<size_t>(2 * i + 1)]) * 8, 8, 8));
    }
}

void TQyrChipSetGraphic::DrawTile(TNimbraBoard& board, int32_t x, int32_t y, int32_t size,
                                  int32_t tile, int32_t counter) {
    Assert(tile >= 0, kModule, 488);
    Assert(ChipSet != nullptr, kModule, 489);
    const auto& tables = QuarterTablesOf();
    if (tile < 3000) {
        // Tile 1234 is kind 1, variant 34, group 4.
        const int32_t k = tile / 1000, v = tile % 50, group = (tile % 1000) / 50;
        TQuarters q = tables[static_cast<size_t>(k)][static_cast<size_t>(v)];
        // Bit i of the group replaces quarter i, in the order upper left, upper right, lower left,
        // lower right: group 4 changes only the lower left one. This comes before the animation
        // offset is added, so the replaced quarters move with the rest.
        for (int32_t i = 0; i < 4; ++i)
            if (group & (1 << i)) {
                q[static_cast<size_t>(2 * i)] = static_cast<uint8_t>(i & 1);
                q[static_cast<size_t>(2 * i + 1)] = static_cast<uint8_t>((k < 2 ? 10 : 12) + (i >> 1));
            }
        const int32_t c = counter / (ChipSet->AnimationSpeed != 0 ? 12 : 24);
        // The offset is in quarter columns, two for each 16-pixel frame. Type 0 goes forth and
        // back over four steps, any other type runs through the three frames in a circle. With a
        // nonzero speed, counter 30 gives step 2 and offset 4, the third frame.
        static constexpr uint8_t fourFrames[4] = {0, 2, 4, 2};
        const uint8_t offset = ChipSet->AnimationType != 0 ? static_cast<uint8_t>(2 * PositiveMod(c, 3))
                                                           : fourFrames[PositiveMod(c, 4)];
        for (int32_t i = 0; i < 4; ++i) q[static_cast<size_t>(2 * i)] += offset;
        DrawQuarters(board, 0, 0, q, x, y, size / 2);
    } else if (tile < 4000) {
        const int32_t k = (tile - 3000) / 50;
        if (k > 2) return; // no picture
        // Each frame lasts six counts, and the four frames lie below one another. Tile 3050 at
        // counter 13 is column x 64, frame 2, so y 96.
        board.StretchDraw(Bounds(x, y, size, size), FSheet,
                          Bounds(48 + 16 * k, 64 + 16 * PositiveMod(counter / 6, 4), 16, 16));
    } else if (tile < 5000) {
        const int32_t k = (tile - 4000) / 50 + 6;
        if (k > 17) return; // no picture
        const TChip& chip = Lower[static_cast<size_t>(k)];
        // The table's quarters are relative to the block, so the chip's Column and Row move them
        // to the kind's own block. Tile 4105 is kind 8, variant 5, in the block at pixel (0, 192).
        DrawQuarters(board, chip.Column, chip.Row, tables[qtGround][static_cast<size_t>(tile % 50)], x, y,
                     size / 2);
    } else if (tile < 10000) {
        const int32_t chip = tile - 4982;
        Assert(chip < LowerChips, kModule, 583);
        DrawCell(board, Lower[static_cast<size_t>(chip)], x, y, size);
    } else if (tile < 20000) {
        // Numbers from 10144 to 19999 are clamped and draw the last upper chip; from 20000 on
        // nothing is drawn.
        DrawCell(board, Upper[static_cast<size_t>(std::clamp(tile - 10000, 0, 143))], x, y, size);
    }
}

// Null when the map has no chip set graphic or one of another class, so callers must test the
// result.
TQyrChipSetGraphic* ChipSetGraphicOf(const TQyrMap& map) {
    return dynamic_cast<TQyrChipSetGraphic*>(map.ChipSetGraphic());
}

// The map takes ownership of both new objects. The chip set graphic starts with a blank sheet and
// needs SetChipSet before any tile is drawn.
void AttachMapGraphics(TQyrMap& map) {
    map.AttachGraphics(std::make_unique<TQyrChipSetGraphic>(), std::make_unique<TQyrCharSetGraphic>());
}

} // namespace kivo
