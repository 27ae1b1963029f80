/*
 * Maps the stored chunks of troops, their members and their battle pages to fields, and sets the
 * values a row has before anything is read. A troop hands chunks 2 and 11 to its nested member and
 * page tables, and a page hands chunk 2 to its condition record. Each DefineChunk is paired with a
 * Clear, and the integer defaults in the one equal the values set by the other, so a change to
 * either needs the same change in its partner.
 */
#include "data/QD_MonGroup.h"

#include <bit>

namespace kivo {

// Flags is stored as its two raw bytes. With the bytes swapped, bit 0 (tcSwitchA) would land on
// bit 8 (tcActorTurn).
static_assert(std::endian::native == std::endian::little,
              "battle page flags are stored as a little-endian 16-bit word");

void TQyrMonGroupMonsterItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    switch (code) {
    case 1: data.DefineInteger(&EnemyID, 1); break;
    case 2: data.DefineInteger(&X, 0); break;
    case 3: data.DefineInteger(&Y, 0); break;
    case 4: data.DefineBoolean(&Hidden, 0); break;
    default: break;
    }
}

void TQyrMonGroupMonsterItem::Clear() {
    EnemyID = 1;
    X = 0;
    Y = 0;
    Hidden = 0;
}

void TQyrBattleEventTrigger::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    switch (code) {
    // One bit per condition: Flags 0x21 has bits 0 and 5 set, so Has is true for tcSwitchA and
    // tcEnemyHP. The operands below are described whether or not their bit is set.
    case 1: data.Define(ckBlock, &Flags, 2); break;
    case 2: data.DefineInteger(&SwitchA, 1); break;
    case 3: data.DefineInteger(&SwitchB, 1); break;
    case 4: data.DefineInteger(&VariableID, 1); break;
    case 5: data.DefineInteger(&VariableValue, 0); break;
    case 6: data.DefineInteger(&TurnEvery, 0); break;
    case 7: data.DefineInteger(&TurnFrom, 0); break;
    case 8: data.DefineInteger(&ExhaustionMin, 0); break;
    case 9: data.DefineInteger(&ExhaustionMax, 100); break;
    case 10: data.DefineInteger(&EnemyIndex, 0); break;
    case 11: data.DefineInteger(&EnemyHPMin, 0); break;
    case 12: data.DefineInteger(&EnemyHPMax, 100); break;
    case 13: data.DefineInteger(&ActorID, 1); break;
    case 14: data.DefineInteger(&ActorHPMin, 0); break;
    case 15: data.DefineInteger(&ActorHPMax, 100); break;
    case 16: data.DefineInteger(&TurnEnemyIndex, 0); break;
    case 17: data.DefineInteger(&EnemyTurnEvery, 0); break;
    case 18: data.DefineInteger(&EnemyTurnFrom, 0); break;
    case 19: data.DefineInteger(&TurnActorID, 1); break;
    case 20: data.DefineInteger(&ActorTurnEvery, 0); break;
    case 21: data.DefineInteger(&ActorTurnFrom, 0); break;
    case 22: data.DefineInteger(&CommandActorID, 1); break;
    case 23: data.DefineInteger(&CommandID, 1); break;
    default: break;
    }
}

void TQyrBattleEventTrigger::Clear() {
    Flags = 0;
    SwitchA = SwitchB = VariableID = 1;
    VariableValue = 0;
    TurnEvery = TurnFrom = 0;
    ExhaustionMin = 0;
    ExhaustionMax = 100;
    EnemyIndex = 0;
    EnemyHPMin = 0;
    EnemyHPMax = 100;
    ActorID = 1;
    ActorHPMin = 0;
    ActorHPMax = 100;
    TurnEnemyIndex = 0;
    EnemyTurnEvery = EnemyTurnFrom = 0;
    TurnActorID = 1;
    ActorTurnEvery = ActorTurnFrom = 0;
    CommandActorID = 1;
    CommandID = 1;
}

void TQyrBattleEventPageItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    // The base class takes the script chunks 11 and 12 first; the page itself adds just the
    // condition.
    if (DefineScript(code, data, 11, 12)) return;
    if (code == 2) data.Define(&Condition);
}

// Pages are reused on load, so a field added to the page must be reset here or it would carry over
// from the previous data.
void TQyrBattleEventPageItem::Clear() {
    Condition.Clear();
    TQyrBaseEventPageItem::Clear();
}

void TQyrMonGroupItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    // Codes 4 and 5 belong to the terrain array and are handled here, which is why the switch has
    // no cases for them.
    if (TerrainFlags.DefineChunk(code, data, 4, 5)) return;
    switch (code) {
    case 1: data.DefineString(&Name, true); break;
    case 2: data.Define(&Members); break;
    case 3: data.DefineInteger(&AutoLayout, 0); break;
    case 6: data.DefineBoolean(&RandomAppearance, 0); break;
    case 11: data.Define(&Pages); break;
    default: break;
    }
}

void TQyrMonGroupItem::Clear() {
    Name.clear();
    Members.Clear();
    AutoLayout = 0;
    TerrainFlags.Clear();
    RandomAppearance = 0;
    Pages.ResetItems(1);
}

} // namespace kivo
