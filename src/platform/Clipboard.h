// An in-process clipboard: blocks of bytes kept by format number. The record
// classes copy to and paste from it; the player itself never does.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace kivo {

class TClipboard {
public:
    void Open();
    void Close();
    bool IsOpen() const { return FOpenCount > 0; }
    // Replaces whatever the clipboard held with one block of this format.
    void SetData(uint32_t format, std::vector<uint8_t> block);
    // The block of this format, when there is one.
    std::optional<std::vector<uint8_t>> GetData(uint32_t format) const;
    bool HasFormat(uint32_t format) const;
    void Clear();

private:
    std::map<uint32_t, std::vector<uint8_t>> FBlocks;
    int FOpenCount = 0;
};

TClipboard& Clipboard();

} // namespace kivo
