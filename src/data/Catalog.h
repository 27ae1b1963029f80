// The chunked record format: the field descriptor through which a class
// describes its fields by chunk code, and the three base classes of every
// persistent object: TCatalogBaseItem (one record), TCatalogItem (a record
// with an ID and a name) and TCatalog (a table of rows in ascending ID order).
//
// Writing a data class:
//  - derive from TCatalogBaseItem or TCatalogItem, override DefineChunk and
//    Clear, and call Clear at the end of the constructor (a virtual call in
//    the base constructor would not reach the derived Clear);
//  - row classes take the row ID in their constructor and are made by a
//    table through CreateCatalogItem<Row> (the virtual constructor);
//  - nested tables and records are members (or owned pointers) of the record
//    and are described with Define(&table) / Define(&record);
//  - a save asks a record only for the codes its class described (or marked)
//    in the first record of the class it saved: a code that DefineChunk
//    describes while saving in some states only calls data.DependsOnState()
//    for that code in every state;
//  - work that must happen once per real save (counting saves) is skipped
//    while IsCatalogCopying() is true, so Assign never changes its source;
//  - a row class whose DefineChunk, while reading, describes every code the
//    same way for every row (the same kind and size, a member of the row
//    itself, and nothing else done) declares
//    `static constexpr bool FixedFields = true;`: its rows then look their
//    fields up in a table made once for the class instead of asking
//    DefineChunk for every chunk (a field reached through a pointer is still
//    asked for each row). Classes derived from it inherit the declaration.
//    Its constructor ends with Clear, so a row its table has just made loads
//    without being cleared again.
// The Debug build and the fuzz build check the promises about chunk codes
// (the codes a save asks for, the field table of FixedFields) as records are
// saved and read, and stop the program at a broken one, naming the class and
// the code.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "data/LoadBudget.h"
#include "platform/Stream.h"

namespace kivo {

enum TChunkKind : uint8_t {
    ckInteger = 0,
    ckBlock = 1,
    ckDynBlock = 2,
    ckString = 3,
    ckTable = 4,
    ckRecord = 5,
    ckBoolean = 6,
    ckDouble = 7,
    ckNone = 8,
};

// A heap block of a ckDynBlock field; an empty vector is "no block".
using TDynBlock = std::vector<uint8_t>;

// Runs a record's reading and then `settle`, which brings what the reading
// wrote in place into a state every getter can take; `settle` runs also when
// the reading breaks off, before its failure goes on.
template <class TRead, class TSettle>
void ReadSettled(TRead&& read, TSettle&& settle) {
    try {
        read();
    } catch (...) {
        settle();
        throw;
    }
    settle();
}

class TCatalog;
class TCatalogBaseItem;

// The field descriptor. One descriptor serves a whole load or save: each fill
// sets Kind and the fields of its own kind, and leaves the others as they were.
class TCatalogVarData {
public:
    TChunkKind Kind = ckNone;
    // The field: int32_t* (ckInteger), bytes (ckBlock, ckBoolean: uint8_t*),
    // double* (ckDouble), std::string* (ckString).
    void* Address = nullptr;
    TDynBlock* DynBlock = nullptr;     // ckDynBlock
    TCatalog* Table = nullptr;         // ckTable
    TCatalogBaseItem* Record = nullptr; // ckRecord
    int32_t Size = 0;
    int32_t IntDefault = 0;
    uint8_t ByteDefault = 0;
    double FloatDefault = 0.0;
    uint8_t SkipEmpty = 0;
    // Set by DependsOnState; the caller clears it with Kind.
    bool StateDependent = false;

    // Marks a code the class describes in some of its states only (a block
    // written only once it differs from its reset): a save asks for it every
    // time, whether the record it first asked described it or not.
    void DependsOnState() { StateDependent = true; }

