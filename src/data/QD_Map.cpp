/*
 * Keeps a map's two tile layers: auto-tile joining, a random dungeon generator, and loading and
 * saving of the map record. Loading clears the record, checks the signature and reads chunks,
 * where the width and height must come before the layer blocks that are sized by them; the wrap
 * flags, tile set and character sheets follow once the record is in. Painting goes through
 * PaintBrush, which joins a cell first and then turns its neighbours towards it. The generator
 * uses the same brush: it collects anchor points, plans open cells in a scratch grid and paints
 * that plan at the end.
 */
#include "data/QD_Map.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <filesystem>

#include "data/DataBaseObj.h"
#include "data/FileSignature.h"
#include "data/LoopAxis.h"
#include "data/QD_ChipSet.h"
#include "data/QD_TileKind.h"
#include "data/QD_MapTree.h"
#include "platform/Folders.h"
#include "platform/Random.h"

namespace kivo {

static_assert(std::endian::native == std::endian::little,
              "layers and area rectangles are stored as little-endian blocks");

TQyrMap* CurrentMap = nullptr;

const char* const MapFileSignature = "QyrMapUnit";

// --- TQyrMapLayer -------------------------------------------------------

namespace {

// Wraps v into 0..size-1 when wrap is set and size is positive.
int32_t WrapCoord(int32_t v, int32_t size, bool wrap) {
    // With wrapping on and size 20, -1 becomes 19 and 20 becomes 0. An unwrapped coordinate passes
    // through unchanged, so callers still need their own Inside test.
    return wrap ? static_cast<int32_t>(WrapInto(v, size)) : v;
}

// One step to a neighbour, with the bit it has in the centre's code. FacingMask limits the
// re-joining of that neighbour: for the left one, 0x46 is its right side (0x40) plus its two right
// corners (0x04 and 0x02), the only bits a change at the centre can affect.
struct TNeighbour {
    int32_t Dx, Dy;
    uint8_t Bit;
    // The bits of that neighbour's own code that face the centre.
    uint8_t FacingMask;
};

// The eight neighbours in code-bit order.
constexpr std::array<TNeighbour, 8> Neighbours = {{
    {-1, -1, nbUpLeft, 0x04},
    {+1, -1, nbUpRight, 0x08},
    {+1, +1, nbDownRight, 0x01},
    {-1, +1, nbDownLeft, 0x02},
    {-1, 0, nbLeft, 0x46},
    {0, -1, nbUp, 0x8C},
    {+1, 0, nbRight, 0x19},
    {0, +1, nbDown, 0x23},
}};

} // namespace

int32_t TQyrMapLayer::GetTile(int32_t x, int32_t y) const {
    x = WrapCoord(x, Width, WrapH != 0);
    y = WrapCoord(y, Height, WrapV != 0);
    // Still needed after wrapping: an axis without its flag keeps its outside value, and a layer
    // of size 0 has no cell at all.
    if (!Inside(x, y)) return -1;
    return Tiles[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(Width)];
}

void TQyrMapLayer::SetTile(int32_t x, int32_t y, int32_t tile) {
    if (!Inside(x, y)) return;
    Tiles[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(Width)] =
        static_cast<uint16_t>(tile);
}

void TQyrMapLayer::Resize(int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Two bytes a tile, multiplied in 64 bits. The charge comes before Tiles is moved away, so a
    // throw here leaves the layer as it was.
    ChargeLoad(int64_t{2} * width * height);
    std::vector<uint16_t> old = std::move(Tiles);
    Tiles.assign(static_cast<size_t>(width) * static_cast<size_t>(height),
                 static_cast<uint16_t>(FillTile));
    // Width and Height still hold the old size here. The copy needs the old Width as its source
    // stride and the new width as its target stride, so the fields change only after the loop.
    const int32_t rows = std::min(height, Height), cols = std::min(width, Width);
    for (int32_t y = 0; y < rows; ++y)
        std::copy_n(old.begin() + static_cast<std::ptrdiff_t>(y) * Width, cols,
                    Tiles.begin() + static_cast<std::ptrdiff_t>(y) * width);
    Width = width;
    Height = height;
}

void TQyrMapLayer::Reset() {
    Resize(20, 15);
    // Resize keeps the overlapping tiles, so this fill is what really empties the layer.
    Fill();
}

void TQyrMapLayer::Fill() { std::fill(Tiles.begin(), Tiles.end(), static_cast<uint16_t>(FillTile)); }

int32_t TQyrMapLayer::KindAt(int32_t x, int32_t y) const { return TileToKind(GetTile(x, y)); }

// Builds an eight-bit code of the neighbours that do not join, mixes it with the code of the
// current variant under mask, and turns the result back into a tile. Neighbours are read through
// GetTile and so may lie across a wrapping edge, while (x, y) itself must already be inside.
void TQyrMapLayer::AutoJoin(int32_t x, int32_t y, bool join, uint8_t mask, int32_t tile) {
    if (!Inside(x, y)) return;
    // Variant 49 counts as variant 0 (149 becomes 100), so the VariantToCode lookup below uses
    // indexes 0..48 only.
    if (tile < 5000 && tile % 50 == 49) tile -= 49;
    if (!join) return;
    const int32_t k = TileToKind(tile);
    // The code that the tile's present variant stands for. Tiles from 5000 up have no variant and
    // start from 0.
    const uint8_t prior = tile >= 0 && tile < 5000 ? VariantToCode[static_cast<size_t>(tile % 50)] : 0;

    std::array<int32_t, 8> kinds{};
    uint8_t code = 0;
    for (size_t i = 0; i < Neighbours.size(); ++i) {
        const TNeighbour& nb = Neighbours[i];
        const int32_t n = KindAt(x + nb.Dx, y + nb.Dy);
        kinds[i] = n;
        const int32_t group = Owner ? Owner->GetAutoTileGroup(n) : (n >= 0 && n < 6 ? 0 : -1);
        // A bit is set only where an edge must show. A neighbour outside the layer, one of the
        // same kind, one whose join group is k, and any pair of kinds below 6 all count as joined.
        if (n != -1 && n != k && group != k && !(k < 6 && n < 6)) code |= nb.Bit;
    }
    // Bits inside mask come from the neighbours just read, the others from the old variant. With
    // mask 0x46 only the right side and the two right corners can change; with 0xFF nothing of the
    // old variant is left.
    code = static_cast<uint8_t>((code & mask) | (prior & ~mask));

    int32_t result = KindToTile(k);
    if (result < 5000) result += CodeToVariant[code];
    // Kinds 0..2 also carry a corner group, added in steps of 50 on top of the edge variant.
    if (k >= 0 && k < 3) {
        // kinds[] is in code-bit order: up-left, up-right, down-right,
        // down-left, left, up, right, down.
        std::array<bool, 8> match{};
        for (size_t i = 0; i < 8; ++i) {
            if (k == 2)
                match[i] = kinds[i] < 2;
            else if (i < 4)
                match[i] = (code & Neighbours[i].Bit) == 0;
            else
                match[i] = kinds[i] == 2;
        }
        const bool left = match[4], up = match[5], right = match[6], down = match[7];
        int32_t group = 0;
        // A corner counts only when both sides next to it and the corner itself match. For kind 0
        // with kind 2 above and to the left and no edge at the upper left, group is 1 and the tile
        // moves up by 50; all four corners give 15, or 750.
        if (up && left && match[0]) group += 1;
        if (up && right && match[1]) group += 2;
        if (down && left && match[3]) group += 4;
        if (down && right && match[2]) group += 8;
        result += 50 * group;
    }
    if (result != GetTile(x, y)) SetTile(x, y, result);
}

void TQyrMapLayer::AutoJoinWrapped(int32_t x, int32_t y, bool join, uint8_t mask, int32_t tile) {
    AutoJoin(WrapCoord(x, Width, WrapH != 0), WrapCoord(y, Height, WrapV != 0), join, mask, tile);
}

// The centre goes first because the neighbours read its new kind when they are joined. Each
// neighbour keeps its own tile and recomputes only the bits that face the centre.
void TQyrMapLayer::PaintBrush(int32_t x, int32_t y) {
    AutoJoinWrapped(x, y, true, 0xFF, BrushTile);
    for (const TNeighbour& nb : Neighbours)
        AutoJoinWrapped(x + nb.Dx, y + nb.Dy, true, nb.FacingMask, GetTile(x + nb.Dx, y + nb.Dy));
}

// --- The random dungeon generator ----------------------------------------

namespace {

struct TCell {
    int32_t X, Y;
};

// The scratch state of one Generate call.
class TDungeon {
public:
    // W and H are declared before Layout and Rooms, whose initialisers need them; keep that member
    // order.
    TDungeon(TQyrMapLayer& layer, const TQyrMap& map, const TQyrGeneratorTiles& tiles)
        : Layer(layer), Map(map), W(layer.Width), H(layer.Height), T(tiles),
          Layout(static_cast<size_t>(W) * static_cast<size_t>(H), 0),
          Rooms(static_cast<size_t>(W) * static_cast<size_t>(H), RoomEmpty),
          WallRows(map.GenTallWalls ? 2 : 1) {}

