// The chunk codes a save asks a record class for (found once for the class)
// against the codes its records describe while saving when every code from 1
// to 999 is asked, for records of the class in several states: a save
// writes the same chunks either way when each list holds every code that any
// of the records describes.
#pragma once

#include <cxxabi.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "data/Catalog.h"
#include "support/DatabaseBuilder.h"

namespace kivo::test {

// The codes the record's DefineChunk describes while saving, every code asked.
inline std::vector<int32_t> DescribedSaveCodes(TCatalogBaseItem& record) {
    std::vector<int32_t> codes;
    TCatalogVarData data;
    for (int32_t code = 1; code <= 999; ++code) {
        data.Kind = ckNone;
        record.DefineChunk(code, data, false);
        if (data.Kind != ckNone) codes.push_back(code);
    }
    return codes;
}

inline std::string ClassName(const std::type_index& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? name.get() : type.name();
}

// A record in a named state, and every record nested in it, by class.
class TSaveCodeStates {
public:
    void Add(const std::string& state, TCatalogBaseItem& record) { Collect(state, record, 0); }

    // Every code that a record of a class describes and a list made from
    // another record of the class leaves out, one a line.
    std::vector<std::string> Faults() const {
        std::vector<std::string> faults;
        for (const auto& [type, records] : FRecords)
            for (const auto& [listState, listRecord] : records) {
                const std::vector<int32_t> asked = SaveChunkCodes(*listRecord);
                for (const auto& [state, record] : records)
                    for (const int32_t code : DescribedSaveCodes(*record))
                        if (!std::binary_search(asked.begin(), asked.end(), code))
                            faults.push_back(ClassName(type) + ": code " + std::to_string(code) +
                                             " described " + state +
                                             " but not asked by the list made " + listState);
            }
        return faults;
    }
    // The classes met, nested ones included.
    size_t ClassCount() const { return FRecords.size(); }

private:
    // Records of a class beyond this many are not compared.
    static constexpr size_t MaxRecords = 6;

    void Collect(const std::string& state, TCatalogBaseItem& record, int depth) {
        auto& records = FRecords[std::type_index(typeid(record))];
        if (records.size() < MaxRecords) records.emplace_back(state, &record);
        if (depth > 4) return;
        TCatalogVarData data;
        for (int32_t code = 1; code <= 999; ++code) {
            data.Kind = ckNone;
            record.DefineChunk(code, data, false);
            if (data.Kind == ckRecord) Collect(state, *data.Record, depth + 1);
            if (data.Kind == ckTable)
                for (const auto& row : data.Table->Items)
                    Collect(state, *row, depth + 1);
        }
    }

    std::map<std::type_index, std::vector<std::pair<std::string, TCatalogBaseItem*>>> FRecords;
};

// Records made by make in three states (as made; every field off its
// default; loaded from the bytes of that one), compared. A class whose own
// load refuses the filled values (a party on a map the game lacks) is
// loaded by the common reader alone.
inline std::vector<std::string>
SaveCodeFaults(const std::function<std::unique_ptr<TCatalogBaseItem>()>& make) {
    const std::unique_ptr<TCatalogBaseItem> fresh = make();
    const std::unique_ptr<TCatalogBaseItem> filled = make();
    FillRecord(*filled, 7);
    TMemoryStream bytes;
    filled->SaveToStream(bytes);
    std::unique_ptr<TCatalogBaseItem> loaded = make();
    try {
        bytes.SetPosition(0);
        loaded->LoadFromStream(bytes);
    } catch (const std::exception&) {
        loaded = make();
        bytes.SetPosition(0);
        loaded->TCatalogBaseItem::LoadFromStream(bytes);
    }
    TSaveCodeStates states;
    states.Add("as made", *fresh);
    states.Add("filled", *filled);
    states.Add("loaded", *loaded);
    return states.Faults();
}

// The same for records of class T, made with row ID 1 when T is a row.
template <class T> std::vector<std::string> SaveCodeFaultsOf() {
    return SaveCodeFaults([]() -> std::unique_ptr<TCatalogBaseItem> {
        if constexpr (std::is_constructible_v<T, int32_t>)
            return std::make_unique<T>(1);
        else
            return std::make_unique<T>();
    });
}

inline std::string JoinFaults(const std::vector<std::string>& faults) {
    std::string text;
    for (const std::string& fault : faults)
        text += "\n  " + fault;
    return text;
}

} // namespace kivo::test