    // A fixed block of size bytes inside the object (ckBlock).
    void Define(TChunkKind kind, void* address, int32_t size);
    // A heap block (ckDynBlock), written with its current byte length, or
    // with size bytes when given (zero-filled past the block's end).
    void Define(TDynBlock* block);
    void Define(TDynBlock* block, int32_t size);
    // A nested table or record owned by the object.
    void Define(TCatalog* table);
    void Define(TCatalogBaseItem* record);
    void DefineInteger(int32_t* address, int32_t defaultValue);
    void DefineBoolean(uint8_t* address, uint8_t defaultValue);
    void DefineDouble(double* address, double defaultValue);
    void DefineString(std::string* address, bool skipEmpty);
};

inline void TCatalogVarData::Define(TChunkKind kind, void* address, int32_t size) {
    Kind = kind;
    Address = address;
    Size = size;
    IntDefault = 2147483647;
}

inline void TCatalogVarData::Define(TDynBlock* block) {
    Define(block, static_cast<int32_t>(block->size()));
}

inline void TCatalogVarData::Define(TDynBlock* block, int32_t size) {
    Kind = ckDynBlock;
    Address = block;
    DynBlock = block;
    Size = size;
    IntDefault = 2147483647;
}

inline void TCatalogVarData::Define(TCatalog* table) {
    Kind = ckTable;
    Address = table;
    Table = table;
    Size = 0;
    IntDefault = 2147483647;
}

inline void TCatalogVarData::Define(TCatalogBaseItem* record) {
    Kind = ckRecord;
    Address = record;
    Record = record;
    Size = 0;
    IntDefault = 2147483647;
}

inline void TCatalogVarData::DefineInteger(int32_t* address, int32_t defaultValue) {
    Kind = ckInteger;
    Address = address;
    Size = 0;
    IntDefault = defaultValue;
}

inline void TCatalogVarData::DefineBoolean(uint8_t* address, uint8_t defaultValue) {
    Kind = ckBoolean;
    Address = address;
    Size = 1;
    ByteDefault = defaultValue;
}

inline void TCatalogVarData::DefineDouble(double* address, double defaultValue) {
    Kind = ckDouble;
    Address = address;
    Size = 8;
    FloatDefault = defaultValue;
}

inline void TCatalogVarData::DefineString(std::string* address, bool skipEmpty) {
    Kind = ckString;
    Address = address;
    Size = 0;
    SkipEmpty = skipEmpty ? 1 : 0;
}

// True while Assign copies a record through its stream form.
bool IsCatalogCopying();

// True when this build of the records checks the promises about chunk codes
// (the Debug build, and the fuzz build through KIVO_CHECK_CHUNK_CODES).
bool ChunkCodesChecked();

// The codes a save of the record asks its DefineChunk for, in ascending
// order: those it describes while saving, and those it marks as depending on
// its state. A save asks for no other code; it finds them once for each
// record class (on each thread) through this walk of every code.
std::vector<int32_t> SaveChunkCodes(TCatalogBaseItem& record);

class TCatalogItem;

// The fields of a row class as its DefineChunk describes them while reading,
// made from the first row of the class that loads: for every code, its kind,
// its place in the row (from the record's own address) and its size.
class TRowFields {
public:
    struct TField {
        TChunkKind Kind = ckNone;
        // Reached through a pointer: DefineChunk is asked for each row.
        bool Ask = false;
        // How a chunk of length 1 whose byte is below 0x80 fills the field
        // in the row: an integer, a byte, or neither (read as any chunk).
        enum : uint8_t { NotQuick, QuickInteger, QuickByte } Quick = NotQuick;
        int32_t Size = 0;
        std::ptrdiff_t Offset = 0;
    };

    explicit TRowFields(size_t rowSize) : FRowSize(rowSize) {}
    TRowFields(const TRowFields&) = delete;
    TRowFields& operator=(const TRowFields&) = delete;

    // The fields by code (1..999; none past the last code described), made
    // from row on the first call.
    const std::vector<TField>& Get(TCatalogBaseItem& row) {
        if (!FReady.load(std::memory_order_acquire)) {
            std::call_once(FMade, [&] { Make(row); });
            FReady.store(true, std::memory_order_release);
        }
        return FFields;
    }

private:
    void Make(TCatalogBaseItem& row);

    size_t FRowSize;
    std::once_flag FMade;
    // Set once the fields are made: every row but the first skips the once.
    std::atomic<bool> FReady{false};
    std::vector<TField> FFields;
};

// The one field table of a row class.
template <class Row>
TRowFields& RowFieldsOf() {
    static TRowFields fields(sizeof(Row));
    return fields;
}

// One record.
class TCatalogBaseItem {
public:
    TCatalogBaseItem() = default;
    virtual ~TCatalogBaseItem() = default;
    TCatalogBaseItem(const TCatalogBaseItem&) = delete;
    TCatalogBaseItem& operator=(const TCatalogBaseItem&) = delete;

    // Describes the field of a code by one fill of the descriptor; leaves the
    // descriptor untouched for codes the class does not use. reading is true
    // while loading and false while saving.
    virtual void DefineChunk(int32_t code, TCatalogVarData& data, bool reading) = 0;
    virtual void Clear() {}
    // Clear, then copy the source through its stream form. The source is left
    // exactly as it was.
    virtual void Assign(const TCatalogBaseItem& source);
    virtual void LoadFromStream(TStream& stream);
    virtual void SaveToStream(TStream& stream);
    // Returns true when the clipboard held a block of this format and it loaded.
    virtual bool PasteFromClipboard(uint32_t format);
    virtual void CopyToClipboard(uint32_t format);

private:
    template <class Row>
    friend std::unique_ptr<TCatalogItem> CreateCatalogItem(int32_t id);
    friend class TCatalog;

    // The field table of the row's class; none unless the row was made by
    // its table and its class declares FixedFields.
    TRowFields* FRowFields = nullptr;
    // Set by a table loading a row it has just made or cleared: the row is
    // as Clear leaves it, and the load does not clear it again.
    bool FCleared = false;
    // The row has a field table and its class loads as this class does: a
    // table reading its bytes in place reads the row's chunks itself.
    bool FPlainLoad = false;
};

// A record with an ID and a name.
class TCatalogItem : public TCatalogBaseItem {
public:
    explicit TCatalogItem(int32_t id) : ID(id) {}
    virtual void SetID(int32_t id) { ID = id; }

