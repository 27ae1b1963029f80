// Writes database files from code: the signature, then top-level chunks in
// any order, each holding a table or record written by its own class (or
// raw bytes for broken files).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/Catalog.h"

namespace kivo {

class TDatabaseBuilder {
public:
    struct TChunk {
        int32_t Code;
        std::vector<uint8_t> Payload;
    };

    // The signature written first; "QyrDataBase" unless a test breaks it.
    std::string Signature = "QyrDataBase";
    // The top-level chunks, written in this order.
    std::vector<TChunk> Chunks;
    // Bytes written after the last chunk as they are.
    std::vector<uint8_t> Trailer;

    // A chunk holding a table stream.
    TDatabaseBuilder& AddTable(int32_t code, TCatalog& table);
    // A chunk holding a record stream. The system record keeps the save
    // count it holds (its own writer counts one save).
    TDatabaseBuilder& AddRecord(int32_t code, TCatalogBaseItem& record);
    TDatabaseBuilder& AddRaw(int32_t code, std::vector<uint8_t> payload);
    // Every table and record of the current database, in code order.
    TDatabaseBuilder& AddDatabase();

    std::vector<uint8_t> Bytes() const;
    void SaveToFile(const std::string& path) const;
};

// Gives every table of the current database rows rows (nested tables at
// least two) and sets every field of every row and record off its default.
void FillDatabase(int32_t rows);

// Sets every field that record describes off its default, nested tables and
// records included (each nested table gets at least two rows); salt varies
// the values.
void FillRecord(TCatalogBaseItem& record, int32_t salt);

} // namespace kivo
