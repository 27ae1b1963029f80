/*
 * Reads and writes the variable-length integers, counted strings and sized blocks of the records.
 * A sized block is opened by BeginSized, which keeps one byte for the count, and closed by
 * EndSized with the position BeginSized returned, once the contents are written.
 */
#include "data/StreamUtils.h"

#include <cstring>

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
    // The last group that is not empty sets the size: 200 has a bit above the first seven, so it
    // takes 2 bytes.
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

int64_t BeginSized(TMemoryStream& stream) {
    const int64_t at = stream.MemoryPosition();
    stream.WriteByte(0);
    return at;
}

void EndSized(TMemoryStream& stream, int64_t at) {
    const int64_t end = stream.MemoryPosition();
    uint8_t count[5];
    const int n = PutBerInt(count, static_cast<int32_t>(end - at - 1));
    // For 200 bytes of contents the count is 0x81 0x48, one byte more than was kept. Writing n - 1
    // filler bytes lengthens the stream, the contents then move up by as much, and the position is
    // left just after them.
    if (n > 1) {
        std::memset(count + n, 0, sizeof count - static_cast<size_t>(n));
        stream.WriteBuffer(count, n - 1); // room for the longer count
        std::memmove(stream.Memory() + at + n, stream.Memory() + at + 1,
                     static_cast<size_t>(end - at - 1));
    }
    std::memcpy(stream.Memory() + at, count, static_cast<size_t>(n));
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
