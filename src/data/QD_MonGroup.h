// Troops: the groups of enemies met in battle, with their members, the
// terrains where they can be met and their battle event pages.
#pragma once

#include <cstdint>

#include "data/Catalog.h"
#include "data/CountedArray.h"
#include "data/DbTable.h"
#include "data/QD_Event.h"

namespace kivo {

// A member of a troop (no name chunk).
class TQyrMonGroupMonsterItem : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    explicit TQyrMonGroupMonsterItem(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;

    int32_t EnemyID = 1;
    int32_t X = 0; // battle position without the automatic layout
    int32_t Y = 0;
    uint8_t Hidden = 0; // absent until an event shows it
};

using TQyrMonGroupMonster = TQyrNestedTable<TQyrMonGroupMonsterItem>;

// The conditions of a battle page: bit numbers of TQyrBattleEventTrigger::Flags.
enum TQyrBattlePageCondition : int32_t {
    tcSwitchA = 0,
    tcSwitchB = 1,
    tcVariable = 2,
    tcTurn = 3,
    tcExhaustion = 4,
    tcEnemyHP = 5,
    tcActorHP = 6,
    tcEnemyTurn = 7,
    tcActorTurn = 8,
    tcActorCommand = 9,
};

// The condition record of a troop battle page.
class TQyrBattleEventTrigger : public TCatalogBaseItem {
public:
    TQyrBattleEventTrigger() { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;

    bool Has(TQyrBattlePageCondition condition) const { return (Flags >> condition) & 1; }

    uint16_t Flags = 0;
    int32_t SwitchA = 1;
    int32_t SwitchB = 1;
    int32_t VariableID = 1;
    int32_t VariableValue = 0;
    int32_t TurnEvery = 0;
    int32_t TurnFrom = 0;
    int32_t ExhaustionMin = 0;
    int32_t ExhaustionMax = 100;
    int32_t EnemyIndex = 0; // 0-based position in the troop
    int32_t EnemyHPMin = 0;
    int32_t EnemyHPMax = 100;
    int32_t ActorID = 1;
    int32_t ActorHPMin = 0;
    int32_t ActorHPMax = 100;
    int32_t TurnEnemyIndex = 0;
    int32_t EnemyTurnEvery = 0;
    int32_t EnemyTurnFrom = 0;
    int32_t TurnActorID = 1;
    int32_t ActorTurnEvery = 0;
    int32_t ActorTurnFrom = 0;
    int32_t CommandActorID = 1;
    int32_t CommandID = 1;
};

// A troop battle page; ID = page number.
class TQyrBattleEventPageItem : public TQyrBaseEventPageItem {
public:
    static constexpr bool FixedFields = true;
    explicit TQyrBattleEventPageItem(int32_t id) : TQyrBaseEventPageItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;

    TQyrBattleEventTrigger Condition;
};

// Its ItemByID gives none for a missing page. A page's Clear resets all of
// it, so a load reuses the pages already there.
class TQyrBattleEventPage : public TQyrNestedTable<TQyrBattleEventPageItem> {
public:
    TQyrBattleEventPage() { ReusesRowsOnLoad = true; }
};

// A troop row; ID = troop ID.
class TQyrMonGroupItem : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    explicit TQyrMonGroupItem(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;

    // Whether the troop can be met on a 1-based terrain ID; 1 outside the array.
    int32_t GetTerrainFlag(int32_t terrain) const { return TerrainFlags.Get(terrain, 1); }

    TQyrMonGroupMonster Members;
    int32_t AutoLayout = 0;
    TCountedArray TerrainFlags{1}; // chunks 4, 5
    // Every visible member after the first is present with probability 9/15.
    uint8_t RandomAppearance = 0;
    TQyrBattleEventPage Pages;
};

class TQyrMonGroup : public TQyrTable<TQyrMonGroupItem> {
public:
    TQyrMonGroup() : TQyrTable("Event script referenced a monster group that does not exist.") {}
};

} // namespace kivo
