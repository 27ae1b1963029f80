/*
 * Describes the chunks of an item record, resets it and trims two of its arrays before a save.
 * DefineChunk sorts a code in three steps: the boost range, then the counted arrays, then the
 * switch for single fields. Because the switch comes last, a case added there for 41..46 or for an
 * array's code would not be reached. TrimConditionArrays stands outside the class because skills
 * carry the same kind of arrays.
 */
#include "data/QD_Item.h"

#include "data/DataBaseObj.h"
#include "data/QD_Attrib.h"
#include "data/QD_Status.h"

namespace kivo {

// With tables of five rows or more, the entries 1, 0, 1, 0, 0 are cut to 1, 0, 1. IDs 4 and 5
// still read as 0, since the item getters return 0 beyond the array.
void TrimConditionArrays(TCountedArray& states, TCountedArray& attributes) {
    states.Trim(DbStatus, 0);
    attributes.Trim(DbAttrib, 0);
}

void TQyrItemItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    // Code 41 goes to Boosts[0] and code 46 to Boosts[5]; 47 fails the test and moves on.
    if (code >= 41 && code < 41 + BoostCount) {
        data.DefineInteger(&Boosts[code - 41], 0);
        return;
    }
    // Each array owns two codes and reports whether it took this one; the chain stops at the first
    // that did.
    if (ActorFlags.DefineChunk(code, data, 61, 62) || StateFlags.DefineChunk(code, data, 63, 64) ||
        AttributeFlags.DefineChunk(code, data, 65, 66) ||
        ClassFlags.DefineChunk(code, data, 72, 73))
        return;
    switch (code) {
    case 1: data.DefineString(&Name, true); break;
    case 2: data.DefineString(&Description, true); break;
    case 3: data.Define(ckBlock, &Type, 1); break;
    case 5: data.DefineInteger(&Price, 0); break;
    case 6: data.DefineInteger(&Uses, 1); break;
    case 11: data.DefineInteger(&Attack, 0); break;
    case 12: data.DefineInteger(&Defense, 0); break;
    case 13: data.DefineInteger(&Spirit, 0); break;
    case 14: data.DefineInteger(&Agility, 0); break;
    case 15: data.Define(ckBlock, &TwoHanded, 1); break;
    case 16: data.DefineInteger(&AttackSPCost, 0); break;
    case 17: data.DefineInteger(&HitRate, 90); break;
    case 18: data.DefineInteger(&CriticalBonus, 0); break;
    case 20: data.DefineInteger(&Animation, 1); break;
    case 21: data.DefineBoolean(&FirstStrike, 0); break;
    case 22: data.DefineBoolean(&AttacksTwice, 0); break;
    case 23: data.DefineBoolean(&AttacksAll, 0); break;
    case 24: data.DefineBoolean(&IgnoresEvasion, 0); break;
    case 25: data.DefineBoolean(&PreventsCritical, 0); break;
    case 26: data.DefineBoolean(&RaisesEvasion, 0); break;
    case 27: data.DefineBoolean(&HalvesSPCost, 0); break;
    case 28: data.DefineBoolean(&NoTerrainDamage, 0); break;
    case 29: data.DefineBoolean(&Cursed, 0); break;
    case 31: data.Define(ckBlock, &Scope, 1); break;
    case 32: data.DefineInteger(&HPRate, 0); break;
    case 33: data.DefineInteger(&HPPoints, 0); break;
    case 34: data.DefineInteger(&SPRate, 0); break;
    case 35: data.DefineInteger(&SPPoints, 0); break;
    case 37: data.DefineBoolean(&FieldOnly, 0); break;
    case 38: data.DefineBoolean(&DeadOnly, 0); break;
    case 51: data.Define(ckBlock, &UseSkillMessage, 1); break;
    case 53: data.DefineInteger(&SkillID, 1); break;
    case 55: data.DefineInteger(&SwitchID, 1); break;
    case 57: data.DefineBoolean(&FieldUsable, 1); break;
    case 58: data.DefineBoolean(&BattleUsable, 0); break;
    case 67: data.DefineInteger(&ConditionChance, 0); break;
    case 68: data.DefineInteger(&ConditionEffect, 0); break;
    case 69: data.DefineInteger(&Setting69, -1); break;
    case 70: data.Define(&WeaponAnimations); break;
    case 71: data.DefineBoolean(&UsableAsSkill, 0); break;
    case 75: data.DefineInteger(&ReturnFlight, 0); break;
    case 76: data.DefineInteger(&MissileTargets, 0); break;
    default: break;
    }
}

void TQyrItemItem::Clear() {
    Name.clear();
    Description.clear();
    Type = itPlain;
    Price = 0;
    Uses = 1;
    Attack = 0;
    Defense = 0;
    Spirit = 0;
    Agility = 0;
    TwoHanded = 0;
    AttackSPCost = 0;
    HitRate = 90;
    CriticalBonus = 0;
    Animation = 1;
    FirstStrike = 0;
    AttacksTwice = 0;
    AttacksAll = 0;
    IgnoresEvasion = 0;
    PreventsCritical = 0;
    RaisesEvasion = 0;
    HalvesSPCost = 0;
    NoTerrainDamage = 0;
    Cursed = 0;
    Scope = 0;
    HPRate = 0;
    HPPoints = 0;
    SPRate = 0;
    SPPoints = 0;
    FieldOnly = 0;
    DeadOnly = 0;
    for (int32_t& boost : Boosts) boost = 0;
    UseSkillMessage = 0;
    SkillID = 1;
    SwitchID = 1;
    FieldUsable = 1;
    BattleUsable = 0;
    ActorFlags.Clear();
    StateFlags.Clear();
    AttributeFlags.Clear();
    ConditionChance = 0;
    ConditionEffect = 0;
    Setting69 = -1;
    WeaponAnimations.ResetItems(1);
    UsableAsSkill = 0;
    ClassFlags.Clear();
    ReturnFlight = 0;
    MissileTargets = 0;
}

void TQyrItemItem::SaveToStream(TStream& stream) {
    // ActorFlags and ClassFlags must not be cut this way: beyond their end an ID reads 1, so
    // dropping a trailing 0 would turn a barred actor or class into an allowed one. The trim comes
    // first because the base call writes the arrays.
    if (!IsCatalogCopying()) TrimConditionArrays(StateFlags, AttributeFlags);
    TCatalogItem::SaveToStream(stream);
}

// A weapon gives 1 - 1 = 0 and an accessory 5 - 1 = 4, while medicine (6) gives -1. This relies on
// the five equipment types keeping consecutive values.
int32_t TQyrItemItem::GetEquipSlot() const {
    return Type >= itWeapon && Type <= itAccessory ? Type - itWeapon : -1;
}

} // namespace kivo
