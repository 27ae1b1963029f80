/*
 * Converts between byte vectors and hex text split by spaces; what ToHex prints, Hex reads back.
 */
#include "support/Bytes.h"

#include <cstdio>
#include <sstream>

namespace kivo::test {

// Empty text gives no bytes; a token that is not hex makes stoul throw.
Bytes Hex(const std::string& text) {
    Bytes out;
    std::istringstream in(text);
    std::string token;
    while (in >> token) out.push_back(static_cast<uint8_t>(std::stoul(token, nullptr, 16)));
    return out;
}

std::string ToHex(const Bytes& bytes) {
    std::string out;
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        if (i) out += ' ';
        out += buf;
    }
    return out;
}

} // namespace kivo::test
