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
    uint8_t bytes[6];
    const int n = PutBerInt(bytes + 1, value);
    bytes[0] = static_cast<uint8_t>(n);
    if (withSize)
        stream.WriteBuffer(bytes, n + 1);
    else
        stream.WriteBuffer(bytes + 1, n);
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
