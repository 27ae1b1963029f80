/*
 * Holds byte blocks in a map inside one shared object, which is built on the first call of
 * Clipboard(). Open and Close only move a counter that no data call checks.
 */
#include "platform/Clipboard.h"

namespace kivo {

void TClipboard::Open() { ++FOpenCount; }

void TClipboard::Close() {
    if (FOpenCount > 0) --FOpenCount;
}

void TClipboard::SetData(uint32_t format, std::vector<uint8_t> block) {
    // Clearing first leaves at most one format held at a time.
    FBlocks.clear();
    FBlocks[format] = std::move(block);
}

std::optional<std::vector<uint8_t>> TClipboard::GetData(uint32_t format) const {
    auto it = FBlocks.find(format);
    if (it == FBlocks.end()) return std::nullopt;
    return it->second;
}

bool TClipboard::HasFormat(uint32_t format) const { return FBlocks.count(format) != 0; }

void TClipboard::Clear() { FBlocks.clear(); }

TClipboard& Clipboard() {
    static TClipboard instance;
    return instance;
}

} // namespace kivo
