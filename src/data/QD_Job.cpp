/*
 * Describes and resets job records and the base they build on. The base holds growth curves,
 * experience values, ranks and battle commands; TQyrJobItem adds a name, a second string and a
 * skill table. A job tests a code against its own cases first and passes the rest to the base, so
 * a code used in both would reach only the job.
 */
#include "data/QD_Job.h"

#include <bit>

#include "data/DataBaseObj.h"
#include "data/QD_Attrib.h"
#include "data/QD_Status.h"

namespace kivo {

// Chunk 31 hands over the curve memory as it stands, so on a big-endian machine the two bytes of
// each word would be swapped.
static_assert(std::endian::native == std::endian::little,
              "curves are stored as little-endian 16-bit words");

// --- TQyrLearningItem ---------------------------------------------------

void TQyrLearningItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    switch (code) {
    case 1: data.DefineInteger(&Level, 1); break;
    case 2: data.DefineInteger(&SkillID, 1); break;
    default: break;
    }
}

void TQyrLearningItem::Clear() {
    Level = 1;
    SkillID = 1;
}

// --- TQyrHeroBaseItem ---------------------------------------------------

void TQyrHeroBaseItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    if (StateRanks.DefineChunk(code, data, 71, 72)) return;
    if (AttributeRanks.DefineChunk(code, data, 73, 74)) return;
    switch (code) {
    case 21: data.DefineBoolean(&TwoWeapons, 0); break;
    case 22: data.DefineBoolean(&FixedEquipment, 0); break;
    case 23: data.DefineBoolean(&AutoBattle, 0); break;
    case 24: data.DefineBoolean(&StrongGuard, 0); break;
    // sizeof gives the byte length of the data only while Curves is a fixed array; for a vector it
    // would not.
    case 31: data.Define(ckBlock, Curves.data(), static_cast<int32_t>(sizeof(Curves))); break;
    case 41: data.DefineInteger(&ExpBase, 300); break;
    case 42: data.DefineInteger(&ExpExtra, 300); break;
    case 43: data.DefineInteger(&ExpCorrection, 0); break;
    case 62: data.DefineInteger(&BattlerSet, 1); break;
    case 80:
        data.Define(ckBlock, BattleCommands.data(), static_cast<int32_t>(sizeof(BattleCommands)));
        break;
    default: break;
    }
}

// Name is reset here but has no case in the base's DefineChunk; TQyrJobItem describes it under
// code 1.
void TQyrHeroBaseItem::Clear() {
    Name.clear();
    TwoWeapons = 0;
    FixedEquipment = 0;
    AutoBattle = 0;
    StrongGuard = 0;
    // Max SP starts at 0 on every level, every other parameter at 1.
    Curves.fill(1);
    // Has to follow the fill, which would set these entries back to 1.
    for (int32_t level = 1; level <= Levels; ++level) SetParameter(1, level, 0);
    ExpBase = 300;
    ExpExtra = 300;
    ExpCorrection = 0;
    BattlerSet = 1;
    StateRanks.Clear();
    AttributeRanks.Clear();
    BattleCommands.fill(-1);
}

void TQyrHeroBaseItem::SaveToStream(TStream& stream) {
    if (!IsCatalogCopying()) {
        StateRanks.Trim(DbStatus, RankOutside);
        AttributeRanks.Trim(DbAttrib, RankOutside);
    }
    TCatalogItem::SaveToStream(stream);
}

int32_t TQyrHeroBaseItem::GetParameter(int32_t parameter, int32_t level) const {
    if (parameter < 0 || parameter >= Parameters || level < 1 || level > Levels) return 0;
    // The curves lie one after another, each Levels entries long: parameter 0 at level 1 is entry
    // 0, parameter 1 at level 1 is entry Levels.
    return Curves[static_cast<size_t>(parameter * Levels + level - 1)];
}

void TQyrHeroBaseItem::SetParameter(int32_t parameter, int32_t level, int32_t value) {
    if (parameter < 0 || parameter >= Parameters || level < 1 || level > Levels) return;
    // Only the low 16 bits are kept: 65535 fits, 65536 would be stored as 0.
    Curves[static_cast<size_t>(parameter * Levels + level - 1)] = static_cast<uint16_t>(value);
}

int32_t TQyrHeroBaseItem::GetBattleCommand(int32_t slot) const {
    // Clear also fills the slots with -1, so a slot out of range and a cleared one look alike to
    // the caller.
    if (slot < 0 || slot > 5) return -1;
    return BattleCommands[static_cast<size_t>(slot)];
}

// --- TQyrJobItem --------------------------------------------------------

void TQyrJobItem::DefineChunk(int32_t code, TCatalogVarData& data, bool reading) {
    switch (code) {
    case 1: data.DefineString(&Name, true); break;
    case 2: data.DefineString(&Setting2, true); break;
    case 63: data.Define(&Skills); break;
    default: TQyrHeroBaseItem::DefineChunk(code, data, reading); break;
    }
}

void TQyrJobItem::Clear() {
    TQyrHeroBaseItem::Clear();
    Setting2.clear();
    Skills.Clear();
}

} // namespace kivo
