#include "data/Catalog.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <typeinfo>
#include <unordered_map>

#include "data/ChunkReader.h"
#include "data/StreamUtils.h"
#include "platform/Clipboard.h"

// The checks that each record class keeps its promises about its chunk codes
// (its field table, its list of the codes a save asks for) run in the Debug
// build and in the fuzz build, which defines KIVO_CHECK_CHUNK_CODES; the
// Release build leaves them out.
#ifndef KIVO_CHECK_CHUNK_CODES
#ifdef NDEBUG
#define KIVO_CHECK_CHUNK_CODES 0
#else
#define KIVO_CHECK_CHUNK_CODES 1
#endif
#endif

namespace kivo {

namespace {

thread_local int gCopyDepth = 0;

struct CopyScope {
    CopyScope() { ++gCopyDepth; }
    ~CopyScope() { --gCopyDepth; }
};

// The clipboard block: 32-bit data size S, 32-bit record count, S bytes.
std::vector<uint8_t> MakeClipboardBlock(const TMemoryStream& data, int32_t count) {
    const int32_t size = static_cast<int32_t>(data.Bytes().size());
    std::vector<uint8_t> block(static_cast<size_t>(size) + 8, 0);
    std::memcpy(block.data(), &size, 4);
    std::memcpy(block.data() + 4, &count, 4);
    if (size > 0) std::memcpy(block.data() + 8, data.Memory(), static_cast<size_t>(size));
    return block;
}

// Reads a clipboard block; false when there is none or it is malformed.
bool ReadClipboardBlock(uint32_t format, TMemoryStream& data, int32_t& count) {
    TClipboard& clip = Clipboard();
    clip.Open();
    std::optional<std::vector<uint8_t>> block = clip.GetData(format);
    clip.Close();
    if (!block || block->size() < 8) return false;
    int32_t size = 0;
    std::memcpy(&size, block->data(), 4);
    std::memcpy(&count, block->data() + 4, 4);
    if (size < 0 || static_cast<size_t>(size) > block->size() - 8) return false;
    data.Clear();
    if (size > 0) data.WriteBuffer(block->data() + 8, size);
    data.SetPosition(0);
    return true;
}

} // namespace

bool IsCatalogCopying() { return gCopyDepth > 0; }

bool ChunkCodesChecked() { return KIVO_CHECK_CHUNK_CODES != 0; }

// --- TCatalogBaseItem ---------------------------------------------------

void TCatalogBaseItem::Assign(const TCatalogBaseItem& source) {
    if (&source == this) return;
    Clear();
    TMemoryStream scratch;
    {
        CopyScope scope;
        const_cast<TCatalogBaseItem&>(source).SaveToStream(scratch);
    }
    scratch.SetPosition(0);
    LoadFromStream(scratch);
}

void TRowFields::Make(TCatalogBaseItem& row) {
    // A member of the row lies inside the whole object.
    const auto* self = reinterpret_cast<const char*>(&row);
    const auto* first = static_cast<const char*>(dynamic_cast<const void*>(&row));
    const char* end = first + FRowSize;
    TCatalogVarData data;
    for (int32_t code = 1; code <= 999; ++code) {
        data.Kind = ckNone;
        row.DefineChunk(code, data, true);
        if (data.Kind == ckNone) continue;
        FFields.resize(static_cast<size_t>(code) + 1);
        TField& field = FFields[static_cast<size_t>(code)];
        field.Kind = data.Kind;
        field.Size = data.Size;
        const auto* at = static_cast<const char*>(data.Address);
        if (at >= first && at < end)
            field.Offset = at - self;
        else
            field.Ask = true;
        if (!field.Ask && field.Kind == ckInteger) field.Quick = TField::QuickInteger;
        if (!field.Ask && (field.Kind == ckBlock || field.Kind == ckBoolean) && field.Size == 1)
            field.Quick = TField::QuickByte;
    }
    FFields.shrink_to_fit();
}

namespace {

[[noreturn]] void FailAt(TChunkReader& in, int64_t position) {
    in.SetPosition(position);
    throw EReadError();
}

// A variable-length integer of a reader's bytes in place, read as the reader
// reads it; position moves past it (to the end when it fails there).
inline int32_t ReadBerAt(TChunkReader& in, const uint8_t* bytes, int64_t size, int64_t& position) {
    if (position < size && bytes[position] < 0x80) return bytes[position++];
    uint32_t value = 0;
    for (;;) {
        if (position >= size) FailAt(in, position);
        const uint8_t b = bytes[position++];
        value = (value << 7) + (b & 0x7F);
        if ((b & 0x80) == 0) return static_cast<int32_t>(value);
    }
}

// The field a chunk code stands for: from the class's field table where it
// has the code, else as the record describes it.
struct TCodeField {
    TChunkKind Kind = ckNone;
    void* Address = nullptr;
    int32_t Size = 0;
};

#if KIVO_CHECK_CHUNK_CODES
// The record's class, as the source names it.
std::string ClassName(const TCatalogBaseItem& record) {
    const char* mangled = typeid(record).name();
    int status = 0;
    char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string text = status == 0 && name ? name : mangled;
    std::free(name);
    return text;
}

// A class that broke a promise about its chunk codes: the program stops
// here, naming the class and the code.
[[noreturn]] void ChunkCodeFault(const TCatalogBaseItem& record, int32_t code, const char* what) {
    std::fprintf(stderr, "kivo: chunk code %d of class %s: %s\n", code, ClassName(record).c_str(),
                 what);
    std::fflush(stderr);
    std::abort();
}

// The class promised that every row describes its fields alike.
void CheckFieldOfCode(TCatalogBaseItem& record, int32_t code, const TCodeField& found) {
    TCatalogVarData data;
    record.DefineChunk(code, data, true);
    if (!(data.Kind == found.Kind && (found.Kind == ckNone || data.Address == found.Address) &&
          (found.Kind == ckNone || data.Size == found.Size || found.Kind == ckDynBlock)))
        ChunkCodeFault(record, code,
                       "a row describes it unlike the field table of its class; a FixedFields "
                       "class describes every code alike for every row");
}
#endif

inline TCodeField FieldOfCode(TCatalogBaseItem& record, int32_t code, const TRowFields::TField* fields,
                              int32_t fieldCount, TCatalogVarData& data) {
    if (code > 0 && code < fieldCount && !fields[code].Ask) {
        const TRowFields::TField& field = fields[code];
        const TCodeField found{field.Kind, reinterpret_cast<char*>(&record) + field.Offset, field.Size};
#if KIVO_CHECK_CHUNK_CODES
        CheckFieldOfCode(record, code, found);
#endif
        return found;
    }
    data.Kind = ckNone;
    record.DefineChunk(code, data, true);
    return {data.Kind, data.Address, data.Size};
}

// The chunks of a record whose class has a field table, read from bytes in
// place: what the loop of TCatalogBaseItem::LoadFromStream does, with the
// position kept in a local and handed to the reader where that loop would
// fail, charge or lend.
void LoadFixedFieldsInPlace(TCatalogBaseItem& record, TChunkReader& in,
                            const TRowFields::TField* fields, int32_t fieldCount) {
    const uint8_t* const bytes = in.Bytes();
    const int64_t size = in.Size();
    int64_t position = in.Position();
    char* const base = reinterpret_cast<char*>(&record);
    // Codes of one byte that the table holds.
    const int32_t quickCodes = fieldCount < 0x80 ? fieldCount : 0x80;
    TCatalogVarData data;
    for (;;) {
        // Most chunks are a one-byte code, the length 1 and a byte: an
        // integer below 0x80, or a flag. They fill their field at once.
        if (size - position >= 3) {
            const uint8_t* chunk = bytes + position;
            if (chunk[0] < quickCodes && chunk[1] == 1) {
                const TRowFields::TField& field = fields[chunk[0]];
                const TCodeField found{field.Kind, base + field.Offset, field.Size};
                if (field.Quick == TRowFields::TField::QuickInteger && chunk[2] < 0x80) {
#if KIVO_CHECK_CHUNK_CODES
                    CheckFieldOfCode(record, chunk[0], found);
#endif
                    *static_cast<int32_t*>(found.Address) = chunk[2];
                    position += 3;
                    continue;
                }
                if (field.Quick == TRowFields::TField::QuickByte) {
#if KIVO_CHECK_CHUNK_CODES
                    CheckFieldOfCode(record, chunk[0], found);
#endif
                    *static_cast<uint8_t*>(found.Address) = chunk[2];
                    position += 3;
                    continue;
                }
            }
        }
        const int32_t code = ReadBerAt(in, bytes, size, position);
        if (code == 0) break;
        const int32_t length = ReadBerAt(in, bytes, size, position);
        if (length < 0 || length > (position < size ? size - position : 0)) FailAt(in, position);
        const int64_t start = position;
        const auto [kind, address, fieldSize] = FieldOfCode(record, code, fields, fieldCount, data);
        switch (kind) {
        case ckInteger: {
            int64_t at = start;
            *static_cast<int32_t*>(address) = ReadBerAt(in, bytes, size, at);
            break;
        }
        case ckBlock:
        case ckBoolean:
        case ckDouble:
            if (length != fieldSize) break;
            if (length == 1)
                *static_cast<uint8_t*>(address) = bytes[start];
            else if (length > 0)
                std::memcpy(address, bytes + start, static_cast<size_t>(length));
            break;
        case ckDynBlock: {
            in.SetPosition(start);
            ChargeLoad(length);
            auto& block = *static_cast<TDynBlock*>(address);
            block.assign(bytes + start, bytes + start + length);
            block.shrink_to_fit();
            break;
        }
        case ckString:
            in.SetPosition(start);
            ChargeLoad(length);
            static_cast<std::string*>(address)->assign(reinterpret_cast<const char*>(bytes) + start,
                                                       static_cast<size_t>(length));
            break;
        case ckTable:
            in.SetPosition(start);
            static_cast<TCatalog*>(address)->LoadFromStream(in.Lend());
            in.Retake();
            break;
        case ckRecord:
            in.SetPosition(start);
            static_cast<TCatalogBaseItem*>(address)->LoadFromStream(in.Lend());
            in.Retake();
            break;
        case ckNone:
            break;
        }
        position = start + length;
    }
    in.SetPosition(position);
}

} // namespace

void TCatalogBaseItem::LoadFromStream(TStream& stream) {
    if (FCleared)
        FCleared = false;
    else
        Clear();
    const TRowFields::TField* fields = nullptr;
    int32_t fieldCount = 0;
    if (FRowFields) {
        const std::vector<TRowFields::TField>& table = FRowFields->Get(*this);
        fields = table.data();
        fieldCount = static_cast<int32_t>(table.size());
    }
    TChunkReader in(stream);
    if (fields && in.InPlace()) {
        LoadFixedFieldsInPlace(*this, in, fields, fieldCount);
        return;
    }
    TCatalogVarData data;
    for (;;) {
        const int32_t code = in.ReadBerInt();
        if (code == 0) break;
        const int32_t length = in.ReadBerInt();
        in.CheckLength(length);
        const auto [kind, address, size] = FieldOfCode(*this, code, fields, fieldCount, data);
        const int64_t start = in.Position();
        switch (kind) {
        case ckInteger:
            *static_cast<int32_t*>(address) = in.ReadBerInt();
            break;
        case ckBlock:
        case ckBoolean:
        case ckDouble:
            if (length == size) in.ReadBuffer(address, length);
            break;
        case ckDynBlock:
            ChargeLoad(length);
            in.ReadBlock(*static_cast<TDynBlock*>(address), length);
            break;
        case ckString:
            ChargeLoad(length);
            in.ReadString(*static_cast<std::string*>(address), length);
            break;
        case ckTable:
            static_cast<TCatalog*>(address)->LoadFromStream(in.Lend());
            in.Retake();
            break;
        case ckRecord:
            static_cast<TCatalogBaseItem*>(address)->LoadFromStream(in.Lend());
            in.Retake();
            break;
        case ckNone:
            break;
        }
        in.SetPosition(start + length);
    }
}

std::vector<int32_t> SaveChunkCodes(TCatalogBaseItem& record) {
    std::vector<int32_t> codes;
    TCatalogVarData data;
    for (int32_t code = 1; code <= 999; ++code) {
        data.Kind = ckNone;
        data.StateDependent = false;
        record.DefineChunk(code, data, false);
        if (data.Kind != ckNone || data.StateDependent) codes.push_back(code);
    }
    return codes;
}

namespace {

// The codes a save asks each record class for, found by the first save of
// the class on this thread. The lists are never changed once made, and a
// table keeps them in place as it grows.
thread_local std::unordered_map<const std::type_info*, const std::vector<int32_t>> gSaveCodes;

const std::vector<int32_t>& SaveCodesOf(TCatalogBaseItem& record) {
    const std::type_info* type = &typeid(record);
    const auto found = gSaveCodes.find(type);
    if (found != gSaveCodes.end()) return found->second;
    return gSaveCodes.emplace(type, SaveChunkCodes(record)).first->second;
}

#if KIVO_CHECK_CHUNK_CODES
// The class describes no code outside its list in this state either.
void CheckSaveCodes(TCatalogBaseItem& record, const std::vector<int32_t>& codes) {
    TCatalogVarData data;
    auto listed = codes.begin();
    for (int32_t code = 1; code <= 999; ++code) {
        if (listed != codes.end() && *listed == code) {
            ++listed;
            continue;
        }
        data.Kind = ckNone;
        data.StateDependent = false;
        record.DefineChunk(code, data, false);
        if (data.Kind != ckNone || data.StateDependent)
            ChunkCodeFault(record, code,
                           "a record describes it while saving, but the codes a save asks the "
                           "class for (found from the first record of the class saved) lack "
                           "it; a code described in some states only calls DependsOnState in "
                           "every state");
    }
}
#endif

// Writes the chunks of one record: the small pieces gather in a buffer and
// go to the stream in runs; a nested table or record is written with its
// length in front (WriteSized).
class TChunkWriter {
public:
    explicit TChunkWriter(TStream& stream) : FStream(stream) {}
    TChunkWriter(const TChunkWriter&) = delete;
    TChunkWriter& operator=(const TChunkWriter&) = delete;

