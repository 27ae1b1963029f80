/*
 * Holds the state of the map being played: scroll position, overrides of the map file's settings,
 * tile substitutions, and the run-time events. Setup loads the party's map into CurrentMap and
 * then derives scroll, panorama, chip set and events from it, in that order. Getters prefer an
 * override and fall back to CurrentMap, so most of them need a loaded map. Passability combines
 * both tile layers with events that look like tiles, found through a tile index that is filled on
 * demand.
 */
#include "game/QGD_Map.h"

#include <algorithm>

#include "data/DataBaseObj.h"
#include "data/LoopAxis.h"
#include "data/QD_ChipSet.h"
#include "data/QD_Map.h"
#include "data/QD_MapTree.h"
#include "game/QGD_Character.h"
#include "game/QGD_Event.h"
#include "game/QGD_Party.h"
#include "game/QGD_Panorama.h"
#include "game/QGD_Picture.h"
#include "game/QGD_Screen.h"
#include "media/GR_CharSet.h"
#include "media/GR_ChipSet.h"
#include "media/RuntimeData.h"
#include "platform/Exceptions.h"
#include "platform/Geometry.h"

namespace kivo {

TQyrgMap* GameMap = nullptr;

namespace {

// A scroll position on one axis: wrapped on a looping axis, else clamped
// to 0 first and then to the far bound (negative on a map smaller than
// the screen, which then stands against the screen's far edge).
int32_t ScrollValue(int32_t v, int32_t tiles, int32_t screenUnits, bool loops) {
    const int64_t size = int64_t{tiles} * TQyrgMap::TileUnits;
    // A looping position comes back to the other side: with a size of 8000, -100 becomes 7900. A
    // map without size has only position 0.
    if (loops) return size > 0 ? static_cast<int32_t>(WrapInto(v, size)) : 0;
    if (v < 0) return 0;
    // On a map larger than the screen the last position shows its far edge: with a size of 8000
    // and a screen of 5000, 4000 is cut to 3000.
    const int64_t far = size - screenUnits;
    return static_cast<int32_t>(v > far ? far : v);
}

// The lower auto-tile variants whose upper edge is open, by tile mod 50.
bool WallTopOpen(int32_t tile) {
    // The second modulo brings negative tiles into 0 to 49 as well: 4021 gives 21, and -1 gives
    // 49.
    switch (((tile % 50) + 50) % 50) {
    case 20:
    case 21:
    case 22:
    case 23:
    case 33:
    case 34:
    case 35:
    case 36:
    case 37:
    case 42:
    case 43:
    case 45:
    case 46:
        return true;
    default:
        return false;
    }
}

[[noreturn]] void MissingMap() {
    throw Exception("Event script referenced a map that does not exist.");
}

} // namespace

TQyrgMap::TQyrgMap() {
    // Set before any row is made, so that the list creates run-time events. The event code
    // compares this same pointer before it casts rows.
    Events.ItemClass = &CreateCatalogItem<TQyrgEventItem>;
    Clear();
}

void TQyrgMap::DefineChunk(int32_t code, TCatalogVarData& data, bool reading) {
    switch (code) {
    case 1:
        data.DefineInteger(&ScrollX, 0);
        break;
    case 2:
        data.DefineInteger(&ScrollY, 0);
        break;
    case 3:
        // The default is -1 rather than 0, because 0 is itself a valid override.
        data.DefineInteger(&EncounterStepsOverride, -1);
        break;
    case 5:
        data.DefineInteger(&ChipSetOverride, 0);
        break;
    case 11:
        // A stored list is read only into the map file it was saved on;
        // otherwise the events stay as Setup made them.
        data.DependsOnState();
        if (Events.ItemClass && (!reading || TQyrgEvent::RestoreAllowed())) data.Define(&Events);
        break;
    case 21:
        // Each table is stored as one block with a byte per chip.
        data.Define(ckBlock, LowerSubst.data(), SubstChips);
        break;
    case 22:
        data.Define(ckBlock, UpperSubst.data(), SubstChips);
        break;
    case 32:
        data.DefineString(&PanoramaOverride, true);
        break;
    case 33:
        data.DefineBoolean(&OverrideLoopH, 0);
        break;
    case 34:
        data.DefineBoolean(&OverrideLoopV, 0);
        break;
    case 35:
        data.DefineBoolean(&OverrideAutoH, 0);
        break;
    case 36:
        data.DefineInteger(&OverrideSpeedH, 0);
        break;
    case 37:
        data.DefineBoolean(&OverrideAutoV, 0);
        break;
    case 38:
        data.DefineInteger(&OverrideSpeedV, 0);
        break;
    default:
        break;
    }
}

// Resets the overrides and scroll only; the event list, the chip set and the characters stay. Each
// substitution entry starts as its own index, which means the chip shows itself.
void TQyrgMap::Clear() {
    ScrollX = 0;
    ScrollY = 0;
    EncounterStepsOverride = -1;
    ChipSetOverride = 0;
    for (int32_t i = 0; i < SubstChips; ++i) {
        LowerSubst[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        UpperSubst[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    }
    PanoramaOverride.clear();
    OverrideLoopH = 0;
    OverrideLoopV = 0;
    OverrideAutoH = 0;
    OverrideSpeedH = 0;
    OverrideAutoV = 0;
    OverrideSpeedV = 0;
}

void TQyrgMap::LeaveMap() {
    // The events go first because they point to map events and pages that belong to CurrentMap.
    Events.Clear();
    ChipSet = nullptr;
    if (CurrentMap) {
        CurrentMap->Clear();
        // ID 0 marks that no map is entered; LoadFromStream and RequireEntered test for it.
        CurrentMap->SetID(0);
    }
}

void TQyrgMap::LoadFromStream(TStream& stream) {
    // A substitution read from a file that names no chip shows the chip
    // itself, also when the record breaks off after its tables.
    const auto settle = [this] {
        for (int32_t i = 0; i < SubstChips; ++i) {
            if (LowerSubst[static_cast<size_t>(i)] >= SubstChips)
                LowerSubst[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
            if (UpperSubst[static_cast<size_t>(i)] >= SubstChips)
                UpperSubst[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        }
    };
    ReadSettled([&] { TCatalogBaseItem::LoadFromStream(stream); }, settle);
    // Before any map was entered (map 0) there is no tile set to apply.
    if (!CurrentMap || CurrentMap->ID == 0) return;
    // The record may have brought other overrides, so the panorama and chip set are set up again
    // from them.
    SetupPanorama();
    ApplyChipSet();
}

void TQyrgMap::ApplyChipSet() {
    // The chip set kept here answers passability, and the graphic must be given the same one so
    // that what is drawn matches what blocks.
    ChipSet = DbChipSet->ItemByID(GetChipSetId());
    if (TQyrBaseChipSetGraphic* graphic = CurrentMap->ChipSetGraphic())
        graphic->SetChipSet(ChipSet);
}

// ---- scrolling ----

void TQyrgMap::SetScrollX(int32_t v) {
    ScrollX = ScrollValue(v, GetWidth(), ScreenUnitsX, IsLoopHorizontal());
}

void TQyrgMap::SetScrollY(int32_t v) {
    ScrollY = ScrollValue(v, GetHeight(), ScreenUnitsY, IsLoopVertical());
}

bool TQyrgMap::ScrollDown(int32_t d) {
    const int32_t old = ScrollY;
    SetScrollY(SaturateToInt32(int64_t{old} + d));
    // At the edge of a map that does not loop the position stays the same. Nothing else may move
    // then, and false tells the caller so.
    if (ScrollY == old) return false;
    if (GamePanorama) GamePanorama->ScrollDown(d);
    // Pictures and screen are told the opposite direction, since the scene goes up as the view
    // goes down.
    if (GamePicture) GamePicture->ShiftUp(d);
    if (GameScreen) GameScreen->PanUp(d);
    return true;
}

bool TQyrgMap::ScrollUp(int32_t d) {
    const int32_t old = ScrollY;
    // Computed in 64 bits, so a large distance saturates instead of overflowing before it is
    // clamped or wrapped.
    SetScrollY(SaturateToInt32(int64_t{old} - d));
    if (ScrollY == old) return false;
    if (GamePanorama) GamePanorama->ScrollUp(d);
    if (GamePicture) GamePicture->ShiftDown(d);
    if (GameScreen) GameScreen->PanDown(d);
    return true;
}

bool TQyrgMap::ScrollRight(int32_t d) {
    const int32_t old = ScrollX;
    SetScrollX(SaturateToInt32(int64_t{old} + d));
    if (ScrollX == old) return false;
    if (GamePanorama) GamePanorama->ScrollRight(d);
    if (GamePicture) GamePicture->ShiftLeft(d);
    if (GameScreen) GameScreen->PanRight(d);
    return true;
}

bool TQyrgMap::ScrollLeft(int32_t d) {
    const int32_t old = ScrollX;
    SetScrollX(SaturateToInt32(int64_t{old} - d));
    if (ScrollX == old) return false;
    if (GamePanorama) GamePanorama->ScrollLeft(d);
    if (GamePicture) GamePicture->ShiftRight(d);
    if (GameScreen) GameScreen->PanLeft(d);
    return true;
}

// ---- overrides ----

int32_t TQyrgMap::GetEncounterSteps() const {
    // Compared with -1, so an override of 0 steps counts. Otherwise the value comes from the map
    // tree, not from the map file.
    if (EncounterStepsOverride != -1) return EncounterStepsOverride;
    return MapTree->ItemByID(CurrentMap->ID)->EncounterSteps;
}

int32_t TQyrgMap::GetChipSetId() const {
    // An ID of 0 means no override, so SetChipSetId(0) goes back to the map's own chip set.
    return ChipSetOverride != 0 ? ChipSetOverride : CurrentMap->ChipSetID;
}

void TQyrgMap::SetChipSetId(int32_t id) {
    ChipSetOverride = id;
    ApplyChipSet();
}

std::string TQyrgMap::GetPanoramaName() const {
    return PanoramaOverride.empty() ? CurrentMap->PanoramaName : PanoramaOverride;
}

bool TQyrgMap::PanoramaEnabled() const {
    // An override name shows the panorama even on a map that has it turned off.
    return !PanoramaOverride.empty() || CurrentMap->PanoramaOn != 0;
}

bool TQyrgMap::PanoramaLoopH() const {
    // The override name decides for all the panorama settings together. Once it is set, the
    // override fields apply even where they are 0, and the map file's values are not mixed in.
    return (PanoramaOverride.empty() ? CurrentMap->PanoramaLoopH : OverrideLoopH) != 0;
}

bool TQyrgMap::PanoramaLoopV() const {
    return (PanoramaOverride.empty() ? CurrentMap->PanoramaLoopV : OverrideLoopV) != 0;
}

bool TQyrgMap::PanoramaAutoH() const {
    return (PanoramaOverride.empty() ? CurrentMap->PanoramaAutoH : OverrideAutoH) != 0;
}

int32_t TQyrgMap::PanoramaSpeedH() const {
    return PanoramaOverride.empty() ? CurrentMap->PanoramaSpeedH : OverrideSpeedH;
}

bool TQyrgMap::PanoramaAutoV() const {
    return (PanoramaOverride.empty() ? CurrentMap->PanoramaAutoV : OverrideAutoV) != 0;
}

int32_t TQyrgMap::PanoramaSpeedV() const {
    return PanoramaOverride.empty() ? CurrentMap->PanoramaSpeedV : OverrideSpeedV;
}

void TQyrgMap::SetupPanorama() const {
    // Passes the settings in force along with the map's own looping and size. The image is not
    // loaded here; callers that change the name do that themselves.
    GamePanorama->Setup(GetPanoramaName(), PanoramaEnabled(), PanoramaLoopH(), PanoramaLoopV(),
                        PanoramaAutoH(), PanoramaAutoV(), IsLoopHorizontal(), IsLoopVertical(),
                        false, true, PanoramaSpeedH(), PanoramaSpeedV(), GetWidth(), GetHeight());
}

void TQyrgMap::ChangePanorama(const std::string& name) {
    // Kept for the comparison below. The settings are passed on in any case, so a changed speed or
    // loop takes effect under the same name, but the image is loaded only when the override name
    // differs.
    const std::string old = PanoramaOverride;
    PanoramaOverride = name;
    SetupPanorama();
    if (name != old) GamePanorama->LoadImage();
}

// ---- the map file ----

TQyrBaseChipSetGraphic* TQyrgMap::GetChipSetGraphic() const {
    return CurrentMap->ChipSetGraphic();
}

TQyrBaseCharSetGraphic* TQyrgMap::GetCharSetGraphic() const {
    return CurrentMap->CharSetGraphic();
}

bool TQyrgMap::IsLoopHorizontal() const {
    return CurrentMap->WrapsHorizontally();
}

bool TQyrgMap::IsLoopVertical() const {
    return CurrentMap->WrapsVertically();
}

int32_t TQyrgMap::GetWidth() const {
    return CurrentMap->Width;
}

int32_t TQyrgMap::GetHeight() const {
    return CurrentMap->Height;
}

int32_t TQyrgMap::GetLowerChip(int32_t x, int32_t y) const {
    const int32_t t = CurrentMap->LowerLayer.GetTile(x, y);
    // Only chips from 5000 on go through the table: if entry 7 holds 12, tile 5007 is seen as
    // 5012. Other tiles are returned as they are.
    if (t < 5000 || t - 5000 >= SubstChips) return t;
    return LowerSubst[static_cast<size_t>(t - 5000)] + 5000;
}

int32_t TQyrgMap::GetUpperChip(int32_t x, int32_t y) const {
    const int32_t t = CurrentMap->UpperLayer.GetTile(x, y);
    // The upper layer works the same way with a base of 10000.
    if (t < 10000 || t - 10000 >= SubstChips) return t;
    return UpperSubst[static_cast<size_t>(t - 10000)] + 10000;
}

void TQyrgMap::ReplaceTile(int32_t layer, int32_t from, int32_t to) {
    // Refusing targets out of range keeps the table entries below SubstChips.
    if (to < 0 || to >= SubstChips) return;
    std::array<uint8_t, SubstChips>* table = layer == 0   ? &LowerSubst
                                             : layer == 1 ? &UpperSubst
                                                          : nullptr;
    if (!table) return;
    // Compares what a chip shows now, not its index, so replacements build on each other. After 3
    // to 7 and then 7 to 9, chips 3 and 7 both show 9, and a later replacement of 3 finds nothing.
    for (uint8_t& entry : *table)
        if (entry == from) entry = static_cast<uint8_t>(to);
}

// ---- entering a map ----

void TQyrgMap::RequireEntered() const {
    if (!CurrentMap || CurrentMap->ID == 0) MissingMap();
}

void TQyrgMap::Setup(bool reset) {
    // Without reset, overrides such as those read from a save stay in force on the loaded map.
    if (reset) Clear();
    const int32_t m = Party ? Party->MapID : 0;
    if (m == 0) MissingMap();
    // The steps below read size, looping, graphics and events from CurrentMap, so loading comes
    // before them.
    CurrentMap->LoadByID(m, GameFolder);
    if (CurrentMap->GenEnabled) {
        CurrentMap->UpperLayer.Generate(true, CurrentMap->GenMode, -1, -1, CurrentMap->Events,
                                        MapTree, CurrentMap->GenTiles);
        CurrentMap->LowerLayer.Generate(false, CurrentMap->GenMode, Party->X, Party->Y,
                                        CurrentMap->Events, MapTree, CurrentMap->GenTiles);
    }
    if (auto* sheets = dynamic_cast<TQyrCharSetGraphic*>(CurrentMap->CharSetGraphic()))
        sheets->Transparent = 1;
    if (TQyrChipSetGraphic* tiles = ChipSetGraphicOf(*CurrentMap)) tiles->SetSheetFlag(true);
    // Party is held as a plain character; refreshing the graphic and setting the pan need the
    // party class, and are skipped for another.
    if (auto* hero = dynamic_cast<TQyrgParty*>(Party)) {
        hero->RefreshGraphic();
        hero->SetPanX(PanHomeX);
        hero->SetPanY(PanHomeY);
    }
    // Places the view so that the party stands at the pan's home position on the screen. Near the
    // edge of a map that does not loop the setter clamps the value, and the party stands off that
    // position instead.
    SetScrollX(SaturateToInt32(int64_t{Party->X} * TileUnits - PanHomeX));
    SetScrollY(SaturateToInt32(int64_t{Party->Y} * TileUnits - PanHomeY));
    SetupPanorama();
    GamePanorama->LoadImage();
    // The offsets are taken from the scroll position, which must therefore be set already.
    GamePanorama->SetOffsetX(ScrollX);
    GamePanorama->SetOffsetY(ScrollY);
    GamePanorama->FollowMap();
    ChipSet = DbChipSet->ItemByID(GetChipSetId());
    // Emptied first so that no row of an equal ID survives with pointers into the previous map.
    // Each new row looks up its map event in CurrentMap and chooses its page while it is made.
    Events.Clear();
    if (Events.ItemClass)
        for (const auto& event : CurrentMap->Events.Items)
            Events.FindOrAddItem(event->ID);
}

// ---- positions and passability ----

bool TQyrgMap::IsValidPosition(int32_t x, int32_t y) const {
    // On a looping axis any coordinate is valid, also one not yet wrapped, so callers wrap before
    // they look up a tile.
    return (IsLoopHorizontal() || (x >= 0 && x < GetWidth())) &&
           (IsLoopVertical() || (y >= 0 && y < GetHeight()));
}

int32_t TQyrgMap::WrapX(int32_t x) const {
    // Without looping the value is returned unchanged, even outside the map.
    return IsLoopHorizontal() ? static_cast<int32_t>(WrapInto(x, GetWidth())) : x;
}

int32_t TQyrgMap::WrapY(int32_t y) const {
    return IsLoopVertical() ? static_cast<int32_t>(WrapInto(y, GetHeight())) : y;
}

TQyrgCharacter* TQyrgMap::GetEvent(int32_t i) const {
    if (i < 0 || i >= Events.Count()) return nullptr;
    return static_cast<TQyrgCharacter*>(Events.Items[static_cast<size_t>(i)].get());
}

void TQyrgMap::FileEvents() const {
    // Starts from an empty index, so the count afterwards equals the number of events.
    FEventTiles.UnfileAll();
    for (int32_t i = 0; i < Events.Count(); ++i)
        FEventTiles.File(*GetEvent(i));
}

const TEventTileIndex& TQyrgMap::EventTiles() const {
    // A row leaves the index when it is destroyed; one added is filed here.
    if (FEventTiles.Count() != Events.Count()) FileEvents();
    return FEventTiles;
}

int32_t TQyrgMap::GetEventIdAt(int32_t x, int32_t y) const {
    const std::vector<TQyrgCharacter*>& here = EventTiles().At(x, y);
    // The list ascends by ID, so the last is the highest; 0 means the tile has no event.
    return here.empty() ? 0 : here.back()->ID;
}

int32_t TQyrgMap::GetEventTileAt(int32_t x, int32_t y, int32_t excludeID) const {
    const std::vector<TQyrgCharacter*>& here = EventTiles().At(x, y);
    for (auto it = here.rbegin(); it != here.rend(); ++it) {
        const TQyrgCharacter* e = *it;
        // Only a solid event below the party and without a character graphic acts as a tile; the
        // highest ID wins. Its graphic index counts from the upper layer's base, so index 25 gives
        // tile 10025.
        if (!e->Through && e->Layer == clBelow && e->GraphicName.empty() && e->ID != excludeID)
            return 10000 + e->GraphicIndex;
    }
    return 0;
}

int32_t TQyrgMap::LowerPassOf(int32_t tile) const {
    // Without a chip set no flag is set, and IsPassable then refuses every tile.
    return ChipSet ? ChipSet->GetLowerPassByTile(tile) : 0;
}

int32_t TQyrgMap::UpperPassOf(int32_t tile) const {
    return ChipSet ? ChipSet->GetUpperPassByTile(tile) : 0;
}

bool TQyrgMap::IsPassable(int32_t x, int32_t y, int32_t d, int32_t excludeID) const {
    const int32_t lower = GetLowerChip(x, y);
    int32_t upper = GetUpperChip(x, y);
    const int32_t eventTile = GetEventTileAt(x, y, excludeID);
    // An event's tile takes the place of the upper chip, unless it is drawn above the characters;
    // then the map's own chip decides.
    if (eventTile > 0 && !(UpperPassOf(eventTile) & PassAbove)) upper = eventTile;
    const int32_t lp = LowerPassOf(lower);
    const int32_t up = UpperPassOf(upper);
    // A direction of 0 to 3 tests its own bit, so 2 gives mask 4. Any other value tests all four,
    // and one open direction is enough to pass.
    const int32_t m = d >= 0 && d <= 3 ? (1 << d) : 0x0F;
    if (!(up & m)) return false;
    // An upper tile that is not above the characters covers the ground and settles the matter
    // alone. Otherwise the lower tile must be open too.
    if (!(up & PassAbove)) return true;
    if (lp & m) return true;
    if (!(lp & PassWallTop)) return false;
    // A blocked wall tile may still be entered where its upper edge is open.
    return WallTopOpen(lower);
}

// ---- the characters on the map ----

bool TQyrgMap::VehicleOnMap(int32_t kind) const {
    const TQyrgCharacter* v = Vehicles[static_cast<size_t>(kind)];
    // A vehicle left on another map is not counted here; kind must be 0 to 2.
    return v && Party && v->MapID == Party->MapID;
}

int32_t TQyrgMap::GetCharacterCount() const {
    // Must count the same characters as GetCharacter, which numbers events first, then the party,
    // then the vehicles on this map.
    int32_t count = Events.Count() + (Party ? 1 : 0);
    for (int32_t kind = 0; kind < 3; ++kind)
        if (VehicleOnMap(kind)) ++count;
    return count;
}

TQyrgCharacter* TQyrgMap::GetCharacter(int32_t i) const {
    if (i < 0) return nullptr;
    if (i < Events.Count()) return GetEvent(i);
    if (!Party) return nullptr;
    i -= Events.Count();
    if (i == 0) return Party;
    --i;
    // Vehicles elsewhere take no number. With four events and only kinds 0 and 2 present, index 4
    // is the party, 5 is kind 0 and 6 is kind 2. Numbers shift when events or vehicles come and
    // go, so they hold only for the moment.
    for (int32_t kind = 0; kind < 3; ++kind)
        if (VehicleOnMap(kind) && i-- == 0) return Vehicles[static_cast<size_t>(kind)];
    return nullptr;
}

} // namespace kivo
