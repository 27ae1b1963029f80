// Common events: event scripts that run by themselves under a switch or are
// called by other scripts.
#pragma once

#include "data/DbTable.h"
#include "data/QD_Event.h"

namespace kivo {

class TQyrCommonEventItem : public TQyrBaseEventPageItem {
public:
    static constexpr bool FixedFields = true;
    explicit TQyrCommonEventItem(int32_t id) : TQyrBaseEventPageItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) override;
    void Clear() override;

    // 3 runs automatically, 4 runs in parallel, 5 runs only when called.
    uint8_t Trigger = 5;
    // The trigger applies only while switch SwitchID is on.
    uint8_t UseSwitch = 0;
    int32_t SwitchID = 1;
};

class TQyrCommonEvent : public TQyrTable<TQyrCommonEventItem> {
public:
    TQyrCommonEvent() : TQyrTable("Event script referenced a common event that does not exist.") {}
};

} // namespace kivo