    void Int(int32_t value) {
        Room(5);
        FUsed += PutBerInt(FBuffer + FUsed, value);
    }
    // The integer with its size byte before it.
    void IntWithSize(int32_t value) {
        Room(6);
        const int n = PutBerInt(FBuffer + FUsed + 1, value);
        FBuffer[FUsed] = static_cast<uint8_t>(n);
        FUsed += n + 1;
    }
    // A negative count fails as the stream's own write does.
    void Bytes(const void* bytes, int64_t count) {
        if (count < 0) throw EWriteError();
        if (count == 0) return;
        if (count <= Small) {
            Room(static_cast<int>(count));
            std::memcpy(FBuffer + FUsed, bytes, static_cast<size_t>(count));
            FUsed += static_cast<int>(count);
            return;
        }
        Flush();
        FStream.WriteBuffer(bytes, count);
    }
    void Zeros(int64_t count) {
        for (; count > 0; --count) {
            Room(1);
            FBuffer[FUsed++] = 0;
        }
    }
    // The length and the bytes of a nested table or record.
    template <class TNested>
    void Nested(TNested& nested) {
        Flush();
        WriteSized(FStream, [&](TStream& stream) { nested.SaveToStream(stream); });
    }
    void Flush() {
        if (FUsed > 0) FStream.WriteBuffer(FBuffer, FUsed);
        FUsed = 0;
    }

private:
    // Pieces up to this size are gathered; longer ones go at once.
    static constexpr int Small = 32;

