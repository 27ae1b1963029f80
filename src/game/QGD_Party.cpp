/*
 * Drives the hero on the map: input becomes steps, steps set off terrain effects, events and
 * random encounters, and the decision key boards or leaves vehicles. UpdateStopped makes the
 * choices of a standing hero in a fixed priority, Step moves the view along and fires touch events
 * on arrival, and Update finishes boarding, slides the pan and notes menu requests. Vehicle,
 * Aboard, Boarding and Leaving describe the ride together, while the airship's own Ascent and
 * Descent time its take-off and landing. PanX and PanY hold the hero's place in the view in 256ths
 * of a tile, so map scroll and pan must change together.
 */
#include "game/QGD_Party.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "data/DataBaseObj.h"
#include "data/LoopAxis.h"
#include "data/QD_ChipSet.h"
#include "data/QD_Ground.h"
#include "data/QD_Map.h"
#include "data/QD_MapTree.h"
#include "data/QD_MonGroup.h"
#include "data/QD_System.h"
#include "game/BattleStartLink.h"
#include "game/QGD_CmnEvent.h"
#include "game/QGD_Event.h"
#include "game/QGD_Map.h"
#include "game/QGD_Panorama.h"
#include "game/QGD_PartyInfo.h"
#include "game/QGD_Player.h"
#include "game/QGD_Screen.h"
#include "game/QGD_Ship.h"
#include "game/QGD_System.h"
#include "media/GR_CharSet.h"
#include "media/MultiInput.h"
#include "media/NimbraSheet.h"
#include "platform/Geometry.h"
#include "platform/Random.h"

