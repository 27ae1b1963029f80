#include "data/LoadBudget.h"

#include <algorithm>

#include "platform/Exceptions.h"

namespace kivo {

namespace {

thread_local TLoadBudget* gBudget = nullptr;

} // namespace

TLoadBudget::TLoadBudget(int64_t fileBytes) : Limit(LimitFor(fileBytes)), FOuter(gBudget) {
    gBudget = this;
}

TLoadBudget::~TLoadBudget() {
    gBudget = FOuter;
}

int64_t TLoadBudget::LimitFor(int64_t fileBytes) {
    const int64_t bytes = std::clamp<int64_t>(fileBytes, 0, int64_t{1} << 40);
    return std::max(FloorBytes, bytes * BytesPerFileByte);
}

void ChargeLoad(int64_t bytes) {
    TLoadBudget* budget = gBudget;
    if (!budget || bytes <= 0) return;
    budget->Used += bytes;
    if (budget->Used > budget->Limit) throw EReadError();
}

} // namespace kivo