    void Anchor(int32_t startX, int32_t startY, const TQyrEvent& events, const TQyrMapTree* tree);
    void UpperPass(int32_t mode);
    void LowerPass(int32_t mode);

private:
    // Must stay outside the room markers, which start at 30000.
    static constexpr int32_t RoomEmpty = -1;

    bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < W && y < H; }
    size_t Index(int32_t x, int32_t y) const {
        return static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(W);
    }
    // No bounds check: callers keep (x, y) on the map, or go through SetIfInside.
    uint16_t& Cell(int32_t x, int32_t y) { return Layout[Index(x, y)]; }
    uint16_t CellAt(int32_t x, int32_t y) const { return Layout[Index(x, y)]; }
    // Joins the tile with its surroundings, unlike a plain SetTile. The layer's BrushTile is left
    // at the last tile painted.
    void Paint(int32_t x, int32_t y, uint16_t tile) {
        Layer.BrushTile = tile;
        Layer.PaintBrush(x, y);
    }

    void TryObject(int32_t k, int32_t j, bool& flag, size_t first, bool tiedToPrevious);
    void PassageChain();
    void DrawCorridorA(TCell from, TCell to);
    void DrawCorridorB(TCell from, TCell to);
    void MarkRoomPath(TCell from, TCell to, int32_t marker);
    void MarkRoom(TCell at, int32_t marker);
    void Burrow(int32_t x, int32_t y, int32_t heading, int32_t vstep);
    bool CarveRow(int32_t& x, int32_t y, int32_t dx);
    bool CarveColumn(int32_t x, int32_t& y, int32_t dy, int32_t vstep);
    void SetIfInside(int32_t x, int32_t y, uint16_t tile) {
        if (Inside(x, y)) Cell(x, y) = tile;
    }
    void SetBorder(uint16_t tile);
    void Finish();