namespace kivo {

TQyrgParty* GameParty = nullptr;
TQyrBattleStartLink* BattleStartLink = nullptr;

namespace {

bool ForegroundRunning() {
    return GameScripter && GameScripter->IsRunning();
}

bool MessageVisible() {
    return ScriptLinks.Message && ScriptLinks.Message->IsVisible();
}

// Works in test play only. Holding the key lets the hero walk through obstacles and also switches
// off the encounter roll.
bool CtrlThrough() {
    return GameScripter && GameScripter->TestPlay && GameInput && GameInput->IsPressed(ibCtrl);
}

// Callers must expect null: StepOnTerrain then does nothing, CheckEncounter takes a rate of 100
// and CanAirshipLand refuses.
const TQyrGroundItem* GroundAt(int32_t x, int32_t y) {
    if (!GameMap || !GameMap->ChipSet || !DbGround) return nullptr;
    return DbGround->FindItem(GameMap->ChipSet->GetTerrainByTile(GameMap->GetLowerChip(x, y)));
}

// The passage bit number for leaving a tile in a direction 0..3.
int32_t LeaveBit(int32_t direction) {
    switch (direction) {
    case drUp:
        return 3;
    case drRight:
        return 2;
    case drDown:
        return 0;
    default:
        return 1;
    }
}

// The bit number of the edge that faces a hero moving in a direction 0..3.
int32_t EnterBit(int32_t direction) {
    // Each result is the LeaveBit of the opposite direction: moving up enters through the lower
    // edge, bit 0, the one used for leaving downward.
    switch (direction) {
    case drUp:
        return 0;
    case drRight:
        return 1;
    case drDown:
        return 3;
    default:
        return 2;
    }
}

// An axis difference in units on a looping axis of that many tiles taken
// the short way: into -tiles*128 .. tiles*128-1, half the map either way.
int64_t LoopDelta(int64_t d, bool loops, int32_t tiles) {
    if (!loops) return d;
    // On a looping map 20 tiles wide, half is 2560, so a difference of 5000 becomes 5000 - 5120 =
    // -120: slightly to the left instead of nearly a whole map to the right.
    const int64_t half = int64_t{tiles} * 128;
    return BringInto(d, -half, half - 1, 2 * half);
}

bool ShipStandsAt(int32_t kind, int32_t mapID, int32_t x, int32_t y) {
    const TQyrgShip* ship = ShipOfKind(kind);
    return ship && ship->MapID == mapID && ship->X == x && ship->Y == y;
}

// Counts only active events with a page on the hero's own layer. TryBoardOrLeave uses it to keep
// the party from stepping off a boat onto such an event.
bool LayerOneEventAt(int32_t x, int32_t y) {
    for (const TQyrgCharacter* c : GameMap->EventTiles().At(x, y)) {
        const auto* e = dynamic_cast<const TQyrgEventItem*>(c);
        if (e && e->Active && e->HasPage() && e->Layer == clSame) return true;
    }
    return false;
}

} // namespace

TQyrgParty::TQyrgParty() : TQyrgCharacter(0) {
    Clear();
}

// The number passed with each field equals the value Clear gives it, so the two lists must change
// together. Codes not listed here belong to the base character.
void TQyrgParty::DefineChunk(int32_t code, TCatalogVarData& data, bool reading) {
    switch (code) {
    case 101:
        data.DefineBoolean(&Boarding, 0);
        break;
    case 102:
        data.DefineBoolean(&Aboard, 0);
        break;
    case 103:
        data.DefineInteger(&Vehicle, 0);
        break;
    case 104:
        data.DefineBoolean(&Leaving, 0);
        break;
    case 105:
        data.DefineInteger(&SavedSpeed, 4);
        break;
    case 108:
        data.DefineBoolean(&MenuRequested, 0);
        break;
    case 111:
        data.DefineBoolean(&PanFollow, 1);
        break;
    case 112:
        data.DefineInteger(&PanX, PanHomeX);
        break;
    case 113:
        data.DefineInteger(&PanY, PanHomeY);
        break;
    case 114:
        data.DefineInteger(&PanTargetX, PanHomeX);
        break;
    case 115:
        data.DefineInteger(&PanTargetY, PanHomeY);
        break;
    case 121:
        data.DefineInteger(&PanSpeed, 16);
        break;
    case 124:
        data.DefineInteger(&EncounterCounter, 0);
        break;
    case 125:
        data.DefineBoolean(&EncounterPending, 0);
        break;
    case 131:
        data.DefineInteger(&SavedMapCounter, 0);
        break;
    case 132:
        data.DefineInteger(&SavedDatabaseCounter, 0);
        break;
    default:
        TQyrgCharacter::DefineChunk(code, data, reading);
        break;
    }
}

void TQyrgParty::Clear() {
    TQyrgCharacter::Clear();
    // Must follow the base's Clear, which would otherwise have the last word on the speed.
    Speed = 4;
    Boarding = 0;
    Aboard = 0;
    Vehicle = 0;
    Leaving = 0;
    SavedSpeed = 4;
    MenuRequested = 0;
    PanFollow = 1;
    PanX = PanHomeX;
    PanY = PanHomeY;
    PanTargetX = PanHomeX;
    PanTargetY = PanHomeY;
    PanSpeed = 16;
    EncounterCounter = 0;
    EncounterPending = 0;
    SavedMapCounter = 0;
    SavedDatabaseCounter = 0;
}

void TQyrgParty::LoadFromStream(TStream& stream) {
    // A vehicle kind outside 0..3 rides nothing; a pan speed must move; also
    // in a record that breaks off.
    const auto settle = [this] {
        if (Vehicle < vkNone || Vehicle > vkAirship) {
            Vehicle = vkNone;
            Aboard = 0;
        }
        if (Vehicle == vkNone) Aboard = 0;
        // This value becomes the walking speed when a vehicle is left, so a bad one would only
        // show up later.
        SavedSpeed = std::clamp(SavedSpeed, 1, 6);
        if (PanSpeed <= 0) PanSpeed = 16;
    };
    ReadSettled([&] { TQyrgCharacter::LoadFromStream(stream); }, settle);
    // Entering the saved map resets the pan; the saved one is kept. A party
    // on map 0 stands on no map: the save is broken.
    const int32_t px = PanX, py = PanY, tx = PanTargetX, ty = PanTargetY;
    GameMap->Setup(true);
    PanX = px;
    PanY = py;
    PanTargetX = tx;
    PanTargetY = ty;
}

void TQyrgParty::SaveToStream(TStream& stream) {
    // Both counters are taken right before writing, so the record names the map and database state
    // that this save belongs to; 0 stands for none loaded.
    SavedMapCounter = CurrentMap ? CurrentMap->SaveCounter : 0;
    SavedDatabaseCounter = DbSystem ? DbSystem->SaveCount : 0;
    TQyrgCharacter::SaveToStream(stream);
}

bool TQyrgParty::CollidesWith(const TQyrgCharacter& other, bool flag) const {
    // The hero has to be able to stand on the airship's tile, because TryBoardOrLeave boards it
    // from there and not from the tile beside it.
    if (&other == GameShip3) return false;
    return TQyrgCharacter::CollidesWith(other, flag);
}

bool TQyrgParty::CanMove(int32_t fx, int32_t fy, int32_t tx, int32_t ty) {
    // While riding, the vehicle's own rules decide where the party may go. During the boarding
    // step Aboard is still 0, so the base rules apply then.
    if (Aboard)
        if (TQyrgShip* ship = ShipOfKind(Vehicle)) return ship->CanMove(fx, fy, tx, ty);
    return TQyrgCharacter::CanMove(fx, fy, tx, ty);
}

void TQyrgParty::Move(int32_t direction) {
    // Returning while a step is under way also gives the later test its meaning: units remaining
    // after the base's Move prove that a new step began, so terrain acts once per step and not on
    // blocked moves.
    if (Remaining > 0) return;
    TQyrgCharacter::Move(direction);
    if (Remaining > 0 && Vehicle != vkAirship) StepOnTerrain();
}

// Positive ground damage hurts the members who are not immune, negative damage heals. Boats do not
// shield the party from this; Move leaves it out only for the airship.
void TQyrgParty::StepOnTerrain() {
    const TQyrGroundItem* ground = GroundAt(X, Y);
    if (!ground) return;
    bool damaged = false;
    if (ground->Damage > 0 && GamePartyInfo) {
        for (int32_t i = 0; i < GamePartyInfo->MemberCount; ++i) {
            TQyrgPlayerItem* member = GamePartyInfo->Member(i);
            if (!member || member->NoTerrainDamage()) continue;
            member->DamageHP(ground->Damage, false);
            damaged = true;
        }
        if (GameScreen) GameScreen->Flash(31, 10, 0, 6, 20, 10);
        damaged = true;
    } else if (ground->Damage < 0 && GamePartyInfo) {
        for (int32_t i = 0; i < GamePartyInfo->MemberCount; ++i)
            if (TQyrgPlayerItem* member = GamePartyInfo->Member(i))
                member->RecoverHP(SaturateToInt32(-int64_t{ground->Damage}));
    }
    // The file name "(OFF)" means silence. Healing ground leaves the damaged flag false, so a
    // sound limited to damage stays quiet there.
    if (ground->StepSound.FileName != "(OFF)" && (!ground->SoundOnDamageOnly || damaged) &&
        GameSystem)
        GameSystem->PlaySound(ground->StepSound);
}

void TQyrgParty::Step(int32_t units) {
    // Read before the base's Step, which can end the jump. FollowStep needs to know that this
    // movement was part of one, even on the landing frame.
    const bool jump = Jumping != 0;
    TQyrgCharacter::Step(units);
    if (PanFollow) FollowStep(units, jump);
    // Touch events fire on arrival and not midway. A forced route passes over them without
    // starting any.
    if (Remaining == 0 && !ForcedActive) {
        TriggerEventsHere(etHeroTouch, false);
        TriggerEventsHere(etEventTouch, false);
    }
}

void TQyrgParty::FollowStep(int32_t units, bool jump) {
    const int64_t n = units;
    // How far the hero is from the pan place, positive to the right of it. With PanX 2048 and
    // scroll 0, a hero at X 5 gives 1280 - 2048 = -768: walking right leaves the view still until
    // the hero has caught up with the pan place, as happens near a map edge.
    const int64_t dx = LoopDelta(int64_t{X} * 256 - GameMap->ScrollX - PanX,
                                 GameMap->IsLoopHorizontal(), GameMap->GetWidth());
    const int64_t dy = LoopDelta(int64_t{Y} * 256 - GameMap->ScrollY - PanY,
                                 GameMap->IsLoopVertical(), GameMap->GetHeight());
    const auto units32 = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, -(int64_t{1} << 30), int64_t{1} << 30));
    };
    if (jump) {
        // A jump covers several tiles in the time of one movement, so the scroll is scaled by its
        // length: 32 units of a jump 3 tiles to the right scroll 96.
        if (dy > 0 && Y > JumpFromY) GameMap->ScrollDown(units32(n * (int64_t{Y} - JumpFromY)));
        if (dx < 0 && X < JumpFromX) GameMap->ScrollLeft(units32(n * (int64_t{JumpFromX} - X)));
        if (dx > 0 && X > JumpFromX) GameMap->ScrollRight(units32(n * (int64_t{X} - JumpFromX)));
        if (dy < 0 && Y < JumpFromY) GameMap->ScrollUp(units32(n * (int64_t{JumpFromY} - Y)));
        if (!Jumping) {
            // Scaled steps can leave the view between tiles, so landing snaps it to whole ones:
            // 1290 becomes 5 * 256 = 1280.
            GameMap->SetScrollX(RoundHalfEven(GameMap->ScrollX / 256.0) * 256);
            GameMap->SetScrollY(RoundHalfEven(GameMap->ScrollY / 256.0) * 256);
        }
    } else {
        const int32_t sx = DirectionDX(MoveDir), sy = DirectionDY(MoveDir);
        if (sx > 0 && dx > 0) GameMap->ScrollRight(units);
        if (sx < 0 && dx < 0) GameMap->ScrollLeft(units);
        if (sy > 0 && dy > 0) GameMap->ScrollDown(units);
        if (sy < 0 && dy < 0) GameMap->ScrollUp(units);
    }
}

