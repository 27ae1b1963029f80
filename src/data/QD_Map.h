// Map files: the tile layers with their auto-tile joining and the random
// dungeon generator, the file-backed record base and the map record.
//
// A map is a rectangle of tiles in two layers (lower and upper) with its map
// events, a tile set, a panorama setting and the generator's settings, kept
// in "Map%.4d.qmu" of the game folder: the signature "QyrMapUnit", then the
// map's record stream.
//
// The map owns the two graphics holders that draw it (the tile-set graphic
// and the character sheet cache). They live in the media layer; the map
// sees them through the two interfaces below and is handed them by their
// owner (AttachGraphics). A map without them loads and joins as if the tile
// set declared no joining ground kinds and preloads no sheets.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/Catalog.h"
#include "data/QD_Event.h"

namespace kivo {

class TQyrChipSetItem;
class TQyrMap;
class TQyrMapTree;

// The map's view of the tile-set graphic.
class TQyrBaseChipSetGraphic {
public:
    virtual ~TQyrBaseChipSetGraphic() = default;
    // The tile set in force (or none); loads its image when the name differs
    // from the one loaded before.
    virtual void SetChipSet(TQyrChipSetItem* chipSet) = 0;
    // The ground kind that kind joins with: 0 for kinds 0..5, the tile set's
    // join group (or -1) for 6..17, -1 for any other kind.
    virtual int32_t GetAutoTileGroup(int32_t kind) const = 0;
};

// The map's view of the character sheet cache.
class TQyrBaseCharSetGraphic {
public:
    virtual ~TQyrBaseCharSetGraphic() = default;
    virtual void BeginUse() = 0;
    virtual void Acquire(const std::string& name) = 0;
    virtual void EndUse() = 0;
};

// The 18 tile IDs the generator paints.
using TQyrGeneratorTiles = std::array<uint16_t, 18>;

// One tile layer: Width x Height tile IDs, row by row (index x + y * Width).
class TQyrMapLayer {
public:
    TQyrMapLayer(TQyrMap* owner, int16_t fillTile) : FillTile(fillTile), Owner(owner) {}

    // The tile at (x, y); outside, the coordinates wrap along each axis whose
    // wrap flag is set; -1 when still outside.
    int32_t GetTile(int32_t x, int32_t y) const;
    // Stores the tile when (x, y) lies inside; no wrapping.
    void SetTile(int32_t x, int32_t y, int32_t tile);
    // New size; the overlapping top-left rectangle keeps its tiles, every
    // other cell takes FillTile. A size below 0 counts as 0.
    void Resize(int32_t width, int32_t height);
    // Resize(20, 15), then Fill.
    void Reset();
    void Fill();

    // Joins one cell's auto-tile with its neighbours: stores tile at (x, y)
    // in the edge variant (and, for water, the corner group) that the
    // neighbours call for. Bits of the neighbour code outside mask keep what
    // the cell's current variant implies. Does nothing outside the layer or
    // when join is false.
    void AutoJoin(int32_t x, int32_t y, bool join, uint8_t mask, int32_t tile);
    // AutoJoin with (x, y) first wrapped along the wrapping axes.
    void AutoJoinWrapped(int32_t x, int32_t y, bool join, uint8_t mask, int32_t tile);
    // Places BrushTile at (x, y) joined with its neighbours, then re-joins
    // the eight neighbours towards it.
    void PaintBrush(int32_t x, int32_t y);

    // The random dungeon generator: lays the layer out anew from the owning
    // map's generator settings. upper selects the upper pass (decoration
    // objects, mode 3 only) or the lower pass (floor, walls, filler). The
    // anchor points are the events' positions, the vehicles parked on this
    // map (tree may be none), the party's tile (startX >= 0) and random
    // points. Maps smaller than 3 x 4 are left as they are.
    void Generate(bool upper, int32_t mode, int32_t startX, int32_t startY, const TQyrEvent& events,
                  const TQyrMapTree* tree, const TQyrGeneratorTiles& tiles);

    int32_t Width = 0;
    int32_t Height = 0;
    uint8_t WrapH = 0;
    uint8_t WrapV = 0;
    std::vector<uint16_t> Tiles;
    int16_t FillTile;
    uint16_t BrushTile = 0;
    TQyrMap* Owner;

private:
    bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < Width && y < Height; }
    int32_t KindAt(int32_t x, int32_t y) const;
};

// A record kept in a file of its own.
class TQyrBaseMapUnit : public TCatalogItem {
public:
    explicit TQyrBaseMapUnit(int32_t id) : TCatalogItem(id) {}

    // Clear, then read the file: signature, then the record stream. A missing
    // file raises EFOpenError, a wrong signature EReadError(BadSignatureText);
    // any failure leaves the record cleared.
    virtual void LoadFromFile(const std::string& fileName);
    // Writes the signature and the record stream; Modified := 0.
    virtual void SaveToFile(const std::string& fileName);
    // LoadFromFile of the map file of id in a game folder (ending with '/'),
    // then SetID(id).
    void LoadByID(int32_t id, const std::string& gameFolder);
    // Deletes the temporary copy of map id (errors ignored), then SetID(id).
    void DeleteTempCopy(int32_t id);

