/*
 * Binds a condition row's fields to numbered chunks and resets them, with condition 1 treated
 * apart in its defaults and after loading. Rank chances and messages are arrays spread over
 * consecutive codes, handled before the switch; the other fields have one code each. The row's ID
 * decides some defaults, so it must be set before Clear or DefineChunk runs.
 */
#include "data/QD_Status.h"


namespace kivo {

namespace {
// One table serves both DefineChunk and Clear, which keeps the reset values and the chunk defaults
// equal.
constexpr int32_t kRankChanceDefaults[TQyrStatusItem::RankCount] = {100, 80, 60, 30, 0};
} // namespace

void TQyrStatusItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    // Codes 11 to 15 are ranks 0 to 4: code 13 binds RankChances[2] with default 60.
    if (code >= 11 && code < 11 + RankCount) {
        data.DefineInteger(&RankChances[code - 11], kRankChanceDefaults[code - 11]);
        return;
    }
    // Codes 51 to 55 map to Messages[0] to Messages[4].
    if (code >= 51 && code < 51 + MessageCount) {
        data.DefineString(&Messages[code - 51], true);
        return;
    }
    switch (code) {
    case 1: data.DefineString(&Name, true); break;
    // A raw byte bound without a default; the death row's 1 is set in Clear, as for Restriction.
    case 2: data.Define(ckBlock, &Persistence, 1); break;
    case 3: data.DefineInteger(&Color, DefaultColor()); break;
    case 4: data.DefineInteger(&Priority, DefaultPriority()); break;
    case 5: data.Define(ckBlock, &Restriction, 1); break;
    case 21: data.DefineInteger(&HoldTurns, 0); break;
    case 22: data.DefineInteger(&RecoveryChance, 0); break;
    case 23: data.DefineInteger(&DamageRecoveryChance, 0); break;
    case 30: data.DefineInteger(&ParameterEffect, 0); break;
    case 31: data.DefineBoolean(&AffectsAttack, 0); break;
    case 32: data.DefineBoolean(&AffectsDefense, 0); break;
    case 33: data.DefineBoolean(&AffectsSpirit, 0); break;
    case 34: data.DefineBoolean(&AffectsAgility, 0); break;
    case 35: data.DefineInteger(&HitRate, 100); break;
    case 36: data.DefineBoolean(&Evasion, 0); break;
    case 37: data.DefineBoolean(&Reflect, 0); break;
    case 38: data.DefineBoolean(&EquipLock, 0); break;
    case 39: data.DefineInteger(&BattlerPose, 6); break;
    case 41: data.DefineBoolean(&SealByAttack, 0); break;
    case 42: data.DefineInteger(&AttackSealLimit, 0); break;
    case 43: data.DefineBoolean(&SealBySpirit, 0); break;
    case 44: data.DefineInteger(&SpiritSealLimit, 0); break;
    case 45: data.DefineInteger(&HPEffect, 0); break;
    case 46: data.DefineInteger(&SPEffect, 0); break;
    case 61: data.DefineInteger(&BattleHPRate, 0); break;
    case 62: data.DefineInteger(&BattleHPPoints, 0); break;
    case 63: data.DefineInteger(&FieldHPSteps, 0); break;
    case 64: data.DefineInteger(&FieldHPPoints, 0); break;
    case 65: data.DefineInteger(&BattleSPRate, 0); break;
    case 66: data.DefineInteger(&BattleSPPoints, 0); break;
    case 67: data.DefineInteger(&FieldSPSteps, 0); break;
    case 68: data.DefineInteger(&FieldSPPoints, 0); break;
    default: break;
    }
}

void TQyrStatusItem::Clear() {
    // The base constructor has already taken the ID when the row's constructor calls Clear.
    const bool death = ID == 1;
    Name.clear();
    Persistence = death ? 1 : 0;
    Color = DefaultColor();
    Priority = DefaultPriority();
    Restriction = death ? 1 : 0;
    for (int32_t r = 0; r < RankCount; ++r) RankChances[r] = kRankChanceDefaults[r];
    HoldTurns = 0;
    RecoveryChance = 0;
    DamageRecoveryChance = 0;
    ParameterEffect = 0;
    AffectsAttack = 0;
    AffectsDefense = 0;
    AffectsSpirit = 0;
    AffectsAgility = 0;
    HitRate = 100;
    Evasion = 0;
    Reflect = 0;
    EquipLock = 0;
    BattlerPose = 6;
    SealByAttack = 0;
    AttackSealLimit = 0;
    SealBySpirit = 0;
    SpiritSealLimit = 0;
    HPEffect = 0;
    SPEffect = 0;
    for (std::string& message : Messages) message.clear();
    BattleHPRate = 0;
    BattleHPPoints = 0;
    FieldHPSteps = 0;
    FieldHPPoints = 0;
    BattleSPRate = 0;
    BattleSPPoints = 0;
    FieldSPSteps = 0;
    FieldSPPoints = 0;
}

void TQyrStatusItem::LoadFromStream(TStream& stream) {
    TCatalogItem::LoadFromStream(stream);
    // Must follow the base load, which could otherwise fill the texts again. Indexes 2 and 3 are
    // chunks 53 and 54, the already-afflicted and still-afflicted messages, so condition 1 has
    // neither.
    if (ID == 1) {
        Messages[2].clear();
        Messages[3].clear();
    }
}

} // namespace kivo