// The order is the priority: airship height, forced route, running script, encounter, menu,
// waiting events, walking, decision key. An early return keeps everything below it from happening
// in the same frame.
void TQyrgParty::UpdateStopped() {
    if (UpdateAirshipAltitude()) return;
    RunForcedRoute();
    if (ForegroundRunning()) {
        MenuRequested = 0;
        return;
    }
    if (Started || ForcedActive || MessageVisible()) return;
    // The roll was made when the last step began, and the fight starts here. If no troop fits, 0
    // comes back and the frame goes on normally; once the scene is the battle, neither menu nor
    // movement may follow.
    if (EncounterPending) {
        MenuRequested = 0;
        const int32_t troop = StartEncounter();
        if (troop > 0 && BattleStartLink) BattleStartLink->StartEncounter(troop);
        if (GameSystem && GameSystem->Scene == scBattle) return;
    }
    if (MenuRequested) {
        MenuRequested = 0;
        if (GameSystem) {
            GameSystem->Scene = scMenu;
            GameSystem->PlaySound(GameSystem->DecisionSound());
        }
        ResetAnimation();
        return;
    }
    TriggerEventsHere(etEventTouch, false);
    // An event that is about to start by itself goes first: reading input now would let the hero
    // walk off before it runs.
    if (GameCommonEvent)
        for (int32_t i = 0; i < GameCommonEvent->Count(); ++i)
            if (GameCommonEvent->ItemByIndex(i)->AutoStartReady()) return;
    for (int32_t i = 0; i < GameMap->Events.Count(); ++i) {
        const auto* e = dynamic_cast<const TQyrgEventItem*>(GameMap->GetEvent(i));
        if (e && e->StartRequested()) return;
    }
    const int32_t input = GameInput ? GameInput->Direction.load() : 0;
    // The test-play key widens Through for this one move. It is set back to RouteThrough below, so
    // it cannot leak into routes.
    Through = RouteThrough || CtrlThrough();
    switch (input) {
    case 2:
        Move(drDown);
        break;
    case 4:
        Move(drLeft);
        break;
    case 6:
        Move(drRight);
        break;
    case 8:
        Move(drUp);
        break;
    default:
        break;
    }
    Through = RouteThrough;
    // A step has begun, so it is counted, conditions take their effect and the encounter is
    // rolled. The return keeps the decision key from acting in the same frame.
    if (Remaining > 0) {
        if (GamePartyInfo) {
            GamePartyInfo->CountStep();
            for (int32_t i = 0; i < GamePartyInfo->MemberCount; ++i)
                if (TQyrgPlayerItem* member = GamePartyInfo->Member(i))
                    member->ApplyStepConditionEffects();
        }
        CheckEncounter();
        return;
    }
    // A direction was held but no step began: pushing against a blocked tile still sets off touch
    // events on it.
    if (input == 2 || input == 4 || input == 6 || input == 8) {
        TriggerEventsAhead(etHeroTouch, false);
        TriggerEventsAhead(etEventTouch, false);
    }
    // Boarding or leaving uses up the key press; events are tried only when no vehicle took it.
    if (GameInput && GameInput->IsTriggered(ibDecide) && !TryBoardOrLeave()) {
        TriggerEventsAhead(etHeroTouch, true);
        TriggerEventsAhead(etEventTouch, true);
        TriggerEventsHere(etActionKey, true);
        TriggerEventsAhead(etActionKey, true);
    }
}