    void Room(int count) {
        if (FUsed + count > static_cast<int>(sizeof FBuffer)) Flush();
    }

    TStream& FStream;
    uint8_t FBuffer[256];
    int FUsed = 0;
};

// Writes the chunk of one code as the record describes it, unless the
// record leaves the code out.
void SaveChunk(TCatalogBaseItem& record, int32_t code, TCatalogVarData& data, TChunkWriter& out) {
    data.Kind = ckNone;
    record.DefineChunk(code, data, false);
    // Most codes are integers and flags left at their default: they are
    // tested first.
    const TChunkKind kind = data.Kind;
    if (kind == ckInteger) {
        if (*static_cast<int32_t*>(data.Address) == data.IntDefault) return;
    } else if (kind == ckBoolean) {
        if (*static_cast<uint8_t*>(data.Address) == data.ByteDefault) return;
    } else if (kind == ckNone) {
        return;
    } else if (kind == ckDouble) {
        const double v = *static_cast<double*>(data.Address);
        if (!(v < data.FloatDefault || v > data.FloatDefault)) return;
    } else if (kind == ckString) {
        if (data.SkipEmpty && static_cast<std::string*>(data.Address)->empty()) return;
    }
    out.Int(code);
    switch (data.Kind) {
    case ckInteger:
        out.IntWithSize(*static_cast<int32_t*>(data.Address));
        break;
    case ckBlock:
    case ckBoolean:
    case ckDouble:
        out.Int(data.Size);
        out.Bytes(data.Address, data.Size);
        break;
    case ckDynBlock: {
        const int32_t size = data.Size > 0 ? data.Size : 0;
        out.Int(size);
        const int64_t have = std::min<int64_t>(size, static_cast<int64_t>(data.DynBlock->size()));
        out.Bytes(data.DynBlock->data(), have);
        out.Zeros(size - have);
        break;
    }
    case ckString: {
        const std::string& text = *static_cast<std::string*>(data.Address);
        out.Int(static_cast<int32_t>(text.size()));
        out.Bytes(text.data(), static_cast<int64_t>(text.size()));
        break;
    }
    case ckTable:
        out.Nested(*data.Table);
        break;
    case ckRecord:
        out.Nested(*data.Record);
        break;
    case ckNone:
        break;
    }
}

} // namespace

void TCatalogBaseItem::SaveToStream(TStream& stream) {
    const std::vector<int32_t>& codes = SaveCodesOf(*this);
#if KIVO_CHECK_CHUNK_CODES
    CheckSaveCodes(*this, codes);
#endif
    TCatalogVarData data;
    TChunkWriter out(stream);
    for (const int32_t code : codes) SaveChunk(*this, code, data, out);
    out.Int(0);
    out.Flush();
}

bool TCatalogBaseItem::PasteFromClipboard(uint32_t format) {
    TMemoryStream data;
    int32_t count = 0;
    if (!ReadClipboardBlock(format, data, count)) return false;
    LoadFromStream(data);
    return true;
}

void TCatalogBaseItem::CopyToClipboard(uint32_t format) {
    TMemoryStream data;
    SaveToStream(data);
    TClipboard& clip = Clipboard();
    clip.Open();
    clip.SetData(format, MakeClipboardBlock(data, 1));
    clip.Close();
}

// --- TCatalog -----------------------------------------------------------

std::unique_ptr<TCatalogItem> TCatalog::NewItem(int32_t id) const { return ItemClass(id); }

void TCatalog::Clear() { Items.clear(); }

TCatalogItem* TCatalog::GetItem(int32_t index) const {
    if (index < 0) throw EListError(index);
    if (index >= Count()) return nullptr;
    return Items[static_cast<size_t>(index)].get();
}

size_t TCatalog::LowerBound(int32_t id) const {
    const auto it = std::lower_bound(Items.begin(), Items.end(), id,
                                     [](const auto& row, int32_t key) { return row->ID < key; });
    return static_cast<size_t>(it - Items.begin());
}

// The rows are in strictly ascending ID order, so a binary search finds the
// same row as a walk from the first.
TCatalogItem* TCatalog::FindItem(int32_t id) const {
    if (Items.empty() || id > Items.back()->ID) return nullptr;
    if (id >= 1 && id <= Count() && Items[static_cast<size_t>(id - 1)]->ID == id)
        return Items[static_cast<size_t>(id - 1)].get();
    const size_t at = LowerBound(id);
    if (at < Items.size() && Items[at]->ID == id) return Items[at].get();
    return nullptr;
}

TCatalogItem* TCatalog::FindOrAddItem(int32_t id) {
    if (!Items.empty() && id <= Items.back()->ID) {
        // Dense tables hit the row at index id-1 directly.
        if (id >= 1 && id <= Count() && Items[static_cast<size_t>(id - 1)]->ID == id)
            return Items[static_cast<size_t>(id - 1)].get();
        const size_t at = LowerBound(id);
        if (Items[at]->ID == id) return Items[at].get();
        auto it = Items.insert(Items.begin() + static_cast<std::ptrdiff_t>(at), NewItem(id));
        return it->get();
    }
    Items.push_back(NewItem(id));
    return Items.back().get();
}

TCatalogItem* TCatalog::TRowCollector::Find(int32_t id) const {
    if (TCatalogItem* row = FTable.FindItem(id)) return row;
    const auto it = FWaiting.find(id);
    return it == FWaiting.end() ? nullptr : it->second.get();
}

TCatalogItem* TCatalog::TRowCollector::Add(std::unique_ptr<TCatalogItem> row) {
    TCatalogItem* added = row.get();
    if (FTable.Items.empty() || row->ID > FTable.Items.back()->ID)
        FTable.Items.push_back(std::move(row));
    else
        FWaiting[added->ID] = std::move(row);
    return added;
}

std::unique_ptr<TCatalogItem> TCatalog::TRowCollector::TakeSpare(int32_t id) {
    // The rows a record builds on its reset hold IDs 1..n: the spare of an
    // ID sits at its index or nowhere.
    if (id < 1 || static_cast<size_t>(id) > FSpare->size()) return nullptr;
    std::unique_ptr<TCatalogItem>& slot = (*FSpare)[static_cast<size_t>(id - 1)];
    if (!slot || slot->ID != id) return nullptr;
    std::unique_ptr<TCatalogItem> row = std::move(slot);
    row->Name.clear();
    row->Clear();
    return row;
}

TCatalogItem* TCatalog::TRowCollector::FindOrAdd(int32_t id, bool& cleared) {
    cleared = false;
    if (TCatalogItem* row = Find(id)) return row;
    if (FSpare && !FSpare->empty())
        if (std::unique_ptr<TCatalogItem> spare = TakeSpare(id)) {
            cleared = true;
            return Add(std::move(spare));
        }
    TCatalogItem* row = Add(FTable.NewItem(id));
    cleared = static_cast<TCatalogBaseItem*>(row)->FRowFields != nullptr;
    return row;
}

void TCatalog::TRowCollector::Finish() {
    if (FWaiting.empty()) return;
    std::vector<std::unique_ptr<TCatalogItem>> merged;
    merged.reserve(FTable.Items.size() + FWaiting.size());
    auto waiting = FWaiting.begin();
    for (auto& row : FTable.Items) {
        while (waiting != FWaiting.end() && waiting->first < row->ID)
            merged.push_back(std::move((waiting++)->second));
        merged.push_back(std::move(row));
    }
    for (; waiting != FWaiting.end(); ++waiting) merged.push_back(std::move(waiting->second));
    FWaiting.clear();
    FTable.Items.swap(merged);
}

TCatalogItem* TCatalog::AddItem() {
    const int32_t id = Items.empty() ? 1 : Items.back()->ID + 1;
    Items.push_back(NewItem(id));
    return Items.back().get();
}

void TCatalog::DeleteItem(int32_t id) {
    for (size_t i = 0; i < Items.size(); ++i) {
        if (Items[i]->ID != id) continue;
        Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(i));
        for (size_t j = i; j < Items.size(); ++j) Items[j]->SetID(Items[j]->ID - 1);
        return;
    }
}

