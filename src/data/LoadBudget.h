// What reading one file may cost. While a budget is open, everything a
// reader builds is charged to it as it is built (every row with its fixed
// part, every block, string and decoded entry with its bytes), and a charge
// that takes the total past the limit raises the stream's read error. The
// limit is max(64 MB, 64 x the file's bytes), so no file can make the player
// use memory, or spend work, out of proportion to its size; real game files
// stay far below it.
//
// The readers of whole files (database, map tree, map, save file) open one;
// a budget opened while another is open replaces it until it closes (a map
// read while a save file loads has its own).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kivo {

class TLoadBudget {
public:
    static constexpr int64_t FloorBytes = int64_t{64} << 20;
    static constexpr int64_t BytesPerFileByte = 64;
    // What the fixed part of one built row costs besides its size: the
    // allocation, its slot in the table and what a default row allocates.
    static constexpr int64_t RowOverhead = 64;

    explicit TLoadBudget(int64_t fileBytes);
    ~TLoadBudget();
    TLoadBudget(const TLoadBudget&) = delete;
    TLoadBudget& operator=(const TLoadBudget&) = delete;

    static int64_t LimitFor(int64_t fileBytes);

    int64_t Limit;
    int64_t Used = 0;

    // The budget open on this thread; none outside a reader of a whole file.
    static inline thread_local TLoadBudget* Open = nullptr;

private:
    TLoadBudget* FOuter;
};

[[noreturn]] void FailLoadBudget();

// Charges bytes to the open budget; nothing without one. Raises EReadError
// when the budget is exceeded.
inline void ChargeLoad(int64_t bytes) {
    TLoadBudget* budget = TLoadBudget::Open;
    if (!budget || bytes <= 0) return;
    budget->Used += bytes;
    if (budget->Used > budget->Limit) FailLoadBudget();
}

// The charge of one row object of the given size.
inline void ChargeLoadRow(size_t objectSize) {
    ChargeLoad(static_cast<int64_t>(objectSize) + TLoadBudget::RowOverhead);
}

} // namespace kivo