// Starts every matching event on the tile, not just the first. With sameLayer the events on the
// hero's layer match, without it those above or below.
bool TQyrgParty::StartEventsAt(int32_t x, int32_t y, int32_t trigger, bool key, bool sameLayer) {
    bool any = false;
    // A start moves no event: the tile's events stay as they are.
    for (TQyrgCharacter* c : GameMap->EventTiles().At(x, y)) {
        auto* e = dynamic_cast<TQyrgEventItem*>(c);
        if (!e || !e->Active || !e->HasPage()) continue;
        if ((e->Layer == clSame) != sameLayer || e->GetTrigger() != trigger) continue;
        // An event that starts cancels a rolled encounter, so a battle does not break in on it.
        EncounterPending = 0;
        e->Start();
        e->DecisionKeyStart = key ? 1 : 0;
        any = true;
    }
    return any;
}

bool TQyrgParty::TriggerEventsHere(int32_t trigger, bool key) {
    if (Vehicle == vkAirship) return false;
    return StartEventsAt(X, Y, trigger, key, false);
}

bool TQyrgParty::TriggerEventsAhead(int32_t trigger, bool key) {
    if (Vehicle == vkAirship) return false;
    int32_t x = X, y = Y;
    // Only the action key reaches across counters. With a counter ahead and a clerk behind it, the
    // first pass finds no event but a counter tile, and the second starts the clerk. Four passes
    // allow three counters in a row.
    for (int32_t n = 0; n < 4; ++n) {
        x = GameMap->WrapX(SaturateToInt32(int64_t{x} + DirectionDX(MoveDir)));
        y = GameMap->WrapY(SaturateToInt32(int64_t{y} + DirectionDY(MoveDir)));
        if (StartEventsAt(x, y, trigger, key, true) || trigger != etActionKey) return false;
        const int32_t upper = GameMap->GetUpperChip(x, y);
        if (!GameMap->ChipSet || !(GameMap->ChipSet->GetUpperPassByTile(upper) & PassCounter))
            return false;
    }
    return false;
}

