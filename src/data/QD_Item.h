// Items (database chunk 13): every item, weapon and armour, with the arrays
// of the actors and classes that may use it and of the conditions and
// attributes it carries.
#pragma once

#include <cstdint>
#include <string>

#include "data/Catalog.h"
#include "data/CountedArray.h"
#include "data/DbTable.h"
#include "data/QD_Animation.h"

namespace kivo {

// The condition and attribute arrays of items and skills: an ID beyond the
// array reads 0 (not carried) and new entries are 0. Before a save each is
// cut to the row count of the condition (attribute) table and then to its
// last entry that is not 0, so no trailing 0 is stored and a saved array is
// saved again unchanged; without a table only the second cut applies.
void TrimConditionArrays(TCountedArray& states, TCountedArray& attributes);

// Item types (chunk 3).
enum TQyrItemType : uint8_t {
    itPlain = 0,
    itWeapon = 1,
    itShield = 2,
    itArmor = 3,
    itHelmet = 4,
    itAccessory = 5,
    itMedicine = 6,
    itSkillBook = 7,
    itBooster = 8,
    itSkillItem = 9,
    itSwitchItem = 10,
};

class TQyrItemItem : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    static constexpr int32_t BoostCount = 6;

    explicit TQyrItemItem(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    // The defaults; every array emptied; one weapon-animation row, ID 1.
    void Clear() override;
    // Trims the condition and attribute arrays (not while a copy is made, so
    // a copy leaves its source as it was), then writes the record.
    void SaveToStream(TStream& stream) override;

    // 1 (allowed) for an ID below 1 or beyond the array.
    int32_t GetActorFlag(int32_t actorID) const { return ActorFlags.Get(actorID, 1); }
    int32_t GetClassFlag(int32_t classID) const { return ClassFlags.Get(classID, 1); }
    // 0 (not carried) for an ID below 1 or beyond the array.
    int32_t GetStateFlag(int32_t stateID) const { return StateFlags.Get(stateID, 0); }
    int32_t GetAttributeFlag(int32_t attributeID) const {
        return AttributeFlags.Get(attributeID, 0);
    }
    // Resize with new entries 0.
    void SetStateCount(int32_t n) { StateFlags.SetCount(n, 0); }
    void SetAttributeCount(int32_t n) { AttributeFlags.SetCount(n, 0); }

    // 0..4 for weapon, shield, armour, helmet, accessory; -1 otherwise.
    int32_t GetEquipSlot() const;
    bool IsWeapon() const { return Type == itWeapon; }
    bool IsArmor() const { return Type >= itShield && Type <= itAccessory; }
    bool IsTwoHanded() const { return IsWeapon() && TwoHanded == 1; }

    std::string Description;
    uint8_t Type = itPlain;
    int32_t Price = 0;
    int32_t Uses = 1;             // uses before it is consumed (0: never)
    int32_t Attack = 0;           // bonuses while equipped
    int32_t Defense = 0;
    int32_t Spirit = 0;
    int32_t Agility = 0;
    uint8_t TwoHanded = 0;
    int32_t AttackSPCost = 0;
    int32_t HitRate = 90;         // percent
    int32_t CriticalBonus = 0;    // percent added to the critical rate
    int32_t Animation = 1;        // battle animation of the weapon's attack
    uint8_t FirstStrike = 0;
    uint8_t AttacksTwice = 0;
    uint8_t AttacksAll = 0;
    uint8_t IgnoresEvasion = 0;
    uint8_t PreventsCritical = 0;
    uint8_t RaisesEvasion = 0;
    uint8_t HalvesSPCost = 0;
    uint8_t NoTerrainDamage = 0;
    uint8_t Cursed = 0;
    uint8_t Scope = 0;            // medicine: 0 one actor, 1 the party
    int32_t HPRate = 0;
    int32_t HPPoints = 0;
    int32_t SPRate = 0;
    int32_t SPPoints = 0;
    uint8_t FieldOnly = 0;
    uint8_t DeadOnly = 0;
    // Raises of max HP, max SP, attack, defence, spirit, agility (chunks 41..46).
    int32_t Boosts[BoostCount] = {0, 0, 0, 0, 0, 0};
    uint8_t UseSkillMessage = 0;
    int32_t SkillID = 1;
    int32_t SwitchID = 1;
    uint8_t FieldUsable = 1;
    uint8_t BattleUsable = 0;
    TCountedArray ActorFlags;     // chunks 61, 62
    TCountedArray StateFlags;     // chunks 63, 64
    TCountedArray AttributeFlags; // chunks 65, 66
    int32_t ConditionChance = 0;
    int32_t ConditionEffect = 0;
    int32_t Setting69 = -1;
    TQyrCBAData WeaponAnimations;
    uint8_t UsableAsSkill = 0;
    TCountedArray ClassFlags;     // chunks 72, 73
    int32_t ReturnFlight = 0;
    int32_t MissileTargets = 0;
};

class TQyrItem : public TQyrTable<TQyrItemItem> {
public:
    TQyrItem() : TQyrTable("Event script referenced an item that does not exist.") {}
};

} // namespace kivo
