// Independent checks of a record class's chunk codes: a table of rows (code,
// the payload bytes of a value off the field's default, and how to read the
// field) is turned into a record stream here, byte by byte, without the
// class's own field description; the class must read every field from its
// code and write every field back under the same code and bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/Stream.h"

namespace kivo::test {

using TChunkBytes = std::vector<uint8_t>;

// A variable-length integer: 7-bit groups, most significant first, bit 7 set
// on every byte but the last; the fewest bytes for the unsigned value.
inline void PutVarInt(TChunkBytes& out, uint32_t value) {
    int groups = 1;
    while (groups < 5 && (value >> (7 * groups)) != 0) ++groups;
    for (int k = groups - 1; k > 0; --k) out.push_back(static_cast<uint8_t>(((value >> (7 * k)) & 0x7F) | 0x80));
    out.push_back(static_cast<uint8_t>(value & 0x7F));
}

// Reads one variable-length integer at pos; false past the end.
inline bool GetVarInt(const TChunkBytes& in, size_t& pos, uint32_t& value) {
    value = 0;
    while (pos < in.size()) {
        const uint8_t b = in[pos++];
        value = (value << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) return true;
    }
    return false;
}

template <class T>
struct TChunkRow {
    int32_t Code;
    TChunkBytes Payload;
    std::string Expected;
    std::function<std::string(const T&)> Read;
    // The bytes the class writes back when they differ from Payload (a
    // field the save itself changes).
    std::optional<TChunkBytes> Written = std::nullopt;
};

template <class V>
std::string ShowField(const V& value) {
    if constexpr (std::is_same_v<V, std::string>) {
        return value;
    } else if constexpr (std::is_floating_point_v<V>) {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", static_cast<double>(value));
        return text;
    } else {
        return std::to_string(static_cast<int64_t>(value));
    }
}

template <class T, class C, class M>
TChunkRow<T> IntRow(int32_t code, int32_t value, M C::*field) {
    TChunkBytes payload;
    PutVarInt(payload, static_cast<uint32_t>(value));
    return {code, payload, std::to_string(value), [field](const T& o) { return ShowField(o.*field); }};
}

template <class T, class C, class M>
TChunkRow<T> ByteRow(int32_t code, uint8_t value, M C::*field) {
    return {code, {value}, std::to_string(value), [field](const T& o) { return ShowField(o.*field); }};
}

template <class T, class C, class M>
TChunkRow<T> StrRow(int32_t code, const std::string& value, M C::*field) {
    return {code, TChunkBytes(value.begin(), value.end()), value,
            [field](const T& o) { return ShowField(o.*field); }};
}

template <class T, class C, class M>
TChunkRow<T> DoubleRow(int32_t code, double value, M C::*field) {
    TChunkBytes payload(8);
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    for (int i = 0; i < 8; ++i) payload[static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
    return {code, payload, ShowField(value), [field](const T& o) { return ShowField(o.*field); }};
}

// A string row read through an accessor of the class.
template <class T>
TChunkRow<T> StrRowBy(int32_t code, const std::string& value, std::function<std::string(const T&)> read) {
    return {code, TChunkBytes(value.begin(), value.end()), value, std::move(read)};
}

// An integer row that the save writes back as another value.
template <class T>
TChunkRow<T> WrittenAs(TChunkRow<T> row, int32_t value) {
    TChunkBytes payload;
    PutVarInt(payload, static_cast<uint32_t>(value));
    row.Written = payload;
    return row;
}

// The record stream of the rows: code, length, payload each, then 00.
template <class T>
TChunkBytes ChunkRecord(const std::vector<TChunkRow<T>>& rows) {
    TChunkBytes out;
    for (const TChunkRow<T>& row : rows) {
        PutVarInt(out, static_cast<uint32_t>(row.Code));
        PutVarInt(out, static_cast<uint32_t>(row.Payload.size()));
        out.insert(out.end(), row.Payload.begin(), row.Payload.end());
    }
    out.push_back(0);
    return out;
}

// The chunks of a record stream by code; empty when it is not well formed.
inline std::map<int32_t, TChunkBytes> RecordChunks(const TChunkBytes& record) {
    std::map<int32_t, TChunkBytes> chunks;
    size_t pos = 0;
    for (;;) {
        uint32_t code = 0, length = 0;
        if (!GetVarInt(record, pos, code)) return {};
        if (code == 0) return chunks;
        if (!GetVarInt(record, pos, length) || length > record.size() - pos) return {};
        chunks[static_cast<int32_t>(code)] = TChunkBytes(record.begin() + static_cast<ptrdiff_t>(pos),
                                                         record.begin() + static_cast<ptrdiff_t>(pos + length));
        pos += length;
    }
}

template <class T>
T MakeRecord() {
    if constexpr (std::is_constructible_v<T, int32_t>)
        return T(1);
    else
        return T();
}

// Every way the class disagrees with the rows, reading and writing; empty
// when it agrees. With fieldsOnly the record is written by the common
// writer alone, without what the class does around it (a save header
// fills itself from the party and the clock).
template <class T>
std::vector<std::string> ChunkTableMismatches(const std::vector<TChunkRow<T>>& rows, bool fieldsOnly = false) {
    std::vector<std::string> wrong;
    T record = MakeRecord<T>();
    TMemoryStream in(ChunkRecord(rows));
    record.LoadFromStream(in);
    for (const TChunkRow<T>& row : rows) {
        const std::string got = row.Read(record);
        if (got != row.Expected)
            wrong.push_back("code " + std::to_string(row.Code) + " read " + got + ", not " + row.Expected);
    }
    TMemoryStream out;
    if (fieldsOnly)
        record.TCatalogBaseItem::SaveToStream(out);
    else
        record.SaveToStream(out);
    const std::map<int32_t, TChunkBytes> written = RecordChunks(out.Bytes());
    for (const TChunkRow<T>& row : rows) {
        const auto found = written.find(row.Code);
        if (found == written.end())
            wrong.push_back("code " + std::to_string(row.Code) + " not written");
        else if (found->second != row.Written.value_or(row.Payload))
            wrong.push_back("code " + std::to_string(row.Code) + " written with other bytes");
    }
    return wrong;
}

} // namespace kivo::test