// Each step adds the terrain's rate to a counter, and the chance grows with it. With 25 encounter
// steps and rate 100, ten steps make 1000, factor 1/4 and a chance of 1%; thirty make 3000, factor
// 2 and 8%; from 4500 on the factor is 16 and the chance 64%. A rate of 0 adds nothing and never
// succeeds.
void TQyrgParty::CheckEncounter() {
    if (CtrlThrough() || Flying || !GameMap) return;
    const int32_t s = GameMap->GetEncounterSteps();
    if (s <= 0) return;
    const TQyrGroundItem* ground = GroundAt(X, Y);
    const int32_t rate = ground ? ground->EncounterRate : 100;
    const int64_t c = std::clamp<int64_t>(int64_t{EncounterCounter} + rate, INT32_MIN, INT32_MAX);
    EncounterCounter = static_cast<int32_t>(c);
    double f = 16;
    if (c < 20LL * s)
        f = 1.0 / 16;
    else if (c < 40LL * s)
        f = 1.0 / 8;
    else if (c < 60LL * s)
        f = 1.0 / 4;
    else if (c < 100LL * s)
        f = 1.0 / 2;
    else if (c < 140LL * s)
        f = 2;
    else if (c < 160LL * s)
        f = 4;
    else if (c < 180LL * s)
        f = 8;
    const double p = rate * (1.0 / s * f) / 100.0;
    if (p * 65536.0 > Random(65536)) {
        EncounterCounter = 0;
        EncounterPending = 1;
    }
}

// Picks among the troops of the current map and of its areas that contain the hero, limited to
// those allowed on this terrain. A troop listed by both the map and an area is entered twice and
// is twice as likely. The pending flag is cleared first, so a pick that finds nothing is not tried
// again.
int32_t TQyrgParty::StartEncounter() {
    EncounterPending = 0;
    if (!MapTree || !DbMonGroup) return 0;
    const int32_t terrain = TerrainID();
    std::vector<int32_t> troops;
    for (const auto& row : MapTree->Items) {
        const auto& node = static_cast<const TQyrMapTreeItem&>(*row);
        const bool here = node.ID == MapID ||
                          (node.IsArea() && node.ParentID == MapID && node.AreaContains(X, Y));
        if (!here) continue;
        for (const auto& e : node.Encounters.Items) {
            const int32_t troop = static_cast<const TQyrEncountItem&>(*e).TroopID;
            if (DbMonGroup->ItemByID(troop)->GetTerrainFlag(terrain)) troops.push_back(troop);
        }
    }
    if (troops.empty()) return 0;
    return troops[static_cast<size_t>(Random(static_cast<int32_t>(troops.size())))];
}