    TQyrMapLayer& Layer;
    const TQyrMap& Map;
    const int32_t W, H;
    // A copy, because Anchor overwrites entries 4 and 5 when their floor variants are off; the
    // map's own GenTiles stay as they are.
    TQyrGeneratorTiles T;
    std::vector<TCell> Points;
    std::vector<uint16_t> Layout;
    // Per cell, the marker of the path or room that claimed it last. Only mode 1 uses it.
    std::vector<int32_t> Rooms;
    // Where the next corridor of the chain starts; set by each corridor drawn.
    TCell Exit{0, 0};
    // Rows at the top of the map that mode 3 and the object pass leave out, as many as a wall is
    // high.
    const int32_t WallRows;
};

void TDungeon::Anchor(int32_t startX, int32_t startY, const TQyrEvent& events,
                      const TQyrMapTree* tree) {
    // With a variant switched off its slot holds the plain floor tile, so the random choice in
    // Finish needs no test of its own.
    if (!Map.GenFloorVariant1On) T[4] = T[3];
    if (!Map.GenFloorVariant2On) T[5] = T[3];

    const int32_t eventCount = events.Count();
    // The 5 guarantees room for the party (slot eventCount), three vehicles (the next three) and
    // at least one random point. A 20 x 15 map adds 35 / 100 = 0 to that; a 100 x 100 map adds 2.
    const int32_t n = eventCount + (W + H) / 100 + 5;
    Points.assign(static_cast<size_t>(n), TCell{0, 0});
    for (int32_t i = 0; i < eventCount; ++i) {
        const auto* event = events.GetItem(i);
        int32_t x = std::clamp(event->X, 0, W - 1), y = std::clamp(event->Y, 0, H - 1);
        // Events on the edge move one cell inward, into 1..W-2 and 1..H-2, so that the border can
        // be closed without burying them.
        if (x == 0) x = 1;
        if (x == W - 1) x = W - 2;
        if (y == 0) y = 1;
        if (y == H - 1) y = H - 2;
        Points[static_cast<size_t>(i)] = {x, y};
    }
    // Every slot after the events first gets a random point, x in 1..W-2 and y in 2..H-2; the
    // vehicles and the party then replace theirs. These ranges need a width of 3 and a height of
    // 4, which Generate checks.
    for (int32_t i = eventCount; i < n; ++i) {
        const int32_t x = Random(W - 2) + 1;
        const int32_t y = Random(H - 3) + 2;
        Points[static_cast<size_t>(i)] = {x, y};
    }
    auto placeInside = [&](int32_t i, int32_t x, int32_t y) {
        Points[static_cast<size_t>(i)] = {std::clamp(x, 0, W - 1), std::clamp(y, 0, H - 1)};
    };
    if (tree)
        for (int32_t v = 1; v <= 3; ++v)
            if (tree->StartPositions.GetMapID(v) == Map.ID)
                placeInside(eventCount + v, tree->StartPositions.GetX(v),
                            tree->StartPositions.GetY(v));
    if (startX >= 0) placeInside(eventCount, startX, startY);
    // Mixes events, vehicles, party and random points, because passages join the points in list
    // order.
    for (int32_t i = 0; i < n; ++i)
        std::swap(Points[static_cast<size_t>(i)], Points[static_cast<size_t>(Random(n))]);
}

// One 2x2 object whose tiles are T[first] .. T[first + 3]. The three cells
// beside the top-left one are tested against the tile one place earlier in
// the 2x2 order (tiedToPrevious) or against their own tile.
void TDungeon::TryObject(int32_t k, int32_t j, bool& flag, size_t first, bool tiedToPrevious) {
    const std::array<TCell, 4> cells = {{{k, j}, {k + 1, j}, {k, j + 1}, {k + 1, j + 1}}};
    const uint16_t fill = static_cast<uint16_t>(Layer.FillTile);
    if (CellAt(k, j) != 0) flag = false;
    for (size_t c = 1; c < 4; ++c) {
        const uint16_t tested = T[first + c - (tiedToPrevious ? 1 : 0)];
        // Where the tested tile is the fill tile, the cell need not be free. All four tiles are
        // laid all the same, fill tiles included.
        if (tested != fill && CellAt(cells[c].X, cells[c].Y) != 0) flag = false;
    }
    if (!flag) return;
    for (size_t c = 0; c < 4; ++c) {
        Layer.SetTile(cells[c].X, cells[c].Y, T[first + c]);
        Cell(cells[c].X, cells[c].Y) = T[first + c];
    }
}

void TDungeon::UpperPass(int32_t mode) {
    if (mode != 3) return;
    // Marks the anchors as occupied, so that objects test them as taken.
    for (const TCell& p : Points) Cell(p.X, p.Y) = 1;
    bool flag = false;
    // Stopping at H - 3 and W - 3 keeps the second row and column of an object at H - 2 and W - 2,
    // clear of the bottom and right edges.
    for (int32_t j = WallRows; j <= H - 3; ++j)
        for (int32_t k = 1; k <= W - 3; ++k) {
            if (Random(32) == 0) flag = true;
            // The three objects use T[6..9], T[10..13] and T[14..17]. The flag carries over from
            // one try to the next, so the order of these calls affects the result.
            TryObject(k, j, flag, 6, true);
            if (Map.GenObject2On && Random(64) == 0) flag = true;
            TryObject(k, j, flag, 10, false);
            if (Map.GenObject3On && Random(128) == 0) flag = true;
            TryObject(k, j, flag, 14, true);
        }
}

// An L whose horizontal part runs on the left point's row and whose vertical part runs on the
// right point's column. From (2,3) to (8,10) it opens row 3 for x 2..8, then column 8 for y 3..10.
void TDungeon::DrawCorridorA(TCell f, TCell t) {
    Exit = t;
    const int32_t row = f.X < t.X ? f.Y : t.Y;
    const int32_t column = f.X < t.X ? t.X : f.X;
    for (int32_t x = std::min(f.X, t.X); x <= std::max(f.X, t.X); ++x) {
        Cell(x, row) = T[3];
        // One cell in 16 of the row takes over as the start of the next corridor, the last hit
        // winning, so the chain can branch midway. The corridor is still drawn whole, so t stays
        // connected.
        if (Random(16) == 15) Exit = {x, row};
    }
    for (int32_t y = std::min(f.Y, t.Y); y <= std::max(f.Y, t.Y); ++y) Cell(column, y) = T[3];
}

// The opposite L: from (2,3) to (8,10) it opens row 10 and then column 2. The next corridor starts
// at t, with no branching.
void TDungeon::DrawCorridorB(TCell f, TCell t) {
    Exit = t;
    const int32_t row = f.X < t.X ? t.Y : f.Y;
    const int32_t column = f.X < t.X ? f.X : t.X;
    for (int32_t x = std::max(f.X, t.X); x >= std::min(f.X, t.X); --x) Cell(x, row) = T[3];
    for (int32_t y = std::min(f.Y, t.Y); y <= std::max(f.Y, t.Y); ++y) Cell(column, y) = T[3];
}

// Links each point to the next, starting from wherever the previous corridor left Exit, so all
// anchors end up connected. Points sharing a row or column give a straight line, for which the
// choice between the two shapes does not matter.
void TDungeon::PassageChain() {
    for (size_t i = 0; i + 1 < Points.size(); ++i) {
        const TCell from = i == 0 ? Points[0] : Exit;
        const TCell to = Points[i + 1];
        if (from.X == to.X || from.Y == to.Y || Random(2) != 1)
            DrawCorridorA(from, to);
        else
            DrawCorridorB(from, to);
    }
}

// Walks along f's row and then t's column, claiming each cell. Where it meets a cell claimed under
// another marker it opens a whole room there, so crossings widen. The end cell t is not visited;
// LowerPass puts a room on each point later.
void TDungeon::MarkRoomPath(TCell f, TCell t, int32_t marker) {
    auto visit = [&](int32_t x, int32_t y) {
        int32_t& room = Rooms[Index(x, y)];
        if (room != RoomEmpty && room != marker) MarkRoom({x, y}, marker);
        room = marker;
    };
    const int32_t dx = t.X > f.X ? 1 : -1, dy = t.Y > f.Y ? 1 : -1;
    for (int32_t x = f.X; x != t.X; x += dx) visit(x, f.Y);
    for (int32_t y = f.Y; y != t.Y; y += dy) visit(t.X, y);
}

void TDungeon::MarkRoom(TCell at, int32_t marker) {
    // Negative or huge room settings are taken as the nearest size that
    // keeps the room inside the map.
    const int64_t hx = std::clamp<int64_t>(Map.GenRoomWidth / 2, 0, W);
    const int64_t hy = std::clamp<int64_t>(Map.GenRoomHeight / 2, 0, H);
    // Each side gets its own extra cell at random. A room width of 4 gives hx = 2, so the room
    // reaches 2 or 3 cells to either side and is 5 to 7 wide before the map edges cut it.
    const int64_t x0 = std::max<int64_t>(0, at.X - (Random(2) + hx));
    const int64_t y0 = std::max<int64_t>(0, at.Y - (Random(2) + hy));
    const int64_t x1 = std::min<int64_t>(at.X + Random(2) + hx, W - 1);
    const int64_t y1 = std::min<int64_t>(at.Y + Random(2) + hy, H - 1);
    for (int64_t y = y0; y <= y1; ++y)
        for (int64_t x = x0; x <= x1; ++x)
            Rooms[Index(static_cast<int32_t>(x), static_cast<int32_t>(y))] = marker;
}

// Carves from (x, y) four cells along the row; false when the walker ends
// (a cell already laid, or the map's edge).
bool TDungeon::CarveRow(int32_t& x, int32_t y, int32_t dx) {
    for (int32_t s = 0; s < 4; ++s) {
        const int32_t cx = x + s * dx;
        if (!Inside(cx, y) || CellAt(cx, y) != 0) return false;
        Cell(cx, y) = T[3];
    }
    x += 4 * dx;
    return true;
}

bool TDungeon::CarveColumn(int32_t x, int32_t& y, int32_t dy, int32_t vstep) {
    for (int32_t s = 0; s < vstep; ++s) {
        const int32_t cy = y + s * dy;
        if (!Inside(x, cy) || CellAt(x, cy) != 0) return false;
        Cell(x, cy) = T[3];
    }
    y += vstep * dy;
    return true;
}

// Headings: 0 up, 1 right, 2 down, 3 left.
void TDungeon::Burrow(int32_t x, int32_t y, int32_t heading, int32_t vstep) {
    int32_t back = (heading + 2) % 4;
    for (bool first = true;; first = false) {
        int32_t r = Random(8);
        if (r > 3) r = heading;
        // Turning straight back would hit the trail just laid, so the walker takes the next
        // heading round instead.
        if (r == back) r = (r + 1) % 4;
        // A walker whose first draw is not its starting heading opens nothing, so about 3 in 8 of
        // the starts are dropped.
        if (first && r != heading) return;
        back = (r + 2) % 4;
        const bool carved = r == 0   ? CarveColumn(x, y, -1, vstep)
                             : r == 1 ? CarveRow(x, y, +1)
                             : r == 2 ? CarveColumn(x, y, +1, vstep)
                                      : CarveRow(x, y, -1);
        if (!carved) return;
    }
}

void TDungeon::SetBorder(uint16_t tile) {
    for (int32_t y = 0; y < H; ++y) Cell(0, y) = Cell(W - 1, y) = tile;
    for (int32_t x = 0; x < W; ++x) Cell(x, 0) = Cell(x, H - 1) = tile;
}

void TDungeon::LowerPass(int32_t mode) {
    switch (mode) {
    case 0:
        PassageChain();
        break;
    case 1:
        // Paths and rooms only claim cells in Rooms; Layout takes them over at the end as plain
        // floor. Paths come first so that they can detect each other's markers.
        for (size_t i = 0; i + 1 < Points.size(); ++i)
            MarkRoomPath(Points[i], Points[i + 1], 30000 + static_cast<int32_t>(i));
        for (size_t i = 0; i < Points.size(); ++i) MarkRoom(Points[i], 30000 + static_cast<int32_t>(i));
        for (size_t c = 0; c < Layout.size(); ++c) Layout[c] = Rooms[c] != RoomEmpty ? T[3] : 0;
        break;
    case 2: {
        // A laid border stops the walkers at the edge, since they end on any cell that is not 0.
        // It is made solid again once the passages are done.
        SetBorder(T[3]);
        const int32_t vstep =
            Map.GenWidePassages > 0 ? (Map.GenTallWalls ? 6 : 5) : (Map.GenTallWalls ? 8 : 6);
        for (int32_t y = 1; y < H - 1; y += vstep) {
            Burrow(1, y, 1, vstep);
            // The last column of the four-cell grid that starts at 1: for W = 20 that is 18 / 4 *
            // 4 + 1 = 17.
            Burrow((W - 2) / 4 * 4 + 1, y, 3, vstep);
        }
        for (int32_t x = 1; x < W - 1; x += 4) {
            Burrow(x, 1, 2, vstep);
            Burrow(x, (H - 2) / 4 * 4 + 1, 0, vstep);
        }
        // Walkers may leave separate pieces, so the chain of corridors then connects the anchors.
        PassageChain();
        SetBorder(0);
        break;
    }
    case 3:
        for (int32_t y = WallRows; y < H; ++y)
            for (int32_t x = 1; x < W; ++x) Cell(x, y) = T[3];
        break;
    default:
        break;
    }
    // Also runs for a mode outside 0..3, where floor is opened only around the anchors.
    Finish();
}

void TDungeon::Finish() {
    // Generate filled the layer with the bare tile; painting each cell again gives it its joined
    // form.
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) Paint(x, y, T[0]);
    if (Map.GenWidePassages > 0) {
        // Widens by one cell to the left, then by one upwards: an open cell (5,5) grows to (4,5),
        // then (4,4) and (5,4). Both loops go upwards and read the cell ahead, which has not
        // changed yet, so the widening does not run on across the map.
        for (int32_t y = 1; y < H; ++y)
            for (int32_t x = 1; x <= W - 2; ++x)
                if (CellAt(x + 1, y) != 0) Cell(x, y) = CellAt(x + 1, y);
        for (int32_t y = 1; y <= H - 2; ++y)
            for (int32_t x = 1; x < W; ++x)
                if (CellAt(x, y + 1) != 0) Cell(x, y) = CellAt(x, y + 1);
    }
    // Opens the eight cells around each anchor. The order matters: the border is closed after
    // this, and the anchors are opened last, so an anchor on the edge stays reachable as a cell
    // even with a solid border.
    for (const TCell& p : Points)
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                if (dx != 0 || dy != 0) SetIfInside(p.X + dx, p.Y + dy, T[3]);
    if (Map.GenSolidBorder) SetBorder(0);
    for (const TCell& p : Points) Cell(p.X, p.Y) = T[3];
    for (uint16_t& cell : Layout) {
        if (cell != T[3]) continue;
        // Of 16 values, 1..3 give the first variant, 4 the second, and the other twelve keep the
        // plain floor.
        const int32_t r = Random(16);
        if (r >= 1 && r <= 3)
            cell = T[4];
        else if (r == 4)
            cell = T[5];
    }
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            if (CellAt(x, y) != 0) Paint(x, y, CellAt(x, y));
    // Puts wall faces on the solid cells above open ones. Layout is only read here, so a painted
    // wall still counts as solid for the cells that follow.
    for (int32_t j = 1; j < H; ++j)
        for (int32_t k = 0; k < W; ++k) {
            if (CellAt(k, j) == 0) continue;
            uint16_t face = 0, top = 0;
            if (CellAt(k, j - 1) == 0) {
                face = T[1];
                // A solid strip one row thick has no room for a wall and becomes floor.
                if (j >= 2 && CellAt(k, j - 2) != 0) face = T[3];
            }
            if (Map.GenTallWalls && j >= 2 && CellAt(k, j - 1) == 0 && CellAt(k, j - 2) == 0) {
                top = T[2];
                // Two solid rows carry a face and a top, unless the row above them is open. With
                // floor at row 6, rows 5 and 4 solid and row 3 open, both rows turn into floor.
                if (j >= 3 && CellAt(k, j - 3) != 0) face = top = T[3];
            }
            if (face != 0) Paint(k, j - 1, face);
            if (top != 0) Paint(k, j - 2, top);
        }
}

} // namespace

