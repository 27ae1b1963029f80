// The map tree: the game's index of maps and areas (rectangles of a map with
// encounters of their own), what each node inherits from its parent, and the
// start positions of the party and the three vehicles. Read from
// "KIVO_RT.qmt": the signature "QyrMapTree", the node table, the tree order,
// the active node and the start positions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/Catalog.h"
#include "data/DbTable.h"
#include "data/QD_Music.h"

namespace kivo {

// One possible troop of a node.
class TQyrEncountItem : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    explicit TQyrEncountItem(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    // TroopID 1 (the descriptor's default is 0, so 1 is always written).
    void Clear() override;

    int32_t TroopID = 1;
};

class TQyrEncount : public TCatalogOf<TQyrEncountItem> {
public:
    // The row at a 0-based index; none outside.
    TQyrEncountItem* ItemByIndex(int32_t index) const { return RowAtIndex(*this, index); }
};

// The area rectangle of a node, in tiles; right and bottom are exclusive.
struct TQyrAreaRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
};
static_assert(sizeof(TQyrAreaRect) == 16);

// Inheritance modes of a node's settings.
enum TQyrInheritMode : uint8_t { imInherit = 0, imFirst = 1, imSecond = 2 };

// A node; ID = the map ID.
class TQyrMapTreeItem : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    static constexpr uint8_t AreaKind = 2;

    explicit TQyrMapTreeItem(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    // Resets the name, the modes, the music, the backdrop, the encounters and
    // the steps; leaves the parent, the editor's values, the kind and the
    // area rectangle as they are.
    void Clear() override;

    bool IsArea() const { return NodeKind == AreaKind; }
    // left <= x < right and top <= y < bottom of AreaRect.
    bool AreaContains(int32_t x, int32_t y) const;

    // Not stored: cleared by the tree's loader after the node's temporary map
    // copy was deleted.
    uint8_t TempCopyFlag = 0;
    int32_t ParentID = 0;
    // Editor values (chunks 3, 5, 6, 7), kept and written back.
    int32_t EditorValue3 = 0;
    int32_t EditorValue5 = 0;
    int32_t EditorValue6 = 0;
    uint8_t EditorFlag7 = 0;
    // 2 an area of the parent map; anything else a map.
    uint8_t NodeKind = 0;
    // 0 inherit, 1 keep the music that plays, 2 play Music.
    uint8_t MusicMode = 0;
    TQyrMusic Music;
    // 0 inherit, 1 backdrops from the terrain, 2 BackdropName.
    uint8_t BackdropMode = 0;
    std::string BackdropName;
    // 0 inherit, 1 allowed, 2 forbidden.
    uint8_t TeleportMode = 0;
    uint8_t EscapeMode = 0;
    uint8_t SaveMode = 0;
    TQyrEncount Encounters;
    int32_t EncounterSteps = 25;
    TQyrAreaRect AreaRect;
};

// Start positions: kind 0 the party, 1..3 the vehicles (3 the airship).
class TQyrMapStartPosition : public TCatalogBaseItem {
public:
    TQyrMapStartPosition() { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;

    // The field of kind 0..3; 0 for any other kind. Map ID 0: not set.
    int32_t GetMapID(int32_t kind) const;
    int32_t GetX(int32_t kind) const;
    int32_t GetY(int32_t kind) const;

    // Per kind: map ID, x, y.
    std::array<std::array<int32_t, 3>, 4> Positions{};
};

// What a map's music walk decided.
enum class TQyrMusicDecision { mdNone, mdKeep, mdPlay };

struct TQyrMusicChoice {
    TQyrMusicDecision Decision = TQyrMusicDecision::mdNone;
    // The music to play (mdPlay only).
    const TQyrMusic* Music = nullptr;
};

// The three permissions a node can decide.
enum class TQyrPermission { pmTeleport, pmEscape, pmSave };

// The map tree's file name and signature.
extern const char* const MapTreeFileName;
extern const char* const MapTreeSignature;

class TQyrMapTree : public TQyrTable<TQyrMapTreeItem> {
public:
    TQyrMapTree() : TQyrTable("Event script referenced a map that does not exist.") {}

    // Reads the tree file of a game folder (ending with '/'). The temporary
    // copies of the maps already in the table are deleted first. A file that
    // fails to read raises and leaves the tree as it was.
    void Load(const std::string& gameFolder);
    void LoadFromFile(const std::string& path);
    // Signature, nodes, tree order, active node, start positions.
    void ReadFromStream(TStream& stream);
    // The same framing written back.
    void WriteToStream(TStream& stream);
    void SaveToFile(const std::string& path);

    // The music walk from map mapID up through the parents.
    TQyrMusicChoice InheritedMusic(int32_t mapID) const;
    // The permission the walk decides; current when no node decides.
    bool InheritedPermission(int32_t mapID, TQyrPermission permission, bool current) const;
    // The battle backdrop walk: true when a node decided, backdrop then
    // being empty (terrain backdrops) or the node's BackdropName.
    bool InheritedBackdrop(int32_t mapID, std::string& backdrop) const;
    // The areas of map mapID that contain tile (x, y), in table order.
    std::vector<TQyrMapTreeItem*> AreasAt(int32_t mapID, int32_t x, int32_t y) const;

    std::vector<TQyrMapTreeItem*> OrderList;
    // Emptied by Load and otherwise not used.
    std::vector<TQyrMapTreeItem*> SecondList;
    int32_t ActiveNode = 0;
    TQyrMapStartPosition StartPositions;

private:
    // The walks stop after as many steps as the tree has rows (a parent
    // cycle never ends otherwise).
    int32_t WalkLimit() const { return Count(); }
};

// The game's map tree; none until the main form creates it.
extern TQyrMapTree* MapTree;

} // namespace kivo
