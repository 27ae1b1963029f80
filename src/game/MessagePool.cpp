/*
 * Queues text lines at the back and hands them out from the front; MessagePool starts as none.
 */
#include "game/MessagePool.h"

namespace kivo {

TQyrMessagePool* MessagePool = nullptr;

void TQyrMessagePool::Add(const std::string& line) {
    FLines.push_back(line);
}

std::string TQyrMessagePool::Take() {
    if (FLines.empty()) return {};
    std::string line = std::move(FLines.front());
    FLines.pop_front();
    return line;
}

} // namespace kivo
