// The chunked record format: integers, strings, records, tables, clipboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/Catalog.h"
#include "data/StreamUtils.h"
#include "platform/Clipboard.h"
#include "support/Bytes.h"

namespace kivo {
namespace {

using test::Bytes;
using test::Hex;
using test::ToHex;
using test::Written;

// A named row, like the switch-name table.
class NameRow : public TCatalogItem {
public:
    explicit NameRow(int32_t id) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& d, bool) override {
        if (code == 1) d.DefineString(&Name, true);
    }
    void Clear() override { Name.clear(); }
};
using NameTable = TCatalogOf<NameRow>;

// A record with one field of every kind and a counter of real saves.
class AllKinds : public TCatalogItem {
public:
    explicit AllKinds(int32_t id = 0) : TCatalogItem(id) { Clear(); }
    void DefineChunk(int32_t code, TCatalogVarData& d, bool) override {
        switch (code) {
        case 1: d.DefineString(&Name, true); break;
        case 2: d.DefineInteger(&Number, 7); break;
        case 3: d.Define(ckBlock, Block, sizeof Block); break;
        case 4: d.Define(&Dyn); break;
        case 5: d.Define(&Table); break;
        case 6: d.Define(&Inner); break;
        case 7: d.DefineBoolean(&Flag, 1); break;
        case 8: d.DefineDouble(&Real, 1.5); break;
        case 9: d.DefineInteger(&Saves, 0); break;
        default: break;
        }
    }
    void Clear() override {
        Name.clear();
        Number = 7;
        std::memset(Block, 0xAA, sizeof Block);
        Dyn.clear();
        Table.Clear();
        Inner.Clear();
        Flag = 1;
        Real = 1.5;
        Saves = 0;
    }
    void SaveToStream(TStream& s) override {
        if (!IsCatalogCopying()) ++Saves;
        TCatalogItem::SaveToStream(s);
    }

