// The counted array helper: stored entries, beyond values, fills, trims and
// the two chunks.
#include <gtest/gtest.h>

#include "data/CountedArray.h"
#include "support/RecordBytes.h"

namespace kivo {
namespace {

using test::LoadBytes;
using test::SaveBytes;
using test::TBytes;

// A record holding one array of each entry size.
class TArrays : public TCatalogBaseItem {
public:
    void DefineChunk(int32_t code, TCatalogVarData& data, bool) override {
        if (Bytes.DefineChunk(code, data, 1, 2)) return;
        Words.DefineChunk(code, data, 3, 4, 1);
    }
    void Clear() override {
        Bytes.Clear();
        Words.Clear();
        Words.SetCount(1, 1);
    }
    TCountedArray Bytes{1};
    TCountedArray Words{2};
};

TEST(CountedArray, GetBeyondTheStoredEntriesGivesTheCallersValue) {
    TCountedArray words(2);
    words.SetCount(2, 0x1234);
    EXPECT_EQ(words.Block, (TBytes{0x34, 0x12, 0x34, 0x12}));
    words.Set(2, 65535);
    EXPECT_EQ(words.Get(2, -7), 65535);
    EXPECT_EQ(words.Get(3, -7), -7);
    EXPECT_EQ(words.Get(0, -7), -7);
    EXPECT_EQ(words.GetAt(0, -7), 0x1234);
    words.Count = 5; // a count larger than the block
    EXPECT_EQ(words.StoredCount(), 2);
    words.Count = -3;
    EXPECT_EQ(words.StoredCount(), 0);
}

TEST(CountedArray, SetCountKeepsEntriesAndFillsNewOnes) {
    TCountedArray bytes(1);
    bytes.SetCount(2, 4);
    bytes.Set(1, 0);
    bytes.SetCount(4, 9);
    EXPECT_EQ(bytes.Block, (TBytes{0, 4, 9, 9}));
    bytes.SetCount(1, 9);
    EXPECT_EQ(bytes.Block, (TBytes{0}));
    bytes.SetCount(-2, 9);
    EXPECT_EQ(bytes.Count, 0);
    EXPECT_TRUE(bytes.Block.empty());
}

TEST(CountedArray, SetEntriesReplacesTheArray) {
    TCountedArray words(2);
    words.SetCount(5, 1);
    words.SetEntries({3, 258});
    EXPECT_EQ(words.Count, 2);
    EXPECT_EQ(words.Block, (TBytes{3, 0, 2, 1}));
}

TEST(CountedArray, TrimTable) {
    struct Case {
        TBytes Entries;
        int32_t Limit;
        int32_t Trailing;
        TBytes Expected;
    };
    const Case cases[] = {
        {{1, 2, 2}, 10, 2, {1}},
        {{2, 2}, 10, 2, {}},
        {{0, 1, 0, 0}, 10, 0, {0, 1}},
        {{1, 1, 1, 1, 1, 1, 1, 0}, 5, 2, {1, 1, 1, 1, 1}},
        // The smaller of the row count and the last entry that is not the
        // filler: the 2s before the row cut stay.
        {{2, 2, 2, 2, 2, 2, 2, 0}, 5, 2, {2, 2, 2, 2, 2}},
        {{0, 1, 0, 1}, 3, 0, {0, 1, 0}},
        {{3, 3}, 0, 2, {}},
        {{3, 3}, TCountedArray::NoRowLimit, 2, {3, 3}},
    };
    for (const Case& c : cases) {
        TCountedArray array(1);
        array.SetCount(static_cast<int32_t>(c.Entries.size()), 0);
        array.Block = c.Entries;
        array.Trim(c.Limit, c.Trailing);
        EXPECT_EQ(array.Block, c.Expected);
        EXPECT_EQ(array.Count, static_cast<int32_t>(c.Expected.size()));
    }
}

TEST(CountedArray, ChunksWriteTheCountUnlessDefaultAndAlwaysTheBlock) {
    TArrays arrays;
    arrays.Clear();
    // Bytes: count 0 left out, block of length 0; Words: count 1 left out, block 01 00.
    EXPECT_EQ(SaveBytes(arrays), (TBytes{2, 0, 4, 2, 1, 0, 0}));
    arrays.Bytes.SetCount(2, 5);
    TArrays read;
    LoadBytes(read, SaveBytes(arrays));
    EXPECT_EQ(read.Bytes.Count, 2);
    EXPECT_EQ(read.Bytes.Get(2, 0), 5);
    EXPECT_EQ(read.Words.Get(1, 0), 1);
}

TEST(CountedArray, HugeCountWritesOnlyTheStoredEntries) {
    TArrays arrays;
    // Count 2^30 with a block of one byte.
    LoadBytes(arrays, {1, 5, 0x84, 0x80, 0x80, 0x80, 0x00, 2, 1, 7, 0});
    EXPECT_EQ(arrays.Bytes.Count, 1 << 30);
    EXPECT_EQ(arrays.Bytes.StoredCount(), 1);
    const TBytes bytes = SaveBytes(arrays);
    EXPECT_EQ(test::ChunkPayload(bytes, 2), TBytes{7});
}

} // namespace
} // namespace kivo
