/*
 * Describes a skill row to the catalog through numbered chunks, resets it and prepares its arrays
 * for saving. The state and attribute flags each take a pair of chunks and get the first look at a
 * code; the other fields follow in the switch. Clear runs from the constructor, so a new row
 * already holds the values that DefineChunk gives as defaults.
 */
#include "data/QD_Skill.h"

#include "data/QD_Item.h"

namespace kivo {

void TQyrSkillItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    // Each array claims its own two codes and returns true, which ends the search; the attributes
    // are tried only when the states declined.
    if (StateFlags.DefineChunk(code, data, 41, 42) ||
        AttributeFlags.DefineChunk(code, data, 43, 44))
        return;
    switch (code) {
    case 1: data.DefineString(&Name, true); break;
    case 2: data.DefineString(&Description, true); break;
    case 3: data.DefineString(&UseMessage1, true); break;
    case 4: data.DefineString(&UseMessage2, true); break;
    case 7: data.DefineInteger(&FailureMessage, 0); break;
    // Bound as one raw byte: the 1 is the size, not a default, so the starting kind comes from
    // Clear. Scope below works the same way.
    case 8: data.Define(ckBlock, &Kind, 1); break;
    case 9: data.DefineInteger(&SPCostPercent, 0); break;
    case 10: data.DefineInteger(&SPPercent, 0); break;
    case 11: data.DefineInteger(&SPCost, 0); break;
    case 12: data.Define(ckBlock, &Scope, 1); break;
    case 13: data.DefineInteger(&SwitchID, 1); break;
    case 14: data.DefineInteger(&Animation, 1); break;
    case 16: data.Define(&Sound); break;
    case 18: data.DefineBoolean(&FieldUsable, 1); break;
    case 19: data.DefineBoolean(&BattleUsable, 0); break;
    case 20: data.DefineInteger(&ReverseConditions, 0); break;
    case 21: data.DefineInteger(&AttackRate, 0); break;
    case 22: data.DefineInteger(&SpiritRate, 3); break;
    case 23: data.DefineInteger(&Variance, 4); break;
    case 24: data.DefineInteger(&Power, 0); break;
    case 25: data.DefineInteger(&SuccessRate, 100); break;
    case 31: data.DefineBoolean(&AffectsHP, 0); break;
    case 32: data.DefineBoolean(&AffectsSP, 0); break;
    case 33: data.DefineBoolean(&AffectsAttack, 0); break;
    case 34: data.DefineBoolean(&AffectsDefense, 0); break;
    case 35: data.DefineBoolean(&AffectsSpirit, 0); break;
    case 36: data.DefineBoolean(&AffectsAgility, 0); break;
    case 37: data.DefineBoolean(&Absorb, 0); break;
    case 38: data.DefineBoolean(&IgnoreDefense, 0); break;
    case 39: data.DefineBoolean(&Setting39, 0); break;
    case 45: data.DefineBoolean(&ShiftsAttributes, 0); break;
    case 49: data.DefineInteger(&Setting49, -1); break;
    case 50: data.Define(&BattlerAnimations); break;
    default: break;
    }
}

void TQyrSkillItem::Clear() {
    Name.clear();
    Description.clear();
    UseMessage1.clear();
    UseMessage2.clear();
    FailureMessage = 0;
    Kind = skNormal;
    SPCostPercent = 0;
    SPPercent = 0;
    SPCost = 0;
    Scope = 0;
    SwitchID = 1;
    Animation = 1;
    Sound.Clear();
    FieldUsable = 1;
    BattleUsable = 0;
    ReverseConditions = 0;
    AttackRate = 0;
    SpiritRate = 3;
    Variance = 4;
    Power = 0;
    SuccessRate = 100;
    AffectsHP = 0;
    AffectsSP = 0;
    AffectsAttack = 0;
    AffectsDefense = 0;
    AffectsSpirit = 0;
    AffectsAgility = 0;
    Absorb = 0;
    IgnoreDefense = 0;
    Setting39 = 0;
    StateFlags.Clear();
    AttributeFlags.Clear();
    ShiftsAttributes = 0;
    Setting49 = -1;
    BattlerAnimations.ResetItems(1);
}

void TQyrSkillItem::SaveToStream(TStream& stream) {
    // Trimming changes this row's own arrays, so it is skipped while a copy is made, which must
    // leave the source as it is. It comes before the base save so that the chunks are written from
    // the trimmed arrays.
    if (!IsCatalogCopying()) TrimConditionArrays(StateFlags, AttributeFlags);
    TCatalogItem::SaveToStream(stream);
}

} // namespace kivo
