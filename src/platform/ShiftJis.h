// Byte classes of code page 932 (Shift-JIS with the Windows extensions) and
// the arithmetic between a Shift-JIS pair and its JIS X 0208 row and cell.
#pragma once

#include <cstdint>

namespace kivo {

// A byte that starts a two-byte character: 0x81..0x9F and 0xE0..0xFC.
constexpr bool IsShiftJisLeadByte(uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// A byte that may follow a lead byte: 0x40..0x7E and 0x80..0xFC.
constexpr bool IsShiftJisTrailByte(uint8_t b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// A half-width katakana byte (JIS X 0201): 0xA1..0xDF.
constexpr bool IsHalfWidthKana(uint8_t b) { return b >= 0xA1 && b <= 0xDF; }

// The JIS X 0208 code (row + 0x20) << 8 | (cell + 0x20) of a Shift-JIS pair,
// for rows 1..94 (lead bytes 0x81..0x9F and 0xE0..0xEF); 0 for any pair
// outside them (the user-defined area 0xF0..0xF9, the extensions from 0xFA
// on, or bytes that are no lead and trail byte).
constexpr uint16_t ShiftJisToJis(uint8_t lead, uint8_t trail) {
    if (!IsShiftJisTrailByte(trail)) return 0;
    int rowPair; // 0-based pair of rows the lead byte covers
    if (lead >= 0x81 && lead <= 0x9F)
        rowPair = lead - 0x81;
    else if (lead >= 0xE0 && lead <= 0xEF)
        rowPair = lead - 0xE0 + 31;
    else
        return 0;
    int row, cell;
    if (trail >= 0x9F) { // the even row of the pair
        row = rowPair * 2 + 2;
        cell = trail - 0x9E;
    } else { // the odd row; 0x7F is no trail byte, so cells skip it
        row = rowPair * 2 + 1;
        cell = trail - 0x40 + 1 - (trail >= 0x80 ? 1 : 0);
    }
    return static_cast<uint16_t>(((row + 0x20) << 8) | (cell + 0x20));
}

} // namespace kivo