bool TQyrgParty::TryBoardOrLeave() {
    // Directions past drLeft are not among the four that the passage bits cover, so the facing
    // takes their place.
    if (MoveDir > drLeft) MoveDir = Facing;
    const int32_t tx = GameMap->WrapX(SaturateToInt32(int64_t{X} + DirectionDX(MoveDir)));
    const int32_t ty = GameMap->WrapY(SaturateToInt32(int64_t{Y} + DirectionDY(MoveDir)));
    TQyrgShip* airship = GameShip3;
    if (Aboard && Vehicle == vkAirship) {
        // A climb or descent must finish before landing can begin. Setting Descent only starts it:
        // UpdateAirshipAltitude lowers it by 8 a call, 32 calls in all, and decides at the end
        // whether the ground will do.
        if (!airship || airship->Ascent > 0 || airship->Descent > 0) return false;
        Facing = drLeft;
        airship->Descent = 256;
        return true;
    }
    if (Aboard) {
        TQyrgShip* boat = ShipOfKind(Vehicle);
        if (!GameMap->IsPassable(tx, ty, EnterBit(MoveDir), ID) || LayerOneEventAt(tx, ty))
            return false;
        if (boat) boat->FaceLeft();
        // Aboard is cleared before the move so that the boat's rules no longer apply. The shore
        // tile has been tested above, and Through carries the hero off a tile that walkers may be
        // barred from.
        Aboard = 0;
        Leaving = 1;
        Speed = SavedSpeed;
        Through = 1;
        Move(MoveDir);
        Through = RouteThrough;
        Vehicle = vkNone;
        PlayHeldMusic();
        return true;
    }
    // The airship is boarded on its own tile, so no boarding step is needed and Aboard is set at
    // once. The walking speed and the current music are stored before the airship's replace them.
    if (airship && airship->MapID == MapID && airship->IsAt(*this)) {
        Vehicle = vkAirship;
        Aboard = 1;
        Facing = drLeft;
        airship->Ascent = 256;
        Flying = 1;
        airship->Flying = 1;
        SavedSpeed = Speed;
        Speed = airship->Speed;
        if (GameSystem) {
            GameSystem->VehicleMapMusic.Assign(GameSystem->CurrentMusic);
            GameSystem->PlayMusic(GameSystem->AirshipMusic());
        }
        return true;
    }
    if (!GameMap->IsPassable(X, Y, LeaveBit(MoveDir), ID)) return false;
    // If both boats share the tile, vkShip2 wins.
    if (ShipStandsAt(vkShip2, MapID, tx, ty))
        Vehicle = vkShip2;
    else if (ShipStandsAt(vkShip1, MapID, tx, ty))
        Vehicle = vkShip1;
    else
        return false;
    Through = 1;
    Move(MoveDir);
    Through = Hidden || RouteThrough;
    // Update completes the boarding once the step has ended: it sets Aboard and takes over the
    // boat's speed. Until then the hero walks at the speed saved here.
    Boarding = 1;
    SavedSpeed = Speed;
    if (GameSystem) {
        GameSystem->VehicleMapMusic.Assign(GameSystem->CurrentMusic);
        GameSystem->PlayMusic(Vehicle == vkShip1 ? GameSystem->Ship1Music()
                                                 : GameSystem->Ship2Music());
    }
    return true;
}

void TQyrgParty::PlayHeldMusic() {
    if (!GameSystem) return;
    // The fade-in is removed on a copy, so the stored music keeps its own setting.
    TQyrMusic music;
    music.Assign(GameSystem->VehicleMapMusic);
    music.FadeIn = 0;
    GameSystem->PlayMusic(music, true);
}

// Ends the ride on the spot, with no step ashore and no test of the ground. Vehicle must be
// cleared after the ship is looked up through it.
void TQyrgParty::LeaveVehicle() {
    if (!Aboard) return;
    if (GameShip3) GameShip3->Descent = 0;
    Aboard = 0;
    if (TQyrgShip* ship = ShipOfKind(Vehicle)) ship->FaceLeft();
    Vehicle = vkNone;
    Speed = SavedSpeed;
    Flying = 0;
    if (GameShip3) GameShip3->Flying = 0;
    PlayHeldMusic();
}

// Stricter than stepping off a boat: an active event on any layer prevents landing, and so does a
// parked boat. Both tile layers must also be open in at least one of the four directions, bits 0
// to 3.
bool TQyrgParty::CanAirshipLand() const {
    const TQyrGroundItem* ground = GroundAt(X, Y);
    if (!ground || !ground->AirshipLandable) return false;
    for (const TQyrgCharacter* c : GameMap->EventTiles().At(X, Y)) {
        const auto* e = dynamic_cast<const TQyrgEventItem*>(c);
        if (e && e->Active && e->HasPage()) return false;
    }
    if (ShipStandsAt(vkShip1, MapID, X, Y) || ShipStandsAt(vkShip2, MapID, X, Y)) return false;
    if (!GameMap->ChipSet) return false;
    const int32_t up = GameMap->ChipSet->GetUpperPassByTile(GameMap->GetUpperChip(X, Y));
    const int32_t low = GameMap->ChipSet->GetLowerPassByTile(GameMap->GetLowerChip(X, Y));
    return (up & 0x0F) && (low & 0x0F);
}

