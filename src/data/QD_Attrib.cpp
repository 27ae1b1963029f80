/*
 * Maps an attribute row's chunk codes to its fields and resets them, drawing the per-rank defaults
 * and the reset values from one table.
 */
#include "data/QD_Attrib.h"


namespace kivo {

namespace {
constexpr int32_t kRankDefaults[TQyrAttribItem::RankCount] = {300, 200, 100, 50, 0};
} // namespace

void TQyrAttribItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    if (code == 1) {
        data.DefineString(&Name, true);
    } else if (code == 2) {
        data.Define(ckBlock, &AttributeType, 1);
    } else if (code >= 11 && code < 11 + RankCount) {
        // Codes 11 to 15 map to ranks 0 to 4, so code 13 fills RankRates[2] with default 100.
        data.DefineInteger(&RankRates[code - 11], kRankDefaults[code - 11]);
    }
}

void TQyrAttribItem::Clear() {
    Name.clear();
    AttributeType = 0;
    for (int32_t r = 0; r < RankCount; ++r) RankRates[r] = kRankDefaults[r];
}

int32_t TQyrAttribItem::GetRankRate(int32_t rank) const {
    return rank >= 0 && rank < RankCount ? RankRates[rank] : 0;
}

} // namespace kivo
