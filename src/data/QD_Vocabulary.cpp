/*
 * Maps chunk codes to the strings of the vocabulary, whether they lie in a shop set, an inn set or
 * the plain FTerms array. TermAddress alone decides where a code's string is kept; DefineChunk,
 * GetTerm and SetTerm go through it, and IsUsedCode filters out the codes that have no string. The
 * message sets turn a 1-based position into a member, so a set's first code and the position
 * together fix which string is meant.
 */
#include "data/QD_Vocabulary.h"

namespace kivo {

namespace {

constexpr int32_t kShopSize = 11;
constexpr int32_t kInnSize = 5;
constexpr int32_t kShopCodes[3] = {vtShop0, vtShop1, vtShop2};
constexpr int32_t kInnCodes[2] = {vtInn0, vtInn1};

bool IsUsedCode(int32_t code) {
    if (code >= 2 && code <= 39) return code != 3;
    if (code >= 41 && code <= 89) {
        // The sets cover 41..51, 54..64 and 67..77; the codes between them, such as 52 and 53, are
        // unused.
        for (int32_t first : kShopCodes)
            if (code >= first && code < first + kShopSize) return true;
        return code >= vtInn0; // 80..89
    }
    switch (code) {
    case 92: case 93: case 95: case 110: case 112: case 114: case 115: case 117:
    case 146: case 147: case 148: case 151: case 152: case 153:
        return true;
    default:
        break;
    }
    return (code >= 101 && code <= 108) || (code >= 118 && code <= 140);
}

// GetTerm returns a reference, so its empty answer needs an object that outlives the call.
const std::string kEmpty;

} // namespace

// --- message sets -------------------------------------------------------

void TQyrVocabularyShop::Clear() {
    for (int32_t p = 1; p <= kShopSize; ++p) Term(p)->clear();
}

std::string* TQyrVocabularyShop::Term(int32_t position) {
    // The order of this list ties the members to chunk codes: position 3 of the second set is code
    // 56, BuyCommand. Reordering it would load stored text into the wrong member.
    std::string* terms[kShopSize] = {&Greeting, &Regreeting, &BuyCommand, &SellCommand,
                                     &LeaveCommand, &BuyWhich, &BuyHowMany, &BuyDone,
                                     &SellWhich, &SellHowMany, &SellDone};
    if (position < 1 || position > kShopSize) return nullptr;
    return terms[position - 1];
}

void TQyrVocabularyInn::Clear() {
    for (int32_t p = 1; p <= kInnSize; ++p) Term(p)->clear();
}

std::string* TQyrVocabularyInn::Term(int32_t position) {
    std::string* terms[kInnSize] = {&BeforePrice, &AfterPrice, &SecondLine, &StayChoice,
                                    &DeclineChoice};
    if (position < 1 || position > kInnSize) return nullptr;
    return terms[position - 1];
}

// --- TQyrVocabulary -----------------------------------------------------

const std::array<int32_t, 125>& TQyrVocabulary::Codes() {
    static const std::array<int32_t, 125> codes = [] {
        std::array<int32_t, 125> list{};
        size_t n = 0;
        // Exactly 125 codes pass the test. The size check keeps a code added to IsUsedCode from
        // writing past the array, but the highest code would then be missing from the list.
        for (int32_t code = 1; code <= 153; ++code)
            if (IsUsedCode(code) && n < list.size()) list[n++] = code;
        return list;
    }();
    return codes;
}

std::string* TQyrVocabulary::TermAddress(int32_t code) {
    if (!IsUsedCode(code)) return nullptr;
    for (int32_t set = 0; set < 3; ++set)
        if (code >= kShopCodes[set] && code < kShopCodes[set] + kShopSize)
            return Shops[set].Term(code - kShopCodes[set] + 1);
    for (int32_t set = 0; set < 2; ++set)
        if (code >= kInnCodes[set] && code < kInnCodes[set] + kInnSize)
            return Inns[set].Term(code - kInnCodes[set] + 1);
    return &FTerms[static_cast<size_t>(code)];
}

const std::string& TQyrVocabulary::GetTerm(int32_t code) const {
    // The cast only shares the lookup with the writing methods; the string is not changed here.
    const std::string* text = const_cast<TQyrVocabulary*>(this)->TermAddress(code);
    return text ? *text : kEmpty;
}

void TQyrVocabulary::SetTerm(int32_t code, const std::string& text) {
    if (std::string* s = TermAddress(code)) *s = text;
}

void TQyrVocabulary::DefineChunk(int32_t code, TCatalogVarData& data, bool) {
    if (std::string* s = TermAddress(code)) data.DefineString(s, false);
}

void TQyrVocabulary::Clear() {
    for (auto& s : FTerms) s.clear();
    for (auto& shop : Shops) shop.Clear();
    for (auto& inn : Inns) inn.Clear();
}

TQyrVocabularyShop* TQyrVocabulary::GetShopTerms(int32_t set) {
    if (set < 0 || set > 2) return nullptr;
    return &Shops[static_cast<size_t>(set)];
}

TQyrVocabularyInn* TQyrVocabulary::GetInnTerms(int32_t set) {
    if (set < 0 || set > 1) return nullptr;
    return &Inns[static_cast<size_t>(set)];
}

} // namespace kivo