    uint8_t Modified = 0;
};

// The file name of a map: "Map%.4d.qmu".
std::string MapFileName(int32_t id);
// The native path of the temporary copy of map id: the temporary folder's
// "KIVO_TEMP/" + MapFileName(id).
std::string MapTempCopyPath(int32_t id);
// The signature of map files.
extern const char* const MapFileSignature;
// Width and height a map may have: both at least 1, at most this many cells.
inline constexpr int64_t MaxMapCells = int64_t{1} << 22;

class TQyrMap : public TQyrBaseMapUnit {
public:
    // The layers, the event table and no graphics holders; the fields keep
    // their zero values until Clear or a load.
    explicit TQyrMap(int32_t id);
    ~TQyrMap() override;

    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    // Resets every field, the generator's three tile arrays included; the
    // layers 20 x 15 filled, no events.
    void Clear() override;
    // The record stream; a map size outside 1..MaxMapCells raises EReadError.
    // A failure leaves the map cleared.
    void LoadFromStream(TStream& stream) override;
    // The inherited load, then the wrap flags, the tile set (DbChipSet; a
    // missing one raises "Event script referenced a tileset that does not
    // exist."), the tile-set graphic and the sheets of the event pages.
    void LoadFromFile(const std::string& fileName) override;
    // Counts one save, then writes the file.
    void SaveToFile(const std::string& fileName) override;

    // The map owns both holders from here on; either may be none.
    void AttachGraphics(std::unique_ptr<TQyrBaseChipSetGraphic> chipSet,
                        std::unique_ptr<TQyrBaseCharSetGraphic> charSet);
    TQyrBaseChipSetGraphic* ChipSetGraphic() const { return FChipSetGraphic.get(); }
    TQyrBaseCharSetGraphic* CharSetGraphic() const { return FCharSetGraphic.get(); }
    // The tile-set graphic's join group of a kind; without the graphic, 0 for
    // kinds 0..5 and -1 otherwise.
    int32_t GetAutoTileGroup(int32_t kind) const;

    // LoopType := type; both layers wrap as it says.
    void SetWrapType(int32_t type);
    bool WrapsHorizontally() const { return LoopType == 2 || LoopType == 3; }
    bool WrapsVertically() const { return LoopType == 1 || LoopType == 3; }
    // GenTiles[index] for 0..17; 0 outside.
    uint16_t GetGeneratorTile(int32_t index) const;
    // Marks the sheets of every event page used (loading those not cached),
    // then lets the cache purge the rest.
    void PreloadCharSets();

    int32_t ChipSetID = 1;
    int32_t Width = 20;
    int32_t Height = 15;
    // 0 none, 1 loops vertically, 2 horizontally, 3 both.
    uint8_t LoopType = 0;
    uint8_t PanoramaOn = 0;
    std::string PanoramaName;
    uint8_t PanoramaLoopH = 0;
    uint8_t PanoramaLoopV = 0;
    uint8_t PanoramaAutoH = 0;
    int32_t PanoramaSpeedH = 0;
    uint8_t PanoramaAutoV = 0;
    int32_t PanoramaSpeedV = 0;
    uint8_t GenEnabled = 0;
    int32_t GenMode = 0;
    // Generator settings the player does not read (chunks 42, 43..47, 60,
    // 61), kept and written back.
    uint8_t GenExtraFlag = 0;
    std::array<int32_t, 5> GenExtra{};
    int32_t GenWidePassages = 0;
    int32_t GenRoomWidth = 4;
    int32_t GenRoomHeight = 2;
    uint8_t GenSolidBorder = 1;
    uint8_t GenTallWalls = 1;
    uint8_t GenFloorVariant1On = 1;
    uint8_t GenFloorVariant2On = 1;
    uint8_t GenObject2On = 1;
    uint8_t GenObject3On = 1;
    TQyrGeneratorTiles GenExtraTiles1{};
    TQyrGeneratorTiles GenExtraTiles2{};
    TQyrGeneratorTiles GenTiles{};
    TQyrMapLayer LowerLayer;
    TQyrMapLayer UpperLayer;
    TQyrEvent Events;
    int32_t SaveCounter = 0;

private:
    // Raises EReadError unless Width and Height make a valid map size.
    void CheckSize() const;
    void DefineLayer(TQyrMapLayer& layer, TCatalogVarData& data, bool reading);

    std::unique_ptr<TQyrBaseChipSetGraphic> FChipSetGraphic;
    std::unique_ptr<TQyrBaseCharSetGraphic> FCharSetGraphic;
};

// The one map object of the player; none until the main form creates it.
extern TQyrMap* CurrentMap;

} // namespace kivo