    int32_t ID = 0;
    std::string Name;
};

// The row class of a table: the virtual constructor Create(id).
using TCatalogItemClass = std::unique_ptr<TCatalogItem> (*)(int32_t id);

// A row built while a file loads is charged to the load's budget.
template <class Row>
std::unique_ptr<TCatalogItem> CreateCatalogItem(int32_t id) {
    ChargeLoadRow(sizeof(Row));
    auto row = std::make_unique<Row>(id);
    if constexpr (requires { requires Row::FixedFields; }) {
        TCatalogBaseItem& record = *row;
        record.FRowFields = &RowFieldsOf<Row>();
        record.FPlainLoad =
            std::is_same_v<decltype(&Row::LoadFromStream), void (TCatalogBaseItem::*)(TStream&)>;
    }
    return row;
}

// A table of rows kept in strictly ascending ID order. The table owns them.
class TCatalog {
public:
    explicit TCatalog(TCatalogItemClass itemClass) : ItemClass(itemClass) {}
    virtual ~TCatalog() = default;
    TCatalog(const TCatalog&) = delete;
    TCatalog& operator=(const TCatalog&) = delete;

    int32_t Count() const { return static_cast<int32_t>(Items.size()); }
    virtual void Clear();
    // The row at a 0-based index; none at or past Count; a negative index
    // raises EListError.
    TCatalogItem* GetItem(int32_t index) const;
    TCatalogItem* FindItem(int32_t id) const;
    TCatalogItem* FindOrAddItem(int32_t id);
    TCatalogItem* AddItem();
    void DeleteItem(int32_t id);
    void SetItemCount(int32_t n);
    // The same for a row class whose Clear resets every field it has: rows
    // already holding IDs 1..n are cleared in place rather than built again.
    void ResetItems(int32_t n);

    virtual void LoadItem(int32_t index, TStream& stream);
    virtual void SaveItem(int32_t index, TStream& stream);
    virtual void Assign(const TCatalog& source);
    virtual void LoadFromStream(TStream& stream);
    virtual void SaveToStream(TStream& stream);
    // Returns the number of records pasted.
    virtual int32_t PasteFromClipboard(uint32_t format, int32_t afterIndex);
    virtual void CopyToClipboard(uint32_t format, int32_t firstIndex, int32_t count);

    TCatalogItemClass ItemClass;
    std::vector<std::unique_ptr<TCatalogItem>> Items;
    // Set by a table whose row class's Clear resets every field it has: a
    // load then gives a row whose ID the table held before the old row
    // object, cleared, instead of building a new one (the default rows a
    // record builds on its reset are reused when the file replaces them).
    bool ReusesRowsOnLoad = false;

protected:
    // Gathers the rows of a load in any ID order at n log n cost: rows whose
    // IDs ascend are appended, the others wait aside and join the table in
    // order at Finish. Until then the table holds only the appended rows.
    class TRowCollector {
    public:
        explicit TRowCollector(TCatalog& table) : FTable(table) {}
        // Rows that a new row of the same ID reuses (taken out of spare).
        void SetSpare(std::vector<std::unique_ptr<TCatalogItem>>& spare) { FSpare = &spare; }
        // The row with that ID, among the table's rows or the waiting ones.
        TCatalogItem* Find(int32_t id) const;
        // Adds a row whose ID the table and the waiting rows lack.
        TCatalogItem* Add(std::unique_ptr<TCatalogItem> row);
        // cleared tells whether the row is as Clear leaves it: taken from
        // the spare rows (cleared then), or just made with fixed fields.
        TCatalogItem* FindOrAdd(int32_t id, bool& cleared);
        void Finish();

    private:
        std::unique_ptr<TCatalogItem> TakeSpare(int32_t id);

        TCatalog& FTable;
        std::map<int32_t, std::unique_ptr<TCatalogItem>> FWaiting;
        std::vector<std::unique_ptr<TCatalogItem>>* FSpare = nullptr;
    };

    std::unique_ptr<TCatalogItem> NewItem(int32_t id) const;
    // Index of the first row whose ID is not below id (Count when none).
    size_t LowerBound(int32_t id) const;
};

// A table whose rows are of class Row, with typed access.
template <class Row>
class TCatalogOf : public TCatalog {
public:
    TCatalogOf() : TCatalog(&CreateCatalogItem<Row>) {}
    Row* GetItem(int32_t index) const { return static_cast<Row*>(TCatalog::GetItem(index)); }
    Row* FindItem(int32_t id) const { return static_cast<Row*>(TCatalog::FindItem(id)); }
    Row* FindOrAddItem(int32_t id) { return static_cast<Row*>(TCatalog::FindOrAddItem(id)); }
    Row* AddItem() { return static_cast<Row*>(TCatalog::AddItem()); }
};

} // namespace kivo