void TQyrMapLayer::Generate(bool upper, int32_t mode, int32_t startX, int32_t startY,
                            const TQyrEvent& events, const TQyrMapTree* tree,
                            const TQyrGeneratorTiles& tiles) {
    // The random ranges in Anchor would be empty on a smaller map.
    if (!Owner || Width < 3 || Height < 4) return;
    TDungeon dungeon(*this, *Owner, tiles);
    dungeon.Anchor(startX, startY, events, tree);
    std::fill(Tiles.begin(), Tiles.end(), upper ? static_cast<uint16_t>(FillTile) : tiles[0]);
    if (upper)
        dungeon.UpperPass(mode);
    else
        dungeon.LowerPass(mode);
}

// --- TQyrBaseMapUnit ----------------------------------------------------

std::string MapFileName(int32_t id) {
    char name[32];
    // The number is padded to four digits but not cut: 7 gives "Map0007.qmu" and 12345 gives
    // "Map12345.qmu".
    std::snprintf(name, sizeof name, "Map%.4d.qmu", id);
    return name;
}

std::string MapTempCopyPath(int32_t id) {
    return GetTempFolder() + "KIVO_TEMP" + PathDelim + MapFileName(id);
}

void TQyrBaseMapUnit::LoadFromFile(const std::string& fileName) {
    // Done before the file is opened, so a missing file leaves a cleared record too.
    Clear();
    TMemoryStream data;
    {
        // The inner block closes the file before parsing begins; the record is read from memory.
        TFileStream file(fileName, TFileMode::fmOpenRead);
        data.CopyFrom(file, 0);
    }
    data.SetPosition(0);
    try {
        ConcerningFile(fileName, [&] {
            ReadSignature(data, MapFileSignature);
            LoadFromStream(data);
        });
    } catch (...) {
        Clear();
        throw;
    }
}

