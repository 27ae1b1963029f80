/*
 * Describes and resets battler animation sets, each holding a speed and two nested pose tables
 * whose rows describe their own sheet fields. Resetting a set rebuilds both tables and then names
 * the leading battler poses.
 */
#include "data/QD_BattleMyCharacter.h"


namespace kivo {

namespace {

// The order is the pose index, so moving a name relabels a pose. The list must not grow beyond
// PoseCount, as Clear looks up a row for each name.
constexpr const char* kPoseNames[] = {
    "Idle Stance", "Right Hand", "Left Hand", "Skill",        "Dead",    "Damage",
    "Bad Status",  "Defend",     "Walking Left", "Walking Right", "Victory", "Item",
};

} // namespace

void TQyrBattleMyCharacterItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    switch (code) {
    case 1: data.DefineString(&Name, true); break;
    case 2: data.DefineString(&SheetName, true); break;
    case 3: data.DefineInteger(&SheetIndex, 0); break;
    case 4: data.DefineInteger(&PoseType, 0); break;
    case 5: data.DefineInteger(&PoseAnimation, 1); break;
    default: break;
    }
}

void TQyrBattleMyCharacterItem::Clear() {
    Name.clear();
    SheetName.clear();
    SheetIndex = 0;
    PoseType = 0;
    PoseAnimation = 1;
}

void TQyrCBAWeaponItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    switch (code) {
    case 1: data.DefineString(&Name, true); break;
    case 2: data.DefineString(&SheetName, true); break;
    case 3: data.DefineInteger(&SheetIndex, 0); break;
    default: break;
    }
}

void TQyrCBAWeaponItem::Clear() {
    Name.clear();
    SheetName.clear();
    SheetIndex = 0;
}

void TQyrAnimation2Item::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    switch (code) {
    case 1: data.DefineString(&Name, true); break;
    case 2: data.DefineInteger(&Speed, 20); break;
    case 10: data.Define(&Poses); break;
    case 11: data.Define(&WeaponPoses); break;
    default: break;
    }
}

void TQyrAnimation2Item::Clear() {
    Name.clear();
    Speed = 20;
    Poses.ResetItems(PoseCount);
    WeaponPoses.ResetItems(PoseCount);
    int32_t index = 0;
    // Runs after ResetItems because the rows must exist before they are named: "Idle Stance" goes
    // to index 0 and "Item" to index 11.
    for (const char* name : kPoseNames) Poses.GetItem(index++)->Name = name;
}

} // namespace kivo
