// Conditions (database chunk 18): poison, sleep, death and the like, with
// their restrictions, durations, parameter effects and messages.
//
// Condition 1 is the death condition of every battler. Its row resets to
// persistence 1, colour 5, priority 100 and restriction 1, those reset values
// are its defaults on save, and after a load its third and fourth messages
// are empty whatever the file held.
#pragma once

#include <cstdint>
#include <string>

#include "data/Catalog.h"
#include "data/DbTable.h"

namespace kivo {

class TQyrStatusItem : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    static constexpr int32_t MessageCount = 5;
    static constexpr int32_t RankCount = 5;

    // Clear applies the condition-1 values when id is 1.
    explicit TQyrStatusItem(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;
    void LoadFromStream(TStream& stream) override;

    // The reset and save defaults of Color and Priority for this row's ID.
    int32_t DefaultColor() const { return ID == 1 ? 5 : 6; }
    int32_t DefaultPriority() const { return ID == 1 ? 100 : 50; }

    uint8_t Persistence = 0;      // 0 ends with the battle, 1 lasts after it
    int32_t Color = 6;            // colour index of the name
    int32_t Priority = 50;        // 0..100
    uint8_t Restriction = 0;      // 0 none, 1 cannot act, 2/3 attacks enemies/allies at random
    int32_t RankChances[RankCount] = {100, 80, 60, 30, 0}; // percent, ranks A..E
    int32_t HoldTurns = 0;
    int32_t RecoveryChance = 0;
    int32_t DamageRecoveryChance = 0;
    int32_t ParameterEffect = 0;  // 0 halves, otherwise doubles
    uint8_t AffectsAttack = 0;
    uint8_t AffectsDefense = 0;
    uint8_t AffectsSpirit = 0;
    uint8_t AffectsAgility = 0;
    int32_t HitRate = 100;
    uint8_t Evasion = 0;
    uint8_t Reflect = 0;
    uint8_t EquipLock = 0;
    int32_t BattlerPose = 6;
    uint8_t SealByAttack = 0;
    int32_t AttackSealLimit = 0;
    uint8_t SealBySpirit = 0;
    int32_t SpiritSealLimit = 0;
    int32_t HPEffect = 0;         // 0 loss, 1 gain
    int32_t SPEffect = 0;
    // Actor afflicted, enemy afflicted, already afflicted, still afflicted
    // each turn, cured.
    std::string Messages[MessageCount];
    int32_t BattleHPRate = 0;
    int32_t BattleHPPoints = 0;
    int32_t FieldHPSteps = 0;
    int32_t FieldHPPoints = 0;
    int32_t BattleSPRate = 0;
    int32_t BattleSPPoints = 0;
    int32_t FieldSPSteps = 0;
    int32_t FieldSPPoints = 0;
};

class TQyrStatus : public TQyrTable<TQyrStatusItem> {
public:
    TQyrStatus() : TQyrTable("Event script referenced a condition that does not exist.") {}
};

} // namespace kivo
