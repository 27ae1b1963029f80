/*
 * Keeps the state of the two boats and the airship in one class, whose Kind selects the start
 * position, speed, database graphic and terrain flag. Ascent and Descent describe the airship's
 * rise and landing; Altitude turns them into one height, from which Draw takes the shadow and the
 * lift of the body. The graphic is the override or the database's, and RefreshGraphic copies the
 * choice into GraphicName and GraphicIndex, which drawing uses. While the party rides, FollowParty
 * overwrites the vehicle's place and step with the party's.
 */
#include "game/QGD_Ship.h"

#include <algorithm>

#include "data/DataBaseObj.h"
#include "data/QD_ChipSet.h"
#include "data/QD_Ground.h"
#include "data/QD_Map.h"
#include "data/QD_MapTree.h"
#include "data/QD_System.h"
#include "game/QGD_Map.h"
#include "game/QGD_Screen.h"
#include "game/QGD_System.h"
#include "media/GR_CharSet.h"
#include "media/GR_System.h"
#include "media/HelperUtils.h"

namespace kivo {

TQyrgShip* GameShip1 = nullptr;
TQyrgShip* GameShip2 = nullptr;
TQyrgShip* GameShip3 = nullptr;

TQyrgShip* ShipOfKind(int32_t kind) {
    switch (kind) {
    case vkShip1:
        return GameShip1;
    case vkShip2:
        return GameShip2;
    case vkAirship:
        return GameShip3;
    default:
        return nullptr;
    }
}

// Kind must be set before Clear runs, because Clear looks up the start position, speed and graphic
// by it. A kind of 0 becomes 1 and a kind of 7 becomes 3.
TQyrgShip::TQyrgShip(int32_t kind) : TQyrgCharacter(0), Kind(std::clamp(kind, 1, 3)) {
    Clear();
}

void TQyrgShip::DefineChunk(int32_t code, TCatalogVarData& data, bool reading) {
    switch (code) {
    case 101:
        data.DefineInteger(&Kind, 0);
        break;
    case 106:
        data.DefineInteger(&Ascent, 0);
        break;
    case 107:
        data.DefineInteger(&Descent, 0);
        break;
    case 111:
        data.DefineString(&GraphicOverride, true);
        break;
    case 112:
        data.DefineInteger(&GraphicIndexOverride, 0);
        break;
    default:
        TQyrgCharacter::DefineChunk(code, data, reading);
        break;
    }
}

void TQyrgShip::Clear() {
    TQyrgCharacter::Clear();
    // Without a map tree the place stays as the base's Clear left it.
    if (MapTree) {
        MapID = MapTree->StartPositions.GetMapID(Kind);
        PlaceAt(MapTree->StartPositions.GetX(Kind), MapTree->StartPositions.GetY(Kind));
    }
    Speed = Kind == vkAirship ? 5 : 4;
    FaceLeft();
    Ascent = 0;
    Descent = 0;
    GraphicOverride.clear();
    GraphicIndexOverride = 0;
    // Comes after the overrides are emptied, so the database's graphic is the one chosen.
    RefreshGraphic();
}

void TQyrgShip::LoadFromStream(TStream& stream) {
    const int32_t kind = Kind;
    // The kind is the object's own: a stored value cannot make a boat fly,
    // not even in a record that breaks off.
    const auto settle = [this, kind] {
        // Chunk 101 reads straight into Kind, so the value kept from before the read is put back
        // here. The two clamps keep Altitude within 0..256 whatever the record held.
        Kind = kind;
        Ascent = std::clamp(Ascent, 0, 256);
        Descent = std::clamp(Descent, 0, 256);
    };
    ReadSettled([&] { TQyrgCharacter::LoadFromStream(stream); }, settle);
    RefreshGraphic();
}

std::string TQyrgShip::DatabaseGraphic() const {
    if (!DbSystem) return {};
    return Kind == vkShip1   ? DbSystem->Ship1Graphic
           : Kind == vkShip2 ? DbSystem->Ship2Graphic
                             : DbSystem->AirshipGraphic;
}

int32_t TQyrgShip::DatabaseIndex() const {
    if (!DbSystem) return 0;
    return Kind == vkShip1   ? DbSystem->Ship1Index
           : Kind == vkShip2 ? DbSystem->Ship2Index
                             : DbSystem->AirshipIndex;
}

void TQyrgShip::RefreshGraphic() {
    // The override's name decides for the index too: with an empty name, GraphicIndexOverride is
    // ignored and both values come from the database.
    const bool own = !GraphicOverride.empty();
    const std::string name = own ? GraphicOverride : DatabaseGraphic();
    const int32_t index = own ? GraphicIndexOverride : DatabaseIndex();
    if (CurrentMap && CurrentMap->CharSetGraphic() && !name.empty())
        CurrentMap->CharSetGraphic()->Acquire(name);
    GraphicName = name;
    GraphicIndex = index;
}

// Changes the overrides alone; GraphicName and GraphicIndex follow at the next RefreshGraphic.
void TQyrgShip::ChangeGraphic(const std::string& name, int32_t index) {
    GraphicOverride = name;
    GraphicIndexOverride = index;
    if (name == DatabaseGraphic() && index == DatabaseIndex()) {
        GraphicOverride.clear();
        GraphicIndexOverride = 0;
    }
}

void TQyrgShip::FollowParty(const TQyrgCharacter& party) {
    UpdatedThisFrame = 1;
    MapID = party.MapID;
    PlaceAt(party.X, party.Y);
    MoveDir = party.MoveDir;
    Facing = party.Facing;
    Remaining = party.Remaining;
    UpdateAnimation();
    // The qualified call runs the base's version directly, without virtual dispatch.
    TQyrgCharacter::CancelMoveRoute();
}

void TQyrgShip::FaceLeft() {
    MoveDir = drLeft;
    Facing = drLeft;
}

int32_t TQyrgShip::Altitude() const {
    // Ascent counts down while rising: 256 gives height 0, 64 gives 192, and 0 gives the full 256.
    // Descent is the height itself and wins while above 0. With both at 0 the result is 256 even
    // for a vehicle on the ground, so it means a height only while Flying.
    return Descent > 0 ? Descent : 256 - Ascent;
}

bool TQyrgShip::IsOnScreen() const {
    return GameMap && GameMap->Party && MapID == GameMap->Party->MapID &&
           TQyrgCharacter::IsOnScreen();
}

bool TQyrgShip::CollidesWith(const TQyrgCharacter& other, bool flag) const {
    // The party is recognised by address, so a vehicle and the party may share a tile, as they do
    // during a ride.
    if (GameMap && &other == GameMap->Party) return false;
    return TQyrgCharacter::CollidesWith(other, flag);
}

bool TQyrgShip::CanMove(int32_t, int32_t, int32_t tx, int32_t ty) {
    // The position is tested before wrapping, since the wrapped coordinates no longer show that
    // the target lay off the map. Through then passes before any terrain or event is looked at.
    if (!GameMap->IsValidPosition(tx, ty)) return false;
    if (Through) return true;
    tx = GameMap->WrapX(tx);
    ty = GameMap->WrapY(ty);
    if (Kind != vkAirship && BlockedOnTile(tx, ty, false)) return false;
    if (!GameMap->ChipSet || !DbGround) return false;
    const TQyrGroundItem* ground =
        DbGround->FindItem(GameMap->ChipSet->GetTerrainByTile(GameMap->GetLowerChip(tx, ty)));
    if (!ground) return false;
    const uint8_t allowed = Kind == vkShip1   ? ground->Ship1Passable
                            : Kind == vkShip2 ? ground->Ship2Passable
                                              : ground->AirshipPassable;
    if (!allowed) return false;
    // The airship needs nothing but its terrain flag; upper tiles and event tiles below concern
    // the boats.
    if (Kind == vkAirship) return true;
    int32_t pass = GameMap->ChipSet->GetUpperPassByTile(GameMap->GetUpperChip(tx, ty));
    const int32_t eventTile = GameMap->GetEventTileAt(tx, ty, 0);
    if (eventTile > 0) {
        const int32_t eventPass = GameMap->ChipSet->GetUpperPassByTile(eventTile);
        // An event's tile can only forbid the move: it replaces the upper tile's flags just when
        // it lacks PassAbove. A boat therefore needs the flag on both.
        if (!(eventPass & PassAbove)) pass = eventPass;
    }
    return (pass & PassAbove) != 0;
}

void TQyrgShip::UpdateAnimation() {
    if (Kind == vkAirship && !Flying) {
        Pattern = 1;
        AnimCount = 0;
        return;
    }
    IncSaturated(AnimCount);
    // The counter is raised first, so the pattern advances on every 12th call while StopCount is 0
    // and on every 16th otherwise, going 0, 1, 2, 3 and back to 0.
    if ((StopCount == 0 && AnimCount > 11) || (StopCount > 0 && AnimCount > 15)) {
        Pattern = (Pattern + 1) % 4;
        AnimCount = 0;
    }
    if (Jumping) {
        Pattern = 1;
        AnimCount = 0;
    }
}

void TQyrgShip::Draw(TNimbraBoard& board) {
    if (!Flying) {
        TQyrgCharacter::Draw(board);
        return;
    }
    if (!Active || !CurrentMap) return;
    // Ascent and Descent are public and may hold other values between loads, so the height is
    // limited again here.
    const int32_t altitude = std::clamp(Altitude(), 0, 256);
    const int32_t x = ScreenX();
    int32_t y = ScreenY() - JumpHeight();
    if (GameSystem && GameSystem->Graphic)
        GameSystem->Graphic->DrawShadow(board, x - 8, y - 16, altitude);
    // The body rises one pixel per 16 units of height, 8 at 128 and 16 at most. The shadow was
    // drawn before this, so it keeps the ground position and lies beneath the body.
    y -= altitude / 16;
    auto* sheets = dynamic_cast<TQyrCharSetGraphic*>(CurrentMap->CharSetGraphic());
    if (!sheets) return;
    const int32_t index = sheets->CachedIndexOf(GraphicName);
    TNimbraSheet* sheet = sheets->GetSheet(index);
    if (!sheet) return;
    if (GameScreen) GameScreen->ApplyScreenTone(*sheet);
    sheets->Transparency = Transparency;
    sheets->DrawCell(board, x, y, index, GraphicIndex, Facing, Pattern, 0);
}

} // namespace kivo
