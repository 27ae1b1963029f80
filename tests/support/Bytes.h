// Small helpers for tests that look at bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Stream.h"

namespace kivo::test {

using Bytes = std::vector<uint8_t>;

// "01 03 61" -> {0x01, 0x03, 0x61}
Bytes Hex(const std::string& text);
// {0x01, 0x03} -> "01 03"
std::string ToHex(const Bytes& bytes);

// Everything a writer puts into a fresh memory stream.
template <class F>
Bytes Written(F&& write) {
    TMemoryStream s;
    write(s);
    return s.Bytes();
}

} // namespace kivo::test
