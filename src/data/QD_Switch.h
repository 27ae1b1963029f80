// Switch names, shown by the debug scene.
#pragma once

#include "data/Catalog.h"
#include "data/DbTable.h"

namespace kivo {

class TQyrSwitchItem : public TCatalogItem {
public:
    static constexpr bool FixedFields = true;
    // The base receives the ID before Clear runs. The Clear called here is this class's own, since
    // a virtual call in a constructor does not reach a derived override.
    explicit TQyrSwitchItem(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override { Name.clear(); }
};

class TQyrSwitch : public TQyrTable<TQyrSwitchItem> {
public:
    TQyrSwitch() : TQyrTable("Event script referenced a switch that does not exist.") {}
};

} // namespace kivo
