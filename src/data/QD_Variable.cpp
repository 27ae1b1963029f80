/*
 * Ties chunk 1 to the variable's name and ignores other codes.
 */
#include "data/QD_Variable.h"

namespace kivo {

void TQyrVariableItem::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    if (code == 1) data.DefineString(&Name, true);
}

} // namespace kivo