    int32_t Number = 7;
    uint8_t Block[3];
    TDynBlock Dyn;
    NameTable Table;
    NameRow Inner{0};
    uint8_t Flag = 1;
    double Real = 1.5;
    int32_t Saves = 0;
};

TEST(BerInt, EncodesAndDecodesTheByteExamples) {
    struct Case {
        int32_t value;
        const char* bytes;
    } cases[] = {
        {0, "00"},
        {127, "7F"},
        {128, "81 00"},
        {300, "82 2C"},
        {2000, "8F 50"},
        {16383, "FF 7F"},
        {16384, "81 80 00"},
        {2097151, "FF FF 7F"},
        {268435455, "FF FF FF 7F"},
        {268435456, "81 80 80 80 00"},
        {2147483647, "87 FF FF FF 7F"},
        {-1, "8F FF FF FF 7F"},
        {-2147483647 - 1, "88 80 80 80 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const Bytes bytes = Written([&](TStream& s) { WriteBerInt(s, c.value); });
        EXPECT_EQ(ToHex(bytes), c.bytes);
        EXPECT_EQ(static_cast<int>(bytes.size()), BerIntSize(c.value));
        TMemoryStream in(bytes);
        EXPECT_EQ(ReadBerInt(in), c.value);
        EXPECT_EQ(in.GetPosition(), in.GetSize());
    }
}

TEST(BerInt, SizeByteAndOverlongForms) {
    EXPECT_EQ(ToHex(Written([](TStream& s) { WriteBerInt(s, 300, true); })), "02 82 2C");
    EXPECT_EQ(ToHex(Written([](TStream& s) { WriteBerInt(s, -1, true); })), "05 8F FF FF FF 7F");
    // Six bytes (five continuation bytes) read modulo 2^32.
    TMemoryStream six(Hex("81 80 80 80 80 05"));
    EXPECT_EQ(ReadBerInt(six), 5);
    TMemoryStream cut(Hex("81 80"));
    EXPECT_THROW(ReadBerInt(cut), EReadError);
}

// A memory stream of another class: a sized write goes through a scratch.
class TOtherMemoryStream : public TMemoryStream {};

TEST(BerInt, SizedBytesInPlaceAndThroughAScratchAreTheSame) {
    for (const int32_t count : {0, 1, 127, 128, 16383, 16384, 2097152}) {
        SCOPED_TRACE(count);
        Bytes payload(static_cast<size_t>(count));
        for (size_t k = 0; k < payload.size(); ++k) payload[k] = static_cast<uint8_t>(k * 7 + 1);
        Bytes expected = Hex("A1 B2");
        const Bytes length = Written([&](TStream& s) { WriteBerInt(s, count); });
        expected.insert(expected.end(), length.begin(), length.end());
        expected.insert(expected.end(), payload.begin(), payload.end());
        const auto write = [&](TMemoryStream& stream) {
            stream.WriteBuffer(expected.data(), 2);
            WriteSized(stream, [&](TStream& into) {
                for (int32_t at = 0; at < count; at += 1000)
                    into.WriteBuffer(payload.data() + at, std::min(1000, count - at));
            });
            EXPECT_EQ(stream.GetPosition(), stream.GetSize());
        };
        TMemoryStream memory;
        write(memory);
        EXPECT_TRUE(memory.Bytes() == expected);
        TOtherMemoryStream other;
        write(other);
        EXPECT_TRUE(other.Bytes() == expected);
    }
}

TEST(BerString, RoundTripAndLimits) {
    EXPECT_EQ(ToHex(Written([](TStream& s) { WriteBerString(s, ""); })), "00");
    EXPECT_EQ(ToHex(Written([](TStream& s) { WriteBerString(s, "abc"); })), "03 61 62 63");
    TMemoryStream ok(Hex("03 61 62 63"));
    EXPECT_EQ(ReadBerString(ok), "abc");
    for (const char* bad : {"04 61 62 63", "8F FF FF FF 7F 61", "87 FF FF FF 7F"}) {
        TMemoryStream in(Hex(bad));
        EXPECT_THROW(ReadBerString(in), EReadError) << bad;
    }
}

TEST(Record, SwitchTableByteExample) {
    NameTable t;
    t.FindOrAddItem(1)->Name = "A";
    t.FindOrAddItem(2);
    EXPECT_EQ(ToHex(Written([&](TStream& s) { t.SaveToStream(s); })), "02 01 01 01 41 00 02 00");
}

TEST(Record, DefaultsAreLeftOutAndReadBackAsReset) {
    AllKinds r;
    r.Saves = -1; // becomes 0 on the save, so chunk 9 stays out
    const Bytes b = Written([&](TStream& s) { r.SaveToStream(s); });
    // block (always), dyn block (length 0), empty table, empty record, end.
    EXPECT_EQ(ToHex(b), "03 03 AA AA AA 04 00 05 01 00 06 01 00 00");
    AllKinds back;
    back.Number = 99;
    TMemoryStream in(b);
    back.LoadFromStream(in);
    EXPECT_EQ(back.Number, 7);
    EXPECT_TRUE(back.Dyn.empty());
    EXPECT_EQ(back.Table.Count(), 0);

    r.Number = 8; // one above its default: present with length 1
    const Bytes b8 = Written([&](TStream& s) { r.SaveToStream(s); });
    EXPECT_EQ(ToHex(Bytes(b8.begin(), b8.begin() + 3)), "02 01 08");
}

TEST(Record, RoundTripOffDefaults) {
    AllKinds r;
    r.Name = "\x83\x65\x83\x58\x83\x67"; // Shift-JIS bytes stay bytes
    r.Number = -5;
    r.Block[0] = 1;
    r.Block[1] = 2;
    r.Block[2] = 3;
    r.Dyn = {9, 8, 7, 6};
    r.Table.FindOrAddItem(1)->Name = "one";
    r.Table.FindOrAddItem(3)->Name = "three";
    r.Inner.Name = "inner";
    r.Flag = 0;
    r.Real = -2.25;
    const Bytes first = Written([&](TStream& s) { r.SaveToStream(s); });
    AllKinds back;
    TMemoryStream in(first);
    back.LoadFromStream(in);
    EXPECT_EQ(back.Name, r.Name);
    EXPECT_EQ(back.Number, -5);
    EXPECT_EQ(back.Block[2], 3);
    EXPECT_EQ(back.Dyn, r.Dyn);
    ASSERT_EQ(back.Table.Count(), 2);
    EXPECT_EQ(back.Table.FindItem(3)->Name, "three");
    EXPECT_EQ(back.Inner.Name, "inner");
    EXPECT_EQ(back.Flag, 0);
    EXPECT_EQ(back.Real, -2.25);
    back.Saves = r.Saves - 1; // same count once saved again
    const Bytes second = Written([&](TStream& s) { back.SaveToStream(s); });
    EXPECT_EQ(first, second);
}

TEST(Record, ReaderToleratesOddChunks) {
    struct Case {
        const char* name;
        const char* bytes;
        int32_t number;
        uint8_t block0;
        uint8_t flag;
    } cases[] = {
        // An integer chunk longer than its integer: the rest is skipped.
        {"long integer", "02 03 05 EE EE 07 01 00 00", 5, 0xAA, 0},
        // A block of the wrong length keeps its reset value; the next chunk reads.
        {"short block", "03 02 01 02 02 01 09 00", 9, 0xAA, 1},
        // A boolean of the wrong length likewise.
        {"long boolean", "07 02 00 00 02 01 09 00", 9, 0xAA, 1},
        // Unknown codes, in any order, are skipped.
        {"unknown codes", "63 02 01 02 02 01 04 8F 67 01 FF 00", 4, 0xAA, 1},
        // A code-0 byte ends the record.
        {"end only", "00", 7, 0xAA, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AllKinds r;
        r.Number = 123;
        TMemoryStream in(Hex(c.bytes));
        r.LoadFromStream(in);
        EXPECT_EQ(r.Number, c.number);
        EXPECT_EQ(r.Block[0], c.block0);
        EXPECT_EQ(r.Flag, c.flag);
        EXPECT_EQ(in.GetPosition(), in.GetSize());
    }
}

TEST(Record, NestedReaderIsPulledBackToItsChunk) {
    // Chunk 6 (inner record) holds a name chunk and its end byte plus two
    // stray bytes; the stray bytes are skipped and chunk 2 still reads.
    AllKinds r;
    TMemoryStream in(Hex("06 06 01 01 41 00 EE EE 02 01 03 00"));
    r.LoadFromStream(in);
    EXPECT_EQ(r.Inner.Name, "A");
    EXPECT_EQ(r.Number, 3);
}

TEST(Record, DoubleNaNAndDefaultAreLeftOut) {
    AllKinds r;
    r.Real = std::nan("");
    const Bytes b = Written([&](TStream& s) { r.SaveToStream(s); });
    EXPECT_EQ(std::find(b.begin(), b.end(), 0x08), b.end());
}

TEST(Record, MalformedInputRaisesAtOnce) {
    const char* cases[] = {
        "",                           // nothing at all: no end byte
        "02",                         // cut inside a code's length
        "82",                         // cut inside a code
        "02 01",                      // cut inside a payload
        "01 05 61 62",                // string runs past the end
        "04 8F FF FF FF 7F 00",       // negative block length
        "04 87 FF FF FF 7F 00",       // huge block length
        "05 06 03 01 00 02 00 00",    // nested table cut in its third row
        "05 06 87 FF FF FF 7F 01 00", // nested table with a huge row count
        "01 01 41",                   // no end byte
    };
    for (const char* bytes : cases) {
        SCOPED_TRACE(bytes);
        AllKinds r;
        TMemoryStream in(Hex(bytes));
        EXPECT_THROW(r.LoadFromStream(in), EReadError);
    }
}

TEST(Table, FailedLoadLeavesItEmpty) {
    NameTable t;
    t.SetItemCount(4);
    // Three rows announced, the third is cut short.
    TMemoryStream in(Hex("03 01 00 02 00 03 01 02 41"));
    EXPECT_THROW(t.LoadFromStream(in), EReadError);
    EXPECT_EQ(t.Count(), 0);
}

TEST(Table, DuplicateRowIdLoadsTwiceIntoOneRow) {
    NameTable t;
    TMemoryStream in(Hex("02 05 01 01 41 00 05 00"));
    t.LoadFromStream(in);
    ASSERT_EQ(t.Count(), 1);
    EXPECT_EQ(t.GetItem(0)->ID, 5);
    EXPECT_EQ(t.GetItem(0)->Name, ""); // the second load started from Clear
}

std::vector<int32_t> Ids(const TCatalog& t) {
    std::vector<int32_t> ids;
    for (const auto& row : t.Items) ids.push_back(row->ID);
    return ids;
}

TEST(Table, OrderedOperations) {
    NameTable t;
    t.FindOrAddItem(1);
    t.FindOrAddItem(2);
    t.FindOrAddItem(7);
    NameRow* five = t.FindOrAddItem(5);
    EXPECT_EQ(Ids(t), (std::vector<int32_t>{1, 2, 5, 7}));
    EXPECT_EQ(t.FindOrAddItem(5), five);
    EXPECT_EQ(t.FindItem(7)->ID, 7); // the fast path misses, the walk finds it
    EXPECT_EQ(t.FindItem(8), nullptr);
    EXPECT_EQ(t.FindItem(3), nullptr);
    EXPECT_EQ(t.GetItem(t.Count()), nullptr);
    EXPECT_THROW(t.GetItem(-1), EListError);
    EXPECT_EQ(t.AddItem()->ID, 8);

    NameTable d;
    d.SetItemCount(4);
    d.FindItem(3)->Name = "three";
    d.DeleteItem(2);
    EXPECT_EQ(Ids(d), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(d.FindItem(2)->Name, "three");
    d.DeleteItem(9);
    EXPECT_EQ(d.Count(), 3);
    d.SetItemCount(0);
    EXPECT_EQ(d.Count(), 0);
    EXPECT_EQ(d.AddItem()->ID, 1);
}

TEST(Assign, CopiesThroughTheStreamAndLeavesTheSourceAlone) {
    AllKinds src;
    src.Name = "src";
    src.Number = 42;
    src.Table.SetItemCount(2);
    AllKinds dst;
    dst.Name = "old";
    dst.Assign(src);
    EXPECT_EQ(dst.Name, "src");
    EXPECT_EQ(dst.Number, 42);
    EXPECT_EQ(dst.Table.Count(), 2);
    EXPECT_EQ(src.Saves, 0); // the copy is not a save
    dst.Assign(dst);
    EXPECT_EQ(dst.Name, "src");

    NameTable a;
    a.FindOrAddItem(2)->Name = "two";
    a.FindOrAddItem(4)->Name = "four";
    NameTable b;
    b.SetItemCount(5);
    b.Assign(a);
    EXPECT_EQ(Ids(b), (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(b.FindItem(4)->Name, "four");
}

TEST(ClipboardCopyPaste, RecordsAndTables) {
    Clipboard().Clear();
    AllKinds r;
    EXPECT_FALSE(r.PasteFromClipboard(7));
    r.Name = "copied";
    r.CopyToClipboard(7);
    AllKinds p;
    EXPECT_TRUE(p.PasteFromClipboard(7));
    EXPECT_EQ(p.Name, "copied");

    NameTable t;
    t.SetItemCount(3);
    t.FindItem(1)->Name = "a";
    t.FindItem(2)->Name = "b";
    t.FindItem(3)->Name = "c";
    t.CopyToClipboard(9, 0, 3);
    NameTable u;
    EXPECT_EQ(u.PasteFromClipboard(8, 0), 0);
    EXPECT_EQ(u.PasteFromClipboard(9, 4998), 2);
    EXPECT_EQ(Ids(u), (std::vector<int32_t>{4999, 5000}));
    EXPECT_EQ(u.FindItem(5000)->Name, "b");
    // The rows land on their target IDs even in a table with gaps.
    NameTable g;
    g.FindOrAddItem(10);
    EXPECT_EQ(g.PasteFromClipboard(9, 1), 3);
    EXPECT_EQ(Ids(g), (std::vector<int32_t>{2, 3, 4, 10}));
    EXPECT_EQ(g.FindItem(2)->Name, "a");
    EXPECT_EQ(g.FindItem(4)->Name, "c");
}

TEST(ClipboardCopyPaste, LyingBlockIsRefused) {
    Clipboard().Clear();
    // Claims 100 data bytes but holds 2.
    Bytes block = Hex("64 00 00 00 01 00 00 00 01 00");
    Clipboard().SetData(3, block);
    AllKinds r;
    EXPECT_FALSE(r.PasteFromClipboard(3));
    NameTable t;
    EXPECT_EQ(t.PasteFromClipboard(3, 0), 0);
    // A count larger than the records present raises the read error.
    Clipboard().SetData(4, Hex("01 00 00 00 05 00 00 00 00"));
    EXPECT_THROW(t.PasteFromClipboard(4, 0), EReadError);
}

} // namespace
} // namespace kivo