void TQyrBaseMapUnit::SaveToFile(const std::string& fileName) {
    // The whole image is built in memory first, so a failure while writing the record leaves the
    // file on disk untouched. Modified drops to 0 only after the file is written.
    TMemoryStream data;
    WriteSignature(data, MapFileSignature);
    SaveToStream(data);
    data.SaveToFile(fileName);
    Modified = 0;
}

void TQyrBaseMapUnit::LoadByID(int32_t id, const std::string& gameFolder) {
    // A virtual call, so a map also gets its wrap flags, tile set and sheets here. The ID changes
    // only when the load succeeded.
    LoadFromFile(gameFolder + MapFileName(id));
    SetID(id);
}

void TQyrBaseMapUnit::DeleteTempCopy(int32_t id) {
    std::error_code ignored;
    std::filesystem::remove(MapTempCopyPath(id), ignored);
    SetID(id);
}

// --- TQyrMap ------------------------------------------------------------

TQyrMap::TQyrMap(int32_t id)
    : TQyrBaseMapUnit(id), ChipSetID(0), Width(0), Height(0), GenRoomWidth(0), GenRoomHeight(0),
      GenSolidBorder(0), GenTallWalls(0), GenFloorVariant1On(0), GenFloorVariant2On(0),
      GenObject2On(0), GenObject3On(0), LowerLayer(this, 0), UpperLayer(this, 10000) {}

