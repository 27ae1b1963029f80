// The run-time map: the state of the map the party is on. It holds the view's
// scroll, the tile substitutions that event scripts make, the overrides of
// the tile set, the encounter rate and the panorama, and the list of
// run-time map events; it reloads CurrentMap on every change of map and
// answers which chip a tile shows, whether a tile may be left or entered in
// a direction, and which characters stand on the map. Saved as record 111.
//
// Units: scroll positions are sixteenths of a pixel; one tile is 256 units,
// the 320 x 240 screen 5120 x 3840.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "data/Catalog.h"
#include "game/QGD_EventTiles.h"

namespace kivo {

class TQyrBaseChipSetGraphic;
class TQyrBaseCharSetGraphic;
class TQyrChipSetItem;
class TQyrgCharacter;

// Passage bits of a chip: the edge may be crossed going down, left, right,
// up; an upper chip drawn above characters; the wall-top rule of a lower
// chip; a counter.
inline constexpr uint8_t PassDown = 0x01;
inline constexpr uint8_t PassLeft = 0x02;
inline constexpr uint8_t PassRight = 0x04;
inline constexpr uint8_t PassUp = 0x08;
inline constexpr uint8_t PassAbove = 0x10;
inline constexpr uint8_t PassWallTop = 0x20;
inline constexpr uint8_t PassCounter = 0x40;

class TQyrgMap : public TCatalogBaseItem {
public:
    static constexpr int32_t TileUnits = 256;
    static constexpr int32_t ScreenUnitsX = 5120;
    static constexpr int32_t ScreenUnitsY = 3840;
    static constexpr int32_t SubstChips = 144;
    // The party's offset from the view's top-left corner after a map change.
    static constexpr int32_t PanHomeX = 2304;
    static constexpr int32_t PanHomeY = 1792;

    TQyrgMap();
    ~TQyrgMap() override = default;

    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    // Scroll, overrides and substitutions to their reset; Events and ChipSet
    // are left as they are.
    void Clear() override;
    // No map entered, as before a game's first transfer: the run-time events
    // go, no tile set is in force and CurrentMap holds no map (map 0,
    // cleared), so nothing of a map played before reaches the next game or
    // load.
    void LeaveMap();
    // The inherited reading; then the panorama takes the settings in force
    // and the tile set in force is applied to the map's graphic, once a map
    // is loaded (CurrentMap is not map 0).
    void LoadFromStream(TStream& stream) override;

    void SetScrollX(int32_t v);
    void SetScrollY(int32_t v);
    // Each moves the view and, when it moved, the panorama by the same
    // distance; true when the scroll changed.
    bool ScrollDown(int32_t d);
    bool ScrollUp(int32_t d);
    bool ScrollRight(int32_t d);
    bool ScrollLeft(int32_t d);

    // The override, or the map tree's steps of the current map.
    int32_t GetEncounterSteps() const;
    void SetEncounterSteps(int32_t n) { EncounterStepsOverride = n; }
    int32_t GetChipSetId() const;
    // Raises "Event script referenced a tileset that does not exist." for an
    // unknown tile set.
    void SetChipSetId(int32_t id);

    std::string GetPanoramaName() const;
    bool PanoramaEnabled() const;
    bool PanoramaLoopH() const;
    bool PanoramaLoopV() const;
    bool PanoramaAutoH() const;
    int32_t PanoramaSpeedH() const;
    bool PanoramaAutoV() const;
    int32_t PanoramaSpeedV() const;
    void SetPanoramaLoopH(bool v) { OverrideLoopH = v ? 1 : 0; }
    void SetPanoramaLoopV(bool v) { OverrideLoopV = v ? 1 : 0; }
    void SetPanoramaAutoH(bool v) { OverrideAutoH = v ? 1 : 0; }
    void SetPanoramaSpeedH(int32_t v) { OverrideSpeedH = v; }
    void SetPanoramaAutoV(bool v) { OverrideAutoV = v ? 1 : 0; }
    void SetPanoramaSpeedV(int32_t v) { OverrideSpeedV = v; }
    // Stores the name as the override, sets the panorama up and reloads its
    // image when the name changed.
    void ChangePanorama(const std::string& name);
    // GamePanorama takes the name, flags, speeds and map size in force.
    void SetupPanorama() const;

