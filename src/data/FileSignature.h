// The signature that opens each of the game's data files (database, map
// tree, map, save file): a string of the chunked record format.
#pragma once

#include <string>

#include "platform/Stream.h"

namespace kivo {

// The message of the read error raised for a file whose signature does not
// match; the same for every file type.
extern const char* const BadSignatureText;

// Reads the signature string and raises EReadError(BadSignatureText) unless
// it equals expected exactly. A stream too short for the string raises
// EReadError as well.
void ReadSignature(TStream& stream, const std::string& expected);
void WriteSignature(TStream& stream, const std::string& signature);

} // namespace kivo
