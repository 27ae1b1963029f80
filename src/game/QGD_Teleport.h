// The teleport targets that scripts register, one per map, with the escape
// point as the first row (ID 0, always present; map 0 means no escape point
// is set). The menu's teleport and escape skills list and use them. Saved as
// record 110.
#pragma once

#include <cstdint>

#include "data/Catalog.h"

namespace kivo {

class TQyrgTeleportItem : public TCatalogItem {
public:
    explicit TQyrgTeleportItem(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;
    // Sends the party to the target (an area's parent map for an area),
    // out of its vehicle, facing down; the switch; the pages re-chosen.
    void Execute() const;

    int32_t MapID = 0;
    int32_t X = 0;
    int32_t Y = 0;
    // Turn switch SwitchID on when the target is used.
    uint8_t SwitchOn = 0;
    int32_t SwitchID = 0;
};

class TQyrgTeleport : public TCatalogOf<TQyrgTeleportItem> {
public:
    TQyrgTeleport() { Reset(); }
    // Clears the table and adds the escape row 0.
    void Reset();
    // Reads the table, drops rows below ID 0 and adds the escape row when it
    // is missing.
    void LoadFromStream(TStream& stream) override;

    TQyrgTeleportItem& EscapePosition() const { return *ItemByIndex(0); }
    // Row i; a missing row is an assertion failure.
    TQyrgTeleportItem* ItemByIndex(int32_t index) const;
    // The row of a map; a missing row is an assertion failure.
    TQyrgTeleportItem* ItemByID(int32_t mapID) const;
    // Adds the map's target or replaces its values. A map ID below 1 is
    // ignored (the escape row is set through EscapePosition).
    void SetTarget(int32_t mapID, int32_t x, int32_t y, bool switchOn, int32_t switchID);
    // Removes the map's target; nothing when there is none or for a map ID
    // below 1.
    void RemoveTarget(int32_t mapID);
};

extern TQyrgTeleport* GameTeleport;

} // namespace kivo
