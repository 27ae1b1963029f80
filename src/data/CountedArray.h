// Counted arrays inside records: a count chunk (an integer, default 0)
// followed by a resizable block chunk of that many entries, each an unsigned
// 16-bit little-endian ID or a byte. Entries are numbered by 1-based ID.
//
// The value an ID beyond the array reads, the value new entries get and the
// trailing value dropped before a save differ between arrays; every caller
// passes its own.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "data/Catalog.h"

namespace kivo {

class TCountedArray {
public:
    // entrySize is 1 (bytes) or 2 (16-bit IDs).
    explicit TCountedArray(int32_t entrySize = 1) : EntrySize(entrySize) {}

    // No limit of a table's row count on a trim.
    static constexpr int32_t NoRowLimit = std::numeric_limits<int32_t>::max();

    // The number of entries that are really stored: the count, cut to the
    // block's length (a block shorter than its count holds fewer entries).
    int32_t StoredCount() const;
    // The entry of a 1-based ID; beyond when the ID is below 1 or past the
    // stored entries.
    int32_t Get(int32_t id, int32_t beyond) const;
    // The entry of a 0-based index; beyond outside the stored entries.
    int32_t GetAt(int32_t index, int32_t beyond) const { return Get(index + 1, beyond); }
    // Stores the entry of a 1-based ID inside the stored entries; anything
    // else is ignored.
    void Set(int32_t id, int32_t value);
    // Resizes to n entries (none when n <= 0); entries past the stored ones
    // become fill.
    void SetCount(int32_t n, int32_t fill);
    // Replaces the array by these entries, in ID order from 1.
    void SetEntries(const std::vector<int32_t>& values);
    // Empties the array (count 0, no block).
    void Clear() { SetCount(0, 0); }
    // Cuts the array to the smaller of rowLimit and the position of its last
    // entry that is not trailing. Trailing values before a cut at rowLimit
    // stay (ranks 2,2,2,2,2,2,2,0 cut at 5 rows keep five entries).
    void Trim(int32_t rowLimit, int32_t trailing);
    // The same with the row count of a table as the limit; no limit without
    // a table.
    void Trim(const TCatalog* limitTable, int32_t trailing) {
        Trim(limitTable ? limitTable->Count() : NoRowLimit, trailing);
    }
    // Describes the count chunk under countCode (written unless it equals
    // countDefault) and the block under blockCode (always written); returns
    // true when code was one of them. The block is written with the entries
    // it stores, at most the count.
    bool DefineChunk(int32_t code, TCatalogVarData& data, int32_t countCode, int32_t blockCode,
                     int32_t countDefault = 0);

    int32_t EntrySize;
    int32_t Count = 0;
    TDynBlock Block;
};

} // namespace kivo