TQyrMap::~TQyrMap() = default;

// Holders attached before are destroyed. The new tile-set graphic is not told the tile set here;
// LoadFromFile does that.
void TQyrMap::AttachGraphics(std::unique_ptr<TQyrBaseChipSetGraphic> chipSet,
                             std::unique_ptr<TQyrBaseCharSetGraphic> charSet) {
    FChipSetGraphic = std::move(chipSet);
    FCharSetGraphic = std::move(charSet);
}

int32_t TQyrMap::GetAutoTileGroup(int32_t kind) const {
    if (FChipSetGraphic) return FChipSetGraphic->GetAutoTileGroup(kind);
    return kind >= 0 && kind < 6 ? 0 : -1;
}

void TQyrMap::DefineLayer(TQyrMapLayer& layer, TCatalogVarData& data, bool reading) {
    // Checked before the resize, so a bad size from the file raises an error and allocates
    // nothing.
    if (reading) CheckSize();
    // Reading sizes the layer by the chunks read before; saving writes a
    // layer of the map's own size.
    if (layer.Width != Width || layer.Height != Height) layer.Resize(Width, Height);
    // The pointer is taken after Resize, which replaces the vector's storage. At the largest map,
    // 4194304 cells, the block is 8388608 bytes and fits the 32-bit length.
    data.Define(ckBlock, layer.Tiles.data(), static_cast<int32_t>(layer.Tiles.size() * 2));
}

