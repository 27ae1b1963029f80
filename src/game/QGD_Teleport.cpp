/*
 * Carries out teleports and keeps the table of their targets. SetTarget and RemoveTarget edit the
 * rows by map ID, while row 0 is the escape point, which Reset and LoadFromStream put back so that
 * EscapePosition finds it. Execute moves the party through GameParty, sets the target's switch in
 * GameSystem and then has the event pages chosen again.
 */
#include "game/QGD_Teleport.h"

#include "data/QD_MapTree.h"
#include "game/QGD_Event.h"
#include "game/QGD_Party.h"
#include "game/QGD_System.h"
#include "platform/Exceptions.h"

namespace kivo {

TQyrgTeleport* GameTeleport = nullptr;

void TQyrgTeleportItem::Execute() const {
    if (!GameParty) return;
    GameParty->LeaveVehicle();
    int32_t map = MapID;
    // The party can't stand on an area, so a target that names one is sent to the area's parent.
    // Without a map tree the stored ID is used as it is.
    if (MapTree)
        if (const TQyrMapTreeItem* node = MapTree->FindItem(MapID); node && node->IsArea())
            map = node->ParentID;
    GameParty->SetPosition(map, X, Y);
    GameParty->MoveDir = drDown;
    GameParty->Facing = drDown;
    if (SwitchOn && GameSystem) GameSystem->SetSwitch(SwitchID, 1);
    // This comes last because the pages must be chosen with the new position and the switch
    // already in place.
    TQyrgEvent::RefreshPages();
}

void TQyrgTeleportItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    switch (code) {
    case 1:
        data.DefineInteger(&MapID, 0);
        break;
    case 2:
        data.DefineInteger(&X, 0);
        break;
    case 3:
        data.DefineInteger(&Y, 0);
        break;
    case 4:
        data.DefineBoolean(&SwitchOn, 0);
        break;
    case 5:
        data.DefineInteger(&SwitchID, 0);
        break;
    default:
        break;
    }
}

void TQyrgTeleportItem::Clear() {
    MapID = 0;
    X = 0;
    Y = 0;
    SwitchOn = 0;
    SwitchID = 0;
}

void TQyrgTeleport::Reset() {
    Clear();
    FindOrAddItem(0);
}

void TQyrgTeleport::LoadFromStream(TStream& stream) {
    try {
        TCatalog::LoadFromStream(stream);
    } catch (...) {
        // A read that breaks off may leave part of a table without row 0, so the table is reset
        // before the error goes on to the caller.
        Reset();
        throw;
    }
    // Testing only the front relies on the rows standing in ascending ID order. A negative row
    // left there would take index 0, which EscapePosition reads.
    while (!Items.empty() && Items.front()->ID < 0)
        Items.erase(Items.begin());
    FindOrAddItem(0);
}

TQyrgTeleportItem* TQyrgTeleport::ItemByIndex(int32_t index) const {
    TQyrgTeleportItem* item = index >= 0 ? GetItem(index) : nullptr;
    Assert(item != nullptr, "QGD_Teleport", 169);
    return item;
}

TQyrgTeleportItem* TQyrgTeleport::ItemByID(int32_t mapID) const {
    TQyrgTeleportItem* item = FindItem(mapID);
    Assert(item != nullptr, "QGD_Teleport", 176);
    return item;
}

void TQyrgTeleport::SetTarget(int32_t mapID, int32_t x, int32_t y, bool switchOn,
                              int32_t switchID) {
    if (mapID < 1) return;
    TQyrgTeleportItem& item = *FindOrAddItem(mapID);
    item.MapID = mapID;
    item.X = x;
    item.Y = y;
    item.SwitchOn = switchOn ? 1 : 0;
    item.SwitchID = switchID;
}

void TQyrgTeleport::RemoveTarget(int32_t mapID) {
    if (mapID < 1) return;
    for (size_t i = 0; i < Items.size(); ++i) {
        if (Items[i]->ID != mapID) continue;
        Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

} // namespace kivo
