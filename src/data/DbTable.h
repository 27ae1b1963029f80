// Lookups of database tables. A top-level table raises an exception that
// names the table when a row is missing; a nested table returns none.
#pragma once

#include <cstdint>

#include "data/Catalog.h"
#include "platform/Exceptions.h"

namespace kivo {

// The row at a 0-based index, none outside 0..Count-1.
template <class Row>
Row* RowAtIndex(const TCatalogOf<Row>& table, int32_t index) {
    if (index < 0 || index >= table.Count()) return nullptr;
    return table.GetItem(index);
}

// A nested table of Row: its lookups give none when nothing is found.
template <class Row>
class TQyrNestedTable : public TCatalogOf<Row> {
public:
    Row* ItemByIndex(int32_t index) const { return RowAtIndex(*this, index); }
    Row* ItemByID(int32_t id) const { return this->FindItem(id); }
};

// A top-level table of Row: ItemByID and ItemByIndex raise Exception with
// the table's missing-row message.
template <class Row>
class TQyrTable : public TCatalogOf<Row> {
public:
    explicit TQyrTable(const char* missing) : Missing(missing) {}

    Row* ItemByID(int32_t id) const {
        Row* row = this->FindItem(id);
        if (!row) throw Exception(Missing);
        return row;
    }
    Row* ItemByIndex(int32_t index) const {
        Row* row = RowAtIndex(*this, index);
        if (!row) throw Exception(Missing);
        return row;
    }

    const char* Missing;
};

} // namespace kivo
