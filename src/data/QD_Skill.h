// Skills (database chunk 12).
#pragma once

#include <cstdint>
#include <string>

#include "data/Catalog.h"
#include "data/CountedArray.h"
#include "data/DbTable.h"
#include "data/QD_Animation.h"
#include "data/QD_Music.h"

namespace kivo {

// Skill kinds (chunk 8); 4 + k marks a skill of the k-th skill-subset battle
// command and otherwise behaves as a normal skill.
enum TQyrSkillKind : uint8_t {
    skNormal = 0,
    skTeleport = 1,
    skEscape = 2,
    skSwitch = 3,
};

class TQyrSkillItem : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    explicit TQyrSkillItem(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    // The defaults; arrays emptied; one battler-animation row, ID 1; Sound reset.
    void Clear() override;
    // Trims the condition and attribute arrays (not while a copy is made),
    // then writes the record.
    void SaveToStream(TStream& stream) override;

    // 0 for an ID below 1 or beyond the array.
    int32_t GetStateFlag(int32_t stateID) const { return StateFlags.Get(stateID, 0); }
    int32_t GetAttributeFlag(int32_t attributeID) const {
        return AttributeFlags.Get(attributeID, 0);
    }
    // Resize with new entries 0.
    void SetStateCount(int32_t n) { StateFlags.SetCount(n, 0); }
    void SetAttributeCount(int32_t n) { AttributeFlags.SetCount(n, 0); }

    // Kind 0, or above 3 (a skill-subset skill).
    bool IsPlainKind() const { return Kind == skNormal || Kind > skSwitch; }

    std::string Description;
    std::string UseMessage1;
    std::string UseMessage2;
    int32_t FailureMessage = 0;   // 3: a failing skill on enemies counts as evaded
    uint8_t Kind = skNormal;
    int32_t SPCostPercent = 0;    // not 0: the cost is SPPercent percent of max SP
    int32_t SPPercent = 0;
    int32_t SPCost = 0;
    uint8_t Scope = 0;            // 0/1 one/all enemies, 2 the user, 3/4 one/all allies
    int32_t SwitchID = 1;
    int32_t Animation = 1;
    TQyrSound Sound;              // of a teleport, escape or switch skill
    uint8_t FieldUsable = 1;
    uint8_t BattleUsable = 0;
    int32_t ReverseConditions = 0;
    int32_t AttackRate = 0;
    int32_t SpiritRate = 3;
    int32_t Variance = 4;         // 0..10
    int32_t Power = 0;
    int32_t SuccessRate = 100;    // percent
    uint8_t AffectsHP = 0;
    uint8_t AffectsSP = 0;
    uint8_t AffectsAttack = 0;
    uint8_t AffectsDefense = 0;
    uint8_t AffectsSpirit = 0;
    uint8_t AffectsAgility = 0;
    uint8_t Absorb = 0;
    uint8_t IgnoreDefense = 0;
    uint8_t Setting39 = 0;
    TCountedArray StateFlags;     // chunks 41, 42
    TCountedArray AttributeFlags; // chunks 43, 44
    uint8_t ShiftsAttributes = 0;
    int32_t Setting49 = -1;
    TQyrCBAData BattlerAnimations;
};

class TQyrSkill : public TQyrTable<TQyrSkillItem> {
public:
    TQyrSkill() : TQyrTable("Event script referenced a skill that does not exist.") {}
};

} // namespace kivo
