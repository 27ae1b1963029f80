// The vocabulary: its 125 string chunks and the shop and inn message sets.
#include <gtest/gtest.h>

#include "data/QD_Vocabulary.h"
#include "support/RecordBytes.h"

namespace kivo {
namespace {

using test::ChunkCodes;
using test::LoadBytes;
using test::SaveBytes;
using test::TBytes;

// An empty term still gets its chunk, so the number of chunks does not depend on the content.
// Codes() has to list them in the order they are written, as the two lists are compared element by
// element.
TEST(Vocabulary, ResetRecordWritesAll125ChunksEmpty) {
    TQyrVocabulary vocabulary;
    const TBytes bytes = SaveBytes(vocabulary);
    const std::vector<int32_t> codes = ChunkCodes(bytes);
    ASSERT_EQ(codes.size(), 125u);
    EXPECT_EQ(std::vector<int32_t>(TQyrVocabulary::Codes().begin(), TQyrVocabulary::Codes().end()),
              codes);
    // Each chunk is code, 00 (codes above 127 take two bytes); then the end byte.
    size_t expected = 1;
    for (int32_t code : codes) expected += (code < 128 ? 1 : 2) + 1;
    EXPECT_EQ(bytes.size(), expected);
    EXPECT_EQ(bytes.back(), 0);
}

// An unused code gives null, not an empty string, and so does 200. Several of the used codes sit
// right beside a gap, such as 39 and 41 around 40, to catch a range that is off by one.
TEST(Vocabulary, UnusedCodesAreNotStrings) {
    TQyrVocabulary vocabulary;
    for (int32_t code : {1, 3, 40, 52, 53, 65, 66, 78, 79, 90, 91, 94, 96, 100, 109, 111, 113, 116,
                         141, 145, 149, 150, 154, 200})
        EXPECT_EQ(vocabulary.TermAddress(code), nullptr) << code;
    for (int32_t code : {2, 39, 41, 51, 54, 77, 80, 89, 95, 153})
        EXPECT_NE(vocabulary.TermAddress(code), nullptr) << code;
}

// A term set by its number is the same string as the named field of its set: 41 and 67 are the
// greetings of shop sets 0 and 2. A set index outside 0 to 2 for shops or 0 to 1 for inns gives
// null.
TEST(Vocabulary, ShopAndInnCodesAreTheMessageSets) {
    TQyrVocabulary vocabulary;
    vocabulary.SetTerm(41, "Welcome");
    vocabulary.SetTerm(64, "Sold");
    vocabulary.SetTerm(67, "Hello");
    vocabulary.SetTerm(82, "Sleep well");
    vocabulary.SetTerm(89, "No");
    EXPECT_EQ(vocabulary.GetShopTerms(0)->Greeting, "Welcome");
    EXPECT_EQ(vocabulary.GetShopTerms(1)->SellDone, "Sold");
    EXPECT_EQ(vocabulary.GetShopTerms(2)->Greeting, "Hello");
    EXPECT_EQ(vocabulary.GetInnTerms(0)->SecondLine, "Sleep well");
    EXPECT_EQ(vocabulary.GetInnTerms(1)->DeclineChoice, "No");
    EXPECT_EQ(vocabulary.GetShopTerms(3), nullptr);
    EXPECT_EQ(vocabulary.GetShopTerms(-1), nullptr);
    EXPECT_EQ(vocabulary.GetInnTerms(2), nullptr);
}

TEST(Vocabulary, StringsAreBytesAndRoundTrip) {
    TQyrVocabulary vocabulary;
    // The bytes 82 A0 are not valid UTF-8, so any text conversion on the way would change them. A
    // hex escape takes in all hex digits that follow; here the backslash ends it.
    const std::string withEscapes = "\\C[2]\x82\xa0\\$ gold";
    vocabulary.SetTerm(vtCurrency, withEscapes);
    vocabulary.SetTerm(vtNo, "no");
    // Written through the set and read back below as term 88, which checks that both ways reach
    // one string after a load too.
    vocabulary.GetInnTerms(1)->StayChoice = "Stay";
    const TBytes bytes = SaveBytes(vocabulary);
    TQyrVocabulary copy;
    LoadBytes(copy, bytes);
    EXPECT_EQ(copy.GetTerm(vtCurrency), withEscapes);
    EXPECT_EQ(copy.GetTerm(153), "no");
    EXPECT_EQ(copy.GetTerm(88), "Stay");
    EXPECT_EQ(SaveBytes(copy), bytes);
    copy.Clear();
    EXPECT_EQ(copy.GetTerm(vtCurrency), "");
    EXPECT_EQ(copy.GetInnTerms(1)->StayChoice, "");
}

TEST(Vocabulary, UnusedCodesAreSkippedOnReading) {
    TQyrVocabulary vocabulary;
    // Chunk 3 is passed over by its length and leaves no term behind, and the chunk after it is
    // still read.
    LoadBytes(vocabulary, {3, 1, 'x', 95, 1, 'G', 0});
    EXPECT_EQ(vocabulary.GetTerm(3), "");
    EXPECT_EQ(vocabulary.GetTerm(95), "G");
}

} // namespace
} // namespace kivo
