/*
 * Links nested budgets through FOuter, so they must close in reverse order of opening.
 */
#include "data/LoadBudget.h"

#include <algorithm>

#include "platform/Exceptions.h"

namespace kivo {

TLoadBudget::TLoadBudget(int64_t fileBytes) : Limit(LimitFor(fileBytes)), FOuter(Open) {
    Open = this;
}

TLoadBudget::~TLoadBudget() {
    Open = FOuter;
}

int64_t TLoadBudget::LimitFor(int64_t fileBytes) {
    // Capping at 2^40 bytes keeps the product at 2^46, well inside int64_t.
    const int64_t bytes = std::clamp<int64_t>(fileBytes, 0, int64_t{1} << 40);
    return std::max(FloorBytes, bytes * BytesPerFileByte);
}

void FailLoadBudget() {
    throw EReadError();
}

} // namespace kivo