// One table of chunk codes for both directions; only the layers need to know which one is running.
// Codes not listed are passed over.
void TQyrMap::DefineChunk(int32_t code, TCatalogVarData& data, bool reading) {
    switch (code) {
    case 1: data.DefineInteger(&ChipSetID, 1); break;
    case 2: data.DefineInteger(&Width, 20); break;
    case 3: data.DefineInteger(&Height, 15); break;
    case 11: data.Define(ckBlock, &LoopType, 1); break;
    case 31: data.DefineBoolean(&PanoramaOn, 0); break;
    case 32: data.DefineString(&PanoramaName, true); break;
    case 33: data.DefineBoolean(&PanoramaLoopH, 0); break;
    case 34: data.DefineBoolean(&PanoramaLoopV, 0); break;
    case 35: data.DefineBoolean(&PanoramaAutoH, 0); break;
    case 36: data.DefineInteger(&PanoramaSpeedH, 0); break;
    case 37: data.DefineBoolean(&PanoramaAutoV, 0); break;
    case 38: data.DefineInteger(&PanoramaSpeedV, 0); break;
    case 40: data.DefineBoolean(&GenEnabled, 0); break;
    case 41: data.DefineInteger(&GenMode, 0); break;
    case 42: data.DefineBoolean(&GenExtraFlag, 0); break;
    case 43: case 44: case 45: case 46: case 47:
        data.DefineInteger(&GenExtra[static_cast<size_t>(code - 43)], 0);
        break;
    case 48: data.DefineInteger(&GenWidePassages, 0); break;
    case 49: data.DefineInteger(&GenRoomWidth, 4); break;
    case 50: data.DefineInteger(&GenRoomHeight, 1); break;
    case 51: data.DefineBoolean(&GenSolidBorder, 1); break;
    case 52: data.DefineBoolean(&GenTallWalls, 1); break;
    case 53: data.DefineBoolean(&GenFloorVariant1On, 1); break;
    case 54: data.DefineBoolean(&GenFloorVariant2On, 1); break;
    case 55: data.DefineBoolean(&GenObject2On, 1); break;
    case 56: data.DefineBoolean(&GenObject3On, 1); break;
    // 36 bytes are the 18 two-byte tile IDs of a generator array, which must keep that size.
    case 60: data.Define(ckBlock, GenExtraTiles1.data(), 36); break;
    case 61: data.Define(ckBlock, GenExtraTiles2.data(), 36); break;
    case 62: data.Define(ckBlock, GenTiles.data(), 36); break;
    case 71: DefineLayer(LowerLayer, data, reading); break;
    case 72: DefineLayer(UpperLayer, data, reading); break;
    case 81: data.Define(&Events); break;
    case 91: data.DefineInteger(&SaveCounter, 0); break;
    default: break;
    }
}

