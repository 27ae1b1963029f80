// Enemies: image, parameters, rewards, condition and attribute ranks and the
// action patterns from which an enemy chooses in battle.
#pragma once

#include <cstdint>
#include <string>

#include "data/Catalog.h"
#include "data/CountedArray.h"
#include "data/DbTable.h"

namespace kivo {

// An action pattern of an enemy (no name chunk).
class TQyrMonsterActItem : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    explicit TQyrMonsterActItem(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;

    uint8_t ActionKind = 0;    // 0 basic action, 1 skill, 2 transform
    uint8_t BasicAction = 0;   // 0 attack .. 7 nothing
    int32_t SkillID = 1;
    int32_t TransformID = 1;   // enemy to change into
    uint8_t ConditionType = 0; // 0 always .. 7 party exhaustion
    int32_t ConditionMin = 0;  // lower bound, or the turn interval
    int32_t ConditionMax = 0;  // upper bound, or the first turn
    int32_t ConditionSwitch = 1;
    uint8_t SwitchOnAfter = 0;
    int32_t SwitchOnID = 1;
    uint8_t SwitchOffAfter = 0;
    int32_t SwitchOffID = 1;
    int32_t Rating = 50;       // weight of the pattern in the choice
};

using TQyrMonsterAct = TQyrNestedTable<TQyrMonsterActItem>;

// An enemy row; ID = enemy ID.
class TQyrMonsterItem : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    // Condition ranks beyond the array read 1, attribute ranks 2.
    static constexpr int32_t StateRankOutside = 1;
    static constexpr int32_t AttributeRankOutside = 2;

    explicit TQyrMonsterItem(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;
    // Trims both rank arrays (trailing 1s of the condition ranks, trailing
    // 2s of the attribute ranks), then writes.
    void SaveToStream(TStream& stream) override;

    int32_t GetStateRank(int32_t id) const { return StateRanks.Get(id, StateRankOutside); }
    int32_t GetAttributeRank(int32_t id) const {
        return AttributeRanks.Get(id, AttributeRankOutside);
    }
    void SetStateRankCount(int32_t n) { StateRanks.SetCount(n, StateRankOutside); }
    void SetAttributeRankCount(int32_t n) { AttributeRanks.SetCount(n, AttributeRankOutside); }

    std::string Graphic; // folder "Monster"
    int32_t Hue = 0;
    int32_t MaxHP = 10;
    int32_t MaxSP = 10;
    int32_t Attack = 10;
    int32_t Defense = 10;
    int32_t Spirit = 10;
    int32_t Agility = 10;
    uint8_t Transparent = 0;
    int32_t Exp = 0;
    int32_t Gold = 0;
    int32_t DropItem = 0; // 0 none
    int32_t DropChance = 100;
    uint8_t CriticalEnabled = 0;
    int32_t CriticalChance = 30;
    uint8_t MissesOften = 0;
    uint8_t Floating = 0;
    TCountedArray StateRanks{1};     // chunks 31, 32
    TCountedArray AttributeRanks{1}; // chunks 33, 34
    TQyrMonsterAct Actions;
};

class TQyrMonster : public TQyrTable<TQyrMonsterItem> {
public:
    TQyrMonster() : TQyrTable("Event script referenced a monster that does not exist.") {}
};

} // namespace kivo
