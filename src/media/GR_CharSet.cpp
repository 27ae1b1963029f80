/*
 * Keeps character sheets in three parallel vectors, where one index stands for a name, its sheet
 * and its in-use mark. A round of use is BeginUse, then Acquire for each name needed, then EndUse,
 * which frees unmarked sheets from the oldest on. Freeing shifts the later indexes down, so an
 * index from before EndUse must be looked up again. Drawing sets tone, opacity and transparency on
 * the cached sheet each time, because characters share it.
 */
#include "media/GR_CharSet.h"

#include <algorithm>

#include "platform/ShiftJis.h"

namespace kivo {

namespace {

uint8_t FoldAscii(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

// Names compared as the file system of the games compares them: ASCII
// letters without case, the two bytes of a Shift-JIS character exactly.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto ca = static_cast<uint8_t>(a[i]), cb = static_cast<uint8_t>(b[i]);
        // The second byte of a Shift-JIS character can have the value of an ASCII letter, so
        // folding it would make two different characters equal. The pair is compared exactly and
        // skipped as one.
        if (IsShiftJisLeadByte(ca)) {
            if (ca != cb || i + 1 >= a.size() || a[i + 1] != b[i + 1]) return false;
            ++i;
        } else if (FoldAscii(ca) != FoldAscii(cb)) {
            return false;
        }
    }
    return true;
}

} // namespace

void TQyrCharSetGraphic::Clear() {
    Names.clear();
    Sheets.clear();
    InUse.clear();
    Transparent = 0;
    Transparency = 0;
    Gray = 0;
}

void TQyrCharSetGraphic::BeginUse() { std::fill(InUse.begin(), InUse.end(), 0); }

void TQyrCharSetGraphic::Acquire(const std::string& name) {
    const int32_t index = IndexOf(name);
    if (index >= 0) {
        InUse[static_cast<size_t>(index)] = 1;
        return;
    }
    auto sheet = std::make_unique<TNimbraSheet>();
    sheet->SetSize(SheetWidth, SheetHeight);
    // Loaded before the vectors are touched, so an exception here leaves all three at the same
    // length.
    sheet->LoadFromResourceFile(name, "CharSet", TPoint{0, 0}, true);
    Names.push_back(name);
    Sheets.push_back(std::move(sheet));
    InUse.push_back(1);
}

// A name already cached keeps its in-use mark as it is; only a newly loaded one is marked as used.
int32_t TQyrCharSetGraphic::CachedIndexOf(const std::string& name) {
    const int32_t index = IndexOf(name);
    if (index >= 0) return index;
    Acquire(name);
    return IndexOf(name);
}

void TQyrCharSetGraphic::Delete(size_t index) {
    Names.erase(Names.begin() + static_cast<std::ptrdiff_t>(index));
    Sheets.erase(Sheets.begin() + static_cast<std::ptrdiff_t>(index));
    InUse.erase(InUse.begin() + static_cast<std::ptrdiff_t>(index));
}

// Since index stays put after a deletion, the next sheet slides into its place. With 21 sheets and
// the first three unused, two are freed, and the third stays because the count is then 19.
void TQyrCharSetGraphic::EndUse() {
    size_t index = 0;
    while (index + 1 < Names.size()) {
        if (InUse[index]) {
            ++index;
        } else if (Count() < PurgeThreshold) {
            return;
        } else {
            Delete(index);
        }
    }
}

int32_t TQyrCharSetGraphic::IndexOf(const std::string& name) const {
    for (size_t i = 0; i < Names.size(); ++i)
        if (SameName(Names[i], name)) return static_cast<int32_t>(i);
    return -1;
}

TNimbraSheet* TQyrCharSetGraphic::GetSheet(int32_t index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return Sheets[static_cast<size_t>(index)].get();
}

void TQyrCharSetGraphic::DrawCell(TNimbraBoard& board, int32_t x, int32_t y, int32_t index,
                                  int32_t character, int32_t direction, int32_t pattern,
                                  int32_t bushDepth) {
    TNimbraSheet* sheet = GetSheet(index);
    if (!sheet || character < 0 || character > 7 || bushDepth < 0 || bushDepth > 3) return;
    if (direction < 0 || direction > 3) direction = 0;
    // Pattern 3 shows the middle column again, so counting 0, 1, 2, 3 steps through columns 0, 1,
    // 2, 1.
    const int32_t column = pattern >= 0 && pattern <= 2 ? pattern : 1;
    // Character 5, direction 2, pattern 0 gives left 72 and top 128 + 64 = 192.
    const int32_t left = (character % 4) * 72 + column * 24, top = (character / 4) * 128 + direction * 32;

    sheet->Transparent = Transparent;
    sheet->ToneControl.SetTone(100, 100, 100, Gray ? 0 : 100, true);
    // Level 0 gives opacity 255 and level 7 gives 45, so even the highest level leaves the
    // character faintly visible.
    const int32_t o = 255 - 30 * std::clamp(Transparency, 0, 7);
    const int32_t dx = x - 12, dy = y - 32;
    // The rows drawn at full opacity; the rest at half.
    const int32_t full = bushDepth == 0 ? 32 : bushDepth == 1 ? 21 : bushDepth == 2 ? 16 : 0;
    if (full > 0) {
        sheet->Opacity = o;
        board.Draw(dx, dy, *sheet, Bounds(left, top, 24, full));
    }
    // The lower part starts where the upper one ended: bush depth 1 draws 21 rows at o, then 11
    // rows at o / 2.
    if (full < 32) {
        sheet->Opacity = o / 2;
        board.Draw(dx, dy + full, *sheet, Bounds(left, top + full, 24, 32 - full));
    }
}

} // namespace kivo
