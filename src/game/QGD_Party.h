// The hero: the party's walking character on the map. It turns the
// direction keys into steps, starts events by touch and by the decision key
// (reaching across counters), boards and leaves the vehicles, carries the
// view with it (the pan), counts steps toward random battles, applies
// terrain damage and step sounds, asks for the menu and, when it enters
// another map, loads it with the map tree's inherited settings. GameParty
// is saved as record 104.
//
// Units: pan values are sixteenths of a pixel, as the map scroll.
#pragma once

#include <cstdint>
#include <string>

#include "game/QGD_Character.h"
#include "game/QGD_Scripter.h"

namespace kivo {

class TQyrgParty : public TQyrgCharacter, public TQyrScriptPartyLink {
public:
    static constexpr int32_t PanHomeX = 2304;
    static constexpr int32_t PanHomeY = 1792;

    TQyrgParty();

    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;
    // The inherited reading, then the saved map is entered (GameMap.Setup,
    // which raises for map 0).
    void LoadFromStream(TStream& stream) override;
    // Takes the save counters of the map file and the database, then writes.
    void SaveToStream(TStream& stream) override;

    bool CollidesWith(const TQyrgCharacter& other, bool flag) const override;
    bool CanMove(int32_t fx, int32_t fy, int32_t tx, int32_t ty) override;
    void Move(int32_t direction) override;
    void Step(int32_t units) override;
    void UpdateStopped() override;
    void SetPosition(int32_t mapID, int32_t x, int32_t y) override;
    void Update() override;
    void SetGraphic(const std::string& name, int32_t index) override;
    void Draw(TNimbraBoard& board) override;

    void ResetAnimation();
    void RefreshGraphic();
    void CheckEncounter();
    // Chooses a troop for the random battle that is due; 0 when the map and
    // its areas offer none for the hero's terrain.
    int32_t StartEncounter();
    bool TryBoardOrLeave();
    void LeaveVehicle();
    bool CanAirshipLand() const;
    // True while the airship rises or lands.
    bool UpdateAirshipAltitude();
    bool TriggerEventsHere(int32_t trigger, bool key);
    bool TriggerEventsAhead(int32_t trigger, bool key);
    // Direction 0 up, 1 right, 2 down, 3 left; speed 1..6.
    void StartPan(int32_t direction, int32_t tiles, int32_t speed);
    void ResetPan(int32_t speed);
    int32_t GetPanFrames() const;
    void SetPanX(int32_t v);
    void SetPanY(int32_t v);
    // The pan movement per frame of a speed 1..6 (brought into that range).
    static int32_t PanSpeedOf(int32_t speed);

    // The interpreters' view of the party.
    bool VehicleChanging() const override;
    void CancelMoveRoute() override { TQyrgCharacter::CancelMoveRoute(); }
    int32_t MapSaveCounter() const override { return SavedMapCounter; }
    int32_t DatabaseSaveCounter() const override { return SavedDatabaseCounter; }

    uint8_t Boarding = 0;
    uint8_t Aboard = 0;
    int32_t Vehicle = 0;
    uint8_t Leaving = 0;
    int32_t SavedSpeed = 4;
    uint8_t MenuRequested = 0;
    uint8_t PanFollow = 1;
    int32_t PanX = PanHomeX;
    int32_t PanY = PanHomeY;
    int32_t PanTargetX = PanHomeX;
    int32_t PanTargetY = PanHomeY;
    int32_t PanSpeed = 16;
    int32_t EncounterCounter = 0;
    uint8_t EncounterPending = 0;
    // The save counters stored with the party (map file, database).
    int32_t SavedMapCounter = 0;
    int32_t SavedDatabaseCounter = 0;

private:
    // Starts every active event with a page and the trigger at (x, y) on the
    // layer asked for.
    bool StartEventsAt(int32_t x, int32_t y, int32_t trigger, bool key, bool sameLayer);
    void StepOnTerrain();
    // The view's share of a step of that many units (jump: the step was
    // part of a jump).
    void FollowStep(int32_t units, bool jump);
    void PlayHeldMusic();
};

extern TQyrgParty* GameParty;

} // namespace kivo
