/*
 * Writes and checks the string at the head of a data file, leaving the stream just behind it.
 */
#include "data/FileSignature.h"

#include "data/StreamUtils.h"

namespace kivo {

const char* const BadSignatureText = "Invalid file signature";

void ReadSignature(TStream& stream, const std::string& expected) {
    std::string signature;
    try {
        signature = ReadBerString(stream);
    } catch (const EReadError&) {
        // Gives a truncated string the same message as a wrong one.
        throw EReadError(BadSignatureText);
    }
    if (signature != expected) throw EReadError(BadSignatureText);
}

void WriteSignature(TStream& stream, const std::string& signature) {
    WriteBerString(stream, signature);
}

} // namespace kivo