    TQyrBaseChipSetGraphic* GetChipSetGraphic() const;
    TQyrBaseCharSetGraphic* GetCharSetGraphic() const;
    bool IsLoopHorizontal() const;
    bool IsLoopVertical() const;
    int32_t GetWidth() const;
    int32_t GetHeight() const;

    // The tile after substitutions; -1 off the map.
    int32_t GetLowerChip(int32_t x, int32_t y) const;
    int32_t GetUpperChip(int32_t x, int32_t y) const;
    // Layer 0 lower, 1 upper: every entry showing from shows to instead. A
    // to outside 0..143 is ignored.
    void ReplaceTile(int32_t layer, int32_t from, int32_t to);

    // Enters the party's map: loads it into CurrentMap, scrolls to the
    // party, sets the panorama up and rebuilds the run-time events. Raises
    // "Event script referenced a map that does not exist." for map 0 or
    // when the map knows no party.
    void Setup(bool reset);
    // Raises the same error as Setup when no map is entered (CurrentMap
    // holds map 0): a load that set no party up leaves the party nowhere.
    void RequireEntered() const;

    bool IsValidPosition(int32_t x, int32_t y) const;
    int32_t WrapX(int32_t x) const;
    int32_t WrapY(int32_t y) const;
    int32_t GetEventIdAt(int32_t x, int32_t y) const;
    int32_t GetEventTileAt(int32_t x, int32_t y, int32_t excludeID) const;
    // The run-time events by the tile they stand on. Rows added to Events
    // since the last question are filed first (the whole index is built
    // again once after the list changed).
    const TEventTileIndex& EventTiles() const;
    // d is a passage bit number: 0 down, 1 left, 2 right, 3 up, 4 none.
    bool IsPassable(int32_t x, int32_t y, int32_t d, int32_t excludeID) const;

    // The run-time events, then the party, then the vehicles on the party's
    // map in kind order.
    int32_t GetCharacterCount() const;
    // None outside 0..count-1.
    TQyrgCharacter* GetCharacter(int32_t i) const;
    int32_t GetEventCount() const { return Events.Count(); }
    TQyrgCharacter* GetEvent(int32_t i) const;

    int32_t ScrollX = 0;
    int32_t ScrollY = 0;
    int32_t EncounterStepsOverride = -1;
    int32_t ChipSetOverride = 0;
    // The tile-set row in force; not stored.
    TQyrChipSetItem* ChipSet = nullptr;
    // The run-time events; rows are characters of the class the map events
    // give ItemClass. While it has none the table is neither written nor read.
    TCatalog Events{nullptr};
    std::array<uint8_t, SubstChips> LowerSubst{};
    std::array<uint8_t, SubstChips> UpperSubst{};
    std::string PanoramaOverride;
    uint8_t OverrideLoopH = 0;
    uint8_t OverrideLoopV = 0;
    uint8_t OverrideAutoH = 0;
    int32_t OverrideSpeedH = 0;
    uint8_t OverrideAutoV = 0;
    int32_t OverrideSpeedV = 0;

    // The party's walking character and the three vehicles (kinds 1..3), set
    // by their owner; none until then.
    TQyrgCharacter* Party = nullptr;
    std::array<TQyrgCharacter*, 3> Vehicles{};

private:
    void ApplyChipSet();
    void FileEvents() const;
    int32_t LowerPassOf(int32_t tile) const;
    int32_t UpperPassOf(int32_t tile) const;
    bool VehicleOnMap(int32_t kind) const;

    mutable TEventTileIndex FEventTiles;
};

// The game's run-time map; created by the save data.
extern TQyrgMap* GameMap;

} // namespace kivo
