// Variable names, shown by the debug scene.
#pragma once

#include "data/Catalog.h"
#include "data/DbTable.h"

namespace kivo {

// The row adds no field of its own; the name it reads and clears is inherited.
class TQyrVariableItem : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    explicit TQyrVariableItem(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override { Name.clear(); }
};

class TQyrVariable : public TQyrTable<TQyrVariableItem> {
public:
    // The base table gets the text that names this table when a lookup finds no row.
    TQyrVariable() : TQyrTable("Event script referenced a variable that does not exist.") {}
};

} // namespace kivo
