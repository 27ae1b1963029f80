// Variable-length integers and strings of the chunked record format.
#pragma once

#include <cstdint>
#include <string>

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

// A string: its byte count as a variable-length integer, then the bytes.
// A negative count, or one that runs past the end, raises EReadError before
// anything is allocated.
std::string ReadBerString(TStream& stream);
void WriteBerString(TStream& stream, const std::string& text);

// Raises EReadError unless length bytes are left in the stream from its
// position. Used before anything is allocated or sought for a stored length.
void CheckLength(TStream& stream, int64_t length);

} // namespace kivo
