/*
 * Keeps one process-wide pointer to the installed services, read atomically; while it is null, the
 * SDL services answer.
 */
#include "platform/Services.h"

#include <atomic>

namespace kivo {

namespace {
std::atomic<const TServices*> gInstalled{nullptr};
} // namespace

const TServices& Services() {
    const TServices* installed = gInstalled.load();
    return installed ? *installed : SdlServices();
}

void SetServices(const TServices* services) { gInstalled.store(services); }

} // namespace kivo
