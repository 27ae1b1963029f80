// Test helpers: the stream form of records and tables as byte vectors, and a
// scoped replacement of a database global.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "data/StreamUtils.h"
#include "platform/Stream.h"

namespace kivo::test {

using TBytes = std::vector<uint8_t>;

// The bytes an object (record or table) writes.
template <class T> TBytes SaveBytes(T& object) {
    TMemoryStream stream;
    object.SaveToStream(stream);
    return stream.Bytes();
}

// Loads an object from bytes; returns the stream position after the load.
template <class T> int64_t LoadBytes(T& object, const TBytes& bytes) {
    TMemoryStream stream(bytes);
    object.LoadFromStream(stream);
    return stream.GetPosition();
}

// The chunks of one record stream in stream order: code and payload.
inline std::vector<std::pair<int32_t, TBytes>> ReadChunks(const TBytes& record) {
    std::vector<std::pair<int32_t, TBytes>> chunks;
    TMemoryStream stream(record);
    for (;;) {
        const int32_t code = ReadBerInt(stream);
        if (code == 0) break;
        const int32_t length = ReadBerInt(stream);
        TBytes payload(static_cast<size_t>(length));
        if (length > 0) stream.ReadBuffer(payload.data(), length);
        chunks.emplace_back(code, std::move(payload));
    }
    return chunks;
}

// The codes of the chunks of one record stream, in stream order.
inline std::vector<int32_t> ChunkCodes(const TBytes& record) {
    std::vector<int32_t> codes;
    for (const auto& chunk : ReadChunks(record))
        codes.push_back(chunk.first);
    return codes;
}

// The payload of a chunk of one record stream; empty when it is absent.
inline TBytes ChunkPayload(const TBytes& record, int32_t code) {
    for (auto& chunk : ReadChunks(record))
        if (chunk.first == code) return chunk.second;
    return {};
}

// Points a global at a replacement for the scope and restores it afterwards.
template <class T> class TScopedGlobal {
public:
    TScopedGlobal(T*& global, T* replacement) : FGlobal(global), FSaved(global) {
        global = replacement;
    }
    ~TScopedGlobal() { FGlobal = FSaved; }
    TScopedGlobal(const TScopedGlobal&) = delete;
    TScopedGlobal& operator=(const TScopedGlobal&) = delete;

private:
    T*& FGlobal;
    T* FSaved;
};

} // namespace kivo::test
