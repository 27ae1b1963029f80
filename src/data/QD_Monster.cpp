/*
 * Maps the stored chunks of enemies and their action patterns to fields, sets their starting
 * values, and shortens the rank arrays before an enemy is written. The integer defaults given to
 * the chunks match what Clear sets, so the two must be changed together. An enemy owns its rank
 * arrays and its pattern table, and its Clear resets them along with the plain fields.
 */
#include "data/QD_Monster.h"

#include "data/DataBaseObj.h"
#include "data/QD_Attrib.h"
#include "data/QD_Status.h"

namespace kivo {

void TQyrMonsterActItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    switch (code) {
    case 1: data.Define(ckBlock, &ActionKind, 1); break;
    case 2: data.Define(ckBlock, &BasicAction, 1); break;
    case 3: data.DefineInteger(&SkillID, 1); break;
    case 4: data.DefineInteger(&TransformID, 1); break;
    case 5: data.Define(ckBlock, &ConditionType, 1); break;
    case 6: data.DefineInteger(&ConditionMin, 0); break;
    case 7: data.DefineInteger(&ConditionMax, 0); break;
    case 8: data.DefineInteger(&ConditionSwitch, 1); break;
    case 9: data.DefineBoolean(&SwitchOnAfter, 0); break;
    case 10: data.DefineInteger(&SwitchOnID, 1); break;
    case 11: data.DefineBoolean(&SwitchOffAfter, 0); break;
    case 12: data.DefineInteger(&SwitchOffID, 1); break;
    case 13: data.DefineInteger(&Rating, 50); break;
    default: break;
    }
}

void TQyrMonsterActItem::Clear() {
    ActionKind = 0;
    BasicAction = 0;
    SkillID = 1;
    TransformID = 1;
    ConditionType = 0;
    ConditionMin = 0;
    ConditionMax = 0;
    ConditionSwitch = 1;
    SwitchOnAfter = 0;
    SwitchOnID = 1;
    SwitchOffAfter = 0;
    SwitchOffID = 1;
    Rating = 50;
}

void TQyrMonsterItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    // Each rank array takes a pair of codes, 31 and 32 or 33 and 34, before the switch sees them.
    if (StateRanks.DefineChunk(code, data, 31, 32)) return;
    if (AttributeRanks.DefineChunk(code, data, 33, 34)) return;
    switch (code) {
    case 1: data.DefineString(&Name, true); break;
    case 2: data.DefineString(&Graphic, true); break;
    case 3: data.DefineInteger(&Hue, 0); break;
    case 4: data.DefineInteger(&MaxHP, 10); break;
    case 5: data.DefineInteger(&MaxSP, 10); break;
    case 6: data.DefineInteger(&Attack, 10); break;
    case 7: data.DefineInteger(&Defense, 10); break;
    case 8: data.DefineInteger(&Spirit, 10); break;
    case 9: data.DefineInteger(&Agility, 10); break;
    case 10: data.DefineBoolean(&Transparent, 0); break;
    case 11: data.DefineInteger(&Exp, 0); break;
    case 12: data.DefineInteger(&Gold, 0); break;
    case 13: data.DefineInteger(&DropItem, 0); break;
    case 14: data.DefineInteger(&DropChance, 100); break;
    case 21: data.DefineBoolean(&CriticalEnabled, 0); break;
    case 22: data.DefineInteger(&CriticalChance, 30); break;
    case 26: data.DefineBoolean(&MissesOften, 0); break;
    case 28: data.DefineBoolean(&Floating, 0); break;
    case 42: data.Define(&Actions); break;
    default: break;
    }
}

void TQyrMonsterItem::Clear() {
    Name.clear();
    Graphic.clear();
    Hue = 0;
    MaxHP = MaxSP = Attack = Defense = Spirit = Agility = 10;
    Transparent = 0;
    Exp = 0;
    Gold = 0;
    DropItem = 0;
    DropChance = 100;
    CriticalEnabled = 0;
    CriticalChance = 30;
    MissesOften = 0;
    Floating = 0;
    StateRanks.Clear();
    AttributeRanks.Clear();
    Actions.Clear();
    // A cleared enemy keeps one pattern with the starting values: basic action 0 (attack),
    // condition 0 (always), rating 50. Emptying the table first keeps repeated calls from piling
    // up patterns.
    Actions.AddItem();
}

void TQyrMonsterItem::SaveToStream(TStream& stream) {
    // Trimming must come before the base class writes the arrays, and is skipped during a catalog
    // copy. Condition ranks 3, 0, 1, 1 shrink to 3, 0; the dropped entries still read 1 through
    // GetStateRank, because that is its value outside the array. Attribute ranks lose trailing 2s
    // in the same way.
    if (!IsCatalogCopying()) {
        StateRanks.Trim(DbStatus, StateRankOutside);
        AttributeRanks.Trim(DbAttrib, AttributeRankOutside);
    }
    TCatalogItem::SaveToStream(stream);
}

} // namespace kivo