bool TQyrgParty::UpdateAirshipAltitude() {
    TQyrgShip* airship = GameShip3;
    if (!Flying || !airship) return false;
    if (airship->Ascent >= 1) {
        airship->Ascent = std::max(airship->Ascent - 8, 0);
        return true;
    }
    if (airship->Descent >= 1) {
        airship->Descent = std::max(airship->Descent - 8, 0);
        if (airship->Descent == 0) {
            if (CanAirshipLand()) {
                Aboard = 0;
                Facing = drDown;
                Vehicle = vkNone;
                Speed = SavedSpeed;
                Flying = 0;
                airship->Flying = 0;
                airship->FaceLeft();
                PlayHeldMusic();
            } else {
                // Landing was refused, so the airship climbs back and the party stays aboard.
                airship->Ascent = 256;
            }
        }
        return true;
    }
    return false;
}

bool TQyrgParty::VehicleChanging() const {
    return Boarding || Leaving || (GameShip3 && (GameShip3->Ascent > 0 || GameShip3->Descent > 0));
}

void TQyrgParty::Update() {
    // The base moves the hero first, so the tests of Remaining below see this frame's arrival and
    // the vehicle copies the new position.
    TQyrgCharacter::Update();
    if (Boarding && Remaining == 0) {
        Boarding = 0;
        Aboard = 1;
        Facing = drLeft;
        if (TQyrgShip* boat = ShipOfKind(Vehicle)) Speed = boat->Speed;
    }
    if (Leaving && Remaining == 0) Leaving = 0;
    if (Aboard)
        if (TQyrgShip* ship = ShipOfKind(Vehicle)) ship->FollowParty(*this);
    if (PanTargetX < PanX) {
        // The limit stops the slide exactly at the target: from 100 to 90 at speed 16 it moves 10.
        // PanX changes only if the map really scrolled, otherwise the hero's place in the view
        // would no longer match it.
        const int32_t v = std::max(SaturateToInt32(int64_t{PanX} - PanSpeed), PanTargetX);
        if (GameMap->ScrollRight(PanX - v)) PanX = v;
    } else if (PanX < PanTargetX) {
        const int32_t v = std::min(SaturateToInt32(int64_t{PanX} + PanSpeed), PanTargetX);
        if (GameMap->ScrollLeft(v - PanX)) PanX = v;
    }
    if (PanTargetY < PanY) {
        const int32_t v = std::max(SaturateToInt32(int64_t{PanY} - PanSpeed), PanTargetY);
        if (GameMap->ScrollDown(PanY - v)) PanY = v;
    } else if (PanY < PanTargetY) {
        const int32_t v = std::min(SaturateToInt32(int64_t{PanY} + PanSpeed), PanTargetY);
        if (GameMap->ScrollUp(v - PanY)) PanY = v;
    }
    // The key is only noted here, since the hero may be in mid-step. UpdateStopped opens the menu
    // once he stands, or drops the request if a script is running.
    if (GameInput && GameInput->IsTriggered(ibCancel) && GameSystem && GameSystem->CanOpenMenu &&
        !MessageVisible() && !ForegroundRunning())
        MenuRequested = 1;
}

void TQyrgParty::SetGraphic(const std::string& name, int32_t index) {
    // While a vehicle is in use, the change goes to its graphic and the hero's stays as it was.
    if (Vehicle != vkNone)
        if (TQyrgShip* ship = ShipOfKind(Vehicle)) {
            ship->SetGraphic(name, index);
            return;
        }
    TQyrgCharacter::SetGraphic(name, index);
}

void TQyrgParty::Draw(TNimbraBoard& board) {
    if (Aboard || Hidden) return;
    TQyrgCharacter::Draw(board);
}

void TQyrgParty::ResetAnimation() {
    Pattern = 1;
    AnimCount = 0;
}

void TQyrgParty::RefreshGraphic() {
    const TQyrgPlayerItem* leader =
        GamePartyInfo && GamePartyInfo->MemberCount > 0 ? GamePartyInfo->Member(0) : nullptr;
    if (!leader) {
        GraphicName.clear();
        GraphicIndex = 0;
        Transparency = 0;
        return;
    }
    GraphicName = leader->GetCharsetName();
    if (CurrentMap && CurrentMap->CharSetGraphic() && !GraphicName.empty())
        CurrentMap->CharSetGraphic()->Acquire(GraphicName);
    GraphicIndex = leader->GetCharsetIndex();
    Transparency = std::clamp(leader->GetCharsetTransparency(), 0, 7);
}

