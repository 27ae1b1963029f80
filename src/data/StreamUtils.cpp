#include "data/StreamUtils.h"

namespace kivo {

int32_t ReadBerInt(TStream& stream) {
    uint32_t value = 0;
    for (;;) {
        const uint8_t b = stream.ReadByte();
        value = (value << 7) + (b & 0x7F);
        if ((b & 0x80) == 0) break;
    }
    return static_cast<int32_t>(value);
}

int BerIntSize(int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    int n = 1;
    for (int i = 1; i <= 4; ++i)
        if ((v >> (7 * i)) != 0) n = i + 1;
    return n;
}

void WriteBerInt(TStream& stream, int32_t value, bool withSize) {
    const uint32_t v = static_cast<uint32_t>(value);
    const int n = BerIntSize(value);
    uint8_t bytes[6];
    int len = 0;
    if (withSize) bytes[len++] = static_cast<uint8_t>(n);
    for (int k = n - 1; k >= 1; --k) bytes[len++] = static_cast<uint8_t>(((v >> (7 * k)) & 0x7F) | 0x80);
    bytes[len++] = static_cast<uint8_t>(v & 0x7F);
    stream.WriteBuffer(bytes, len);
}

void CheckLength(TStream& stream, int64_t length) {
    if (length < 0 || length > stream.Remaining()) throw EReadError();
}

std::string ReadBerString(TStream& stream) {
    const int32_t len = ReadBerInt(stream);
    CheckLength(stream, len);
    std::string s(static_cast<size_t>(len), '\0');
    if (len > 0) stream.ReadBuffer(s.data(), len);
    return s;
}

void WriteBerString(TStream& stream, const std::string& text) {
    WriteBerInt(stream, static_cast<int32_t>(text.size()));
    if (!text.empty()) stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

} // namespace kivo
