// Test fixture: condition and attribute tables of given row counts behind
// DbStatus and DbAttrib for a scope (a negative count leaves the global
// null, no table), restored afterwards.
#pragma once

#include <cstdint>

#include "data/DataBaseObj.h"
#include "data/QD_Attrib.h"
#include "data/QD_Status.h"
#include "support/RecordBytes.h"

namespace kivo::test {

class TScopedConditionTables {
public:
    TScopedConditionTables(int32_t statusRows, int32_t attribRows)
        : FStatusScope(DbStatus, statusRows < 0 ? nullptr : &FStatus),
          FAttribScope(DbAttrib, attribRows < 0 ? nullptr : &FAttrib) {
        FStatus.SetItemCount(statusRows);
        FAttrib.SetItemCount(attribRows);
    }

    TQyrStatus FStatus;
    TQyrAttrib FAttrib;

private:
    TScopedGlobal<TQyrStatus> FStatusScope;
    TScopedGlobal<TQyrAttrib> FAttribScope;
};

} // namespace kivo::test
