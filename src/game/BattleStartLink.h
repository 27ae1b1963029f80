// How the game state starts a battle without knowing the scenes: the
// hero's random encounter hands over the troop, the start-battle command
// every parameter of its line. The main form sets BattleStartLink while the
// battle and field scenes exist; without it no battle starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "game/QGD_Scripter.h"
#include "game/QGD_Unit.h"

namespace kivo {

// What a caller asks of a battle.
struct TQyrBattleParameters {
    int32_t TroopID = 0;
    std::string BackdropName;
    int32_t TerrainID = 0;
    int32_t Condition = bcNormal;
    int32_t Formation = 0;
    bool CanEscape = true;
    bool DefeatContinues = false;
    bool FirstStrike = false;
    // Where the result goes; none for an encounter.
    std::optional<TQyrBranchResultRef> ResultTarget;
    bool EventBattle = false;
};

class TQyrBattleStartLink {
public:
    virtual ~TQyrBattleStartLink() = default;
    // The battle of a random encounter with the troop (the map decides the
    // backdrop, the terrain may impose a condition).
    virtual void StartEncounter(int32_t troopID) = 0;
    // A battle with every parameter given; the condition stays as given.
    virtual void StartEventBattle(const TQyrBattleParameters& parameters) = 0;
};

extern TQyrBattleStartLink* BattleStartLink;

} // namespace kivo
