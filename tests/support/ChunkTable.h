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
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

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
    // How the written payload is judged when not byte for byte: nested
    // tables and records are taken apart and their rows checked in turn.
    // Returns what is wrong, empty when it agrees.
    std::function<std::string(const TChunkBytes&)> Check = nullptr;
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

// An integer row read through an accessor of the class; expected is what
// the class must hold after reading value.
template <class T>
TChunkRow<T> IntRowBy(int32_t code, int32_t value, int64_t expected, std::function<int64_t(const T&)> read) {
    TChunkBytes payload;
    PutVarInt(payload, static_cast<uint32_t>(value));
    return {code, payload, std::to_string(expected), [read](const T& o) { return std::to_string(read(o)); }};
}

// The rows of several lists in one.
template <class T>
std::vector<TChunkRow<T>> JoinRows(std::initializer_list<std::vector<TChunkRow<T>>> parts) {
    std::vector<TChunkRow<T>> rows;
    for (const auto& part : parts) rows.insert(rows.end(), part.begin(), part.end());
    return rows;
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

// The chunks of one record stream starting at pos, by code; pos ends after
// its 00. Nothing when it is not well formed.
inline std::optional<std::map<int32_t, TChunkBytes>> ReadRecordChunks(const TChunkBytes& record, size_t& pos) {
    std::map<int32_t, TChunkBytes> chunks;
    for (;;) {
        uint32_t code = 0, length = 0;
        if (!GetVarInt(record, pos, code)) return std::nullopt;
        if (code == 0) return chunks;
        if (!GetVarInt(record, pos, length) || length > record.size() - pos) return std::nullopt;
        chunks[static_cast<int32_t>(code)] = TChunkBytes(record.begin() + static_cast<ptrdiff_t>(pos),
                                                         record.begin() + static_cast<ptrdiff_t>(pos + length));
        pos += length;
    }
}

// The chunks of a record stream by code; empty when it is not well formed.
inline std::map<int32_t, TChunkBytes> RecordChunks(const TChunkBytes& record) {
    size_t pos = 0;
    return ReadRecordChunks(record, pos).value_or(std::map<int32_t, TChunkBytes>{});
}

// What is wrong with the written chunks against the rows, each line
// prefixed.
template <class T>
std::vector<std::string> WrittenMismatches(const std::vector<TChunkRow<T>>& rows,
                                           const std::map<int32_t, TChunkBytes>& written, const std::string& prefix) {
    std::vector<std::string> wrong;
    for (const TChunkRow<T>& row : rows) {
        const std::string where = prefix + "code " + std::to_string(row.Code);
        const auto found = written.find(row.Code);
        if (found == written.end()) {
            wrong.push_back(where + " not written");
        } else if (row.Check) {
            const std::string what = row.Check(found->second);
            if (!what.empty()) wrong.push_back(where + ": " + what);
        } else if (found->second != row.Written.value_or(row.Payload)) {
            wrong.push_back(where + " written with other bytes");
        }
    }
    return wrong;
}

inline std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "; ") + line;
    return text;
}

// A prefix and a number, appended (not inserted) so the optimiser raises
// no false overlap warning.
inline std::string Label(const char* prefix, int64_t n) {
    std::string text = prefix;
    text += std::to_string(n);
    return text;
}

// Bytes as hex, for blocks.
inline std::string ShowBytes(const TChunkBytes& bytes) {
    std::string text;
    char pair[4];
    for (const uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
    }
    return text;
}

// Integer values laid out little-endian, each of the given byte width.
inline TChunkBytes LittleEndian(std::initializer_list<int64_t> values, int width) {
    TChunkBytes out;
    for (const int64_t v : values)
        for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
    return out;
}

// The entries of an array of integers laid out little-endian at their own
// width (how a fixed block holds them).
template <class A>
TChunkBytes BytesOf(const A& values) {
    TChunkBytes out;
    for (const auto v : values)
        for (size_t i = 0; i < sizeof v; ++i)
            out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(static_cast<int64_t>(v)) >> (8 * i)));
    return out;
}

// A block (fixed or resizable) of raw bytes; read shows the field as the
// bytes the class holds.
template <class T>
TChunkRow<T> BlockRow(int32_t code, TChunkBytes payload, std::function<TChunkBytes(const T&)> read) {
    const std::string expected = ShowBytes(payload);
    return {code, std::move(payload), expected, [read](const T& o) { return ShowBytes(read(o)); }};
}

// A counted array: its count chunk and its resizable block of entries
// (width 1 or 2 bytes), read back entry by entry through get (1-based ID).
template <class T>
std::vector<TChunkRow<T>> CountedRows(int32_t countCode, int32_t blockCode, std::initializer_list<int64_t> entries,
                                      int width, std::function<int32_t(const T&)> count,
                                      std::function<int32_t(const T&, int32_t)> get) {
    const int32_t n = static_cast<int32_t>(entries.size());
    TChunkBytes countBytes;
    PutVarInt(countBytes, static_cast<uint32_t>(n));
    std::string expected;
    for (const int64_t v : entries) expected += std::to_string(v) + ",";
    return {
        {countCode, countBytes, std::to_string(n), [count](const T& o) { return std::to_string(count(o)); }},
        {blockCode, LittleEndian(entries, width), expected, [n, get](const T& o) {
             std::string got;
             for (int32_t id = 1; id <= n; ++id) got += std::to_string(get(o, id)) + ",";
             return got;
         }},
    };
}

