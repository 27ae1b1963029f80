/*
 * Keeps small integers packed in a byte block, one or two bytes each, and bounds every read and
 * write by the entries the block really holds, whatever the count says. SetEntries and Trim both
 * resize through SetCount, so new entries get their fill in one place.
 */
#include "data/CountedArray.h"

#include <algorithm>

namespace kivo {

int32_t TCountedArray::StoredCount() const {
    if (Count <= 0) return 0;
    // Whole entries only: a 5-byte block of 2-byte entries with a Count of 4 gives 5 / 2 = 2.
    const int64_t inBlock = static_cast<int64_t>(Block.size()) / EntrySize;
    return static_cast<int32_t>(std::min<int64_t>(Count, inBlock));
}

int32_t TCountedArray::Get(int32_t id, int32_t beyond) const {
    if (id < 1 || id > StoredCount()) return beyond;
    const size_t at = static_cast<size_t>(id - 1) * static_cast<size_t>(EntrySize);
    // Low byte first and unsigned: bytes 34 12 (hex) read as 0x1234, and a -1 stored by Set comes
    // back as 65535.
    if (EntrySize == 2) return Block[at] | (Block[at + 1] << 8);
    return Block[at];
}

void TCountedArray::Set(int32_t id, int32_t value) {
    if (id < 1 || id > StoredCount()) return;
    const size_t at = static_cast<size_t>(id - 1) * static_cast<size_t>(EntrySize);
    Block[at] = static_cast<uint8_t>(value & 0xFF);
    if (EntrySize == 2) Block[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void TCountedArray::SetCount(int32_t n, int32_t fill) {
    if (n < 0) n = 0;
    // Measured before Block and Count change, since filling starts after the last entry really
    // stored. With a Count of 5 but only 3 entries in the block, growing to 6 fills IDs 4 to 6.
    const int32_t old = StoredCount();
    Block.resize(static_cast<size_t>(n) * static_cast<size_t>(EntrySize));
    if (n == 0) Block.shrink_to_fit();
    // Must precede the loop, because Set ignores IDs beyond StoredCount.
    Count = n;
    for (int32_t id = old + 1; id <= n; ++id) Set(id, fill);
}

void TCountedArray::SetEntries(const std::vector<int32_t>& values) {
    SetCount(static_cast<int32_t>(values.size()), 0);
    for (size_t i = 0; i < values.size(); ++i) Set(static_cast<int32_t>(i + 1), values[i]);
}

void TCountedArray::Trim(int32_t rowLimit, int32_t trailing) {
    // The smaller of the two: entries past the table's rows go even when the
    // cut leaves trailing values before them.
    int32_t last = StoredCount();
    while (last > 0 && Get(last, trailing) == trailing) --last;
    SetCount(std::max(0, std::min(rowLimit, last)), trailing);
}

bool TCountedArray::DefineChunk(int32_t code, TCatalogVarData& data, int32_t countCode,
                                int32_t blockCode, int32_t countDefault) {
    if (code == countCode) {
        data.DefineInteger(&Count, countDefault);
        return true;
    }
    if (code == blockCode) {
        data.Define(&Block, StoredCount() * EntrySize);
        return true;
    }
    return false;
}

} // namespace kivo
