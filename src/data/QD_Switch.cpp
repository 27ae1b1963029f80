/*
 * Binds chunk 1 of a switch row to its name.
 */
#include "data/QD_Switch.h"

namespace kivo {

void TQyrSwitchItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    if (code == 1) data.DefineString(&Name, true);
}

} // namespace kivo