void TCatalog::SetItemCount(int32_t n) {
    Clear();
    if (n > 0) Items.reserve(static_cast<size_t>(n));
    for (int32_t id = 1; id <= n; ++id) Items.push_back(NewItem(id));
}

void TCatalog::ResetItems(int32_t n) {
    if (n < 0) n = 0;
    bool inPlace = Count() == n;
    for (int32_t k = 0; inPlace && k < n; ++k) inPlace = Items[static_cast<size_t>(k)]->ID == k + 1;
    if (!inPlace) {
        SetItemCount(n);
        return;
    }
    for (const auto& row : Items) {
        row->Name.clear();
        row->Clear();
    }
}

void TCatalog::LoadItem(int32_t index, TStream& stream) {
    TCatalogItem* row = GetItem(index);
    if (!row) throw EListError(index);
    row->LoadFromStream(stream);
}

void TCatalog::SaveItem(int32_t index, TStream& stream) {
    TCatalogItem* row = GetItem(index);
    if (!row) throw EListError(index);
    row->SaveToStream(stream);
}

void TCatalog::Assign(const TCatalog& source) {
    if (&source == this) return;
    Clear();
    for (const auto& row : source.Items) FindOrAddItem(row->ID)->Assign(*row);
}

namespace {

// The lists of spare rows of the table loads open on this thread, one for
// each depth of nesting. A table's rows and the list trade places: the table
// takes the room the list kept from the last load at its depth.
struct TSpareLists {
    std::deque<std::vector<std::unique_ptr<TCatalogItem>>> Lists;
    size_t Open = 0;
};

thread_local TSpareLists gSpareLists;

// Takes the rows of a table aside for the length of its load; those not
// reused go when it closes.
class TSpareScope {
public:
    explicit TSpareScope(std::vector<std::unique_ptr<TCatalogItem>>& rows) {
        if (gSpareLists.Lists.size() == gSpareLists.Open) gSpareLists.Lists.emplace_back();
        FList = &gSpareLists.Lists[gSpareLists.Open++];
        FList->swap(rows);
    }
    ~TSpareScope() {
        FList->clear();
        --gSpareLists.Open;
    }
    TSpareScope(const TSpareScope&) = delete;
    TSpareScope& operator=(const TSpareScope&) = delete;

