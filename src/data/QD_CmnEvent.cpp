/*
 * Describes and resets a common event's trigger and switch condition, leaving its script to the
 * base class.
 */
#include "data/QD_CmnEvent.h"

namespace kivo {

void TQyrCommonEventItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    // The base class claims the script's size and block codes before the switch sees them.
    if (DefineScript(code, data, 21, 22)) return;
    switch (code) {
    case 1: data.DefineString(&Name, true); break;
    case 11: data.Define(ckBlock, &Trigger, 1); break;
    case 12: data.DefineBoolean(&UseSwitch, 0); break;
    case 13: data.DefineInteger(&SwitchID, 1); break;
    default: break;
    }
}

void TQyrCommonEventItem::Clear() {
    TQyrBaseEventPageItem::Clear();
    Name.clear();
    Trigger = 5;
    UseSwitch = 0;
    SwitchID = 1;
}

} // namespace kivo
