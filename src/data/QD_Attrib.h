// Attributes (database chunk 17): elements and weapon kinds with a damage
// rate per rank.
#pragma once

#include <cstdint>

#include "data/Catalog.h"
#include "data/DbTable.h"

namespace kivo {

class TQyrAttribItem : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    static constexpr int32_t RankCount = 5;

    explicit TQyrAttribItem(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;

    // The damage rate of rank 0..4 (A..E); 0 for any other rank.
    int32_t GetRankRate(int32_t rank) const;

    uint8_t AttributeType = 0;               // 0 physical, 1 magical
    int32_t RankRates[RankCount] = {300, 200, 100, 50, 0}; // percent
};

class TQyrAttrib : public TQyrTable<TQyrAttribItem> {
public:
    TQyrAttrib() : TQyrTable("Event script referenced an attribute that does not exist.") {}
};

} // namespace kivo
