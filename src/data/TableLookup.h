// Lookups of database tables. The top-level tables raise an Exception that
// names the table when no row is found; nested tables return none.
#pragma once

#include <cstdint>

#include "data/Catalog.h"
#include "platform/Exceptions.h"

namespace kivo {

// The row at a 0-based index; none outside the rows (also below 0).
template <class Row>
Row* RowAtOrNone(const TCatalogOf<Row>& table, int32_t index) {
    return index < 0 ? nullptr : table.GetItem(index);
}

// The row at a 0-based index; raises Exception(missing) outside the rows.
template <class Row>
Row* RowAtOrRaise(const TCatalogOf<Row>& table, int32_t index, const char* missing) {
    if (Row* row = RowAtOrNone(table, index)) return row;
    throw Exception(missing);
}

// The row with an ID; raises Exception(missing) when no row has it.
template <class Row>
Row* RowByIDOrRaise(const TCatalogOf<Row>& table, int32_t id, const char* missing) {
    if (Row* row = table.FindItem(id)) return row;
    throw Exception(missing);
}

} // namespace kivo
