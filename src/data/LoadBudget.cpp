#include "data/LoadBudget.h"

#include <algorithm>

#include "platform/Exceptions.h"

namespace kivo {

TLoadBudget::TLoadBudget(int64_t fileBytes) : Limit(LimitFor(fileBytes)), FOuter(Open) {
    Open = this;
}

TLoadBudget::TLoadBudget(TLoadBudget& whole) : Limit(0), FOuter(Open), FWhole(&whole) {
    Open = this;
}

TLoadBudget::~TLoadBudget() {
    Open = FOuter;
    // What was drawn and not used goes back (a charge that failed counts).
    if (FWhole) FWhole->FDrawn.fetch_add(Used - Limit, std::memory_order_acq_rel);
}

void TLoadBudget::Overdrawn() {
    if (!FWhole) FailLoadBudget();
    const int64_t need = Used - Limit;
    const int64_t room = FWhole->Limit - FWhole->Used;
    int64_t drawn = FWhole->FDrawn.load(std::memory_order_relaxed);
    for (;;) {
        const int64_t left = room - drawn;
        if (left < need) FailLoadBudget();
        const int64_t take = std::min(left, std::max(need, ShareGrain));
        if (FWhole->FDrawn.compare_exchange_weak(drawn, drawn + take, std::memory_order_relaxed)) {
            Limit += take;
            return;
        }
    }
}

int64_t TLoadBudget::LimitFor(int64_t fileBytes) {
    const int64_t bytes = std::clamp<int64_t>(fileBytes, 0, int64_t{1} << 40);
    return std::max(FloorBytes, bytes * BytesPerFileByte);
}

void FailLoadBudget() {
    throw EReadError();
}

} // namespace kivo