void TQyrgParty::SetPosition(int32_t mapID, int32_t x, int32_t y) {
    // Kept before the base overwrites MapID, since a move within the map only shifts the view
    // while a new map has to be set up.
    const int32_t oldMap = MapID;
    TQyrgCharacter::SetPosition(mapID, x, y);
    EncounterCounter = 0;
    MenuRequested = 0;
    if (TQyrgShip* ship = ShipOfKind(Vehicle)) ship->SetPosition(mapID, x, y);
    if (mapID == oldMap) {
        // Puts the view where the hero appears at the current pan place: x 30 and PanX 2048 give a
        // scroll of 7680 - 2048 = 5632.
        GameMap->SetScrollX(SaturateToInt32(int64_t{x} * 256 - PanX));
        GameMap->SetScrollY(SaturateToInt32(int64_t{y} * 256 - PanY));
        if (GamePanorama) {
            GamePanorama->SetOffsetX(GameMap->ScrollX);
            GamePanorama->SetOffsetY(GameMap->ScrollY);
        }
    } else {
        ResetAnimation();
        GameMap->Setup(true);
        if (MapTree && GameSystem) {
            const TQyrMusicChoice music = MapTree->InheritedMusic(mapID);
            if (music.Decision == TQyrMusicDecision::mdPlay && music.Music) {
                // A riding party keeps the vehicle's music. The new map's music is held back and
                // PlayHeldMusic starts it when the ride ends.
                if (Aboard)
                    GameSystem->VehicleMapMusic.Assign(*music.Music);
                else
                    GameSystem->PlayMusic(*music.Music);
            }
            GameSystem->CanTeleport = MapTree->InheritedPermission(
                mapID, TQyrPermission::pmTeleport, GameSystem->CanTeleport);
            GameSystem->CanEscape = MapTree->InheritedPermission(mapID, TQyrPermission::pmEscape,
                                                                 GameSystem->CanEscape);
            GameSystem->CanSave =
                MapTree->InheritedPermission(mapID, TQyrPermission::pmSave, GameSystem->CanSave);
            std::string backdrop;
            if (MapTree->InheritedBackdrop(mapID, backdrop))
                GameSystem->MapBattleBackground = backdrop;
        }
    }
    RefreshGraphic();
}

void TQyrgParty::StartPan(int32_t direction, int32_t tiles, int32_t speed) {
    // The cap of 2^20 tiles keeps the product within 32 bits. Pans add to the target, not to the
    // current place, so one begun during another continues from its end. The signs are reversed
    // because the hero moves against the view: panning 3 tiles right lowers PanTargetX by 768.
    const int32_t d = std::clamp(tiles, 0, 1 << 20) * 256;
    switch (direction) {
    case 0:
        PanTargetY = SaturateToInt32(int64_t{PanTargetY} + d);
        break;
    case 1:
        PanTargetX = SaturateToInt32(int64_t{PanTargetX} - d);
        break;
    case 2:
        PanTargetY = SaturateToInt32(int64_t{PanTargetY} - d);
        break;
    case 3:
        PanTargetX = SaturateToInt32(int64_t{PanTargetX} + d);
        break;
    default:
        break;
    }
    PanSpeed = PanSpeedOf(speed);
}

void TQyrgParty::ResetPan(int32_t speed) {
    PanTargetX = PanHomeX;
    PanTargetY = PanHomeY;
    PanSpeed = PanSpeedOf(speed);
}

// Divides rounding up and takes the slower axis: at speed 16 a distance of 768 needs 48 frames and
// 770 needs 49. The minimum of 1 guards the division.
int32_t TQyrgParty::GetPanFrames() const {
    const int64_t s = std::max(PanSpeed, 1);
    const int64_t fx = (std::llabs(int64_t{PanTargetX} - PanX) + s - 1) / s;
    const int64_t fy = (std::llabs(int64_t{PanTargetY} - PanY) + s - 1) / s;
    return static_cast<int32_t>(std::min<int64_t>(std::max(fx, fy), INT32_MAX));
}

// Setting the target too keeps Update from sliding back. The map's scroll is not touched here.
void TQyrgParty::SetPanX(int32_t v) {
    PanX = v;
    PanTargetX = v;
}

void TQyrgParty::SetPanY(int32_t v) {
    PanY = v;
    PanTargetY = v;
}

int32_t TQyrgParty::PanSpeedOf(int32_t speed) {
    // Speeds 1 to 6 give 4 to 128 units a frame. Speed 3 gives 16, the value Clear sets, which
    // pans one tile in 16 frames.
    return 2 << std::clamp(speed, 1, 6);
}

} // namespace kivo
