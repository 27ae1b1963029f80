// Variable-length integers and strings of the chunked record format.
#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>

#include "platform/Stream.h"

namespace kivo {

// Reads a variable-length integer: 7-bit groups, most significant first,
// bit 7 set on every byte but the last. No length limit; the value is taken
// modulo 2^32 and returned as signed 32 bits. The end of the stream inside
// the integer raises EReadError.
int32_t ReadBerInt(TStream& stream);

// Writes value (as unsigned 32 bits) in the fewest bytes (1..5). With
// withSize, one byte holding the number of bytes that follow comes first.
void WriteBerInt(TStream& stream, int32_t value, bool withSize = false);

// Number of bytes WriteBerInt writes for value (without the size byte).
int BerIntSize(int32_t value);

// Puts the bytes WriteBerInt writes for value (without the size byte) at
// out, which has room for 5; returns their number.
inline int PutBerInt(uint8_t* out, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    if (v < 0x80) {
        out[0] = static_cast<uint8_t>(v);
        return 1;
    }
    const int n = BerIntSize(value);
    for (int k = n - 1; k >= 1; --k) *out++ = static_cast<uint8_t>(((v >> (7 * k)) & 0x7F) | 0x80);
    *out = static_cast<uint8_t>(v & 0x7F);
    return n;
}

// A string: its byte count as a variable-length integer, then the bytes.
// A negative count, or one that runs past the end, raises EReadError before
// anything is allocated.
std::string ReadBerString(TStream& stream);
void WriteBerString(TStream& stream, const std::string& text);

// Writes what save(stream) writes after its byte count as a variable-length
// integer. Into a memory stream the bytes go in place: a byte is kept for
// the count, and they move up when the count takes more. Any other stream
// gets them through a scratch stream.
int64_t BeginSized(TMemoryStream& stream);
void EndSized(TMemoryStream& stream, int64_t at);
template <class TSave>
void WriteSized(TStream& stream, TSave&& save) {
    if (typeid(stream) == typeid(TMemoryStream)) {
        auto& memory = static_cast<TMemoryStream&>(stream);
        const int64_t at = BeginSized(memory);
        save(memory);
        EndSized(memory, at);
        return;
    }
    TMemoryStream scratch;
    save(scratch);
    WriteBerInt(stream, static_cast<int32_t>(scratch.GetSize()));
    scratch.SaveToStream(stream);
}

// Raises EReadError unless length bytes are left in the stream from its
// position. Used before anything is allocated or sought for a stored length.
void CheckLength(TStream& stream, int64_t length);

} // namespace kivo