void TQyrMap::Clear() {
    Modified = 0;
    ChipSetID = 1;
    Width = 20;
    Height = 15;
    LoopType = 0;
    PanoramaOn = 0;
    PanoramaName.clear();
    PanoramaLoopH = 0;
    PanoramaLoopV = 0;
    PanoramaAutoH = 0;
    PanoramaSpeedH = 0;
    PanoramaAutoV = 0;
    PanoramaSpeedV = 0;
    GenEnabled = 0;
    GenMode = 0;
    GenExtraFlag = 0;
    GenExtra.fill(0);
    GenWidePassages = 0;
    GenRoomWidth = 4;
    GenRoomHeight = 2;
    GenSolidBorder = 1;
    GenTallWalls = 1;
    GenFloorVariant1On = 1;
    GenFloorVariant2On = 1;
    GenObject2On = 1;
    GenObject3On = 1;
    GenExtraTiles1.fill(0);
    GenExtraTiles2.fill(0);
    GenTiles.fill(0);
    // Width and Height above have to match the 20 x 15 that Reset gives the layers.
    LowerLayer.Reset();
    UpperLayer.Reset();
    LowerLayer.WrapH = LowerLayer.WrapV = 0;
    UpperLayer.WrapH = UpperLayer.WrapV = 0;
    Events.Clear();
    SaveCounter = 0;
}

void TQyrMap::CheckSize() const {
    // Multiplied in 64 bits, because two large 32-bit sizes would overflow. 2048 x 2048 is exactly
    // the limit and passes; 2049 x 2048 does not.
    const int64_t cells = static_cast<int64_t>(Width) * static_cast<int64_t>(Height);
    if (Width < 1 || Height < 1 || cells > MaxMapCells) throw EReadError();
}

void TQyrMap::LoadFromStream(TStream& stream) {
    try {
        // Closed before a failure clears the map, which builds default layers.
        TLoadBudget budget(stream.GetSize());
        TQyrBaseMapUnit::LoadFromStream(stream);
        // Needed again here: a stream without layer chunks never reaches the check in DefineLayer.
        CheckSize();
        // Chunks 2 and 3 may come without layer chunks: the layers take the size.
        if (LowerLayer.Width != Width || LowerLayer.Height != Height) LowerLayer.Resize(Width, Height);
        if (UpperLayer.Width != Width || UpperLayer.Height != Height) UpperLayer.Resize(Width, Height);
    } catch (...) {
        Clear();
        throw;
    }
}

void TQyrMap::LoadFromFile(const std::string& fileName) {
    TQyrBaseMapUnit::LoadFromFile(fileName);
    // Chunk 11 fills LoopType alone; this carries it over to the wrap flags of both layers.
    SetWrapType(LoopType);
    if (!DbChipSet) throw Exception("Event script referenced a tileset that does not exist.");
    // Looked up even when no graphic is attached.
    TQyrChipSetItem* chipSet = DbChipSet->ItemByID(ChipSetID);
    if (FChipSetGraphic) FChipSetGraphic->SetChipSet(chipSet);
    PreloadCharSets();
}

void TQyrMap::SaveToFile(const std::string& fileName) {
    // The counter only tells builds apart: past the largest number it goes
    // on from the smallest.
    SaveCounter = static_cast<int32_t>(static_cast<uint32_t>(SaveCounter) + 1u);
    TQyrBaseMapUnit::SaveToFile(fileName);
}

void TQyrMap::SetWrapType(int32_t type) {
    // Has to be stored first, since the two queries in the loop read LoopType. Type 2 sets WrapH
    // to 1 and WrapV to 0 on both layers.
    LoopType = static_cast<uint8_t>(type);
    for (TQyrMapLayer* layer : {&LowerLayer, &UpperLayer}) {
        layer->WrapH = WrapsHorizontally() ? 1 : 0;
        layer->WrapV = WrapsVertically() ? 1 : 0;
    }
}

uint16_t TQyrMap::GetGeneratorTile(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(GenTiles.size())) return 0;
    return GenTiles[static_cast<size_t>(index)];
}

// Every BeginUse is paired with one EndUse, also when loading a sheet fails. The normal EndUse
// stands outside the try block, so an error from it does not cause a second call.
void TQyrMap::PreloadCharSets() {
    if (!FCharSetGraphic) return;
    FCharSetGraphic->BeginUse();
    try {
        for (const auto& event : Events.Items)
            for (const auto& page : static_cast<TQyrEventItem&>(*event).Pages.Items) {
                const auto& name = static_cast<TQyrEventPageItem&>(*page).CharsetName;
                // Pages without a sheet name have nothing to load.
                if (!name.empty()) FCharSetGraphic->Acquire(name);
            }
    } catch (...) {
        FCharSetGraphic->EndUse();
        throw;
    }
    FCharSetGraphic->EndUse();
}

} // namespace kivo