    std::vector<std::unique_ptr<TCatalogItem>>& List() { return *FList; }

private:
    std::vector<std::unique_ptr<TCatalogItem>>* FList;
};

} // namespace

void TCatalog::LoadFromStream(TStream& stream) {
    std::optional<TSpareScope> spare;
    if (ReusesRowsOnLoad && !Items.empty()) spare.emplace(Items);
    Clear();
    try {
        TRowCollector rows(*this);
        if (spare) rows.SetSpare(spare->List());
        TChunkReader in(stream);
        const int32_t n = in.ReadBerInt();
        // Every row takes two bytes at least (its ID and the end of its
        // record): the room made is bounded by the bytes left, and by a few pages
        // (a longer table grows as it reads).
        if (n > 0)
            Items.reserve(static_cast<size_t>(std::min<int64_t>({n, in.Remaining() / 2, 4096})));
        for (int32_t k = 0; k < n; ++k) {
            const int32_t id = in.ReadBerInt();
            bool cleared = false;
            TCatalogItem* row = rows.FindOrAdd(id, cleared);
            TCatalogBaseItem& record = *row;
            if (record.FPlainLoad && in.InPlace()) {
                // What the row's own load does, without a reader of its own.
                if (!cleared) row->Clear();
                const std::vector<TRowFields::TField>& fields = record.FRowFields->Get(record);
                LoadFixedFieldsInPlace(record, in, fields.data(),
                                       static_cast<int32_t>(fields.size()));
                continue;
            }
            record.FCleared = cleared;
            row->LoadFromStream(in.Lend());
            record.FCleared = false;
            in.Retake();
        }
        rows.Finish();
    } catch (...) {
        Clear();
        Items.shrink_to_fit();
        throw;
    }
}

void TCatalog::SaveToStream(TStream& stream) {
    WriteBerInt(stream, Count());
    for (const auto& row : Items) {
        WriteBerInt(stream, row->ID);
        row->SaveToStream(stream);
    }
}

int32_t TCatalog::PasteFromClipboard(uint32_t format, int32_t afterIndex) {
    TMemoryStream data;
    int32_t count = 0;
    if (!ReadClipboardBlock(format, data, count)) return 0;
    int32_t pasted = 0;
    for (int32_t k = 0; k < count; ++k) {
        const int64_t target = static_cast<int64_t>(afterIndex) + k + 1;
        if (target > 5000) break;
        FindOrAddItem(static_cast<int32_t>(target))->LoadFromStream(data);
        ++pasted;
    }
    return pasted;
}

void TCatalog::CopyToClipboard(uint32_t format, int32_t firstIndex, int32_t count) {
    TMemoryStream data;
    for (int32_t k = 0; k < count; ++k) SaveItem(firstIndex + k, data);
    TClipboard& clip = Clipboard();
    clip.Open();
    clip.SetData(format, MakeClipboardBlock(data, count));
    clip.Close();
}

} // namespace kivo