// The record stream of rows whose bytes the class writes back.
template <class T>
TChunkBytes WrittenRecord(const std::vector<TChunkRow<T>>& rows) {
    std::vector<TChunkRow<T>> written = rows;
    for (TChunkRow<T>& row : written)
        if (row.Written) row.Payload = *row.Written;
    return ChunkRecord(written);
}

// A nested record (sub-record) holding the rows of its own class R, reached
// through field.
template <class T, class R>
TChunkRow<T> RecordRow(int32_t code, std::vector<TChunkRow<R>> rows, std::function<const R&(const T&)> field) {
    std::string expected;
    for (const TChunkRow<R>& row : rows) expected += std::to_string(row.Code) + "=" + row.Expected + ";";
    TChunkRow<T> out{code, ChunkRecord(rows), expected, [rows, field](const T& o) {
                         std::string got;
                         for (const TChunkRow<R>& row : rows)
                             got += std::to_string(row.Code) + "=" + row.Read(field(o)) + ";";
                         return got;
                     }};
    out.Check = [rows](const TChunkBytes& written) -> std::string {
        size_t pos = 0;
        const auto chunks = ReadRecordChunks(written, pos);
        if (!chunks || pos != written.size()) return "not one record stream";
        return JoinLines(WrittenMismatches(rows, *chunks, ""));
    };
    return out;
}

// The rows of one row of a nested table: its ID and its chunks.
template <class R>
struct TNestedRow {
    int32_t ID;
    std::vector<TChunkRow<R>> Rows;
};

// A nested table of rows of class R, reached through table; read back row
// by row (by ID) and field by field.
template <class T, class R, class Table>
TChunkRow<T> TableRow(int32_t code, std::vector<TNestedRow<R>> rows, std::function<const Table&(const T&)> table) {
    TChunkBytes payload;
    PutVarInt(payload, static_cast<uint32_t>(rows.size()));
    std::string expected = std::to_string(rows.size()) + " rows;";
    for (const TNestedRow<R>& row : rows) {
        PutVarInt(payload, static_cast<uint32_t>(row.ID));
        const TChunkBytes record = ChunkRecord(row.Rows);
        payload.insert(payload.end(), record.begin(), record.end());
        expected += Label(" ", row.ID) + ":";
        for (const TChunkRow<R>& field : row.Rows) expected += std::to_string(field.Code) + "=" + field.Expected + ";";
    }
    TChunkRow<T> out{code, payload, expected, [rows, table](const T& o) {
                         const Table& t = table(o);
                         std::string got = std::to_string(t.Count()) + " rows;";
                         for (const TNestedRow<R>& row : rows) {
                             got += Label(" ", row.ID) + ":";
                             const R* item = t.FindItem(row.ID);
                             if (!item) {
                                 got += "missing";
                                 continue;
                             }
                             for (const TChunkRow<R>& field : row.Rows)
                                 got += std::to_string(field.Code) + "=" + field.Read(*item) + ";";
                         }
                         return got;
                     }};
    out.Check = [rows](const TChunkBytes& written) -> std::string {
        size_t pos = 0;
        uint32_t count = 0;
        if (!GetVarInt(written, pos, count)) return "no row count";
        if (count != rows.size()) return Label("row count ", count);
        std::vector<std::string> wrong;
        for (const TNestedRow<R>& row : rows) {
            uint32_t id = 0;
            if (!GetVarInt(written, pos, id)) return "ends early";
            if (static_cast<int32_t>(id) != row.ID) return Label("row ", id) + " in place of " +
                                                           std::to_string(row.ID);
            const auto chunks = ReadRecordChunks(written, pos);
            if (!chunks) return Label("row ", id) + " not a record stream";
            for (const std::string& line : WrittenMismatches(row.Rows, *chunks, Label("row ", id) + " "))
                wrong.push_back(line);
        }
        if (pos != written.size()) wrong.push_back("bytes after the last row");
        return JoinLines(wrong);
    };
    return out;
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
    for (const std::string& line : WrittenMismatches(rows, written, "")) wrong.push_back(line);
    return wrong;
}

// A test failure that lists those disagreements, one a line.
template <class T>
void ExpectChunkTable(const std::vector<TChunkRow<T>>& rows, bool fieldsOnly = false) {
    std::string text;
    for (const std::string& line : ChunkTableMismatches(rows, fieldsOnly))
        text += "\n  " + line;
    EXPECT_TRUE(text.empty()) << text;
}

} // namespace kivo::test
